/*
 * Holds the server's settings as one JSON object that starts as the built-in defaults and can be
 * overlaid from a file. The typed getters read that object at each call, so a value changed
 * through set() shows at the next read. load_file() has to run before overrides that should last,
 * since the file's keys replace whatever is there.
 */
#include "server/hub/server_config.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/json_util.h"

namespace zbk::server {

ServerConfig::ServerConfig() : _values(defaults()) {}

QJsonObject ServerConfig::defaults() {
  return QJsonObject{
      {QStringLiteral("port"), 8910},
      {QStringLiteral("turn_time_seconds"), 20.0},
      {QStringLiteral("auto_roll_delay_ms"), 1000},
      {QStringLiteral("auto_move_delay_ms"), 2000},
      {QStringLiteral("reconnect_grace_seconds"), 120.0},
      {QStringLiteral("min_client_version"), QStringLiteral("0.1.0")},
      {QStringLiteral("private_rooms_ranked"), false},
      {QStringLiteral("online_entry"), 100},
      {QStringLiteral("rematch_window_seconds"), 60.0},
      {QStringLiteral("max_connections"), 2000},
      {QStringLiteral("handshake_timeout_seconds"), 15.0},
      {QStringLiteral("admin_url"), QString()},
      {QStringLiteral("admin_server_key"), QString()},
      {QStringLiteral("admin_server_key_file"), QString()},
      {QStringLiteral("weekly_utc_offset"), 1},
      {QStringLiteral("weekly_prize_gems_1"), 0},
      {QStringLiteral("weekly_prize_gems_2"), 0},
      {QStringLiteral("weekly_prize_gems_3"), 0},
      {QStringLiteral("ads_enabled"), true},
      {QStringLiteral("ads_daily_cap"), 10},
      {QStringLiteral("ads_cooldown_seconds"), 30},
      {QStringLiteral("ads_reward_coins"), 200},
      {QStringLiteral("ads_video_rewards"), QString()},
      {QStringLiteral("reward_claim_days"), 7},
      {QStringLiteral("duplicate_item_coins"), 2000},
      {QStringLiteral("tutorial_reward_coins"), 1000},
  };
}

void ServerConfig::load_file(const QString& path) {
  // A file that exists but cannot be read or parsed stays as it is on disk: the return below comes
  // before the write, so the defaults do not replace a broken edit.
  if (QFileInfo::exists(path)) {
    QByteArray bytes;
    QJsonObject file;
    if (read_file(path, &bytes) && json::parse_object(bytes, &file)) {
      for (auto it = file.begin(); it != file.end(); ++it) _values.insert(it.key(), it.value());
    }
    return;
  }
  // Qt indents by four spaces; the file is indented by two. No default text holds a line break.
  QByteArray out;
  // toJson ends its text with a line break, so the last piece is empty and the new file ends with
  // a line break too.
  for (const QByteArray& line : QJsonDocument(defaults()).toJson(QJsonDocument::Indented).split('\n')) {
    qsizetype lead = 0;
    while (lead < line.size() && line[lead] == ' ') ++lead;
    if (!out.isEmpty()) out.append('\n');
    // Halving the leading spaces turns Qt's 4 into 2.
    out.append(QByteArray(lead / 2, ' ') + line.mid(lead));
  }
  // The file may hold the admin key later: owner-only from the start.
  write_file_atomic(path, out, AtomicWriteOptions{true, 0600});
}

int ServerConfig::integer(const QString& key, int def) const {
  return json::to_int(_values.value(key), def);
}
double ServerConfig::real(const QString& key, double def) const {
  return json::to_double(_values.value(key), def);
}
bool ServerConfig::boolean(const QString& key, bool def) const {
  return json::to_bool(_values.value(key), def);
}
QString ServerConfig::text(const QString& key, const QString& def) const {
  const QJsonValue v = _values.value(key);
  if (v.isString()) return v.toString();
  // A number is accepted as text, with up to six significant digits: 0.5 gives "0.5". A boolean,
  // an array or a missing key falls through to `def`.
  if (v.isDouble()) return QString::number(v.toDouble());
  return def;
}

QStringList ServerConfig::list(const QString& key, const QStringList& def) const {
  const QJsonValue v = _values.value(key);
  QStringList out;
  // An array or a text settles the result even when nothing usable is in it, so a blank setting
  // gives an empty list and not `def`. The text "a, ,b" gives a and b; array entries that are not
  // text are dropped.
  if (v.isArray()) {
    for (const QJsonValue& e : v.toArray())
      if (e.isString() && !e.toString().trimmed().isEmpty()) out.append(e.toString().trimmed());
    return out;
  }
  if (v.isString()) {
    for (const QString& piece : v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
      if (!piece.trimmed().isEmpty()) out.append(piece.trimmed());
    return out;
  }
  return def;
}

}  // namespace zbk::server

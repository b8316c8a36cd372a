#include "core/match_log.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "core/match_manager.h"

namespace zbk {

QJsonObject MatchLogEntry::to_json() const {
  return QJsonObject{{"seq", seq}, {"t", static_cast<qint64>(t)}, {"unix", unix}, {"type", type}, {"data", data}};
}

bool MatchLogEntry::from_json(const QJsonObject& o, MatchLogEntry* out) {
  if (!o.value("type").isString()) return false;
  out->seq = json::integer(o, "seq");
  out->t = json::i64(o, "t");
  out->unix = json::real(o, "unix");
  out->type = o.value("type").toString();
  out->data = o.value("data").toObject();
  return true;
}

MatchLog::MatchLog(const QString& match_id, const Clock* clock)
    : _match_id(match_id), _clock(clock ? clock : SystemClock::instance()), _start_ms(_clock->monotonic_ms()) {}

const MatchLogEntry& MatchLog::add(const QString& type, const QJsonObject& data) {
  MatchLogEntry e;
  e.seq = _next_seq++;
  e.t = _clock->monotonic_ms() - _start_ms;
  e.unix = _clock->unix_time();
  e.type = type;
  e.data = data;
  _entries.append(std::move(e));
  return _entries.constLast();
}

QList<MatchLogEntry> MatchLog::of_type(const QString& type) const {
  QList<MatchLogEntry> out;
  for (const MatchLogEntry& e : _entries)
    if (e.type == type) out.append(e);
  return out;
}

QByteArray MatchLog::to_jsonl() const {
  QByteArray out;
  for (qsizetype i = 0; i < _entries.size(); ++i) {
    if (i) out.append('\n');
    out.append(QJsonDocument(_entries[i].to_json()).toJson(QJsonDocument::Compact));
  }
  return out;
}

MatchLog MatchLog::from_jsonl(const QByteArray& text, const Clock* clock) {
  MatchLog log(QString(), clock);
  for (const QByteArray& line : text.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) continue;
    MatchLogEntry e;
    if (!MatchLogEntry::from_json(doc.object(), &e)) continue;
    if (log._match_id.isEmpty() && e.type == QLatin1String("MATCH_CREATED"))
      log._match_id = e.data.value("match_id").toString();
    log._entries.append(std::move(e));
  }
  return log;
}

bool MatchLog::save(const QString& path, QString* error) const {
  return write_file_atomic(path, to_jsonl(), AtomicWriteOptions{}, error);
}

bool MatchLog::is_valid_match_id(const QString& id) {
  if (id.isEmpty() || id.size() > MAX_ID_LENGTH) return false;
  for (const QChar ch : id) {
    const char16_t c = ch.unicode();
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'))
      return false;
  }
  return true;
}

QString MatchLog::file_path(const QString& folder, const QString& match_id) {
  if (!is_valid_match_id(match_id)) return QString();
  return folder + QLatin1Char('/') + match_id + QStringLiteral(".jsonl");
}

std::optional<GameState> MatchLog::replay(const MatchLog& log) {
  const MatchLogEntry* created = nullptr;
  for (const MatchLogEntry& e : log._entries) {
    if (e.type == QLatin1String("MATCH_CREATED")) {
      created = &e;
      break;
    }
  }
  if (!created) return std::nullopt;
  MatchManager m;
  m.mode = created->data.value("mode").toString();
  m.set_recording(false);  // the replay needs the state only
  m.setup(RulesConfig::from_dict(created->data.value("config").toObject()), created->data.value("players").toArray(),
          std::make_unique<DiceManager>(1, true), created->data.value("match_id").toString());
  for (const MatchLogEntry& e : log._entries) {
    const int arm = json::integer(e.data, "arm", -1);
    if (e.type == QLatin1String("ROLL_RESULT")) {
      std::vector<int> values;
      for (const QJsonValue& v : e.data.value("values").toArray()) values.push_back(json::to_int(v));
      m.dice().force(values);
      m.roll(arm);
    } else if (e.type == QLatin1String("MOVE_ACCEPTED")) {
      MoveSpec spec;
      if (MoveSpec::from_json(e.data.value("spec").toObject(), &spec)) m.move(arm, spec);
    } else if (e.type == QLatin1String("INPUT_TIMEOUT")) {
      m.timeout_current();
    } else if (e.type == QLatin1String("INPUT_ABANDON")) {
      m.abandon(arm, e.data.value("reason").toString());
    }
  }
  return m.state;
}

}  // namespace zbk

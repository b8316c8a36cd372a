/*
 * Keeps the launch record inside each profile and a bounded list of metrics rows in memory, and
 * reads the launch settings through the admin link. A record is a JSON value: data() hands out a
 * copy, the caller edits it, and the edit exists only once _save() puts the whole record back. The
 * metrics rows run in step with a second list holding the number of each row, and every change
 * must touch both so that rows can be taken back by number. Construction and reopen() share
 * _open(), which loads the metrics and then runs the one-time profile backup.
 */
#include "server/meta/launch/server_launch.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/hub/hub.h"
#include "server/meta/launch/launch_fields.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
using launch_fields::K_LAUNCH;
}

ServerLaunch::ServerLaunch(Hub* hub, const AdminSync* admin) : _hub(hub), _admin(admin) {
  _open();
}

void ServerLaunch::reopen(const AdminSync* admin) {
  _admin = admin;
  _metrics = QJsonArray();
  // Replacing the token expires the weak pointer held by a rebuild still under way, so rows copied
  // from the old metrics cannot land on those _open() is about to load.
  _metrics_token = std::make_shared<int>(0);
  _metrics_numbers.clear();
  _presence.clear();
  _errors.clear();
  _error_lines.clear();
  _post_ids.clear();
  _post_at = -1;
  _open();
}

void ServerLaunch::_open() {
  if (!_hub) return;
  _load_metrics();
  _migrate();
  _profiles().count(QString());  // filed now, at the start, rather than by the first request
}

// ---------------------------------------------------------------- settings

QJsonObject ServerLaunch::values() const {
  return _admin ? _admin->launch().value(QStringLiteral("values")).toObject() : QJsonObject();
}

bool ServerLaunch::flag(const QString& name, bool def) const {
  return json::to_bool(values().value(QStringLiteral("launch.") + name), def);
}

qint64 ServerLaunch::number(const QString& name, qint64 def) const {
  return json::to_i64(values().value(QStringLiteral("launch.") + name), def);
}

QString ServerLaunch::text(const QString& name, const QString& def) const {
  const QJsonValue v = values().value(QStringLiteral("launch.") + name);
  // A value of another type is not converted: a number where a text is expected gives `def`.
  return v.isString() ? v.toString() : def;
}

QString ServerLaunch::day(double t) {
  // The hour is added before the date is taken, as a fixed shift without summer time: 84600 s is
  // 23:30 UTC on 1970-01-01, becomes 88200 s, and so belongs to 1970-01-02.
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(t)) + 3600, Qt::UTC)
      .date()
      .toString(QStringLiteral("yyyy-MM-dd"));
}

double ServerLaunch::now() const {
  return _hub ? _hub->clock()->unix_time() : SystemClock::instance()->unix_time();
}

// ---------------------------------------------------------------- the launch record

QJsonObject ServerLaunch::data(QJsonObject& p) const {
  // This is a copy, so edits to it are lost unless _save() follows.
  if (p.value(K_LAUNCH).isObject()) return p.value(K_LAUNCH).toObject();
  const QJsonObject record{{QStringLiteral("first_seen_at"), static_cast<qint64>(now())},
                           {QStringLiteral("activity_days"), QJsonArray()},
                           {QStringLiteral("completed_matches"), 0},
                           {QStringLiteral("matches_by_day"), QJsonObject()},
                           {QStringLiteral("source"), QStringLiteral("unknown")},
                           {QStringLiteral("seen_matches"), QJsonObject()},
                           {QStringLiteral("opponents"), QJsonObject()},
                           {QStringLiteral("reward_transactions"), QJsonObject()},
                           {QStringLiteral("badges"), QJsonArray()},
                           {QStringLiteral("fraud_risk_score"), 0},
                           {QStringLiteral("review_status"), QStringLiteral("CLEAR")}};
  // Even a caller that only reads files the new record here, which fixes first_seen_at; the code
  // and qualification windows are measured from that moment.
  p.insert(K_LAUNCH, record);
  return record;
}

void ServerLaunch::_save(QJsonObject& d, QJsonObject& p) const {
  // Replaces the record whole. A copy taken before another method wrote to the same profile would
  // erase that write, so take a fresh one with data() after calls such as reward().
  p.insert(K_LAUNCH, d);
}

QString ServerLaunch::_pid(const QJsonObject& p) const {
  return p.value(QStringLiteral("player_id")).toString();
}

bool ServerLaunch::counted(const QJsonObject* p) {
  return p && !json::boolean(*p, QStringLiteral("ai_bot")) && !json::boolean(*p, QStringLiteral("test_account"));
}

QStringList ServerLaunch::profile_keys(const QJsonObject& p) {
  QStringList keys;
  const QJsonObject d = p.value(K_LAUNCH).toObject();
  const QString code = json::str(d, QStringLiteral("referral_code"));
  if (!code.isEmpty()) keys.append(QStringLiteral("code:") + code);
  const QString referrer = json::str(d, QStringLiteral("referrer_id"));
  if (!referrer.isEmpty() && counted(&p)) keys.append(QStringLiteral("invitee_of:") + referrer);
  const QString install = json::str(p, QStringLiteral("install_id"));
  // Empty values give no key; otherwise all profiles without an installation id would look like
  // one shared device.
  if (!install.isEmpty()) keys.append(QStringLiteral("install:") + install);
  const QJsonObject gifts = d.value(QStringLiteral("gift_codes")).toObject();
  for (auto it = gifts.begin(); it != gifts.end(); ++it) keys.append(QStringLiteral("gift:") + it.key());
  return keys;
}

ProfileKeys& ServerLaunch::_profiles() const {
  ServerStore& store = _hub->store();
  // The index belongs to one store. When the hub has a different one, a new index is built, so
  // don't keep the returned reference across a reopen.
  if (!_keys || !_keys->serves(&store)) _keys = std::make_unique<ProfileKeys>(&store, profile_keys);
  return *_keys;
}

QString ServerLaunch::make_referral_code() {
  QByteArray bytes(6, Qt::Uninitialized);
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  // The 13 upper-case characters fit what attribute() accepts, which upper-cases its input and
  // takes 4 to 20 characters.
  return QLatin1Char('P') + QString::fromLatin1(bytes.toHex()).toUpper();
}

void ServerLaunch::login(QJsonObject& p, const QString& version) {
  QJsonObject d = data(p);
  d.insert(QStringLiteral("app_version"), version);
  const QString today = day(now());
  QJsonArray days = d.value(QStringLiteral("activity_days")).toArray();
  // One entry a day however often the player logs in, because qualify() uses the length of this
  // array as the number of distinct days.
  if (!days.contains(today)) days.append(today);
  d.insert(QStringLiteral("activity_days"), days);
  if (d.value(QStringLiteral("referral_code")).toString().isEmpty())
    d.insert(QStringLiteral("referral_code"), make_referral_code());
  _save(d, p);
}

// ---------------------------------------------------------------- metrics

void ServerLaunch::event(const QString& name, const QString& player_id, const QJsonObject& props) {
  QJsonObject row = props;
  // Set after copying `props`, so these fields win over properties of the same name.
  row.insert(QStringLiteral("event"), name);
  row.insert(QStringLiteral("ts"), now());
  row.insert(QStringLiteral("player_id"), player_id);
  const QJsonObject* p = _hub && !player_id.isEmpty() ? _hub->store().find(player_id) : nullptr;
  if (p) {
    row.insert(QStringLiteral("country"), json::str(*p, QStringLiteral("country"), QStringLiteral("XX")));
    row.insert(QStringLiteral("app_version"), json::str(p->value(K_LAUNCH).toObject(), QStringLiteral("app_version")));
  }
  _metrics.append(row);
  _metrics_numbers.push_back(_metrics_added++);
  // Rows and numbers leave from the front together; trimming only one list would make
  // take_back_metrics() remove the wrong rows.
  while (_metrics.size() > METRICS_KEEP) {
    _metrics.removeFirst();
    _metrics_numbers.pop_front();
  }
  if (_hub) _hub->store().append_jsonl(METRICS_LOG, row);
}

void ServerLaunch::take_back_metrics(qint64 before, qint64 after) {
  if (after <= before) return;
  // The numbers ascend, so a binary search finds the range even when its oldest rows were already
  // trimmed. With 4 to 8 kept, a call with 5 and 7 removes 5 and 6.
  const auto first = std::lower_bound(_metrics_numbers.begin(), _metrics_numbers.end(), before);
  const auto last = std::lower_bound(first, _metrics_numbers.end(), after);
  const auto at = static_cast<qsizetype>(first - _metrics_numbers.begin());
  // Each removal shifts the later rows down, so the index stays the same.
  for (auto n = last - first; n > 0; --n) _metrics.removeAt(at);
  _metrics_numbers.erase(first, last);
}

void ServerLaunch::crowd_left() {
  // A crowd's matches add rows one by one among its own records, each left pinning a page of them.
  if (!_hub || _metrics.isEmpty()) return;
  // Both values are needed: an added row that pushes out an old one leaves the size unchanged, and
  // a take-back leaves the counter unchanged.
  const qint64 added = _metrics_added;
  const qsizetype size = _metrics.size();
  std::weak_ptr<int> token = _metrics_token;
  _hub->store().rebuild_apart(QJsonObject{{QStringLiteral("rows"), _metrics}},
                              [this, token, added, size](const QJsonObject& rebuilt) {
                                // Rows added or taken back meanwhile: the copy is not theirs.
                                if (token.expired() || _metrics_added != added || _metrics.size() != size) return;
                                _metrics = rebuilt.value(QStringLiteral("rows")).toArray();
                              });
}

void ServerLaunch::_load_metrics() {
  QByteArray bytes;
  // An unreadable file, or one that is not a JSON array, leaves the metrics empty.
  if (!read_file(_hub->store().dir() + QLatin1Char('/') + METRICS_FILE, &bytes)) return;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isArray()) return;
  _metrics = doc.array();
  while (_metrics.size() > METRICS_KEEP) _metrics.removeFirst();
  _metrics_numbers.clear();
  for (qsizetype i = 0; i < _metrics.size(); ++i) _metrics_numbers.push_back(_metrics_added++);
}

// The profiles as they were before the programme touched them, kept once.
void ServerLaunch::_migrate() {
  const QString dir = _hub->store().dir();
  if (QFile::exists(dir + QLatin1Char('/') + MIGRATION_MARKER)) return;
  QByteArray bytes;
  // With no profiles to read there is nothing to copy, and the marker is still written.
  if (read_file(dir + QStringLiteral("/profiles.json"), &bytes) &&
      !write_file_atomic(dir + QLatin1Char('/') + PROFILES_BACKUP, bytes, AtomicWriteOptions{true, 0600})) {
    // Without the copy the marker would hide that it is missing: try again at the next start.
    _hub->_log(QStringLiteral("launch_migration_backup_failed"));
    return;
  }
  // Written last, so a stop before this point repeats the backup at the next start.
  ServerStore::atomic_json(dir + QLatin1Char('/') + MIGRATION_MARKER,
                           QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("at"), now()}});
}

}  // namespace zbk::server

/*
 * Holds the tournament records in memory and keeps their files in step: it turns records to and
 * from JSON, loads and recovers them, saves and audits changes, and deletes ended ones. load_all
 * fills _tours, which id and code generation, the lobby's checks and the tick all read; _by_match
 * leads from a match back to its tournament. _set_status and _save queue the file write and mark
 * the id, and the end of the tick pushes the marked views. The tick draws when check-in runs out
 * and moves running tables on, while housekeeping retries rewards still unpaid. Code that walks
 * _tours and may erase from it gathers the ids first.
 */
#include "server/meta/tournaments/server_tournaments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {

// The ids become keys, so a repeated id collapses into one and the list's order is lost. A reader
// that needs the order has to rebuild it, as the record's from_dict does for checked_in.
QJsonObject as_set(const QStringList& ids) {
  QJsonObject out;
  for (const QString& id : ids) out.insert(id, true);
  return out;
}

// Matches what _new_id makes from six bytes: 0A 1B 2C 3D 4E 5F gives T0A1B2C3D4E5F. Lower-case
// digits do not match.
const QRegularExpression& id_form() {
  static const QRegularExpression re(QStringLiteral("^T[0-9A-F]{12}$"));
  return re;
}

}  // namespace

// ---------------------------------------------------------------- records

QJsonObject TournamentTableState::to_dict() const {
  QJsonObject o{{QStringLiteral("status"), status},          {QStringLiteral("start_at"), start_at},
                {QStringLiteral("ready"), as_set(ready)},    {QStringLiteral("confirm_deadline"), confirm_deadline},
                {QStringLiteral("match_id"), match_id},      {QStringLiteral("started_at"), started_at},
                {QStringLiteral("finished_at"), finished_at}};
  // Left out while unset, so that from_dict can tell "not decided yet" from an empty list; the two
  // mean different things to still_in.
  if (present) o.insert(QStringLiteral("present"), QJsonArray::fromStringList(*present));
  return o;
}

TournamentTableState TournamentTableState::from_dict(const QJsonObject& o) {
  TournamentTableState s;
  s.status = json::str(o, QStringLiteral("status"));
  s.start_at = json::real(o, QStringLiteral("start_at"));
  // The keys come back sorted, so the order in which players got ready does not survive a restart.
  s.ready = json::obj(o, QStringLiteral("ready")).keys();
  if (o.value(QStringLiteral("present")).isArray())
    s.present = json::to_strings(json::arr(o, QStringLiteral("present")));
  s.confirm_deadline = json::real(o, QStringLiteral("confirm_deadline"));
  s.match_id = json::str(o, QStringLiteral("match_id"));
  s.started_at = json::real(o, QStringLiteral("started_at"));
  s.finished_at = json::real(o, QStringLiteral("finished_at"));
  return s;
}

// A record with any other status, an empty one included, is loaded but not recovered.
bool TournamentRecord::active() const {
  return status == ServerTournaments::REGISTRATION || status == ServerTournaments::CHECK_IN ||
         status == ServerTournaments::RUNNING;
}

QJsonObject TournamentRecord::to_dict() const {
  QJsonObject tables_out;
  for (const auto& [tid, s] : tables) tables_out.insert(tid, s.to_dict());
  QJsonObject rest;
  for (auto it = rest_until.cbegin(); it != rest_until.cend(); ++it) rest.insert(it.key(), it.value());
  QJsonObject o{{QStringLiteral("id"), id},
                {QStringLiteral("code"), code},
                {QStringLiteral("name"), name},
                {QStringLiteral("organizer"), organizer},
                {QStringLiteral("size"), size},
                {QStringLiteral("public"), is_public},
                {QStringLiteral("status"), status},
                {QStringLiteral("created_at"), created_at},
                {QStringLiteral("seed"), seed},
                {QStringLiteral("seed_hash"), seed_hash},
                {QStringLiteral("registered"), QJsonArray::fromStringList(registered)},
                {QStringLiteral("names"), names},
                {QStringLiteral("checked_in"), as_set(checked_in)},
                {QStringLiteral("draw"), draw},
                {QStringLiteral("bracket"), bracket.empty() ? QJsonObject() : bracket.to_dict()},
                {QStringLiteral("tables"), tables_out},
                {QStringLiteral("rest_until"), rest},
                {QStringLiteral("rewards_done"), rewards_done},
                {QStringLiteral("podium"), podium}};
  // Without it _cleanup counts the age of the record from created_at.
  if (status_at) o.insert(QStringLiteral("status_at"), *status_at);
  // Zero stands for "no deadline", and the tick tests for the same before it draws.
  if (checkin_deadline > 0.0) o.insert(QStringLiteral("checkin_deadline"), checkin_deadline);
  return o;
}

TournamentRecord TournamentRecord::from_dict(const QJsonObject& o) {
  TournamentRecord t;
  t.id = json::str(o, QStringLiteral("id"));
  t.code = json::str(o, QStringLiteral("code"));
  t.name = json::str(o, QStringLiteral("name"));
  t.organizer = json::str(o, QStringLiteral("organizer"));
  t.size = json::integer(o, QStringLiteral("size"), 16);
  t.is_public = json::boolean(o, QStringLiteral("public"));
  t.status = json::str(o, QStringLiteral("status"));
  if (o.contains(QStringLiteral("status_at"))) t.status_at = json::real(o, QStringLiteral("status_at"));
  t.created_at = json::real(o, QStringLiteral("created_at"));
  t.seed = json::str(o, QStringLiteral("seed"));
  t.seed_hash = json::str(o, QStringLiteral("seed_hash"));
  t.registered = json::to_strings(json::arr(o, QStringLiteral("registered")));
  t.names = json::obj(o, QStringLiteral("names"));
  // Kept in registration order, whatever order the file's keys come in.
  const QJsonObject checked = json::obj(o, QStringLiteral("checked_in"));
  // Walking the registered list also drops a checked-in id that is not registered.
  for (const QString& id : t.registered)
    if (checked.contains(id)) t.checked_in.append(id);
  t.checkin_deadline = json::real(o, QStringLiteral("checkin_deadline"));
  t.draw = json::obj(o, QStringLiteral("draw"));
  const QJsonObject b = json::obj(o, QStringLiteral("bracket"));
  // An empty object is how to_dict writes a bracket not yet drawn; the default one then stays in
  // place.
  if (!b.isEmpty()) t.bracket = Bracket::from_dict(b);
  const QJsonObject tables = json::obj(o, QStringLiteral("tables"));
  for (auto it = tables.begin(); it != tables.end(); ++it)
    t.tables.emplace(it.key(), TournamentTableState::from_dict(it.value().toObject()));
  const QJsonObject rest = json::obj(o, QStringLiteral("rest_until"));
  for (auto it = rest.begin(); it != rest.end(); ++it) t.rest_until.insert(it.key(), json::to_double(it.value()));
  t.rewards_done = json::obj(o, QStringLiteral("rewards_done"));
  t.podium = json::obj(o, QStringLiteral("podium"));
  return t;
}

// ---------------------------------------------------------------- module

ServerTournaments::ServerTournaments(Hub* hub, const Wiring& wiring) : _hub(hub), _w(wiring) {
  // bounded(256) gives 0 to 255, so each byte value is equally likely, which the ids and codes
  // below rely on.
  random_bytes = [](int n) {
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
  };
  // Does nothing when the folder is there already. The path comes from the hub's store, so the
  // store must be usable before this module is built.
  QDir().mkpath(_dir());
}

// The pointer survives the adding of other tournaments, since a std::map does not move its nodes;
// it dangles once _delete has erased this one.
TournamentRecord* ServerTournaments::find(const QString& id) {
  const auto it = _tours.find(id);
  return it == _tours.end() ? nullptr : &it->second;
}

// The wall clock, because these times are saved and must still mean something after a restart.
double ServerTournaments::_now() const {
  return _hub->clock()->unix_time();
}

// The milliseconds left until a time, rounded down, and 0 once it has passed: 1.2345 seconds ahead
// gives 1234. The cap keeps the cast within qint64 and stays below 2^53, so a JSON number holds
// the result exactly.
qint64 ServerTournaments::_in_ms(double at) const {
  const double ms = std::floor((at - _now()) * 1000.0);
  return std::isfinite(ms) && ms > 0.0 ? static_cast<qint64>(std::min(ms, 9.0e15)) : 0;
}

QString ServerTournaments::_dir() const {
  return _hub->store().dir() + QLatin1Char('/') + FOLDER;
}

// An infinite or NaN setting gives way to the default. A deadline computed from NaN would never
// compare as reached.
double ServerTournaments::_real(const QString& key, double def) const {
  const double v = _hub->config().real(key, def);
  return std::isfinite(v) ? v : def;
}

qint64 ServerTournaments::_whole(const QString& key, qint64 def) const {
  return json::to_i64(_hub->config().value(key), def);
}

// The default sizes stand in only when the setting is not an array; an empty array yields no sizes
// at all.
QList<int> ServerTournaments::_sizes() const {
  const QJsonValue v = _hub->config().value(QStringLiteral("tournament_sizes"));
  if (!v.isArray()) return {16, 32, 64};
  QList<int> out;
  for (const QJsonValue& s : v.toArray()) out.append(json::to_int(s));
  return out;
}

// Only the exact text "authorized" limits creation to the listed organizers; an absent setting
// leaves it open to everyone. With "authorized" and an empty list nobody may create.
bool ServerTournaments::can_create(const QString& player_id) const {
  if (_hub->config().text(QStringLiteral("tournament_creators"), QStringLiteral("any")) != QLatin1String("authorized"))
    return true;
  for (const QJsonValue& v : _hub->config().value(QStringLiteral("tournament_organizers")).toArray())
    if (json::to_string(v) == player_id) return true;
  return false;
}

// Draws again until the id is free among the records in memory, so load_all has to run before the
// first tournament is created.
QString ServerTournaments::_new_id() {
  QString id;
  do {
    id = QStringLiteral("T") + QString::fromLatin1(random_bytes(6).toHex()).toUpper();
  } while (_tours.count(id));
  return id;
}

QString ServerTournaments::_new_code() {
  for (;;) {
    // 32 characters: the low five bits of a byte pick one uniformly.
    const QByteArray bytes = random_bytes(6);
    QString code;
    // Byte 0x25 is 37, and 37 & 31 is 5, which picks F. The mask fits only as long as CODE_CHARS
    // has 32 characters.
    for (const char b : bytes) code.append(CODE_CHARS.at(static_cast<unsigned char>(b) & 31));
    bool used = false;
    // Finished and cancelled tournaments count too, so a code becomes free again only when its
    // record is deleted.
    for (const auto& [id, t] : _tours) used = used || t.code == code;
    if (!used) return code;
  }
}

// A snapshot of the profile as it is now; later profile changes do not reach it. A player the
// store does not know gives an empty object.
QJsonObject ServerTournaments::_entrant_of(const QString& player_id) const {
  const QJsonObject* p = _hub->store().find(player_id);
  if (!p) return {};
  return QJsonObject{{field::NICKNAME, json::str(*p, QStringLiteral("nickname"))},
                     {field::AVATAR, json::integer(*p, QStringLiteral("avatar"))},
                     {field::COUNTRY, json::str(*p, QStringLiteral("country"))},
                     {QStringLiteral("skins"), json::obj(*p, QStringLiteral("skins"))}};
}

// ---------------------------------------------------------------- status, saving, audit

void ServerTournaments::_set_status(TournamentRecord& t, const QString& status, const QString& reason) {
  // Status and time are set before the save, so the file carries both. The time is also where
  // _cleanup starts counting how long an ended record is kept.
  t.status = status;
  t.status_at = _now();
  _audit(t, QStringLiteral("status"), QJsonObject{{QStringLiteral("status"), status}, {field::REASON, reason}});
  _save(t);
}

void ServerTournaments::_save(TournamentRecord& t) {
  // Views go out before the writer is done and even when the disk refused: memory holds the
  // change, and the next save writes the whole record again.
  _hub->store().write_json(_dir() + QLatin1Char('/') + t.id + QStringLiteral(".json"), t.to_dict(), true,
                           [this, id = t.id](bool written) {
                             // The lambda holds its own copy of the id, as the record may be gone
                             // by the time the writer reports.
                             if (!written) _hub->_log(QStringLiteral("tournament_save_failed ") + id);
                           });
  // A set, so several saves within one frame still lead to one push.
  _marked.insert(t.id);
}

// The fields go in after "at" and "event", so a field with one of those names would replace it.
void ServerTournaments::_audit(const TournamentRecord& t, const QString& event, const QJsonObject& fields) {
  QJsonObject line{{QStringLiteral("at"), _now()}, {QStringLiteral("event"), event}};
  for (auto it = fields.begin(); it != fields.end(); ++it) line.insert(it.key(), it.value());
  _hub->store().append_jsonl(FOLDER + QLatin1Char('/') + t.id + QStringLiteral(".log.jsonl"), line);
}

// ---------------------------------------------------------------- loading and recovery

void ServerTournaments::load_all() {
  QDir dir(_dir());
  const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    QJsonObject o;
    // A file that cannot be opened or parsed gives no valid id, so it is logged and skipped below
    // but stays on disk.
    const bool read = f.open(QIODevice::ReadOnly) && json::parse_object(f.readAll(), &o);
    const QString id = json::str(o, QStringLiteral("id"));
    // Only ids this module makes: the id names the files clean-up deletes.
    if (!read || !id_form().match(id).hasMatch() || name != id + QStringLiteral(".json")) {
      _hub->_log(QStringLiteral("tournament_file_invalid ") + name);
      continue;
    }
    // The file name had to equal the id, so no two files can land on the same record.
    _tours[id] = TournamentRecord::from_dict(o);
  }
  // Recovery waits until all the files are read, because it can start matches and record results.
  for (auto& [id, t] : _tours)
    if (t.active()) _recover(t);
}

void ServerTournaments::_recover(TournamentRecord& t) {
  const double now = _now();
  const double grace = _real(QStringLiteral("tournament_confirm_seconds"), 20.0);
  // A deadline that ran out during the downtime moves forward and a later one stays: with now at
  // 1000 and a grace of 20, 990 becomes 1020 while 1100 is kept.
  if (t.status == CHECK_IN) t.checkin_deadline = std::max(t.checkin_deadline, now + grace);
  if (t.status == RUNNING) {
    const double countdown = _real(QStringLiteral("tournament_countdown_seconds"), 10.0);
    QStringList lost;
    for (auto& [tid, s] : t.tables) {
      if (s.status == QLatin1String("READY_CHECK")) s.confirm_deadline = std::max(s.confirm_deadline, now + grace);
      if (s.status == QLatin1String("COUNTDOWN") || s.status == QLatin1String("INTERRUPTED"))
        s.start_at = std::max(s.start_at, now + countdown);
      // Gathered first and restored after the loop, because a restore can record a result and so
      // change the record being walked. The status is tested again before each restore for the
      // same reason.
      if (s.status == QLatin1String("PLAYING")) lost.append(tid);
    }
    // Each playing table is rebuilt from its journal, or starts again.
    for (const QString& tid : lost)
      if (t.status == RUNNING) _restore_table(t, tid);
  }
  _audit(t, QStringLiteral("recovered"));
  _save(t);
}

// ---------------------------------------------------------------- clean-up

void ServerTournaments::_cleanup() {
  const double now = _now();
  // _delete erases from _tours, which would invalidate the iterator of the loop below.
  QStringList doomed;
  for (const auto& [id, t] : _tours) {
    // A tournament cancelled at 5000 is due from 5060 on; a finished one is kept for 259200
    // seconds, three days.
    const double since = now - t.status_at.value_or(t.created_at);
    if ((t.status == CANCELLED && since >= CANCELLED_KEEP_SECONDS) ||
        (t.status == FINISHED && since >= FINISHED_KEEP_SECONDS))
      doomed.append(id);
  }
  for (const QString& id : doomed) _delete(id);
}

// The id must not be a reference into the record or its map key: it is still used after the erase
// has destroyed them.
void ServerTournaments::_delete(const QString& id) {
  const auto it = _tours.find(id);
  if (it == _tours.end()) return;
  // Copied for the log line, which is written after the record is gone.
  const QString status = it->second.status;
  // A QHash iterator points at the value, so first is the tournament id of the pair. erase returns
  // the next position, which keeps the loop valid.
  for (auto m = _by_match.begin(); m != _by_match.end();) m = m->first == id ? _by_match.erase(m) : std::next(m);
  _tours.erase(it);
  _subscribers.remove(id);
  _marked.remove(id);
  // The id has the form "T" + 12 hex digits (load_all and _new_id see to it), so these stay inside the folder.
  // Removed behind the record's and journals' writes still queued, which would bring them back.
  QDir dir(_dir());
  QStringList doomed{dir.filePath(id + QStringLiteral(".json")), dir.filePath(id + QStringLiteral(".log.jsonl"))};
  QDir journals(dir.filePath(id));
  if (journals.exists()) {
    // The files are listed ahead of their folder, since removing a folder plainly needs it to be
    // empty.
    for (const QString& f : journals.entryList(QDir::Files | QDir::Hidden)) doomed.append(journals.filePath(f));
    doomed.append(dir.filePath(id));
  }
  _hub->store().remove_paths(doomed);
  _hub->_log(QStringLiteral("torneio %1 apagado (%2)").arg(id, status));
}

// ---------------------------------------------------------------- busy and watching

bool ServerTournaments::still_in(const TournamentRecord& t, const QString& player_id) const {
  // The tests run from the bracket down to the table. A player the bracket still counts is in
  // while there is no table, the table is decided or its ready check is open; only after that does
  // the list of those present decide.
  if (!TournamentBracket::still_in(t.bracket, player_id)) return false;
  const BracketTable* table = TournamentBracket::table_of(t.bracket, player_id);
  if (!table || table->result) return true;
  const auto s = t.tables.find(table->id);
  if (s == t.tables.end() || !s->second.present || s->second.status == QLatin1String("READY_CHECK")) return true;
  // An empty list lets nobody through, unlike an unset one, which was answered above.
  return s->second.present->contains(player_id);
}

bool ServerTournaments::busy(const QString& player_id) const {
  // Being registered is not enough to be busy: a player is held from check-in on, and let go once
  // knocked out.
  for (const auto& [id, t] : _tours) {
    if (t.status == CHECK_IN && t.checked_in.contains(player_id)) return true;
    if (t.status == RUNNING && still_in(t, player_id)) return true;
  }
  return false;
}

bool ServerTournaments::can_watch(const QString& player_id, const ServerMatch& m) const {
  const auto bound = _by_match.find(m.id);
  if (bound == _by_match.end()) return false;
  const auto it = _tours.find(bound->first);
  if (it == _tours.end()) return false;
  const TournamentRecord& t = it->second;
  const qint64 limit = _whole(QStringLiteral("tournament_max_spectators"), 64);
  // Someone already watching is not counted against the limit: at 64 of 64 a newcomer is refused,
  // but a present spectator passes.
  if (!m.spectators.contains(player_id) && m.spectators.size() >= limit) return false;
  // A private tournament can be watched only by its organizer and its registered players.
  return t.is_public || t.organizer == player_id || t.registered.contains(player_id);
}

// ---------------------------------------------------------------- frame

void ServerTournaments::tick(double delta) {
  (void)delta;
  const double now = _now();
  std::vector<QString> ids;
  // The ids are copied and each is looked up again, so the loop holds no iterator or pointer into
  // _tours while a draw or table step runs.
  for (const auto& [id, t] : _tours) ids.push_back(id);
  for (const QString& id : ids) {
    TournamentRecord* t = find(id);
    if (!t) continue;
    // The draw may change the status, so the next line tests it afresh: a tournament it sets
    // running has its tables ticked in this same frame.
    if (t->status == CHECK_IN && t->checkin_deadline > 0.0 && now >= t->checkin_deadline) _draw(*t);
    if (t->status == RUNNING) _tick_tables(*t);
  }
  // The starting value of -1 makes the first tick clean up. After that a record can outlive its
  // keep time by up to one interval.
  if (_last_cleanup < 0.0 || now - _last_cleanup >= CLEANUP_EVERY_SECONDS) {
    _last_cleanup = now;
    _cleanup();
  }
  // Comes last so that it covers the changes of this tick; deleted tournaments have already lost
  // their marks.
  _push_marked();
}

void ServerTournaments::housekeeping() {
  // A reward commit that failed waits for this beat, not the next frame. The views go
  // out with the next tick's pushes, which may have gone out in this frame already.
  for (auto& [id, t] : _tours)
    if (t.status == FINISHED && _rewards_pending(t) && _pay_rewards(t)) _save(t);
}

}  // namespace zbk::server

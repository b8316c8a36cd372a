/*
 * Handles the operator's live table commands, from checking players to handing back finished
 * results. A reserved room lives in the server's shared room list and is recognised by the allowed
 * list in its live_fields. Starting it swaps the room for a match and leaves two records: one in
 * _started_list, which answers later start and status commands for that code, and one in
 * _by_match, which lets on_finished recognise the match. on_finished appends the placements to the
 * results file, and the results command reads them back from there. Refusals are JSON replies with
 * ok false and an error code.
 */
#include "server/meta/live/server_live.h"

#include <QDateTime>
#include <algorithm>

#include "core/json_util.h"
#include "core/text_util.h"
#include "protocol/errors.h"
#include "protocol/messages.h"
#include "server/compose/game_server.h"
#include "server/lobby/matchmaking.h"
#include "server/lobby/private_rooms.h"
#include "server/lobby/table_social.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/bots/server_fleet.h"
#include "server/meta/tournaments/server_tournaments.h"

namespace zbk::server {

namespace err = protocol::err;
namespace msg = protocol::msg;

namespace {

// Keys inside a room's live_fields. K_ALLOWED holds the reserved player ids and its mere presence
// marks the room as live; K_LIVE holds the operator's session and table ids, carried along until
// the match record is written.
const QString K_ALLOWED = QStringLiteral("allowed");
const QString K_LIVE = QStringLiteral("live");

// The ok and error keys are inserted after the extras are copied, so an extra with either name is
// overwritten and a refusal can't read as a success.
QJsonObject refused(const QString& code, const QJsonObject& extra = {}) {
  QJsonObject r = extra;
  r.insert(QStringLiteral("ok"), false);
  r.insert(QStringLiteral("error"), code);
  return r;
}

// A public number as the operator gave it: text, or a JSON number written out whole.
QString given_text(const QJsonValue& v) {
  // A JSON number has no integer type, so a fraction or a magnitude of 1e15 and up becomes an
  // empty string, which later resolves to nobody. For example 1234 gives "1234" and 12.5 gives "".
  // The size limit also keeps the cast to qint64 in range.
  if (v.isDouble()) {
    const double d = v.toDouble();
    return d == std::trunc(d) && std::abs(d) < 1e15 ? QString::number(static_cast<qint64>(d)) : QString();
  }
  // A value that is neither number nor string, such as null or an object, also yields an empty
  // string here.
  return v.toString();
}

// As shown back to the operator: the first 8 characters, trimmed.
QString shown(const QJsonValue& v) {
  return text::left(given_text(v), 8).trimmed();
}

// Player ids in the order the operator chose them; empty for a room that has no allowed list.
QStringList allowed_of(const PrivateRoom& room) {
  return json::to_strings(room.live_fields.value(K_ALLOWED).toArray());
}

}  // namespace

// The cut to 40 characters comes before the check, so a bad character beyond the cut does no harm,
// while one inside it rejects the whole id instead of being dropped. "show-1" passes and "show 1"
// gives "". Callers treat "" as invalid.
QString ServerLive::clean_id(const QString& text) {
  const QString t = text::left(text.trimmed(), 40);
  for (const QChar ch : t) {
    const bool ok = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
                    (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) ||
                    (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('_') ||
                    ch == QLatin1Char('.') || ch == QLatin1Char(':') || ch == QLatin1Char('-');
    if (!ok) return QString();
  }
  return t;
}

// Tests for the key, not for its contents, so a live room with an empty allowed list would still
// count as live and admit nobody.
bool ServerLive::is_live_room(const PrivateRoom& room) {
  return room.live_fields.contains(K_ALLOWED);
}

// An empty answer covers two cases: the room is not live, so this class has no say, or the player
// is on its list. It says nothing about other reasons to refuse a join.
QString ServerLive::join_denied(const PrivateRoom& room, const QString& player_id) {
  if (!is_live_room(room) || allowed_of(room).contains(player_id)) return QString();
  return RESERVED_TEXT;
}

// Actions are matched exactly. Whatever matches none of them is refused with its own code, so a
// new command needs a line here as well as its handler.
QJsonObject ServerLive::admin(const QJsonObject& cmd) {
  const QString action = cmd.value(QStringLiteral("action")).toString();
  if (action == QLatin1String("live_player_check")) return _check(cmd);
  if (action == QLatin1String("live_room_create")) return _create(cmd);
  if (action == QLatin1String("live_room_start")) return _start(cmd);
  if (action == QLatin1String("live_room_status")) return _status(cmd);
  if (action == QLatin1String("live_room_cancel")) return _cancel(cmd);
  if (action == QLatin1String("live_results")) return _results(cmd);
  return refused(QStringLiteral("unknown_live_action"));
}

// ---------------------------------------------------------------- players

QString ServerLive::_resolve(const QString& public_id) const {
  // Trimming happens before the length test, so surrounding spaces don't count towards the 8
  // characters. The digit test compares with '0' to '9' directly, which keeps out digits of other
  // scripts. "1234" goes on to the store, while "12a4" and "123456789" stop here.
  const QString t = public_id.trimmed();
  if (t.isEmpty() || t.size() > 8) return QString();
  for (const QChar ch : t)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return QString();
  return _server->store().resolve_player(t);
}

// The order of the tests decides which reason the operator sees: account state first, then a match
// or seat, a tournament, and last a reservation at another live table. A suspended player who is
// also in a tournament is reported as suspended. The texts go into replies as they are.
QString ServerLive::_unavailable(const QString& player_id, const QString& own_room) const {
  const QJsonObject* p = _server->store().find(player_id);
  if (!p) return QStringLiteral("conta não encontrada");
  if (json::boolean(*p, QStringLiteral("banned"))) return QStringLiteral("conta suspensa");
  if (ServerFleet::hidden(*p)) return QStringLiteral("conta não disponível");
  // A match that is already finished but still listed for the player doesn't block them. The
  // tournament service may be null, in which case that test is skipped.
  const ServerMatch* m = _server->matches().match_of_player(player_id);
  if (_server->player_seated(player_id) || (m && !m->finished)) return QStringLiteral("está a jogar outra partida");
  const ServerTournaments* t = _server->tournaments();
  if (t && t->busy(player_id)) return QStringLiteral("está num torneio");
  // Walks every room, because a reserved player need not have entered yet and so may not show up
  // as seated. Without this, two live tables could reserve the same person.
  for (const auto& [code, room] : _server->rooms().rooms)
    if (code != own_room && is_live_room(room) && allowed_of(room).contains(player_id))
      return QStringLiteral("já está noutra mesa LIVE");
  return QString();
}

bool ServerLive::_online(const QString& player_id) const {
  return _server->connection_of(player_id) != nullptr;
}

QString ServerLive::_public_id(const QString& player_id) const {
  const QJsonObject* p = _server->store().find(player_id);
  return p ? json::str(*p, QStringLiteral("public_id")) : QString();
}

// Reuses the friend invite message, with an empty from_id because no player account sends it; the
// show name stands in as the sender.
void ServerLive::_invite(const QString& player_id, const QString& code) {
  _server->send_to(player_id, msg::make(msg::FRIEND_INVITE, QJsonObject{{QStringLiteral("from_id"), QString()},
                                                                        {QStringLiteral("from"), SHOW_NAME},
                                                                        {QStringLiteral("code"), code}}));
}

// Returns a pointer into the server's room container, so it must not be used once that room is
// erased. An ordinary private room with this code gives null too, which keeps the live commands
// from touching it.
PrivateRoom* ServerLive::_live_room(const QString& code) const {
  auto& rooms = _server->rooms().rooms;
  const auto it = rooms.find(code);
  return it != rooms.end() && is_live_room(it->second) ? &it->second : nullptr;
}

// The pointer is into _started_list and holds only until that entry is dropped. Null means the
// code was never started or its entry has been pushed out by newer ones.
const ServerLive::Started* ServerLive::_started(const QString& code) const {
  for (const Started& s : _started_list)
    if (s.code == code) return &s;
  return nullptr;
}

// ---------------------------------------------------------------- check and create

QJsonObject ServerLive::_check(const QJsonObject& cmd) {
  // Exactly MAX_CHECK entries are still accepted, and an empty array gives an empty players list.
  // A bad entry doesn't fail the command: each one gets its own row, in the order given, so the
  // operator can match rows to input.
  const QJsonValue ids = cmd.value(QStringLiteral("public_ids"));
  if (!ids.isArray() || ids.toArray().size() > MAX_CHECK) return refused(QStringLiteral("invalid_public_ids"));
  QJsonArray players;
  for (const QJsonValue& v : ids.toArray()) {
    const QString pid = _resolve(given_text(v));
    const QJsonObject* p = pid.isEmpty() ? nullptr : _server->store().find(pid);
    // An unknown number gets a row with the same keys as a found one, echoing the shortened input
    // since there is no stored public_id to show.
    if (!p) {
      players.append(QJsonObject{{QStringLiteral("public_id"), shown(v)},
                                 {QStringLiteral("exists"), false},
                                 {QStringLiteral("eligible"), false},
                                 {QStringLiteral("nickname"), QString()},
                                 {QStringLiteral("reason"), QStringLiteral("conta não encontrada")},
                                 {QStringLiteral("online"), false}});
      continue;
    }
    // Being offline is reported apart from the reason, so an offline player can still be eligible;
    // _create reserves such players as well and merely skips their invite.
    const QString reason = _unavailable(pid);
    players.append(QJsonObject{{QStringLiteral("public_id"), json::str(*p, QStringLiteral("public_id"))},
                               {QStringLiteral("exists"), true},
                               {QStringLiteral("eligible"), reason.isEmpty()},
                               {QStringLiteral("nickname"), json::str(*p, QStringLiteral("nickname"))},
                               {QStringLiteral("reason"), reason},
                               {QStringLiteral("online"), _online(pid)}});
  }
  return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("players"), players}};
}

// Every check runs before the room is made, so a refused command leaves no room and no invites
// behind.
QJsonObject ServerLive::_create(const QJsonObject& cmd) {
  if (json::to_bool(_server->launch().values().value(QStringLiteral("launch.maintenance_mode"))))
    return refused(QStringLiteral("maintenance"));
  const QJsonValue ids_value = cmd.value(QStringLiteral("public_ids"));
  const QJsonArray ids = ids_value.toArray();
  // toArray gives an empty array for a non-array value, so the size test would refuse it as well.
  if (!ids_value.isArray() || ids.size() < 2 || ids.size() > 4) return refused(QStringLiteral("invalid_public_ids"));
  const QString session = clean_id(json::str(cmd, QStringLiteral("live_session")));
  const QString table = clean_id(json::str(cmd, QStringLiteral("table_id")));
  if (session.isEmpty() || table.isEmpty()) return refused(QStringLiteral("invalid_live_ids"));
  QStringList chosen;
  for (const QJsonValue& v : ids) {
    const QString pid = _resolve(given_text(v));
    // Duplicates are compared after resolving, so the text "1234" and the number 1234 are caught
    // as the same player. The reply names the entry that failed, cut to 8 characters.
    if (pid.isEmpty() || chosen.contains(pid))
      return refused(QStringLiteral("invalid_public_ids"),
                     {{QStringLiteral("public_id"), text::left(given_text(v), 8)}});
    chosen.append(pid);
  }
  for (int i = 0; i < chosen.size(); ++i) {
    // No own_room is passed because the room doesn't exist yet, so a reservation at whichever live
    // table counts against the player.
    const QString reason = _unavailable(chosen[i]);
    if (!reason.isEmpty())
      return refused(QStringLiteral("player_unavailable"),
                     {{QStringLiteral("public_id"), _public_id(chosen[i])}, {QStringLiteral("reason"), reason}});
  }

  PrivateRooms& rooms = _server->rooms();
  PrivateRoom room;
  room.code = rooms._new_code();
  room.host = QString();  // nobody hosts: only the operator starts it
  // The size equals the number of chosen players, so the table is full exactly when all of them
  // sit down.
  room.players_max = static_cast<int>(chosen.size());
  // Only 3 is taken as given; a missing value, 4 or something like 7 all end up as 4.
  room.pieces = json::integer(cmd, QStringLiteral("pieces"), 4) == 3 ? 3 : 4;
  room.world_loop = true;
  room.entry = 0;
  room.team = false;
  room.created_ms = room.active_ms = _server->clock()->monotonic_ms();
  room.live_show = true;
  // Storing the allowed list is what turns this into a live room for is_live_room, join_denied and
  // _unavailable, so it must be set before the room is added to the list.
  room.live_fields =
      QJsonObject{{K_ALLOWED, QJsonArray::fromStringList(chosen)},
                  {K_LIVE, QJsonObject{{QStringLiteral("session"), session}, {QStringLiteral("table"), table}}}};
  // Copied before the move below, since room must not be read once its contents have been moved
  // into the container.
  const QString code = room.code;
  rooms.rooms.emplace(code, std::move(room));
  int invited = 0;
  for (const QString& pid : chosen) {
    // Offline players keep their reservation but get no invite now; the status command can send
    // one once they are online. The invited count can therefore be lower than the number of
    // players, even 0.
    if (!_online(pid)) continue;
    _invite(pid, code);
    ++invited;
  }
  _server->_analytics(QStringLiteral("live_room_created"), QJsonObject{{QStringLiteral("code"), code},
                                                                       {QStringLiteral("live_session"), session},
                                                                       {QStringLiteral("players"), chosen.size()}});
  _server->_log(QStringLiteral("mesa LIVE %1 criada (%2 jogadores reservados)").arg(code).arg(chosen.size()));
  return QJsonObject{
      {QStringLiteral("ok"), true}, {QStringLiteral("code"), code}, {QStringLiteral("invited"), invited}};
}

// ---------------------------------------------------------------- start, status, cancel

QJsonObject ServerLive::_start(const QJsonObject& cmd) {
  const QString code = json::str(cmd, QStringLiteral("code")).trimmed().toUpper();
  if (const Started* s = _started(code))
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("match_id"), s->match_id},
                       {QStringLiteral("watch_code"), s->watch_code}};
  PrivateRoom* room = _live_room(code);
  if (!room) return refused(QStringLiteral("room_not_found"));
  const QStringList allowed = allowed_of(*room);
  // Each chosen player must be both seated and connected. The first who isn't is named in the
  // reply, and the same error code covers both cases.
  for (const QString& pid : allowed)
    if (room->member_index(pid) < 0 || !_online(pid))
      return refused(QStringLiteral("room_not_full"), {{QStringLiteral("public_id"), _public_id(pid)}});
  for (const QString& pid : allowed) {
    // Things may have changed since the room was created, such as a suspension or another match.
    // The room's own code is passed because every player here is on its allowed list and would
    // otherwise be refused for this very table.
    const QString reason = _unavailable(pid, code);
    if (!reason.isEmpty())
      return refused(QStringLiteral("player_unavailable"),
                     {{QStringLiteral("public_id"), _public_id(pid)}, {QStringLiteral("reason"), reason}});
  }
  // The group follows the order of the room's members, not the order the operator chose. Names are
  // copied now because the room is gone by the time a later status command asks for them.
  QStringList group;
  QJsonArray members;
  for (const RoomMember& m : room->members) {
    group.append(m.player_id);
    members.append(
        QJsonObject{{QStringLiteral("public_id"), _public_id(m.player_id)}, {QStringLiteral("nickname"), m.nickname}});
  }
  // A copy, not a reference into the room: session and table are still needed below, after the
  // room has been erased.
  const QJsonObject live = room->live_fields.value(K_LIVE).toObject();
  const QJsonObject settings{{QStringLiteral("players"), static_cast<int>(group.size())},
                             {QStringLiteral("pieces"), room->pieces},
                             {QStringLiteral("world_loop"), room->world_loop},
                             {QStringLiteral("team"), false},
                             {QStringLiteral("ranked"), false}};
  // The room stands until the match does: a refused start leaves the table to try again.
  ServerMatch* m = _server->matches().start_match(group, settings, QStringLiteral("private"), 0, QString(), true);
  // From here on the start can no longer be refused, so the room may be taken down. Neither it nor
  // the player_room entries have been touched before this point.
  if (!m) return refused(QStringLiteral("start_failed"));
  PrivateRooms& rooms = _server->rooms();
  // A player's entry is removed only if it still points at this room, so an entry for a different
  // room survives.
  for (const QString& pid : group)
    if (rooms.player_room.value(pid) == code) rooms.player_room.remove(pid);
  // The room pointer is dead after this line; what follows uses only the local copies and the
  // match.
  rooms.rooms.erase(code);
  for (const QString& pid : group) _server->matchmaking()._leave_queue(pid);

  m->spectators_allowed = true;
  Started s;
  s.code = code;
  s.match_id = m->id;
  s.watch_code = _server->social().watch_code(*m);
  s.members = members;
  // Links the match to its table for on_finished, which ignores every match not listed here.
  _by_match.insert(m->id,
                   Table{code, json::str(live, QStringLiteral("session")), json::str(live, QStringLiteral("table"))});
  // The newest entry goes to the back and the oldest are dropped beyond KEEP_STARTED. For a
  // dropped code, status reports closed, but its _by_match link remains, so its results are still
  // written.
  _started_list.push_back(s);
  while (static_cast<int>(_started_list.size()) > KEEP_STARTED) _started_list.pop_front();
  _server->_analytics(QStringLiteral("live_match_started"),
                      QJsonObject{{QStringLiteral("code"), code},
                                  {QStringLiteral("match_id"), s.match_id},
                                  {QStringLiteral("live_session"), json::str(live, QStringLiteral("session"))}});
  return QJsonObject{{QStringLiteral("ok"), true},
                     {QStringLiteral("match_id"), s.match_id},
                     {QStringLiteral("watch_code"), s.watch_code}};
}

// The three replies share the same keys: a started match, no live room under this code, or a room
// still waiting. The started list is searched first because a started room has been erased and
// would otherwise look closed.
QJsonObject ServerLive::_status(const QJsonObject& cmd) {
  const QString code = json::str(cmd, QStringLiteral("code")).trimmed().toUpper();
  if (const Started* s = _started(code))
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("members"), s->members},
                       {QStringLiteral("started"), true},
                       {QStringLiteral("match_id"), s->match_id},
                       {QStringLiteral("watch_code"), s->watch_code},
                       {QStringLiteral("finished"), s->finished},
                       {QStringLiteral("closed"), false}};
  PrivateRoom* room = _live_room(code);
  // An unknown code is answered with ok true and closed true, so a cancelled table and one that
  // never existed look the same to the caller.
  if (!room)
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("members"), QJsonArray()},
                       {QStringLiteral("started"), false},
                       {QStringLiteral("match_id"), QString()},
                       {QStringLiteral("watch_code"), QString()},
                       {QStringLiteral("finished"), false},
                       {QStringLiteral("closed"), true}};
  const bool invite = json::boolean(cmd, QStringLiteral("invite"));
  QJsonArray members;
  for (const QString& pid : allowed_of(*room)) {
    const bool online = _online(pid);
    const bool in_room = room->member_index(pid) >= 0;
    // Invites go only to players who are connected and not yet seated, so polling with the flag
    // set repeats the invite for them on every call but leaves seated players alone.
    if (invite && online && !in_room) _invite(pid, code);
    members.append(QJsonObject{{QStringLiteral("public_id"), _public_id(pid)},
                               {QStringLiteral("online"), online},
                               {QStringLiteral("in_room"), in_room}});
  }
  return QJsonObject{{QStringLiteral("ok"), true},
                     {QStringLiteral("members"), members},
                     {QStringLiteral("started"), false},
                     {QStringLiteral("match_id"), QString()},
                     {QStringLiteral("watch_code"), QString()},
                     {QStringLiteral("finished"), false},
                     {QStringLiteral("closed"), false}};
}

// A running match can't be cancelled here. Cancelling a code that has no live room still succeeds,
// so the command can be repeated.
QJsonObject ServerLive::_cancel(const QJsonObject& cmd) {
  const QString code = json::str(cmd, QStringLiteral("code")).trimmed().toUpper();
  if (_started(code)) return refused(QStringLiteral("already_started"));
  if (_live_room(code)) {
    // Every member leaves and hears the room closed.
    _server->rooms()._close_room(code);
    _server->_log(QStringLiteral("mesa LIVE %1 cancelada").arg(code));
  }
  return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("closed"), true}};
}

// ---------------------------------------------------------------- results

QJsonObject ServerLive::_results(const QJsonObject& cmd) {
  const qint64 since = json::i64(cmd, QStringLiteral("since"), 0);
  std::deque<QJsonValue> kept;
  for (const QJsonValue& v : _server->store().read_jsonl(RESULTS_FILE)) {
    // An entry finished exactly at since is kept, so a caller that passes its last seen time gets
    // that entry again and has to recognise it by match_id.
    if (json::i64(v.toObject(), QStringLiteral("finished_at")) < since) continue;
    kept.push_back(v);
    // Drops from the front while reading, so at most RESULTS_KEEP of the last matching lines
    // remain in file order. With 250 matches, the first 50 are left out.
    if (static_cast<int>(kept.size()) > RESULTS_KEEP) kept.pop_front();
  }
  QJsonArray results;
  for (const QJsonValue& v : kept) results.append(v);
  return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("results"), results}};
}

// The results object is keyed by player id, with rank, abandoned and arm in each row. The link is
// consumed on the first call, so a second call for the same match writes nothing.
void ServerLive::on_finished(const ServerMatch& m, const QJsonObject& results) {
  const auto it = _by_match.constFind(m.id);
  if (it == _by_match.constEnd()) return;
  // Copied before the erase, which destroys the stored entry the iterator points to.
  const Table table = it.value();
  _by_match.erase(it);
  struct Place {
    QString player_id;
    int rank;
    bool abandoned;
    int arm;
  };
  std::vector<Place> places;
  for (auto r = results.begin(); r != results.end(); ++r) {
    const QJsonObject row = r.value().toObject();
    const int rank = json::integer(row, QStringLiteral("rank"));
    // A missing or non-positive rank becomes 99, which sorts the player behind those with a normal
    // rank. The value is used for sorting only and is never written out.
    places.push_back(Place{r.key(), rank > 0 ? rank : 99, json::boolean(row, QStringLiteral("abandoned")),
                           json::integer(row, QStringLiteral("arm"))});
  }
  // Whoever abandoned comes after everyone who stayed, whatever rank the rules gave.
  std::stable_sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
    // For example, A with rank 1 who abandoned, B with rank 2 and C with rank 3 come out as B, C,
    // A.
    if (a.abandoned != b.abandoned) return !a.abandoned;
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.arm < b.arm;
  });
  QJsonArray placements;
  for (size_t i = 0; i < places.size(); ++i) {
    const QJsonObject* p = _server->store().find(places[i].player_id);
    // The written rank is the position after sorting, from 1 without gaps or ties, so it can
    // differ from the rank in results. A player no longer in the store keeps the place, with empty
    // public_id and nickname.
    placements.append(
        QJsonObject{{QStringLiteral("public_id"), p ? json::str(*p, QStringLiteral("public_id")) : QString()},
                    {QStringLiteral("nickname"), p ? json::str(*p, QStringLiteral("nickname")) : QString()},
                    {QStringLiteral("rank"), static_cast<int>(i + 1)},
                    {QStringLiteral("abandoned"), places[i].abandoned},
                    {QStringLiteral("captures"), static_cast<qint64>(m.capture_counts.value(places[i].arm, 0))}});
  }
  // The time is written in milliseconds: 1.5 seconds on the clock becomes 1500. The since value of
  // the results command is compared with this number, so both must stay in the same unit.
  _server->store().append_jsonl(RESULTS_FILE, QJsonObject{{QStringLiteral("match_id"), m.id},
                                                          {QStringLiteral("code"), table.code},
                                                          {QStringLiteral("live_session"), table.live_session},
                                                          {QStringLiteral("table_id"), table.table_id},
                                                          {QStringLiteral("finished_at"),
                                                           static_cast<qint64>(_server->clock()->unix_time() * 1000.0)},
                                                          {QStringLiteral("placements"), placements}});
  // Lets the status command report finished; nothing happens if the entry has already been dropped
  // from the list.
  for (Started& s : _started_list)
    if (s.code == table.code) s.finished = true;
  _server->_log(QStringLiteral("partida LIVE %1 terminou (mesa %2)").arg(m.id, table.code));
}

}  // namespace zbk::server

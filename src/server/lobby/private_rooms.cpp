/*
 * Runs tables that players open for friends under a short code: creating, joining, rules, chat,
 * starting and expiry. rooms holds the tables and player_room says which one a player belongs to,
 * so a change in membership has to touch both. Most changes end in _broadcast, which sends the
 * whole room to its members, and a room goes away when its host leaves, it stays idle too long or
 * its match starts. Removing a player or starting a match can erase a room, so a pointer held
 * across such a call must be looked up again.
 */
#include "server/lobby/private_rooms.h"

#include <QRandomGenerator>
#include <algorithm>

#include "core/chat_catalog.h"
#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/lobby_requests.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/hub/server_config.h"
#include "server/lobby/lobby_entry.h"
#include "server/lobby/matchmaking.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

// ---------------------------------------------------------------- records

QJsonObject RoomMember::to_dict() const {
  // from_dict reads the same keys, so a field added to one must be added to the other. Clients get
  // this form too, inside the room update.
  return QJsonObject{{field::PLAYER_ID, player_id},      {QStringLiteral("nickname"), nickname},
                     {QStringLiteral("avatar"), avatar}, {QStringLiteral("skins"), skins},
                     {QStringLiteral("badges"), badges}, {QStringLiteral("arm"), arm},
                     {QStringLiteral("online"), online}};
}

RoomMember RoomMember::from_dict(const QJsonObject& d) {
  RoomMember m;
  m.player_id = d.value(field::PLAYER_ID).toString();
  m.nickname = d.value(QStringLiteral("nickname")).toString();
  m.avatar = json::integer(d, QStringLiteral("avatar"));
  m.skins = d.value(QStringLiteral("skins")).toObject();
  m.badges = d.value(QStringLiteral("badges")).toArray();
  m.arm = json::integer(d, QStringLiteral("arm"));
  m.online = json::boolean(d, QStringLiteral("online"));
  return m;
}

QJsonObject RoomChatLine::to_dict() const {
  return QJsonObject{{QStringLiteral("from_id"), from_id},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("text"), text},
                     {QStringLiteral("ts"), ts}};
}

RoomChatLine RoomChatLine::from_dict(const QJsonObject& d) {
  return RoomChatLine{d.value(QStringLiteral("from_id")).toString(), d.value(QStringLiteral("name")).toString(),
                      d.value(QStringLiteral("text")).toString(), json::i64(d, QStringLiteral("ts"))};
}

// Gives -1 for someone who is not a member; callers use that both as the membership test and as
// the position to erase.
int PrivateRoom::member_index(const QString& player_id) const {
  for (size_t i = 0; i < members.size(); ++i)
    if (members[i].player_id == player_id) return static_cast<int>(i);
  return -1;
}

// Arms follow the order of the members, so this must run after members or players_max change. When
// a two-seat room grows to three, the second member moves from arm 2 to arm 1. A member beyond the
// list would get the plain index.
void PrivateRoom::reseat() {
  const std::vector<int> arms = PrivateRooms::_arms_for(players_max);
  for (size_t i = 0; i < members.size(); ++i) members[i].arm = i < arms.size() ? arms[i] : static_cast<int>(i);
}

QJsonObject PrivateRoom::to_dict() const {
  // Starts from the extra live fields, so the room's own values written afterwards win if a name
  // occurs in both.
  QJsonObject d = live_fields;
  QJsonArray ms;
  for (const RoomMember& m : members) ms.append(m.to_dict());
  d.insert(field::CODE, code);
  d.insert(QStringLiteral("host"), host);
  d.insert(QStringLiteral("players_max"), players_max);
  d.insert(field::PIECES, pieces);
  d.insert(field::WORLD_LOOP, world_loop);
  d.insert(field::ENTRY, entry);
  d.insert(field::TEAM, team);
  d.insert(QStringLiteral("members"), ms);
  d.insert(QStringLiteral("created_ms"), created_ms);
  d.insert(QStringLiteral("active_ms"), active_ms);
  // A room without chat has no "chat" key at all; from_dict reads that as an empty list.
  if (!chat.empty()) {
    QJsonArray lines;
    for (const RoomChatLine& l : chat) lines.append(l.to_dict());
    d.insert(QStringLiteral("chat"), lines);
  }
  return d;
}

// Missing rules fall back to two seats, four pieces and world_loop on. Members keep the arms they
// were saved with, as nothing is reseated here.
PrivateRoom PrivateRoom::from_dict(const QJsonObject& d) {
  PrivateRoom r;
  r.code = d.value(field::CODE).toString();
  r.host = d.value(QStringLiteral("host")).toString();
  r.players_max = json::integer(d, QStringLiteral("players_max"), 2);
  r.pieces = json::integer(d, field::PIECES, 4);
  r.world_loop = json::boolean(d, field::WORLD_LOOP, true);
  r.entry = json::i64(d, field::ENTRY);
  r.team = json::boolean(d, field::TEAM);
  for (const QJsonValue& v : d.value(QStringLiteral("members")).toArray())
    r.members.push_back(RoomMember::from_dict(v.toObject()));
  r.created_ms = json::i64(d, QStringLiteral("created_ms"));
  r.active_ms = json::i64(d, QStringLiteral("active_ms"));
  for (const QJsonValue& v : d.value(QStringLiteral("chat")).toArray())
    r.chat.push_back(RoomChatLine::from_dict(v.toObject()));
  return r;
}

// ---------------------------------------------------------------- module

PrivateRooms::PrivateRooms(Hub* hub, LobbyHooks* hooks, TableStarter* starter, Matchmaking* queues)
    : random_byte([] { return static_cast<quint8>(QRandomGenerator::system()->generate() & 0xff); }),
      _hub(hub),
      _hooks(hooks),
      _starter(starter),
      _queues(queues) {}

// With two seats the arms are 0 and 2, not 0 and 1. Any count other than 2 or 3 gets all four.
std::vector<int> PrivateRooms::_arms_for(int seats) {
  if (seats == 2) return {0, 2};
  if (seats == 3) return {0, 1, 2};
  return {0, 1, 2, 3};
}

qint64 PrivateRooms::_now() const {
  return _hub->clock()->monotonic_ms();
}

bool PrivateRooms::_online(const QString& player_id) const {
  return _hub->connection_of(player_id) != nullptr;
}

// Null when the code is unknown or empty, which lets callers pass player_room.value() for a player
// who has no room.
PrivateRoom* PrivateRooms::_room(const QString& code) {
  const auto it = rooms.find(code);
  return it == rooms.end() ? nullptr : &it->second;
}

// On null the sender has already been told, so callers just return without a second error.
PrivateRoom* PrivateRooms::_found_room(Conn& c, const QString& code) {
  PrivateRoom* room = _room(code);
  if (!room) _hub->_error(c, err::ROOM_NOT_FOUND, QStringLiteral("Mesa não encontrada."));
  return room;
}

// Adds the host check to _found_room. Null covers both an unknown room and a sender who is not its
// host, each with its own error already sent.
PrivateRoom* PrivateRooms::_hosted_room(Conn& c, const QString& code) {
  PrivateRoom* room = _found_room(c, code);
  if (room && room->host != c.player_id) {
    _hub->_error(c, err::NOT_HOST);
    return nullptr;
  }
  return room;
}

QString PrivateRooms::_new_code() {
  QString code;
  do {
    code.clear();
    // A byte has 256 values and 256 / 32 = 8, so the remainder favours no character as long as the
    // bytes are evenly spread. The loop draws again when the code is already in use.
    for (int i = 0; i < CODE_LENGTH; ++i) code.append(QLatin1Char(CODE_CHARS[random_byte() % 32]));
  } while (rooms.count(code));
  return code;
}

const std::vector<TypeHandler<PrivateRooms>>& PrivateRooms::_handlers() {
  static const std::vector<TypeHandler<PrivateRooms>> table = {
      {msg::ROOM_CREATE, [](PrivateRooms& r, Conn& c, const QJsonObject& m) { r._on_create(c, m); }},
      {msg::ROOM_JOIN, [](PrivateRooms& r, Conn& c, const QJsonObject& m) { r._on_join(c, m); }},
      {msg::ROOM_LEAVE, [](PrivateRooms& r, Conn& c, const QJsonObject& m) { r._on_leave(c, m); }},
      {msg::ROOM_RULES, [](PrivateRooms& r, Conn& c, const QJsonObject& m) { r._on_rules(c, m); }},
      {msg::ROOM_CHAT, [](PrivateRooms& r, Conn& c, const QJsonObject& m) { r._on_chat(c, m); }},
      {msg::ROOM_START, [](PrivateRooms& r, Conn& c, const QJsonObject& m) { r._on_start(c, m); }},
      {msg::ROOM_RESUME, [](PrivateRooms& r, Conn& c, const QJsonObject&) { r._on_resume(c); }},
  };
  return table;
}

bool PrivateRooms::handles(const QString& type) const {
  return find_handler(_handlers(), type) != nullptr;
}

void PrivateRooms::handle(Conn& c, const QJsonObject& msg) {
  if (const auto* h = find_handler(_handlers(), msg.value(field::TYPE).toString())) h->run(*this, c, msg);
}

void PrivateRooms::tick(double delta) {
  (void)delta;
  _tick_rooms();
}

void PrivateRooms::housekeeping() {
  // Only the last line within the interval matters; older times would pile up.
  const qint64 now = _now();
  for (auto it = last_chat_ms.begin(); it != last_chat_ms.end();)
    it = now - it.value() >= ChatCatalog::MIN_INTERVAL_MS ? last_chat_ms.erase(it) : std::next(it);
}

void PrivateRooms::_broadcast(PrivateRoom& room) {
  // A broadcast counts as activity and postpones the expiry in _tick_rooms. The online flags are
  // refreshed here too, before the room is turned into JSON.
  room.active_ms = _now();
  for (RoomMember& m : room.members) m.online = _online(m.player_id);
  const QJsonObject update = msg::make(msg::ROOM_UPDATE, QJsonObject{{field::ROOM, room.to_dict()}});
  // Ids first: a bot's connection may answer at once and change the room.
  QStringList ids;
  for (const RoomMember& m : room.members) ids.append(m.player_id);
  _hub->send_all(ids, update);
}

// Does not check for free seats, coins or an existing membership; both callers do that first.
// Without a profile the member has only an id.
void PrivateRooms::_add_member(PrivateRoom& room, const QString& player_id) {
  const QJsonObject* p = _hub->store().find(player_id);
  RoomMember m;
  m.player_id = player_id;
  if (p) {
    // These are copies of the profile at this moment, which is why callers store new skins before
    // calling.
    m.nickname = p->value(QStringLiteral("nickname")).toString();
    m.avatar = json::integer(*p, QStringLiteral("avatar"));
    m.skins = p->value(QStringLiteral("skins")).toObject();
    m.badges = _hooks->badges(*p);
  }
  room.members.push_back(m);
  // The seat and the player_room entry must be in place before the broadcast: the update carries
  // the arm, and a member may answer it at once.
  room.reseat();
  player_room.insert(player_id, room.code);
  _broadcast(room);
}

// ---------------------------------------------------------------- create and join

void PrivateRooms::_on_create(Conn& c, const QJsonObject& msg) {
  const QString pid = c.player_id;
  if (refuse_lobby_entry(*_hub, *_hooks, _starter, c)) return;
  const protocol::RoomCreateRequest req = protocol::RoomCreateRequest::from_json(msg);
  qint64 entry = 0;
  // Never rounded, nor read as nothing: an entry that is not a whole number is no entry.
  if (msg.contains(field::ENTRY) && !whole_number(msg.value(field::ENTRY), &entry)) {
    _hub->_error(c, INVALID_REQUEST);
    return;
  }
  // A request without an entry means 0, and that too must be in the allowed list.
  if (!_economy.allowed_entries.contains(entry)) {
    _hub->_error(c, err::INVALID_ENTRY);
    return;
  }
  const QJsonObject* profile = _hub->store().find(pid);
  if (!profile) return;
  if (json::i64(*profile, QStringLiteral("coins")) < entry) {
    _hub->_error(c, err::INSUFFICIENT_COINS);
    return;
  }
  // The old room is left only after the checks above, so a refused request does not cost the
  // player that room. If the player hosts it, it closes for everyone there.
  if (player_room.contains(pid)) _room_remove(player_room.value(pid), pid);
  PrivateRoom room;
  room.code = _new_code();
  if (ProfileEdit e = _hub->store().change(pid)) {
    _hub->_update_skins(e.profile(), msg);
    e.commit();
  }
  room.host = pid;
  // Out-of-range seat counts are pulled in rather than refused: 1 becomes 2 and 7 becomes 4. Teams
  // need exactly four seats.
  room.players_max = std::clamp(req.players, 2, 4);
  room.pieces = req.pieces == 3 ? 3 : 4;
  room.world_loop = req.world_loop;
  room.entry = entry;
  room.team = room.players_max == 4 && req.team;
  room.created_ms = _now();
  // The code and the analytics row are taken now because the room is moved into the map below and
  // must not be read afterwards.
  const QString code = room.code;
  const QJsonObject row{{field::PLAYER_ID, pid},
                        {field::CODE, code},
                        {field::PLAYERS, room.players_max},
                        {field::PIECES, room.pieces},
                        {field::ENTRY, entry}};
  // The host enters through the same path as the others, becomes the first member and gets the
  // first room update from it.
  _add_member(rooms.emplace(code, std::move(room)).first->second, pid);
  _hub->_analytics(QStringLiteral("private_room_created"), row);
  _hub->_log(QStringLiteral("mesa %1 criada por %2").arg(code, pid));
}

void PrivateRooms::_on_join(Conn& c, const QJsonObject& msg) {
  const QString pid = c.player_id;
  // Codes typed with spaces around them or in lower case still match: " ab3 " is looked up as
  // "AB3".
  const QString code = protocol::RoomJoinRequest::from_json(msg).code.trimmed().toUpper();
  PrivateRoom* room = _found_room(c, code);
  if (!room) return;
  // Joining again is not an error: the member gets the current room, and the seat and coin checks
  // do not apply.
  if (room->member_index(pid) >= 0) {
    _broadcast(*room);
    return;
  }
  if (refuse_tournament_player(*_hub, *_hooks, c)) return;
  const QString live_refusal = _hooks->live_show_refusal(*room, pid);
  if (!live_refusal.isEmpty()) {
    _hub->_error(c, err::ROOM_FULL, live_refusal);
    return;
  }
  // The room grows only once the join is sure to go through: a refused player
  // must not leave a changed room behind.
  const bool grows = room->players_max == 2 && room->members.size() == 2 && !room->team && !room->live_show;
  const int seats = grows ? 3 : room->players_max;
  if (static_cast<int>(room->members.size()) >= seats) {
    _hub->_error(c, err::ROOM_FULL, QStringLiteral("Mesa cheia."));
    return;
  }
  const QJsonObject* profile = _hub->store().find(pid);
  // An unknown profile gets the same answer as too few coins. Having exactly the entry is enough.
  if (!profile || json::i64(*profile, QStringLiteral("coins")) < room->entry) {
    _hub->_error(c, err::INSUFFICIENT_COINS);
    return;
  }
  if (grows) {
    room->players_max = 3;
    // Moves the second member to the three-seat layout; _add_member then seats the newcomer.
    room->reseat();
  }
  if (player_room.contains(pid) && player_room.value(pid) != code) {
    // Leaving the other room sends messages, and an answer to them may close this one, so the
    // pointer is fetched again and the join ends if the room is gone.
    _room_remove(player_room.value(pid), pid);
    room = _room(code);
    if (!room) return;
  }
  // Before _add_member, which copies the skins out of the profile.
  if (ProfileEdit e = _hub->store().change(pid)) {
    _hub->_update_skins(e.profile(), msg);
    e.commit();
  }
  _add_member(*room, pid);
  // Called after the seat is taken, so the hook finds the player already in the room.
  _hooks->room_joined(code, pid);
  _hub->_analytics(QStringLiteral("private_room_joined"), QJsonObject{{field::PLAYER_ID, pid}, {field::CODE, code}});
}

// ---------------------------------------------------------------- leave

void PrivateRooms::_room_remove(const QString& code, const QString& player_id) {
  PrivateRoom* room = _room(code);
  if (!room) {
    // Only an entry that names this room is stale; another room's entry stays.
    if (player_room.value(player_id) == code) player_room.remove(player_id);
    return;
  }
  const int index = room->member_index(player_id);
  // Someone who is not a member changes nothing, and no update is sent. That matters because
  // _on_leave accepts a code named by the client.
  if (index < 0) return;
  room->members.erase(room->members.begin() + index);
  if (player_room.value(player_id) == code) player_room.remove(player_id);
  // No other member takes over as host: when the host goes, the room closes for all. A live show
  // room may stay open with no members.
  if (player_id == room->host || (room->members.empty() && !room->live_show)) {
    _close_room(code);
    return;
  }
  // The members behind the one who left move up a place, so their arms change as well.
  room->reseat();
  _broadcast(*room);
}

void PrivateRooms::_close_room(const QString& code) {
  const auto it = rooms.find(code);
  if (it == rooms.end()) return;
  // The members are copied and the room erased before anyone is told, so an answer to ROOM_CLOSED
  // no longer finds it.
  const std::vector<RoomMember> rest = it->second.members;
  rooms.erase(it);
  const QJsonObject closed = msg::make(msg::ROOM_CLOSED, QJsonObject{{field::CODE, code}});
  for (const RoomMember& m : rest) {
    // An entry that names a different room is left alone.
    if (player_room.value(m.player_id) == code) player_room.remove(m.player_id);
    _hub->send_to(m.player_id, closed);
  }
}

void PrivateRooms::_on_leave(Conn& c, const QJsonObject& msg) {
  const std::optional<QString> named = protocol::RoomLeaveRequest::from_json(msg).code;
  if (!named && !player_room.contains(c.player_id)) {
    // No room named and none held: nothing to leave, and the sender hears so.
    _hub->_error(c, INVALID_REQUEST);
    return;
  }
  // A code in the request wins over the room the player holds. _room_remove copes with an unknown
  // code and with a non-member.
  const QString code = named.value_or(player_room.value(c.player_id));
  _room_remove(code, c.player_id);
}

// ---------------------------------------------------------------- rules and chat

void PrivateRooms::_on_rules(Conn& c, const QJsonObject& msg) {
  // A player without a room passes an empty code here and hears that the room was not found.
  PrivateRoom* room = _hosted_room(c, player_room.value(c.player_id));
  if (!room) return;
  const protocol::RoomRulesRequest req = protocol::RoomRulesRequest::from_json(msg);
  // A rule missing from the request keeps its current value, so a client can send just the one it
  // changes. Seats are limited to 2 to 4.
  const int seats = std::clamp(req.players.value_or(room->players_max), 2, 4);
  const int members = static_cast<int>(room->members.size());
  // Lowering the seats does not push anyone out: with three members, a request for two is refused
  // and the other rules in it are not applied either.
  if (seats < members) {
    _hub->_error(c, err::ROOM_TOO_SMALL, QStringLiteral("Já há %1 jogadores na mesa.").arg(members));
    return;
  }
  room->players_max = seats;
  // Going below four seats switches teams off, and going back to four does not bring them back
  // unless the request asks for it.
  room->team = seats == 4 && req.team.value_or(room->team);
  room->pieces = req.pieces.value_or(room->pieces) == 3 ? 3 : 4;
  room->world_loop = req.world_loop.value_or(room->world_loop);
  // The arms depend on the seat count, so two members move from 0 and 2 to 0 and 1 when the room
  // is set to three or four seats.
  room->reseat();
  _hub->_analytics(QStringLiteral("private_room_rules"), QJsonObject{{field::PLAYER_ID, c.player_id},
                                                                     {field::CODE, room->code},
                                                                     {field::PLAYERS, room->players_max},
                                                                     {field::TEAM, room->team},
                                                                     {field::PIECES, room->pieces}});
  _broadcast(*room);
}

void PrivateRooms::_on_chat(Conn& c, const QJsonObject& msg) {
  PrivateRoom* room = _found_room(c, player_room.value(c.player_id));
  if (!room) return;
  const QString text = ChatCatalog::clean_text(msg.value(field::TEXT).toString());
  // Text with nothing left after cleaning is dropped without an error and does not start the
  // waiting interval.
  if (text.isEmpty()) return;
  const qint64 now = _now();
  const auto last = last_chat_ms.constFind(c.player_id);
  // A refused line returns before the time is stored, so repeated attempts do not make the wait
  // longer. The interval belongs to the player, not the room.
  if (last != last_chat_ms.cend() && now - *last < ChatCatalog::MIN_INTERVAL_MS) {
    _hub->_error(c, err::TOO_FAST);
    return;
  }
  last_chat_ms.insert(c.player_id, now);
  const QJsonObject* p = _hub->store().find(c.player_id);
  // The name is stored with the line, so it stays readable after its sender has left. The time is
  // wall-clock seconds, unlike the monotonic value used for the interval.
  RoomChatLine line{c.player_id, p ? p->value(QStringLiteral("nickname")).toString() : QString(), text,
                    static_cast<qint64>(_hub->clock()->unix_time())};
  room->chat.push_back(line);
  // Keeps the newest ROOM_CHAT_KEEP lines by erasing from the front.
  if (room->chat.size() > static_cast<size_t>(ROOM_CHAT_KEEP))
    room->chat.erase(room->chat.begin(), room->chat.end() - ROOM_CHAT_KEEP);
  // Chat sends just the new line instead of the whole room, so activity is marked here rather than
  // in _broadcast.
  room->active_ms = now;
  const QJsonObject out =
      msg::make(msg::ROOM_CHAT, QJsonObject{{field::CODE, room->code}, {field::LINE, line.to_dict()}});
  QStringList ids;
  for (const RoomMember& m : room->members) ids.append(m.player_id);
  _hub->send_all(ids, out);
}

// ---------------------------------------------------------------- start and resume

void PrivateRooms::_on_start(Conn& c, const QJsonObject& msg) {
  const QString code = protocol::RoomStartRequest::from_json(msg).code.value_or(player_room.value(c.player_id));
  PrivateRoom* room = _hosted_room(c, code);
  if (!room) return;
  // Members who are offline are left out instead of blocking the start. At least two must be
  // online, and a team table needs all four.
  QStringList group;
  for (const RoomMember& m : room->members)
    if (_online(m.player_id)) group.append(m.player_id);
  if (group.size() < 2 || (room->team && group.size() != 4)) {
    _hub->_error(c, err::ROOM_NOT_FULL);
    return;
  }
  // What the start would refuse is checked while the room still stands, so a
  // refused group keeps its room. A member seated in a running match stops the
  // start here too: it cannot be seated twice.
  const QString refusal = _starter ? _starter->refusal(group, room->entry) : err::STORAGE_UNAVAILABLE;
  // A missing starter also lands here as a refusal, which is why start_match can be called further
  // down without another null check.
  if (!refusal.isEmpty()) {
    if (refusal == err::ALREADY_IN_MATCH) {
      _hub->_error(c, refusal);
    } else if (refusal == err::INSUFFICIENT_COINS) {
      // Anyone in the group may be the one short of coins, so all of them are told; the other
      // refusals go to the host alone.
      const QJsonObject error = msg::make(
          msg::ERROR, QJsonObject{{field::CODE, refusal},
                                  {field::MESSAGE, QStringLiteral("Partida não iniciada. Verifica o saldo atual.")}});
      _hub->send_all(group, error);
    } else {
      _hub->_error(c, refusal);
    }
    return;
  }
  // The table is sized by who is online, not by the seats: a four-seat room without teams and with
  // three members online starts for three.
  const QJsonObject settings{{field::PLAYERS, static_cast<int>(group.size())},
                             {field::PIECES, room->pieces},
                             {field::WORLD_LOOP, room->world_loop},
                             {field::TEAM, room->team},
                             {QStringLiteral("ranked"), true}};
  const qint64 entry = room->entry;
  // The last argument asks to keep the group's order, which here is the order of the members; the
  // public queue passes false.
  if (_starter->start_match(group, settings, QStringLiteral("private"), entry, true).isEmpty()) {
    // The start failed after all (storage): the members were told, and the room stays as it was.
    if (PrivateRoom* still = _room(code)) _broadcast(*still);
    return;
  }
  // Looked up again because the start may have changed the rooms. The code is compared for each
  // member, so an entry for another room survives.
  room = _room(code);
  if (room)
    for (const RoomMember& m : room->members)
      if (player_room.value(m.player_id) == code) player_room.remove(m.player_id);
  // No ROOM_CLOSED is sent on this path, and members who were offline lose their entry along with
  // the others.
  rooms.erase(code);
  // Seated now: a search still open elsewhere would start a second match.
  if (_queues)
    for (const QString& id : group) _queues->_leave_queue(id);
}

void PrivateRooms::_on_resume(Conn& c) {
  PrivateRoom* room = _room(player_room.value(c.player_id));
  if (room) {
    // Sent to the asking connection alone. It does not refresh the online flags or count as
    // activity, as a broadcast would.
    _hub->_send(c, msg::make(msg::ROOM_UPDATE, QJsonObject{{field::ROOM, room->to_dict()}}));
    return;
  }
  // Clears an entry that points to a room that no longer exists, then says so explicitly, so the
  // client is not left waiting for an update.
  player_room.remove(c.player_id);
  _hub->_send(c, msg::make(msg::ROOM_NONE));
}

// ---------------------------------------------------------------- connections and expiry

void PrivateRooms::player_disconnected(const QString& player_id) {
  // A lost connection does not cost the seat, not even the host's; the others get an update with
  // fresh online flags. A player without a room is ignored.
  if (PrivateRoom* room = _room(player_room.value(player_id))) _broadcast(*room);
}

void PrivateRooms::player_logged_in(Conn& c) {
  // The update goes to the returning player as well as the others, since the broadcast reaches all
  // members.
  if (PrivateRoom* room = _room(player_room.value(c.player_id))) _broadcast(*room);
}

void PrivateRooms::_tick_rooms() {
  const qint64 now = _now();
  // The codes are collected first because _close_room erases from the map being walked.
  QStringList expired;
  for (const auto& [code, room] : rooms) {
    // A room with no recorded activity is measured from its creation. It expires only once the
    // idle time is greater than ROOM_TTL_MS, not when it is equal.
    const qint64 since = room.active_ms > 0 ? room.active_ms : room.created_ms;
    if (now - since > ROOM_TTL_MS) expired.append(code);
  }
  // As if the host left, also when the host is no longer among the members.
  for (const QString& code : expired) _close_room(code);
}

}  // namespace zbk::server

/*
 * Carries invitations to a private room that its host sends by a player's public number, from the
 * request to its outcome. A request passes a chain of refusals in invite(), is recorded as pending
 * and is relayed to the guest; it then ends through a refusal in reply(), through joined() when
 * the guest enters, or through expiry in tick_invites(), and the host is told each time. Pending
 * invites and refusals are keyed by the host and guest pair, send times by host, and their ages
 * are measured on one monotonic clock. Blocks are different: they are written into the guest's own
 * profile.
 */
#include "server/meta/invites/server_room_invites.h"

#include <QJsonArray>

#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/lobby_requests.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/lobby/lobby_hooks.h"
#include "server/lobby/private_rooms.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
// Profile key of the guest's list of blocked host ids, oldest first.
const QString K_BLOCKS = QStringLiteral("invite_blocks");

// Compares with ASCII '0' to '9' on purpose, since QChar::isDigit also accepts digits of other
// scripts. "00000042" passes; "", "12a" and nine digits fail.
bool one_to_eight_digits(const QString& t) {
  if (t.isEmpty() || t.size() > 8) return false;
  for (const QChar ch : t)
    if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
  return true;
}
}  // namespace

ServerRoomInvites::ServerRoomInvites(Hub* hub, PrivateRooms* rooms, LobbyHooks* hooks)
    : _hub(hub), _rooms(rooms), _hooks(hooks) {}

qint64 ServerRoomInvites::_now() const {
  return _hub->clock()->monotonic_ms();
}

bool ServerRoomInvites::handles(const QString& type) const {
  return type == msg::ROOM_INVITE || type == msg::ROOM_INVITE_REPLY;
}

void ServerRoomInvites::handle(Conn& c, const QJsonObject& msg) {
  if (c.player_id.isEmpty()) {
    _hub->_error(c, err::NOT_LOGGED_IN);
    return;
  }
  // The parameter msg does not hide the namespace alias here: a name before :: is looked up among
  // namespaces and types only.
  if (msg.value(field::TYPE).toString() == msg::ROOM_INVITE)
    invite(c, msg);
  else if (msg.value(field::FROM_ID).toString().isEmpty())
    _hub->_error(c, INVALID_REQUEST);  // a reply to nobody's invite
  else
    reply(c, msg);
}

// The frame time is not needed, as tick_invites() paces itself by the clock.
void ServerRoomInvites::tick(double delta) {
  (void)delta;
  tick_invites();
}

// The guest's profile is looked up at sending time; when it is gone the host still gets the
// status, with an empty number and nickname.
void ServerRoomInvites::_status(const QString& host, const QString& guest, const QString& state, const QString& code) {
  const QJsonObject* g = _hub->store().find(guest);
  _hub->send_to(host, msg::make(msg::ROOM_INVITE_STATUS,
                                QJsonObject{{field::PUBLIC_ID, g ? g->value(field::PUBLIC_ID).toString() : QString()},
                                            {field::NICKNAME, g ? g->value(field::NICKNAME).toString() : QString()},
                                            {QStringLiteral("state"), state},
                                            {field::CODE, code}}));
}

void ServerRoomInvites::invite(Conn& c, const QJsonObject& msg) {
  const QString host = c.player_id;
  ServerStore& store = _hub->store();
  const qint64 now = _now();
  // The host's room, which the host must have made.
  const auto room_it = _rooms->rooms.find(_rooms->player_room.value(host));
  if (room_it == _rooms->rooms.end()) {
    _hub->_error(c, err::ROOM_NOT_FOUND, QStringLiteral("Abre primeiro uma mesa privada."));
    return;
  }
  PrivateRoom& room = room_it->second;
  if (room.host != host) {
    _hub->_error(c, err::NOT_HOST, QStringLiteral("Só quem criou a mesa pode convidar."));
    return;
  }
  // The guest: a visible player with that public number.
  const QJsonValue raw = msg.value(field::PUBLIC_ID);
  // The number may come as JSON text or as a JSON number: 42 becomes "42", while 12.5 becomes "0"
  // because toInteger falls back to 0 for a fraction. The untrimmed text is kept for the error
  // message.
  const QString given = raw.isDouble() ? QString::number(raw.toInteger()) : raw.toString();
  const QString number = given.trimmed();
  const QString guest = one_to_eight_digits(number) ? store.resolve_player(number) : QString();
  const QJsonObject* g = guest.isEmpty() ? nullptr : store.find(guest);
  // Unknown, banned, test and AI players share one answer, so the host cannot tell these cases
  // apart.
  if (!g || json::boolean(*g, QStringLiteral("banned")) || json::boolean(*g, QStringLiteral("test_account")) ||
      _hooks->is_ai(g)) {
    _hub->_error(c, err::INVITE_NOT_FOUND, QStringLiteral("Não existe nenhum jogador com o ID %1.").arg(given));
    return;
  }
  if (guest == host) {
    _hub->_error(c, err::INVITE_SELF, QStringLiteral("Esse ID é o teu."));
    return;
  }
  const QString nickname = g->value(QStringLiteral("nickname")).toString();
  if (room.member_index(guest) >= 0) {
    _hub->_error(c, err::INVITE_ALREADY_IN, QStringLiteral("%1 já está na mesa.").arg(nickname));
    return;
  }
  // A full two-seat table without teams grows to three when someone joins.
  const int members = static_cast<int>(room.members.size());
  const bool grows = members == 2 && room.players_max == 2 && !room.team;
  if (members >= room.players_max && !grows) {
    _hub->_error(c, err::ROOM_FULL, QStringLiteral("A mesa está cheia."));
    return;
  }
  const QString key = _key(host, guest);
  const auto open = pending.constFind(key);
  // Only an invite to this same room that is still valid blocks a new one. One for an earlier
  // room, or one lapsed but not yet swept, is simply replaced by the insert below under the same
  // key.
  if (open != pending.cend() && open->code == room.code && now - open->at < VALID_MS) {
    _hub->_error(c, err::INVITE_PENDING,
                 QStringLiteral("%1 ainda tem o teu convite à espera de resposta.").arg(nickname));
    return;
  }
  const auto refused = declined.constFind(key);
  if (refused != declined.cend() && now - *refused < DECLINE_COOLDOWN_MS) {
    _hub->_error(c, err::INVITE_COOLDOWN,
                 QStringLiteral("%1 recusou há pouco. Espera 2 minutos para convidar outra vez.").arg(nickname));
    return;
  }
  // A sliding window: times are appended in order, so the expired ones are all at the front.
  // operator[] makes an entry even for a host that is then refused; tick_invites() drops it once
  // empty.
  std::deque<qint64>& times = sent[host];
  while (!times.empty() && now - times.front() >= HOUR_MS) times.pop_front();
  if (static_cast<int>(times.size()) >= PER_HOUR) {
    _hub->_error(c, err::INVITE_LIMIT, QStringLiteral("Chegaste ao limite de %1 convites por hora.").arg(PER_HOUR));
    return;
  }

  // A blocked host is answered as if the guest were reachable and silent: telling it
  // "offline" or "busy" would show a host the guest shut out whether the guest is online.
  bool blocked = false;
  for (const QJsonValue& v : g->value(K_BLOCKS).toArray()) blocked = blocked || v.toString() == host;
  if (!blocked) {
    // Both answers return before anything is recorded, so they use up none of the hourly limit and
    // the host may try again at once.
    if (!_hub->connection_of(guest)) {
      _status(host, guest, QStringLiteral("offline"), room.code);
      return;
    }
    if (_hub->player_seated(guest) || _hooks->in_tournament(guest)) {
      _status(host, guest, QStringLiteral("busy"), room.code);
      return;
    }
  }
  times.push_back(now);
  pending.insert(key, Pending{room.code, now, QStringLiteral("i%1").arg(_next_id++)});
  _status(host, guest, QStringLiteral("pending"), room.code);
  room.active_ms = now;
  // A blocked invite has by now been counted, stored and reported as pending, so a repeat is
  // refused and it later expires just like an ignored one. Only the guest's message and the
  // analytics event are left out.
  if (blocked) return;
  const QJsonObject* h = store.find(host);
  _hub->send_to(guest,
                msg::make(msg::FRIEND_INVITE,
                          QJsonObject{{field::FROM_ID, host},
                                      {field::FROM, h ? h->value(field::NICKNAME).toString() : QString()},
                                      {field::CODE, room.code},
                                      {field::BY_ID, true},
                                      {field::FROM_PUBLIC_ID, h ? h->value(field::PUBLIC_ID).toString() : QString()},
                                      {field::EXPIRES_IN, static_cast<int>(VALID_MS / 1000)}}));
  _hub->_analytics(QStringLiteral("room_invite_by_id"),
                   QJsonObject{{field::PLAYER_ID, host}, {field::CODE, room.code}});
}

// Blocking and answering are independent: one message can do both, and a block sent without
// acceptance also refuses the waiting invite.
void ServerRoomInvites::reply(Conn& c, const QJsonObject& msg) {
  const QString guest = c.player_id;
  const protocol::RoomInviteReplyRequest req = protocol::RoomInviteReplyRequest::from_json(msg);
  const QString host = req.from_id;
  ServerStore& store = _hub->store();
  // Step 1. A block holds whether or not an invite is waiting.
  if (req.block && host != guest && store.has_profile(host)) {
    if (ProfileEdit g = store.change(guest)) {
      QJsonArray blocks = g->value(K_BLOCKS).toArray();
      bool present = false;
      for (const QJsonValue& v : blocks) present = present || v.toString() == host;
      // Appending before trimming means that a full list loses its oldest entry, not the new one.
      // A host already listed keeps its place.
      if (!present) blocks.append(host);
      while (blocks.size() > MAX_BLOCKS) blocks.removeFirst();
      g->insert(K_BLOCKS, blocks);
      g.commit();
    }
  }
  // Steps 2 and 3. Nothing waits, or the guest accepts by joining the room later.
  const QString key = _key(host, guest);
  const auto it = pending.find(key);
  // On acceptance the entry must stay, because joined() needs it to report "accepted" to the host.
  if (it == pending.end() || req.accept) return;
  // Step 4. A refusal.
  const QString code = it->code;
  pending.erase(it);
  declined.insert(key, _now());
  _status(host, guest, QStringLiteral("declined"), code);
}

// A guest who came in without an invite has no entry here, and the host hears nothing.
void ServerRoomInvites::joined(const PrivateRoom& room, const QString& guest) {
  const auto it = pending.find(_key(room.host, guest));
  if (it == pending.end()) return;
  pending.erase(it);
  _status(room.host, guest, QStringLiteral("accepted"), room.code);
}

void ServerRoomInvites::tick_invites() {
  const qint64 now = _now();
  // A negative last time means no sweep has run yet, so the first call goes through at once.
  if (_last_tick_ms >= 0 && now - _last_tick_ms < TICK_MS) return;
  _last_tick_ms = now;
  // Expired entries are collected first and reported after the loop, so no message is sent while
  // the table is being iterated.
  QList<std::pair<QString, Pending>> expired;
  for (auto it = pending.begin(); it != pending.end();) {
    if (now - it->at >= VALID_MS) {
      expired.append({it.key(), it.value()});
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [key, p] : expired) {
    // The key is host, bar, guest: "a|b" gives host "a" and guest "b". The split is at the first
    // bar, so a host id must not contain one.
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    _status(key.left(bar), key.mid(bar + 1), QStringLiteral("expired"), p.code);
  }
  for (auto it = declined.begin(); it != declined.end();)
    it = now - *it >= DECLINE_COOLDOWN_MS ? declined.erase(it) : std::next(it);
  // Hosts with no send left in the last hour are removed, which keeps the table from growing with
  // everyone who ever invited.
  for (auto it = sent.begin(); it != sent.end();) {
    while (!it->empty() && now - it->front() >= HOUR_MS) it->pop_front();
    it = it->empty() ? sent.erase(it) : std::next(it);
  }
}

}  // namespace zbk::server

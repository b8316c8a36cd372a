// Friends, their invitations into a private room, and the public player card.
#include <QJsonArray>

#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "server/hub/conn.h"
#include "server/hub/server_cosmetics.h"
#include "server/lobby/private_rooms.h"
#include "server/lobby/table_social.h"
#include "server/match/match_host.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
// Both lists sit in the profile as arrays of player ids. friend_requests holds the requests a
// player has received, not those it has sent.
const QString K_FRIENDS = QStringLiteral("friends");
const QString K_REQUESTS = QStringLiteral("friend_requests");

QStringList ids_of(const QJsonObject& p, const QString& key) {
  QStringList out;
  for (const QJsonValue& v : p.value(key).toArray()) out.append(v.toString());
  return out;
}

void put_ids(QJsonObject& p, const QString& key, const QStringList& ids) {
  p.insert(key, QJsonArray::fromStringList(ids));
}
}  // namespace

// Friendship counts only when each profile lists the other; one missing profile or a one-sided
// entry gives false.
bool TableSocial::_friends_with(const QString& a, const QString& b) const {
  const QJsonObject* pa = _hub->store().find(a);
  const QJsonObject* pb = _hub->store().find(b);
  return pa && pb && ids_of(*pa, K_FRIENDS).contains(b) && ids_of(*pb, K_FRIENDS).contains(a);
}

// _send_friends_list checks has_profile before it asks for a row, so the empty object does not end
// up in its arrays.
QJsonObject TableSocial::_friend_row(const QString& player_id) const {
  const QJsonObject* p = _hub->store().find(player_id);
  if (!p) return {};
  return QJsonObject{{field::PLAYER_ID, player_id},
                     {field::NICKNAME, p->value(QStringLiteral("nickname")).toString()},
                     {field::ONLINE, _hub->connection_of(player_id) != nullptr},
                     {field::PLAYING, _hub->player_seated(player_id)},
                     {field::AVATAR, json::integer(*p, QStringLiteral("avatar"))},
                     {field::SKINS, p->value(QStringLiteral("skins")).toObject()},
                     {field::COUNTRY, p->value(QStringLiteral("country")).toString()}};
}

void TableSocial::_on_friends_list(Conn& c) {
  _send_friends_list(c);
}

// Sends the whole list, not a change, and also serves as the reply after friend actions. Ids whose
// profile is gone are left out of the reply but stay in the stored lists.
void TableSocial::_send_friends_list(Conn& c) {
  const QJsonObject* p = _hub->store().find(c.player_id);
  if (!p) return;
  QJsonArray friends, requests;
  for (const QString& id : ids_of(*p, K_FRIENDS))
    if (_hub->store().has_profile(id)) friends.append(_friend_row(id));
  for (const QString& id : ids_of(*p, K_REQUESTS))
    if (_hub->store().has_profile(id)) requests.append(_friend_row(id));
  _hub->_send(c, msg::make(msg::FRIENDS_LIST, QJsonObject{{field::FRIENDS, friends}, {field::REQUESTS, requests}}));
}

// Request, accept and decline share the target checks. Decline, a target who is already a friend
// and a repeated request end early with the sender's list; an accept or a new request runs to the
// end and also notifies the target.
void TableSocial::_on_friend_action(Conn& c, const QJsonObject& msg) {
  const protocol::FriendActionRequest req = protocol::FriendActionRequest::from_json(msg);
  const QString& type = req.type;
  const QString pid = c.player_id;
  ServerStore& store = _hub->store();
  const QString target = store.resolve_player(req.player_id);
  const QJsonObject* t = target.isEmpty() ? nullptr : store.find(target);
  // Test accounts and bots are nobody's friends: to a player they do not exist.
  const bool hidden =
      t && (json::boolean(*t, QStringLiteral("test_account")) || json::boolean(*t, QStringLiteral("ai_bot")));
  // The sender itself, an unknown player, a hidden one and a banned one all get the same answer,
  // so the reply does not tell which case it was.
  if (target == pid || !t || hidden || json::boolean(*t, QStringLiteral("banned"))) {
    _hub->_error(c, err::PLAYER_NOT_FOUND);
    return;
  }
  ProfileEdit me = store.change(pid);
  if (!me) return;
  if (ids_of(me.profile(), K_FRIENDS).contains(target)) {
    _send_friends_list(c);
    return;
  }
  if (type == msg::FRIEND_DECLINE) {
    QStringList mine = ids_of(me.profile(), K_REQUESTS);
    // removeAll returns how many entries went, so declining a request that is not there writes
    // nothing. The other player is not told of a decline.
    if (mine.removeAll(target) > 0) {
      put_ids(me.profile(), K_REQUESTS, mine);
      me.commit();
    }
    _send_friends_list(c);
    return;
  }
  if (type == msg::FRIEND_ACCEPT) {
    QStringList mine = ids_of(me.profile(), K_REQUESTS);
    if (!mine.contains(target)) {
      _hub->_error(c, err::NO_FRIEND_REQUEST);
      return;
    }
    mine.removeAll(target);
    put_ids(me.profile(), K_REQUESTS, mine);
    QStringList my_friends = ids_of(me.profile(), K_FRIENDS);
    if (!my_friends.contains(target)) my_friends.append(target);
    put_ids(me.profile(), K_FRIENDS, my_friends);
    // The other side is updated in its own edit, and its request list is cleared of the sender
    // too: if A and B had asked each other, one accept settles both requests.
    ProfileEdit other = store.change(target);
    QStringList theirs = ids_of(other.profile(), K_REQUESTS);
    theirs.removeAll(pid);
    put_ids(other.profile(), K_REQUESTS, theirs);
    QStringList their_friends = ids_of(other.profile(), K_FRIENDS);
    // Only the sender's list was tested for an existing friendship, so the other list may already
    // hold this id and is checked against a duplicate.
    if (!their_friends.contains(pid)) their_friends.append(pid);
    put_ids(other.profile(), K_FRIENDS, their_friends);
    other.commit();
  } else {
    ProfileEdit other = store.change(target);
    QStringList theirs = ids_of(other.profile(), K_REQUESTS);
    // A repeated request changes nothing, so it is not refused for a full list either.
    if (theirs.contains(pid)) {
      _send_friends_list(c);
      return;
    }
    // The limit is on the receiver's list: with 99 requests waiting one more is taken, with 100 it
    // is refused.
    if (theirs.size() >= MAX_FRIEND_REQUESTS) {
      _hub->_error(c, err::TOO_MANY_REQUESTS);
      return;
    }
    theirs.append(pid);
    put_ids(other.profile(), K_REQUESTS, theirs);
    other.commit();
    _hub->send_to(target,
                  msg::make(msg::FRIEND_REQUEST_RECEIVED,
                            QJsonObject{{field::FROM_ID, pid}, {field::FROM, me->value(QStringLiteral("nickname"))}}));
  }
  // Both edits are committed before the list is read back, so the reply shows the new state. The
  // target then gets a message without data, a cue that its lists changed.
  me.commit();
  _send_friends_list(c);
  _hub->send_to(target, msg::make(msg::FRIENDS_CHANGED));
}

void TableSocial::_on_friend_invite(Conn& c, const QJsonObject& msg) {
  const QString pid = c.player_id;
  const QString target = _hub->store().resolve_player(msg.value(field::PLAYER_ID).toString());
  const QJsonObject* me = _hub->store().find(pid);
  if (!me || target.isEmpty() || !ids_of(*me, K_FRIENDS).contains(target)) {
    _hub->_error(c, err::NOT_FRIENDS);
    return;
  }
  if (!_hub->connection_of(target)) {
    _hub->_error(c, err::FRIEND_OFFLINE, QStringLiteral("O teu amigo não está ligado."));
    return;
  }
  // Trimmed and upper-cased before the lookup, so a typed " ab2cd " finds the room AB2CD.
  const QString code = msg.value(field::CODE).toString().trimmed().toUpper();
  const auto room = _w.rooms->rooms.find(code);
  // Any member may invite, not just the host. The invitation only carries the code; it does not
  // put the friend in the room.
  if (code.isEmpty() || room == _w.rooms->rooms.end() || room->second.member_index(pid) < 0) {
    _hub->_error(c, err::ROOM_NOT_FOUND);
    return;
  }
  _hub->send_to(target, msg::make(msg::FRIEND_INVITE, QJsonObject{{field::FROM_ID, pid},
                                                                  {field::FROM, me->value(QStringLiteral("nickname"))},
                                                                  {field::CODE, code}}));
  _hub->_send(c, msg::make(msg::FRIEND_INVITE_SENT, QJsonObject{{field::PLAYER_ID, target}}));
}

// ---------------------------------------------------------------- player card

void TableSocial::_on_player_info(Conn& c, const QJsonObject& msg) {
  const QString asked = protocol::PlayerInfoRequest::from_json(msg).player_id;
  const QString resolved = _hub->store().resolve_player(asked);
  // When the id cannot be resolved the asked one is kept, so the not-found reply still names what
  // the client asked for.
  const QString id = resolved.isEmpty() ? asked : resolved;
  const QJsonObject* p = _hub->store().find(id);
  if (!p || json::boolean(*p, QStringLiteral("banned"))) {
    _hub->_send(c, msg::make(msg::PLAYER_INFO, QJsonObject{{field::PLAYER_ID, id}, {field::FOUND, false}}));
    return;
  }
  _hub->_ensure_public_metrics(id);
  // Looked up again because the call above works by id and may have changed the stored profile,
  // which the earlier pointer need not reflect.
  p = _hub->store().find(id);
  // stats is a copy, so the values added below reach the reply and not the stored profile. A null
  // for earnings or titan means nothing is recorded, which differs from 0.
  QJsonObject stats = p->value(QStringLiteral("stats")).toObject();
  stats.insert(QStringLiteral("coins"), static_cast<qint64>(json::i64(*p, QStringLiteral("coins"))));
  stats.insert(QStringLiteral("earnings"), p->contains(QStringLiteral("total_earnings"))
                                               ? p->value(QStringLiteral("total_earnings"))
                                               : QJsonValue(QJsonValue::Null));
  stats.insert(QStringLiteral("player_id"), p->value(QStringLiteral("public_id")).toString());
  stats.insert(QStringLiteral("subscription"), p->value(QStringLiteral("subscription")).toString(QStringLiteral("—")));
  stats.insert(QStringLiteral("league"), p->value(QStringLiteral("league")).toString(QStringLiteral("—")));
  stats.insert(QStringLiteral("titan"),
               p->contains(QStringLiteral("titan")) ? p->value(QStringLiteral("titan")) : QJsonValue(QJsonValue::Null));
  // Can be null, which makes the friend field false. The requested field looks in the shown
  // player's list, so it means the asker's request is still waiting there.
  const QJsonObject* asker = _hub->store().find(c.player_id);
  // Integer division gives one level per five matches: 0 to 4 matches are level 1, 5 are level 2
  // and 12 are level 3.
  const qint64 matches = json::i64(p->value(QStringLiteral("stats")).toObject(), QStringLiteral("matches"));
  _hub->_send(
      c, msg::make(msg::PLAYER_INFO, QJsonObject{{field::PLAYER_ID, id},
                                                 {field::FOUND, true},
                                                 {field::NICKNAME, p->value(QStringLiteral("nickname")).toString()},
                                                 {field::AVATAR, json::integer(*p, QStringLiteral("avatar"))},
                                                 {field::SKINS, p->value(QStringLiteral("skins")).toObject()},
                                                 {field::COUNTRY, p->value(QStringLiteral("country")).toString()},
                                                 {field::BADGES, _w.matches->hooks().badges(*p)},
                                                 {field::STATS, stats},
                                                 {field::COLLECTIONS, _w.cosmetics->collections(*p)},
                                                 {field::LEVEL, 1 + matches / 5},
                                                 {field::PUBLIC_ID, p->value(QStringLiteral("public_id")).toString()},
                                                 {field::FRIEND, asker && ids_of(*asker, K_FRIENDS).contains(id)},
                                                 {field::REQUESTED, ids_of(*p, K_REQUESTS).contains(c.player_id)}}));
}

}  // namespace zbk::server

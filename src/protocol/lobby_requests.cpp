/*
 * Carries the queue and room requests between typed structs and messages. Each from_json takes
 * what it needs from an already matched message, and each to_json hands its fields, if it has
 * some, to msg::make with the message type. Plain members are written each time, defaults
 * included, while optional ones go through fields::put so that unsent stays unsent. No bounds are
 * set here on seats, pieces, stakes or entries, so whoever handles a request must check them
 * before use.
 */
#include "protocol/lobby_requests.h"

#include "core/json_util.h"
#include "protocol/messages.h"
#include "protocol/request_fields.h"

namespace zbk::protocol {

QueueJoinRequest QueueJoinRequest::from_json(const QJsonObject& msg) {
  QueueJoinRequest r;
  // The fallbacks 2 and 4 repeat the struct's initial values; change both together, or a message
  // without the fields and a default-built request will describe different tables.
  r.players = json::integer(msg, field::PLAYERS, 2);
  r.pieces = json::integer(msg, field::PIECES, 4);
  r.team = fields::sent_boolean(msg, field::TEAM);
  r.competition = fields::sent_text(msg, field::COMPETITION);
  const QJsonValue stake = msg.value(field::STAKE);
  // Absent and null leave the stake unset, which means the table's default. Anything else must not
  // pass for that, so it is converted with -1 as the fallback: a stake sent as "abc" stays set and
  // can be answered as invalid.
  if (!stake.isUndefined() && !stake.isNull()) r.stake = json::to_i64(stake, -1);
  r.camera_mode = fields::sent_text(msg, field::CAMERA_MODE);
  // A "skins" that is not an object, such as a list or null, counts as unsent.
  if (msg.value(field::SKINS).isObject()) r.skins = msg.value(field::SKINS).toObject();
  return r;
}

QJsonObject QueueJoinRequest::to_json() const {
  QJsonObject o{{field::PLAYERS, players}, {field::PIECES, pieces}};
  fields::put(o, field::TEAM, team);
  fields::put(o, field::COMPETITION, competition);
  fields::put(o, field::STAKE, stake);
  fields::put(o, field::CAMERA_MODE, camera_mode);
  fields::put(o, field::SKINS, skins);
  return msg::make(msg::QUEUE_JOIN, o);
}

QueueLeaveRequest QueueLeaveRequest::from_json(const QJsonObject& msg) {
  return QueueLeaveRequest{fields::sent_text(msg, field::ALTERNATIVE)};
}

QJsonObject QueueLeaveRequest::to_json() const {
  QJsonObject o;
  fields::put(o, field::ALTERNATIVE, alternative);
  return msg::make(msg::QUEUE_LEAVE, o);
}

TableCountsRequest TableCountsRequest::from_json(const QJsonObject& msg) {
  // Seats come before pieces by position and both are ints: swapped, the default of 2 seats and 4
  // pieces would become 4 seats and 2 pieces without a compile error.
  return TableCountsRequest{json::integer(msg, field::PLAYERS, 2), json::integer(msg, field::PIECES, 4),
                            json::boolean(msg, field::TEAM)};
}

QJsonObject TableCountsRequest::to_json() const {
  return msg::make(msg::TABLE_COUNTS, {{field::PLAYERS, players}, {field::PIECES, pieces}, {field::TEAM, team}});
}

RoomCreateRequest RoomCreateRequest::from_json(const QJsonObject& msg) {
  RoomCreateRequest r;
  r.players = json::integer(msg, field::PLAYERS, 2);
  r.team = json::boolean(msg, field::TEAM);
  r.pieces = json::integer(msg, field::PIECES, 4);
  // True when unsent, unlike team, to match the struct's initial value.
  r.world_loop = json::boolean(msg, field::WORLD_LOOP, true);
  r.entry = json::i64(msg, field::ENTRY, 0);
  r.skins = json::obj(msg, field::SKINS);
  return r;
}

QJsonObject RoomCreateRequest::to_json() const {
  return msg::make(msg::ROOM_CREATE, {{field::PLAYERS, players},
                                      {field::TEAM, team},
                                      {field::PIECES, pieces},
                                      {field::WORLD_LOOP, world_loop},
                                      {field::ENTRY, entry},
                                      {field::SKINS, skins}});
}

RoomJoinRequest RoomJoinRequest::from_json(const QJsonObject& msg) {
  // toString gives an empty string for a code that is missing or not a string, so 1234 sent
  // without quotes arrives as no code.
  return RoomJoinRequest{msg.value(field::CODE).toString(), json::obj(msg, field::SKINS)};
}

QJsonObject RoomJoinRequest::to_json() const {
  return msg::make(msg::ROOM_JOIN, {{field::CODE, code}, {field::SKINS, skins}});
}

RoomRulesRequest RoomRulesRequest::from_json(const QJsonObject& msg) {
  // No defaults here: a fallback of 2 players would shrink a room of 4 when the host changed only
  // the pieces.
  return RoomRulesRequest{fields::opt_integer(msg, field::PLAYERS), fields::opt_boolean(msg, field::TEAM),
                          fields::opt_integer(msg, field::PIECES), fields::opt_boolean(msg, field::WORLD_LOOP)};
}

QJsonObject RoomRulesRequest::to_json() const {
  QJsonObject o;
  fields::put(o, field::PLAYERS, players);
  fields::put(o, field::TEAM, team);
  fields::put(o, field::PIECES, pieces);
  fields::put(o, field::WORLD_LOOP, world_loop);
  return msg::make(msg::ROOM_RULES, o);
}

RoomStartRequest RoomStartRequest::from_json(const QJsonObject& msg) {
  return RoomStartRequest{fields::sent_text(msg, field::CODE)};
}

QJsonObject RoomStartRequest::to_json() const {
  QJsonObject o;
  fields::put(o, field::CODE, code);
  return msg::make(msg::ROOM_START, o);
}

RoomLeaveRequest RoomLeaveRequest::from_json(const QJsonObject& msg) {
  return RoomLeaveRequest{fields::sent_text(msg, field::CODE)};
}

QJsonObject RoomLeaveRequest::to_json() const {
  QJsonObject o;
  fields::put(o, field::CODE, code);
  return msg::make(msg::ROOM_LEAVE, o);
}

RoomResumeRequest RoomResumeRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  return {};
}

QJsonObject RoomResumeRequest::to_json() const {
  return msg::make(msg::ROOM_RESUME);
}

RoomInviteReplyRequest RoomInviteReplyRequest::from_json(const QJsonObject& msg) {
  // The two strings and the two flags are filled by position, so swapping either pair would
  // compile and turn an acceptance into a block.
  return RoomInviteReplyRequest{msg.value(field::CODE).toString(), msg.value(field::FROM_ID).toString(),
                                json::boolean(msg, field::ACCEPT), json::boolean(msg, field::BLOCK)};
}

QJsonObject RoomInviteReplyRequest::to_json() const {
  return msg::make(msg::ROOM_INVITE_REPLY,
                   {{field::CODE, code}, {field::FROM_ID, from_id}, {field::ACCEPT, accept}, {field::BLOCK, block}});
}

}  // namespace zbk::protocol

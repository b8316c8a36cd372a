/*
 * Turns JSON messages about a match into plain structs and back. Decoding does not fail: a field
 * that is absent or of the wrong type falls back to a default, so judging the values is left to
 * the caller. Except for the load run, each request reads its match through MatchRef and writes it
 * through with_match, which hands over to msg::make for the type. No decoder here looks at the
 * type, so the right struct has to be chosen beforehand. A move goes one step further: of() builds
 * the request from a MoveSpec and spec() parses it back.
 */
#include "protocol/match_requests.h"

#include <QJsonArray>
#include <algorithm>

#include "core/json_util.h"
#include "protocol/messages.h"
#include "protocol/request_fields.h"

namespace zbk::protocol {

namespace {
// Keeps absent apart from empty: without the key the result is nullopt, while a key holding null
// or a number gives an engaged, empty text, since toString() yields that for anything but a
// string.
std::optional<QString> state_hash_of(const QJsonObject& msg) {
  if (!msg.contains(field::STATE_HASH)) return std::nullopt;
  return msg.value(field::STATE_HASH).toString();
}
// Writes match.id and not match.sent, so a request whose id arrived as the number 7 is encoded
// again with an empty id.
QJsonObject with_match(const QString& type, const MatchRef& match, QJsonObject fields = {}) {
  fields.insert(field::MATCH_ID, match.id);
  return msg::make(type, std::move(fields));
}
// A missing hash adds no key, so state_hash_of reads it back as nullopt; writing "" instead would
// come back as a hash that was sent.
QJsonObject with_hash(QJsonObject o, const std::optional<QString>& state_hash) {
  fields::put(o, field::STATE_HASH, state_hash);
  return o;
}
}  // namespace

MatchRef MatchRef::from_json(const QJsonObject& msg) {
  MatchRef r;
  // Stays Undefined when the key is missing, which is what echo() tests for. If 7 was sent, `sent`
  // keeps the 7 while `id` becomes "".
  r.sent = msg.value(field::MATCH_ID);
  r.id = r.sent.toString();
  return r;
}

RollRequest RollRequest::from_json(const QJsonObject& msg) {
  return RollRequest{MatchRef::from_json(msg), state_hash_of(msg)};
}

QJsonObject RollRequest::to_json() const {
  return with_hash(with_match(msg::ROLL_REQUEST, match), state_hash);
}

MoveRequest MoveRequest::from_json(const QJsonObject& msg) {
  MoveRequest r;
  r.match = MatchRef::from_json(msg);
  r.state_hash = state_hash_of(msg);
  r.piece_id = json::integer(msg, field::PIECE_ID, -1);
  r.die_index = json::integer(msg, field::DIE_INDEX, -1);
  r.die2 = json::integer(msg, field::DIE2, -1);
  r.dice_value = json::integer(msg, field::DICE_VALUE, 0);
  r.route = json::str(msg, field::ROUTE);
  r.kind = json::str(msg, field::KIND);
  r.target = json::str(msg, field::TARGET);
  return r;
}

QJsonObject MoveRequest::to_json() const {
  return with_hash(with_match(msg::MOVE_REQUEST, match,
                              {{field::PIECE_ID, piece_id},
                               {field::DIE_INDEX, die_index},
                               {field::DICE_VALUE, dice_value},
                               {field::ROUTE, route},
                               {field::KIND, kind},
                               {field::TARGET, target},
                               {field::DIE2, die2}}),
                   state_hash);
}

MoveRequest MoveRequest::of(const MatchRef& match, const MoveSpec& spec, std::optional<QString> state_hash) {
  MoveRequest r;
  r.match = match;
  r.state_hash = std::move(state_hash);
  r.piece_id = spec.piece;
  r.die_index = spec.die;
  // Folds every negative value into -1, so specs without a second die give equal requests: -3 and
  // -1 both become -1, while 0 is a real die and stays.
  r.die2 = spec.die2 >= 0 ? spec.die2 : -1;
  r.dice_value = spec.has_value ? spec.value : 0;
  r.route = route_name(spec.route);
  r.kind = spec.has_type ? move_type_name(spec.type) : QString(QLatin1String(""));
  r.target = spec.target.isNull() ? QString(QLatin1String("")) : spec.target;
  return r;
}

// Parsing waits until here, so a request with an unknown route can still be decoded and recorded.
// The indexes are copied unchecked, -1 included, and dice_value and target do not enter the spec:
// a caller that needs them reads them from the request.
std::optional<MoveSpec> MoveRequest::spec() const {
  MoveSpec s;
  s.piece = piece_id;
  s.die = die_index;
  s.die2 = die2;
  if (!parse_route(route, &s.route)) return std::nullopt;
  // An empty kind skips the parser and leaves has_type as MoveSpec sets it, whereas the route goes
  // through its parser even when empty.
  if (!kind.isEmpty()) {
    if (!parse_move_type(kind, &s.type)) return std::nullopt;
    s.has_type = true;
  }
  return s;
}

// Holds route and kind as the texts that came, so a record can be made even where spec() gives
// none. "type" is the kind of move here, so this object must not go through msg::make, which would
// overwrite it.
QJsonObject MoveRequest::spec_record() const {
  QJsonObject o{{QStringLiteral("piece"), piece_id},
                {QStringLiteral("die"), die_index},
                {QStringLiteral("route"), route},
                {QStringLiteral("die2"), die2}};
  if (!kind.isEmpty()) o.insert(QStringLiteral("type"), kind);
  return o;
}

AutoModeRequest AutoModeRequest::from_json(const QJsonObject& msg) {
  return AutoModeRequest{MatchRef::from_json(msg), json::boolean(msg, field::ON)};
}

QJsonObject AutoModeRequest::to_json() const {
  return with_match(msg::AUTO_MODE, match, {{field::ON, on}});
}

LeaveMatchRequest LeaveMatchRequest::from_json(const QJsonObject& msg) {
  return LeaveMatchRequest{MatchRef::from_json(msg)};
}

QJsonObject LeaveMatchRequest::to_json() const {
  return with_match(msg::LEAVE_MATCH, match);
}

ReportRequest ReportRequest::from_json(const QJsonObject& msg) {
  return ReportRequest{MatchRef::from_json(msg), json::str(msg, field::REASON, QStringLiteral("other")),
                       json::integer(msg, field::TARGET_ARM, -1), json::boolean(msg, field::LEAVE)};
}

QJsonObject ReportRequest::to_json() const {
  return with_match(msg::REPORT, match,
                    {{field::REASON, reason}, {field::LEAVE, leave}, {field::TARGET_ARM, target_arm}});
}

RematchRequest RematchRequest::from_json(const QJsonObject& msg) {
  return RematchRequest{MatchRef::from_json(msg)};
}

QJsonObject RematchRequest::to_json() const {
  return with_match(msg::REMATCH_REQUEST, match);
}

LoadMatchStartRequest LoadMatchStartRequest::from_json(const QJsonObject& msg) {
  LoadMatchStartRequest r;
  // Entries that are not texts become empty names instead of being dropped, so the list keeps its
  // length: ["a", 5, "b"] gives "a", "", "b".
  for (const QJsonValue& v : json::arr(msg, field::PLAYERS)) r.players.append(v.toString());
  r.pieces = json::integer(msg, field::PIECES, 4);
  // Raises a negative entry to 0, so -50 gives 0. The template argument is spelled out because the
  // literal 0 is an int and std::max needs both arguments of one type.
  r.entry = std::max<qint64>(0, json::i64(msg, field::ENTRY));
  return r;
}

QJsonObject LoadMatchStartRequest::to_json() const {
  return msg::make(
      msg::LOAD_MATCH_START,
      {{field::PLAYERS, QJsonArray::fromStringList(players)}, {field::ENTRY, entry}, {field::PIECES, pieces}});
}

ChatRequest ChatRequest::from_json(const QJsonObject& msg) {
  ChatRequest r;
  r.match = MatchRef::from_json(msg);
  r.kind = msg.value(field::KIND).toString();
  // Held as a raw JSON value so that a number and a text keep their own types. A missing id is
  // Undefined, which QJsonObject does not store, so to_json leaves the key out again.
  r.id = msg.value(field::ID);
  r.channel = msg.value(field::CHANNEL).toString(QStringLiteral("all"));
  r.content_source = msg.value(field::CONTENT_SOURCE).toString();
  r.language = msg.value(field::LANGUAGE).toString(QStringLiteral("pt"));
  return r;
}

QJsonObject ChatRequest::to_json() const {
  return with_match(msg::CHAT, match,
                    {{field::KIND, kind},
                     {field::ID, id},
                     {field::CHANNEL, channel},
                     {field::CONTENT_SOURCE, content_source},
                     {field::LANGUAGE, language}});
}

GiftRequest GiftRequest::from_json(const QJsonObject& msg) {
  GiftRequest r;
  r.match = MatchRef::from_json(msg);
  const QJsonValue to = msg.value(field::TO_ARM);
  // Stricter than json::integer, which truncates and takes numeric texts: 2.0 gives arm 2, but 2.5
  // and "2" both give -1, so rounding cannot pick a seat the sender did not name.
  r.to_arm = to.isDouble() && to.toDouble() == static_cast<int>(to.toDouble()) ? static_cast<int>(to.toDouble()) : -1;
  r.gift = msg.value(field::GIFT).toString();
  r.content_source = msg.value(field::CONTENT_SOURCE).toString();
  return r;
}

QJsonObject GiftRequest::to_json() const {
  return with_match(msg::GIFT, match,
                    {{field::TO_ARM, to_arm}, {field::GIFT, gift}, {field::CONTENT_SOURCE, content_source}});
}

SpectatorsRequest SpectatorsRequest::from_json(const QJsonObject& msg) {
  return SpectatorsRequest{MatchRef::from_json(msg)};
}

QJsonObject SpectatorsRequest::to_json() const {
  return with_match(msg::SPECTATORS_REQUEST, match);
}

SpectatorsToggleRequest SpectatorsToggleRequest::from_json(const QJsonObject& msg) {
  return SpectatorsToggleRequest{MatchRef::from_json(msg), json::boolean(msg, field::ALLOWED, true)};
}

QJsonObject SpectatorsToggleRequest::to_json() const {
  return with_match(msg::SPECTATORS_TOGGLE, match, {{field::ALLOWED, allowed}});
}

WatchLeaveRequest WatchLeaveRequest::from_json(const QJsonObject& msg) {
  return WatchLeaveRequest{MatchRef::from_json(msg)};
}

QJsonObject WatchLeaveRequest::to_json() const {
  return with_match(msg::WATCH_LEAVE, match);
}

}  // namespace zbk::protocol

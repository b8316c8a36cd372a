#include "protocol/match_requests.h"

#include <QJsonArray>
#include <algorithm>

#include "core/json_util.h"
#include "protocol/keys.h"

namespace zbk::protocol {

namespace {
std::optional<QString> state_hash_of(const QJsonObject& msg) {
  if (!msg.contains(field::STATE_HASH)) return std::nullopt;
  return msg.value(field::STATE_HASH).toString();
}
}  // namespace

MatchRef MatchRef::from_json(const QJsonObject& msg) {
  MatchRef r;
  r.sent = msg.value(field::MATCH_ID);
  r.id = r.sent.toString();
  return r;
}

RollRequest RollRequest::from_json(const QJsonObject& msg) {
  return RollRequest{MatchRef::from_json(msg), state_hash_of(msg)};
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

std::optional<MoveSpec> MoveRequest::spec() const {
  MoveSpec s;
  s.piece = piece_id;
  s.die = die_index;
  s.die2 = die2;
  if (!parse_route(route, &s.route)) return std::nullopt;
  if (!kind.isEmpty()) {
    if (!parse_move_type(kind, &s.type)) return std::nullopt;
    s.has_type = true;
  }
  return s;
}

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

LeaveMatchRequest LeaveMatchRequest::from_json(const QJsonObject& msg) {
  return LeaveMatchRequest{MatchRef::from_json(msg)};
}

ReportRequest ReportRequest::from_json(const QJsonObject& msg) {
  return ReportRequest{MatchRef::from_json(msg), json::str(msg, field::REASON, QStringLiteral("other")),
                       json::integer(msg, field::TARGET_ARM, -1), json::boolean(msg, field::LEAVE)};
}

RematchRequest RematchRequest::from_json(const QJsonObject& msg) {
  return RematchRequest{MatchRef::from_json(msg)};
}

LoadMatchStartRequest LoadMatchStartRequest::from_json(const QJsonObject& msg) {
  LoadMatchStartRequest r;
  for (const QJsonValue& v : json::arr(msg, field::PLAYERS)) r.players.append(v.toString());
  r.pieces = json::integer(msg, field::PIECES, 4);
  r.entry = std::max<qint64>(0, json::i64(msg, field::ENTRY));
  return r;
}

}  // namespace zbk::protocol

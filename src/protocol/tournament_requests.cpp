/*
 * Turns tournament requests into JSON messages and back, without judging whether their values make
 * sense. Decoding never reports an error: a missing or ill-typed field becomes a default or a
 * marker value, which the caller must check afterwards. Encoding passes the message type and its
 * fields to msg::make, using the same keys that decoding looks up.
 */
#include "protocol/tournament_requests.h"

#include <cmath>

#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/tournament_keys.h"

namespace zbk::protocol {

TournamentListRequest TournamentListRequest::from_json(const QJsonObject& msg) {
  (void)msg;
  return {};
}

QJsonObject TournamentListRequest::to_json() const {
  return msg::make(msg::TOURNAMENT_LIST);
}

TournamentCreateRequest TournamentCreateRequest::from_json(const QJsonObject& msg) {
  TournamentCreateRequest r;
  r.name = json::str(msg, field::NAME);
  const QJsonValue size = msg.value(tkey::SIZE);
  // A missing or null size keeps the struct's default of 16; only a value that is present can turn
  // into -1.
  if (!size.isUndefined() && !size.isNull()) {
    const double v = size.toDouble(-1.0);
    // 16.0 gives 16, while 8.5, text and 1e9 give -1. The bound is tested before the cast because
    // converting a double outside int's range is undefined behaviour.
    r.size = std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e9 ? static_cast<int>(v) : -1;
  }
  r.is_public = json::boolean(msg, tkey::PUBLIC, false);
  r.play = json::boolean(msg, tkey::PLAY, true);
  return r;
}

QJsonObject TournamentCreateRequest::to_json() const {
  return msg::make(msg::TOURNAMENT_CREATE,
                   {{field::NAME, name}, {tkey::SIZE, size}, {tkey::PUBLIC, is_public}, {tkey::PLAY, play}});
}

TournamentJoinCodeRequest TournamentJoinCodeRequest::from_json(const QJsonObject& msg) {
  return TournamentJoinCodeRequest{json::to_string(msg.value(field::CODE))};
}

QJsonObject TournamentJoinCodeRequest::to_json() const {
  return msg::make(msg::TOURNAMENT_JOIN_CODE, {{field::CODE, code}});
}

TournamentActionRequest TournamentActionRequest::from_json(const QJsonObject& msg) {
  // The type is kept as received and not compared with the known actions; a type that isn't a
  // string becomes empty.
  return TournamentActionRequest{msg.value(field::TYPE).toString(), json::to_string(msg.value(field::ID))};
}

QJsonObject TournamentActionRequest::to_json() const {
  return msg::make(type, {{field::ID, id}});
}

TournamentWatchRequest TournamentWatchRequest::from_json(const QJsonObject& msg) {
  return TournamentWatchRequest{json::to_string(msg.value(field::ID)), json::to_string(msg.value(tkey::TABLE))};
}

QJsonObject TournamentWatchRequest::to_json() const {
  return msg::make(msg::TOURNAMENT_WATCH, {{field::ID, id}, {tkey::TABLE, table}});
}

}  // namespace zbk::protocol

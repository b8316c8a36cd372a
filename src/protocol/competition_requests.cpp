/*
 * Encodes the ranking, leaderboard and club requests as messages and reads them back. On the way
 * out, to_json gathers the fields and hands them with the message type to msg::make; on the way
 * in, from_json reads only the fields, so the type has to be matched before it is called. Club
 * fields stay optional in both directions, which keeps an unsent field distinct from an empty one.
 */
#include "protocol/competition_requests.h"

#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"

namespace zbk::protocol {

namespace {

// Asks whether the key is there, not what it holds: a "query" of "" or even null comes back as a
// set optional.
std::optional<QString> text_of(const QJsonObject& msg, const QString& key) {
  if (!msg.contains(key)) return std::nullopt;
  return json::str(msg, key);
}

std::optional<bool> flag_of(const QJsonObject& msg, const QString& key) {
  if (!msg.contains(key)) return std::nullopt;
  return json::boolean(msg, key);
}

}  // namespace

WeeklyRankingRequest WeeklyRankingRequest::from_json(const QJsonObject& msg) {
  return WeeklyRankingRequest{json::str(msg, field::SCOPE)};
}

QJsonObject WeeklyRankingRequest::to_json() const {
  return msg::make(msg::WEEKLY_RANKING, {{field::SCOPE, scope}});
}

LeaderboardRequest LeaderboardRequest::from_json(const QJsonObject& msg) {
  return LeaderboardRequest{json::str(msg, field::SCOPE), json::str(msg, field::CURSOR)};
}

QJsonObject LeaderboardRequest::to_json() const {
  return msg::make(msg::LEADERBOARD, {{field::SCOPE, scope}, {field::CURSOR, cursor}});
}

QJsonObject ClubCriteriaFields::to_json() const {
  return {{field::COINS, coins}, {field::LEVEL, level}, {field::MATCHES, matches}, {field::WINS, wins}};
}

ClubCriteriaFields ClubCriteriaFields::from_json(const QJsonObject& o) {
  // The braces fill the members by position and all four are qint64, so a changed order here or in
  // the struct would still compile and swap the minimums.
  return ClubCriteriaFields{json::i64(o, field::COINS), json::i64(o, field::LEVEL), json::i64(o, field::MATCHES),
                            json::i64(o, field::WINS)};
}

ClubsRequest ClubsRequest::from_json(const QJsonObject& msg) {
  ClubsRequest r;
  r.action = msg.contains(field::ACTION) ? json::str(msg, field::ACTION) : QStringLiteral("list");
  r.query = text_of(msg, field::QUERY);
  r.code = text_of(msg, field::CODE);
  r.name = text_of(msg, field::NAME);
  r.confirm_switch = flag_of(msg, field::CONFIRM_SWITCH);
  r.player_id = text_of(msg, field::PLAYER_ID);
  r.is_public = flag_of(msg, field::PUBLIC);
  // Unsent criteria stay unset; they must not turn into four zeros, which mean no minimums.
  if (msg.contains(field::CRITERIA)) r.criteria = ClubCriteriaFields::from_json(json::obj(msg, field::CRITERIA));
  r.text = text_of(msg, field::TEXT);
  return r;
}

QJsonObject ClubsRequest::to_json() const {
  // An empty action leaves as "list", so a default-built request reads back with "list" and no
  // longer equals the one sent.
  QJsonObject f{{field::ACTION, action.isEmpty() ? QStringLiteral("list") : action}};
  if (query) f.insert(field::QUERY, *query);
  if (code) f.insert(field::CODE, *code);
  if (name) f.insert(field::NAME, *name);
  if (confirm_switch) f.insert(field::CONFIRM_SWITCH, *confirm_switch);
  if (player_id) f.insert(field::PLAYER_ID, *player_id);
  if (is_public) f.insert(field::PUBLIC, *is_public);
  if (criteria) f.insert(field::CRITERIA, criteria->to_json());
  if (text) f.insert(field::TEXT, *text);
  return msg::make(msg::CLUBS, f);
}

}  // namespace zbk::protocol

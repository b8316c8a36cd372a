/*
 * Answers four competitive request types, sending each reply to the connection that asked. One
 * table pairs a type with its handler, and both the check for a known type and the dispatch search
 * it, so the two cannot disagree. The handlers keep no state: each fetches the competitive system
 * from the hub per request and sends nothing when there is none.
 */
#include "server/meta/competitive/competitive_requests.h"

#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;
namespace msg = protocol::msg;

const std::vector<TypeHandler<CompetitiveRequests>>& CompetitiveRequests::_table() {
  // Built once, on the first call. The lambdas capture nothing and get the module as an argument,
  // so one table serves every instance.
  static const std::vector<TypeHandler<CompetitiveRequests>> table = {
      {msg::LEADERBOARD, [](CompetitiveRequests& m, Conn& c, const QJsonObject& o) { m._on_leaderboard(c, o); }},
      {msg::COMPETITIVE_PROFILE, [](CompetitiveRequests& m, Conn& c, const QJsonObject& o) { m._on_profile(c, o); }},
      {msg::SEASON_HISTORY, [](CompetitiveRequests& m, Conn& c, const QJsonObject& o) { m._on_profile(c, o); }},
      {msg::COMPETITIVE_RESULT, [](CompetitiveRequests& m, Conn& c, const QJsonObject& o) { m._on_result(c, o); }},
  };
  return table;
}

bool CompetitiveRequests::handles(const QString& type) const {
  return find_handler(_table(), type) != nullptr;
}

// A type without a row, or one that is not a string, is dropped without a reply.
void CompetitiveRequests::handle(Conn& c, const QJsonObject& msg) {
  if (const auto* h = find_handler(_table(), msg.value(field::TYPE).toString())) h->run(*this, c, msg);
}

CompetitiveSystem* CompetitiveRequests::_competitive() const {
  return _hub->competitive();
}

void CompetitiveRequests::_on_leaderboard(Conn& c, const QJsonObject& m) {
  CompetitiveSystem* cs = _competitive();
  if (!cs) return;
  // Only an absent scope becomes "global"; a present one is passed on as read, even if empty.
  const QString scope = m.contains(field::SCOPE) ? json::str(m, field::SCOPE) : QStringLiteral("global");
  // Refusals are replies of the same type, so the client's page handler sees them.
  QJsonObject reply = cs->leaderboard(c.player_id, scope, json::str(m, field::CURSOR), json::integer(m, field::LIMIT));
  _hub->_send(c, msg::make(msg::LEADERBOARD, reply));
}

// Serves two request types with the same data; echoing the request's own type tells the client
// which one was answered. A player without a stored profile gets no reply.
void CompetitiveRequests::_on_profile(Conn& c, const QJsonObject& m) {
  CompetitiveSystem* cs = _competitive();
  const QJsonObject* p = _hub->store().find(c.player_id);
  if (!cs || !p) return;
  _hub->_send(c, msg::make(m.value(field::TYPE).toString(), QJsonObject{{field::DATA, cs->public_data(*p)}}));
}

void CompetitiveRequests::_on_result(Conn& c, const QJsonObject& m) {
  CompetitiveSystem* cs = _competitive();
  if (!cs) return;
  const QString match_id = json::str(m, field::MATCH_ID);
  // Stays {} when the match id is empty, the receipt is not a match or the asker has no entry in
  // it; the reply still goes out, so the client cannot tell these cases apart.
  QJsonObject data;
  if (!match_id.isEmpty()) {
    const QJsonObject r = cs->receipt(match_id);
    // Only a match receipt carries results; only the asker's own entry is answered.
    if (r.value(QStringLiteral("kind")).toString() == QStringLiteral("match"))
      data = r.value(QStringLiteral("results")).toObject().value(c.player_id).toObject();
  }
  _hub->_send(c, msg::make(msg::COMPETITIVE_RESULT, QJsonObject{{field::DATA, data}}));
}

}  // namespace zbk::server

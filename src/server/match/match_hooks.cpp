/*
 * Carries a match's registration and settlement to the ratings object and its fair-play notes to
 * the hub. Both money paths find the ratings through one lookup and fail when there are none.
 * Settling may run twice: once as asked and, for two kinds of refusal, once more unrated. The hub
 * is optional, so its use is guarded throughout.
 */
#include "server/match/match_hooks.h"

#include <QJsonArray>

#include "core/json_util.h"
#include "server/hub/hub.h"
#include "server/match/fair_play.h"
#include "server/match/match_ratings.h"
#include "server/match/server_match.h"
#include "server/store/server_store.h"

namespace zbk::server {

QString MatchHooks::start_receipt_id(const QString& match_id) {
  return QStringLiteral("start-") + match_id;
}

QString MatchHooks::legacy_start_receipt_id(const QString& match_id) {
  return QStringLiteral("start:") + match_id;
}

// Looked up at each call, not kept; ratings given to the constructor win over the hub's.
MatchRatings* MatchHooks::_ratings() const {
  if (_ratings_given) return _ratings_given;
  return _hub ? _hub->ratings() : nullptr;
}

bool MatchHooks::register_match(ServerMatch& m) {
  MatchRatings* r = _ratings();
  return r && r->register_match(m, m.ranked);
}

QJsonObject MatchHooks::receipt(const QString& match_id) {
  return _store->competitive_receipt(match_id);
}

bool MatchHooks::settle(const ServerMatch& m, Settlement& s, QString* error) {
  MatchRatings* cs = _ratings();
  if (!cs) {
    if (error) *error = QStringLiteral("storage_unavailable");
    return false;
  }
  QJsonObject r = cs->settle(s);
  const QString why = r.value(QStringLiteral("error")).toString();
  // A season gone or a rating that cannot be solved fails the same way on every retry, and
  // the stakes would wait for a restart: the match is paid and counted, only not rated.
  if (s.ranked && (why == QLatin1String("invalid_season") || why == QLatin1String("glicko_solver_failed"))) {
    // The second call gets the same open settlement, so the flag must be cleared first or the
    // refusal would repeat.
    s.ranked = false;
    if (why == QLatin1String("invalid_season")) s.season_id.clear();
    r = cs->settle(s);
    // The set keeps this to one log line a match, however often its settlement is tried.
    if (json::boolean(r, QStringLiteral("ok")) && _hub && !_settled_unrated.contains(m.id)) {
      _settled_unrated.insert(m.id);
      _hub->_log(QStringLiteral("competitive_result_unranked %1 %2").arg(why, m.id));
    }
  }
  if (json::boolean(r, QStringLiteral("ok"))) return true;
  // After a fallback this is the second call's error, not the one that led to it.
  if (error) *error = r.value(QStringLiteral("error")).toString();
  return false;
}

void MatchHooks::check_speed(const QString& player_id, const QString& match_id, qint64 ms) {
  if (_hub) _hub->fair().check_speed(player_id, ms, match_id);
}

void MatchHooks::register_disconnect(const QString& player_id, const QString& match_id) {
  if (_hub) _hub->fair().register_disconnect(player_id, match_id);
}

void MatchHooks::record_report(const QString& reporter, const QString& match_id, const QString& reason,
                               const QStringList& accused) {
  if (_hub) _hub->fair().report(reporter, match_id, reason, accused);
}

}  // namespace zbk::server

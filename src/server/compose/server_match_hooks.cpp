/*
 * Passes what happens in a match to the rest of the server, and turns a finished match into the
 * plain record that live ops work on. Parts that may be absent (bot filling, fleet, live ops) are
 * asked for on each call and tested for null, and their absence gives an empty result or no
 * action. The weekly ranking, the launch layer and live shows are called without such a test.
 */
#include "server/compose/server_match_hooks.h"

#include "core/json_util.h"
#include "server/compose/game_server.h"
#include "server/match/server_match.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/bots/server_fleet.h"
#include "server/meta/live/server_live.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/weekly/server_weekly.h"

namespace zbk::server {

ServerMatchHooks::ServerMatchHooks(GameServer* server) : MatchHooks(&server->store(), server), _server(server) {}

void ServerMatchHooks::on_match_started(const ServerMatch& m) {
  if (ServerAiFill* fill = _server->ai_fill()) fill->on_match_started(m);
}

void ServerMatchHooks::note_events(const ServerMatch& m, const QJsonArray& events) {
  if (ServerFleet* fleet = _server->fleet()) fleet->note_events(m, events);
}

void ServerMatchHooks::weekly_record(const QString& player_id, qint64 net, const QStringList& opponents, double now) {
  _server->weekly().record(player_id, net, opponents, now);
}

// The post comes before the send; the other way round, the outbox would go out before this text
// was handed over.
void ServerMatchHooks::club_post(const QString& player_id, const QString& text, const QString& kind) {
  _server->club_post(player_id, text, kind);
  _server->send_club_outbox();
}

QHash<QString, qint64> ServerMatchHooks::liveops_counters() const {
  return _server->liveops() ? _server->liveops()->serials() : QHash<QString, qint64>();
}

// Works on the difference between two counter snapshots instead of putting the earlier one back.
void ServerMatchHooks::give_back_liveops_counts(const QHash<QString, qint64>& before,
                                                const QHash<QString, qint64>& after) {
  if (ServerLiveOps* l = _server->liveops()) l->give_back_counts(ServerLiveOps::counted_between(before, after));
}

QJsonObject ServerMatchHooks::inventory_message(const QString& player_id) {
  ServerLiveOps* l = _server->liveops();
  return l ? l->inventory_for(player_id) : QJsonObject();
}

QHash<QString, QJsonArray> ServerMatchHooks::on_match_finished(const ServerMatch& m) {
  ServerLiveOps* l = _server->liveops();
  // The seats below are read from the match state, which only exists behind m.mm, so without it
  // nothing is granted.
  if (!l || !m.mm) return {};
  FinishedMatch f;
  f.id = m.id;
  f.mode = m.mode;
  f.created_unix = m.created_unix;
  f.entry = m.entry;
  const GameState& s = m.mm->state();
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) {
    // An arm with no player in the state is still reported, with rank 0 and not abandoned; an arm
    // without a capture count gets 0.
    const PlayerData* pd = s.player_by_arm(it.key());
    f.seats.push_back(FinishedSeat{it.value().player_id, pd ? pd->rank : 0, pd && pd->abandoned,
                                   static_cast<qint64>(m.capture_counts.value(it.key(), 0))});
  }
  QHash<QString, QJsonArray> grants = l->on_match_finished(f);
  for (auto it = grants.begin(); it != grants.end(); ++it) {
    const QJsonObject* p = _server->store().find(it.key());
    // Claims are a setting of the profile, so one flag serves all of a player's grants; a player
    // the store does not find gets false.
    const bool pending = p && ServerLiveOps::claims_enabled(*p);
    // The loop works on copies of the grants, so the marked ones are gathered in a new array that
    // then replaces the old.
    QJsonArray marked;
    for (const QJsonValue& g : it.value()) {
      QJsonObject grant = g.toObject();
      grant.insert(QStringLiteral("pending"), pending);
      marked.append(grant);
    }
    it.value() = marked;
  }
  return grants;
}

qint64 ServerMatchHooks::launch_metrics_added() const {
  return _server->launch().metrics_added();
}

void ServerMatchHooks::take_back_launch_metrics(qint64 before, qint64 after) {
  _server->launch().take_back_metrics(before, after);
}

void ServerMatchHooks::launch_completed(const ServerMatch& m) {
  _server->launch().completed(m);
}

QJsonArray ServerMatchHooks::badges(const QJsonObject& profile) const {
  return _server->launch().public_data(profile).value(QStringLiteral("badges")).toArray();
}

void ServerMatchHooks::live_show_finished(const ServerMatch& m, const QJsonObject& rows) {
  _server->live().on_finished(m, rows);
}

}  // namespace zbk::server

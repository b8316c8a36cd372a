#pragma once
// Watching a tournament match: its spectators are fixed by the tournament, and
// the tournament says who may look on.
#include "server/lobby/table_social.h"
#include "server/match/server_match.h"
#include "server/meta/tournaments/server_tournaments.h"

namespace zbk::server {

class TournamentWatchHooks : public TableSocialHooks {
 public:
  explicit TournamentWatchHooks(const ServerTournaments* tournaments) : _tournaments(tournaments) {}
  bool tournament_match(const ServerMatch& m) const override { return m.mode == QLatin1String("tournament"); }
  bool can_watch(const ServerMatch& m, const QString& player_id) const override {
    return tournament_match(m) && _tournaments->can_watch(player_id, m);
  }

 private:
  const ServerTournaments* _tournaments;
};

}  // namespace zbk::server

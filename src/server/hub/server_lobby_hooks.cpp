/*
 * Answers the lobby's season and level questions from the store's competitive layer; without that
 * layer the season counts as closed and the level is 1.
 */
#include "server/hub/server_lobby_hooks.h"

#include "server/hub/hub.h"
#include "server/store/server_store.h"

namespace zbk::server {

bool ServerLobbyHooks::season_open() const {
  const CompetitiveSystem* cs = _hub->store().competitive();
  return cs && cs->season_open();
}

int ServerLobbyHooks::level(const QJsonObject* profile) const {
  const CompetitiveSystem* cs = _hub->store().competitive();
  return cs ? cs->level(profile) : 1;
}

}  // namespace zbk::server

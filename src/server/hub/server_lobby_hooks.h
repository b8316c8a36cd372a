#pragma once
// The lobby's neighbours as this server has them: levels and the season come
// from the competitive layer; everything else keeps the lobby's defaults until
// its module exists.
#include "server/lobby/lobby_hooks.h"

namespace zbk::server {

class Hub;

class ServerLobbyHooks : public LobbyHooks {
 public:
  explicit ServerLobbyHooks(Hub* hub) : _hub(hub) {}

  bool season_open() const override;
  int level(const QJsonObject* profile) const override;

 private:
  Hub* _hub;
};

}  // namespace zbk::server

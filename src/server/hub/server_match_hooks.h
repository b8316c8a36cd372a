#pragma once
// Match play's neighbours as this server has them: the bot fleet hears every
// broadcast (to pace its bots behind the clients' animations) and the bot
// filling counts every started match. Settlement keeps the defaults.
#include "server/match/match_hooks.h"

namespace zbk::server {

class GameServer;

class ServerMatchHooks : public MatchHooks {
 public:
  explicit ServerMatchHooks(GameServer* server);

  void on_match_started(const ServerMatch& m) override;
  void note_events(const ServerMatch& m, const QJsonArray& events) override;

 private:
  GameServer* _server;
};

}  // namespace zbk::server

#pragma once
// Match play's neighbours as this server has them: the bot fleet hears every
// broadcast (to pace its bots behind the clients' animations) and the bot
// filling counts every started match. Live ops give the inventory message
// and the serial counters a failed settlement puts back.
#include "server/match/match_hooks.h"

namespace zbk::server {

class GameServer;

class ServerMatchHooks : public MatchHooks {
 public:
  explicit ServerMatchHooks(GameServer* server);

  void on_match_started(const ServerMatch& m) override;
  void note_events(const ServerMatch& m, const QJsonArray& events) override;
  QJsonObject liveops_counters() const override;
  void restore_liveops_counters(const QJsonObject& saved) override;
  QJsonObject inventory_message(const QString& player_id) override;

 private:
  GameServer* _server;
};

}  // namespace zbk::server

#pragma once
// The read-only competitive requests of a signed-in player: a leaderboard page,
// the player's competitive profile (also sent as its season history), and the
// player's own result of a settled match. Nothing here changes the state.
#include <QJsonObject>
#include <vector>

#include "server/hub/server_module.h"

namespace zbk::server {

class Hub;
class CompetitiveSystem;

class CompetitiveRequests : public ServerModule {
 public:
  explicit CompetitiveRequests(Hub* hub) : _hub(hub) {}

  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;

 private:
  void _on_leaderboard(Conn& c, const QJsonObject& msg);
  void _on_profile(Conn& c, const QJsonObject& msg);
  void _on_result(Conn& c, const QJsonObject& msg);
  CompetitiveSystem* _competitive() const;

  static const std::vector<TypeHandler<CompetitiveRequests>>& _table();

  Hub* _hub;
};

}  // namespace zbk::server

#pragma once
// Queues and rooms start their tables through the match host.
#include "server/lobby/lobby_hooks.h"

namespace zbk::server {

class GameServer;
class MatchHost;

class MatchTableStarter : public TableStarter {
 public:
  MatchTableStarter(GameServer* server, MatchHost* host) : _server(server), _host(host) {}

  QString start_match(const QStringList& group, const QJsonObject& settings, const QString& mode, qint64 entry,
                      bool keep_order) override;
  QString refusal(const QStringList& group, qint64 entry) const override;
  bool holds_seat(const QString& player_id) const override;
  void for_each_running(const MatchVisitor& visit) const override;

 private:
  GameServer* _server;
  MatchHost* _host;
};

}  // namespace zbk::server

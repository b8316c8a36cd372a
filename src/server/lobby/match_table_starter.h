/*
 * Gives lobby code one object, seen through the TableStarter interface, for starting a match,
 * asking why a group would be refused, checking seats and visiting running matches.
 */
#pragma once
// Queues and rooms start their tables through the match host.
#include "server/hub/hub.h"
#include "server/lobby/lobby_hooks.h"

namespace zbk::server {

class MatchHost;

class MatchTableStarter : public TableStarter {
 public:
  MatchTableStarter(Hub* hub, MatchHost* host) : _hub(hub), _host(host) {}

  QString start_match(const QStringList& group, const QJsonObject& settings, const QString& mode, qint64 entry,
                      bool keep_order) override;
  QString refusal(const QStringList& group, qint64 entry) const override;
  bool holds_seat(const QString& player_id) const override;
  void for_each_running(const MatchVisitor& visit) const override;

 private:
  // Plain pointers set by the constructor; destroying the starter deletes neither object.
  Hub* _hub;
  MatchHost* _host;
};

}  // namespace zbk::server

#pragma once
// The queues' and rooms' launch values (maintenance, its message, the search
// limit) read from the launch settings of the bootstrap, their launch metrics
// and the members' public badges. Keys arrive whole
// ("launch.maintenance_mode", "matchmaking.maximum_search_seconds").
#include "core/json_util.h"
#include "server/lobby/lobby_hooks.h"
#include "server/meta/launch/server_launch.h"

namespace zbk::server {

class LaunchLobbyHooks : public LobbyHooks {
 public:
  explicit LaunchLobbyHooks(ServerLaunch* launch) : _launch(launch) {}

  bool launch_flag(const QString& key, bool def) const override {
    return json::to_bool(_launch->values().value(key), def);
  }
  qint64 launch_number(const QString& key, qint64 def) const override {
    return json::to_i64(_launch->values().value(key), def);
  }
  double launch_real(const QString& key, double def) const override {
    return json::to_double(_launch->values().value(key), def);
  }
  QString launch_text(const QString& key, const QString& def) const override {
    const QJsonValue v = _launch->values().value(key);
    return v.isString() ? v.toString() : def;
  }
  void launch_event(const QString& name, const QString& player_id, const QJsonObject& props) override {
    _launch->event(name, player_id, props);
  }
  QJsonArray badges(const QJsonObject& profile) const override {
    return _launch->public_data(profile).value(QStringLiteral("badges")).toArray();
  }

 private:
  ServerLaunch* _launch;
};

}  // namespace zbk::server

#pragma once
// The lobby's neighbours as this server has them: levels and the season come
// from the competitive layer, maintenance and the search limit from the launch
// settings, a player entering a room answers its invitation, and queue tables
// tell the bot filling, tournaments say who is committed to one; everything
// else keeps the lobby's defaults until its module exists.
#include "server/meta/launch/launch_lobby_hooks.h"

namespace zbk::server {

class GameServer;

class ServerLobbyHooks : public LaunchLobbyHooks {
 public:
  explicit ServerLobbyHooks(GameServer* server);

  bool in_tournament(const QString& player_id) const override;
  bool season_open() const override;
  int level(const QJsonObject* profile) const override;
  void room_joined(const QString& code, const QString& player_id) override;
  bool is_ai(const QJsonObject* profile) const override;
  void on_table_started(const QString& key, const QStringList& group, const QStringList& bots, const QJsonObject& waits,
                        const QString& match_id) override;
  // Live-show rooms take only the players chosen for them.
  QString live_show_refusal(const PrivateRoom& room, const QString& player_id) const override;

 private:
  GameServer* _server;
};

}  // namespace zbk::server

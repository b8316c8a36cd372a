/*
 * Answers the lobby's questions by passing each to the part of the server that knows, looked up
 * through the GameServer pointer at the moment of the call. Tournaments, the competitive system
 * and the bot filling are tested for null first, so the lobby also works without them.
 */
#include "server/compose/server_lobby_hooks.h"

#include "server/compose/game_server.h"
#include "server/lobby/private_rooms.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/invites/server_room_invites.h"
#include "server/meta/live/server_live.h"
#include "server/meta/tournaments/server_tournaments.h"
#include "server/store/server_store.h"

namespace zbk::server {

ServerLobbyHooks::ServerLobbyHooks(GameServer* server) : LaunchLobbyHooks(&server->launch()), _server(server) {}

bool ServerLobbyHooks::in_tournament(const QString& player_id) const {
  const ServerTournaments* t = _server->tournaments();
  return t && t->busy(player_id);
}

// With no competitive system the season counts as closed.
bool ServerLobbyHooks::season_open() const {
  const CompetitiveSystem* cs = _server->competitive();
  return cs && cs->season_open();
}

// Falls back to level 1 for everyone when there is no competitive system to ask.
int ServerLobbyHooks::level(const QJsonObject* profile) const {
  const CompetitiveSystem* cs = _server->competitive();
  return cs ? cs->level(profile) : 1;
}

// The invites need the room itself, so the code is looked up first; a code without a room is
// ignored.
void ServerLobbyHooks::room_joined(const QString& code, const QString& player_id) {
  const auto room = _server->rooms().rooms.find(code);
  if (room != _server->rooms().rooms.end()) _server->invites().joined(room->second, player_id);
}

bool ServerLobbyHooks::is_ai(const QJsonObject* profile) const {
  return profile && ServerAiFill::is_ai(*profile);
}

void ServerLobbyHooks::on_table_started(const QString& key, const QStringList& group, const QStringList& bots,
                                        const QJsonObject& waits, const QString& match_id) {
  if (ServerAiFill* fill = _server->ai_fill()) fill->on_table_started(key, group, bots, waits, match_id);
}

QString ServerLobbyHooks::live_show_refusal(const PrivateRoom& room, const QString& player_id) const {
  return ServerLive::join_denied(room, player_id);
}

}  // namespace zbk::server

#include "server/lobby/lobby_entry.h"

#include "protocol/errors.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/lobby/lobby_hooks.h"

namespace zbk::server {

bool holds_any_seat(const Hub& hub, const TableStarter* starter, const QString& player_id) {
  return hub.player_seated(player_id) || (starter && starter->holds_seat(player_id));
}

bool refuse_tournament_player(Hub& hub, const LobbyHooks& hooks, Conn& c) {
  if (!hooks.in_tournament(c.player_id)) return false;
  hub._error(c, protocol::err::IN_TOURNAMENT, QStringLiteral("Estás num torneio: espera pela tua mesa."));
  return true;
}

bool refuse_lobby_entry(Hub& hub, const LobbyHooks& hooks, const TableStarter* starter, Conn& c) {
  if (hooks.launch_flag(QStringLiteral("launch.maintenance_mode"), false)) {
    hub._error(
        c, protocol::err::MAINTENANCE,
        hooks.launch_text(QStringLiteral("launch.maintenance_message"), QStringLiteral("Servidor em manutenção.")));
    return true;
  }
  if (holds_any_seat(hub, starter, c.player_id)) {
    hub._error(c, protocol::err::ALREADY_IN_MATCH);
    return true;
  }
  return refuse_tournament_player(hub, hooks, c);
}

}  // namespace zbk::server

#include "server/lobby/lobby_entry.h"

#include <cmath>

#include "protocol/errors.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/lobby/lobby_hooks.h"

namespace zbk::server {

bool whole_number(const QJsonValue& v, qint64* out) {
  double d = 0.0;
  if (v.isDouble()) {
    d = v.toDouble();
  } else if (v.isString()) {
    // A text is read as texts always were: one that holds no whole number names no valid
    // stake (-1), which the stake's own check refuses.
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    *out = ok ? n : -1;
    return true;
  } else {
    return false;
  }
  // Within what a double holds exactly, so the conversion below is defined.
  if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9007199254740992.0) return false;
  *out = static_cast<qint64>(d);
  return true;
}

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

#pragma once
// The compact JSON text of a match state, written straight from the typed
// state: every broadcast carries the whole state, and building it as a JSON
// object first costs more than the rest of the request. The text is byte for
// byte what compacting the state's dictionary form gives (keys sorted).
#include <QByteArray>

#include "core/game_state.h"

namespace zbk::server {

// `config_text`: the compact text of the state's rule switches, made once per match.
QByteArray state_text(const GameState& s, const QByteArray& config_text);
// A JSON string literal, escaped as the compact form escapes it.
void append_json_string(QByteArray& out, const QString& s);

}  // namespace zbk::server

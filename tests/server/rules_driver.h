#pragma once
// The next request a player would send in a match played by the real rules:
// a roll when it is the player's turn to roll, a random legal move when it is
// to move, nothing otherwise.
#include <QJsonObject>
#include <random>

#include "core/game_state.h"
#include "core/legal_move.h"
#include "core/rules_engine.h"

namespace zbk::test {

class RulesDriver {
 public:
  explicit RulesDriver(uint32_t seed = 7) : _rng(seed) {}

  static int current_arm(const QJsonObject& state) {
    return state.value("players").toArray().at(state.value("current").toInt()).toObject().value("arm").toInt(-1);
  }
  QJsonObject next(const QJsonObject& state, int arm, const QString& match_id) {
    if (current_arm(state) != arm) return {};
    const int phase = state.value("phase").toInt();
    if (phase == AWAIT_ROLL) return QJsonObject{{"type", "roll_request"}, {"match_id", match_id}};
    if (phase != AWAIT_MOVE) return {};
    const std::optional<GameState> s = GameState::from_dict(state);
    if (!s) return {};
    const MoveList moves = _engine.legal_moves(*s);
    if (moves.empty()) return {};
    const LegalMove& m = moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(_rng)];
    return QJsonObject{{"type", "move_request"},
                       {"match_id", match_id},
                       {"piece_id", m.piece},
                       {"die_index", m.die},
                       {"die2", m.die2},
                       {"dice_value", 0},
                       {"route", route_name(m.route)},
                       {"kind", move_type_name(m.type)},
                       {"target", m.to.text()}};
  }

 private:
  RulesEngine _engine;
  std::mt19937 _rng;
};

}  // namespace zbk::test

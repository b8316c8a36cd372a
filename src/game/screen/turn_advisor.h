#pragma once
// The searches behind the local turn, with no views: which moves are one
// choice for the player, the move that can be played without asking, the
// dice order that cannot change the outcome, and the plan that spends every
// die with one piece. Each works on copies of a state and never changes the
// state it is given; the engine is only asked for moves and applications.
#include <QString>
#include <optional>

#include "core/game_state.h"
#include "core/legal_move.h"
#include "core/rules_engine.h"

namespace zbk {

class TurnAdvisor {
 public:
  static constexpr int ORDER_BUDGET = 128;
  static constexpr int PLAN_BUDGET = 1024;

  TurnAdvisor(RulesEngine& engine, int local_arm) : _engine(engine), _local_arm(local_arm) {}

  // "ENTER", "RELEASE", or "MOVE|<place>|<laps>|<state>|<route>|<value>", the
  // value prefixed by "12" for a move of two sixes at once.
  static QString choice_key(const GameState& s, const LegalMove& m);
  // More than one unused die and one of them a bonus die: the player spends it.
  static bool bonus_decides(const GameState& s);

  // The one real choice among `moves`, preferring a capture or a finish; or
  // the indifferent dice order; or nothing.
  std::optional<LegalMove> forced_move(const GameState& s, const MoveList& moves);
  // The first of `moves` when one piece alone moves and every order of the
  // dice left ends in the same state; nothing when that cannot be shown
  // within ORDER_BUDGET states.
  std::optional<LegalMove> automatic_dice_order(const GameState& s, const MoveList& moves);
  // Moves of `piece` that spend every die unused now, in order; empty when
  // there are none within PLAN_BUDGET states.
  MoveList rapid_plan(const GameState& s, int piece);

  // States examined by the last search (benchmarks and tests read it).
  int examined() const { return _examined; }

 private:
  bool _equivalent_single_piece(const GameState& s, int piece, std::optional<QJsonObject>& outcome);
  MoveList _rapid_branch(const GameState& s, int piece, const std::vector<int>& dice);
  bool _terminal(const GameState& s) const;

  RulesEngine& _engine;
  int _local_arm;
  int _examined = 0;
  int _budget = 0;
};

}  // namespace zbk

#pragma once
// Everything between moves: rolls and extra rolls, the end of a roll, turn
// order, placements, the end of a match, skipped turns and abandons.
#include <vector>

#include "core/game_state.h"
#include "core/rules_event.h"

namespace zbk {

class RulesEngine;

class TurnManager {
 public:
  explicit TurnManager(RulesEngine& engine) : _engine(engine) {}

  // Every operation changes the state and appends its events to `ev` (null: none).
  void start_match(GameState& s, RulesEvents* ev);
  void on_roll(GameState& s, const std::vector<int>& values, RulesEvents* ev);
  static std::vector<int> reroll_bonus(const RulesConfig& config, const std::vector<int>& values, bool is_double);
  static void reroll_bonus(const RulesConfig& config, const std::vector<int>& values, bool is_double,
                           std::vector<int>& out);
  void continue_or_end(GameState& s, RulesEvents* ev);
  void after_action(GameState& s, RulesEvents* ev);
  void end_of_roll(GameState& s, RulesEvents* ev);
  void next_turn(GameState& s, RulesEvents* ev);
  void place(GameState& s, int arm, RulesEvents* ev);
  void check_match_end(GameState& s, RulesEvents* ev);
  void finish_match(GameState& s, RulesEvents* ev);
  void skip_turn(GameState& s, const QString& reason, RulesEvents* ev);
  void abandon(GameState& s, int arm, const QString& reason, RulesEvents* ev);

 private:
  bool take_pending(GameState& s);
  void team_end(GameState& s, RulesEvents* ev);
  RulesEngine& _engine;
  // Reused between rolls, so the turn flow does not allocate.
  std::vector<int> _rolled;
  std::vector<int> _extra;
};

}  // namespace zbk

/*
 * Builds states with all pieces in their bases, then places single pieces by id; ids run four to
 * an arm, so piece 4 is arm 1's first.
 */
#pragma once
// Small positions for the computer player's tests.
#include <memory>
#include <vector>

#include "core/board_definition.h"
#include "core/game_state.h"

namespace zbk::test {

inline std::shared_ptr<RulesConfig> ai_rules(bool teams = false, int pieces = 4) {
  auto c = std::make_shared<RulesConfig>();
  c->team_mode = teams;
  c->pieces_per_player = pieces;
  return c;
}

inline GameState ai_state(std::vector<int> arms, std::shared_ptr<RulesConfig> config = ai_rules()) {
  return GameState::create(std::move(config), arms);
}

// Puts a piece on track cell g in its first lap.
inline PieceData& on_track(GameState& s, int id, int g) {
  PieceData& p = *s.piece(id);
  p.state = ACTIVE;
  // Converts the cell to the distance from the owner's start: arm 1 starts on cell 20, so its
  // piece on cell 33 has progress 13.
  p.progress = BoardDefinition::global_index(-p.owner, g);
  p.world_laps = 0;
  return p;
}

// Leaves world_laps as it was; tests of a later lap set it through the returned reference.
inline PieceData& at_progress(GameState& s, int id, int progress) {
  PieceData& p = *s.piece(id);
  p.state = ACTIVE;
  p.progress = progress;
  return p;
}

inline PieceData& on_home(GameState& s, int id, int idx) {
  PieceData& p = *s.piece(id);
  p.state = idx >= BoardDefinition::HOME_LEN ? FINISHED : HOME_PATH;
  p.home_index = idx;
  p.progress = BoardDefinition::ENTRY_PROGRESS;
  return p;
}

}  // namespace zbk::test

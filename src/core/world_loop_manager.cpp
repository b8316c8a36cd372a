#include "core/world_loop_manager.h"

#include "core/board_definition.h"

namespace zbk {

RouteList WorldLoopManager::route_options(const PieceData& piece, int value, const RulesConfig& config) {
  RouteList out;
  if (piece.state == ACTIVE) {
    // The cell it stands on and every cell it would leave during the walk:
    // is there an entry point (75, 155, ...) in [progress, progress + value - 1]?
    using B = BoardDefinition;
    const int p = piece.progress;
    const int first = p <= B::ENTRY_PROGRESS ? B::ENTRY_PROGRESS
                                             : B::ENTRY_PROGRESS + (p - B::ENTRY_PROGRESS + B::TRACK_LEN - 1) /
                                                                       B::TRACK_LEN * B::TRACK_LEN;
    if (value > 0 && first <= p + value - 1) {
      out.push_back(Route::ENTER);
      if (config.world_loop_enabled) out.push_back(Route::LOOP);
      return out;
    }
  }
  out.push_back(Route::NONE);
  return out;
}

bool WorldLoopManager::at_decision_point(const PieceData& piece) {
  return piece.state == ACTIVE && BoardDefinition::is_entry_point(piece.progress);
}

}  // namespace zbk

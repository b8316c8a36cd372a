#pragma once
// What a walk's landing cell allows, and sending a captured piece home.
#include "core/board_definition.h"
#include "core/game_state.h"
#include "core/legal_move.h"
#include "core/movement_resolver.h"

namespace zbk {

enum class LandingRefusal : int { NONE = 0, HOME_CELL_OCCUPIED, FICHA_FULL, OWN_PIECE };

struct LandingResult {
  bool ok = false;
  LandingRefusal reason = LandingRefusal::NONE;
  PieceMask captures;

  static QString reason_name(LandingRefusal r);
};

class CaptureManager {
 public:
  static LandingResult resolve_landing(const GameState& state, const PieceData& mover, const WalkResult& walk,
                                       const BoardDefinition& board);
  static LandingResult resolve_landing(const GameState& state, const Occupancy& occ, const PieceData& mover,
                                       const WalkResult& walk, const BoardDefinition& board);
  static void apply_capture(PieceData& piece);
};

}  // namespace zbk

/*
 * Judges a landing and reports it as a result with a refusal reason or a mask of captured pieces.
 * Judging doesn't move anything: captures names the pieces, and apply_capture resets one piece at
 * a time. The track case is inline and needs just an occupancy table and the board.
 */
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
  // Filled only when ok is true; empty when nobody is taken.
  PieceMask captures;

  static QString reason_name(LandingRefusal r);
};

class CaptureManager {
 public:
  static LandingResult resolve_landing(const GameState& state, const PieceData& mover, const WalkResult& walk,
                                       const BoardDefinition& board);
  static LandingResult resolve_landing(const GameState& state, const Occupancy& occ, const PieceData& mover,
                                       const WalkResult& walk, const BoardDefinition& board);
  // The landing of a walk that ends on track cell g.
  static LandingResult track_landing(const Occupancy& occ, const PieceData& mover, int g, const BoardDefinition& board);
  static void apply_capture(PieceData& piece);
};

inline LandingResult CaptureManager::track_landing(const Occupancy& occ, const PieceData& mover, int g,
                                                   const BoardDefinition& board) {
  LandingResult r;
  // Bit n stands for piece id n. Clearing the mover's own bit keeps it from blocking or capturing
  // itself on a cell it already occupies.
  const unsigned others = occ.cell[g] & ~(1u << mover.id) & 0xFFFFu;
  if (others == 0) {
    r.ok = true;
    return r;
  }
  if (BoardCell::is_ficha_type(board.type_of_global(g))) {
    // Counts pieces of any side, without the mover: at capacity 2, one other piece leaves room and
    // two refuse the landing.
    if (PieceMask::count_bits(others) >= board.capacity_of_global(g)) {
      r.reason = LandingRefusal::FICHA_FULL;
      return r;
    }
    r.ok = true;
    return r;
  }
  // Must precede the capture below: a single own piece refuses the landing even if opponents share
  // the cell.
  if ((others & Occupancy::arm_bits(mover.owner)) != 0) {
    r.reason = LandingRefusal::OWN_PIECE;
    return r;
  }
  r.captures = PieceMask(others);
  r.ok = true;
  return r;
}

}  // namespace zbk

#include "core/capture_manager.h"

#include <bit>

namespace zbk {

QString LandingResult::reason_name(LandingRefusal r) {
  switch (r) {
    case LandingRefusal::HOME_CELL_OCCUPIED:
      return QStringLiteral("home_cell_occupied");
    case LandingRefusal::FICHA_FULL:
      return QStringLiteral("ficha_full");
    case LandingRefusal::OWN_PIECE:
      return QStringLiteral("own_piece");
    case LandingRefusal::NONE:
      break;
  }
  return QString();
}

LandingResult CaptureManager::resolve_landing(const GameState& state, const PieceData& mover, const WalkResult& walk,
                                              const BoardDefinition& board) {
  return resolve_landing(state, Occupancy::of(state), mover, walk, board);
}

LandingResult CaptureManager::resolve_landing(const GameState& state, const Occupancy& occ, const PieceData& mover,
                                              const WalkResult& walk, const BoardDefinition& board) {
  LandingResult r;
  if (walk.finishes) {  // the finish cell holds any number of pieces
    r.ok = true;
    return r;
  }
  if (walk.home_index > 0 && (walk.enters_home || mover.state == HOME_PATH)) {
    if (!state.config->home_path_stacking && !state.pieces_at_home(mover.owner, walk.home_index, mover.id).empty()) {
      r.reason = LandingRefusal::HOME_CELL_OCCUPIED;
      return r;
    }
    r.ok = true;
    return r;
  }
  const int g = BoardDefinition::global_index(mover.owner, walk.progress);
  const unsigned others = occ.cell[g] & ~(1u << mover.id) & 0xFFFFu;
  const int occupants = PieceMask::count_bits(others);
  const bool own = (others & Occupancy::arm_bits(mover.owner)) != 0;
  if (occupants == 0) {
    r.ok = true;
    return r;
  }
  if (BoardCell::is_ficha_type(board.type_of_global(g))) {
    if (occupants >= board.capacity_of_global(g)) {
      r.reason = LandingRefusal::FICHA_FULL;
      return r;
    }
    r.ok = true;
    return r;
  }
  if (own) {
    r.reason = LandingRefusal::OWN_PIECE;
    return r;
  }
  r.captures = PieceMask(others);
  r.ok = true;
  return r;
}

void CaptureManager::apply_capture(PieceData& piece) {
  piece.state = OUTSIDE;
  piece.progress = 0;
  piece.home_index = 0;
  piece.world_laps = 0;
  piece.captor = -1;
}

}  // namespace zbk

/*
 * Decides whether a walk may end where it does, trying the finish first, then the home path, then
 * the track. The finish and home cases never capture; the track case is handed to the inline
 * track_landing in the header. Nothing is changed here until apply_capture is called on a piece.
 */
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
  // Derives the occupancy from the state for this one call; a caller testing several walks can
  // build it once and use the other overload.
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
  // Progress counts from the owner's start, so it is converted first: arm 1 at progress 5 lands on
  // track cell 25.
  return track_landing(occ, mover, BoardDefinition::global_index(mover.owner, walk.progress), board);
}

void CaptureManager::apply_capture(PieceData& piece) {
  // State, progress, home index, laps and captor are reset together, leaving no trace of the old
  // position; id and owner are untouched.
  piece.state = OUTSIDE;
  piece.progress = 0;
  piece.home_index = 0;
  piece.world_laps = 0;
  piece.captor = -1;
}

}  // namespace zbk

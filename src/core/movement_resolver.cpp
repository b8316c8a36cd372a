/*
 * Walks a piece cell by cell for a given value and route, and reports where it ends, what it
 * passes and why it may not go. Blocks are looked up in an Occupancy, a bit mask of active pieces
 * per track cell, which the caller supplies or the shorter walk() builds from the state. The block
 * queries further up count pieces directly instead.
 */
#include "core/movement_resolver.h"

#include "core/board_definition.h"

namespace zbk {

using B = BoardDefinition;

QString WalkResult::reason_name(WalkRefusal r) {
  switch (r) {
    case WalkRefusal::NOT_ON_BOARD:
      return QStringLiteral("not_on_board");
    case WalkRefusal::EXACT_ROLL_REQUIRED:
      return QStringLiteral("exact_roll_required");
    case WalkRefusal::BLOCKED:
      return QStringLiteral("blocked");
    case WalkRefusal::NONE:
      break;
  }
  return QString();
}

// Piece 5 sets bit 0x20 in its cell when active and ORs in 0 when not. The index is computed
// either way, so global_index() must give a valid cell for inactive pieces too.
Occupancy Occupancy::of(const GameState& state) {
  Occupancy o;
  // Without a branch on the state: which pieces are active is not predictable.
  for (const PieceData& p : state.pieces)
    if (p.id >= 0 && p.id < GameState::MAX_PIECES)
      o.cell[B::global_index(p.owner, p.progress)] |= static_cast<uint16_t>(unsigned{p.state == ACTIVE} << p.id);
  return o;
}

int MovementResolver::block_count(const GameState& state, int g, int owner) {
  int n = 0;
  for (const PieceData& p : state.pieces)
    if (p.owner == owner && p.state == ACTIVE && B::global_index(p.owner, p.progress) == g) ++n;
  return n;
}

// Only an arm's start cell can be blocked, by two or more active pieces of that arm, and never
// against the arm itself.
bool MovementResolver::is_blocked_for(const GameState& state, int g, int mover_arm) {
  if (!state.config->start_block_enabled) return false;
  const int owner = B::start_owner(g);
  if (owner < 0 || owner == mover_arm) return false;
  return block_count(state, g, owner) >= 2;
}

bool MovementResolver::has_block(const GameState& state, int arm) {
  return state.config->start_block_enabled && block_count(state, B::start_global(arm), arm) >= 2;
}

WalkResult MovementResolver::walk(const GameState& state, const PieceData& piece, int value, Route route,
                                  bool double_six, std::vector<CellKey>* path) {
  return walk(state, Occupancy::of(state), piece, value, route, double_six, path);
}

WalkResult MovementResolver::walk(const GameState& state, const Occupancy& occ, const PieceData& piece, int value,
                                  Route route, bool double_six, std::vector<CellKey>* path) {
  WalkResult r;
  if (path) path->clear();
  if (piece.state != ACTIVE && piece.state != HOME_PATH) {
    r.reason = WalkRefusal::NOT_ON_BOARD;
    return r;
  }
  const RulesConfig& cfg = *state.config;
  // A caller that wants no path may get its answer here; the loop below must give the same one for
  // the same walk.
  if (!path && track_walk(cfg, occ, piece, value, double_six, r)) return r;
  const int cross_value = cfg.block_cross_requires_full_twelve ? 12 : 6;
  // All three conditions must hold. With the full twelve required, a double six walked as 12 may
  // cross and one walked as 6 may not.
  const bool may_cross = double_six && cfg.block_cross_requires_double_six && value == cross_value;
  bool on_home = piece.state == HOME_PATH;
  int progress = piece.progress;
  int idx = piece.home_index;
  for (int s = 0; s < value; ++s) {
    const bool last = s == value - 1;
    if (on_home) {
      ++idx;
    } else if (B::is_entry_point(progress) && route == Route::ENTER) {
      // The route counts only for a step that starts on the entry point. Progress stays at that
      // point from here on, and idx does the counting.
      on_home = true;
      idx = 1;
      r.enters_home = true;
    } else {
      if (B::is_entry_point(progress)) r.loops = true;
      ++progress;
    }
    if (on_home) {
      if (idx >= B::HOME_LEN) {
        // One cell short of the end, a 1 finishes. A 3 is refused under the exact rule; without it
        // the piece finishes and the other two steps lapse.
        if (!last && cfg.require_exact_home_roll) {
          if (path) path->clear();
          WalkResult refused;
          refused.reason = WalkRefusal::EXACT_ROLL_REQUIRED;
          return refused;
        }
        idx = B::HOME_LEN;
        r.finishes = true;
        r.last = CellKey::home(piece.owner, idx);
        if (path) path->push_back(r.last);
        break;
      }
      r.last = CellKey::home(piece.owner, idx);
      if (path) path->push_back(r.last);
    } else {
      const int g = B::global_index(piece.owner, progress);
      r.last = CellKey::track(g);
      if (path) path->push_back(r.last);
      // Tests only cells walked over; landing on one is not refused here. The remainder test
      // spares most lookups and relies on start cells lying at multiples of ARM_LEN.
      if (!last && g % B::ARM_LEN == 0 && occ.blocked_for(cfg, g, piece.owner)) {
        if (!may_cross) {
          if (path) path->clear();
          // A new result, so flags set by the steps already taken do not reach the caller.
          WalkResult refused;
          refused.reason = WalkRefusal::BLOCKED;
          return refused;
        }
        r.crosses_block = true;
        r.block_at = g;
      }
    }
  }
  r.ok = true;
  r.progress = progress;
  r.home_index = on_home ? idx : 0;
  return r;
}

}  // namespace zbk

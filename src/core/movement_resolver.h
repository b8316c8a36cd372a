#pragma once
// Walking a piece step by step along its route, and the start-cell blocks.
#include "core/board_definition.h"
#include "core/game_state.h"
#include "core/legal_move.h"
#include "core/rules_config.h"

namespace zbk {

enum class WalkRefusal : int { NONE = 0, NOT_ON_BOARD, EXACT_ROLL_REQUIRED, BLOCKED };

struct WalkResult {
  bool ok = false;
  WalkRefusal reason = WalkRefusal::NONE;
  int progress = 0;
  int home_index = 0;
  bool finishes = false;
  bool crosses_block = false;
  int block_at = -1;
  bool enters_home = false;
  bool loops = false;
  // Where the walk ends.
  CellKey last;

  static QString reason_name(WalkRefusal r);
};

// Which pieces stand on each track cell, made once per legal-move query so
// walks and landings never rescan the pieces.
struct Occupancy {
  std::array<uint16_t, 80> cell{};

  static Occupancy of(const GameState& state);
  static uint16_t arm_bits(int arm) { return static_cast<uint16_t>(0xFu << (arm * 4)); }
  int count(int g, int owner) const { return PieceMask::count_bits(cell[g] & arm_bits(owner)); }
  bool blocked_for(const RulesConfig& cfg, int g, int mover_arm) const {
    if (!cfg.start_block_enabled) return false;
    const int owner = BoardDefinition::start_owner(g);
    return owner >= 0 && owner != mover_arm && count(g, owner) >= 2;
  }
  bool operator==(const Occupancy&) const = default;
};

class MovementResolver {
 public:
  // `path`, when given, receives the cells entered (left empty when not ok).
  static WalkResult walk(const GameState& state, const PieceData& piece, int value, Route route, bool double_six,
                         std::vector<CellKey>* path = nullptr);
  static WalkResult walk(const GameState& state, const Occupancy& occ, const PieceData& piece, int value, Route route,
                         bool double_six, std::vector<CellKey>* path = nullptr);
  // The common walk, without stepping: an active piece's track walk that
  // meets no home entry (the only route is NONE). False for any other walk.
  static bool track_walk(const RulesConfig& cfg, const Occupancy& occ, const PieceData& piece, int value,
                         bool double_six, WalkResult& r);
  static bool is_blocked_for(const GameState& state, int g, int mover_arm);
  static int block_count(const GameState& state, int g, int owner);
  static bool has_block(const GameState& state, int arm);
};

inline bool MovementResolver::track_walk(const RulesConfig& cfg, const Occupancy& occ, const PieceData& piece,
                                         int value, bool double_six, WalkResult& r) {
  using B = BoardDefinition;
  if (piece.state != ACTIVE || value <= 0) return false;
  const int p = piece.progress;
  const int first_entry = p <= B::ENTRY_PROGRESS ? B::ENTRY_PROGRESS
                                                 : B::ENTRY_PROGRESS + (p - B::ENTRY_PROGRESS + B::TRACK_LEN - 1) /
                                                                           B::TRACK_LEN * B::TRACK_LEN;
  if (first_entry <= p + value - 1) return false;
  const int cross_value = cfg.block_cross_requires_full_twelve ? 12 : 6;
  const bool may_cross = double_six && cfg.block_cross_requires_double_six && value == cross_value;
  r = WalkResult();
  // Only start cells (progress a multiple of 20) can block on the way.
  const int floor_div = p >= 0 ? p / B::ARM_LEN : -((-p + B::ARM_LEN - 1) / B::ARM_LEN);
  const int above = floor_div + 1;  // the first multiple of 20 above p, in units of 20
  for (int q = above * B::ARM_LEN; q < p + value; q += B::ARM_LEN) {
    const int g = B::global_index(piece.owner, q);
    if (!occ.blocked_for(cfg, g, piece.owner)) continue;
    if (!may_cross) {
      r.reason = WalkRefusal::BLOCKED;
      return true;
    }
    r.crosses_block = true;
    r.block_at = g;
  }
  r.ok = true;
  r.progress = p + value;
  r.last = CellKey::track(B::global_index(piece.owner, r.progress));
  return true;
}

}  // namespace zbk

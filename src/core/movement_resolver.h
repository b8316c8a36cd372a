#pragma once
// Walking a piece step by step along its route, and the start-cell blocks.
#include "core/game_state.h"
#include "core/legal_move.h"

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
  bool blocked_for(const RulesConfig& cfg, int g, int mover_arm) const;
};

class MovementResolver {
 public:
  // `path`, when given, receives the cells entered (left empty when not ok).
  static WalkResult walk(const GameState& state, const PieceData& piece, int value, Route route, bool double_six,
                         std::vector<CellKey>* path = nullptr);
  static WalkResult walk(const GameState& state, const Occupancy& occ, const PieceData& piece, int value, Route route,
                         bool double_six, std::vector<CellKey>* path = nullptr);
  static bool is_blocked_for(const GameState& state, int g, int mover_arm);
  static int block_count(const GameState& state, int g, int owner);
  static bool has_block(const GameState& state, int arm);
};

}  // namespace zbk

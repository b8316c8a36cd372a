#pragma once
// The computer player's tuning values and the presets of its difficulties.
#include <array>
#include <cstdint>

namespace zbk {

enum class Difficulty : int { EASY = 0, NORMAL = 1, HARD = 2 };

struct AITuning {
  double w_active = 10;        // a piece on the track
  double w_track = 50;         // its advance towards the home entry
  double w_home_base = 64;     // a piece on its home path (standard formula)
  double w_finished = 90;      // a finished piece
  double w_prisoner = -18;     // an imprisoned piece
  double w_ficha_safety = 4;   // standing on a safe cell
  double w_block = 3;          // standing in one's own start block
  double w_risk = 0.55;        // weight of the risk of being captured
  double w_opponent = 0.85;    // weight of opponents' piece values
  double w_partner_block = 9;  // own block in front of a partner's piece
  double w_partner_trap = 7;   // a trap at the partner's start
  double w_capture = 2;        // each prisoner the arm holds
  double w_kill = 0;           // each opponent piece sent back outside during the turn
  double noise = 0;            // half-width of the score noise (NORMAL, HARD)
  bool planner = false;        // plan the whole roll instead of scoring single moves
  int plan_budget = 1800;      // simulated moves per plan
  int plan_ms = 250;           // planning time per plan; 0 or less: no deadline
  double w_home_gap = -1;      // 0 or more selects the planner's home-path formula
  double w_reserve = 0;        // home-path piece while its owner still has one on the track
  double w_risk_flat = 0;      // added to what a threatened piece stands to lose
  bool prison_aware = false;   // exact estimate of imprisonment on another arm's start

  static AITuning for_difficulty(Difficulty d);
  // HARD with the values of the game server's bots.
  static AITuning online();
};

// ROLL_HITS[d]: the ordered outcomes (a, b) of two dice, bit (a - 1) * 6 + (b - 1),
// with which a piece d cells behind reaches a cell: a = d, b = d or a + b = d.
constexpr std::array<uint64_t, 13> make_roll_hits() {
  std::array<uint64_t, 13> masks{};
  for (int d = 1; d <= 12; ++d)
    for (int a = 1; a <= 6; ++a)
      for (int b = 1; b <= 6; ++b)
        if (a == d || b == d || a + b == d) masks[d] |= uint64_t{1} << ((a - 1) * 6 + (b - 1));
  return masks;
}
inline constexpr std::array<uint64_t, 13> ROLL_HITS = make_roll_hits();

}  // namespace zbk

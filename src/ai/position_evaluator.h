#pragma once
// Static scoring of a match position for one arm: piece values, the risk of
// being captured or imprisoned, and team tactics.
#include <array>

#include "ai/ai_tuning.h"
#include "core/game_state.h"

namespace zbk {

class PositionEvaluator {
 public:
  explicit PositionEvaluator(const AITuning& tuning) : _t(tuning) {}

  double evaluate(const GameState& s, int arm) const;
  double piece_value(const GameState& s, const PieceData& piece) const;
  // Chance that the piece, standing on the normal track cell g, is hit by the
  // next roll of some opponent; at most 0.95.
  double capture_risk(const GameState& s, const PieceData& piece, int g) const;
  // Chance that an entry of the arm whose start cell the piece stands on
  // imprisons it.
  double prison_risk(const GameState& s, const PieceData& piece, int start_arm) const;
  double team_tactics(const GameState& s, int arm) const;

  // The progress of the piece's next home entry (not below its progress).
  static int next_entry(const PieceData& piece);

 private:
  // Per position: active pieces of each arm on its own start cell.
  struct Starts {
    std::array<int, 4> own{};
  };
  static Starts starts_of(const GameState& s);
  double piece_value(const GameState& s, const PieceData& piece, const Starts& st) const;
  double capture_risk(const GameState& s, const PieceData& piece, int g, const Starts& st) const;
  double team_tactics(const GameState& s, int arm, const Starts& st) const;

  const AITuning& _t;
};

}  // namespace zbk

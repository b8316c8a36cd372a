#pragma once
// The computer player: chooses a move for the arm to move, by scoring each
// candidate a few moves deep (EASY, NORMAL, HARD) or by planning the whole
// rest of the roll (the game server's bots). It simulates on copies and never
// changes the state it is given; it never rolls.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_clock.h"
#include "ai/ai_random.h"
#include "ai/ai_task.h"
#include "ai/ai_tuning.h"
#include "ai/frame_source.h"
#include "ai/position_evaluator.h"
#include "core/rules_engine.h"

namespace zbk {

// The awaitable choice; its result is empty when the arm has no move.
using AIChoice = AITask<std::optional<LegalMove>>;

struct PlanStep {
  std::string key;  // state key of the position the move is made from
  LegalMove move;
};
using TurnPlan = std::vector<PlanStep>;

// Figures of the most recent plan.
struct PlanStats {
  double value = 0;  // of the plan: the end position's score less RUN_SWITCH per change of piece
  int moves_tried = 0;
  int memo_lookups = 0;
  int memo_hits = 0;
  bool budget_ran_out = false;   // some node stayed a leaf for want of budget
  bool deadline_passed = false;  // some node stayed a leaf for want of time
  int64_t elapsed_us = 0;
};

class AIManager {
 public:
  static constexpr double RUN_SWITCH = 0.3;
  // Computation per frame of the awaitable choice.
  static constexpr int64_t SLICE_US = 3000;

  // `engine` is the caller's, shared for its board (a new one when null); it
  // must outlive this instance. Without a seed the generator is seeded from the clock.
  explicit AIManager(RulesEngine* engine = nullptr, Difficulty difficulty = Difficulty::NORMAL,
                     std::optional<uint64_t> seed = std::nullopt);
  ~AIManager();
  AIManager(const AIManager&) = delete;
  AIManager& operator=(const AIManager&) = delete;

  // A HARD instance with the online values: the game server's bots.
  static std::unique_ptr<AIManager> online_player(RulesEngine* engine = nullptr,
                                                  std::optional<uint64_t> seed = std::nullopt);

  Difficulty difficulty() const { return _difficulty; }
  const AITuning& tuning() const { return _t; }
  AITuning& tuning() { return _t; }
  RulesEngine& engine() { return *_engine; }
  // Not owned; null restores the steady clock.
  void set_clock(const AIClock* clock) { _clock = clock ? clock : AIClock::system(); }
  void seed(uint64_t seed) { _rng = AIRandom(seed); }

  std::optional<LegalMove> choose_move(const GameState& s);
  // The same choice as choose_move (the same random draws), computed in
  // slices of SLICE_US that wait for unpaused frames of `frames`. The
  // coroutine works on its own copy of the state; it stops when this
  // instance is gone and is destroyed with the returned task.
  AIChoice choose_move_async(const GameState& s, FrameSource& frames);
  std::optional<LegalMove> choose_random(const GameState& s);
  bool next_is_run(const GameState& s);
  TurnPlan plan_turn(const GameState& s);
  const PlanStats& last_plan_stats() const { return _stats; }
  int last_piece() const { return _last_piece; }

  double evaluate(const GameState& s, int arm) const { return _eval.evaluate(s, arm); }
  double piece_value(const GameState& s, const PieceData& piece) const { return _eval.piece_value(s, piece); }

  // The legal moves without duplicates, cut to those capturing another
  // team's piece when `kills_first` and there is any.
  MoveList candidates(const GameState& s, bool kills_first);

  // Readable key of a position: pieces, dice, phase, seat and double six.
  static QString state_key(const GameState& s);
  // The compact key the planner works with (the same fields).
  static std::string plan_key(const GameState& s);

 private:
  struct PlanContext;
  struct PlanResult {
    double value;
    const std::string* memo_key;
  };

  AIChoice _score(GameState s, FrameSource* frames, std::weak_ptr<const void> owner);
  std::optional<LegalMove> _play_plan(const GameState& s);
  PlanResult _search(PlanContext& ctx, const GameState& s, int last);
  double _final_score(const GameState& s, int arm, int outside_before) const;
  double _follow_up_score(const GameState& s, int arm, int outside_before);
  int _opponents_outside(const GameState& s, int arm) const;
  static bool _to_move(const GameState& s, int arm) { return s.phase == AWAIT_MOVE && s.moving_arm() == arm; }

  std::unique_ptr<RulesEngine> _own_engine;
  RulesEngine* _engine;
  Difficulty _difficulty;
  AITuning _t;
  PositionEvaluator _eval{_t};
  AIRandom _rng;
  const AIClock* _clock = AIClock::system();
  TurnPlan _plan;
  int _last_piece = -1;
  PlanStats _stats;
  // Expires with this instance: the awaitable choice checks it on every wake-up.
  std::shared_ptr<const int> _alive = std::make_shared<const int>(0);
};

}  // namespace zbk

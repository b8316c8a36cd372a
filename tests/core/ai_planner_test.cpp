#include <gtest/gtest.h>

#include "ai/ai_manager.h"
#include "core/ai_fixtures.h"

using namespace zbk;
using namespace zbk::test;

namespace {

GameState to_move(GameState s, int seat, std::vector<int> dice) {
  s.phase = AWAIT_MOVE;
  s.current = seat;
  s.turn_number = 5;
  for (const PlayerData& p : s.players) s.entered_arms.push_back(p.arm);
  for (const int v : dice) s.dice.push_back(DieRecord{v});
  s.roll_is_double = dice.size() >= 2 && dice[0] == dice[1];
  s.roll_is_double_six = s.roll_is_double && dice[0] == 6;
  return s;
}

// Each read moves time on by a fixed step.
class StepClock final : public AIClock {
 public:
  explicit StepClock(int64_t step_us) : _step(step_us) {}
  int64_t now_us() const override { return _now += _step; }

 private:
  int64_t _step;
  mutable int64_t _now = 0;
};

std::unique_ptr<AIManager> planner(int64_t plan_ms = 0, int budget = 1800) {
  auto ai = AIManager::online_player(nullptr, 11);
  ai->tuning().plan_ms = static_cast<int>(plan_ms);
  ai->tuning().plan_budget = budget;
  return ai;
}

// Four players, several pieces of arm 0 free to move, a double to play.
GameState open_position(std::vector<int> dice = {4, 4, 2, 5}) {
  GameState s = ai_state({0, 1, 2, 3});
  on_track(s, 0, 7);
  on_track(s, 1, 33);
  on_track(s, 2, 52);
  on_track(s, 4, 29);
  on_track(s, 5, 46);
  on_track(s, 8, 3);
  on_track(s, 9, 61);
  on_track(s, 12, 12);
  on_track(s, 13, 71);
  return to_move(s, 0, std::move(dice));
}

}  // namespace

TEST(AIPlanner, PlanIsPlayableToTheEndOfTheRoll) {
  auto ai = planner();
  GameState s = open_position();
  const TurnPlan plan = ai->plan_turn(s);
  ASSERT_GE(plan.size(), 4u);  // four dice, and a bonus die per capture
  for (const PlanStep& step : plan) {
    ASSERT_EQ(step.key, AIManager::plan_key(s));
    MoveSpec spec;
    spec.piece = step.move.piece;
    spec.die = step.move.die;
    spec.die2 = step.move.die2;
    spec.route = step.move.route;
    const auto m = ai->engine().find_move(s, spec);
    ASSERT_TRUE(m);
    ai->engine().apply_move(s, *m, nullptr);
  }
  EXPECT_NE(s.phase, AWAIT_MOVE) << "the plan ends where the roll ends";
  EXPECT_GT(ai->last_plan_stats().memo_hits, 0) << "orders of the same moves meet in the memo";
  EXPECT_FALSE(ai->last_plan_stats().budget_ran_out);
}

TEST(AIPlanner, DeterministicWithoutDeadline) {
  const GameState s = open_position({6, 6, 3, 1});
  auto a = planner(0), b = planner(0);
  b->set_clock(nullptr);
  StepClock slow(50000);  // 50 ms a read: any deadline would cut the search
  a->set_clock(&slow);
  const TurnPlan pa = a->plan_turn(s), pb = b->plan_turn(s);
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t i = 0; i < pa.size(); ++i) {
    EXPECT_EQ(pa[i].key, pb[i].key);
    EXPECT_EQ(pa[i].move.piece, pb[i].move.piece);
    EXPECT_EQ(pa[i].move.die, pb[i].move.die);
  }
  EXPECT_EQ(a->last_plan_stats().moves_tried, b->last_plan_stats().moves_tried);
  EXPECT_EQ(a->last_plan_stats().memo_hits, b->last_plan_stats().memo_hits);
  EXPECT_FALSE(a->last_plan_stats().deadline_passed);
}

TEST(AIPlanner, BudgetAndDeadlineEndTheSearch) {
  const GameState s = open_position();
  auto full = planner(0);
  full->plan_turn(s);
  const int unbounded = full->last_plan_stats().moves_tried;
  {
    auto ai = planner(0, 5);
    const TurnPlan plan = ai->plan_turn(s);
    EXPECT_FALSE(plan.empty());
    EXPECT_TRUE(ai->last_plan_stats().budget_ran_out);
    // The moves of a node once generated are all tried, so the count passes the budget a little.
    EXPECT_GE(ai->last_plan_stats().moves_tried, 5);
    EXPECT_LT(ai->last_plan_stats().moves_tried, unbounded / 4);
  }
  {
    auto ai = planner(3);
    StepClock clock(1000);
    ai->set_clock(&clock);
    const TurnPlan plan = ai->plan_turn(s);
    EXPECT_FALSE(plan.empty()) << "the root is always expanded";
    EXPECT_TRUE(ai->last_plan_stats().deadline_passed);
    EXPECT_FALSE(ai->last_plan_stats().budget_ran_out);
  }
}

TEST(AIPlanner, StaleStepGivesRandomMoveThenReplans) {
  // Arm 1 holds arm 0's start with two pieces, so arm 0's six must enter and
  // imprison one (a two was played already this roll). With prison disabled,
  // a switch the state key does not show, that entry is gone and only the
  // walks of pieces 0 and 1 are left.
  GameState s = ai_state({0, 1});
  on_track(s, 0, 30);
  on_track(s, 1, 50);
  on_track(s, 4, 0).arrived = 1;
  on_track(s, 5, 0).arrived = 2;
  s = to_move(s, 0, {2, 6, 3});
  s.dice[0].used = true;
  GameState stale = s;
  stale.config = std::make_shared<RulesConfig>(*s.config);
  stale.config->prison_enabled = false;
  ASSERT_EQ(AIManager::plan_key(stale), AIManager::plan_key(s));

  auto ai = planner(), twin = planner();
  EXPECT_FALSE(ai->next_is_run(s));  // leaves the plan in place: the entry first
  const auto random = ai->choose_move(stale);
  const auto expected = twin->choose_random(stale);
  ASSERT_TRUE(random && expected);
  EXPECT_EQ(random->type, MoveType::MOVE);
  EXPECT_EQ(random->piece, expected->piece);
  EXPECT_EQ(random->die, expected->die);

  const auto replanned = ai->choose_move(stale);
  const TurnPlan fresh = planner()->plan_turn(stale);
  ASSERT_TRUE(replanned);
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(replanned->piece, fresh.front().move.piece);
  EXPECT_EQ(replanned->die, fresh.front().move.die);
}

TEST(AIPlanner, NextIsRun) {
  auto ai = planner();
  EXPECT_FALSE(AIManager(nullptr, Difficulty::HARD, 1).next_is_run(open_position())) << "no planner";
  {
    // One piece on the track: its second move continues the run, but the
    // first move of a roll never does.
    GameState s = ai_state({0, 1});
    on_track(s, 0, 22);
    s = to_move(s, 0, {3, 4});
    EXPECT_FALSE(ai->next_is_run(s));
    const auto m = ai->choose_move(s);
    ASSERT_TRUE(m);
    ai->engine().apply_move(s, *m, nullptr);
    ASSERT_EQ(s.phase, AWAIT_MOVE);
    EXPECT_TRUE(ai->next_is_run(s));
  }
  {
    // Two pieces that each finish with one of the dice: the run changes piece.
    GameState s = ai_state({0, 1});
    on_home(s, 0, 7);
    on_home(s, 1, 6);
    s = to_move(s, 0, {3, 4});
    const auto m = ai->choose_move(s);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->finishes);
    ai->engine().apply_move(s, *m, nullptr);
    ASSERT_EQ(s.phase, AWAIT_MOVE);
    EXPECT_FALSE(ai->next_is_run(s));
    EXPECT_NE(ai->choose_move(s)->piece, m->piece);
  }
}

TEST(AIPlanner, ValueIsTheEndScoreLessTheRunSwitches) {
  const auto end_of = [](AIManager& ai, GameState s, const TurnPlan& plan) {
    for (const PlanStep& step : plan) ai.engine().apply_move(s, step.move, nullptr);
    return s;
  };
  {
    // One piece on the track takes both dice: no change of piece.
    GameState s = ai_state({0, 1});
    on_track(s, 0, 22);
    s = to_move(s, 0, {3, 4});
    auto ai = planner();
    const TurnPlan plan = ai->plan_turn(s);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_NEAR(ai->last_plan_stats().value, ai->evaluate(end_of(*ai, s, plan), 0), 1e-9);
  }
  {
    // Each of two home-path pieces finishes with one die: one change.
    GameState s = ai_state({0, 1});
    on_home(s, 0, 7);
    on_home(s, 1, 6);
    s = to_move(s, 0, {3, 4});
    auto ai = planner();
    const TurnPlan plan = ai->plan_turn(s);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_NE(plan[0].move.piece, plan[1].move.piece);
    EXPECT_NEAR(ai->last_plan_stats().value, ai->evaluate(end_of(*ai, s, plan), 0) - AIManager::RUN_SWITCH, 1e-9);
  }
}

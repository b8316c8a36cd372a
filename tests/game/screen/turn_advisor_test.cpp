// The searches of the local turn on built positions: choice keys, the move
// played without asking, the indifferent dice order and the use-all-dice plan.
#include "game/screen/turn_advisor.h"

#include <gtest/gtest.h>

#include "core/rules_fixture.h"

namespace zbk::test {
namespace {

using zbk::testing::position;
using zbk::testing::put;
using zbk::testing::put_home;

// Arm 0 (pieces 0-3) against arm 2 (pieces 4-7); arm 0 moves with `dice`.
GameState duel(const std::vector<int>& dice) {
  return position(std::make_shared<RulesConfig>(), {0, 2}, 0, dice);
}

MoveList moves_of(RulesEngine& engine, const GameState& s) {
  return engine.legal_moves(s);
}

TEST(TurnAdvisorKeys, NameThePlaceLapsStateRouteTwelveAndValue) {
  RulesEngine engine;
  GameState s = duel({4, 3});
  put(s, 0, 12);
  const MoveList moves = moves_of(engine, s);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(TurnAdvisor::choice_key(s, moves.front()), QStringLiteral("MOVE|T12|0|1||4"));
  LegalMove enter;
  enter.type = MoveType::ENTER;
  enter.piece = 1;
  LegalMove release;
  release.type = MoveType::RELEASE;
  release.piece = 1;
  EXPECT_EQ(TurnAdvisor::choice_key(s, enter), QStringLiteral("ENTER"));
  EXPECT_EQ(TurnAdvisor::choice_key(s, release), QStringLiteral("RELEASE"));
  LegalMove twelve = moves.front();
  twelve.die2 = 1;
  twelve.value = 12;
  twelve.route = Route::LOOP;
  s.piece(0)->world_laps = 1;
  EXPECT_EQ(TurnAdvisor::choice_key(s, twelve), QStringLiteral("MOVE|T12|1|1|LOOP|1212"));
}

TEST(TurnAdvisorForced, ADoubleWithOneMovablePieceIsOneChoice) {
  RulesEngine engine;
  TurnAdvisor advisor(engine, 0);
  GameState s = duel({3, 3});
  put(s, 0, 2);
  const MoveList moves = moves_of(engine, s);
  ASSERT_EQ(moves.size(), 2u);
  const std::optional<LegalMove> m = advisor.forced_move(s, moves);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->die, 0);
  // After the first, the second is again the only choice.
  engine.apply_move(s, *m, nullptr);
  const std::optional<LegalMove> next = advisor.forced_move(s, moves_of(engine, s));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->die, 1);
}

TEST(TurnAdvisorForced, OneChoicePrefersTheCopyThatCaptures) {
  RulesEngine engine;
  TurnAdvisor advisor(engine, 0);
  GameState s = duel({3});
  put(s, 0, 2);
  LegalMove plain = moves_of(engine, s).front();
  LegalMove capturing = plain;
  capturing.captures.add(5);
  LegalMove finishing = plain;
  finishing.finishes = true;
  EXPECT_EQ(advisor.forced_move(s, {plain, capturing})->captures.size(), 1);
  EXPECT_TRUE(advisor.forced_move(s, {plain, finishing})->finishes);
  EXPECT_TRUE(advisor.forced_move(s, {capturing, finishing})->finishes) << "a later finish replaces a capture";
}

// The order of 3 and 4 matters only when a move captures or finishes.
TEST(TurnAdvisorOrder, TwoDiceOnOnePieceArePlayedOnlyWhenEveryOrderEndsAlike) {
  struct Case {
    const char* name;
    std::function<void(GameState&)> setup;
    bool automatic;
  };
  const std::vector<Case> cases = {
      {"free stretch", [](GameState& s) { put(s, 0, 2); }, true},
      {"an order captures",
       [](GameState& s) {
         put(s, 0, 2);
         put(s, 8, 45);  // global 5: piece 0 lands there with the 3
       },
       false},
      {"an order finishes", [](GameState& s) { put_home(s, 0, 3); }, false},
  };
  for (const Case& c : cases) {
    RulesEngine engine;
    TurnAdvisor advisor(engine, 0);
    GameState s = duel({3, 4});
    c.setup(s);
    const MoveList moves = moves_of(engine, s);
    ASSERT_FALSE(moves.empty()) << c.name;
    const std::optional<LegalMove> m = advisor.forced_move(s, moves);
    EXPECT_EQ(m.has_value(), c.automatic) << c.name;
    if (m) {
      EXPECT_EQ(m->die, 0) << c.name;
    }
  }
}

TEST(TurnAdvisorOrder, ABonusBesideAnotherDieAlwaysAsks) {
  RulesEngine engine;
  TurnAdvisor advisor(engine, 0);
  GameState s = duel({3});
  s.dice.push_back(DieRecord{20, false, true, false});
  put(s, 0, 2);
  const MoveList moves = moves_of(engine, s);
  ASSERT_FALSE(moves.empty());
  EXPECT_FALSE(advisor.forced_move(s, moves));
  EXPECT_FALSE(advisor.automatic_dice_order(s, moves));
  // Spent down to the bonus alone, it is one choice again.
  s.dice[0].used = true;
  EXPECT_TRUE(advisor.forced_move(s, moves_of(engine, s)));
}

// Four dice of 1 take 65 states in every order; five take 326.
TEST(TurnAdvisorOrder, TheSearchFailsPastItsBudget) {
  for (const auto& [dice, ok] : std::vector<std::pair<int, bool>>{{4, true}, {5, false}}) {
    RulesEngine engine;
    TurnAdvisor advisor(engine, 0);
    GameState s = duel(std::vector<int>(static_cast<size_t>(dice), 1));
    put(s, 0, 2);
    const std::optional<LegalMove> m = advisor.automatic_dice_order(s, moves_of(engine, s));
    EXPECT_EQ(m.has_value(), ok) << dice << " dice";
    EXPECT_LE(advisor.examined(), TurnAdvisor::ORDER_BUDGET + 1) << dice << " dice";
  }
}

TEST(TurnAdvisorOrder, TheStateShownIsNeverChanged) {
  RulesEngine engine;
  TurnAdvisor advisor(engine, 0);
  GameState s = duel({3, 4});
  put(s, 0, 2);
  const QJsonObject before = s.to_dict();
  advisor.automatic_dice_order(s, moves_of(engine, s));
  advisor.rapid_plan(s, 0);
  EXPECT_EQ(s.to_dict(), before);
}

TEST(TurnAdvisorPlan, SpendsEveryDieWithThePieceOrFindsNothing) {
  RulesEngine engine;
  TurnAdvisor advisor(engine, 0);
  {
    GameState s = duel({4, 3});
    put(s, 0, 2);
    const MoveList plan = advisor.rapid_plan(s, 0);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[0].value, 3) << "the smaller value first";
    EXPECT_EQ(plan[1].value, 4);
    EXPECT_EQ(plan[0].piece, 0);
  }
  {
    // From home index 7 the 4 can never be spent by this piece.
    GameState s = duel({3, 4});
    put_home(s, 0, 7);
    EXPECT_TRUE(advisor.rapid_plan(s, 0).empty());
  }
}

TEST(TurnAdvisorPlan, AHopelessSearchStopsBelowItsBudget) {
  RulesEngine engine;
  TurnAdvisor advisor(engine, 0);
  // Seven dice of 1 and a 6 on a piece nine steps from the finish: never all spent.
  std::vector<int> dice(7, 1);
  dice.push_back(6);
  GameState s = duel(dice);
  put_home(s, 0, 1);
  for (int id : {1, 2, 3}) put_home(s, id, 10);  // no entry claims the 6
  EXPECT_TRUE(advisor.rapid_plan(s, 0).empty());
  EXPECT_LE(advisor.examined(), TurnAdvisor::PLAN_BUDGET);
  EXPECT_GT(advisor.examined(), 100) << "the search did run";
}

}  // namespace
}  // namespace zbk::test

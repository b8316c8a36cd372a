#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "ai/ai_tuning.h"
#include "ai/position_evaluator.h"
#include "core/ai_fixtures.h"

using namespace zbk;
using namespace zbk::test;

namespace {
const AITuning NORMAL_T = AITuning::for_difficulty(Difficulty::NORMAL);
const AITuning ONLINE_T = AITuning::online();
}  // namespace

TEST(AIRollHits, OutcomeCountsByDistance) {
  const int expected[13] = {0, 11, 12, 13, 14, 15, 16, 6, 5, 4, 3, 2, 1};
  for (int d = 0; d <= 12; ++d) EXPECT_EQ(std::popcount(ROLL_HITS[d]), expected[d]) << "distance " << d;
  // (1, 6) hits at 1, 6 and 7; (6, 6) only at 6 and 12.
  const uint64_t one_six = uint64_t{1} << (0 * 6 + 5);
  const uint64_t six_six = uint64_t{1} << (5 * 6 + 5);
  EXPECT_TRUE(ROLL_HITS[7] & one_six);
  EXPECT_FALSE(ROLL_HITS[5] & one_six);
  EXPECT_TRUE(ROLL_HITS[12] & six_six);
  EXPECT_FALSE(ROLL_HITS[7] & six_six);
}

TEST(AIPresets, HardAndOnlineChangeTheirValues) {
  const AITuning e = AITuning::for_difficulty(Difficulty::EASY);
  const AITuning h = AITuning::for_difficulty(Difficulty::HARD);
  EXPECT_EQ(e.w_home_base, 64);
  EXPECT_EQ(e.w_kill, 0);
  EXPECT_FALSE(e.planner);
  EXPECT_EQ(h.w_home_base, 78);
  EXPECT_EQ(h.w_finished, 125);
  EXPECT_EQ(h.w_risk, 0.85);
  EXPECT_EQ(h.w_capture, 8);
  EXPECT_EQ(h.w_kill, 24);
  EXPECT_EQ(h.w_ficha_safety, 4);
  EXPECT_TRUE(ONLINE_T.planner);
  EXPECT_TRUE(ONLINE_T.prison_aware);
  EXPECT_EQ(ONLINE_T.w_kill, 120);
  EXPECT_EQ(ONLINE_T.w_capture, 12);
  EXPECT_EQ(ONLINE_T.w_home_gap, 6);
  EXPECT_EQ(ONLINE_T.w_risk_flat, 14);
  EXPECT_EQ(ONLINE_T.w_home_base, 78);
  EXPECT_EQ(ONLINE_T.plan_budget, 1800);
  EXPECT_EQ(ONLINE_T.plan_ms, 250);
}

// Arm 0's piece 0 on the normal cell 33 under threats set up by each case.
TEST(AICaptureRisk, ThreatsAndTheirUnion) {
  struct Case {
    const char* name;
    std::vector<int> arms;
    std::function<void(GameState&)> setup;
    double expected;
  };
  const std::vector<Case> cases = {
      {"one piece at distance 6", {0, 1}, [](GameState& s) { on_track(s, 4, 27); }, 16.0 / 36},
      {"one opponent at 6 and 7 counts the union",
       {0, 1},
       [](GameState& s) {
         on_track(s, 4, 27);
         on_track(s, 5, 26);
       },
       20.0 / 36},
      {"two opponents at 6 and 7 combine as independent rolls",
       {0, 1, 2},
       [](GameState& s) {
         on_track(s, 4, 27);
         on_track(s, 8, 26);
       },
       1 - (20.0 / 36) * (30.0 / 36)},
      {"distance 0 and 13 are out of reach",
       {0, 1},
       [](GameState& s) {
         on_track(s, 4, 33);
         on_track(s, 5, 20);
       },
       0},
      {"pieces ahead do not threaten", {0, 1}, [](GameState& s) { on_track(s, 4, 35); }, 0},
      {"own pieces do not threaten", {0, 1}, [](GameState& s) { on_track(s, 1, 30); }, 0},
      {"a placed opponent does not threaten",
       {0, 1, 2},
       [](GameState& s) {
         on_track(s, 4, 27);
         s.player_by_arm(1)->rank = 1;
       },
       0},
      {"an abandoned opponent does not threaten",
       {0, 1},
       [](GameState& s) {
         on_track(s, 4, 27);
         s.player_by_arm(1)->abandoned = true;
       },
       0},
      {"capped at 0.95",
       {0, 1, 2},
       [](GameState& s) {
         for (int i = 0; i < 4; ++i) on_track(s, 4 + i, 32 - i);
         on_track(s, 9, 28);
         on_track(s, 10, 27);
       },
       0.95},
  };
  for (const Case& c : cases) {
    GameState s = ai_state(c.arms);
    PieceData& target = on_track(s, 0, 33);
    c.setup(s);
    EXPECT_NEAR(PositionEvaluator(NORMAL_T).capture_risk(s, target, 33), c.expected, 1e-12) << c.name;
  }
}

TEST(AICaptureRisk, TeamPartnerNeverThreatens) {
  GameState s = ai_state({0, 1, 2, 3}, ai_rules(true));
  PieceData& target = on_track(s, 0, 33);
  on_track(s, 8, 27);  // partner
  on_track(s, 4, 26);  // opponent, distance 7
  EXPECT_NEAR(PositionEvaluator(NORMAL_T).capture_risk(s, target, 33), 6.0 / 36, 1e-12);
}

TEST(AICaptureRisk, StartBlocksStopOnlyOtherArms) {
  const PositionEvaluator ev(NORMAL_T);
  {
    // Arm 0's own block on cell 0 shields its piece on cell 3 from arm 1 at 77.
    GameState s = ai_state({0, 1});
    PieceData& target = on_track(s, 0, 3);
    on_track(s, 1, 0);
    on_track(s, 2, 0);
    on_track(s, 4, 77);
    EXPECT_EQ(ev.capture_risk(s, target, 3), 0);
    s.config->start_block_enabled = false;
    EXPECT_NEAR(ev.capture_risk(s, target, 3), 16.0 / 36, 1e-12);
  }
  {
    // Arm 1's block on its own start does not stop arm 1's piece behind it;
    // the block's own pieces threaten too (distances 5 and 2 of one arm).
    GameState s = ai_state({0, 1});
    PieceData& target = on_track(s, 0, 22);
    on_track(s, 4, 17);
    on_track(s, 5, 20);
    on_track(s, 6, 20);
    EXPECT_NEAR(ev.capture_risk(s, target, 22), 23.0 / 36, 1e-12);
  }
}

TEST(AICaptureRisk, WorldLoopOffIgnoresThreatsPastTheirHomeEntry) {
  const PositionEvaluator ev(NORMAL_T);
  GameState s = ai_state({0, 1});
  at_progress(s, 4, 72);  // cell 12, its home entry is cell 15
  for (const bool loop : {true, false}) {
    s.config->world_loop_enabled = loop;
    PieceData& far = on_track(s, 0, 17);  // 5 ahead: past arm 1's entry
    EXPECT_NEAR(ev.capture_risk(s, far, 17), loop ? 15.0 / 36 : 0, 1e-12) << loop;
    PieceData& near = on_track(s, 0, 14);  // 2 ahead: before it
    EXPECT_NEAR(ev.capture_risk(s, near, 14), 12.0 / 36, 1e-12) << loop;
  }
  // After a loop the entry ahead is the next lap's.
  s.config->world_loop_enabled = false;
  at_progress(s, 4, 152).world_laps = 1;
  EXPECT_EQ(ev.capture_risk(s, *s.piece(0), 17), 0);
}

TEST(AIPieceValue, OwnStartBlockHasNoRiskTerm) {
  for (const AITuning& t : {NORMAL_T, AITuning::for_difficulty(Difficulty::HARD), ONLINE_T}) {
    GameState s = ai_state({0, 1});
    on_track(s, 0, 0);
    on_track(s, 1, 0);
    on_track(s, 4, 76);  // arm 1, four cells behind
    const double expected = t.w_active + t.w_track * 0.0 + t.w_ficha_safety + t.w_block;
    EXPECT_DOUBLE_EQ(PositionEvaluator(t).piece_value(s, *s.piece(0)), expected);
    // A single piece on its start gets no block bonus.
    s.piece(1)->state = OUTSIDE;
    EXPECT_DOUBLE_EQ(PositionEvaluator(t).piece_value(s, *s.piece(0)), expected - t.w_block);
  }
}

TEST(AIPieceValue, ByStateAndFormula) {
  GameState s = ai_state({0, 1});
  const PositionEvaluator normal(NORMAL_T), online(ONLINE_T);
  EXPECT_EQ(normal.piece_value(s, *s.piece(0)), 0);
  s.piece(0)->state = PRISONER;
  s.piece(0)->captor = 1;
  EXPECT_EQ(normal.piece_value(s, *s.piece(0)), -18);
  on_home(s, 0, 10);
  EXPECT_EQ(normal.piece_value(s, *s.piece(0)), 90);
  EXPECT_EQ(online.piece_value(s, *s.piece(0)), 125);
  on_home(s, 0, 3);
  EXPECT_EQ(normal.piece_value(s, *s.piece(0)), 64 + 3 * 2);
  EXPECT_EQ(online.piece_value(s, *s.piece(0)), 125 - 6 - 7 * 0.5);
  on_track(s, 1, 50);  // the owner still has a piece on the track
  EXPECT_EQ(online.piece_value(s, *s.piece(0)), 125 - 6 - 7 * 0.5 + 4);
  // Advance: 10 cells from the entry is worth 1 - 10/75 of w_track.
  GameState t = ai_state({0, 1});
  at_progress(t, 0, 65);  // cell 65: relative 5 of arm 3, no threat around
  EXPECT_DOUBLE_EQ(normal.piece_value(t, *t.piece(0)), 10 + 50 * (1 - 10.0 / 75));
  // Past the entry after a loop the advance starts again.
  at_progress(t, 0, 81).world_laps = 1;
  EXPECT_DOUBLE_EQ(normal.piece_value(t, *t.piece(0)), 10 + 50 * (1 - 74.0 / 75));
}

TEST(AIPieceValue, OnAnotherArmsStart) {
  // Arm 0's piece on arm 1's start (progress 20: value before risk 10 + 50 * 20/75).
  const double base = 10 + 50 * (1 - 55.0 / 75);
  GameState s = ai_state({0, 1});
  on_track(s, 0, 20);
  const PositionEvaluator normal(NORMAL_T);
  EXPECT_DOUBLE_EQ(normal.piece_value(s, *s.piece(0)), base + 4);
  on_track(s, 4, 20);  // arm 1 has a piece there and pieces in its base
  EXPECT_DOUBLE_EQ(normal.piece_value(s, *s.piece(0)), base + 4 - (base + 4 + 18) * 0.31 * 0.55);
  // Prison-aware: the exact estimate with the flat amount.
  s.piece(4)->state = OUTSIDE;
  EXPECT_DOUBLE_EQ(PositionEvaluator(ONLINE_T).piece_value(s, *s.piece(0)), base + 7 - (base + 7 + 18 + 14) * 0.06);
}

// Arm 0's piece 0 on arm 1's start cell 20, arm 2's piece 8 beside it.
TEST(AIPrisonRisk, Cases) {
  struct Case {
    const char* name;
    std::function<void(GameState&)> setup;
    double expected;
  };
  const auto beside = [](int stamp0, int stamp8) {
    return [=](GameState& s) {
      on_track(s, 8, 20).arrived = stamp8;
      s.piece(0)->arrived = stamp0;
    };
  };
  const std::vector<Case> cases = {
      {"room left on the start", [](GameState&) {}, 0.06},
      {"first to be imprisoned", beside(4, 7), 0.36},
      {"second in line", beside(7, 4), 0},
      {"equal stamps: smaller id first", beside(5, 5), 0.36},
      {"holder already placed",
       [&](GameState& s) {
         beside(4, 7)(s);
         s.player_by_arm(1)->rank = 1;
       },
       0},
      {"holder abandoned",
       [&](GameState& s) {
         beside(4, 7)(s);
         s.player_by_arm(1)->abandoned = true;
       },
       0},
      {"holder has nobody in its base",
       [&](GameState& s) {
         beside(4, 7)(s);
         for (int id = 4; id < 8; ++id) on_track(s, id, 30 + id);
       },
       0},
      {"prison disabled",
       [&](GameState& s) {
         beside(4, 7)(s);
         s.config->prison_enabled = false;
       },
       0},
      {"entry onto two opponents refused",
       [&](GameState& s) {
         beside(4, 7)(s);
         s.config->start_entry_blocked_by_two_opponents = true;
       },
       0},
      {"a holder piece there keeps the entry possible",
       [&](GameState& s) {
         on_track(s, 4, 20);
         s.config->start_entry_blocked_by_two_opponents = true;
       },
       0.36},
  };
  for (const Case& c : cases) {
    GameState s = ai_state({0, 1, 2});
    on_track(s, 0, 20);
    c.setup(s);
    EXPECT_DOUBLE_EQ(PositionEvaluator(ONLINE_T).prison_risk(s, *s.piece(0), 1), c.expected) << c.name;
  }
  GameState teams = ai_state({0, 1, 2, 3}, ai_rules(true));
  on_track(teams, 0, 40);
  EXPECT_EQ(PositionEvaluator(ONLINE_T).prison_risk(teams, *teams.piece(0), 2), 0) << "partner's start";
}

TEST(AIEvaluate, WeighsOpponentsPartnersAndPrisoners) {
  const PositionEvaluator ev(NORMAL_T);
  GameState s = ai_state({0, 1, 2});
  on_home(s, 0, 10);
  on_home(s, 4, 10);
  on_home(s, 8, 10);
  EXPECT_DOUBLE_EQ(ev.evaluate(s, 0), 90 - 2 * 90 * 0.85 / 1.5);
  s.player_by_arm(2)->abandoned = true;
  EXPECT_DOUBLE_EQ(ev.evaluate(s, 0), 90 - 90 * 0.85);
  s.piece(5)->state = PRISONER;
  s.piece(5)->captor = 0;
  EXPECT_DOUBLE_EQ(ev.evaluate(s, 0), 90 - (90 - 18) * 0.85 + 2);

  GameState t = ai_state({0, 1, 2, 3}, ai_rules(true));
  on_home(t, 0, 10);
  on_home(t, 8, 10);
  on_home(t, 4, 10);
  EXPECT_DOUBLE_EQ(ev.evaluate(t, 0), 90 + 0.7 * 90 - 90 * 0.85 / 1.5);
}

TEST(AIEvaluate, RankOneAddsAThousand) {
  GameState s = ai_state({0, 1});
  on_track(s, 0, 33);
  on_track(s, 4, 27);
  on_home(s, 1, 10);
  const PositionEvaluator ev(NORMAL_T);
  const double before = ev.evaluate(s, 0);
  s.player_by_arm(0)->rank = 1;
  EXPECT_DOUBLE_EQ(ev.evaluate(s, 0), before + 1000);
}

TEST(AITeamTactics, PartnerBlockAndTrap) {
  const PositionEvaluator ev(NORMAL_T);
  GameState s = ai_state({0, 1, 2, 3}, ai_rules(true));
  // Arm 0's two pieces on cell 54 stand 9 cells ahead of partner arm 2's piece on 45.
  on_track(s, 0, 54);
  on_track(s, 1, 54);
  on_track(s, 8, 45);
  EXPECT_DOUBLE_EQ(ev.team_tactics(s, 0), -9);
  on_track(s, 4, 41);  // a threat to the partner's piece (14 of 36)
  EXPECT_DOUBLE_EQ(ev.team_tactics(s, 0), -9 * 1.6);
  on_track(s, 8, 41);  // 13 cells behind: too far
  EXPECT_DOUBLE_EQ(ev.team_tactics(s, 0), 0);
  // The partner's entry would imprison arm 1's piece standing with ours on cell 40.
  on_track(s, 1, 40);
  on_track(s, 5, 40);
  EXPECT_DOUBLE_EQ(ev.team_tactics(s, 0), 7);
  s.player_by_arm(2)->abandoned = true;
  EXPECT_DOUBLE_EQ(ev.team_tactics(s, 0), 0);
}

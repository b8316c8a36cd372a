#include "ai/ai_manager.h"

#include <gtest/gtest.h>

#include <set>

#include "core/ai_fixtures.h"

using namespace zbk;
using namespace zbk::test;

namespace {

GameState to_move(GameState s, int seat, std::vector<int> dice) {
  s.phase = AWAIT_MOVE;
  s.current = seat;
  s.turn_number = 5;
  s.entered_arms = {};
  for (const PlayerData& p : s.players) s.entered_arms.push_back(p.arm);
  s.dice.clear();
  for (const int v : dice) s.dice.push_back(DieRecord{v});
  s.roll_is_double = dice.size() == 2 && dice[0] == dice[1];
  s.roll_is_double_six = s.roll_is_double && dice[0] == 6;
  return s;
}

bool same_move(const LegalMove& a, const LegalMove& b) {
  return a.type == b.type && a.piece == b.piece && a.die == b.die && a.die2 == b.die2 && a.route == b.route;
}

bool captures_any(const LegalMove& m) {
  return !m.captures.empty();
}

// A middle game of four players with pieces spread out and two dice to play.
GameState busy_position(std::vector<int> dice = {5, 3}) {
  GameState s = ai_state({0, 1, 2, 3});
  on_track(s, 0, 7);
  on_track(s, 1, 33);
  on_track(s, 2, 52);
  on_track(s, 4, 29);
  on_track(s, 5, 44);
  on_track(s, 8, 3);
  on_track(s, 9, 61);
  on_track(s, 12, 18);
  on_track(s, 13, 71);
  on_home(s, 3, 4);
  return to_move(s, 0, std::move(dice));
}

}  // namespace

TEST(AICandidates, DuplicatesAndKillsFirst) {
  AIManager ai(nullptr, Difficulty::NORMAL, 1);
  {
    // Two threes for one piece are one candidate; two sixes entering are one.
    GameState s = ai_state({0, 1});
    on_track(s, 0, 7);
    EXPECT_EQ(ai.candidates(to_move(s, 0, {3, 3}), true).size(), 1u);
    GameState all_out = to_move(ai_state({0, 1}), 0, {6, 6});
    all_out.config->first_six_double_entry = false;
    const MoveList entries = ai.candidates(all_out, true);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, MoveType::ENTER);
    EXPECT_EQ(entries[0].die, 0);
  }
  {
    // With a 4, piece 0 on 7 lands on arm 1's piece on 11 and captures it.
    GameState s = ai_state({0, 1});
    on_track(s, 0, 7);
    on_track(s, 1, 30);
    on_track(s, 4, 11);
    const GameState p = to_move(s, 0, {4});
    const MoveList all = ai.candidates(p, false);
    const MoveList cut = ai.candidates(p, true);
    EXPECT_EQ(all.size(), 2u);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].piece, 0);
    EXPECT_TRUE(captures_any(cut[0]));
  }
  {
    // A partner's piece is captured like an opponent's, but is no kill.
    GameState s = ai_state({0, 1, 2, 3}, ai_rules(true));
    on_track(s, 0, 7);
    on_track(s, 1, 30);
    on_track(s, 8, 11);
    EXPECT_EQ(ai.candidates(to_move(s, 0, {4}), true).size(), 2u);
  }
  {
    // An entry that imprisons is no kill either: the walk stays a candidate.
    GameState s = ai_state({0, 1});
    s.config->forced_six_entry = false;
    on_track(s, 0, 30);
    on_track(s, 4, 0);
    on_track(s, 5, 0);
    const MoveList cands = ai.candidates(to_move(s, 0, {6}), true);
    ASSERT_EQ(cands.size(), 2u);
    EXPECT_EQ(cands[0].type, MoveType::ENTER);
    EXPECT_EQ(cands[0].imprisons.size(), 1);
  }
}

TEST(AIChoose, NoMoveAndSingleCandidate) {
  // All pieces in the base and no six: nothing to play.
  const GameState none = to_move(ai_state({0, 1}), 0, {3, 4});
  GameState one = ai_state({0, 1});
  on_track(one, 0, 40);
  one = to_move(one, 0, {3});
  FrameSource frames;
  for (const Difficulty d : {Difficulty::EASY, Difficulty::NORMAL, Difficulty::HARD}) {
    AIManager ai(nullptr, d, 9);
    EXPECT_FALSE(ai.choose_move(none));
    EXPECT_FALSE(ai.choose_random(none));
    AIChoice task = ai.choose_move_async(none, frames);
    ASSERT_TRUE(task.done());
    EXPECT_FALSE(task.result());
    const auto m = ai.choose_move(one);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->piece, 0);
  }
  auto online = AIManager::online_player(nullptr, 9);
  EXPECT_FALSE(online->choose_move(none));
  EXPECT_TRUE(online->plan_turn(none).empty());

  // A single candidate draws no noise: an EASY instance that chose it stays
  // in step with a fresh one of the same seed.
  AIManager a(nullptr, Difficulty::EASY, 77), b(nullptr, Difficulty::EASY, 77);
  ASSERT_TRUE(a.choose_move(one));
  ASSERT_TRUE(a.choose_random(one));
  const GameState many = busy_position();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(same_move(*a.choose_move(many), *b.choose_move(many)));
}

TEST(AIChoose, NormalAndHardAlwaysCapture) {
  // Piece 1 could finish with the 5 (home 5 -> 10); piece 0 captures with it.
  GameState s = ai_state({0, 1});
  on_track(s, 0, 40);
  on_home(s, 1, 5);
  on_track(s, 4, 45);
  const GameState p = to_move(s, 0, {5});
  std::set<int> easy_pieces;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    for (const Difficulty d : {Difficulty::NORMAL, Difficulty::HARD}) {
      AIManager ai(nullptr, d, seed);
      const auto m = ai.choose_move(p);
      ASSERT_TRUE(m);
      EXPECT_TRUE(captures_any(*m)) << "difficulty " << static_cast<int>(d) << " seed " << seed;
    }
    AIManager easy(nullptr, Difficulty::EASY, seed);
    easy_pieces.insert(easy.choose_move(p)->piece);
  }
  EXPECT_EQ(easy_pieces.size(), 2u) << "EASY does not prefer captures";
  auto online = AIManager::online_player(nullptr, 3);
  EXPECT_TRUE(captures_any(*online->choose_move(p)));
}

TEST(AIChoose, NeverChangesTheGivenState) {
  const GameState p = busy_position({6, 6});
  const QJsonObject before = p.to_dict();
  for (const Difficulty d : {Difficulty::EASY, Difficulty::NORMAL, Difficulty::HARD}) {
    AIManager ai(nullptr, d, 5);
    ai.choose_move(p);
    ai.choose_random(p);
  }
  auto online = AIManager::online_player(nullptr, 5);
  online->choose_move(p);
  online->next_is_run(p);
  EXPECT_EQ(p.to_dict(), before);
}

TEST(AIStateKey, TextForm) {
  GameState s = ai_state({0, 1}, ai_rules(false, 1));
  on_track(s, 0, 7);
  s.piece(4)->state = PRISONER;
  s.piece(4)->captor = 0;
  s = to_move(s, 1, {6, 2});
  s.dice[0].used = true;
  s.roll_is_double_six = true;
  EXPECT_EQ(AIManager::state_key(s), "1.7.0.0.-1,2.0.0.0.0,d6u,d2,2|1|1");
}

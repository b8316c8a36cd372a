/*
 * Plays whole matches in three setups, alternating dice rolls and AI moves until the engine
 * reports MATCH_OVER. At each move the AI gets the live state, its choice is copied into a
 * MoveSpec, and the engine has to find that spec among its own moves before it is applied.
 */
#include <gtest/gtest.h>

#include <array>

#include "ai/ai_manager.h"
#include "core/ai_fixtures.h"

using namespace zbk;
using namespace zbk::test;

namespace {

struct MatchSetup {
  const char* name;
  std::vector<int> arms;
  bool teams;
  bool loop;
  int pieces;
};

}  // namespace

// Whole seeded matches between every kind of player: each choice must be a
// legal move of the position it was asked about, and every match must end.
TEST(AISelfPlay, EveryChoiceIsLegalAndMatchesEnd) {
  const MatchSetup setups[] = {
      {"two players", {0, 2}, false, true, 4},
      {"teams", {0, 1, 2, 3}, true, true, 4},
      {"four players without world loop", {0, 1, 2, 3}, false, false, 3},
  };
  for (const MatchSetup& su : setups) {
    RulesEngine engine;
    std::array<std::unique_ptr<AIManager>, 4> players = {AIManager::online_player(&engine, 1),
                                                         std::make_unique<AIManager>(&engine, Difficulty::HARD, 2),
                                                         std::make_unique<AIManager>(&engine, Difficulty::NORMAL, 3),
                                                         std::make_unique<AIManager>(&engine, Difficulty::EASY, 4)};
    auto rules = ai_rules(su.teams, su.pieces);
    rules->world_loop_enabled = su.loop;
    GameState s = GameState::create(rules, su.arms);
    engine.start_match(s, nullptr);
    // Created anew for each setup with the same seed, so a failing match can be replayed exactly.
    AIRandom dice(42);
    int moves = 0;
    // Rolls and moves both count as steps. A match that never ends leaves the loop after 20000 of
    // them and fails at the final phase check instead of hanging the test run.
    for (int guard = 0; guard < 20000 && s.phase != MATCH_OVER; ++guard) {
      if (s.phase == AWAIT_ROLL) {
        std::vector<int> values;
        for (int i = 0; i < s.roll_size; ++i) values.push_back(1 + dice.below(6));
        ASSERT_TRUE(engine.apply_roll(s, values, nullptr));
        continue;
      }
      ASSERT_EQ(s.phase, AWAIT_MOVE) << su.name;
      AIManager& ai = *players[s.current % players.size()];
      ai.next_is_run(s);
      // A snapshot of the whole state, compared again after choose_move: thinking about a move
      // must not change the position it was asked about.
      const QJsonObject before = s.to_dict();
      const auto m = ai.choose_move(s);
      ASSERT_TRUE(m) << su.name << " move " << moves;
      ASSERT_EQ(s.to_dict(), before);
      MoveSpec spec;
      spec.piece = m->piece;
      spec.die = m->die;
      spec.die2 = m->die2;
      spec.route = m->route;
      spec.has_type = true;
      spec.type = m->type;
      const auto found = engine.find_move(s, spec);
      ASSERT_TRUE(found) << su.name << " move " << moves;
      engine.apply_move(s, *found, nullptr);
      ++moves;
    }
    EXPECT_EQ(s.phase, MATCH_OVER) << su.name << " after " << moves << " moves";
  }
}

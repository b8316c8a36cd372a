#include "server/match/rules_match_engine.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/match_log.h"
#include "core/rules_engine.h"

using namespace zbk;
using namespace zbk::server;

namespace {
QJsonArray two_seats() {
  return QJsonArray{QJsonObject{{"arm", 0}, {"name", "Ana"}, {"player_id", "P1"}},
                    QJsonObject{{"arm", 2}, {"name", "Rui"}, {"player_id", "P2"}}};
}
}  // namespace

// Hosted matches write the same log lines as every other match, since
// tournament journals and replays read them with the one match log reader.
TEST(RulesMatchEngine, LogsInTheSharedLineFormatAndReplays) {
  ManualClock clock;
  auto factory = RulesMatchEngine::factory(std::make_shared<BoardDefinition>(), &clock);
  auto engine = factory(4242);
  engine->setup(RulesConfig(), two_seats(), QStringLiteral("M1234abcd"), QStringLiteral("online"));
  for (int step = 0; step < 4000 && engine->state().phase != MATCH_OVER; ++step) {
    const int arm = engine->state().current_arm();
    clock.advance_ms(50);
    if (engine->state().phase == AWAIT_ROLL) {
      ASSERT_TRUE(engine->request_roll(arm).ok);
    } else {
      const std::optional<MoveSpec> spec = engine->random_move();
      ASSERT_TRUE(spec.has_value());
      const EngineReply r = engine->request_move(arm, *spec);
      ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
  }
  ASSERT_EQ(engine->state().phase, MATCH_OVER);
  engine->set_connection(2, DISCONNECTED);

  const QByteArray text = engine->log_jsonl();
  EXPECT_FALSE(text.endsWith('\n'));
  const MatchLog log = MatchLog::from_jsonl(text);
  ASSERT_FALSE(log.of_type("ROLL_REQUEST").isEmpty());
  EXPECT_TRUE(log.of_type("ROLL_REQUEST").first().data.contains("dice"));
  ASSERT_EQ(log.of_type("DISCONNECT").size(), 1);
  EXPECT_TRUE(log.of_type("DISCONNECT").first().data.contains("status"));
  const std::optional<GameState> replayed = MatchLog::replay(log);
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->state_hash(), engine->state().state_hash());
}

// The legal moves of a state are built once: a request's move is found in the
// list the roll or the last move left, and playing it builds at most the list
// of the state it leads to.
TEST(RulesMatchEngine, AMoveRequestBuildsNoLegalMoveListOfItsOwn) {
  ManualClock clock;
  auto engine = RulesMatchEngine::factory(std::make_shared<BoardDefinition>(), &clock)(77);
  engine->setup(RulesConfig(), two_seats(), QStringLiteral("M1234abce"), QStringLiteral("online"));
  int moves = 0;
  for (int step = 0; step < 4000 && engine->state().phase != MATCH_OVER && moves < 60; ++step) {
    const int arm = engine->state().current_arm();
    if (engine->state().phase == AWAIT_ROLL) {
      ASSERT_EQ(engine->turn_of(arm), SeatTurn::ROLL);
      ASSERT_TRUE(engine->request_roll(arm).ok);
      continue;
    }
    ASSERT_EQ(engine->turn_of(arm), SeatTurn::MOVE);
    EXPECT_EQ(engine->turn_of((arm + 2) % 4), SeatTurn::WAITING);
    const std::optional<MoveSpec> spec = engine->random_move();  // the computer player builds its own list
    ASSERT_TRUE(spec.has_value());
    const uint64_t before = RulesEngine::generations();
    ASSERT_TRUE(engine->find_move(*spec).has_value());
    EXPECT_EQ(RulesEngine::generations(), before) << "finding the move at step " << step;
    ASSERT_TRUE(engine->request_move(arm, *spec).ok);
    EXPECT_LE(RulesEngine::generations() - before, 1u) << "playing the move at step " << step;
    ++moves;
  }
  EXPECT_EQ(moves, 60);
}

#include "server/match/rules_match_engine.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/match_log.h"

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
      const QJsonObject spec = engine->random_move();
      ASSERT_FALSE(spec.isEmpty());
      const EngineReply r = engine->request_move(arm, spec);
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

// Matches run by the real rules core: clients choose their moves from the
// state they receive, as the app does, and play a seeded match to its end.
#include <gtest/gtest.h>

#include "core/rules_engine.h"
#include "server/match_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// The first legal move of the received state, as a request.
QJsonObject choose(const QJsonObject& state_dict, const QString& match_id) {
  // One engine serves every call in this process. The move comes from the rebuilt state alone, so
  // choosing it needs nothing from the server's own engine.
  static RulesEngine engine;
  const std::optional<GameState> s = GameState::from_dict(state_dict);
  if (!s) return {};
  const MoveList moves = engine.legal_moves(*s);
  if (moves.empty()) return {};
  const LegalMove& m = moves.front();
  // A move that uses two dice announces their sum: dice of 3 and 5 give 8. A negative die2 means a
  // single die, and then just the first value counts.
  const int value =
      s->dice[static_cast<size_t>(m.die)].value + (m.die2 >= 0 ? s->dice[static_cast<size_t>(m.die2)].value : 0);
  // The hash is computed from the state rebuilt out of the dictionary, so the state_mismatch check
  // at the end of the seeded match also covers that round trip.
  return QJsonObject{{"type", "move_request"},
                     {"match_id", match_id},
                     {"piece_id", m.piece},
                     {"die_index", m.die},
                     {"die2", m.die2},
                     {"dice_value", value},
                     {"route", route_name(m.route)},
                     {"kind", move_type_name(m.type)},
                     {"target", m.to.text()},
                     {"state_hash", s->state_hash()}};
}

}  // namespace

TEST(RulesMatch, TwoClientsPlayASeededMatchToTheEndWithoutARefusal) {
  MatchFixture f({}, false);
  ASSERT_TRUE(f.ok);
  f.join("real-0", 3000);
  f.join("real-1", 3000);
  server::ServerMatch* m = f.start(1000, 2);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  int requests = 0;
  // The request limit ends the loop if the match stalls; the assertion on finished after it then
  // fails instead of the test running forever.
  while (!m->finished && requests < 3000) {
    // What the acting client last received is the server's state; socket order is checked elsewhere.
    const QJsonObject state = m->mm->state().to_dict();
    const QString before = m->mm->state().state_hash();
    // Two players sit on arms 0 and 2, so whatever is not arm 0 belongs to seat 1.
    const int seat = MatchFixture::current_arm(state) == 0 ? 0 : 1;
    if (state.value("phase").toInt() == AWAIT_ROLL) {
      f.send(seat, QJsonObject{{"type", "roll_request"}, {"match_id", id}});
    } else {
      const QJsonObject move = choose(state, id);
      ASSERT_FALSE(move.isEmpty()) << "a move phase without a legal move";
      f.send(seat, move);
    }
    ++requests;
    WsClient* c = f.seats[static_cast<size_t>(seat)].ws.get();
    // An accepted request changes the state hash and a refused one brings an error. Waiting for
    // either lets a refusal be reported below with its text.
    f.until([&] { return m->mm->state().state_hash() != before || c->count("error") > 0; });
    f.h.step(60);  // a player's pace, under the request rate limit
    ASSERT_EQ(c->count("error"), 0) << "request " << requests << ": " << json::compact(c->take("error")).constData();
  }
  ASSERT_TRUE(m->finished);
  EXPECT_EQ(incidents(f.h.data, "state_mismatch"), 0);
  EXPECT_EQ(incidents(f.h.data, "impossible_move"), 0);
  const int winner_arm = m->mm->state().placements.front();
  for (int i = 0; i < 2; ++i) {
    const QJsonObject r = f.wait(i, "match_result");
    const bool won = (i == 0 ? 0 : 2) == winner_arm;
    // The loser is unplaced, which is reported as rank 0, not 2. Coins are net of the entry: 3000
    // - 1000 + 2000 leaves the winner 4000, a delta of 1000.
    EXPECT_EQ(r.value("rank").toInt(), won ? 1 : 0);
    EXPECT_EQ(r.value("coins_delta").toInteger(), won ? 1000 : -1000);
    EXPECT_EQ(f.coins(i), won ? 4000 : 2000);
  }
  const QByteArray log = f.file("matches/" + id + ".jsonl");
  EXPECT_TRUE(log.contains("\"MATCH_CREATED\""));
  EXPECT_TRUE(log.contains("\"MATCH_END\""));
}

TEST(RulesMatch, AutomaticPlayFinishesAMatchOfTimedOutSeats) {
  MatchFixture f({{"auto_roll_delay_ms", 1000}, {"auto_move_delay_ms", 2000}}, false);
  ASSERT_TRUE(f.ok);
  f.join("idle-0");
  f.join("idle-1");
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  // Neither client sends a roll or a move, so the match can reach its end by automatic play alone.
  // The set that records it holds arms, hence 0 and 2 for seats 0 and 1.
  f.until([m] { return m->finished; }, 20000, 1000);
  ASSERT_TRUE(m->finished);
  EXPECT_TRUE(m->auto_play.contains(0));
  EXPECT_TRUE(m->auto_play.contains(2));
  EXPECT_FALSE(f.wait(0, "match_result").isEmpty());
}

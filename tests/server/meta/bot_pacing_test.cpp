// How the bots pace their turns: think times drawn from the configured
// ranges on a seeded generator, the animation estimate of each broadcast, the
// floor it puts under the next decision, and a seat left to automatic play.
#include <gtest/gtest.h>

#include "core/rules_fixture.h"
#include "server/compose/game_server.h"
#include "server/match/match_host.h"
#include "server/meta/bots/server_fleet.h"
#include "server/profile_edits.h"
#include "server/server_harness.h"

using namespace zbk;
using namespace zbk::test;
using zbk::testing::config_with;
using zbk::testing::position;
using zbk::testing::put;

namespace {

class BotPacing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(h.start(), server::StartResult::OK);
    fleet().random().seed(62);
  }
  server::ServerFleet& fleet() { return *h.server->fleet(); }
  int64_t now() const { return h.clock.monotonic_ms(); }

  // All pieces at home, a 6 and a 3: only the 6 enters, whichever piece it takes.
  static GameState one_move() { return position(config_with(), {0, 2}, 0, {6, 3}); }
  // Two pieces on the track and two dice: four different walks.
  static GameState several_moves() {
    GameState s = position(config_with(), {0, 2}, 0, {2, 5});
    put(s, 0, 5);
    put(s, 1, 30);
    return s;
  }

  ServerHarness h;
};

QJsonObject move_event(int cells, const QString& to, bool capture = false) {
  QJsonArray path;
  for (int i = 0; i < cells; ++i) path.append(QStringLiteral("T%1").arg(i));
  QJsonObject e{{"type", "MOVE"}, {"arm", 0}, {"path", path}, {"to", to}};
  e.insert("captures", capture ? QJsonArray{5} : QJsonArray{});
  return e;
}

}  // namespace

TEST_F(BotPacing, TheFirstMoveOfARollThinksLongerWhenThereIsAChoice) {
  ASSERT_EQ(fleet().m_moves(one_move()), 1);
  ASSERT_EQ(fleet().m_moves(several_moves()), 4);
  for (int i = 0; i < 500; ++i) {
    const int64_t t = fleet().think_ms("M1", one_move());
    ASSERT_GE(t, 850);
    ASSERT_LE(t, 1300);
  }
  int upper = 0;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i) {
    const int64_t t = fleet().think_ms("M1", several_moves());
    ASSERT_GE(t, 2200);
    ASSERT_LE(t, 7500);
    upper += t > 4700 ? 1 : 0;
  }
  // The upper band is drawn a quarter of the time.
  EXPECT_NEAR(static_cast<double>(upper) / draws, 0.25, 0.03);
}

TEST_F(BotPacing, ARollWaitsWithinItsRangeAndAConfiguredRangeReplacesTheDefault) {
  GameState s = one_move();
  s.phase = AWAIT_ROLL;
  s.dice.clear();
  int64_t lo = 99999, hi = 0;
  for (int i = 0; i < 2000; ++i) {
    const int64_t t = fleet().think_ms("M1", s);
    lo = std::min(lo, t);
    hi = std::max(hi, t);
  }
  EXPECT_GE(lo, 700);
  EXPECT_LE(hi, 2400);
  EXPECT_GT(hi, 1300);  // the upper band is reached
  h.server->config().set("fleet_roll_ms", QJsonArray{10, 20});
  for (int i = 0; i < 200; ++i) {
    const int64_t t = fleet().think_ms("M1", s);
    ASSERT_GE(t, 10);
    ASSERT_LE(t, 20);
  }
}

TEST_F(BotPacing, TheAnimationEstimateOfEachMove) {
  struct Case {
    const char* what;
    QJsonArray events;
    int ms;
  };
  const Case cases[] = {
      {"seven cells", {move_event(7, "T7")}, 336},
      {"six cells", {move_event(6, "T6")}, 714},
      {"entering", {move_event(0, "T0")}, 300},
      {"a capture", {move_event(6, "T6", true)}, 714 + 700},
      {"the home column's last cell", {move_event(3, "H2_10")}, 357 + 700},
      {"another home cell", {move_event(1, "H2_1")}, 119},
      {"two moves of one roll", {move_event(2, "T2"), move_event(7, "T9")}, 238 + 336},
      {"no move", {QJsonObject{{"type", "ROLL_RESULT"}, {"arm", 0}}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(server::ServerFleet::move_anim_ms(c.events), c.ms) << c.what;
}

TEST_F(BotPacing, BroadcastsBackToBackAddUpAndTheNextDecisionWaitsForThem) {
  server::ServerMatch m;
  m.id = "M1";
  const int64_t t0 = now();
  fleet().note_events(m, {move_event(7, "T7")});
  fleet().note_events(m, {move_event(6, "T6")});
  EXPECT_EQ(fleet().anim_until("M1"), t0 + 336 + 714);
  // A roll is at most 2400 ms away, but the clients animate for longer.
  for (int i = 0; i < 5; ++i) fleet().note_events(m, {move_event(6, "T6", true)});
  const int64_t until = fleet().anim_until("M1");
  GameState s = one_move();
  s.phase = AWAIT_ROLL;
  for (int i = 0; i < 200; ++i) {
    const int64_t due = fleet().decision_due("M1", s);
    ASSERT_GE(due, until + 100);
    ASSERT_LE(due, until + 350);
  }
  // Once the animations are over, the next ones start from now.
  h.clock.advance_ms(until - t0 + 5000);
  fleet().note_events(m, {move_event(0, "T0")});
  EXPECT_EQ(fleet().anim_until("M1"), now() + 300);
}

TEST_F(BotPacing, AFixedRangeIsUniformAndHasNoAnimationFloor) {
  h.server->config().set("fleet_delay_min_ms", 40);
  h.server->config().set("fleet_delay_max_ms", 60);
  server::ServerMatch m;
  m.id = "M1";
  for (int i = 0; i < 5; ++i) fleet().note_events(m, {move_event(6, "T6", true)});
  int64_t lo = 99999, hi = 0;
  for (const GameState& s : {one_move(), several_moves()}) {
    for (int i = 0; i < 300; ++i) {
      const int64_t due = fleet().decision_due("M1", s) - now();
      lo = std::min(lo, due);
      hi = std::max(hi, due);
    }
  }
  EXPECT_EQ(lo, 40);
  EXPECT_EQ(hi, 60);
}

TEST_F(BotPacing, ABotActsOnItsTurnUnlessItsArmIsInAutomaticPlay) {
  for (const bool automatic : {false, true}) {
    ServerHarness hh;
    ASSERT_EQ(hh.start(), server::StartResult::OK);
    server::ServerStore& store = hh.server->store();
    const QString bot = store.create_profile("ai-pace", "Beto", 1, "AO").value("player_id").toString();
    zbk::test::edited(store, bot).insert("ai_bot", true);
    const QString person = store.create_profile("install-p", "Rui", 1, "PT").value("player_id").toString();
    const QJsonObject settings{{"players", 2}, {"pieces", 1}, {"world_loop", false}, {"team", false}};
    server::ServerMatch* m = hh.server->matches().start_match({bot, person}, settings, "online", 0, QString(), true);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->player_of(m->mm->state().current_arm()), bot);
    hh.server->fleet()->_go_online(bot);
    if (automatic) m->auto_play.insert(m->arm_of(bot), true);
    // Nothing before the seats have heard of the match (its registration is not yet on disk).
    for (int i = 0; i < 3; ++i) {
      hh.step(17);
      if (!m->announced) {
        EXPECT_EQ(hh.server->fleet()->due_ms(m->id), -1);
      }
    }
    ASSERT_TRUE(m->announced);
    EXPECT_EQ(hh.server->fleet()->due_ms(m->id) >= 0, !automatic) << automatic;
  }
}

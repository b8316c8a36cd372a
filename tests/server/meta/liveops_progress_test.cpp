// Event progress after a settled match over a real store: the simple
// conditions for won, lost and abandoned seats, matches counted once, the
// campaign window test, passes and their paid track, and rewards that wait
// for a missing catalogue item.
#include <gtest/gtest.h>

#include "server/meta/liveops/liveops_lifecycle.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/liveops_fixture.h"

namespace zbk::test {
namespace {

using server::FinishedMatch;
using server::FinishedSeat;

// Reads and prepares one player's stored data. A test books a payout with pay before it reports
// the match, since coin events are scored from it.
class LiveOpsProgress : public LiveOpsFixture {
 protected:
  // The settlement's payout row, as settlement writes it before live ops run.
  void pay(const QString& pid, const QString& match_id, qint64 credited) {
    QJsonObject& p = profile(pid);
    const qint64 before = json::i64(p, "coins");
    p.insert("coins", before + credited);
    // The balance from before the insert goes in beside the profile that already holds the new
    // one, and the key carries the match id, so payouts of different matches keep separate rows.
    store->record_coins(p, before, "match_payout", "payout:" + match_id);
  }
  QJsonObject state(const QString& pid, const QString& event_id) {
    // A missing event gives an empty object, so its numbers read as 0. Tests that must tell no
    // state from a stored 0 look for the key with contains instead.
    return profile(pid).value("liveops").toObject().value(event_id).toObject();
  }
};

QJsonObject simple(const QString& type, qint64 target = 1000, const QJsonObject& reward = {}) {
  // The condition type doubles as the event id, so state(pid, "CAPTURES") finds the progress of
  // the CAPTURES event unless a test replaces the id.
  QJsonObject e = event(type);
  // The default target of 1000 lies far above what the first test scores, so nothing is claimed
  // there and counting goes on. min_stake goes into each condition, but PLAY_MATCHES is expected
  // to ignore it.
  e.insert("condition", QJsonObject{{"type", type}, {"target", target}, {"min_stake", 100}});
  if (!reward.isEmpty()) e.insert("reward", reward);
  return e;
}

// Builds a pass with a free and a paid track over the same thresholds: tiers 0, 1 and 2 at 50, 100
// and 150 points give that many coins for free and 5, 10 and 15 gems once paid, with 500 gems as
// the grand prize.
QJsonObject pass_event(const QString& id, const QString& type = "EARN_COINS") {
  QJsonObject e = event(id);
  e.insert("kind", "PASS");
  e.insert("condition", QJsonObject{{"type", type}});
  e.insert("price", QJsonObject{{"amount", 300}, {"currency", "COINS"}});
  QJsonArray tiers;
  for (int at : {50, 100, 150})
    tiers.append(QJsonObject{
        {"at", at}, {"reward", QJsonObject{{"coins", at}}}, {"paid_reward", QJsonObject{{"gems", at / 10}}}});
  e.insert("pass", QJsonObject{{"tiers", tiers}, {"grand", QJsonObject{{"reward", QJsonObject{{"gems", 500}}}}}});
  return e;
}

TEST_F(LiveOpsProgress, SimpleConditionsForAWinnerALoserAndAnAbandoningSeat) {
  const QStringList types{"PLAY_MATCHES",      "WIN_MATCHES", "CAPTURES",  "PLAY_STAKE_MATCHES",
                          "WIN_STAKE_MATCHES", "EARN_COINS",  "WATCH_ADS", "SOMETHING_NEW"};
  QJsonArray events;
  for (const QString& t : types) events.append(simple(t));
  serve({}, events);
  start();
  const QString winner = player(), loser = player(), quitter = player(), bot = player();
  profile(bot).insert("ai_bot", true);
  // Fields in order: match id, mode, creation time, stake, seats. A seat holds the player, the
  // finishing place, whether it was abandoned, and the captures.
  FinishedMatch m{"m1",
                  "online",
                  0,
                  100,
                  {FinishedSeat{winner, 1, false, 3}, FinishedSeat{loser, 2, false, 1},
                   FinishedSeat{quitter, 4, true, 2}, FinishedSeat{bot, 3, false, 5}}};
  // EARN_COINS is the payout less the stake: 330 - 100 = 230 for the winner, while the loser's 70
  // - 100 = -30 counts as 0.
  pay(winner, "m1", 330);
  pay(loser, "m1", 70);
  live->on_match_finished(m);
  struct Row {
    const char* type;
    qint64 winner, loser, quitter;
  };
  // The abandoning seat keeps its 2 captures but gets no played match. WATCH_ADS and the unknown
  // type stay at 0 for everyone, as a match gives them nothing.
  const Row rows[] = {
      {"PLAY_MATCHES", 1, 1, 0},       {"WIN_MATCHES", 1, 0, 0},       {"CAPTURES", 3, 1, 2},
      {"PLAY_STAKE_MATCHES", 1, 1, 0}, {"WIN_STAKE_MATCHES", 1, 0, 0}, {"EARN_COINS", 230, 0, 0},
      {"WATCH_ADS", 0, 0, 0},          {"SOMETHING_NEW", 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(json::i64(state(winner, r.type), "value"), r.winner) << r.type;
    EXPECT_EQ(json::i64(state(loser, r.type), "value"), r.loser) << r.type;
    EXPECT_EQ(json::i64(state(quitter, r.type), "value"), r.quitter) << r.type << " (the abandoning seat)";
  }
  EXPECT_FALSE(profile(bot).value("liveops").toObject().contains("PLAY_MATCHES")) << "computer players are skipped";

  // The same match again changes nothing.
  live->on_match_finished(m);
  // Counting the match twice would give 6. The state remembers the ids it has counted in its
  // matches list, which must hold m1 a single time.
  EXPECT_EQ(json::i64(state(winner, "CAPTURES"), "value"), 3);
  EXPECT_EQ(state(winner, "CAPTURES").value("matches").toArray(), QJsonArray{"m1"});

  // A stake below the condition's minimum is no staked match.
  FinishedMatch cheap{"m2", "private", 0, 50, {FinishedSeat{winner, 1, false, 0}}};
  pay(winner, "m2", 100);
  live->on_match_finished(cheap);
  EXPECT_EQ(json::i64(state(winner, "PLAY_STAKE_MATCHES"), "value"), 1);
  EXPECT_EQ(json::i64(state(winner, "PLAY_MATCHES"), "value"), 2);
}

TEST_F(LiveOpsProgress, TargetPaysOnceModesFilterAndTheGrantNamesTheEvent) {
  QJsonObject win = simple("WIN_MATCHES", 2, QJsonObject{{"coins", 40}});
  win.insert("id", "win2");
  win.insert("name", QJsonObject{{"pt", "Vence duas"}});
  QJsonObject online_only = simple("PLAY_MATCHES", 1, QJsonObject{{"coins", 5}});
  online_only.insert("allowed_modes", QJsonArray{"online"});
  serve({}, QJsonArray{win, online_only});
  start();
  const QString pid = player(0);
  // Three wins against a target of 2: the first only counts, the second pays, the third must do
  // neither. The private mode also keeps online_only from scoring in any round.
  for (int i = 1; i <= 3; ++i) {
    const QString id = QString("m%1").arg(i);
    const auto grants = live->on_match_finished(FinishedMatch{id, "private", 0, 0, {FinishedSeat{pid, 1, false, 0}}});
    if (i == 2) {
      ASSERT_EQ(grants.value(pid).size(), 1);
      EXPECT_EQ(grants.value(pid)[0].toObject(), QJsonObject({{"event", "win2"},
                                                              {"name", QJsonObject{{"pt", "Vence duas"}}},
                                                              {"rewards", QJsonArray{"40 moedas"}}}));
    } else {
      EXPECT_TRUE(grants.value(pid).isEmpty()) << i;
    }
  }
  // The balance started at 0, so a second payment would show as 80 and a reward from the online
  // event as 45.
  EXPECT_EQ(json::i64(profile(pid), "coins"), 40) << "paid once";
  EXPECT_EQ(json::i64(state(pid, "win2"), "value"), 2) << "a claimed event stops counting";
  EXPECT_FALSE(profile(pid).value("liveops").toObject().contains("PLAY_MATCHES")) << "private matches do not count";
}

TEST_F(LiveOpsProgress, CampaignIgnoresMatchesCreatedBeforeItsWindowASimpleEventDoesNot) {
  QJsonObject camp = event("camp", T0 - 60);
  camp.insert("event_type", "COMPETITIVE");
  camp.insert("score_source", "PLAY_MATCHES");
  serve({}, QJsonArray{camp, simple("PLAY_MATCHES", 5)});
  start();
  const QString pid = player();
  // Created at T0 - 120, before the campaign opens at T0 - 60, but settled inside the window. The
  // campaign goes by the creation time and must not even store a state.
  live->on_match_finished(FinishedMatch{"old", "online", T0 - 120, 0, {FinishedSeat{pid, 2, false, 0}}});
  EXPECT_FALSE(profile(pid).value("liveops").toObject().contains("camp"));
  EXPECT_EQ(json::i64(state(pid, "PLAY_MATCHES"), "value"), 1);
  live->on_match_finished(FinishedMatch{"new", "online", T0 - 30, 0, {FinishedSeat{pid, 2, false, 0}}});
  EXPECT_EQ(json::i64(state(pid, "camp"), "value"), 1);
  EXPECT_EQ(json::i64(state(pid, "camp"), "schema_version"), 2);
}

TEST_F(LiveOpsProgress, PassGivesReachedTiersAndThePaidTrackCatchesUpWhenBought) {
  serve({}, QJsonArray{pass_event("pass")});
  start();
  const QString pid = player(1000, 0);
  // With no stake the whole payout of 140 counts as points, which reaches the tiers at 50 and 100
  // but not the one at 150.
  pay(pid, "m1", 140);
  const auto grants = live->on_match_finished(FinishedMatch{"m1", "online", 0, 0, {FinishedSeat{pid, 1, false, 0}}});
  EXPECT_EQ(grants.value(pid)[0].toObject().value("rewards").toArray(), QJsonArray({"50 moedas", "100 moedas"}));
  EXPECT_EQ(state(pid, "pass").value("tiers").toArray(), QJsonArray({0, 1}));
  EXPECT_EQ(json::i64(state(pid, "pass"), "value"), 140);
  // Taken after the free tiers have paid, so the next balance check shows the price of 300 alone.
  const qint64 coins = json::i64(profile(pid), "coins");

  EXPECT_EQ(buy_pass(pid, "pass"), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(json::i64(profile(pid), "coins"), coins - 300);
  EXPECT_EQ(state(pid, "pass").value("paid_tiers").toArray(), QJsonArray({0, 1}));
  EXPECT_EQ(json::i64(profile(pid), "gems"), 15);
  EXPECT_FALSE(json::boolean(state(pid, "pass"), "grand")) << "the grand prize waits for the end of the track";
  EXPECT_EQ(buy_pass(pid, "pass").value("code").toString(), "already_owned");

  // Points beyond the last tier stop at it; the last tier and the grand prize come together.
  pay(pid, "m2", 500);
  live->on_match_finished(FinishedMatch{"m2", "online", 0, 0, {FinishedSeat{pid, 1, false, 0}}});
  // 140 + 500 would be 640; the value is held at the last threshold.
  EXPECT_EQ(json::i64(state(pid, "pass"), "value"), 150);
  EXPECT_EQ(state(pid, "pass").value("paid_tiers").toArray(), QJsonArray({0, 1, 2}));
  EXPECT_TRUE(json::boolean(state(pid, "pass"), "grand"));
  EXPECT_EQ(json::i64(profile(pid), "gems"), 15 + 15 + 500);
}

TEST_F(LiveOpsProgress, TierIndicesReadBackAsRealsAreTheSameTiers) {
  serve({}, QJsonArray{pass_event("pass")});
  start();
  const QString pid = player(1000, 0);
  QJsonObject states{{"pass", QJsonObject{{"value", 100}, {"tiers", QJsonArray{0.0, 1.0}}, {"claimed", false}}}};
  profile(pid).insert("liveops", states);
  // The stored 100 grows to 110, still short of 150, so any grant here could only be tier 0 or 1
  // paid a second time, which would push the balance above the expected 1010.
  pay(pid, "m1", 10);
  const auto grants = live->on_match_finished(FinishedMatch{"m1", "online", 0, 0, {FinishedSeat{pid, 1, false, 0}}});
  EXPECT_TRUE(grants.value(pid).isEmpty()) << "tiers 0 and 1 are not paid again";
  EXPECT_EQ(json::i64(profile(pid), "coins"), 1010);
}

TEST_F(LiveOpsProgress, MissionRewardWaitingForAnItemIsGivenOnceTheItemExists) {
  QJsonObject camp = event("camp");
  camp.insert("event_type", "COMPETITIVE");
  camp.insert("missions", QJsonArray{QJsonObject{{"id", "first"},
                                                 {"condition", QJsonObject{{"type", "PLAY_MATCHES"}}},
                                                 {"reward", QJsonObject{{"item_ids", QJsonArray{"crown"}}}}}});
  serve({}, QJsonArray{camp});
  start();
  const QString pid = player();
  // The mission completes, yet no grant is reported, as nothing has reached the player; the reward
  // is kept in the mission's pending_rewards.
  EXPECT_TRUE(live->on_match_finished(FinishedMatch{"m1", "online", 0, 0, {FinishedSeat{pid, 2, false, 0}}})
                  .value(pid)
                  .isEmpty());
  EXPECT_EQ(state(pid, "camp")
                .value("missions")
                .toObject()
                .value("first")
                .toObject()
                .value("pending_rewards")
                .toArray()
                .size(),
            1);
  // A pending reward marks the state for recovery, and tick tries it again without another match.
  EXPECT_TRUE(server::LiveOpsLifecycle::needs_recovery(state(pid, "camp")));
  server::LiveOpsLifecycle::tick(*live);
  EXPECT_FALSE(profile(pid).value("inventory").toObject().contains("crown")) << "still missing: nothing given";

  // The same campaign is served again, now with the item in the catalogue; the player's state,
  // with its pending reward, carries over.
  serve({sale_item("crown", 10)}, QJsonArray{camp});
  server::LiveOpsLifecycle::tick(*live);
  EXPECT_TRUE(profile(pid).value("inventory").toObject().contains("crown"));
  EXPECT_TRUE(profile(pid).value("reward_receipts").toObject().contains("mission:camp:first:1"));
  EXPECT_FALSE(server::LiveOpsLifecycle::needs_recovery(state(pid, "camp")));
}

}  // namespace
}  // namespace zbk::test

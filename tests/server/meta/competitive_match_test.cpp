// Rated settlement through the hub over loopback: a queue match played by the
// real rules moves both ratings and the board, a season gone under a running
// match still pays out unrated, and a staked match without an open season
// starts unrated.
#include <gtest/gtest.h>

#include "server/competitive_beside.h"
#include "server/match_fixture.h"
#include "server/profile_edits.h"
#include "server/rules_driver.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Plays every seat's turns by the rules until each seat has its result.
bool play_to_results(MatchFixture& f, const QString& match_id, std::vector<QJsonObject>* results) {
  RulesDriver driver;
  // An empty entry means the seat has nothing new to act on: it starts that way and returns to it
  // after each request sent.
  std::vector<QJsonObject> state(f.seats.size());
  std::vector<int> arm(f.seats.size(), -1);
  // Emptiness is how the loop tells that a result is still missing, so whatever the caller left in
  // the vector has to go first.
  results->assign(f.seats.size(), QJsonObject());
  // The bound makes a match that doesn't settle end in a false return instead of hanging the test.
  for (int round = 0; round < 4000; ++round) {
    bool all = true;
    for (size_t i = 0; i < f.seats.size(); ++i) {
      WsClient& ws = *f.seats[i].ws;
      for (const QJsonObject& m : ws.inbox) {
        const QString type = m.value("type").toString();
        // Messages of other matches, or with no match_id, are skipped here and then lost when the
        // inbox is cleared, so a caller can't wait for them afterwards.
        if (m.value("match_id").toString() != match_id) continue;
        // The arm is read from match_start alone and kept for the whole match; -1 stands until
        // that message arrives.
        if (type == "match_start") arm[i] = m.value("arm").toInt();
        // Later messages overwrite earlier ones, so a seat with several waiting acts on the newest
        // position.
        if (type == "match_start" || type == "events") state[i] = m.value("state").toObject();
        if (type == "match_result") (*results)[i] = m;
      }
      // Without this, the next round would read the same events again, restore a position already
      // answered and send a second request for it.
      ws.inbox.clear();
      all = all && !(*results)[i].isEmpty();
    }
    if (all) return true;
    for (size_t i = 0; i < f.seats.size(); ++i) {
      const QJsonObject request = driver.next(state[i], arm[i], match_id);
      // The state is kept when the driver has nothing to send, so the seat is asked again next
      // round.
      if (request.isEmpty()) continue;
      f.seats[i].ws->send(request);
      state[i] = QJsonObject();  // the next one waits for the answer
    }
    // A human pace: no move comes sooner than fair play allows.
    MatchFixture::pump_io();
    f.h.step(150);
  }
  return false;
}

}  // namespace

TEST(CompetitiveMatch, RankedQueueMatchMovesBothRatingsAndTheBoard) {
  MatchFixture f(QJsonObject{{"table_countdown_ms", 100}}, false);
  ASSERT_TRUE(f.ok);
  f.join("rank-0");
  f.join("rank-1");
  for (int i = 0; i < 2; ++i)
    f.send(i, QJsonObject{{"type", "queue_join"}, {"players", 2}, {"pieces", 3}, {"stake", 500}});
  ASSERT_TRUE(f.until([&] { return f.host().match_of_player(f.seats[0].player_id) != nullptr; }, 400, 20));
  server::ServerMatch* m = f.host().match_of_player(f.seats[0].player_id);
  ASSERT_TRUE(m->ranked);
  // Copied while the match is running: everything after the play goes by the id, and m is not read
  // again.
  const QString id = m->id;
  std::vector<QJsonObject> results;
  ASSERT_TRUE(play_to_results(f, id, &results));

  // Holds for two seats: if seat 0 has rank 2, winner is 1 and loser is 0.
  const int winner = results[0].value("rank").toInt() == 1 ? 0 : 1;
  const int loser = 1 - winner;
  const QJsonObject won = results[static_cast<size_t>(winner)].value("competitive_result").toObject();
  const QJsonObject lost = results[static_cast<size_t>(loser)].value("competitive_result").toObject();
  EXPECT_TRUE(won.value("ranked").toBool());
  EXPECT_EQ(won.value("match_id").toString(), id);
  EXPECT_GT(won.value("rating_delta").toDouble(), 0.0);
  EXPECT_LT(lost.value("rating_delta").toDouble(), 0.0);
  EXPECT_EQ(won.value("xp_delta").toInt(), 50);
  EXPECT_EQ(lost.value("xp_delta").toInt(), 20);
  // These two are the sole rated players on the board, so their places must be exactly 1 and 2.
  EXPECT_EQ(json::get_path(won, {"positions", "world"}).toInt(), 1);
  EXPECT_EQ(json::get_path(lost, {"positions", "world"}).toInt(), 2);
  EXPECT_EQ(f.store().competitive_receipt(id).value("kind").toString(), "match");

  f.send(loser, QJsonObject{{"type", "leaderboard"}, {"scope", "global"}});
  const QJsonObject board = f.wait(loser, "leaderboard");
  const QJsonArray rows = board.value("rows").toArray();
  ASSERT_EQ(rows.size(), 2) << json::compact(board).toStdString();
  EXPECT_EQ(rows[0].toObject().value("player_id").toString(), f.seats[static_cast<size_t>(winner)].player_id);
  EXPECT_EQ(rows[1].toObject().value("player_id").toString(), f.seats[static_cast<size_t>(loser)].player_id);
  EXPECT_GT(rows[0].toObject().value("rating").toDouble(), 1500.0);
  EXPECT_LT(rows[1].toObject().value("rating").toDouble(), 1500.0);
}

TEST(CompetitiveMatch, SeasonRemovedUnderARunningRankedMatchIsSettledUnratedOnce) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("gone-0", 3000);
  f.join("gone-1", 3000);
  // With these values scripted, the single play_turn(0) below is enough for seat 0 to win.
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->ranked);
  const QString id = m->id;
  // The season disappears while the match runs.
  QJsonObject state = f.store().competitive_state();
  // Just the season keys are replaced. active_matches is carried over from the state read above,
  // so the running match stays registered, and its absence at the end shows that settlement
  // removed it.
  state.insert("seasons", QJsonArray());
  state.insert("active_season", "");
  ASSERT_TRUE(f.store().commit_competitive({}, state, QJsonObject{{"id", "test-removal"}, {"kind", "config"}}));

  f.play_turn(0, id);
  const QJsonObject r = f.wait(0, "match_result");
  ASSERT_FALSE(r.isEmpty());
  // The delta is net of the stake: 3000 at the join plus 1000 gives the 4000 checked next.
  EXPECT_EQ(r.value("coins_delta").toInt(), 1000);
  EXPECT_EQ(f.coins(0), 4000);
  const QJsonObject cr = r.value("competitive_result").toObject();
  // The default of true makes a missing field fail the check instead of passing as unrated.
  EXPECT_FALSE(cr.value("ranked").toBool(true));
  EXPECT_EQ(cr.value("rating_delta").toDouble(), 0.0);
  // Losing the season costs the rating change but not the experience: 50 is what the winner of a
  // rated match gets too.
  EXPECT_EQ(cr.value("xp_delta").toInt(), 50);
  const QJsonObject* p = f.store().find(f.seats[0].player_id);
  EXPECT_EQ(json::i64(p->value("general_stats").toObject(), "matches"), 1);
  EXPECT_FALSE(f.store().competitive_state().value("active_matches").toObject().contains(id));
  // Further beats give a repeated settlement the chance to show itself; the log count must still
  // be 1 afterwards.
  for (int i = 0; i < 3; ++i) f.h.step(2100);
  EXPECT_EQ(f.log_count("competitive_result_unranked invalid_season " + id), 1);
  EXPECT_EQ(f.log_count("competitive_result_failed invalid_season"), 0);
}

TEST(CompetitiveMatch, StakedPrivateMatchAfterTheSeasonEndedStartsUnratedAndSettles) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("late-0", 3000);
  f.join("late-1", 3000);
  f.script->forced = {6, 6};
  server::CompetitiveSystem* cs = f.h.server->competitive();
  // Five seconds past the end, set before the match starts, so the season is still the active one
  // in the state but already expired.
  f.h.clock.set_unix(json::real(cs->season(), "end_at") + 5);
  const QString season = cs->state().value("active_season").toString();
  server::ServerMatch* m = f.start(500, 1, "private");
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->ranked);
  // The default is true, so this also fails if the match was not registered at all.
  EXPECT_FALSE(json::boolean(cs->state().value("active_matches").toObject().value(m->id).toObject(), "ranked", true));
  // Nothing rated holds the expired season: the housekeeping beat rotates it.
  f.h.step(2100);
  EXPECT_NE(cs->state().value("active_season").toString(), season);
  // The match is finished after the rotation, so it settles under a different season from the one
  // it started in.
  f.play_turn(0, m->id);
  const QJsonObject r = f.wait(0, "match_result");
  ASSERT_FALSE(r.isEmpty());
  EXPECT_EQ(r.value("coins_delta").toInt(), 500);
  EXPECT_FALSE(r.value("competitive").toBool(true));
  EXPECT_FALSE(r.value("competitive_result").toObject().value("ranked").toBool(true));
}

TEST(CompetitiveMatch, SpeedDisconnectsAndReportsReachFairPlay) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("fp-0");
  f.join("fp-1");
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  // The report names an arm, not a player. In this two-seat match arm 2 is seat 1's, whose id the
  // filed report must contain.
  f.send(0, QJsonObject{{"type", "report"}, {"match_id", m->id}, {"reason", "cheat"}, {"target_arm", 2}});
  ASSERT_FALSE(f.wait(0, "report_ack").isEmpty());
  f.settle_sockets();
  EXPECT_TRUE(f.file("fairplay/reports.jsonl").contains(f.seats[1].player_id.toUtf8()));
  EXPECT_TRUE(f.file("fairplay/review_queue.jsonl").contains("player_report"));
  // The socket is closed with no message to leave, and the server notices in its own time, hence
  // the polling for the count.
  f.seats[1].ws->ws.close();
  ASSERT_TRUE(f.until([&] { return json::i64(*f.store().find(f.seats[1].player_id), "disconnects_today") == 1; }));
}

namespace {

// A folder as an earlier build left it: entries taken and the matches recorded active
// under {players, entry, mode, created} with the receipt "start:" + id.
QStringList old_registrations(const QString& dir, const QStringList& match_ids, int seats_each) {
  ManualClock clock;
  server::ServerStore s(dir, &clock);
  const auto competitive = test::competitive_beside(s);
  QStringList players;
  QJsonObject patches;
  QJsonObject active;
  for (const QString& id : match_ids) {
    QJsonArray seated;
    for (int i = 0; i < seats_each; ++i) {
      const QString pid =
          s.create_profile(QStringLiteral("%1-%2").arg(id).arg(i), "Ana", 1, "PT").value("player_id").toString();
      QJsonObject* p = &zbk::test::edited(s, pid);
      const qint64 coins = json::i64(*p, "coins");
      p->insert("coins", coins - 100);
      // The profile already holds the new balance and coins the one before it, so 1000 and 900
      // make a row of -100.
      s.record_coins(*p, coins, "match_entry", "entry:" + id, QJsonObject{{"match_id", id}});
      patches.insert(pid, *p);
      seated.append(pid);
      players.append(pid);
    }
    active.insert(id, QJsonObject{{"players", seated}, {"entry", 100}, {"mode", "online"}, {"created", 1.0}});
  }
  QJsonObject state = s.competitive_state();
  state.insert("active_matches", active);
  // One commit covers all the matches, under a receipt named after the first: "start:Mold1" for
  // Mold1 and Mold2. The id list must not be empty.
  EXPECT_TRUE(s.commit_competitive(patches, state, QJsonObject{{"id", "start:" + match_ids[0]}, {"kind", "start"}}));
  EXPECT_TRUE(s.save_now());
  // Players come match by match: with two matches of two seats, 0 and 1 belong to the first, 2 and
  // 3 to the second.
  return players;
}

}  // namespace

TEST(CompetitiveRestart, RegistrationsOfAnEarlierBuildAreRefundedAtTheFirstStartSkippingADeletedPlayer) {
  QTemporaryDir dir;
  const QStringList players = old_registrations(dir.path(), {"Mold1", "Mold2"}, 2);
  {
    ManualClock clock;
    server::ServerStore s(dir.path(), &clock);
    // Player 3 is the second seat of Mold2, which leaves that match with one player to refund and
    // one gone.
    s.mark_deleted(players[3]);
    s.remove_profile(players[3]);
    ASSERT_TRUE(s.save_now());
  }
  {
    ServerHarness h(dir.path());
    ASSERT_EQ(h.start(), server::StartResult::OK);
    for (int i = 0; i < 3; ++i) {
      const QJsonObject* p = h.server->store().find(players[i]);
      ASSERT_NE(p, nullptr);
      // The entry had brought the balance to 900; the refund of 100 restores it.
      EXPECT_EQ(json::i64(*p, "coins"), 1000) << i;
      const QString mid = i < 2 ? "Mold1" : "Mold2";
      EXPECT_EQ(
          json::i64(test::ledger_rows(h.server->store(), players[i]).value("server_cancel:" + mid).toObject(), "delta"),
          100);
    }
    // Mold2 must be cleared as well, although one of its players could not be refunded.
    EXPECT_TRUE(h.server->store().competitive_state().value("active_matches").toObject().isEmpty());
  }
  // The second start finds nothing left to refund.
  ServerHarness again(dir.path());
  ASSERT_EQ(again.start(), server::StartResult::OK);
  // A repeated refund would show here as 1100.
  EXPECT_EQ(json::i64(*again.server->store().find(players[0]), "coins"), 1000);
}

TEST(CompetitiveRestart, AMatchThatAlreadyHoldsAPayoutRowRefusesTheStart) {
  QTemporaryDir dir;
  const QStringList players = old_registrations(dir.path(), {"Mpaid"}, 2);
  {
    ManualClock clock;
    server::ServerStore s(dir.path(), &clock);
    QJsonObject* p = &zbk::test::edited(s, players[1]);
    const qint64 coins = json::i64(*p, "coins");
    // 200 is both entries of 100 together, so this player stands at 1100, as the winner of a
    // settled match would.
    p->insert("coins", coins + 200);
    s.record_coins(*p, coins, "match_payout", "payout:Mpaid");
    ASSERT_TRUE(s.save_now());
  }
  ServerHarness h(dir.path());
  EXPECT_EQ(h.start(), server::StartResult::CANNOT_WRITE);
  // The server is destroyed first, so that the store below opens the folder after it and reads
  // what was left on disk.
  h.server.reset();
  // Nothing was refunded.
  ManualClock clock;
  server::ServerStore s(dir.path(), &clock);
  // Player 0 has no payout row, yet gets no refund either: one paid player holds back the whole
  // match.
  EXPECT_FALSE(test::ledger_rows(s, players[0]).contains("server_cancel:Mpaid"));
  // The registration stays in place, so the refused start has not discarded the record of the
  // match.
  EXPECT_TRUE(s.competitive_state().value("active_matches").toObject().contains("Mpaid"));
}

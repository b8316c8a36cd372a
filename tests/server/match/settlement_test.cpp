// Settlement over loopback: payouts by placement in one journalled commit,
// results only after the commit, the match log and its index row, retries,
// ledger conflicts, leaving, reports and rematches.
#include <gtest/gtest.h>

#include "server/match_fixture.h"
#include "server/profile_edits.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Reads the index as it is on disk. A piece that does not parse as an object adds no row, which
// covers the empty piece after a final newline.
QJsonArray index_rows(MatchFixture& f) {
  QJsonArray rows;
  for (const QByteArray& line : f.file("matches/index.jsonl").split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o)) rows.append(o);
  }
  return rows;
}

// Refuses to settle while fail is set, without calling the real hook, so the settlement it was
// given stays untouched. Clearing fail lets the next attempt through to the real commit.
struct FlakySettle : server::MatchHooks {
  using MatchHooks::MatchHooks;
  bool fail = true;
  // Counts refused and successful calls alike, so a test can tell on which step the host tried
  // again.
  int attempts = 0;
  bool settle(const server::ServerMatch& m, server::Settlement& s, QString* error) override {
    ++attempts;
    if (fail) {
      *error = "commit_failed";
      return false;
    }
    return MatchHooks::settle(m, s, error);
  }
};

// Reports success without the journalled commit, leaving the settlement open.
struct UncommittedSettle : server::MatchHooks {
  using MatchHooks::MatchHooks;
  // While false, settle returns true without calling the real hook and without setting an error;
  // the host has to notice the absent commit by itself.
  bool commit = false;
  bool settle(const server::ServerMatch& m, server::Settlement& s, QString* error) override {
    if (!commit) return true;
    return MatchHooks::settle(m, s, error);
  }
};

// Tells whether the store still lists the match as active. A failed attempt that will be retried
// must keep this entry, while a settlement or a conflict removes it.
bool registered(MatchFixture& f, const QString& match_id) {
  return f.store().competitive_state().value("active_matches").toObject().contains(match_id);
}

}  // namespace

TEST(Settlement, TwoClientsPlaySeededMatchToTheEndAndBothGetResults) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("race-0", 2000);
  f.join("race-1", 2000);
  server::ServerMatch* m = f.start(500, 2);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  // The turn goes to the seat of the acting arm: arm 0 is seat 0 and arm 2 is seat 1. The limit of
  // 200 turns keeps a match that never finishes from looping on.
  for (int turn = 0; turn < 200 && !m->finished; ++turn) f.play_turn(m->mm->state().current_arm() == 0 ? 0 : 1, id);
  ASSERT_TRUE(m->finished);
  const int winner = m->mm->state().placements.front() == 0 ? 0 : 1;
  for (int i = 0; i < 2; ++i) {
    const QJsonObject r = f.wait(i, "match_result");
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.value("rank").toInt(), i == winner ? 1 : 0);
    // The delta is net of the entry while the balance is absolute. Each seat went from 2000 to
    // 1500 at the start; the winner then receives both entries, 1500 + 1000 = 2500, which is 500
    // above where it began.
    EXPECT_EQ(r.value("coins_delta").toInteger(), i == winner ? 500 : -500);
    EXPECT_EQ(r.value("balance").toInteger(), i == winner ? 2500 : 1500);
    EXPECT_EQ(r.value("points_delta").toInt(), i == winner ? 20 : -12);
    EXPECT_TRUE(r.value("competitive").toBool());
    EXPECT_EQ(r.value("stats").toObject().value("matches").toInt(), 1);
    EXPECT_EQ(r.value("stats").toObject().value("wins_2p").toInt(), i == winner ? 1 : 0);
  }
  // The players are free for another match as soon as this one is settled, although the finished
  // match object stays with the host and is still read through m.
  EXPECT_TRUE(f.host().player_match().isEmpty());
  // The log file holds the whole match.
  const QByteArray log = f.file("matches/" + id + ".jsonl");
  EXPECT_TRUE(log.startsWith("{")) << log.left(80).constData();
  EXPECT_TRUE(log.contains("\"MATCH_END\""));
  // The log line names the winning arm, not the seat index, so a win by seat 1 appears as 2.
  EXPECT_TRUE(f.h.logs.contains(QStringLiteral("partida %1 terminou: [%2]").arg(id).arg(winner == 0 ? 0 : 2)));
}

TEST(Settlement, FourSeatsAtOneThousandPayByPlacementWithIndexRow) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 4; ++i) f.join(QStringLiteral("four-%1").arg(i), 5000);
  f.script->forced = {6, 6, 6, 6};  // arm 0 then arm 1 finish at once
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  // The entry is taken when the match starts, not when it settles: 5000 - 1000 is already gone
  // before the first roll.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.coins(i), 4000);
  f.play_turn(0, id);
  f.play_turn(1, id);
  ASSERT_TRUE(m->finished);

  // Net results of a pot of 4000: first place is paid 3000 and second 1000, so after the entry of
  // 1000 they stand at +2000 and 0. The two unplaced seats lose their entry and have rank 0.
  const qint64 deltas[4] = {2000, 0, -1000, -1000};
  const int ranks[4] = {1, 2, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const QJsonObject r = f.wait(i, "match_result");
    EXPECT_EQ(r.value("coins_delta").toInteger(), deltas[i]) << "seat " << i;
    EXPECT_EQ(r.value("rank").toInt(), ranks[i]);
    EXPECT_EQ(f.coins(i), 5000 + deltas[i]);
    const QJsonObject row = f.ledger(i).value("payout:" + id).toObject();
    // The ledger holds the gross payout, since the entry has a row of its own. Adding the entry
    // back gives 3000, 1000, 0 and 0, so even a seat that wins nothing gets a payout row.
    EXPECT_EQ(row.value("delta").toInteger(), deltas[i] + 1000);
    EXPECT_EQ(row.value("reason").toString(), "match_payout");
    EXPECT_EQ(row.value("match_id").toString(), id);
    EXPECT_EQ(f.ledger(i).value("entry:" + id).toObject().value("delta").toInteger(), -1000);
  }
  const QJsonArray rows = index_rows(f);
  ASSERT_EQ(rows.size(), 1);
  const QJsonObject row = rows[0].toObject();
  EXPECT_EQ(row.value("match_id").toString(), id);
  EXPECT_EQ(row.value("entry").toInt(), 1000);
  // Placements list the arms that finished, in order. The two arms still on the board when the
  // match ended are absent, which matches their rank of 0 in the results.
  EXPECT_EQ(row.value("placements").toArray(), (QJsonArray{0, 1}));
  EXPECT_EQ(row.value("results").toObject().value(f.seats[0].player_id).toObject().value("coins_delta").toInt(), 2000);
  EXPECT_EQ(row.value("results").toObject().value(f.seats[3].player_id).toObject().value("rank").toInt(), 0);
  EXPECT_EQ(row.value("state_hash").toString(), m->mm->state().state_hash());
  EXPECT_FALSE(f.file("matches/" + id + ".jsonl").isEmpty());
}

TEST(Settlement, FreeAndUnrankedMatchesPayNothingAndKeepStatistics) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("free-0");
  f.join("free-1");
  // Two sixes are enough because the match has one piece per seat and seat 0 finishes in its first
  // turn.
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(0, 1, "private");
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->ranked);
  // Settlement fills the public statistics a profile lacks; that is not this match counting.
  f.h.server->_ensure_public_metrics(f.seats[0].player_id);
  // Taken after the public metrics are filled in, so the comparison below fails just on changes
  // made by the match itself.
  const QJsonObject stats_before = f.store().find(f.seats[0].player_id)->value("stats").toObject();
  f.play_turn(0, m->id);
  const QJsonObject r = f.wait(0, "match_result");
  EXPECT_EQ(r.value("coins_delta").toInt(), 0);
  EXPECT_EQ(r.value("points_delta").toInt(), 0);
  EXPECT_FALSE(r.value("competitive").toBool());
  EXPECT_EQ(f.store().find(f.seats[0].player_id)->value("stats").toObject(), stats_before);
  // The default of -1 separates a missing row from a row of zero: a free match still has to write
  // its payout row, with a delta of 0.
  EXPECT_EQ(f.ledger(0).value("payout:" + m->id).toObject().value("delta").toInt(-1), 0);
}

TEST(Settlement, FailedCommitSendsNothingChangesNothingAndRetriesOnTheBeat) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("flaky-0", 3000);
  f.join("flaky-1", 3000);
  auto hooks = std::make_unique<FlakySettle>(&f.store(), nullptr, f.h.server->ratings());
  // The host takes ownership of the hooks on the next line, so the raw pointer is fetched first.
  // It stays usable for as long as the host keeps these hooks.
  FlakySettle* flaky = hooks.get();
  f.host().set_hooks(std::move(hooks));
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  // The profile messages of the match start must arrive before the inboxes are cleared. One
  // arriving later would be counted as sent by the failed settlement.
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(f.wait(i, "profile").isEmpty());
  // These are copies of the stored profiles after the entry was taken, so the later comparison
  // covers coins, ledger, statistics and every other field at once.
  const QJsonObject before0 = *f.store().find(f.seats[0].player_id);
  const QJsonObject before1 = *f.store().find(f.seats[1].player_id);
  for (int i = 0; i < 2; ++i) f.seats[static_cast<size_t>(i)].ws->inbox.clear();

  f.play_turn(0, id);
  EXPECT_FALSE(m->finished);
  // The first attempt is made as the winning turn is played. Its failure leaves the match
  // unfinished for clients and host, though the game itself is over.
  EXPECT_EQ(flaky->attempts, 1);
  // Frames do not retry; the 2 s beat does, and the same failure is logged once.
  for (int i = 0; i < 30; ++i) f.h.step(17);
  // Thirty frames of 17 ms add up to 510 ms, well short of the 2 s beat, so the count must not
  // have moved.
  EXPECT_EQ(flaky->attempts, 1);
  for (int i = 0; i < 3; ++i) f.h.step(2100);
  // Each step of 2100 ms crosses one beat: the first attempt plus three retries makes 4, while the
  // log line below stays at one.
  EXPECT_EQ(flaky->attempts, 4);
  EXPECT_EQ(f.log_count("competitive_result_failed commit_failed"), 1);

  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(f.seats[static_cast<size_t>(i)].ws->count("match_result"), 0);
    EXPECT_EQ(f.seats[static_cast<size_t>(i)].ws->count("profile"), 0);
  }
  EXPECT_EQ(*f.store().find(f.seats[0].player_id), before0);
  EXPECT_EQ(*f.store().find(f.seats[1].player_id), before1);
  EXPECT_FALSE(QFileInfo::exists(f.h.data + "/matches/" + id + ".jsonl"));
  EXPECT_TRUE(index_rows(f).isEmpty());
  // The players remain seated in the unsettled match, so they cannot be placed in another one
  // while its payout is still open.
  EXPECT_EQ(f.host().match_of_player(f.seats[0].player_id), m);

  flaky->fail = false;
  // One beat after the fault clears is enough. The winner then has 3000 - 1000 + 2000 = 4000, and
  // the index holds a single row despite five attempts.
  f.h.step(2100);
  EXPECT_TRUE(m->finished);
  EXPECT_EQ(f.wait(0, "match_result").value("coins_delta").toInt(), 1000);
  EXPECT_EQ(f.coins(0), 4000);
  EXPECT_EQ(index_rows(f).size(), 1);
}

TEST(Settlement, LedgerConflictEndsTheMatchWithoutPayoutAndQueuesAReview) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("conf-0", 3000);
  f.join("conf-1", 3000);
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  QJsonObject* p = &zbk::test::edited(f.store(), f.seats[1].player_id);
  QJsonObject ledger = p->value("economy_transactions").toObject();
  // A cancellation row for this match in one seat's ledger contradicts a payout. It sits on the
  // losing seat to show that a conflict on either side stops the whole settlement.
  ledger.insert("server_cancel:" + id, QJsonObject{{"delta", 1000}});
  p->insert("economy_transactions", ledger);
  ASSERT_TRUE(registered(f, id));
  // Read after the entry was taken, so equality at the end means that the winner was neither paid
  // nor refunded.
  const qint64 coins0 = f.coins(0);

  f.play_turn(0, id);
  // Unlike a failed commit, a conflict is final: further beats must not try again, which the
  // single conflict line in the log confirms.
  for (int i = 0; i < 3; ++i) f.h.step(2100);
  EXPECT_TRUE(m->finished);
  EXPECT_EQ(f.coins(0), coins0);
  EXPECT_FALSE(f.ledger(0).contains("payout:" + id));
  EXPECT_TRUE(f.host().player_match().isEmpty());
  EXPECT_FALSE(registered(f, id)) << "the registration is retired as by a settlement";
  EXPECT_EQ(f.log_count("economic_settlement_conflict " + id), 1);
  EXPECT_TRUE(f.file("fairplay/review_queue.jsonl").contains(id.toUtf8()));
  // The clients are told that the match closed, since there is no result to announce.
  EXPECT_EQ(f.wait(0, "match_closed").value("match_id").toString(), id);
}

// A bot's seat already paid for this match: nothing of the settlement stays for any seat, the
// human's payout, statistics and competitive record included, and the match ends as a conflict.
TEST(Settlement, ABotSeatPaidBeforeRollsTheWholeSettlementBack) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("botc-0", 3000);
  f.join("botc-1", 3000);
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  for (int i = 0; i < 2; ++i) ASSERT_FALSE(f.wait(i, "profile").isEmpty());
  {
    // The edit lives in its own block so that it is committed and gone before the snapshots are
    // taken and the match settles.
    server::ProfileEdit bot = f.store().change(f.seats[1].player_id);
    ASSERT_TRUE(bot);
    bot->insert("ai_bot", true);
    // The amount is zero on purpose: the existing row under the payout id makes the conflict, not
    // the coins in it.
    ASSERT_EQ(bot.credit(server::Currency::COINS, 0, "match_payout", "payout:" + id), server::Money::DONE);
    bot.commit();
  }
  // Both snapshots follow the seeding of the bot's row, so that row is part of the expected state
  // and anything the settlement leaves behind shows as a difference.
  const QJsonObject human_before = *f.store().find(f.seats[0].player_id);
  const QJsonObject bot_before = *f.store().find(f.seats[1].player_id);
  ASSERT_TRUE(registered(f, id));

  f.play_turn(0, id);
  for (int i = 0; i < 3; ++i) f.h.step(2100);
  EXPECT_TRUE(m->finished);
  EXPECT_EQ(*f.store().find(f.seats[0].player_id), human_before);
  EXPECT_EQ(*f.store().find(f.seats[1].player_id), bot_before);
  EXPECT_TRUE(index_rows(f).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(f.h.data + "/matches/" + id + ".jsonl"));
  // The match is retired even though nothing of its settlement was kept; otherwise it would stay
  // listed as active with no further attempt to come.
  EXPECT_FALSE(registered(f, id));
  EXPECT_EQ(f.log_count("economic_settlement_conflict " + id), 1);
  EXPECT_EQ(f.seats[0].ws->count("match_result"), 0);
  EXPECT_EQ(f.wait(0, "match_closed").value("match_id").toString(), id);
  // What the store saves is what it holds: a restart finds the human's balance equal to its ledger.
  ASSERT_TRUE(f.store().save_now());
  // 3000 less the entry of 1000. The conflict gives no refund, and the ledger agrees because it
  // has no payout row.
  EXPECT_EQ(f.coins(0), 2000);
  EXPECT_FALSE(f.ledger(0).contains("payout:" + id));
}

TEST(Settlement, MatchTheStoreRecordsCancelledEndsWithoutPayoutInsteadOfRetrying) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("cxl-0", 3000);
  f.join("cxl-1", 3000);
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  QJsonObject state = f.store().competitive_state();
  // The state is a copy of the current one with just the outcomes replaced, so the match is still
  // listed as active and the recorded cancellation is the one thing that stands against settling
  // it.
  state.insert("economic_outcomes", QJsonObject{{id, "cancelled"}});
  ASSERT_TRUE(
      f.store().commit_competitive(QJsonObject(), state, QJsonObject{{"id", "cancel-" + id}, {"kind", "cancel"}}));
  const qint64 coins0 = f.coins(0);

  f.play_turn(0, id);
  for (int i = 0; i < 3; ++i) f.h.step(2100);
  EXPECT_TRUE(m->finished);
  // No retry may be left pending. A cancelled outcome would refuse each later attempt too, and the
  // players would stay tied to this match.
  EXPECT_FALSE(m->settle_waiting);
  EXPECT_EQ(f.coins(0), coins0);
  EXPECT_FALSE(f.ledger(0).contains("payout:" + id));
  EXPECT_TRUE(f.host().player_match().isEmpty()) << "the players may start another match";
  EXPECT_FALSE(registered(f, id));
  EXPECT_EQ(f.log_count("economic_settlement_conflict " + id), 1);
  // The refusal must be classed as a conflict, not as a failed commit, because a failed commit is
  // what the beat retries.
  EXPECT_EQ(f.log_count("competitive_result_failed commit_failed"), 0);
  EXPECT_EQ(f.wait(0, "match_closed").value("match_id").toString(), id);
}

// Older profiles get their public statistics from the index once, at load (the store's
// tests); a profile that reaches a settlement without them is not counted from the history.
TEST(Settlement, OlderProfileIsNotCountedFromTheIndexWhileSettlingAndAFailedSettlementLeavesIt) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("old-0");
  f.join("old-1");
  const QString p0 = f.seats[0].player_id;
  {
    QJsonObject* p = &zbk::test::edited(f.store(), p0);
    QJsonObject st = p->value("stats").toObject();
    // Removes the public statistics, and total_earnings below, to imitate a profile that lacks
    // them, while matches stays at 1 to say that it has played before.
    for (const char* k : {"kills", "wins_2p", "wins_4p", "team_wins", "metrics_partial"}) st.remove(k);
    st.insert("matches", 1);
    p->insert("stats", st);
    p->remove("total_earnings");
  }
  // The index holds an earlier two-player win worth 100 coins for this profile. If settling read
  // it, the profile would end with two wins and 100 in earnings instead of one win and 0.
  f.store().append_jsonl(
      "matches/index.jsonl",
      QJsonObject{{"match_id", "Mold"},
                  {"entry", 100},
                  {"settings", QJsonObject{{"players", 2}}},
                  {"results", QJsonObject{{p0, QJsonObject{{"arm", 0}, {"rank", 1}, {"coins_delta", 100}}}}}});
  auto hooks = std::make_unique<FlakySettle>(&f.store(), nullptr, f.h.server->ratings());
  FlakySettle* flaky = hooks.get();
  f.host().set_hooks(std::move(hooks));
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  // Copied once the match has started and before it settles, so filling in the absent statistics
  // during the failed attempt would also show as a change.
  const QJsonObject before = *f.store().find(p0);

  f.play_turn(0, m->id);
  ASSERT_FALSE(m->finished);
  EXPECT_EQ(*f.store().find(p0), before) << "the failed settlement left the profile as it was";

  flaky->fail = false;
  f.h.step(2100);
  ASSERT_TRUE(m->finished);
  const QJsonObject* p = f.store().find(p0);
  EXPECT_EQ(json::i64(*p, "total_earnings"), 0);  // this free match adds nothing; the old row is not read
  const QJsonObject stats = p->value("stats").toObject();
  EXPECT_EQ(json::i64(stats, "wins_2p"), 1);  // this win only
  EXPECT_EQ(json::i64(stats, "kills"), 0);
  EXPECT_EQ(json::i64(stats, "wins_4p"), 0);
  // The flag tells readers that the figures do not cover the whole history: matches was already 1,
  // but the counters start from this match.
  EXPECT_TRUE(stats.value("metrics_partial").toBool()) << "its earlier match is not in the figures";
}

TEST(Settlement, HookReportingSuccessWithoutItsCommitIsAFailedAttempt) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("open-0", 3000);
  f.join("open-1", 3000);
  auto hooks = std::make_unique<UncommittedSettle>(&f.store(), nullptr, f.h.server->ratings());
  UncommittedSettle* uncommitted = hooks.get();
  f.host().set_hooks(std::move(hooks));
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  const QJsonObject before0 = *f.store().find(f.seats[0].player_id);
  // Clears any result already received, so the count of 0 below speaks for this match alone.
  f.drop(0, "match_result");

  f.play_turn(0, id);
  // The winning turn and two beats make three attempts, all reported as successful by the hook,
  // and the repeated failure is logged once.
  for (int i = 0; i < 2; ++i) f.h.step(2100);
  EXPECT_FALSE(m->finished);
  // An attempt that was not committed must not leave its settlement open in the store, and the
  // profile must be back to what it was before the turn.
  EXPECT_FALSE(f.store().settlement_open());
  EXPECT_EQ(*f.store().find(f.seats[0].player_id), before0);
  EXPECT_EQ(f.seats[0].ws->count("match_result"), 0);
  EXPECT_EQ(f.log_count("competitive_result_failed not_committed"), 1);
  EXPECT_TRUE(index_rows(f).isEmpty());
  // The match stays registered because this failure can be retried, in contrast to a ledger
  // conflict, which retires it.
  EXPECT_TRUE(registered(f, id));

  uncommitted->commit = true;
  // The next beat settles from the restored profiles, so the entry pot is paid once: 2000 + 2000 =
  // 4000.
  f.h.step(2100);
  EXPECT_TRUE(m->finished);
  EXPECT_EQ(f.wait(0, "match_result").value("coins_delta").toInt(), 1000);
  EXPECT_EQ(f.coins(0), 4000);
  EXPECT_FALSE(registered(f, id));
}

TEST(Settlement, LeaveAbandonsAnUnplacedSeatAndReportsAccuseTheRightSeats) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 3; ++i) f.join(QStringLiteral("rep-%1").arg(i));
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;

  struct Case {
    int target_arm;
    int accused;
  };
  // The reporter is on arm 0 and the others on arms 1 and 2. Naming arm 1 accuses that player
  // alone; the reporter's own arm, -1 and the empty arm 3 name no valid opponent, so both others
  // are accused.
  for (const Case& c : {Case{1, 1}, Case{0, 2}, Case{-1, 2}, Case{3, 2}}) {
    m->reports.clear();  // each case as the reporter's first report
    f.send(0, QJsonObject{{"type", "report"}, {"match_id", id}, {"reason", "cheat"}, {"target_arm", c.target_arm}});
    EXPECT_EQ(f.wait(0, "report_ack").value("match_id").toString(), id);
    const QByteArray log = m->mm->log_jsonl();
    // The log keeps the reports of the earlier cases, so the scan runs to the end and the last
    // REPORT line wins.
    const QJsonObject last = [&] {
      QJsonObject o;
      for (const QByteArray& line : log.split('\n'))
        if (line.contains("\"REPORT\"")) json::parse_object(line, &o);
      return o;
    }();
    EXPECT_EQ(last.value("data").toObject().value("details").toObject().value("accused").toArray().size(), c.accused)
        << "target arm " << c.target_arm;
  }
  // A logged-in player without a seat in the match gets an error instead of an acknowledgement.
  auto outsider = f.h.login("rep-out");
  outsider->send(QJsonObject{{"type", "report"}, {"match_id", id}});
  f.until([&] { return outsider->count("error") > 0; });
  EXPECT_EQ(outsider->take("error").value("code").toString(), "spectator_read_only");

  f.send(2, QJsonObject{{"type", "leave_match"}, {"match_id", id}});
  EXPECT_EQ(f.wait(2, "match_closed").value("match_id").toString(), id);
  // With three players the seat index equals the arm. The leaver is marked abandoned and freed for
  // other matches, while the match goes on for the two who remain.
  EXPECT_TRUE(m->mm->state().player_by_arm(2)->abandoned);
  EXPECT_EQ(f.host().match_of_player(f.seats[2].player_id), nullptr);
  EXPECT_FALSE(m->finished);
}

TEST(Settlement, RematchNeedsEveryVoteAndKeepsTheArms) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 3; ++i) f.join(QStringLiteral("again-%1").arg(i), 5000);
  f.script->forced = {6, 6, 6, 6};
  server::ServerMatch* m = f.start(100, 1);
  ASSERT_NE(m, nullptr);
  // The id is copied because a successful rematch removes the old match, after which m must not be
  // used.
  const QString old_id = m->id;
  f.play_turn(0, old_id);
  f.play_turn(1, old_id);
  ASSERT_TRUE(m->finished);
  // A spectator of the old table.
  auto watcher = f.h.login("again-watch");
  QJsonObject w;
  // The watcher's id is found by elimination: it is the one connection with a player id that is
  // none of the three seats.
  const QString watcher_id = [&] {
    for (const auto& [cid, c] : f.h.server->conns())
      if (c->player_id != f.seats[0].player_id && c->player_id != f.seats[1].player_id &&
          c->player_id != f.seats[2].player_id && !c->player_id.isEmpty())
        return c->player_id;
    return QString();
  }();
  // Watching is recorded on both sides, by viewer in the host and by match in its spectators. Both
  // entries are set here so that the removal has a real viewer to notify and clear.
  f.host().watching.insert(watcher_id, old_id);
  m->spectators.insert(watcher_id, QJsonObject());

  f.send(0, QJsonObject{{"type", "rematch_request"}, {"match_id", old_id}});
  const QJsonObject status = f.wait(1, "rematch_status");
  EXPECT_EQ(status.value("ready").toInt(), 1);
  EXPECT_EQ(status.value("needed").toInt(), 3);
  f.send(1, QJsonObject{{"type", "rematch_request"}, {"match_id", old_id}});
  f.wait(1, "rematch_status");
  // Two of three votes leave the old match in place. The status before it is consumed first, so
  // the second vote has been handled by the time of this check.
  EXPECT_NE(f.host().match(old_id), nullptr);
  // Drops the messages of the first start, so the waits below can be met just by the rematch.
  for (int i = 0; i < 3; ++i) f.drop(i, "match_start");
  f.send(2, QJsonObject{{"type", "rematch_request"}, {"match_id", old_id}});
  for (int i = 0; i < 3; ++i) {
    const QJsonObject start = f.wait(i, "match_start");
    // Each player gets the same arm as before, whatever the order of votes, and the rematch
    // carries the old entry and names the match it follows.
    EXPECT_EQ(start.value("arm").toInt(), i) << "seat " << i;
    EXPECT_EQ(start.value("rematch_of").toString(), old_id);
    EXPECT_EQ(start.value("entry").toInt(), 100);
  }
  EXPECT_EQ(f.host().match(old_id), nullptr);
  // Removing the old match must reach its spectators as well: they are told that watching ended,
  // and the host forgets them.
  f.until([&] { return watcher->count("watch_ended") > 0; });
  EXPECT_EQ(watcher->take("watch_ended").value("match_id").toString(), old_id);
  EXPECT_FALSE(f.host().watching.contains(watcher_id));

  // A match that is not finished has no rematch.
  const QString new_id = f.host().match_of_player(f.seats[0].player_id)->id;
  f.send(0, QJsonObject{{"type", "rematch_request"}, {"match_id", new_id}});
  EXPECT_EQ(f.wait(0, "error").value("code").toString(), "rematch_unavailable");
}

TEST(Settlement, RematchWithAPlayerShortOfCoinsStartsNothing) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("poor-0", 1000);
  f.join("poor-1", 1000);
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(1000, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  f.play_turn(0, id);
  ASSERT_TRUE(m->finished);  // seat 1 now holds 0 coins
  // The winner holds 2000 and could pay again, but the loser has 0 against an entry of 1000. One
  // player short of coins blocks the rematch for the table.
  f.send(0, QJsonObject{{"type", "rematch_request"}, {"match_id", id}});
  f.send(1, QJsonObject{{"type", "rematch_request"}, {"match_id", id}});
  const QJsonObject e = f.wait(0, "error");
  EXPECT_EQ(e.value("code").toString(), "insufficient_coins");
  EXPECT_EQ(e.value("match_id").toString(), id);
  EXPECT_EQ(e.value("message").toString(), "");
  // The refused rematch must leave the old match in place and start no other, so the host still
  // has exactly one.
  EXPECT_NE(f.host().match(id), nullptr);
  EXPECT_EQ(f.host().matches().size(), 1u);
}

TEST(Settlement, RematchWithAVoterSeatedElsewhereKeepsTheOldMatch) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("busy-0");
  f.join("busy-1");
  f.script->forced = {6, 6};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  f.play_turn(0, id);
  ASSERT_TRUE(m->finished);
  // A made-up viewer is enough here, because the test checks that the two watch records survive
  // and never needs a message to arrive.
  m->spectators.insert("watcher", QJsonObject());
  f.host().watching.insert("watcher", id);
  f.join("busy-2");
  // Seat 1 is free after the finished match and takes a seat with a third player, so its later
  // vote comes from someone who is already playing.
  server::ServerMatch* other = f.host().start_match({f.seats[1].player_id, f.seats[2].player_id},
                                                    QJsonObject{{"pieces", 1}}, "online", 0, QString(), true);
  ASSERT_NE(other, nullptr);

  f.drop(0, "error");
  f.send(0, QJsonObject{{"type", "rematch_request"}, {"match_id", id}});
  f.send(1, QJsonObject{{"type", "rematch_request"}, {"match_id", id}});
  const QJsonObject e = f.wait(0, "error");
  EXPECT_EQ(e.value("code").toString(), "rematch_unavailable");
  EXPECT_EQ(e.value("match_id").toString(), id);
  // The refusal has to come before anything of the old match is undone: the same object, both
  // votes and its spectator are still there, and seat 1 stays in the other match.
  ASSERT_EQ(f.host().match(id), m);
  EXPECT_EQ(m->rematch_votes.size(), 2);
  EXPECT_TRUE(m->spectators.contains("watcher"));
  EXPECT_EQ(f.host().watching.value("watcher"), id);
  EXPECT_EQ(f.host().match_of_player(f.seats[1].player_id), other);
  EXPECT_EQ(f.host().matches().size(), 2u);
}

TEST(Settlement, RematchStatusCountsOnlyTheVotesOfSeatsStillNeeded) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 3; ++i) f.join(QStringLiteral("votes-%1").arg(i));
  f.script->forced = {6, 6, 6, 6};
  server::ServerMatch* m = f.start(0, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  // Seat 2 leaves while the match is running, so it is abandoned before the finish and does not
  // count among those whose vote is needed.
  f.send(2, QJsonObject{{"type", "leave_match"}, {"match_id", id}});
  f.wait(2, "match_closed");
  f.play_turn(0, id);
  f.play_turn(1, id);
  ASSERT_TRUE(m->finished);

  // Discards earlier statuses so that the next one read is the answer to the vote of the seat that
  // left.
  f.drop(0, "rematch_status");
  f.send(2, QJsonObject{{"type", "rematch_request"}, {"match_id", id}});
  QJsonObject status = f.wait(0, "rematch_status");
  EXPECT_EQ(status.value("ready").toInt(), 0) << "the seat that left is not needed";
  EXPECT_EQ(status.value("needed").toInt(), 2);
  f.send(0, QJsonObject{{"type", "rematch_request"}, {"match_id", id}});
  status = f.wait(0, "rematch_status");
  // Just seat 0's vote counts. Counting the leaver's as well would show 2 of 2 and suggest that
  // the rematch is ready while seat 1 has not voted.
  EXPECT_EQ(status.value("ready").toInt(), 1);
  EXPECT_EQ(status.value("needed").toInt(), 2);
}

TEST(Settlement, RemovingAnOldMatchKeepsTheSeatsOfTheNextOne) {
  MatchFixture f({{"rematch_window_seconds", 60.0}});
  ASSERT_TRUE(f.ok);
  f.join("next-0");
  f.join("next-1");
  f.script->forced = {6, 6};
  server::ServerMatch* first = f.start(0, 1);
  ASSERT_NE(first, nullptr);
  const QString first_id = first->id;
  f.play_turn(0, first_id);
  ASSERT_TRUE(first->finished);
  // The second match starts inside the rematch window of the first, so the host holds both while
  // the players already belong to the second.
  server::ServerMatch* second = f.start(0, 1);
  ASSERT_NE(second, nullptr);
  second->turn_ms = 10'000'000;  // no timeouts while the window runs out
  // The deadline was set from the old turn length, so it is computed again after the change.
  // 10,000,000 ms is far beyond the 61 s stepped below.
  second->reset_deadline(f.h.clock.monotonic_ms());
  const QString second_id = second->id;
  f.h.step(61000);
  EXPECT_EQ(f.host().match(first_id), nullptr);
  // Removing the first match may release just the players still assigned to it. Erasing by player
  // id alone would unseat both from the running match.
  for (const Seat& s : f.seats) EXPECT_EQ(f.host().player_match().value(s.player_id), second_id);
}

TEST(Settlement, RegistrationIsReadBackUnderItsReceiptIdWithTheActiveMatchRecord) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("reg-0", 1000);
  f.join("reg-1", 1000);
  // The clock is moved by hand and not stepped before the match starts, so started_at can be
  // compared for exact equality below.
  const double before = f.h.clock.unix_time();
  server::ServerMatch* m = f.start(100, 1);
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  // The save has to be finished on disk before a second store opens the folder, hence the wait for
  // the writer to be idle.
  ASSERT_TRUE(f.store().save_now());
  f.store().wait_idle();

  // What a restart reads: a store of its own over the same folder.
  ManualClock clock;
  server::ServerStore disk(f.h.data, &clock);
  ASSERT_TRUE(disk.load_error().isEmpty());
  const QJsonObject receipt = disk.competitive_receipt("start-" + id);
  EXPECT_EQ(receipt.value("kind").toString(), "start");
  // The receipt is stored under the id with a dash. The colon form is a different key and must not
  // find it.
  EXPECT_TRUE(disk.competitive_receipt("start:" + id).isEmpty());
  const QJsonObject record = disk.competitive_state().value("active_matches").toObject().value(id).toObject();
  // The comparison covers the whole set of keys, so adding a field to the record or dropping one
  // fails here. QJsonObject returns its keys sorted, which fixes the order of the list.
  EXPECT_EQ(record.keys(), (QStringList{"entry", "players", "ranked", "season_id", "started_at"}));
  EXPECT_EQ(json::i64(record, "entry"), 100);
  EXPECT_EQ(record.value("players").toArray().toVariantList(), QJsonArray::fromStringList(f.ids()).toVariantList());
  EXPECT_TRUE(record.value("ranked").toBool());
  // The first season is created when the store first loads, so a match belongs to it.
  const QString season = disk.competitive_state().value("active_season").toString();
  EXPECT_FALSE(season.isEmpty());
  EXPECT_EQ(record.value("season_id").toString(), season);
  EXPECT_EQ(record.value("started_at").toDouble(), before);
}

TEST(Settlement, ARegistrationWrittenUnderTheOlderReceiptIdIsStillReadAndHonoured) {
  // A folder as earlier builds left it: the entries taken, the match recorded active under
  // {players, entry, mode, created} and the receipt "start:" + id.
  QTemporaryDir dir;
  ManualClock clock;
  const QString id = "Mold0000000000001";
  QStringList players;
  {
    // The block destroys this store before another one opens the same folder, so what follows is
    // read from disk and not from memory.
    server::ServerStore s(dir.path(), &clock);
    for (int i = 0; i < 2; ++i) {
      QJsonObject* p = &zbk::test::edited(
          s, s.create_profile(QStringLiteral("old-%1").arg(i), "Ana", 1, "PT").value("player_id").toString());
      const qint64 coins = json::i64(*p, "coins");
      p->insert("coins", coins - 100);
      // The balance from before the deduction is passed along with the already reduced profile, so
      // the ledger row can match the 100 coins taken.
      s.record_coins(*p, coins, "match_entry", "entry:" + id, QJsonObject{{"match_id", id}});
      players.append(p->value("player_id").toString());
    }
    // The commit takes the changed profiles together with the active match and the receipt, so the
    // folder has the entries and the registration they belong to.
    QJsonObject patches;
    for (const QString& pid : players) patches.insert(pid, *s.find(pid));
    QJsonObject state = s.competitive_state();
    state.insert("active_matches", QJsonObject{{id, QJsonObject{{"players", QJsonArray::fromStringList(players)},
                                                                {"entry", 100},
                                                                {"mode", "online"},
                                                                {"created", clock.unix_time()}}}});
    ASSERT_TRUE(
        s.commit_competitive(patches, state, QJsonObject{{"id", "start:" + id}, {"kind", "start"}, {"match_id", id}}));
  }
  server::ServerStore again(dir.path(), &clock);
  ASSERT_TRUE(again.load_error().isEmpty());
  EXPECT_EQ(again.competitive_receipt("start:" + id).value("kind").toString(), "start");
  const QJsonObject record = again.competitive_state().value("active_matches").toObject().value(id).toObject();
  EXPECT_EQ(json::i64(record, "entry"), 100);
  EXPECT_EQ(record.value("players").toArray().size(), 2);
  // The same id cannot be registered a second time under the newer receipt name.
  server::MatchHooks hooks(&again);
  // The id is all this match has in common with the stored one, and the refusal must leave no
  // receipt under the newer name either.
  server::ServerMatch m;
  m.id = id;
  EXPECT_FALSE(hooks.register_match(m));
  EXPECT_TRUE(again.competitive_receipt("start-" + id).isEmpty());
}

TEST(Settlement, MessagesStillHeldByAFinishedMatchGoOutOnceTheBeatsSaveIsOnDisk) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("held-0");
  f.join("held-1");
  server::ServerMatch* m = f.start();
  ASSERT_NE(m, nullptr);
  const QString id = m->id;
  const QString pid = f.seats[0].player_id;
  WsClient& ws = *f.seats[0].ws;
  // Puts a message through the settlement path of a match marked as finished. The match is looked
  // up by id on each call, and the time of finishing is the current clock, so the match is not yet
  // due for removal.
  const auto hold = [&](const QString& type) {
    server::ServerMatch* mp = f.host().match(id);
    mp->finished = true;
    mp->finished_ms = f.h.clock.monotonic_ms();
    f.host()._settlement_send(*mp, pid, QJsonObject{{"type", type}});
  };
  // Lets the writer finish and its events be delivered without stepping a frame, so the test can
  // look at the moment between the save and the sending.
  const auto settle_writer = [&] {
    f.store().drain_writer();
    pump_events();
  };
  ws.inbox.clear();

  // Lost saves send nothing and keep the message for a later beat.
  f.store().set_save_fault([] { return true; });
  hold("held_one");
  f.host().housekeeping();
  f.h.step(1);
  f.h.step(1);
  EXPECT_EQ(ws.count("held_one"), 0);
  // The failed save must leave the message queued exactly once, although two frames have passed
  // since the beat.
  EXPECT_EQ(f.host().match(id)->pending_settlement.size(), 1u);

  // The disk is back: nothing before the writer confirmed, then the message once, even with a
  // second beat (and a message held after the save was queued) while the save was in flight.
  f.store().set_save_fault({});
  f.host().housekeeping();
  // Held after the save for held_one was queued, so that save cannot vouch for it. The second beat
  // comes while the first save is in flight and must not cause held_one to be sent twice.
  hold("held_two");
  f.host().housekeeping();
  settle_writer();
  EXPECT_EQ(ws.count("held_one"), 0) << "sent before the frame heard the writer";
  // The confirmation is acted on in a frame: the writer was already done before this step, yet the
  // message goes out just from here.
  f.h.step(1);
  f.until([&] { return ws.count("held_one") > 0; });
  EXPECT_EQ(ws.count("held_one"), 1);
  EXPECT_EQ(ws.count("held_two"), 0) << "not held when that save was queued";
  // A further beat queues a save that covers held_two. It is then sent once, held_one is not
  // repeated, and nothing stays pending.
  f.host().housekeeping();
  f.until([&] { return ws.count("held_two") > 0; });
  EXPECT_EQ(ws.count("held_one"), 1);
  EXPECT_EQ(ws.count("held_two"), 1);
  EXPECT_TRUE(f.host().match(id)->pending_settlement.empty());
}

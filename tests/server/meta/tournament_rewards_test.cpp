/*
 * Runs small finals to their podium on a test server and checks what the reward step leaves in the
 * profile, the inbox, the record and the client's messages. A podium is reached either by a played
 * match or by a walkover, when the other finalist already sits in another match. The record's
 * rewards_done map is what the tests keep coming back to: it holds a receipt id or "skipped" per
 * podium player, and a player without an entry is still owed. Countdown and retry depend on the
 * fixture's clock, so the order of later() calls around each check matters.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/profile_edits.h"
#include "tournament_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// A final of two played to the end; the podium is set and the rewards were tried.
struct PlayedFinal {
  QString id;
  QString champion;
  QString runner_up;
};

// before_result runs after the match has started and before it is won, the one moment when a
// caller can change state under a running final. The podium is read through the same record
// reference once the result is in.
PlayedFinal play_final(TournamentFixture& f, const std::function<void()>& before_result = {}) {
  PlayedFinal out;
  // A bracket of 4 has a single round, so R1T1 is already the final.
  out.id = f.drawn(2, 4);
  // The table counts down for 10 s; its match_id can be read only after that.
  f.later(10);
  server::TournamentRecord& t = f.rec(out.id);
  const QString match_id = t.tables["R1T1"].match_id;
  if (before_result) before_result();
  f.win_match(match_id);
  f.settle_sockets();
  out.champion = t.podium.value("champion").toString();
  out.runner_up = t.podium.value("runner_up").toString();
  return out;
}

// The profile must exist, because the lookup is dereferenced directly.
qint64 total_xp(TournamentFixture& f, const QString& pid) {
  return json::i64(f.store().find(pid)->value("progression").toObject(), "total_xp");
}

// A profile without the key gives an empty object, so no trophies and a missing field look the
// same here.
QJsonObject trophies(TournamentFixture& f, const QString& pid) {
  return f.store().find(pid)->value("tournament_trophies").toObject();
}

// A final won by walkover (player 1 is busy at another table, player 0 is
// champion alone) whose reward the store refuses: an open settlement blocks
// every commit until it is rolled back.
struct BlockedFinal {
  // champion and other are places 0 and 1 of the drawn table, not fixture seats; the draw decides
  // which player gets which.
  QString id, champion, other;
};

// Returns through a pointer because gtest's ASSERT macros need a void function. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE, otherwise they would go on with a half-filled struct.
void finish_with_blocked_reward(TournamentFixture& f, BlockedFinal* b) {
  // The third player stays out of the draw and is the opponent in the side match that keeps the
  // other finalist busy.
  f.players(3);
  b->id = f.drawn(2, 4);
  server::TournamentRecord& t = f.rec(b->id);
  b->champion = TournamentBracket::find(t.bracket, "R1T1")->players[0];
  b->other = TournamentBracket::find(t.bracket, "R1T1")->players[1];
  ASSERT_NE(f.host().start_match({b->other, f.pid(2)}, QJsonObject{{"players", 2}, {"pieces", 1}}, "online", 0),
            nullptr);
  // Must be open before the clock moves: walkover, podium and first reward attempt all fall within
  // the next ten seconds.
  ASSERT_TRUE(f.store().begin_settlement("blocking"));
  f.later(10);
  ASSERT_EQ(t.status, "FINISHED");
  // The tournament finishes even though the reward failed; the empty map is what marks it as still
  // owed.
  ASSERT_TRUE(t.rewards_done.isEmpty());
}

}  // namespace

TEST(TournamentRewards, HeldForAnInboxClientAndCreditedForAnOlderOne) {
  // Rewards far above what the match itself earns, so either shows in the total.
  TournamentFixture f(QJsonObject{{"tournament_champion_item", "frame_gold"},
                                  {"tournament_xp_champion", 900000},
                                  {"tournament_xp_runner_up", 700000}});
  ASSERT_TRUE(f.ok);
  f.h.server->admin().apply(
      QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "frame_gold"}, {"category", "frame"}}}}});
  f.players(2);
  qint64 xp_before[2];
  for (int i = 0; i < 2; ++i) {
    QJsonObject* p = &zbk::test::edited(f.store(), f.pid(i));
    QJsonObject launch = p->value("launch").toObject();
    // Player 0 runs a client with the claim inbox, player 1 an older one.
    launch.insert("app_version", i == 0 ? "0.4.66" : "0.4.50");
    p->insert("launch", launch);
    // Taken before the final, so later totals also contain what the match itself earned. That is
    // why the checks below use bounds and not exact sums.
    xp_before[i] = total_xp(f, f.pid(i));
  }
  // Whoever wins, each place is checked against its player's client.
  const PlayedFinal fin = play_final(f);
  ASSERT_FALSE(fin.runner_up.isEmpty());
  const server::TournamentRecord& t = f.rec(fin.id);
  EXPECT_EQ(t.rewards_done.value(fin.champion).toString(), "tournament_reward:" + fin.id + ":" + fin.champion);
  EXPECT_EQ(t.rewards_done.size(), 2);
  for (const QString& pid : {fin.champion, fin.runner_up}) {
    const bool champion = pid == fin.champion;
    // Held follows the seat and not the place: one run covers a held champion with a credited
    // runner-up, or the reverse, depending on who wins.
    const bool held = pid == f.pid(0);
    const qint64 xp = champion ? 900000 : 700000;
    SCOPED_TRACE((champion ? "champion " : "runner-up ") + std::string(held ? "held" : "credited"));
    const int i = f.index_of(pid);
    // The trophy is at once either way.
    EXPECT_EQ(trophies(f, pid), (QJsonObject{{"gold", champion ? 1 : 0}, {"silver", champion ? 0 : 1}}));
    if (held) {
      // Leaves room for the match's own XP, yet stays far below the 700000 or 900000 a credited
      // reward would add.
      EXPECT_LT(total_xp(f, pid), xp_before[i] + 1000);
    } else {
      EXPECT_GE(total_xp(f, pid), xp_before[i] + xp);
    }
    const QJsonObject inbox = f.store().find(pid)->value("reward_inbox").toObject();
    const QString receipt = "tournament_reward:" + fin.id + ":" + pid;
    // The inbox is keyed by the same receipt id that rewards_done stores, so a held reward counts
    // as done for the tournament although it is not yet claimed.
    EXPECT_EQ(inbox.contains(receipt), held);
    if (held) {
      const QJsonObject e = inbox.value(receipt).toObject();
      EXPECT_EQ(e.value("kind").toString(), "TOURNAMENT");
      EXPECT_EQ(e.value("group").toString(), "tournament:" + fin.id);
      EXPECT_EQ(e.value("reward").toObject().value("xp").toInteger(), xp);
      EXPECT_EQ(e.value("reward").toObject().value("item_ids").toArray().size(), champion ? 1 : 0);
      EXPECT_EQ(e.value("name").toObject().value("pt").toString(), "Copa");
    }
    // A held champion has the item only inside the inbox entry; the runner-up gets none on either
    // path.
    const bool item_now = champion && !held;
    EXPECT_EQ(f.store().find(pid)->value("inventory").toObject().contains("frame_gold"), item_now);
    const QJsonObject granted = f.wait(i, "reward_granted");
    EXPECT_EQ(granted.value("event").toString(), "tournament:" + fin.id);
    EXPECT_EQ(granted.value("pending").toBool(), held);
    const QJsonArray texts = granted.value("rewards").toArray();
    EXPECT_EQ(texts[0].toString(), champion ? "troféu de ouro" : "troféu de prata");
    EXPECT_EQ(texts[1].toString(), QStringLiteral("%1 XP").arg(xp));
    // The public card shows the counters as stored.
    EXPECT_EQ(f.store().public_profile(*f.store().find(pid)).value("tournament_trophies").toObject(), trophies(f, pid));
  }
}

TEST(TournamentRewards, AFailedCommitIsRetriedOnTheBeatAndPaysOnce) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  BlockedFinal b;
  ASSERT_NO_FATAL_FAILURE(finish_with_blocked_reward(f, &b));
  const QString id = b.id, champion = b.champion;
  server::TournamentRecord& t = f.rec(id);
  EXPECT_FALSE(f.store().find(champion)->contains("tournament_trophies"));
  // The store takes commits again; the retry waits for the 2 s beat, not the next frames.
  f.store().rollback_settlement();
  for (int i = 0; i < 5; ++i) f.h.step(17);
  EXPECT_TRUE(t.rewards_done.isEmpty());
  // 2.5 s is longer than the beat, so at least one retry falls inside each such step.
  f.later(2.5);
  EXPECT_EQ(t.rewards_done.value(champion).toString(), "tournament_reward:" + id + ":" + champion);
  // Further beats must find the receipt in rewards_done and leave both the gold counter and the
  // audit trail at one.
  for (int i = 0; i < 3; ++i) f.later(2.5);
  EXPECT_EQ(trophies(f, champion).value("gold").toInteger(), 1);
  EXPECT_EQ(f.audit_events(id).count("reward"), 1);
}

TEST(TournamentRewards, ARestartBetweenTheCommitAndTheRecordSaveDoesNotPayAgain) {
  QTemporaryDir dir;
  QString id, champion;
  qint64 xp = 0;
  {
    TournamentFixture f;
    ASSERT_TRUE(f.ok);
    f.players(3);
    id = f.drawn(2, 4);
    server::TournamentRecord& t = f.rec(id);
    champion = TournamentBracket::find(t.bracket, "R1T1")->players[0];
    const QString other = TournamentBracket::find(t.bracket, "R1T1")->players[1];
    ASSERT_NE(f.host().start_match({other, f.pid(2)}, QJsonObject{{"players", 2}, {"pieces", 1}}, "online", 0),
              nullptr);
    f.later(10);
    ASSERT_EQ(t.rewards_done.size(), 1);
    // Read after the reward was paid, so an equal total at the end means the second attempt added
    // nothing.
    xp = total_xp(f, champion);
    // Stopped before the file is edited, since a running server could save its own record over the
    // change.
    f.h.server->stop();
    // The record file as it was before the save that followed the commit.
    const QString path = f.h.data + "/tournaments/" + id + ".json";
    QByteArray bytes;
    ASSERT_TRUE(read_file(path, &bytes));
    QJsonObject record = QJsonDocument::fromJson(bytes).object();
    record.insert("rewards_done", QJsonObject());
    ASSERT_TRUE(write_file_atomic(path, QJsonDocument(record).toJson()));
    // Destroys the old server and its records. The reference t is dead from here on, so the record
    // is looked up again below.
    f.h.server.reset();
    ASSERT_EQ(f.h.start(), server::StartResult::OK);
    server::TournamentRecord& again = *f.h.server->tournaments()->find(id);
    EXPECT_TRUE(again.rewards_done.isEmpty());
    f.later(2.5);
    EXPECT_EQ(again.rewards_done.value(champion).toString(), "tournament_reward:" + id + ":" + champion);
    EXPECT_EQ(trophies(f, champion).value("gold").toInteger(), 1);
    EXPECT_EQ(total_xp(f, champion), xp);
  }
}

TEST(TournamentRewards, APodiumPlaceWithoutProfileCountsAsDoneAndIsSavedOnce) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  BlockedFinal b;
  ASSERT_NO_FATAL_FAILURE(finish_with_blocked_reward(f, &b));
  const QString id = b.id, champion = b.champion, other = b.other;
  server::TournamentRecord& t = f.rec(id);
  // The account is deleted before the retry.
  f.store().rollback_settlement();
  f.store().remove_profile(champion);
  f.later(2.5);
  EXPECT_EQ(t.rewards_done.value(champion).toString(), "skipped");
  // Done: no more saves of the record, no more pushes.
  const QString path = f.h.data + "/tournaments/" + id + ".json";
  // Read after the "skipped" mark is in place; a later save that changed the record would show as
  // different bytes.
  QByteArray before;
  ASSERT_TRUE(read_file(path, &before));
  // Clears the updates sent so far, so the final count covers only the three idle beats.
  f.drop(f.index_of(other), "tournament_update");
  for (int i = 0; i < 3; ++i) f.later(2.5);
  QByteArray after;
  ASSERT_TRUE(read_file(path, &after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(f.ws(f.index_of(other)).count("tournament_update"), 0);
}

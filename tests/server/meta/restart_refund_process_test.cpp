// Matches cut off by a stop of the real server process are refunded at the
// next start, once: after SIGKILL with two registered matches, after a clean
// stop with queue and private matches running, and never after the result is
// on disk. Then the end-to-end road: a rated queue match over real sockets.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include "core/clock.h"
#include "server/live_server.h"
#include "server/store/server_store.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Keeps the data folder, the port and the URL in one place while server processes come and go, so
// a restart finds the files the stopped or killed run left behind. The port is picked by its
// member initializer, before the constructor body builds the URL from it. The temporary folder
// goes when the test ends.
struct Folder {
  QTemporaryDir dir;
  QString data;
  int port = ServerHarness::free_port();
  QString url;
  explicit Folder(const QJsonObject& config = {}) {
    data = dir.path() + "/data";
    ensure_folder(data, 0700);
    QJsonObject c{{"load_test_matches", true}, {"table_countdown_ms", 200}};
    // Inserting over the defaults lets a test replace them: the end-to-end test passes
    // load_test_matches as false, which overwrites the true above and leaves the 200 ms countdown
    // alone.
    for (auto it = config.begin(); it != config.end(); ++it) c.insert(it.key(), it.value());
    write_file_atomic(data + "/server_config.json", json::compact(c));
    url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);
  }
  // Both readers parse the file anew on each call, so they show what is on disk and not what a
  // running server holds in memory. The tests call them once the process has ended.
  QJsonObject profiles() { return read_object(data + "/profiles.json"); }
  QJsonObject state() { return read_object(data + "/competitive_state.json"); }
  // Starts and stops the server once, as an operator restart would.
  bool restart() {
    // Refunds are expected from the start and read from the files after the stop. A false return
    // means the server never came up, so callers assert it before they look at balances.
    LiveServer p;
    if (!p.start(data, port)) return false;
    p.stop();
    return true;
  }
};

// Gives the whole ledger ids, match id included, so a test can check both how many refunds there
// are and which match they belong to. A profile with no ledger gives an empty list.
QStringList refund_rows(const QJsonObject& profile) {
  QStringList out;
  const QJsonObject ledger = profile.value("economy_transactions").toObject();
  for (auto it = ledger.begin(); it != ledger.end(); ++it)
    if (it.key().startsWith("server_cancel:")) out.append(it.key());
  return out;
}

// Both seats send the identical table, with a first in the player list. The tests that call this
// keep load_test_matches on in the config.
void load_table(Player& a, Player& b, qint64 entry) {
  const QJsonObject table{
      {"type", "load_match_start"}, {"players", QJsonArray{a.player_id, b.player_id}}, {"entry", entry}, {"pieces", 1}};
  a.ws.send(table);
  b.ws.send(table);
}

}  // namespace

// The two tables take different entries, 100 and 250, so a refund of the wrong table's amount
// would leave a balance other than 1000.
TEST(RestartRefund, TwoMatchesCutBySigkillAreRefundedOnceAndNeverSettle) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  Folder f;
  QStringList matches;
  QHash<QString, QString> match_of;
  {
    // Declared before the players, so at the end of this block the sockets are destroyed first and
    // the server object last.
    LiveServer run;
    ASSERT_TRUE(run.start(f.data, f.port)) << run.out.toStdString();
    std::vector<std::unique_ptr<Player>> ps;
    for (int i = 0; i < 4; ++i) {
      ps.push_back(std::make_unique<Player>(f.url, QStringLiteral("cut-%1").arg(i)));
      ASSERT_TRUE(ps.back()->sign_in());
    }
    load_table(*ps[0], *ps[1], 100);
    load_table(*ps[2], *ps[3], 250);
    for (auto& p : ps) {
      // All four players must hear the start before the kill; otherwise a match might not be
      // registered yet and there would be nothing to refund.
      ASSERT_FALSE(p->wait("match_start").isEmpty()) << run.out.toStdString();
      match_of.insert(p->player_id, p->match_id);
      // Two players share each match id, so four starts must leave exactly two ids here, which is
      // asserted after the block.
      if (!matches.contains(p->match_id)) matches.append(p->match_id);
    }
    run.kill();
  }
  ASSERT_EQ(matches.size(), 2);
  ASSERT_TRUE(f.restart());
  const QJsonObject first = f.profiles();
  ASSERT_EQ(first.size(), 4);
  for (auto it = first.begin(); it != first.end(); ++it) {
    const QJsonObject p = it.value().toObject();
    EXPECT_EQ(json::i64(p, "coins"), 1000) << it.key().toStdString();
    EXPECT_EQ(ledger_sum(p), json::i64(p, "coins"));
    // Comparing with a one-entry list checks three things at once: a refund exists, there is just
    // one, and it names this player's own match.
    EXPECT_EQ(refund_rows(p), QStringList{"server_cancel:" + match_of.value(it.key())});
    const QJsonObject row =
        p.value("economy_transactions").toObject().value("server_cancel:" + match_of.value(it.key())).toObject();
    EXPECT_EQ(row.value("reason").toString(), "server_cancel_refund");
  }
  const QJsonObject state = f.state();
  // The match has to leave the active list and also stay known as cancelled: the first leaves
  // nothing to refund again, the second keeps its end on record for the settlement tried below.
  EXPECT_TRUE(state.value("active_matches").toObject().isEmpty());
  for (const QString& m : matches)
    EXPECT_EQ(state.value("economic_outcomes").toObject().value(m).toString(), "cancelled");

  // A later settlement of either is refused.
  {
    // The test opens the same folder in its own process, which it may do only because the server
    // has stopped. The block closes this store again before the next restart, and the clock is
    // declared first because the store keeps a pointer to it.
    ManualClock clock;
    server::ServerStore store(f.data, &clock);
    ASSERT_TRUE(store.load_error().isEmpty());
    server::CompetitiveSystem competitive(&store);
    for (const QString& m : matches) {
      QJsonArray entries;
      int rank = 1;
      // The hash has no fixed order, so either player may get rank 1. That doesn't matter here,
      // since the settlement must be refused whoever won.
      for (auto it = match_of.cbegin(); it != match_of.cend(); ++it)
        if (it.value() == m)
          entries.append(QJsonObject{{"player_id", it.key()}, {"rank", rank++}, {"abandoned", false}});
      EXPECT_EQ(competitive.settle(m, entries, true).value("error").toString(), "settlement_conflict");
    }
  }
  // A second restart refunds nothing more.
  ASSERT_TRUE(f.restart());
  const QJsonObject second = f.profiles();
  for (auto it = second.begin(); it != second.end(); ++it) {
    // Balance and row count are both needed: ledger ids are unique keys, so a second refund
    // written under the same id would still show one row and be seen only in the coins.
    EXPECT_EQ(json::i64(it.value().toObject(), "coins"), 1000);
    EXPECT_EQ(refund_rows(it.value().toObject()).size(), 1);
  }
}

TEST(RestartRefund, AKillAfterTheResultIsOnDiskPaysOnceAndRefundsNothing) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  Folder f;
  QString match_id;
  {
    LiveServer run;
    ASSERT_TRUE(run.start(f.data, f.port)) << run.out.toStdString();
    Player a(f.url, "paid-a"), b(f.url, "paid-b");
    ASSERT_TRUE(a.sign_in() && b.sign_in());
    load_table(a, b, 100);
    ASSERT_FALSE(a.wait("match_start").isEmpty());
    // The match must be played to its result before the kill; cut any earlier, it would be a
    // refund case like the test above.
    ASSERT_TRUE(play_out({&a, &b})) << run.out.toStdString();
    match_id = a.match_id;
    run.kill();  // the result is only sent once its journal is durable
  }
  ASSERT_TRUE(f.restart());
  const QJsonObject profiles = f.profiles();
  qint64 total = 0;
  for (auto it = profiles.begin(); it != profiles.end(); ++it) {
    const QJsonObject p = it.value().toObject();
    // Winner and loser both carry a payout row for the match, so this holds for every profile in
    // the file.
    EXPECT_TRUE(p.value("economy_transactions").toObject().contains("payout:" + match_id));
    EXPECT_TRUE(refund_rows(p).isEmpty());
    EXPECT_EQ(ledger_sum(p), json::i64(p, "coins"));
    total += json::i64(p, "coins");
  }
  // Two players with 1000 each paid 100 into the table and the payout handed it out again, so the
  // sum stays 2000. Refunding both entries on top would make it 2200.
  EXPECT_EQ(total, 2000);
  EXPECT_EQ(f.state().value("economic_outcomes").toObject().value(match_id).toString(), "settled");
}

// Here the server gets to shut down in order, unlike the kill above, yet the matches still running
// must not be lost. Players 0 and 1 meet through the queue, 2 and 3 in a private room, all for
// 500.
TEST(RestartRefund, ACleanStopWithQueueAndPrivateMatchesRunningRefundsAtTheNextStart) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  Folder f;
  QStringList ids;
  {
    LiveServer run;
    ASSERT_TRUE(run.start(f.data, f.port)) << run.out.toStdString();
    std::vector<std::unique_ptr<Player>> ps;
    for (int i = 0; i < 4; ++i) {
      ps.push_back(std::make_unique<Player>(f.url, QStringLiteral("stop-%1").arg(i)));
      ASSERT_TRUE(ps.back()->sign_in());
    }
    for (int i = 0; i < 2; ++i)
      ps[i]->ws.send(QJsonObject{{"type", "queue_join"}, {"players", 2}, {"pieces", 3}, {"stake", 500}});
    ps[2]->ws.send(QJsonObject{{"type", "room_create"}, {"entry", 500}, {"players", 2}, {"pieces", 3}});
    // The room code is known only from the server's answer, and the guest can't join without it.
    const QString code = ps[2]->wait("room_update").value("room").toObject().value("code").toString();
    ASSERT_FALSE(code.isEmpty());
    ps[3]->ws.send(QJsonObject{{"type", "room_join"}, {"code", code}});
    // Host and guest use separate sockets, so their messages may arrive in any order. Waiting for
    // the guest's update makes sure the seat is taken before the host asks to start.
    ASSERT_FALSE(ps[3]->wait("room_update").isEmpty());
    ps[2]->ws.send(QJsonObject{{"type", "room_start"}, {"code", code}});
    for (auto& p : ps) {
      ASSERT_FALSE(p->wait("match_start").isEmpty()) << p->install.toStdString() << run.out.toStdString();
      ids.append(p->player_id);
    }
    run.stop();
  }
  // The stop saved the debited balances; the next start gives them back.
  for (const QString& id : ids) EXPECT_LT(json::i64(f.profiles().value(id).toObject(), "coins"), 1000);
  ASSERT_TRUE(f.restart());
  for (const QString& id : ids) {
    const QJsonObject p = f.profiles().value(id).toObject();
    // Each balance went from 1000 to 500 with the stake and must be back at 1000, by one refund
    // row and with a ledger that adds up to the same.
    EXPECT_EQ(json::i64(p, "coins"), 1000) << id.toStdString();
    EXPECT_EQ(refund_rows(p).size(), 1);
    EXPECT_EQ(ledger_sum(p), 1000);
  }
}

TEST(RestartRefund, EndToEndRatedQueueMatchThenAStakedPrivateMatchCutAtItsStart) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  Folder f(QJsonObject{{"load_test_matches", false}});
  QString pa, pb;
  qint64 coins_a = 0, coins_b = 0;
  {
    LiveServer run;
    ASSERT_TRUE(run.start(f.data, f.port)) << run.out.toStdString();
    Player a(f.url, "e2e-a"), b(f.url, "e2e-b");
    ASSERT_TRUE(a.sign_in() && b.sign_in());
    pa = a.player_id;
    pb = b.player_id;
    for (Player* p : {&a, &b})
      p->ws.send(QJsonObject{{"type", "queue_join"}, {"players", 2}, {"pieces", 3}, {"stake", 500}});
    ASSERT_FALSE(a.wait("match_start").isEmpty()) << run.out.toStdString();
    ASSERT_TRUE(play_out({&a, &b})) << run.out.toStdString();
    Player& winner = a.result.value("rank").toInt() == 1 ? a : b;
    // Compares addresses, so the loser is whichever of the two objects the winner reference does
    // not name.
    Player& loser = &winner == &a ? b : a;
    EXPECT_GT(winner.result.value("competitive_result").toObject().value("rating_delta").toDouble(), 0.0);
    EXPECT_LT(loser.result.value("competitive_result").toObject().value("rating_delta").toDouble(), 0.0);
    // Both players ask, so the board has to show the same order to the winner and to the loser.
    for (Player* p : {&a, &b}) {
      p->ws.send(QJsonObject{{"type", "leaderboard"}, {"scope", "global"}});
      const QJsonObject board = p->wait("leaderboard", 60000);
      const QJsonArray rows = board.value("rows").toArray();
      ASSERT_EQ(rows.size(), 2) << QJsonDocument(board).toJson().toStdString() << run.out.toStdString();
      EXPECT_EQ(rows[0].toObject().value("player_id").toString(), winner.player_id);
      EXPECT_GT(rows[0].toObject().value("rating").toDouble(), 1500.0);
      EXPECT_EQ(rows[1].toObject().value("player_id").toString(), loser.player_id);
      EXPECT_LT(rows[1].toObject().value("rating").toDouble(), 1500.0);
    }
    // Taken after the payout and before the private table takes its entry: this is the balance
    // each restart below must bring back.
    coins_a = a.result.value("balance").toInteger();
    coins_b = b.result.value("balance").toInteger();

    // A staked private table, cut right after its start.
    a.match_id.clear();
    b.match_id.clear();
    a.ws.send(QJsonObject{{"type", "room_create"}, {"entry", 500}, {"players", 2}, {"pieces", 3}});
    const QString code = a.wait("room_update", 60000).value("room").toObject().value("code").toString();
    b.ws.send(QJsonObject{{"type", "room_join"}, {"code", code}});
    ASSERT_FALSE(b.wait("room_update", 60000).isEmpty()) << run.out.toStdString();
    a.ws.send(QJsonObject{{"type", "room_start"}, {"code", code}});
    ASSERT_FALSE(a.wait("match_start").isEmpty()) << run.out.toStdString();
    run.kill();
  }
  // The first start has to return the private table's 500, the second has to change nothing. The
  // finished queue match must stay paid through both.
  for (int restart = 1; restart <= 2; ++restart) {
    ASSERT_TRUE(f.restart());
    const QJsonObject profiles = f.profiles();
    EXPECT_EQ(json::i64(profiles.value(pa).toObject(), "coins"), coins_a) << "restart " << restart;
    EXPECT_EQ(json::i64(profiles.value(pb).toObject(), "coins"), coins_b) << "restart " << restart;
    EXPECT_EQ(ledger_sum(profiles.value(pa).toObject()), coins_a);
  }
}

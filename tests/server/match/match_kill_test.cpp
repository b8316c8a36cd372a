// The real process killed with SIGKILL after a match's registration commit and
// before its settlement: after a restart every balance matches its ledger and
// the entry came back.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QWebSocket>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/live_server.h"
#include "server/server_harness.h"

using namespace zbk;

// Starts the server program as a child process, signs two guests in over WebSocket and lets them
// start a match with an entry of 100. The process is killed as soon as both hold their start
// message, then started again on the same data folder and stopped. Everything after that is read
// from the JSON files, so the checks see only what reached the disk. The match id taken in the
// first run is the key that ties the ledger rows and the competitive state together.
TEST(MatchKill, KilledBetweenRegistrationAndSettlementRestartsWithBalancesMatchingLedgers) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  ensure_folder(data, 0700);
  // Written before the first start because the load start used below is switched on here; both
  // runs read the same folder.
  write_file_atomic(data + "/server_config.json", R"({"load_test_matches": true})");
  const int port = test::ServerHarness::free_port();
  const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);

  // Declared outside the first block because the ledger keys checked after the restart are built
  // from it.
  QString match_id;
  {
    test::LiveServer run;
    ASSERT_TRUE(run.start(data, port)) << run.out.toStdString();
    test::WsClient a(url), b(url);
    ASSERT_TRUE(test::wait_real([&] { return a.open() && b.open(); }));
    a.send(test::hello("kill-a"));
    b.send(test::hello("kill-b"));
    ASSERT_TRUE(test::wait_real([&] { return a.count("welcome") && b.count("welcome"); }));
    const QString pa = a.take("welcome").value("player_id").toString();
    const QString pb = b.take("welcome").value("player_id").toString();
    const QJsonObject table{
        {"type", "load_match_start"}, {"players", QJsonArray{pa, pb}}, {"entry", 100}, {"pieces", 1}};
    // Both players must ask for the same table on their own connections; with one request alone no
    // match would start and the wait below would run out.
    a.send(table);
    b.send(table);
    ASSERT_TRUE(test::wait_real([&] { return a.count("match_start") && b.count("match_start"); }))
        << run.out.toStdString();
    match_id = a.take("match_start").value("match_id").toString();
    run.kill();
  }
  {
    test::LiveServer again;
    ASSERT_TRUE(again.start(data, port)) << again.out.toStdString();
    again.stop();
  }
  QByteArray bytes;
  ASSERT_TRUE(read_file(data + "/profiles.json", &bytes));
  QJsonObject profiles;
  ASSERT_TRUE(json::parse_object(bytes, &profiles));
  ASSERT_EQ(profiles.size(), 2);
  for (auto it = profiles.begin(); it != profiles.end(); ++it) {
    const QJsonObject p = it.value().toObject();
    const QJsonObject ledger = p.value("economy_transactions").toObject();
    qint64 sum = 0;
    // The entry and its refund cancel out (-100 + 100), so the remaining rows alone must add up to
    // the coins.
    for (auto row = ledger.begin(); row != ledger.end(); ++row) sum += json::i64(row.value().toObject(), "delta");
    EXPECT_EQ(sum, json::i64(p, "coins")) << it.key().toStdString();
    // The registration commit made the entry durable together with its row.
    EXPECT_EQ(json::i64(ledger.value("entry:" + match_id).toObject(), "delta"), -100);
  }
  // The restart refunded the cut match and retired its registration.
  ASSERT_FALSE(match_id.isEmpty());
  QByteArray state_bytes;
  ASSERT_TRUE(read_file(data + "/competitive_state.json", &state_bytes));
  QJsonObject state;
  ASSERT_TRUE(json::parse_object(state_bytes, &state));
  EXPECT_FALSE(state.value("active_matches").toObject().contains(match_id));
  EXPECT_EQ(state.value("economic_outcomes").toObject().value(match_id).toString(), "cancelled");
  for (auto it = profiles.begin(); it != profiles.end(); ++it)
    EXPECT_EQ(json::i64(it.value()
                            .toObject()
                            .value("economy_transactions")
                            .toObject()
                            .value("server_cancel:" + match_id)
                            .toObject(),
                        "delta"),
              100);
}

// The competitive layer in the real server process, over real WebSocket
// clients: the operator's rule file, forced placement, the first season, and
// the refusal to start on a damaged state.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "core/atomic_file.h"
#include "server/server_harness.h"
#include "support/server_process.h"

using namespace zbk;

namespace {

// The competitive profile a new guest sees on a server started with `operator_file` ("" for none).
QJsonObject first_profile(const QByteArray& operator_file) {
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  ensure_folder(data, 0700);
  // The rule file has to be in the data folder before the process starts, since nothing tells the
  // running server about it afterwards.
  if (!operator_file.isEmpty()) {
    EXPECT_TRUE(write_file_atomic(data + "/competitive_config.json", operator_file));
  }
  test::ServerProcess server;
  if (!server.start(data)) {
    ADD_FAILURE() << "server did not start";
    return {};
  }
  test::WsClient c(server.url());
  QElapsedTimer t;
  // One 20 second budget covers the connection, the welcome and the profile reply together,
  // because the timer is not restarted between them.
  t.start();
  // A wait also ends when the socket closes; take then yields an empty object, which the welcome
  // check below relies on.
  auto wait_for = [&](const QString& type) {
    while (t.elapsed() < 20000 && c.count(type) == 0 && !c.closed) test::spin_events(20);
    return c.take(type);
  };
  while (t.elapsed() < 20000 && !c.open()) test::spin_events(20);
  c.send(test::hello("install-e2e"));
  if (wait_for("welcome").isEmpty()) {
    ADD_FAILURE() << "no welcome";
    return {};
  }
  c.send({{"type", "competitive_profile"}});
  return wait_for("competitive_profile").value("data").toObject();
}

}  // namespace

TEST(CompetitiveProcess, OperatorRulesReachTheProfileAndPlacementStaysOne) {
  const QJsonObject plain = first_profile("");
  // The rating without a rule file is the baseline for the unknown-key case at the end.
  const double packaged = plain.value("rating").toObject().value("rating").toDouble();
  EXPECT_EQ(plain.value("rating").toObject().value("season").toObject().value("name").toString(), "Temporada 1");
  EXPECT_EQ(plain.value("rating").toObject().value("placement_matches").toInt(), 1);

  const QJsonObject tuned = first_profile(R"({"initial_rating": 1234, "placement_matches": 5,
                                             "minimum_matches_for_leaderboard": 9})");
  EXPECT_EQ(tuned.value("rating").toObject().value("rating").toDouble(), 1234.0);
  // The file asks for 5 placement matches and the profile still says 1, while initial_rating from
  // the same file does arrive.
  EXPECT_EQ(tuned.value("rating").toObject().value("placement_matches").toInt(), 1);
  EXPECT_EQ(tuned.value("rating").toObject().value("league").toString(), "Em colocação");

  // The known key is valid here, so a rating back at the baseline shows that one unknown key
  // discards the whole file.
  const QJsonObject unknown = first_profile(R"({"initial_rating": 1234, "unknown_key": 1})");
  EXPECT_EQ(unknown.value("rating").toObject().value("rating").toDouble(), packaged);
}

TEST(CompetitiveProcess, CorruptStateRefusesStartAndIsLeftUntouched) {
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  ensure_folder(data, 0700);
  // This parses as JSON, so the refusal has to come from its content: no season in the list and no
  // active one named.
  const QByteArray content = R"({"version":1,"seasons":[],"active_season":""})";
  ASSERT_TRUE(write_file_atomic(data + "/competitive_state.json", content));
  QProcess proc;
  proc.start(qEnvironmentVariable("ZBK_SERVER_BIN"),
             {"--server", QStringLiteral("--port=%1").arg(test::ServerHarness::free_port()), "--data=" + data});
  ASSERT_TRUE(proc.waitForFinished(20000));
  // A crash would also end the process; a normal exit with code 1 tells a deliberate refusal from
  // it.
  EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(proc.exitCode(), 1);
  QByteArray after;
  ASSERT_TRUE(read_file(data + "/competitive_state.json", &after));
  EXPECT_EQ(after, content);
  EXPECT_FALSE(QFileInfo::exists(data + "/competitive_migration_v1.json"));
}

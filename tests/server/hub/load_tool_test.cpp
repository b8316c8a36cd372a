// The load tool end to end, once and small: seeded accounts, clubs and events are
// read by the real process, the accounts sign in, play whole matches with the
// rules engine while some ask for boards, and the figures print.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebSocket>

#include "core/atomic_file.h"
#include "server/server_harness.h"

using namespace zbk;

// Runs the load tool as a separate process against one real server, with the seeded folder, the
// credentials file and the port tying the stages together. Seeding comes first because the server
// is started on the folder it fills, and the credentials it writes are what later stages sign in
// with. A hand-written WebSocket session then checks the seeded event, after which the tool plays
// matches, floods and signs in a crowd against the same running server. Results are judged by exit
// codes and by matching the printed reports, so a change to the report's wording can fail the
// test.
TEST(LoadTool, SeedsAccountsPlaysMatchesToTheEndAndPrintsItsFigures) {
  const QString tool = QStringLiteral(ZBK_BINARY_DIR) + "/tools/load/zbk_load";
  if (!QFileInfo::exists(tool)) GTEST_SKIP() << "zbk_load not built";
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  const QString creds = dir.path() + "/credentials.json";
  // The folder has to exist before the config is written into it, and the config has to be there
  // before the server starts on it.
  ensure_folder(data, 0700);
  write_file_atomic(data + "/server_config.json", R"({"load_test_matches": true})");

  QProcess seed;
  seed.start(tool, {"seed", "--data=" + data, "--accounts=20", "--clubs=3", "--events=2", "--out=" + creds});
  ASSERT_TRUE(seed.waitForFinished(60000));
  ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
  // The file holds sign-in tokens, so neither the group nor others may read it.
  EXPECT_EQ(QFile(creds).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  QByteArray bytes;
  ASSERT_TRUE(read_file(creds, &bytes));
  const QJsonArray accounts = QJsonDocument::fromJson(bytes).array();
  ASSERT_EQ(accounts.size(), 20);
  // Every club holds members, and each member's credentials name its club.
  ASSERT_TRUE(read_file(data + "/clubs.json", &bytes));
  const QJsonObject clubs = QJsonDocument::fromJson(bytes).object();
  ASSERT_EQ(clubs.size(), 3);
  int members = 0;
  for (const QJsonValue& v : accounts)
    if (!v.toObject().value("club").toString().isEmpty()) {
      ++members;
      EXPECT_TRUE(clubs.contains(v.toObject().value("club").toString()));
    }
  int listed = 0;
  for (const QJsonValue& c : clubs) listed += c.toObject().value("members").toArray().size();
  // Counted from both sides: accounts whose credentials name a club, and members listed in the
  // clubs file. A member missing from either side makes the totals differ.
  EXPECT_EQ(members, listed);
  EXPECT_GE(members, 3);

  const int port = test::ServerHarness::free_port();
  QProcess server;
  // Both output streams are merged, so the address line is found whichever one it is printed on.
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start(qEnvironmentVariable("ZBK_SERVER_BIN"),
               {"--server", QStringLiteral("--port=%1").arg(port), "--data=" + data});
  ASSERT_TRUE(server.waitForStarted(10000));
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (!out.contains("ws://0.0.0.0:") && t.elapsed() < 30000 && server.state() == QProcess::Running) {
    // Waits in slices of 100 ms, so that a server that exits early or passes the 30 seconds is
    // noticed soon.
    server.waitForReadyRead(100);
    // Appended rather than replaced, since the address line may arrive in pieces.
    out += server.readAll();
  }

  // The server runs the seeded events on the seeded progress: an account's ranking shows the
  // participants.
  {
    const QJsonObject me = accounts.at(0).toObject();
    QWebSocket ws;
    QList<QJsonObject> inbox;
    QObject::connect(&ws, &QWebSocket::textMessageReceived,
                     [&inbox](const QString& t) { inbox << QJsonDocument::fromJson(t.toUtf8()).object(); });
    ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    // Returns the oldest message of the type, or an empty object after 20 seconds. Messages stay
    // in the inbox, so one that arrived before the call is found as well, and asking twice for a
    // type gives the same message.
    const auto await_type = [&inbox](const QString& type) {
      QElapsedTimer w;
      w.start();
      while (w.elapsed() < 20000) {
        for (const QJsonObject& m : inbox)
          if (m.value("type").toString() == type) return m;
        // Events run only between scans, so the inbox does not grow while the loop above walks it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      }
      return QJsonObject();
    };
    QElapsedTimer w;
    w.start();
    while (ws.state() != QAbstractSocket::ConnectedState && w.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const auto send = [&ws](const QJsonObject& o) {
      ws.sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    };
    // The ids and the token come from the seeded credentials, so this signs in as the first seeded
    // account.
    send({{"type", "hello"},
          {"v", 1},
          {"client_version", "1.0.0"},
          {"install_id", me.value("install_id")},
          {"player_id", me.value("player_id")},
          {"token", me.value("token")}});
    // An empty object means that the wait ran out.
    ASSERT_FALSE(await_type("welcome").isEmpty());
    send({{"type", "liveops_ranking"}, {"event_id", "load-cup-1"}});
    const QJsonObject ranking = await_type("liveops_ranking");
    EXPECT_FALSE(ranking.contains("error")) << QJsonDocument(ranking).toJson().toStdString();
    // One row for each of the 20 seeded accounts.
    EXPECT_EQ(ranking.value("rows").toArray().size(), 20) << QJsonDocument(ranking).toJson().toStdString();
    ws.close();
  }

  QProcess load;
  // The numbers fit together: 2 matches of 4 seats take exactly the 8 connections.
  load.start(tool, {"run", QStringLiteral("--url=ws://127.0.0.1:%1/").arg(port), "--credentials=" + creds,
                    "--connections=8", "--matches=2", "--seats=4", "--pieces=1", "--think-ms=60", "--max-seconds=240",
                    "--settle-ms=0", "--data=" + data, QStringLiteral("--pid=%1").arg(server.processId()),
                    "--board-requests-per-second=20", "--board-share=100", "--threads=2"});
  // Waits 300 seconds, longer than the 240 given to the tool, so that the tool's own limit comes
  // first and it can still print its report.
  ASSERT_TRUE(load.waitForFinished(300000));
  const QString report = QString::fromUtf8(load.readAllStandardOutput());
  EXPECT_EQ(load.exitCode(), 0) << report.toStdString() << load.readAllStandardError().toStdString();
  EXPECT_TRUE(report.contains("2 started, 2 finished")) << report.toStdString();
  EXPECT_TRUE(report.contains("round trip: p50")) << report.toStdString();
  EXPECT_TRUE(report.contains("server frame: p50")) << report.toStdString();
  EXPECT_TRUE(report.contains("server memory: resident")) << report.toStdString();
  EXPECT_TRUE(report.contains("2 event loops")) << report.toStdString();
  EXPECT_TRUE(report.contains("writer lag (oldest queued item, every 2 s): p99")) << report.toStdString();
  // Every board request answered, none refused, each kind of board asked for.
  const QRegularExpressionMatch boards =
      QRegularExpression(R"(boards: (\d+) requests .* (\d+) answered \((\d+) refused\))").match(report);
  ASSERT_TRUE(boards.hasMatch()) << report.toStdString();
  // The groups are requests, answered and refused: "boards: 40 requests ... 40 answered (0
  // refused)" gives 40, 40 and 0. Without this check, a run that asked for no boards would pass
  // the two comparisons below.
  EXPECT_GT(boards.captured(1).toInt(), 0);
  EXPECT_EQ(boards.captured(2), boards.captured(1)) << report.toStdString();
  EXPECT_EQ(boards.captured(3), "0") << report.toStdString();
  for (const char* kind : {"weekly board", "leaderboard", "club list", "club board"}) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("  %1: p50 .* over (\\d+)").arg(kind)).match(report);
    // The captured number is the one after the last " over " on that kind's line, so "  club list:
    // p50 ... over 12" gives 12. It must be above zero, or that kind was not measured.
    ASSERT_TRUE(m.hasMatch()) << kind << "\n" << report.toStdString();
    EXPECT_GT(m.captured(1).toInt(), 0) << kind;
  }

  // The memory run: large client-chosen match ids below the rate limit, then the figures.
  QProcess flood;
  flood.start(
      tool, {"flood", QStringLiteral("--url=ws://127.0.0.1:%1/").arg(port), "--credentials=" + creds, "--connections=4",
             "--seconds=1", "--per-second=5", "--id-bytes=20000", QStringLiteral("--pid=%1").arg(server.processId())});
  ASSERT_TRUE(flood.waitForFinished(120000));
  const QString flood_report = QString::fromUtf8(flood.readAllStandardOutput());
  EXPECT_EQ(flood.exitCode(), 0) << flood_report.toStdString() << flood.readAllStandardError().toStdString();
  EXPECT_TRUE(flood_report.contains("server memory: resident before")) << flood_report.toStdString();
  // The server has to outlive the flood, as the crowd below signs in to the same process.
  EXPECT_EQ(server.state(), QProcess::Running);

  // A crowd at once, every connection opened together: the rate from the first open to the last
  // welcome, the welcome's wait and the frames that covered it.
  QProcess crowd;
  // With no matches to play, the run is about the sign-in alone, and all 8 connections must get
  // through it.
  crowd.start(tool, {"run", QStringLiteral("--url=ws://127.0.0.1:%1/").arg(port), "--credentials=" + creds,
                     "--connections=8", "--matches=0", "--sign-in-batch=all", "--settle-ms=0", "--data=" + data,
                     QStringLiteral("--pid=%1").arg(server.processId())});
  ASSERT_TRUE(crowd.waitForFinished(120000));
  const QString crowd_report = QString::fromUtf8(crowd.readAllStandardOutput());
  EXPECT_EQ(crowd.exitCode(), 0) << crowd_report.toStdString() << crowd.readAllStandardError().toStdString();
  EXPECT_TRUE(crowd_report.contains("signed in: 8 of 8 connections")) << crowd_report.toStdString();
  EXPECT_TRUE(crowd_report.contains("all at once")) << crowd_report.toStdString();
  EXPECT_TRUE(crowd_report.contains("welcome wait: p50")) << crowd_report.toStdString();
  EXPECT_TRUE(crowd_report.contains("server frame over the sign-in: p99")) << crowd_report.toStdString();

  // A remote address is refused before anything is opened.
  QProcess remote;
  // The address is from a block reserved for documentation, so no real host is meant. Exit code 2
  // sets the refusal apart from a normal end, and the short wait fits a tool that does not try to
  // connect.
  remote.start(tool, {"run", "--url=ws://192.0.2.1:8910/", "--credentials=" + creds, "--connections=1"});
  ASSERT_TRUE(remote.waitForFinished(10000));
  EXPECT_EQ(remote.exitCode(), 2);

  server.terminate();
  // Lets the server finish before its QProcess and then the temporary folder are destroyed, in the
  // reverse order of their declaration.
  server.waitForFinished(20000);
}

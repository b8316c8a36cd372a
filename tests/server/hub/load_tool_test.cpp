// The load tool end to end, once and small: seeded accounts sign in to the real
// process, play whole matches with the rules engine, and the figures print.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "core/atomic_file.h"
#include "server/server_harness.h"

using namespace zbk;

TEST(LoadTool, SeedsAccountsPlaysMatchesToTheEndAndPrintsItsFigures) {
  const QString tool = QStringLiteral(ZBK_BINARY_DIR) + "/tools/load/zbk_load";
  if (!QFileInfo::exists(tool)) GTEST_SKIP() << "zbk_load not built";
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  const QString creds = dir.path() + "/credentials.json";
  ensure_folder(data, 0700);
  write_file_atomic(data + "/server_config.json", R"({"load_test_matches": true})");

  QProcess seed;
  seed.start(tool, {"seed", "--data=" + data, "--accounts=8", "--out=" + creds});
  ASSERT_TRUE(seed.waitForFinished(60000));
  ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
  EXPECT_EQ(QFile(creds).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

  const int port = test::ServerHarness::free_port();
  QProcess server;
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start(qEnvironmentVariable("ZBK_SERVER_BIN"),
               {"--server", QStringLiteral("--port=%1").arg(port), "--data=" + data});
  ASSERT_TRUE(server.waitForStarted(10000));
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (!out.contains("ws://0.0.0.0:") && t.elapsed() < 30000 && server.state() == QProcess::Running) {
    server.waitForReadyRead(100);
    out += server.readAll();
  }

  QProcess load;
  load.start(tool, {"run", QStringLiteral("--url=ws://127.0.0.1:%1/").arg(port), "--credentials=" + creds,
                    "--connections=8", "--matches=2", "--seats=4", "--pieces=1", "--think-ms=60", "--max-seconds=240",
                    "--settle-ms=0", "--data=" + data, QStringLiteral("--pid=%1").arg(server.processId())});
  ASSERT_TRUE(load.waitForFinished(300000));
  const QString report = QString::fromUtf8(load.readAllStandardOutput());
  EXPECT_EQ(load.exitCode(), 0) << report.toStdString() << load.readAllStandardError().toStdString();
  EXPECT_TRUE(report.contains("2 started, 2 finished")) << report.toStdString();
  EXPECT_TRUE(report.contains("round trip: p50")) << report.toStdString();
  EXPECT_TRUE(report.contains("server frame: p50")) << report.toStdString();
  EXPECT_TRUE(report.contains("server memory: resident")) << report.toStdString();

  // The memory run: large client-chosen match ids below the rate limit, then the figures.
  QProcess flood;
  flood.start(
      tool, {"flood", QStringLiteral("--url=ws://127.0.0.1:%1/").arg(port), "--credentials=" + creds, "--connections=4",
             "--seconds=1", "--per-second=5", "--id-bytes=20000", QStringLiteral("--pid=%1").arg(server.processId())});
  ASSERT_TRUE(flood.waitForFinished(120000));
  const QString flood_report = QString::fromUtf8(flood.readAllStandardOutput());
  EXPECT_EQ(flood.exitCode(), 0) << flood_report.toStdString() << flood.readAllStandardError().toStdString();
  EXPECT_TRUE(flood_report.contains("server memory: resident before")) << flood_report.toStdString();
  EXPECT_EQ(server.state(), QProcess::Running);

  // A crowd at once, every connection opened together: the rate from the first open to the last
  // welcome, the welcome's wait and the frames that covered it.
  QProcess crowd;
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
  remote.start(tool, {"run", "--url=ws://192.0.2.1:8910/", "--credentials=" + creds, "--connections=1"});
  ASSERT_TRUE(remote.waitForFinished(10000));
  EXPECT_EQ(remote.exitCode(), 2);

  server.terminate();
  server.waitForFinished(20000);
}

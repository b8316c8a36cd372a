// The developer match tool plays one online match on the real client screen
// against the real server process, with a scripted second guest in the same
// two-seat queue: both sides get their result, the tool ends with its rank,
// and the hashes the screen's requests carried never differed from the
// server's (no "state_mismatch" incident).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "server/live_server.h"

using namespace zbk;
using namespace zbk::test;

namespace {

QString match_tool() {
  return QStringLiteral(ZBK_BINARY_DIR) + "/tools/match/zbk_match";
}

QStringList incident_kinds(const QString& data) {
  QStringList out;
  QFile f(data + "/fairplay/incidents.jsonl");
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o)) out << o.value("kind").toString();
  }
  return out;
}

}  // namespace

TEST(OnlineClientTool, PlaysAQueuedMatchOnTheScreenToItsResult) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  if (!QFile::exists(match_tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  QTemporaryDir dir;
  const QString data = dir.path() + "/server";
  ensure_folder(data, 0700);
  const int port = ServerHarness::free_port();
  const QString url = QStringLiteral("ws://127.0.0.1:%1").arg(port);
  LiveServer server;
  ASSERT_TRUE(server.start(data, port)) << server.out.toStdString();

  QProcess tool;
  tool.setProcessChannelMode(QProcess::SeparateChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  tool.setProcessEnvironment(env);
  tool.start(match_tool(), {"--server=" + url, "--queue=2", "--pieces=3", "--autoplay", "--speed=8",
                            "--max-seconds=600", "--data=" + dir.path() + "/client"});
  ASSERT_TRUE(tool.waitForStarted(10000));

  Player other(url + "/", "tool-peer");
  ASSERT_TRUE(other.sign_in());
  other.ws.send(QJsonObject{{"type", "queue_join"}, {"players", 2}, {"pieces", 3}});
  QByteArray out;
  const bool played = play_out({&other}, 600000);
  EXPECT_TRUE(played) << "the peer got no result";
  ASSERT_TRUE(wait_real([&] { return tool.state() == QProcess::NotRunning; }, 60000));
  out = tool.readAllStandardOutput();
  const QStringList lines = QString::fromUtf8(out).trimmed().split('\n');
  ASSERT_EQ(tool.exitCode(), 0) << lines.join('\n').right(3000).toStdString()
                                << QString::fromUtf8(tool.readAllStandardError()).right(3000).toStdString();
  int results = 0, rank = -1;
  qint64 balance = -1;
  for (const QString& line : lines) {
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
    if (o.value("notice").toString() != "match_result") continue;
    results += 1;
    rank = o.value("data").toObject().value("rank").toInt();
    balance = o.value("data").toObject().value("balance").toInteger(-1);
    EXPECT_EQ(o.value("data").toObject().value("match_id"), other.result.value("match_id"));
  }
  EXPECT_EQ(results, 1);
  EXPECT_EQ(lines.last(), QStringLiteral("match_end rank=%1").arg(rank));
  // The client's store took the balance the result carried.
  const QJsonObject saved = read_object(dir.path() + "/client/settings.json");
  EXPECT_GE(balance, 0);
  EXPECT_EQ(saved.value("coins").toInteger(), balance);
  EXPECT_FALSE(incident_kinds(data).contains("state_mismatch")) << incident_kinds(data).join(',').toStdString();
  server.stop();
}

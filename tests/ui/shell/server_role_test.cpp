// The one program in its server role: no client service starts, so its
// standard output stays one JSON object per line from start to stop.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the program named by ZBK_CLIENT_BIN as a child process with --server and a data folder of
// its own, gathers its standard output from start to exit, and checks that each line that is not
// blank parses as a JSON object.
TEST(ServerRole, OutputIsJsonLinesAtStartAndStop) {
  const QString program = qEnvironmentVariable("ZBK_CLIENT_BIN");
  if (program.isEmpty()) GTEST_SKIP() << "no client program in this build";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    // This inner scope closes the file, so its content is written out before the child starts and
    // reads the folder.
    QFile cfg(dir.filePath("server_config.json"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("{\"port\": 0}");
  }
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, {"--server", "--data=" + dir.path()});
  ASSERT_TRUE(p.waitForStarted(10000));
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (!out.contains("ws://") && t.elapsed() < 30000 && p.state() == QProcess::Running) {
    p.waitForReadyRead(200);
    out += p.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains("ws://")) << out.toStdString();
  p.terminate();
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished(10000);
  }
  // Picks up what was printed while the child was stopping, which the loop above could not have
  // seen.
  out += p.readAllStandardOutput();
  int lines = 0;
  for (const QByteArray& line : out.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    EXPECT_TRUE(err.error == QJsonParseError::NoError && doc.isObject()) << line.toStdString();
    EXPECT_FALSE(line.contains("ZBK_")) << line.toStdString();
    ++lines;
  }
  EXPECT_GE(lines, 1);
}

}  // namespace

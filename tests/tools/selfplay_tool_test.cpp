/*
 * Runs the self-play tool as a child process and judges it by the last line it prints and by its
 * exit code. Every run goes through one helper that blocks until the process ends. The seating
 * variants share one output directory, so each run meets the files of the one before.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {
QString tool() {
  return qEnvironmentVariable("ZBK_TOOLS_DIR") + "/selfplay/zbk_selfplay";
}

QString run(const QStringList& args, int* exit_code) {
  QProcess p;
  p.start(tool(), args);
  EXPECT_TRUE(p.waitForFinished(600000));
  *exit_code = p.exitCode();
  // Trimming drops the final newline, which would otherwise make the last element empty. With no
  // output at all, split still gives one element, so last() stays valid.
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n');
  return lines.last();
}
}  // namespace

TEST(SelfPlayTool, PlaysSavesAndReplaysEveryVariant) {
  QTemporaryDir dir;
  const QStringList variants[] = {{"--players", "4"},
                                  {"--players", "2"},
                                  {"--players", "4", "--teams"},
                                  {"--players", "3", "--pieces", "3", "--no-world-loop"}};
  for (const QStringList& v : variants) {
    int code = -1;
    const QString last =
        run(QStringList{"--matches", "6", "--seed", "1", "--verify-replay", "--out", dir.path()} + v, &code);
    EXPECT_EQ(last, "6 passed, 0 failed") << v.join(' ').toStdString();
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(QDir(dir.path()).entryList({"*.jsonl"}, QDir::Files).size(), 6);  // same seeds, same match ids
}

TEST(SelfPlayTool, RefusesImpossibleSeatings) {
  int code = -1;
  run({"--players", "3", "--teams"}, &code);
  EXPECT_EQ(code, 2);
  run({"--players", "5"}, &code);
  EXPECT_EQ(code, 2);
}

// zbk_match plays a training match to its end on a headless tree, on the
// match screen or (--no-screen) on the bare source, and leaves a match log
// that replays to the final position.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/match_log.h"

namespace {

// Also checked for existence by each test, which skips itself when the program was not built.
QString tool() {
  return qEnvironmentVariable("ZBK_TOOLS_DIR") + "/match/zbk_match";
}

struct ToolRun {
  int code = -1;
  QStringList lines;
};

ToolRun run(const QStringList& args) {
  QProcess p;
  p.start(tool(), args);
  // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one. A run that takes over ten minutes is therefore reported as a
  // failure here, and the caller still gets a result.
  EXPECT_TRUE(p.waitForFinished(600000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n')};
}

// Checks the run twice over: the printed lines must agree with each other, and the log file on
// disk, replayed in this process, must reach the same final state as the tool reported.
TEST(MatchTool, PlaysFourPlayersToTheEndAndTheLogReplays) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  QTemporaryDir dir;
  const ToolRun r = run({"--no-screen", "--players=4", "--seed=7", "--data=" + dir.path()});
  ASSERT_EQ(r.code, 0) << r.lines.join('\n').right(2000).toStdString();
  // The lookups below count back from the end, so there must be the two closing lines and at least
  // one line before them.
  ASSERT_GE(r.lines.size(), 3);
  const QRegularExpression end(R"(^match_end id=(M\d+) batches=(\d+) virtual_s=([\d.]+)$)");
  const auto m = end.match(r.lines.last());
  ASSERT_TRUE(m.hasMatch()) << r.lines.last().toStdString();
  const QString id = m.captured(1);

  // Every other line is JSON: batches numbered from 0, then notices.
  int batches = 0, results = 0, autos = 0;
  QString last_phase;
  // Leaves out the last two lines, the replay hash and match_end, which are not JSON.
  for (const QString& line : r.lines.mid(0, r.lines.size() - 2)) {
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
    ASSERT_FALSE(o.isEmpty()) << line.toStdString();
    if (o.contains("batch")) {
      // Compared before counting, so the first batch must be 0 and a gap, repeat or swap fails.
      EXPECT_EQ(o.value("batch").toInt(), batches);
      EXPECT_TRUE(o.value("events").isArray());
      batches += 1;
    } else {
      const QString kind = o.value("notice").toString();
      results += kind == "match_result";
      autos += kind == "auto_mode";
    }
  }
  // The total the tool claims must equal the batch lines actually seen.
  EXPECT_EQ(m.captured(2).toInt(), batches);
  EXPECT_EQ(results, 1);
  EXPECT_GE(autos, 1) << "the unattended seat is played automatically";

  // The log is named after the match id taken from the closing line.
  QFile f(dir.filePath("matches/" + id + ".jsonl"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const std::optional<zbk::GameState> replayed = zbk::MatchLog::replay(zbk::MatchLog::from_jsonl(f.readAll()));
  ASSERT_TRUE(replayed.has_value());
  EXPECT_EQ(replayed->phase, zbk::MATCH_OVER);
  // The hash is computed here from the replayed state, so it does not rest on the tool's own
  // replay.
  EXPECT_EQ(r.lines.at(r.lines.size() - 2), "replay ok hash=" + replayed->state_hash());
}

// Each run gets its own data folder, so the second cannot pick up files left by the first. Only
// the replay hash line and the number of lines are compared.
TEST(MatchTool, SameSeedSameMatch) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  QTemporaryDir a, b;
  const ToolRun first = run({"--no-screen", "--players=2", "--pieces=3", "--seed=3", "--data=" + a.path()});
  const ToolRun second = run({"--no-screen", "--players=2", "--pieces=3", "--seed=3", "--data=" + b.path()});
  ASSERT_EQ(first.code, 0);
  ASSERT_EQ(second.code, 0);
  // The ids carry the wall clock; the rest of the run is the same.
  EXPECT_EQ(first.lines.at(first.lines.size() - 2), second.lines.at(second.lines.size() - 2));
  EXPECT_EQ(first.lines.size(), second.lines.size());
}

TEST(MatchTool, UnfinishedOrRefused) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  QTemporaryDir dir;
  const ToolRun cut = run({"--no-screen", "--players=2", "--seed=1", "--max-seconds=5", "--data=" + dir.path()});
  EXPECT_NE(cut.code, 0);
  EXPECT_TRUE(cut.lines.last().startsWith("match_unfinished")) << cut.lines.last().toStdString();
  // Bad values and unknown options must exit with exactly 2, while the cut-off run above only has
  // to be nonzero.
  for (const QStringList& args : {QStringList{"--speed=0"}, QStringList{"--no-screen", "--players=5"},
                                  QStringList{"--no-screen", "--pieces=2"}, QStringList{"--no-screen", "--bogus"}}) {
    EXPECT_EQ(run(args).code, 2) << args.join(' ').toStdString();
  }
}

// With the screen, the tool reports synced batches instead of raw ones, adds a notify_idle count
// to its closing line and saves a picture. The test ties these counts together and reads the
// picture's size.
TEST(MatchTool, PlaysOnTheScreenToTheEnd) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  QTemporaryDir dir;
  const QString png = dir.filePath("last.png");
  const ToolRun r = run({"--players=2", "--seed=3", "--auto", "--data=" + dir.path(), "--capture=" + png});
  ASSERT_EQ(r.code, 0) << r.lines.join('\n').right(2000).toStdString();
  const QRegularExpression end(R"(^match_end id=(M\d+) batches=(\d+) virtual_s=([\d.]+) notify_idle=(\d+)$)");
  const auto m = end.match(r.lines.last());
  ASSERT_TRUE(m.hasMatch()) << r.lines.last().toStdString();
  EXPECT_TRUE(r.lines.at(r.lines.size() - 2).startsWith("replay ok hash="));

  // Every batch is synced, in order, and the last one ends the match.
  int synced = 0, evt = 0, autos = 0, results = 0;
  int last_phase = -1;
  for (const QString& line : r.lines.mid(0, r.lines.size() - 2)) {
    // Must come before the general ZBK_EVT check below, which would skip this line uncounted.
    if (line.startsWith("ZBK_EVT match training players=2 ")) {
      evt += 1;
      continue;
    }
    // The id comes from the closing line, so results shown for another match would not count; they
    // would fail as a line that is not JSON.
    if (line == "results ok id=" + m.captured(1)) {
      results += 1;
      continue;
    }
    if (line.startsWith("ZBK_EVT ")) continue;  // the screen's other event lines (gifts)
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
    ASSERT_FALSE(o.isEmpty()) << line.toStdString();
    if (o.contains("synced")) {
      synced += 1;
      // Compared after counting, so synced lines number from 1, unlike the batch lines of a run
      // without the screen.
      EXPECT_EQ(o.value("synced").toInt(), synced);
      // Overwritten by each synced line, so after the loop it holds the phase of the last one.
      last_phase = o.value("phase").toInt();
    } else if (o.value("notice").toString() == "auto_mode" && o.value("data").toObject().value("on").toBool()) {
      autos += 1;
    }
  }
  EXPECT_EQ(evt, 1);
  EXPECT_EQ(results, 1) << "the results shown agree with the replayed log";
  EXPECT_EQ(synced, m.captured(2).toInt());
  EXPECT_EQ(last_phase, zbk::MATCH_OVER);
  EXPECT_GE(m.captured(4).toInt(), 1);
  // The screen reports idle at most once for each synced batch.
  EXPECT_LE(m.captured(4).toInt(), synced);
  EXPECT_GE(autos, 1) << "the box was ticked at the start";
  // The PNG's header holds its size (no image library here).
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A PNG opens with an 8-byte signature, then a 4-byte length and the 4-byte name IHDR, so the
  // width starts at byte 16 and the height at byte 20; 24 bytes cover both.
  const QByteArray head = f.read(24);
  ASSERT_EQ(head.size(), 24);
  EXPECT_TRUE(head.startsWith("\x89PNG"));
  // Reads a big-endian number: 00 00 02 D0 gives 2 * 256 + 208 = 720. The uchar casts matter where
  // char is signed, since a byte such as D0 would otherwise widen to a negative number and spoil
  // the upper bits.
  const auto be32 = [&](int at) {
    return (uchar(head[at]) << 24) | (uchar(head[at + 1]) << 16) | (uchar(head[at + 2]) << 8) | uchar(head[at + 3]);
  };
  EXPECT_EQ(be32(16), 720u);
  EXPECT_EQ(be32(20), 1280u);
}

TEST(MatchTool, TapsWithTheDynamicCameraFrameEveryTappedWalkAndReturnBeforeTheNextTurn) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  QTemporaryDir dir;
  QFile cfg(dir.filePath("camera.json"));
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write(R"({"camera.mode": "dynamic"})");
  // Closing writes out buffered text, so the child process finds the whole file.
  cfg.close();
  const ToolRun r =
      run({"--players=2", "--seed=9", "--taps", "--data=" + dir.filePath("data"), "--config=" + cfg.fileName()});
  ASSERT_EQ(r.code, 0) << r.lines.join('\n').right(2000).toStdString();
  ASSERT_GE(r.lines.size(), 3);
  // With --taps a camera summary follows the usual closing lines, which moves match_end to third
  // from the end.
  EXPECT_TRUE(r.lines.at(r.lines.size() - 3).startsWith("match_end "));
  const QRegularExpression line(R"(^camera: (\d+) tapped moves, (\d+) zoomed, (\d+) returned$)");
  const auto m = line.match(r.lines.last());
  ASSERT_TRUE(m.hasMatch()) << r.lines.last().toStdString();
  const int moves = m.captured(1).toInt();
  // Without this, a run with no tapped moves would pass the two checks below as 0 equal to 0.
  EXPECT_GT(moves, 0);
  EXPECT_EQ(m.captured(2).toInt(), moves) << "every tapped walk was framed on its piece";
  EXPECT_EQ(m.captured(3).toInt(), moves) << "and the whole board came back before the next local turn";
}

// Covers a file that exists but holds an unknown camera mode, and a path where no file was made.
// Both must exit with 2, the same code as refused arguments.
TEST(MatchTool, ARefusedConfigurationFileStopsTheRun) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  QTemporaryDir dir;
  QFile cfg(dir.filePath("bad.json"));
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write(R"({"camera.mode": "sideways"})");
  cfg.close();
  EXPECT_EQ(run({"--players=2", "--taps", "--data=" + dir.path(), "--config=" + cfg.fileName()}).code, 2);
  EXPECT_EQ(run({"--players=2", "--data=" + dir.path(), "--config=" + dir.filePath("missing.json")}).code, 2);
}

}  // namespace

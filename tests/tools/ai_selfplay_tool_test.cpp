/*
 * Runs the selfplay program as a child process and checks the table of wins it prints. One helper
 * turns a run into an exit code and output lines, another picks a level's row out of those lines,
 * and the tests compare the tallies with the number of matches they asked for.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace {
struct ToolRun {
  int code = -1;
  QStringList lines;
};

ToolRun selfplay(const QStringList& args) {
  QProcess p;
  p.start(qEnvironmentVariable("ZBK_TOOLS_DIR") + "/selfplay/zbk_selfplay", args);
  EXPECT_TRUE(p.waitForFinished(600000));
  // Trimming drops the final newline, so the last entry is the last printed line. Empty output
  // still splits into one empty entry.
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n')};
}

// "level matches wins rate%" rows of the table.
struct Row {
  int matches = -1, wins = -1;
};
Row row_of(const ToolRun& r, const QString& level) {
  // For example "hard 4 3 75.0%" gives 4 matches and 3 wins.
  static const QRegularExpression re(R"(^(\w+)\s+(\d+)\s+(\d+)\s+[\d.]+%$)");
  for (const QString& line : r.lines) {
    const auto m = re.match(line);
    if (m.hasMatch() && m.captured(1) == level) return {m.captured(2).toInt(), m.captured(3).toInt()};
  }
  // The -1 defaults make a missing level fail the comparison with the expected count.
  return {};
}
}  // namespace

TEST(SelfPlayAiLevels, PlaysLevelsAndTalliesWins) {
  struct Case {
    QStringList args;
    QStringList levels;
    int matches;
  };
  const Case cases[] = {
      {{"--players", "2", "--ai", "hard,easy", "--verify-replay"}, {"hard", "easy"}, 4},
      {{"--players", "4", "--teams", "--ai", "online,random"}, {"online", "random"}, 2},
      {{"--players", "3", "--pieces", "3", "--ai", "normal"}, {"normal"}, 2},
  };
  for (const Case& c : cases) {
    const ToolRun r = selfplay(QStringList{"--matches", QString::number(c.matches), "--seed", "3"} + c.args);
    const std::string name = c.args.join(' ').toStdString();
    EXPECT_EQ(r.code, 0) << name;
    EXPECT_EQ(r.lines.last(), QStringLiteral("%1 passed, 0 failed").arg(c.matches)) << name;
    int wins = 0;
    for (const QString& level : c.levels) {
      const Row row = row_of(r, level);
      EXPECT_EQ(row.matches, c.matches) << name << " " << level.toStdString();
      wins += row.wins;
    }
    // Levels share the same matches, so their wins, not their match counts, add up to the total.
    EXPECT_EQ(wins, c.matches) << name << ": one winner a match";
  }
}

TEST(SelfPlayAiLevels, RefusesUnknownLevels) {
  for (const QString& levels : {QStringLiteral("hard,wizard"), QStringLiteral(","), QString()}) {
    EXPECT_EQ(selfplay({"--matches", "1", "--ai", levels}).code, 2) << levels.toStdString();
  }
}

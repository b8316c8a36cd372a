// The log tee: both standard streams reach one file per run while they still
// reach their own destinations, and the names sort in the order of the runs.
#include "services/log_tee.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace zbk;

namespace {

QString read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(LogTee, BothStreamsGoIntoTheRunsFileUntilItStops) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString path;
  {
    const std::unique_ptr<LogTee> tee = LogTee::start(dir.path());
    ASSERT_TRUE(tee);
    path = tee->path();
    std::printf("ZBK_TEE output line\n");  // no flush: a line-buffered stream writes it
    std::fprintf(stderr, "ZBK_TEE error line\n");
    std::printf("ZBK_TEE unfinished");
  }
  std::printf("ZBK_TEE after the tee\n");
  std::fflush(stdout);
  EXPECT_EQ(QFileInfo(path).dir().path(), QDir(dir.path()).filePath("logs"));
  EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d{6}-\\d{3}\\.log$").match(QFileInfo(path).fileName()).hasMatch())
      << path.toStdString();
  const QString text = read(path);
  EXPECT_TRUE(text.contains("ZBK_TEE output line\n"));
  EXPECT_TRUE(text.contains("ZBK_TEE error line\n"));
  EXPECT_TRUE(text.contains("ZBK_TEE unfinished"));  // flushed when the tee stops
  EXPECT_FALSE(text.contains("after the tee"));
}

TEST(LogTee, TwoRecordsWrittenBackToBackTakeTwoLines) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString path;
  {
    const std::unique_ptr<LogTee> tee = LogTee::start(dir.path());
    ASSERT_TRUE(tee);
    path = tee->path();
    // A record still being written on one stream while the other writes a whole one.
    std::printf("ZBK_ONE first record");
    std::fflush(stdout);
    std::fprintf(stderr, "ZBK_TWO second record\n");
    std::printf(", finished\n");
    // And both streams stopping in the middle of a record.
    std::printf("ZBK_THREE cut");
    std::fprintf(stderr, "ZBK_FOUR cut");
  }
  const QStringList lines = read(path).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.size(), 4) << read(path).toStdString();
  for (const QString& line : lines) EXPECT_EQ(line.count("ZBK_"), 1) << line.toStdString();
  EXPECT_TRUE(lines.contains("ZBK_ONE first record, finished"));
  EXPECT_TRUE(lines.contains("ZBK_TWO second record"));
  EXPECT_TRUE(lines.contains("ZBK_THREE cut"));
  EXPECT_TRUE(lines.contains("ZBK_FOUR cut"));
}

TEST(LogTee, NamesSortInTimeOrderEvenWithinOneMillisecond) {
  const QDateTime a = QDateTime::fromString("2027-01-01T09:59:59.999Z", Qt::ISODateWithMs);
  const QDateTime b = QDateTime::fromString("2027-01-01T10:00:00.000Z", Qt::ISODateWithMs);
  const QDateTime c = QDateTime::fromString("2027-12-31T23:00:00.000Z", Qt::ISODateWithMs);
  EXPECT_EQ(LogTee::file_name(a), "20270101-095959-999.log");
  EXPECT_LT(LogTee::file_name(a), LogTee::file_name(b));
  EXPECT_LT(LogTee::file_name(b), LogTee::file_name(c));
  // Runs started back to back never share or reorder a name.
  QTemporaryDir dir;
  QStringList made;
  for (int i = 0; i < 3; ++i) {
    const std::unique_ptr<LogTee> tee = LogTee::start(dir.path());
    ASSERT_TRUE(tee);
    made << QFileInfo(tee->path()).fileName();
  }
  QStringList sorted = made;
  sorted.sort();
  EXPECT_EQ(made, sorted);
  EXPECT_EQ(QDir(dir.filePath("logs")).entryList({"*.log"}, QDir::Files).size(), 3);
}

}  // namespace

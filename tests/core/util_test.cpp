/*
 * Pins the edge cases of three small helpers: JSON conversion with a fallback, text handling by
 * code point instead of UTF-16 unit, and file writes that replace the whole file or report
 * failure.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "core/text_util.h"

using namespace zbk;

TEST(JsonUtil, NumbersConvertAsTheSystemMeansThem) {
  struct Case {
    QJsonValue v;
    int64_t want;
  };
  // Fractions are cut toward zero, and -9 is the fallback for a value that holds no number. The
  // last row is 2^53 + 1, which a double cannot hold: a detour through double would give ...992.
  const Case cases[] = {
      {QJsonValue(3.7), 3},       {QJsonValue(-3.7), -3},          {QJsonValue(true), 1},
      {QJsonValue(QStringLiteral("12")), 12}, {QJsonValue(QStringLiteral("x")), -9},
      {QJsonValue(), -9},         {QJsonValue(QJsonArray()), -9},
      {QJsonValue(static_cast<qint64>(9007199254740993LL)), 9007199254740993LL},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_i64(c.v, -9), c.want) << c.v.toVariant().toString().toStdString();
  EXPECT_EQ(json::to_int(QJsonValue(3.7), 0), 3);
  // A number too large for int is clamped to the largest int instead of wrapping.
  EXPECT_EQ(json::to_int(QJsonValue(1e12), 0), 2147483647);
  EXPECT_TRUE(json::to_bool(QJsonValue(1)));
  EXPECT_FALSE(json::to_bool(QJsonValue(0)));
  EXPECT_TRUE(json::to_bool(QJsonValue(QStringLiteral("true"))));
  EXPECT_TRUE(json::to_bool(QJsonValue(), true));
}

TEST(JsonUtil, SetPathWritesNestedCopiesBack) {
  QJsonObject o{{"a", QJsonObject{{"keep", 1}}}};
  // "b" does not exist yet and is created. Nested QJsonObjects are copies, so a level that is not
  // stored back would lose the change; "keep" shows that siblings survive.
  json::set_path(o, {"a", "b", "c"}, 5);
  EXPECT_EQ(json::get_path(o, {"a", "b", "c"}).toInt(), 5);
  EXPECT_EQ(json::get_path(o, {"a", "keep"}).toInt(), 1);
  // A path that runs on through a number ends as undefined.
  EXPECT_TRUE(json::get_path(o, {"a", "keep", "x"}).isUndefined());
}

TEST(TextUtil, CodePointsNeverSplitSurrogates) {
  const QString s = QStringLiteral("a\U0001F600b\U0001F600");
  // Each emoji takes two UTF-16 units, so six units make four code points, and positions 1 and 2
  // below count code points.
  EXPECT_EQ(s.size(), 6);
  EXPECT_EQ(text::length(s), 4);
  EXPECT_EQ(text::left(s, 2), QStringLiteral("a\U0001F600"));
  EXPECT_EQ(text::mid(s, 2), QStringLiteral("b\U0001F600"));
  EXPECT_EQ(text::mid(s, 1, 1), QStringLiteral("\U0001F600"));
  EXPECT_EQ(text::from_code_points(text::to_code_points(s)), s);
  // "İ" lowers to two code points; positions must stay one to one.
  const auto lowered = text::lower_code_points(text::to_code_points(QStringLiteral("AİB")));
  ASSERT_EQ(lowered.size(), 3);
  EXPECT_EQ(lowered[0], U'a');
  EXPECT_EQ(lowered[2], U'b');
}

TEST(AtomicFile, ReplacesWholeFileWithMode) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.json"));
  ASSERT_TRUE(write_file_atomic(path, "old"));
  ASSERT_TRUE(write_file_atomic(path, "new", {true, 0600}));
  QByteArray got;
  ASSERT_TRUE(read_file(path, &got));
  EXPECT_EQ(got, QByteArray("new"));
  struct stat st{};
  // stat needs the path in the file system's encoding, and the mask leaves just the permission
  // bits.
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Hidden files are listed too, so a leftover temporary with a leading dot would be counted.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

TEST(AtomicFile, FailureLeavesOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.json"));
  ASSERT_TRUE(write_file_atomic(path, "old"));
  QString err;
  // The parent directory does not exist and is not created: the call returns false and fills err.
  EXPECT_FALSE(write_file_atomic(dir.filePath(QStringLiteral("missing/x.json")), "x", {}, &err));
  EXPECT_FALSE(err.isEmpty());
  QByteArray got;
  ASSERT_TRUE(read_file(path, &got));
  EXPECT_EQ(got, QByteArray("old"));
}

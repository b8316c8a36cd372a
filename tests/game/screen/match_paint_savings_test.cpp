// What painting saves (elements under an opaque cover left out, the kept
// pictures of the background and the board copied rather than painted again,
// unchanged window frames not drawn again) changes no pixel of the match
// screen's gallery scenes, in portrait and landscape.
// A scene that does not render the same twice without the savings (its effects
// draw by the clock) has nothing to compare and is named in the log.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <iostream>

#include "support/run_gallery.h"

namespace {

using zbk::testing::gallery_bin;
using zbk::testing::run_gallery;

QStringList match_scenes() {
  QString list;
  EXPECT_EQ(run_gallery({"--list"}, &list), 0);
  QStringList out;
  for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts)) {
    const QString name = line.section(u'\t', 0, 0);
    if (line.contains(u'\t') && name.startsWith(QLatin1String("match_"))) out << name;
  }
  return out;
}

// The first differing pixel, or an empty text.
std::string first_difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col)
      if (x.pixel(col, row) != y.pixel(col, row)) return "at " + std::to_string(col) + "," + std::to_string(row);
  return "";
}

TEST(MatchPaintSavings, EveryMatchSceneRendersTheSameWithAndWithoutThem) {
  ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first";
  const QStringList scenes = match_scenes();
  ASSERT_GE(scenes.size(), 10);
  QTemporaryDir dir;
  int compared = 0;
  for (const QString& scene : scenes) {
    // Their dice and camera run on their own clocks: no two runs agree.
    if (scene == QLatin1String("match_capture") || scene == QLatin1String("match_camera")) continue;
    for (const QString& view : {QStringLiteral("720x1280"), QStringLiteral("1280x720")}) {
      const QString on = dir.filePath(scene + "_on.png"), off = dir.filePath(scene + "_off.png"),
                    again = dir.filePath(scene + "_again.png");
      ASSERT_EQ(run_gallery({"--scene=" + scene, "--viewport=" + view, "--out=" + on}), 0) << scene.toStdString();
      ASSERT_EQ(run_gallery({"--scene=" + scene, "--viewport=" + view, "--out=" + off, "--no-paint-savings"}), 0);
      ASSERT_EQ(run_gallery({"--scene=" + scene, "--viewport=" + view, "--out=" + again, "--no-paint-savings"}), 0);
      if (!first_difference(QImage(off), QImage(again)).empty()) {
        std::cout << "not the same twice, left out: " << scene.toStdString() << " " << view.toStdString() << "\n";
        continue;
      }
      ++compared;
      EXPECT_EQ(first_difference(QImage(on), QImage(off)), "") << scene.toStdString() << " " << view.toStdString();
    }
  }
  EXPECT_GE(compared, 20);
}

TEST(MatchPaintSavings, TheMatchScenesWindowShowsTheSameAfterFramesItSkipped) {
  QTemporaryDir dir;
  for (const QString& scene : {QStringLiteral("match_start"), QStringLiteral("match_layout")}) {
    const QString on = dir.filePath("on.png"), off = dir.filePath("off.png");
    ASSERT_EQ(run_gallery({"--window", "--scene=" + scene, "--frames=200", "--capture=" + on}), 0);
    ASSERT_EQ(run_gallery({"--window", "--scene=" + scene, "--frames=200", "--capture=" + off, "--no-paint-savings"}),
              0);
    EXPECT_EQ(first_difference(QImage(on), QImage(off)), "") << scene.toStdString();
  }
}

}  // namespace

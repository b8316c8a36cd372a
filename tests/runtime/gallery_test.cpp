// The gallery tool renders its scenes to PNG files a reviewer can open.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "support/run_gallery.h"

namespace {

using zbk::testing::gallery_bin;
using zbk::testing::run_gallery;

// Runs the gallery program through run_gallery and judges it by its exit code, its captured output
// and the PNG files it writes to a temporary directory. Exit code 0 stands for success and 2 for a
// refused command line. The names printed by --list are fed back as --scene arguments.
TEST(Gallery, WritesTheDepthSceneAndTheCanvasSheet) {
  ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir dir;
  const QString z = dir.filePath("z_order.png"), c = dir.filePath("canvas.png");
  ASSERT_EQ(run_gallery({"--scene=z_order", "--out=" + z}), 0);
  ASSERT_EQ(run_gallery({"--scene=canvas", "--out=" + c}), 0);
  const QImage zi(z), ci(c);
  ASSERT_FALSE(zi.isNull());
  ASSERT_FALSE(ci.isNull());
  EXPECT_EQ(zi.size(), QSize(480, 420));
  // Where the dialog (absolute 3000) overlaps the later blue child, red wins.
  const QColor over = zi.pixelColor(300, 230);
  EXPECT_GT(over.red(), 200);
  EXPECT_LT(over.blue(), 120);
  EXPECT_EQ(ci.size(), QSize(720, 480));
}

TEST(Gallery, EveryListedSceneRenders) {
  QString list;
  ASSERT_EQ(run_gallery({"--list"}, &list), 0);
  QTemporaryDir dir;
  int count = 0;
  for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts)) {
    if (!line.contains(u'\t')) continue;  // Qt's own warnings share the output
    // The scene's name is the text before the first tab.
    const QString name = line.section(u'\t', 0, 0);
    const QString file = dir.filePath(name + ".png");
    // EXPECT rather than ASSERT, so one failing scene does not keep the rest from being tried.
    EXPECT_EQ(run_gallery({"--scene=" + name, "--out=" + file}), 0) << name.toStdString();
    EXPECT_FALSE(QImage(file).isNull()) << name.toStdString();
    ++count;
  }
  // Without this, an empty list would pass, since the loop would check nothing.
  EXPECT_GE(count, 4);
}

TEST(Gallery, RefusesAnUnknownSceneOrAMissingOutput) {
  QString out;
  EXPECT_EQ(run_gallery({"--scene=nope", "--out=/tmp/x.png"}, &out), 2);
  EXPECT_TRUE(out.contains("unknown scene")) << out.toStdString();
  // The scene is a known one here, so the refusal comes from the absent --out.
  EXPECT_EQ(run_gallery({"--scene=canvas"}), 2);
  EXPECT_EQ(run_gallery({"--list"}, &out), 0);
  EXPECT_TRUE(out.contains("z_order"));
}

}  // namespace

// The player information scene, rendered headless by the gallery tool.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

TEST(PlayerInfoGallery, TheDialogRendersOverTheDimmedTable) {
  QTemporaryDir dir;
  const QString file = dir.filePath("player_info.png");
  QString out;
  ASSERT_EQ(run_gallery({"--scene=player_info", "--out=" + file}, &out), 0) << out.toStdString();
  const QImage img(file);
  ASSERT_EQ(img.size(), QSize(720, 1280));
  // The panel's dark purple fills the middle; the dim darkens the table at the edge.
  const QColor middle = img.pixelColor(360, 640);
  const QColor edge = img.pixelColor(8, 640);
  EXPECT_GT(middle.red() + middle.green() + middle.blue(), edge.red() + edge.green() + edge.blue());
}

}  // namespace

// The debug panel's gallery scene, rendered by the gallery tool.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

// The share of pixels inside `area` within a few steps of the panel's face.
double face_share(const QImage& img, const QRect& area) {
  int n = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); ++x, ++all) {
      const QColor c = img.pixelColor(x, y);
      n += std::abs(c.red() - 0x1a) < 8 && std::abs(c.green() - 0x24) < 8 && std::abs(c.blue() - 0x44) < 8;
    }
  }
  return all ? double(n) / all : 0.0;
}

TEST(DebugPanelGallery, ThePanelCoversTheBoardBelowTheTopBar) {
  QTemporaryDir dir;
  const QString file = dir.filePath("debug.png");
  ASSERT_EQ(run_gallery({"--scene=debug_panel", "--at=1", "--out=" + file}), 0);
  const QImage img(file);
  ASSERT_EQ(img.size(), QSize(720, 1280));
  // The opaque face runs down the column's left padding from under the top
  // bar to 900 below it; the board still shows in the 10-pixel margin.
  EXPECT_GT(face_share(img, QRect(14, 100, 8, 880)), 0.9);
  EXPECT_LT(face_share(img, QRect(0, 300, 6, 680)), 0.1);
}

}  // namespace

// The debug panel's gallery scene, rendered by the gallery tool.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

// Pixels of the kit's purple buttons inside `area`.
int purple(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); y += 2) {
    for (int x = area.left(); x <= area.right(); x += 2) {
      const QColor c = img.pixelColor(x, y);
      n += std::abs(c.red() - 0x8b) < 30 && std::abs(c.green() - 0x5c) < 30 && std::abs(c.blue() - 0xf6) < 40;
    }
  }
  return n;
}

TEST(DebugPanelGallery, ThePanelCoversTheBoardBelowTheTopBar) {
  QTemporaryDir dir;
  const QString file = dir.filePath("debug.png");
  ASSERT_EQ(run_gallery({"--scene=debug_panel", "--at=1", "--out=" + file}), 0);
  const QImage img(file);
  ASSERT_EQ(img.size(), QSize(720, 1280));
  // Buttons inside the panel's column, none in the margin beside it or above it.
  EXPECT_GT(purple(img, QRect(20, 100, 680, 900)), 2000);
  EXPECT_EQ(purple(img, QRect(0, 100, 8, 900)), 0);
  EXPECT_EQ(purple(img, QRect(0, 0, 720, 80)), 0);
}

}  // namespace

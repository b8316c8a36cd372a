// The match screen's gallery scenes, rendered by the gallery tool.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

// Pixels near the banner's gold in the middle of the board.
int gold(const QImage& img) {
  int n = 0;
  for (int y = 400; y < 490; ++y) {
    for (int x = 200; x < 520; ++x) {
      const QColor c = img.pixelColor(x, y);
      n += std::abs(c.red() - 0xf6) < 24 && std::abs(c.green() - 0xc4) < 24 && std::abs(c.blue() - 0x45) < 30;
    }
  }
  return n;
}

TEST(MatchScreenGallery, TheOpeningBannerGrowsInWithinTheFirstSecond) {
  QTemporaryDir dir;
  QList<int> counts;
  for (const char* at : {"0", "0.5"}) {
    const QString file = dir.filePath(QString("start_%1.png").arg(at));
    ASSERT_EQ(run_gallery({"--scene=match_start", QString("--at=%1").arg(at), "--out=" + file}), 0) << at;
    const QImage img(file);
    ASSERT_EQ(img.size(), QSize(720, 1280));
    counts << gold(img);
  }
  EXPECT_GT(counts[1], counts[0] + 300) << counts[0] << " " << counts[1];
}

TEST(MatchScreenGallery, TheCaptureSceneRenders) {
  QTemporaryDir dir;
  const QString file = dir.filePath("capture.png");
  ASSERT_EQ(run_gallery({"--scene=match_capture", "--at=2.4", "--out=" + file}), 0);
  EXPECT_EQ(QImage(file).size(), QSize(720, 1280));
}

}  // namespace

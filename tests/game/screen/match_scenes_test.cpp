// The match screen's gallery scenes, rendered by the gallery tool.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

// Pixels near the banner's gold inside `area`.
int gold(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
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
    const QString dump = dir.filePath(QString("start_%1.json").arg(at));
    ASSERT_EQ(
        run_gallery({"--scene=match_start", QString("--at=%1").arg(at), "--out=" + file, "--dump-layout=" + dump}), 0)
        << at;
    const QImage img(file);
    ASSERT_EQ(img.size(), QSize(720, 1280));
    // Where the layout put the banner.
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray b = QJsonDocument::fromJson(f.readAll()).object().value("BANNER").toArray();
    ASSERT_EQ(b.size(), 4);
    const QRect area = QRectF(b[0].toDouble(), b[1].toDouble(), b[2].toDouble(), b[3].toDouble()).toRect();
    ASSERT_TRUE(QRect(0, 0, 720, 1280).contains(area)) << at;
    counts << gold(img, area);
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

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
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence `<=`.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The limits are strict: red 223 and up, green 173 to 219, blue 40 to 98 count as gold,
      // which also takes in slightly shaded pixels.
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
    // Reading pixels outside the image would be invalid, so the dumped place is checked first.
    ASSERT_TRUE(QRect(0, 0, 720, 1280).contains(area)) << at;
    counts << gold(img, area);
  }
  // Gold that is there at both times cancels out; the 300 extra pixels have to come from what grew
  // in between.
  EXPECT_GT(counts[1], counts[0] + 300) << counts[0] << " " << counts[1];
}

TEST(MatchScreenGallery, TheCaptureSceneRenders) {
  QTemporaryDir dir;
  const QString file = dir.filePath("capture.png");
  // Only the size is compared, because the dice of this scene run on their own clock and no two
  // runs give the same pixels.
  ASSERT_EQ(run_gallery({"--scene=match_capture", "--at=2.4", "--out=" + file}), 0);
  EXPECT_EQ(QImage(file).size(), QSize(720, 1280));
}

TEST(MatchScreenGallery, TheCameraSceneZoomsTheBoardPastItsArea) {
  QTemporaryDir dir;
  // The band between the top bar and the board: the dark backdrop before the
  // tap, the zoomed board once the camera frames the tapped piece.
  const auto band_lightness = [&](const char* at) {
    const QString file = dir.filePath(QStringLiteral("camera_%1.png").arg(at));
    // EXPECT rather than ASSERT, as ASSERT returns without a value and this lambda has to return
    // one.
    EXPECT_EQ(run_gallery({"--scene=match_camera", QStringLiteral("--at=%1").arg(at), "--out=" + file}), 0);
    const QImage img(file);
    EXPECT_EQ(img.size(), QSize(720, 1280));
    double sum = 0;
    int n = 0;
    for (int y = 150; y < 260; y += 4)
      for (int x = 0; x < 520; x += 4, ++n) sum += QColor(img.pixel(x, y)).lightness();
    return n ? sum / n : 0.0;
  };
  const double before = band_lightness("0.5");
  const double zoomed = band_lightness("8");
  // Lightness runs from 0 to 255, so 60 is far more than a small change in the backdrop would
  // give.
  EXPECT_GT(zoomed, before + 60) << before << " " << zoomed;
}

}  // namespace

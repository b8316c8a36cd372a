// The gallery's live-ops scenes end to end, as a reviewer renders them: the
// event art's banner and layer where the layer rule puts them, and the
// shortcut row's five buttons in one row at the widths and gaps of its fit.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "support/pixels.h"
#include "support/run_gallery.h"

namespace zbk::test {
namespace {

// The bounding box of the pixels near `c`.
QRect box_of(const QImage& img, QColor c, int tolerance = 30) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (pixels_near(img, QRect(x, y, 1, 1), c, tolerance) == 1) box |= QRect(x, y, 1, 1);
  return box;
}

class GalleryLiveOps : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(testing::gallery_bin())) << "build zbk_gallery first"; }
  QTemporaryDir dir;
};

TEST_F(GalleryLiveOps, EventArtDrawsItsBannerAndTheLayerWhereTheRuleSays) {
  const QString out = dir.filePath("art.png");
  ASSERT_EQ(testing::run_gallery({"--scene=event_art", "--out=" + out}), 0);
  const QImage img(out);
  ASSERT_FALSE(img.isNull());
  const QRect banner = box_of(img, QColor(0xff, 0x00, 0xff));
  EXPECT_NEAR(banner.width(), 450, 1);
  EXPECT_NEAR(banner.height(), 200, 1);
  const QRect layer = box_of(img, QColor(0x00, 0xff, 0xff));
  ASSERT_FALSE(layer.isEmpty());
  const QPointF centre = QRectF(layer).center() - QRectF(banner).topLeft();
  EXPECT_NEAR(centre.x(), 0.25 * banner.width(), 4);
  EXPECT_NEAR(centre.y(), 0.5 * banner.height(), 4);
  EXPECT_NEAR(std::max(layer.width(), layer.height()), 0.35 * std::min(banner.width(), banner.height()), 4);
}

TEST_F(GalleryLiveOps, ShortcutRowListsFiveButtonsAtItsFit) {
  struct Case {
    int width;
    double button;
    double gap;
  };
  for (const Case& c : {Case{700, 128, 15}, Case{300, 60, 14}}) {
    const QString keys = dir.filePath(QString("row_%1.jsonl").arg(c.width));
    const QString out = dir.filePath(QString("row_%1.png").arg(c.width));
    // Two seconds in: between shakes, so the rectangles are unturned.
    ASSERT_EQ(testing::run_gallery({"--scene=liveops_shortcuts", QString("--param=width=%1").arg(c.width), "--at=2",
                                    "--out=" + out, "--keys=" + keys}),
              0);
    QFile f(keys);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QRectF> rects;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o.value("kind").toString() != "LiveOpsButton") continue;
      const QJsonObject r = o.value("rect").toObject();
      rects << QRectF(r["x"].toDouble(), r["y"].toDouble(), r["w"].toDouble(), r["h"].toDouble());
    }
    ASSERT_EQ(rects.size(), 5) << c.width;
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(rects[i].width(), c.button, 0.01) << c.width << " #" << i;
      EXPECT_NEAR(rects[i].height(), 120, 0.01) << c.width << " #" << i;
      EXPECT_NEAR(rects[i].top(), rects[0].top(), 0.01) << c.width << " #" << i;
      if (i > 0) {
        EXPECT_NEAR(rects[i].left() - rects[i - 1].right(), c.gap, 0.01) << c.width << " #" << i;
      }
    }
    // Only the claimable first button has the amber body.
    const QImage img(out);
    const auto amber = [&img](const QRectF& r) {
      return pixels_near(img, r.adjusted(20, 70, -20, -10).toRect(), QColor(0xe8, 0xa8, 0x22), 60);
    };
    EXPECT_GT(amber(rects[0]), 50) << c.width;
    for (int i = 1; i < 5; ++i) EXPECT_EQ(amber(rects[i]), 0) << c.width << " #" << i;
  }
}

}  // namespace
}  // namespace zbk::test

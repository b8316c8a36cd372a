// The collection card scenes, rendered headless by the gallery tool: the owned
// card's own picture and tone, the locked card's grey, the board miniatures.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>

#include "support/pixels.h"
#include "support/run_gallery.h"

namespace zbk::test {
namespace {

using zbk::testing::run_gallery;

QImage render(const QString& scene, QTemporaryDir& dir) {
  const QString file = dir.filePath(scene + ".png");
  QString out;
  EXPECT_EQ(run_gallery({"--scene=" + scene, "--out=" + file}, &out), 0) << out.toStdString();
  return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// The card sits at (40, 40), 180 x 235; its picture zone's centre is at (130, 142).
TEST(CollectionGallery, TheOwnedCardShowsItsGreenPictureOnItsRarityTone) {
  QTemporaryDir dir;
  const QImage img = render("collection_card_owned", dir);
  ASSERT_EQ(img.size(), QSize(260, 315));
  EXPECT_EQ(img.pixelColor(130, 142), QColor(0x00, 0xff, 0x00));
  EXPECT_GT(pixels_near(img, QRect(40, 40, 180, 235), QColor(0xff, 0xa7, 0x7d), 12), 4000) << "the COMMON tone";
}

TEST(CollectionGallery, TheLockedCardIsGreyAllOver) {
  QTemporaryDir dir;
  const QImage img = render("collection_card_locked", dir);
  ASSERT_EQ(img.size(), QSize(260, 315));
  int worst = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      worst = std::max(worst, std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}));
    }
  EXPECT_LE(worst, 8);
  // 0.8 x luma(#00ff00) + 0.06 x 255.
  const QColor centre = img.pixelColor(130, 142);
  EXPECT_NEAR(centre.green(), 0.8 * 0.587 * 255 + 0.06 * 255, 4);
  EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::black)) << "what lies outside the card stays as it was";
}

TEST(CollectionGallery, EachBoardCardDrawsItsSkinsColours) {
  QTemporaryDir dir;
  const QImage img = render("collection_boards", dir);
  ASSERT_EQ(img.size(), QSize(720, 1280));
  // bg_top and board of each built-in board skin.
  for (const auto& [bg, board] : {std::pair{"#17213d", "#f4efe4"}, std::pair{"#2f6b3a", "#f1ecd8"},
                                  std::pair{"#3a1f4f", "#efe6f2"}, std::pair{"#3b2c0c", "#f6ecd0"}}) {
    SCOPED_TRACE(bg);
    EXPECT_GT(pixels_near(img, img.rect(), QColor(QString::fromLatin1(bg)), 6), 800);
    EXPECT_GT(pixels_near(img, img.rect(), QColor(QString::fromLatin1(board)), 6), 800);
  }
}

}  // namespace
}  // namespace zbk::test

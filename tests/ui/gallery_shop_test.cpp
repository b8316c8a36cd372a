// The gallery's shop scenes as a reviewer renders them: the dice tab shows
// the one sellable preview and none of the others, and with an active kit the
// shop opens on its kits.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "support/pixels.h"
#include "support/run_gallery.h"

namespace zbk::test {
namespace {

int count_of(const QImage& img, QColor c) {
  return pixels_near(img, img.rect(), c, 12);
}

class GalleryShop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(testing::gallery_bin())) << "build zbk_gallery first"; }
  QImage render(const QString& scene) {
    const QString out = dir.filePath(scene + ".png");
    EXPECT_EQ(testing::run_gallery({"--scene=" + scene, "--out=" + out}), 0);
    return QImage(out);
  }
  QTemporaryDir dir;
};

TEST_F(GalleryShop, DiceTabShowsOnlyTheSellableTile) {
  const QImage img = render("shop_dice");
  ASSERT_FALSE(img.isNull());
  EXPECT_GT(count_of(img, QColor(0xff, 0x00, 0xff)), 5000) << "the magenta coin item";
  for (const QColor c : {QColor(0x00, 0xff, 0xff), QColor(0xff, 0xff, 0x00), QColor(0x00, 0xff, 0x00),
                         QColor(0x00, 0x00, 0xff), QColor(0xff, 0x80, 0x00)})
    EXPECT_EQ(count_of(img, c), 0) << c.name().toStdString();
}

TEST_F(GalleryShop, ActiveKitOpensOnKits) {
  const QImage img = render("shop_with_kit");
  ASSERT_FALSE(img.isNull());
  EXPECT_GT(count_of(img, QColor(0xff, 0x80, 0x00)), 5000) << "the kit's orange art";
  EXPECT_EQ(count_of(img, QColor(0xff, 0x00, 0xff)), 0) << "no dice tile";
}

}  // namespace
}  // namespace zbk::test

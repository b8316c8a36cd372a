// The gallery's reward scenes end to end, as a reviewer runs them: the inbox
// list's gold cards against an empty list, the fly-in's gold and gem-cyan
// bits in flight and gone once landed, the item box's green "USAR", the
// badge's count bubble, and the chips.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "support/pixels.h"
#include "support/run_gallery.h"

namespace zbk::test {
namespace {

using testing::gallery_bin;
using testing::run_gallery;

const QColor GOLD(0xf5, 0xc2, 0x42);
const QColor GEM(0x7f, 0xe3, 0xff);

class GalleryRewards : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }
  QImage render(const QString& scene, const QStringList& extra = {}) {
    const QString out = dir.filePath(scene + extra.join('_').remove('=').remove('-') + ".png");
    EXPECT_EQ(run_gallery(QStringList{"--scene=" + scene, "--out=" + out} + extra), 0) << scene.toStdString();
    return QImage(out);
  }
  QTemporaryDir dir;
};

TEST_F(GalleryRewards, TheListShowsGoldCardsAndTheEmptyListAlmostNoGold) {
  const QImage full = render("reward_inbox_list");
  const QImage empty = render("reward_inbox_list_empty");
  ASSERT_EQ(full.size(), QSize(720, 1280));
  // The scroll area under the hint.
  const QRect area(60, 340, 600, 650);
  const int gold_full = pixels_near(full, area, GOLD, 30);
  const int gold_empty = pixels_near(empty, area, GOLD, 30);
  EXPECT_GT(gold_full, 20000) << "the cards' borders and claim buttons";
  EXPECT_LT(gold_empty, 200);
}

TEST_F(GalleryRewards, TheFlyInHasGoldAndGemBitsInFlightAndNoneOnceLanded) {
  const QImage flying = render("reward_fly_in", {"--at=0.3"});
  const QImage landed = render("reward_fly_in", {"--at=3"});
  // Below the balance fields, where only the bits are drawn.
  const QRect sky(0, 130, 720, 1150);
  EXPECT_GT(pixels_near(flying, sky, GOLD, 40), 300);
  EXPECT_GT(pixels_near(flying, sky, GEM, 40), 100);
  EXPECT_EQ(pixels_near(landed, sky, GOLD, 40), 0);
  EXPECT_EQ(pixels_near(landed, sky, GEM, 40), 0);
}

TEST_F(GalleryRewards, TheItemBoxOffersUseInGreenAndTheBadgeShowsItsBubble) {
  const QImage box = render("reward_item_box");
  EXPECT_GT(pixels_near(box, box.rect(), QColor(0x2f, 0xae, 0x5f), 30), 5000) << "the USAR button";
  const QImage badge = render("reward_badge");
  EXPECT_GT(pixels_near(badge, QRect(0, 0, 720, 140), QColor(0xe5, 0x39, 0x35), 40), 100) << "the red count bubble";
  const QImage chips = render("reward_chips", {"--viewport=1280x720"});
  EXPECT_EQ(chips.size(), QSize(1280, 720));
  EXPECT_GT(pixels_near(chips, chips.rect(), QColor(0x9b, 0x59, 0xff), 10), 2000) << "the known item's preview";
}

}  // namespace
}  // namespace zbk::test

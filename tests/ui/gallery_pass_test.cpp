// The gallery's pass scenes driven as a player drives them (touch scripts
// through --input): a drag scrolls the tier list to the last tiers, and a
// tap on the waiting free side of tier 2 claims it, so its glowing gold box
// turns into the plain free colour.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include "support/pixels.h"
#include "support/run_gallery.h"

namespace zbk::test {
namespace {

using testing::gallery_bin;
using testing::run_gallery;

const QColor FREE(0x16, 0x3f, 0x40);
const QColor PURPLE(0x9b, 0x59, 0xff);  // the dice item's preview
// Tier 2's free side where the first refresh scrolls it (tier 1 at the top).
const QRect TIER2_FREE(50, 830, 260, 135);
// The lowest free box in view.
const QRect LOW_FREE(50, 900, 260, 150);

class GalleryPass : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }
  QImage render(const QString& name, const QString& script = {}) {
    const QString out = dir.filePath(name + ".png");
    QStringList args{"--scene=pass_screen", "--out=" + out};
    if (!script.isEmpty()) {
      const QString input = dir.filePath(name + ".txt");
      QFile f(input);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      QTextStream(&f) << script;
      f.close();
      args << "--input=" + input;
    }
    EXPECT_EQ(run_gallery(args), 0);
    return QImage(out);
  }
  QTemporaryDir dir;
};

TEST_F(GalleryPass, ADragScrollsTheTiersAndATapOnTheWaitingSideClaimsIt) {
  const QImage still = render("still", "step 0.2\n");
  ASSERT_EQ(still.size(), QSize(720, 1280));
  EXPECT_LT(pixels_near(still, TIER2_FREE, FREE, 12), 2000) << "tier 2's free side glows gold while it waits";
  EXPECT_LT(pixels_near(still, LOW_FREE, PURPLE, 12), 500) << "the last tier is below the list's edge";

  const QImage tapped = render("tapped", "step 0.2\ntouch_down 180 895\nstep 0.05\ntouch_up 180 895\nstep 0.5\n");
  EXPECT_GT(pixels_near(tapped, TIER2_FREE, FREE, 12), 15000) << "claimed: the plain free box";

  const QImage dragged = render("dragged",
                                "step 0.2\ntouch_down 540 1000\nstep 0.05\ntouch_move 540 900\nstep 0.05\n"
                                "touch_move 540 800\nstep 0.05\ntouch_move 540 700\nstep 0.05\ntouch_up 540 700\n"
                                "step 1\n");
  EXPECT_GT(pixels_near(dragged, LOW_FREE, PURPLE, 12), 5000) << "the last tier's dice come into view";
}

}  // namespace
}  // namespace zbk::test

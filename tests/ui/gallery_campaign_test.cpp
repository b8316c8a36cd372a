// The campaign panel's gallery scenes as a reviewer renders them: the
// completed-card fill covers the done mission and the received milestone,
// the open-milestone fill its card, and a waiting reward of the done mission
// turns that card gold while the open milestone stays as it was. The cards
// are found by their rectangles in the scene's key dump.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/pixels.h"
#include "support/run_gallery.h"

namespace zbk::test {
namespace {

using testing::gallery_bin;
using testing::run_gallery;

const QColor DONE_FILL(0x16, 0x3f, 0x2c);
const QColor OPEN_FILL(0x16, 0x30, 0x4d);
const QColor GOLD(0xf5, 0xc2, 0x42);

struct Render {
  QImage image;
  QList<QRect> missions, milestones;  // the cards in panel order
};

// Share of the card's pixels near `c`.
double share(const Render& r, const QRect& card, const QColor& c, int tolerance = 12) {
  return static_cast<double>(pixels_near(r.image, card, c, tolerance)) / (card.width() * card.height());
}

class GalleryCampaign : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }
  Render render(const QString& scene, const QStringList& extra = {}) {
    const QString base = dir.filePath(scene + extra.join('_').remove('=').remove('-'));
    EXPECT_EQ(
        run_gallery(QStringList{"--scene=" + scene, "--out=" + base + ".png", "--keys=" + base + ".jsonl"} + extra), 0);
    Render r;
    r.image = QImage(base + ".png");
    QFile keys(base + ".jsonl");
    EXPECT_TRUE(keys.open(QIODevice::ReadOnly));
    while (!keys.atEnd()) {
      const QJsonObject line = QJsonDocument::fromJson(keys.readLine()).object();
      const QString key = line.value("key").toString();
      const QJsonObject rect = line.value("rect").toObject();
      // Inset by the border and the rounded corners: the fill alone.
      const QRect inner = QRectF(rect.value("x").toDouble(), rect.value("y").toDouble(), rect.value("w").toDouble(),
                                 rect.value("h").toDouble())
                              .toAlignedRect()
                              .adjusted(8, 8, -8, -8);
      if (key.endsWith("/PanelContainer:mission_card")) r.missions << inner;
      if (key.endsWith("/PanelContainer:milestone_card")) r.milestones << inner;
    }
    return r;
  }
  QTemporaryDir dir;
};

TEST_F(GalleryCampaign, CardFillsFollowProgressAndAWaitingRewardTurnsTheDoneMissionGold) {
  for (const QString& viewport : {QString("720x1280"), QString("1280x720")}) {
    SCOPED_TRACE(viewport.toStdString());
    const Render plain = render("campaign_panel", {"--viewport=" + viewport});
    const Render claim = render("campaign_panel_claim", {"--viewport=" + viewport});
    // Missions: open, done, waiting; milestones: received, open (the empty one has no card).
    ASSERT_EQ(plain.missions.size(), 3);
    ASSERT_EQ(plain.milestones.size(), 2);
    ASSERT_EQ(claim.missions.size(), 3);
    ASSERT_EQ(claim.milestones.size(), 2);
    for (const QRect& card : plain.missions + plain.milestones)
      EXPECT_TRUE(plain.image.rect().contains(card)) << "the whole panel is in view";

    EXPECT_GT(share(plain, plain.missions[1], DONE_FILL), 0.5) << "the done mission";
    EXPECT_GT(share(plain, plain.milestones[0], DONE_FILL), 0.5) << "the received milestone";
    EXPECT_GT(share(plain, plain.milestones[1], OPEN_FILL), 0.35) << "the open milestone";
    EXPECT_LT(share(plain, plain.missions[0], DONE_FILL), 0.01) << "the open mission";
    EXPECT_LT(share(plain, plain.milestones[1], DONE_FILL), 0.01);

    // With a reward waiting, the done mission is gold instead of green.
    EXPECT_LT(share(claim, claim.missions[1], DONE_FILL), 0.02);
    EXPECT_GT(share(claim, claim.missions[1], GOLD, 40), share(plain, plain.missions[1], GOLD, 40) + 0.1);
    // The open milestone is as it was.
    EXPECT_NEAR(share(claim, claim.milestones[1], OPEN_FILL), share(plain, plain.milestones[1], OPEN_FILL), 0.02);
  }
}

}  // namespace
}  // namespace zbk::test

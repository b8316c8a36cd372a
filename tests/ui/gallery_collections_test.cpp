// The collections screen's gallery scenes as a reviewer renders them: the
// dice page lists the shown cards with kind "SkinCard" in their rarity tones,
// "ESPECIAL" keeps only the EPIC card and the search "ZIRK" only the RARE one.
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

// The shown "SkinCard" lines of a keys file.
QList<QRectF> shown_cards(const QString& path) {
  QList<QRectF> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.value("kind").toString() != "SkinCard" || !o.value("visible").toBool()) continue;
    const QJsonObject r = o.value("rect").toObject();
    out << QRectF(r.value("x").toDouble(), r.value("y").toDouble(), r.value("w").toDouble(), r.value("h").toDouble());
  }
  return out;
}

TEST(GalleryCollections, TheDicePageShowsTheMatchingCardsInTheirTones) {
  ASSERT_TRUE(QFile::exists(testing::gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir dir;
  // The rarity tones of the cards: COMMON, RARE, EPIC, LEGENDARY.
  const QColor common(0xff, 0xa7, 0x7d), rare(0x8f, 0xc7, 0xee), epic(0xba, 0xa0, 0xec), legendary(0xff, 0xd3, 0x5e);
  struct Case {
    const char* scene;
    QList<QColor> tones;
  } cases[] = {
      {"collections_dice", {common, rare, epic, legendary}},
      {"collections_dice_special", {epic}},
      {"collections_dice_search", {rare}},
  };
  for (const Case& c : cases) {
    const QString out = dir.filePath(QString(c.scene) + ".png");
    const QString keys = dir.filePath(QString(c.scene) + ".jsonl");
    ASSERT_EQ(testing::run_gallery({QString("--scene=") + c.scene, "--out=" + out, "--keys=" + keys}), 0) << c.scene;
    const QImage img(out);
    ASSERT_FALSE(img.isNull()) << c.scene;
    const QList<QRectF> cards = shown_cards(keys);
    ASSERT_EQ(cards.size(), c.tones.size()) << c.scene;
    for (int i = 0; i < cards.size(); ++i) {
      // Every card is whole in view, its corner strip in its tone.
      EXPECT_TRUE(QRectF(0, 0, img.width(), img.height()).contains(cards[i])) << c.scene << " card " << i;
      const QRect strip = cards[i].toRect().adjusted(12, 40, -cards[i].width() + 24, -cards[i].height() + 80);
      EXPECT_GT(pixels_near(img, strip, c.tones[i], 30), strip.width() * strip.height() / 2)
          << c.scene << " card " << i;
    }
  }
}

}  // namespace
}  // namespace zbk::test

// Piece tint: the recolouring of grey pixels, the shared first-in-first-out
// cache, and the memory budget's say before any pixel is read.
#include "game/view/piece_tint.h"

#include <gtest/gtest.h>

#include <QImage>

#include "core/clock.h"
#include "runtime/color.h"
#include "services/resource_budget.h"

namespace zbk {
namespace {

QImage one_pixel(const QColor& c) {
  QImage img(1, 1, QImage::Format_RGBA8888);
  img.setPixelColor(0, 0, c);
  return img;
}

// Rounds fractions to 8-bit channels so that expected colours can be compared exactly with the
// pixels read back.
QColor channels(double r, double g, double b, int a = 255) {
  return QColor(qRound(r * 255), qRound(g * 255), qRound(b * 255), a);
}

class PieceTintTest : public ::testing::Test {
 protected:
  // The cache is static and outlives a test, so it is emptied on both sides to keep the counts
  // below exact.
  void SetUp() override { PieceTint::clear(); }
  void TearDown() override {
    // The budget is a local of a test body and has ended by now, so its pointer is dropped before
    // the cache is cleared.
    ResourceBudget::set_instance(nullptr);
    PieceTint::clear();
  }
  const QColor player = rt::parse_color("#1e88e5");
};

TEST_F(PieceTintTest, PixelTableWithBothFlags) {
  const double pr = player.redF(), pg = player.greenF(), pb = player.blueF();
  // The lightness is the channel sum over 765. With preserve, the lower half runs from black to
  // the player colour and the upper half from there to white. (127, 128, 128) sums to 383, and 2 *
  // 383 / 765 - 1 = 1 / 765, the first step towards white.
  const double k = 1.0 / 765;
  struct Case {
    QColor in;
    bool preserve;
    QColor out;
  };
  // Without preserve the player colour is multiplied by the lightness, so white gives the plain
  // player colour. With it the dark half is doubled: (60, 60, 60) uses 360 / 765 and gives (14,
  // 64, 108). A spread of 12 between channels still counts as grey, 13 does not, and alpha is
  // carried over.
  const std::vector<Case> cases = {
      {QColor(0, 0, 0), true, QColor(0, 0, 0)},
      {QColor(255, 255, 255), true, QColor(255, 255, 255)},
      {QColor(127, 128, 128), true, channels(pr + (1 - pr) * k, pg + (1 - pg) * k, pb + (1 - pb) * k)},
      {QColor(0, 0, 0), false, QColor(0, 0, 0)},
      {QColor(255, 255, 255), false, player},
      {QColor(200, 100, 100), true, QColor(200, 100, 100)},                                      // a coloured detail
      {QColor(100, 100, 113), true, QColor(100, 100, 113)},                                      // spread 13
      {QColor(100, 100, 112), false, channels(pr * 312 / 765, pg * 312 / 765, pb * 312 / 765)},  // spread 12
      {QColor(100, 105, 110), false, channels(pr * 315 / 765, pg * 315 / 765, pb * 315 / 765)},  // spread 10
      {QColor(60, 60, 60, 128), true, channels(pr * 360 / 765, pg * 360 / 765, pb * 360 / 765, 128)},
  };
  for (const Case& c : cases) {
    const QImage out = PieceTint::texture(one_pixel(c.in), player, c.preserve);
    EXPECT_EQ(out.pixelColor(0, 0), c.out) << rt::color_text(c.in).toStdString() << " " << c.preserve;
  }
}

TEST_F(PieceTintTest, ClearPixelsAreUntouched) {
  QImage img(2, 1, QImage::Format_RGBA8888);
  img.setPixelColor(0, 0, QColor(90, 90, 90, 0));
  img.setPixelColor(1, 0, QColor(90, 90, 90, 255));
  const QImage out = PieceTint::texture(img, player);
  // Reads the raw bytes in red, green, blue, alpha order, so the colour stored under zero alpha is
  // checked as well.
  const uchar* px = out.constScanLine(0);
  EXPECT_EQ(px[0], 90);
  EXPECT_EQ(px[1], 90);
  EXPECT_EQ(px[2], 90);
  EXPECT_EQ(px[3], 0);
  // The opaque neighbour does change, which proves that the image was really recoloured and not
  // just handed back.
  EXPECT_NE(out.pixelColor(1, 0), QColor(90, 90, 90));
}

TEST_F(PieceTintTest, CacheIsKeyedByFlagAndEvictsFirstInFirstOut) {
  const QImage grey = one_pixel(QColor(128, 128, 128));
  const QImage a = PieceTint::texture(grey, player, true);
  const QImage b = PieceTint::texture(grey, player, false);
  EXPECT_EQ(PieceTint::cached_count(), 2);
  EXPECT_NE(a.pixelColor(0, 0), b.pixelColor(0, 0));
  // Equal cache keys mean the same image data, so the second request was answered without making a
  // new picture.
  EXPECT_EQ(PieceTint::texture(grey, player, true).cacheKey(), a.cacheKey());  // a hit
  PieceTint::clear();

  std::vector<QColor> colours;
  // The cache holds 24 entries, so 25 colours are one too many; i * 10 ends at 240 and stays a
  // valid channel.
  for (int i = 0; i < 25; ++i) colours.push_back(QColor(i * 10, 50, 60));
  const QString first = PieceTint::key_of(grey, colours[0], true);
  for (int i = 0; i < 24; ++i) PieceTint::texture(grey, colours[i]);
  PieceTint::texture(grey, colours[0]);  // used a moment ago: it still goes first
  PieceTint::texture(grey, colours[24]);
  EXPECT_EQ(PieceTint::cached_count(), 24);
  EXPECT_FALSE(PieceTint::cached(first));
  // Just one entry goes for the one that came in: the second oldest is still there.
  EXPECT_TRUE(PieceTint::cached(PieceTint::key_of(grey, colours[1], true)));
}

TEST_F(PieceTintTest, BudgetRefusalReadsNoPixelAndTracksWhatItMakes) {
  ManualClock clock;
  ResourceBudget::Options o;
  // The clock is set by hand and never advanced here, so every use counts as happening at the same
  // moment.
  o.clock = &clock;
  ResourceBudget budget(o);
  ResourceBudget::set_instance(&budget);
  const QImage grey = one_pixel(QColor(128, 128, 128));
  PieceTint::texture(grey, player);
  const QString key = PieceTint::key_of(grey, player, true);
  EXPECT_TRUE(budget.has("tint:" + key));
  // The budget's release action drops the entry.
  budget.trim(0, true);
  EXPECT_FALSE(PieceTint::cached(key));

  // With the budget full of something used just now, a recolouring is refused
  // before its pixels are read.
  auto hog = std::make_shared<int>(0);
  // Takes the whole limit, and its release action does nothing. The shared pointer stays alive in
  // this test, so the entry keeps its owner.
  budget.track("hog", hog, budget.limit_bytes(), [] {});
  const QImage other = one_pixel(QColor(90, 90, 90));
  // The counter is read before the request; if it is unchanged afterwards, no pixel pass took
  // place.
  const int passes = PieceTint::pixel_passes();
  const QImage back = PieceTint::texture(other, player);
  // On refusal the caller gets its own source image back, untinted, and nothing is added to the
  // cache.
  EXPECT_EQ(back.cacheKey(), other.cacheKey());
  EXPECT_EQ(PieceTint::pixel_passes(), passes);
  EXPECT_EQ(PieceTint::cached_count(), 0);
}

}  // namespace
}  // namespace zbk

// The Lanczos resampler on small fixtures: flat stays flat, detail averages out
// when shrinking, edges stay balanced, and transparent pixels lend no colour.
#include "runtime/image_scaling.h"

#include <gtest/gtest.h>

namespace zbk::rt {
namespace {

QImage filled(int w, int h, const QColor& c) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  return img;
}

TEST(ImageScaling, LanczosKeepsFlatColourAtAnySize) {
  const QColor c(30, 120, 200);
  for (const QSize to : {QSize(13, 3), QSize(3, 11), QSize(7, 5), QSize(1, 1), QSize(40, 29)}) {
    const QImage out = lanczos_scaled(filled(7, 5, c), to);
    ASSERT_EQ(out.size(), to);
    for (int y = 0; y < to.height(); ++y)
      for (int x = 0; x < to.width(); ++x) ASSERT_EQ(out.pixelColor(x, y), c) << to.width() << "x" << to.height();
  }
  EXPECT_TRUE(lanczos_scaled(QImage(), QSize(4, 4)).isNull());
  EXPECT_TRUE(lanczos_scaled(filled(2, 2, c), QSize(0, 4)).isNull());
}

TEST(ImageScaling, LanczosShrinksStripesToTheirMeanAndKeepsEdgesBalanced) {
  // Columns of one pixel, black and white, halved: mid grey away from the ends
  // (where the repeated edge pixel tips the balance).
  QImage stripes(40, 2, QImage::Format_ARGB32);
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 2; ++y) stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
  const QImage half = lanczos_scaled(stripes, QSize(20, 2));
  for (int x = 4; x < 16; ++x) EXPECT_NEAR(qRed(half.pixel(x, 0)), 128, 2) << x;

  // A step from black to white, doubled: mirror pixels add up to white, the
  // ends keep their colours and nothing rings outside the range.
  QImage step(8, 1, QImage::Format_ARGB32);
  for (int x = 0; x < 8; ++x) step.setPixelColor(x, 0, x < 4 ? Qt::black : Qt::white);
  const QImage twice = lanczos_scaled(step, QSize(16, 1));
  for (int x = 0; x < 8; ++x) EXPECT_NEAR(qRed(twice.pixel(x, 0)) + qRed(twice.pixel(15 - x, 0)), 255, 2) << x;
  EXPECT_EQ(qRed(twice.pixel(0, 0)), 0);
  EXPECT_EQ(qRed(twice.pixel(15, 0)), 255);
  EXPECT_LT(qRed(twice.pixel(7, 0)), qRed(twice.pixel(8, 0)));
}

TEST(ImageScaling, TransparentPixelsLendNoColour) {
  QImage img(2, 1, QImage::Format_ARGB32);
  img.setPixelColor(0, 0, QColor(255, 0, 0, 255));
  img.setPixelColor(1, 0, QColor(0, 255, 0, 0));  // invisible green
  const QImage out = lanczos_scaled(img, QSize(6, 1)).convertToFormat(QImage::Format_ARGB32);
  for (int x = 0; x < 6; ++x) {
    const QColor c = out.pixelColor(x, 0);
    EXPECT_EQ(c.green(), 0) << x;
    if (c.alpha() > 0) {
      EXPECT_GT(c.red(), 200) << x;
    }
  }
  EXPECT_GT(out.pixelColor(0, 0).alpha(), 240);
  EXPECT_LT(out.pixelColor(5, 0).alpha(), 30);
}

}  // namespace
}  // namespace zbk::rt

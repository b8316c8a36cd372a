/*
 * Checks the lookup of flag pictures by country code and how they are fitted and painted. Flags
 * are drawn onto clear images, and single pixels are then read to find the flag's edges, its
 * outline and the space left empty around it. A code without a picture gives a null image, for
 * which draw_flag paints a placeholder.
 */
#include "runtime/country_flags.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using zbk::rt::CountryFlags;

namespace {

// Cleared first because a new QImage holds undefined pixels, and the tests read alpha 0 as
// "nothing painted here".
QImage canvas(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

}  // namespace

TEST(CountryFlags, FlagsLoadByTwoLetterCodeInAnyCase) {
  const QImage pt = CountryFlags::flag("PT");
  ASSERT_FALSE(pt.isNull());
  EXPECT_EQ(pt.size(), QSize(64, 48));
  EXPECT_EQ(CountryFlags::flag("pt"), pt);
  EXPECT_FALSE(CountryFlags::flag("xk").isNull());
  // Unknown codes, wrong lengths, path characters and non-ASCII letters must all give a null
  // image.
  for (const char* code : {"", "xx", "zz", "p", "prt", "..", "p/", "ÇÇ"}) {
    EXPECT_TRUE(CountryFlags::flag(code).isNull()) << code;
  }
}

TEST(CountryFlags, WideFlagInASquareKeepsItsProportionsAndOutline) {
  QImage img = canvas(120, 120);
  {
    QPainter p(&img);
    CountryFlags::draw_flag(p, "pt", QRectF(10, 10, 96, 96));
  }
  // 4:3 in 96 x 96: 96 x 72, centred, so rows 22..93 hold the flag.
  EXPECT_EQ(img.pixelColor(50, 15).alpha(), 0);   // empty above
  EXPECT_EQ(img.pixelColor(50, 100).alpha(), 0);  // and below
  // The flag fills columns 10 to 105 and rows 22 to 93, so these points lie one pixel outside each
  // side. Alpha 89 is 0.35 x 255.
  for (QPoint ring : {QPoint(50, 21), QPoint(50, 94), QPoint(9, 50), QPoint(106, 50)}) {
    const QColor c = img.pixelColor(ring);
    EXPECT_NEAR(c.alpha(), 89, 3) << ring.x() << "," << ring.y();  // black at 35 %
    EXPECT_LT(c.red() + c.green() + c.blue(), 30) << ring.x() << "," << ring.y();
  }
  const QColor green = img.pixelColor(20, 50);  // hoist side of Portugal's flag
  EXPECT_EQ(green.alpha(), 255);
  EXPECT_GT(green.green(), green.red());
  const QColor red = img.pixelColor(95, 50);
  EXPECT_GT(red.red(), red.green());
  // The square itself gets no outline.
  EXPECT_EQ(img.pixelColor(50, 10).alpha(), 0);
}

TEST(CountryFlags, NarrowRectangleLimitsTheWidth) {
  const QImage pt = CountryFlags::flag("pt");
  const QRectF r = CountryFlags::fitted_rect(pt, QRectF(0, 0, 40, 100));
  // Width 40 at 4:3 gives height 30, centred in 100: (100 - 30) / 2 = 35.
  EXPECT_EQ(r, QRectF(0, 35, 40, 30));
  // A degenerate picture never divides by zero.
  EXPECT_EQ(CountryFlags::fitted_rect(QImage(), QRectF(0, 0, 40, 100)).height(), 0);
}

TEST(CountryFlags, MissingFlagIsAFaintWhiteBox) {
  QImage img = canvas(40, 40);
  {
    QPainter p(&img);
    CountryFlags::draw_flag(p, "XX", QRectF(5, 5, 30, 20));
  }
  const QColor inside = img.pixelColor(20, 15);
  EXPECT_NEAR(inside.alpha(), 38, 2);
  EXPECT_GE(inside.red(), 250);
  EXPECT_GE(inside.blue(), 250);
  EXPECT_EQ(img.pixelColor(20, 30).alpha(), 0);
  EXPECT_EQ(img.pixelColor(2, 15).alpha(), 0);
}

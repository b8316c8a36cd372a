/*
 * Checks colour parsing and arithmetic on fixed values. Texts are parsed with a recognisable
 * fallback colour and one is written back out; the arithmetic is compared within small margins,
 * with attention to what happens to alpha.
 */
#include "runtime/color.h"

#include <gtest/gtest.h>

namespace zbk::rt {
namespace {

TEST(Color, ParsesRgbaTextsOfEveryLength) {
  struct Case {
    const char* text;
    bool ok;
    int r, g, b, a;
  };
  const Case cases[] = {
      {"#f6c445", true, 0xf6, 0xc4, 0x45, 255},
      {"f6c44580", true, 0xf6, 0xc4, 0x45, 0x80},  // alpha last, unlike QColor's ARGB
      {"#FFF", true, 255, 255, 255, 255},
      {"#1234", true, 0x11, 0x22, 0x33, 0x44},
      {" #0e1428 ", true, 0x0e, 0x14, 0x28, 255},
      {"#12345", false, 1, 2, 3, 4},
      {"#gggggg", false, 1, 2, 3, 4},
      {"", false, 1, 2, 3, 4},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected result, so the check fails if parse_color leaves the
    // flag unwritten. Rejected texts must return the fallback (1, 2, 3, 4).
    bool ok = !c.ok;
    const QColor got = parse_color(c.text, QColor(1, 2, 3, 4), &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(got, QColor(c.r, c.g, c.b, c.a)) << c.text;
  }
  EXPECT_EQ(color_text(QColor(0xf6, 0xc4, 0x45, 0x80)), "#f6c44580");
}

TEST(Color, LightenDarkenMixAndLuminance) {
  const QColor c = rgba(0.2, 0.4, 0.6, 0.5);
  const QColor l = lightened(c, 0.5);
  EXPECT_NEAR(l.redF(), 0.6, 1e-3);
  EXPECT_NEAR(l.blueF(), 0.8, 1e-3);
  EXPECT_NEAR(l.alphaF(), 0.5, 1e-3);  // alpha untouched
  // Darkening scales towards black: 0.4 x (1 - 0.35) = 0.26.
  const QColor d = darkened(c, 0.35);
  EXPECT_NEAR(d.greenF(), 0.26, 1e-3);
  EXPECT_NEAR(d.alphaF(), 0.5, 1e-3);
  const QColor m = mixed(rgba(0, 0, 0, 0), rgba(1, 1, 1, 1), 0.25);
  EXPECT_NEAR(m.redF(), 0.25, 1e-3);
  EXPECT_NEAR(m.alphaF(), 0.25, 1e-3);  // alpha blends too
  EXPECT_NEAR(luminance(rgba(1, 0, 0)), 0.2126, 1e-6);
  EXPECT_NEAR(luminance(rgba(1, 1, 1)), 1.0, 1e-6);
}

}  // namespace
}  // namespace zbk::rt

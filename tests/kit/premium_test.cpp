// The material look: which colours count as primary, the look switches, the
// cached textures (keys, sizes, sharing) and the style boxes around them, and
// pixel probes of the computed images.
#include "kit/premium.h"

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "runtime/color.h"
#include "kit/design_tokens.h"

namespace zbk::ui {
namespace {

using rt::rgba;
using rt::SIDE_BOTTOM;
using rt::SIDE_LEFT;
using rt::SIDE_RIGHT;
using rt::SIDE_TOP;
using T = DesignTokens;

// The brightness of one pixel as a plain number, so that two shades can be compared. The point
// must lie inside the image, because pixelColor gives an invalid colour outside it.
double luma(const QImage& img, int x, int y) {
  return rt::luminance(img.pixelColor(x, y));
}

TEST(DesignTokens, PrimaryColoursAreStrongGoldsAndGreens) {
  struct Case {
    const char* name;
    QColor color;
    bool primary;
  };
  // The edge rows keep saturation and value at 1, so hue alone decides: 30 and 164 are in, 25, 80
  // and 170 are out. The last two rows keep hue 45, inside the gold band, and fail on saturation
  // or value alone. fromHsvF takes hue from 0 to 1, hence the division by 360.
  const Case cases[] = {
      {"GOLD", T::GOLD, true},
      {"GOLD_DARK", T::GOLD_DARK, true},
      {"GOLD_LIGHT", T::GOLD_LIGHT, true},
      {"GREEN", T::GREEN, true},
      {"RED", T::RED, false},
      {"BLUE", T::BLUE, false},
      {"PANEL_LIGHT", T::PANEL_LIGHT, false},
      {"grey", QColor(128, 128, 128), false},
      {"white", QColor(Qt::white), false},
      {"hue 30 (amber edge)", QColor::fromHsvF(30 / 360.0f, 1, 1), true},
      {"hue 25 (orange)", QColor::fromHsvF(25 / 360.0f, 1, 1), false},
      {"hue 164 (green edge)", QColor::fromHsvF(164 / 360.0f, 1, 1), true},
      {"hue 170 (teal)", QColor::fromHsvF(170 / 360.0f, 1, 1), false},
      {"hue 80 (lime, between the bands)", QColor::fromHsvF(80 / 360.0f, 1, 1), false},
      {"gold too pale (saturation 0.4)", QColor::fromHsvF(45 / 360.0f, 0.4f, 1), false},
      {"gold too dark (value 0.4)", QColor::fromHsvF(45 / 360.0f, 1, 0.4f), false},
  };
  for (const Case& c : cases) EXPECT_EQ(rt::is_primary(c.color), c.primary) << c.name;
}

TEST(DesignTokens, ElevateSetsTheShadowOfALevelAndOutsideLevelsClearIt) {
  struct Case {
    int level;
    double size, alpha, offset;
  };
  // Only levels 1 to 3 carry a shadow. Level 0, a level past the table (7) and a negative one all
  // end with size, alpha and offset at zero.
  const Case cases[] = {{0, 0, 0, 0},      {1, 6, 0.28, 3}, {2, 12, 0.32, 6},
                        {3, 22, 0.42, 10}, {7, 0, 0, 0},    {-1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    rt::StyleBoxFlat style;
    // The box starts with a shadow no level produces, so a level that left the old values alone
    // would fail the zero rows.
    style.shadow_size = 99;
    style.shadow_offset = QPointF(5, 5);
    rt::StyleBoxFlat& out = DesignTokens::elevate(style, c.level);
    // The same box comes back by reference, so a call can be chained without working on a copy.
    EXPECT_EQ(&out, &style);
    EXPECT_EQ(style.shadow_size, c.size);
    // The tolerance covers an alpha rounded to 8 bits: 0.28 x 255 is 71.4, stored as 71, which
    // reads back as 0.278.
    EXPECT_NEAR(style.shadow_color.alphaF(), c.alpha, 0.002);
    // QColor::rgb() puts ff in the alpha byte, so the mask leaves only red, green and blue to
    // compare with black.
    EXPECT_EQ(style.shadow_color.rgb() & 0xffffff, 0u);
    EXPECT_EQ(style.shadow_offset, QPointF(0, c.offset));
  }
}

TEST(Premium, TheLookSwitchesCombine) {
  struct Case {
    const char* material;
    bool uniform;
    bool enabled, luxury;
  };
  // The two answers are independent: luxury follows the material alone, while enabled needs the
  // uniform switch and a material other than flat. The third row, luxury without uniform, is the
  // one that tells them apart.
  const Case cases[] = {
      {"flat", true, false, false}, {"luxury", true, true, true},  {"luxury", false, false, true},
      {"candy", true, true, false}, {"glossy", true, true, false}, {"flat", false, false, false},
  };
  testing::Look look;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.material) + (c.uniform ? " uniform" : " not uniform"));
    look.set(c.material, c.uniform);
    EXPECT_EQ(Premium::enabled(), c.enabled);
    EXPECT_EQ(Premium::luxury(), c.luxury);
    const QColor fallback(1, 2, 3);
    // The cream ink needs both answers to be true. For luxury without uniform the caller's
    // fallback comes back, just as it does for candy.
    EXPECT_EQ(Premium::ink(T::RED, fallback), c.enabled && c.luxury ? QColor(0xff, 0xf4, 0xdc) : fallback);
  }
}

TEST(Premium, WithoutAConfigurationTheLookIsLuxury) {
  // The defaults can only be seen while no configuration object exists, so the test stops here if
  // one is still set.
  ASSERT_EQ(GameConfig::instance(), nullptr);
  EXPECT_TRUE(Premium::enabled());
  EXPECT_TRUE(Premium::luxury());
}

TEST(Premium, RadiiAreClampedInKeyImageAndMargins) {
  testing::Look look("candy");
  // Candy: 30 is cut to 18.
  auto big = Premium::candy(T::RED, 30);
  // The size follows the clamped radius: 2 x 18 + 44 = 80 wide and 2 x 18 + 38 = 74 high. Radius 6
  // gives 56 by 50 in the same way.
  EXPECT_EQ(big->texture.size(), QSize(80, 74));
  // The key holds the radius after clamping, so requests for 30 and for 18 share one entry. The
  // next check makes sure that nothing was stored under the radius asked for.
  EXPECT_FALSE(Premium::cached("candy:e5484dff:18:00000000:false:false").isNull());
  EXPECT_TRUE(Premium::cached("candy:e5484dff:30:00000000:false:false").isNull());
  // Three sides are the radius plus 2, and the bottom is the radius plus 10 to take in the lip: 18
  // gives 20 and 28.
  EXPECT_EQ(big->texture_margin[SIDE_LEFT], 20);
  EXPECT_EQ(big->texture_margin[SIDE_RIGHT], 20);
  EXPECT_EQ(big->texture_margin[SIDE_TOP], 20);
  EXPECT_EQ(big->texture_margin[SIDE_BOTTOM], 28);
  // Candy: 4 is raised to 6.
  auto small = Premium::candy(T::RED, 4);
  EXPECT_EQ(small->texture.size(), QSize(56, 50));
  EXPECT_FALSE(Premium::cached("candy:e5484dff:6:00000000:false:false").isNull());
  EXPECT_EQ(small->texture_margin[SIDE_LEFT], 8);
  // Glass keeps 30 and raises 4 to 6.
  auto glass = Premium::glass(T::PANEL, 30);
  // Glass has no lip and stays square: 2 x 30 + 40 = 100, with margins of 30 + 2 on all four
  // sides. Its key has no flags and ends with the rim, here the one used when the caller passes
  // none.
  EXPECT_EQ(glass->texture.size(), QSize(100, 100));
  EXPECT_FALSE(Premium::cached("glass:1a2444ff:30:ffffff29").isNull());
  for (double m : glass->texture_margin) EXPECT_EQ(m, 32);
  auto tiny = Premium::glass(T::PANEL, 4);
  EXPECT_EQ(tiny->texture.size(), QSize(52, 52));
  EXPECT_FALSE(Premium::cached("glass:1a2444ff:6:ffffff29").isNull());
}

TEST(Premium, KeysNameTheVariantInForceAndTheCardFlag) {
  testing::Look look("luxury");
  // The parts are variant, colour with alpha, radius, rim with alpha, pressed and card. In the
  // next key the rim's alpha of 0.5 becomes 80, since 127.5 rounds up to 128.
  EXPECT_EQ(Premium::candy_key(T::GOLD, 18, Qt::transparent, false, false), "lux:f6c445ff:18:00000000:false:false");
  EXPECT_EQ(Premium::candy_key(T::GOLD, 12, rgba(1, 1, 1, 0.5), true, true), "lux:f6c445ff:12:ffffff80:true:true");
  look.set("candy");
  EXPECT_EQ(Premium::candy_key(T::GOLD, 18, Qt::transparent, false, true), "candy:f6c445ff:18:00000000:false:true");
  // Both variants stay cached side by side.
  Premium::candy(T::BLUE, 18);
  // Changing the look does not empty the cache. The same call now stores a second entry under the
  // other prefix, and the first one remains.
  look.set("luxury");
  Premium::candy(T::BLUE, 18);
  EXPECT_FALSE(Premium::cached("candy:3d8bfdff:18:00000000:false:false").isNull());
  EXPECT_FALSE(Premium::cached("lux:3d8bfdff:18:00000000:false:false").isNull());
}

TEST(Premium, OneTextureIsSharedAcrossContentMargins) {
  testing::Look look("candy");
  auto a = Premium::candy(T::PURPLE, 18, Qt::transparent, false, 10);
  auto b = Premium::candy(T::PURPLE, 18, Qt::transparent, false, 40);
  EXPECT_NE(a.get(), b.get());
  // Equal cache keys mean that both boxes hold the same pixel data. The content margin is no part
  // of the texture key, so boxes differing only in padding cost one image.
  EXPECT_EQ(a->texture.cacheKey(), b->texture.cacheKey());
  EXPECT_EQ(a->content_margin(SIDE_LEFT), 10);
  EXPECT_EQ(b->content_margin(SIDE_LEFT), 40);
  EXPECT_EQ(b->content_margin(SIDE_RIGHT), 40);
  // A caller may change its box freely.
  a->set_content_margin(SIDE_TOP, 99);
  // A new call still answers 6, not the 99 written into the earlier box, so boxes handed out are
  // never the cached object itself.
  EXPECT_EQ(Premium::candy(T::PURPLE, 18)->content_margin(SIDE_TOP), 6);
}

TEST(Premium, PressedBoxesSitLowerOnAShorterLip) {
  for (const char* material : {"candy", "luxury"}) {
    SCOPED_TRACE(material);
    testing::Look look(material);
    auto up = Premium::candy(T::RED, 18);
    auto down = Premium::candy(T::RED, 18, Qt::transparent, true);
    EXPECT_EQ(up->content_margin(SIDE_TOP), 6);
    EXPECT_EQ(up->content_margin(SIDE_BOTTOM), 14);
    // Pressing moves 6 pixels from bottom to top: 6 + 14 and 12 + 8 both make 20. The label sinks
    // while the button keeps its height; a different sum would make the layout jump on each press.
    EXPECT_EQ(down->content_margin(SIDE_TOP), 12);
    EXPECT_EQ(down->content_margin(SIDE_BOTTOM), 8);
    EXPECT_EQ(down->texture_margin[SIDE_TOP], 26);
    EXPECT_EQ(down->texture_margin[SIDE_BOTTOM], 22);
    EXPECT_NE(up->texture.cacheKey(), down->texture.cacheKey());
  }
}

TEST(Premium, ButtonStylesAreGlassForPrimaryColoursAndRaisedBoxesOtherwise) {
  testing::Look look("candy");
  // The margin of 18.7 is cut to 18, not rounded to 19, as the loop below finds on every side.
  const auto gold = Premium::button_styles(T::GOLD, 24, Qt::red, 18.7);
  ASSERT_EQ(gold.size(), 4);
  for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
    SCOPED_TRACE(state);
    // The cast gives null both for a missing state and for a box of another class, so the
    // assertion after it covers the two cases.
    auto box = std::dynamic_pointer_cast<rt::StyleBoxTexture>(gold.value(state));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->texture.width(), box->texture.height()) << "glass is square";
    for (rt::Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) EXPECT_EQ(box->content_margin(s), 18);
  }
  // The rim argument never reaches glass.
  EXPECT_FALSE(
      Premium::cached("glass:" + rt::color_text(rgba(0.07, 0.08, 0.18, 0.78)).mid(1) + ":24:ffffff2e").isNull());
  // Red is not primary, so it gets the raised box, whose radius of 24 is cut to 18. That is why
  // the size is 80 by 74 and the key says 18.
  const auto red = Premium::button_styles(T::RED, 24, Qt::white);
  auto normal = std::dynamic_pointer_cast<rt::StyleBoxTexture>(red.value("normal"));
  auto pressed = std::dynamic_pointer_cast<rt::StyleBoxTexture>(red.value("pressed"));
  ASSERT_TRUE(normal && pressed);
  EXPECT_EQ(normal->texture.size(), QSize(80, 74));
  EXPECT_EQ(pressed->content_margin(SIDE_TOP), 12);
  EXPECT_FALSE(Premium::cached("candy:e5484dff:18:ffffffff:false:false").isNull());
  // The disabled colour is worked out again here to build the expected key. mid(1) drops the
  // leading sign of the colour text, which keys do not carry.
  const QColor off = rt::mixed(rt::darkened(T::RED, 0.35), rgba(0.35, 0.35, 0.4), 0.4);
  EXPECT_FALSE(Premium::cached("candy:" + rt::color_text(off).mid(1) + ":18:00000000:false:false").isNull())
      << "disabled boxes drop the rim";
}

TEST(Premium, LuxuryGlassTakesDarkColoursAndAGoldRimEvenWithTheLookOff) {
  testing::Look look("luxury", false);
  ASSERT_FALSE(Premium::enabled());
  // Called only for what it leaves in the cache; the box itself is dropped.
  Premium::glass(rgba(0.2, 0.4, 0.6, 0.5), 20, rgba(1, 1, 1, 0.1));
  const QColor body = rt::with_alpha(rt::mixed(QColor(0x0d, 0x0a, 0x16), rgba(0.2, 0.4, 0.6), 0.35), 0.82);
  const QColor rim = rt::with_alpha(T::GOLD, 0.35);  // 2.6 x 0.1 raised to the floor
  EXPECT_FALSE(Premium::cached(Premium::glass_key(body, 20, rim)).isNull());
}

TEST(Premium, GoldRampStops) {
  struct Case {
    double t;
    QColor color;
  };
  // Between stops the ramp is mixed, and outside 0 to 1 it holds the end colours, so 1.7 equals
  // 1.0 and -0.5 equals 0.0.
  const Case cases[] = {{0.0, QColor(0xff, 0xf1, 0xb8)},  {0.28, QColor(0xf6, 0xc4, 0x45)},
                        {0.55, QColor(0xc8, 0x90, 0x1e)}, {1.0, QColor(0x8a, 0x5a, 0x12)},
                        {1.7, QColor(0x8a, 0x5a, 0x12)},  {-0.5, QColor(0xff, 0xf1, 0xb8)}};
  for (const Case& c : cases) EXPECT_EQ(rt::color_text(Premium::gold_at(c.t)), rt::color_text(c.color)) << c.t;
  // 0.14 is halfway between the stops at 0 and 0.28, so each channel is the mean of the two: red
  // is (255 + 246) / 2 = 250.5, or 0.982.
  const QColor mid = Premium::gold_at(0.14);
  EXPECT_NEAR(mid.redF(), (0xff + 0xf6) / 2.0 / 255, 0.003);
  EXPECT_NEAR(mid.blueF(), (0xb8 + 0x45) / 2.0 / 255, 0.003);
}

TEST(Premium, CandyFaceIsLighterAtItsTopThanAtItsBottom) {
  // The image function is called directly, so neither the look in force nor the cache has a part
  // in the result.
  const QImage img = Premium::candy_image(T::RED, 18, Qt::transparent, false);
  ASSERT_EQ(img.format(), QImage::Format_RGBA8888);
  // Centre column, below the gloss and its inner light, against the face's last rows above the lip.
  const int x = img.width() / 2;
  EXPECT_GT(luma(img, x, 6), luma(img, x, 60));
  // The lip is darker than the face above it, and the corners stay clear.
  EXPECT_LT(luma(img, x, 70), luma(img, x, 60));
  EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(img.pixelColor(x, 40).alpha(), 255);
  // The colour's alpha carries into the whole shape.
  const QImage faint = Premium::candy_image(rt::with_alpha(T::RED, 0.5), 18, Qt::transparent, false);
  EXPECT_NEAR(faint.pixelColor(x, 40).alphaF(), 0.5, 0.01);
}

TEST(Premium, GlassRimFadesTowardsTheBottom) {
  // A faint body under a strong rim: the rim decides the edge's alpha.
  const QImage img = Premium::glass_image(rgba(0, 0, 0, 0.1), 18, rgba(1, 1, 1, 0.9));
  const int column = 2;  // on the rim, 1.5 px inside the left edge
  // The image is 76 high, so the rows are 20 and 55, equally far from the two ends. Both lie past
  // the 18 pixel corners, on the straight part of the rim.
  const double top = img.pixelColor(column, 20).alphaF(), bottom = img.pixelColor(column, img.height() - 21).alphaF();
  EXPECT_GT(top, bottom + 0.1);
  // 0.086 is the body's share, 0.86 x 0.1. A rim that faded out completely would leave just that,
  // so the extra 0.05 proves some of it remains.
  EXPECT_GT(bottom, 0.086 + 0.05) << "still above the body's own alpha";
  // Inside, only the body: 0.86 of the colour's alpha.
  EXPECT_NEAR(img.pixelColor(img.width() / 2, img.height() / 2).alphaF(), 0.086, 0.01);
}

TEST(Premium, LuxuryCardsInGoldGetTheTintedFace) {
  const QImage button = Premium::luxury_image(T::GOLD, 18, Qt::transparent, false, false);
  const QImage card = Premium::luxury_image(T::GOLD, 18, Qt::transparent, false, true);
  const int x = button.width() / 2, y = 36;  // the middle of the face
  EXPECT_GT(luma(button, x, y), 0.45) << "a gold face";
  EXPECT_LT(luma(card, x, y), 0.35) << "the dark tint";
  const QColor tint = rt::mixed(QColor(0x12, 0x0d, 0x1f), T::GOLD, 0.32);
  // The card's face runs from the lightened tint to the darkened one, so its middle row should be
  // close to an even mix of the two.
  EXPECT_NEAR(luma(card, x, y), rt::luminance(rt::mixed(rt::lightened(tint, 0.12), rt::darkened(tint, 0.3), 0.5)),
              0.03);
  // Gold edges: the left edge of the card is far lighter than its face.
  EXPECT_GT(luma(card, 2, y), luma(card, x, y) + 0.2);
}

}  // namespace
}  // namespace zbk::ui

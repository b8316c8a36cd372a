// Icons: the order of art sources, overrides and layout keys, the raster cache
// and its budget, the built-in drawings as recorded and as painted.
#include "kit/icons.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cmath>

#include "runtime/color.h"
#include "runtime/scene_tree.h"
#include "services/design_fixture.h"
#include "services/interface_design.h"
#include "services/resource_budget.h"

using namespace zbk;
using namespace zbk::testing;
using zbk::ui::Icons;
namespace cmd = zbk::rt::cmd;

namespace {

// The square fills the whole 32 x 32 view, so every pixel of its raster is opaque. The declared
// size matters too: rasters are made at that size, and the budget test counts its bytes.
const char* SQUARE_SVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">)"
                         R"(<rect x="0" y="0" width="32" height="32" fill="#COLOR"/></svg>)";

// A library of two icons; "coin" has a second style drawn in another shape.
QJsonObject fixture_library() {
  // Only columns 0 to 15 are filled, so a pixel at x 24 tells this style (clear) from the square
  // (opaque).
  const QString half = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">)"
                       R"(<rect x="0" y="0" width="16" height="32" fill="#COLOR"/></svg>)";
  return QJsonObject{{"coin", QJsonObject{{"outline", SQUARE_SVG}, {"solid", half}}},
                     {"broken", QJsonObject{{"outline", "<svg"}}},
                     {"%", QJsonObject{{"outline", SQUARE_SVG}}}};
}

// Holds one sketch on a fake main menu, a config, an editor and a library file in a temporary
// folder. Tests change the config or the library, draw through record or record_icon, and then
// look at the recorded commands and the raster cache. The preview flag decides whether drawn parts
// are registered with the editor.
class IconsTest : public ::testing::Test {
 protected:
  explicit IconsTest(bool preview = false) : cfg(preview), ve(cfg.config.get()) {
    screen = tree.root()->add_child(std::make_unique<FakeScreen>("MainMenu"));
    sketch = screen->add_child(std::make_unique<Sketch>());
    VisualEditor::set_instance(&ve);
    GameConfig::set_instance(cfg.config.get());
    write_library(fixture_library());
  }
  // The library path and the caches are static and outlive the fixture. A ResourceBudget is a
  // local of the test body and already gone here, so its pointer is cleared before the caches are
  // emptied.
  ~IconsTest() override {
    VisualEditor::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
    ResourceBudget::set_instance(nullptr);
    Icons::set_library_path(QString::fromLatin1(Icons::LIBRARY_PATH));
    Icons::reset_caches();
  }
  void write_library(const QJsonObject& lib) {
    const QString path = dir.filePath("icons.json");
    QFile f(path);
    // A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(lib).toJson());
    // The file is closed before its path is handed over, so that buffered text is on disk when the
    // library is read. Emptying the caches then drops rasters made from the previous library.
    f.close();
    Icons::set_library_path(path);
    Icons::reset_caches();
  }
  // One draw pass of the sketch, recorded.
  const rt::Canvas& record(std::function<void(Sketch&, rt::Canvas&)> fn) {
    // paint stays in the sketch after this call returns, so fn is captured by copy. Each pass
    // numbers its parts from #0 again, which lets an override for icon:coin#0 apply to every later
    // recording.
    sketch->paint = [this, fn](Sketch& s, rt::Canvas& c) {
      ve.begin_drawing(s);
      fn(s, c);
    };
    sketch->update_drawing();
    // The reference leads to the sketch's current recording, so read it, and pointers taken from
    // it, before recording again.
    return sketch->recorded();
  }
  // With the default centre and side an icon covers 44 to 84 on both axes.
  const rt::Canvas& record_icon(const QString& name, QPointF c = {64, 64}, double s = 40,
                                const QColor& color = Qt::white) {
    return record([=](Sketch& sk, rt::Canvas& canvas) { Icons::draw(sk, canvas, name, c, s, color); });
  }
  QImage paint(std::function<void(Sketch&, rt::Canvas&)> fn, QSize size = {128, 128}) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    rt::Canvas c(&p);
    ve.begin_drawing(*sketch);
    fn(*sketch, c);
    p.end();
    return img;
  }
  // Path of the sketch in override keys. A part is addressed by adding ":icon:", the name as
  // passed to draw, "#" and its number within the pass.
  static constexpr const char* KEY = "menu/MainMenu:0/Sketch:0";

  QTemporaryDir dir;
  rt::SceneTree tree;
  // Must stay above ve, whose constructor is given this object's config.
  DesignConfig cfg;
  VisualEditor ve;
  FakeScreen* screen;
  Sketch* sketch;
};

// The same fixture with the preview on, for tests that look up drawn regions in the editor.
class IconsPreviewTest : public IconsTest {
 protected:
  IconsPreviewTest() : IconsTest(true) {}
};

template <class T>
std::vector<const T*> all_of(const rt::Canvas& canvas) {
  std::vector<const T*> out;
  for (const auto& c : canvas.commands()) {
    if (const T* t = std::get_if<T>(&c.params)) out.push_back(t);
  }
  return out;
}

// A name given twice keeps its last value, because insert replaces.
QJsonObject o(std::initializer_list<QPair<QString, QJsonValue>> props) {
  QJsonObject out;
  for (const auto& [k, v] : props) out.insert(k, v);
  return out;
}

}  // namespace

TEST_F(IconsTest, UnknownNamesAndThePercentWithoutLibraryArtDrawTheFallbackDisc) {
  for (const char* name : {"no_such_icon", "%", "broken"}) {
    SCOPED_TRACE(name);
    // The fixture library has art for "%", so it must be emptied before the fallback can show.
    if (QString(name) == "%") write_library(QJsonObject{});
    const rt::Canvas& canvas = record_icon(name, {50, 60}, 40, QColor(10, 200, 30));
    ASSERT_EQ(canvas.op_count(), 1);
    const auto& disc = std::get<cmd::FillCircle>(canvas.commands()[0].params);
    EXPECT_EQ(disc.center, QPointF(50, 60));
    // The fallback's radius is 0.3 of the side: 0.3 x 40 = 12.
    EXPECT_DOUBLE_EQ(disc.radius, 12.0);
    EXPECT_EQ(disc.color, QColor(10, 200, 30));
  }
}

TEST_F(IconsTest, ALibraryIconIsRasterisedOnceInItsColourAndDrawnTinted) {
  const QColor gold(200, 150, 20, 128);
  const rt::Canvas& canvas = record_icon("%", {64, 64}, 40, gold);
  const auto images = all_of<cmd::Image>(canvas);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->rect, QRectF(44, 44, 40, 40));
  // Colour and opacity take separate ways: the raster holds the opaque colour, and the white tint
  // carries only the alpha, so the colour is not multiplied in twice.
  EXPECT_EQ(images[0]->tint, QColor(255, 255, 255, 128));
  // "#COLOR" became the colour without its alpha, at the SVG's declared size.
  EXPECT_EQ(images[0]->image.size(), QSize(32, 32));
  EXPECT_EQ(images[0]->image.pixelColor(16, 16), QColor(200, 150, 20));
  // The key is name, style and colour as RRGGBBAA in hex: 200, 150, 20, 128 become c8, 96, 14, 80.
  // The alpha is part of the key although the pixels do not contain it.
  EXPECT_TRUE(Icons::has_raster("%|outline|c8961480"));
  EXPECT_EQ(Icons::raster_count(), 1);
  record_icon("%", {64, 64}, 40, gold);
  EXPECT_EQ(Icons::raster_count(), 1);
}

TEST_F(IconsTest, OpacityHalvesTheTintAndAnotherAlphaIsAnotherCacheEntry) {
  cfg.set(QJsonObject{{QString(KEY) + ":icon:coin#0", o({{"opacity", 0.5}})}});
  const rt::Canvas& canvas = record_icon("coin", {64, 64}, 40, QColor(255, 0, 0));
  const auto images = all_of<cmd::Image>(canvas);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_NEAR(images[0]->tint.alphaF(), 0.5, 0.01);
  // Half of 255 is 127.5, stored as 128 or hex 80; this rounding is also why the tint check above
  // allows 0.01.
  EXPECT_TRUE(Icons::has_raster("coin|outline|ff000080"));
  // cfg.set replaces the earlier overrides, so an empty object brings back full opacity. The
  // half-opaque raster stays cached beside the new one.
  cfg.set(QJsonObject{});
  record_icon("coin", {64, 64}, 40, QColor(255, 0, 0));
  EXPECT_TRUE(Icons::has_raster("coin|outline|ff0000ff"));
  EXPECT_EQ(Icons::raster_count(), 2);
}

TEST_F(IconsTest, StylesComeFromTheOverrideThenTheStageThenTheIconKey) {
  // The uniform look (the default) ignores the stage keys; "inherit" reads design.icons.<name>.
  record_icon("coin");
  EXPECT_TRUE(Icons::has_raster("coin|outline|ffffffff"));
  cfg.set(QJsonObject{{QString(KEY) + ":icon:coin#0", o({{"icon_style", "solid"}})}});
  const auto images = all_of<cmd::Image>(record_icon("coin"));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_TRUE(Icons::has_raster("coin|solid|ffffffff"));
  // The solid style is the half-filled square: its right half stays clear.
  EXPECT_EQ(images[0]->image.pixelColor(24, 16).alpha(), 0);
  // A style the entry lacks falls back to its outline art under its own key.
  cfg.set(QJsonObject{{QString(KEY) + ":icon:coin#0", o({{"icon_style", "badge"}})}});
  const auto badge = all_of<cmd::Image>(record_icon("coin"));
  ASSERT_EQ(badge.size(), 1u);
  // Pixel x 24 is opaque, so the full square was used. The raster is still filed under "badge",
  // the style asked for.
  EXPECT_EQ(badge[0]->image.pixelColor(24, 16).alpha(), 255);
  EXPECT_TRUE(Icons::has_raster("coin|badge|ffffffff"));
}

TEST_F(IconsTest, ALibraryThatDoesNotParseIsEmptyAndTheBuiltInDrawingFollows) {
  const QString path = dir.filePath("bad.json");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{ not json");
  f.close();
  Icons::set_library_path(path);
  const rt::Canvas& canvas = record_icon("coin", {64, 64}, 40, QColor(200, 100, 0));
  EXPECT_TRUE(all_of<cmd::Image>(canvas).empty());
  const auto discs = all_of<cmd::FillCircle>(canvas);
  ASSERT_EQ(discs.size(), 1u);
  // The built-in coin's disc has 0.4 of the side as its radius, 16 here, which sets it apart from
  // the fallback disc of 12. Being drawn as vectors, it leaves the raster cache empty.
  EXPECT_DOUBLE_EQ(discs[0]->radius, 16.0);
  EXPECT_EQ(Icons::raster_count(), 0);
}

TEST_F(IconsTest, TheRasterAfterMoreThan256EmptiesTheCacheWhole) {
  // The 257 colours must all differ: red runs from 0 to 255, and the last step, 256, would repeat
  // the first colour if green did not rise to 1.
  for (int i = 0; i < 257; ++i) record_icon("coin", {64, 64}, 40, QColor(i % 256, i / 256, 7));
  // The limit is tested before a raster is added. With 256 present the 257th still goes in; the
  // next one finds 257, clears them all and remains alone.
  EXPECT_EQ(Icons::raster_count(), 257);
  record_icon("coin", {64, 64}, 40, QColor(1, 2, 3));
  EXPECT_EQ(Icons::raster_count(), 1);
  EXPECT_TRUE(Icons::has_raster("coin|outline|010203ff"));
  EXPECT_FALSE(Icons::has_raster("coin|outline|000007ff"));
}

TEST_F(IconsTest, LibraryRastersAreAccountedAndReleasedOneByOne) {
  ResourceBudget budget;
  ResourceBudget::set_instance(&budget);
  record_icon("coin", {64, 64}, 40, QColor(255, 0, 0));
  // The budget knows the raster under its cache key with "icon:" in front and counts four bytes a
  // pixel, 4096 in all. Releasing that record must also remove the raster from the cache, or its
  // memory would stay in use while the budget reports zero.
  EXPECT_TRUE(budget.has("icon:coin|outline|ff0000ff"));
  EXPECT_EQ(budget.used_bytes(), 32 * 32 * 4);
  budget.memory_warning();  // releases every record it can
  EXPECT_FALSE(Icons::has_raster("coin|outline|ff0000ff"));
  EXPECT_EQ(budget.used_bytes(), 0);
}

TEST_F(IconsTest, ARefusedAdmissionCachesNothingAndDrawsTheBuiltInIcon) {
  ResourceBudget budget;
  ResourceBudget::set_instance(&budget);
  budget.observe_memory(1, 0);  // low memory: pressure lowers the limit
  // Fill the budget with a resource of its own that stays in use.
  auto big = std::make_shared<int>(0);
  // The hog takes the entire limit, and big keeps its object alive to the end of the test, so
  // there is no room for even the 4096 bytes of one icon.
  budget.track("hog", big, budget.limit_bytes(), [] {});
  budget.touch("hog");
  // A refusal must not leave the icon blank: drawing goes on to the next source, the built-in
  // coin, and neither the cache nor the budget keeps a trace of the raster.
  const rt::Canvas& canvas = record_icon("coin", {64, 64}, 40, QColor(255, 0, 0));
  EXPECT_TRUE(all_of<cmd::Image>(canvas).empty());
  EXPECT_EQ(all_of<cmd::FillCircle>(canvas).size(), 1u);
  EXPECT_EQ(Icons::raster_count(), 0);
  EXPECT_FALSE(budget.has("icon:coin|outline|ff0000ff"));
}

TEST_F(IconsTest, BrandRastersAreTwiceTheSideInStepsOf16Within32To256) {
  // Twice the side is rounded up to a multiple of 16 and then kept within 32 to 256: 40 gives 80,
  // 41 gives 82 and so 96, 10 gives 20 and so 32, 300 gives 600 and so 256.
  const std::pair<double, int> cases[] = {{40, 80}, {41, 96}, {10, 32}, {300, 256}};
  for (const auto& [side, px] : cases) {
    SCOPED_TRACE(side);
    const rt::Canvas& canvas = record_icon("google", {150, 150}, side);
    const auto images = all_of<cmd::Image>(canvas);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->image.size(), QSize(px, px));
    // Rounding changes only the raster; the picture is drawn at exactly the side asked for.
    EXPECT_EQ(images[0]->rect, QRectF(150 - side / 2, 150 - side / 2, side, side));
    EXPECT_TRUE(Icons::has_raster(QStringLiteral("brand|google|%1").arg(px)));
  }
}

TEST_F(IconsTest, TheGemAndBrandMarksKeepTheirColoursButFollowPlacement) {
  // x, y and scale must take effect, turning side 20 into 40 around (74, 60). text_color and
  // opacity must not, nor may the faint red passed to draw.
  const QJsonObject moves = o({{"x", 10}, {"y", -4}, {"scale", 2}, {"text_color", "#ff00ffff"}, {"opacity", 0.2}});
  cfg.set(QJsonObject{{QString(KEY) + ":icon:diamond#0", moves}, {QString(KEY) + ":icon:email#0", moves}});
  const auto& gem = record_icon("diamond", {64, 64}, 20, QColor(255, 0, 0, 40));
  const auto polys = all_of<cmd::Polygon>(gem);
  ASSERT_EQ(polys.size(), 6u);
  EXPECT_EQ(polys[0]->color, QColor(0x2b, 0xb7, 0xf0));
  // Moved to (74, 60) and 40 px wide: the table runs from 74 - 8.8 to 74 + 8.8 at y 60 - 12.
  EXPECT_NEAR(polys[0]->points[0].x(), 74 - 0.22 * 40, 1e-9);
  EXPECT_NEAR(polys[0]->points[0].y(), 60 - 0.3 * 40, 1e-9);
  const auto outline = all_of<cmd::Polyline>(gem);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0]->color, QColor(0x0b, 0x3f, 0x66));
  EXPECT_DOUBLE_EQ(outline[0]->width, 2.0);

  const auto brand = all_of<cmd::Image>(record_icon("email", {64, 64}, 20, QColor(255, 0, 0, 40)));
  ASSERT_EQ(brand.size(), 1u);
  EXPECT_EQ(brand[0]->rect, QRectF(74 - 20, 60 - 20, 40, 40));
  EXPECT_EQ(brand[0]->tint, QColor(Qt::white));
  // The raster's size follows the scaled side: 2 x 40 = 80. From the unscaled 20 it would be 48.
  EXPECT_TRUE(Icons::has_raster("brand|email|80"));

  // Unlike colour and opacity, hidden does apply to these marks.
  cfg.set(QJsonObject{{QString(KEY) + ":icon:diamond#0", o({{"hidden", true}})},
                      {QString(KEY) + ":icon:email#0", o({{"hidden", true}})}});
  EXPECT_EQ(record_icon("diamond").op_count(), 0);
  EXPECT_EQ(record_icon("email").op_count(), 0);
}

TEST_F(IconsTest, EachDrawingOfANameTakesTheNextPartId) {
  // Only the second drawing has an override. The two calls are identical, so their order alone
  // decides which one moves from x 10 to 110; adding an earlier drawing of the same name would
  // shift the numbers.
  cfg.set(QJsonObject{{QString(KEY) + ":icon:zzz#1", o({{"x", 100}})}});
  const rt::Canvas& canvas = record([](Sketch& s, rt::Canvas& c) {
    Icons::draw(s, c, "zzz", {10, 10}, 10, Qt::white);
    Icons::draw(s, c, "zzz", {10, 10}, 10, Qt::white);
  });
  const auto discs = all_of<cmd::FillCircle>(canvas);
  ASSERT_EQ(discs.size(), 2u);
  EXPECT_EQ(discs[0]->center, QPointF(10, 10));
  EXPECT_EQ(discs[1]->center, QPointF(110, 10));
}

TEST_F(IconsPreviewTest, ARoleKeepsItsOwnPartAndLabelAndDrawsItsIcon) {
  // Without library art the role is drawn with the built-in coin, whose shapes can be checked as
  // commands. Region key and label still use the role's own name.
  write_library(QJsonObject{});
  const rt::Canvas& canvas = record_icon("nav_shop", {64, 64}, 40, QColor(200, 100, 0));
  const DrawnRegion* r = ve.region(QString(KEY) + ":icon:nav_shop#0");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->label, "Icone · nav_shop");
  EXPECT_EQ(r->properties, (QStringList{"icon_style", "text_color", "scale", "x", "y", "opacity", "hidden"}));
  // The coin: its disc, then the inner ring and bar darkened by 30 %.
  const auto discs = all_of<cmd::FillCircle>(canvas);
  ASSERT_EQ(discs.size(), 1u);
  EXPECT_DOUBLE_EQ(discs[0]->radius, 16.0);
  const auto ring = all_of<cmd::Polyline>(canvas);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring[0]->points.size(), 25u);
  EXPECT_EQ(ring[0]->color, rt::darkened(QColor(200, 100, 0), 0.3));
}

TEST_F(IconsPreviewTest, AHiddenIconIsRegisteredButDrawsNothing) {
  cfg.set(QJsonObject{{QString(KEY) + ":icon:coin#0", o({{"hidden", true}})}});
  EXPECT_EQ(record_icon("coin").op_count(), 0);
  // Registration does not depend on visibility, so a hidden icon can still be found under its key.
  EXPECT_NE(ve.region(QString(KEY) + ":icon:coin#0"), nullptr);
}

TEST_F(IconsTest, OutsideThePreviewNothingIsRegistered) {
  cfg.set(QJsonObject{{QString(KEY) + ":icon:coin#0", o({{"hidden", true}})}});
  // The override hides the icon here as well: the preview affects registration only.
  EXPECT_EQ(record_icon("coin").op_count(), 0);
  EXPECT_TRUE(ve.regions().empty());
}

// Five tips give ten points, even ones on the outer radius and odd ones on the inner. Up is
// negative y, hence (0, -10) for the first.
TEST(IconsStar, PointsStartStraightUpAndAlternateRadii) {
  const auto pts = Icons::_star({0, 0}, 10, 4, 5);
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_NEAR(pts[0].x(), 0, 1e-9);
  EXPECT_NEAR(pts[0].y(), -10, 1e-9);
  for (size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(std::hypot(pts[i].x(), pts[i].y()), i % 2 == 0 ? 10 : 4, 1e-9) << i;
  }
  // One step of pi / 5 from the top towards +x.
  EXPECT_NEAR(std::atan2(pts[1].y(), pts[1].x()), -M_PI / 2 + M_PI / 5, 1e-9);
}

TEST(IconsLibrary, ThePackagedLibraryCoversEveryDrawnIconInRasterisableOutlines) {
  QFile f(QString::fromLatin1(Icons::LIBRARY_PATH));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject lib = QJsonDocument::fromJson(f.readAll()).object();
  ASSERT_FALSE(lib.isEmpty());
  // Names the library must cover in addition to those that have a built-in drawing.
  QStringList wanted = {"%", "whatsapp", "paste", "user_plus", "lock", "play"};
  for (const QString& name : Icons::builtin_names()) wanted << name;
  wanted.removeAll("diamond");
  for (const QString& name : wanted) EXPECT_TRUE(lib.value(name).toObject().contains("outline")) << name.toStdString();
  EXPECT_FALSE(lib.contains("diamond"));  // the gem stays the built-in one
  bool all_styles = false;
  for (auto it = lib.begin(); it != lib.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    ASSERT_TRUE(entry.contains("outline")) << it.key().toStdString();
    for (auto s = entry.begin(); s != entry.end(); ++s) {
      // The placeholder is not a valid colour, so it is replaced before parsing, as happens when
      // an icon is drawn. The declared size must not be empty, since it becomes the raster's size.
      const QString svg = s.value().toString().replace("#COLOR", "#123456");
      QSvgRenderer r(svg.toUtf8());
      EXPECT_TRUE(r.isValid() && !r.defaultSize().isEmpty()) << it.key().toStdString() << " " << s.key().toStdString();
    }
    // One entry with all four further styles is enough; the others may have only an outline, which
    // stands in for any style they lack.
    all_styles = all_styles || (entry.contains("solid") && entry.contains("rounded") && entry.contains("duotone") &&
                                entry.contains("badge"));
  }
  EXPECT_TRUE(all_styles);
}

TEST_F(IconsTest, LayoutKeysFollowTheNameAsPassedAndStyleKeysTheIcon) {
  write_library(QJsonObject{});
  cfg.config->apply_override_set({{"design.icon_layout.nav_shop_x", 10},
                                  {"design.icon_layout.nav_shop_y", -5},
                                  {"design.icon_layout.nav_shop_scale", 2},
                                  {"design.icon_layout.coin_x", 99}},
                                 "t", "t", "test");
  const auto discs = all_of<cmd::FillCircle>(record_icon("nav_shop", {64, 64}, 20));
  ASSERT_EQ(discs.size(), 1u);
  // 64 + 10 and 64 - 5 give the centre, and side 20 x 2 = 40 gives radius 16. The 99 set for the
  // coin has no effect, although the role draws the coin.
  EXPECT_EQ(discs[0]->center, QPointF(74, 59));
  EXPECT_DOUBLE_EQ(discs[0]->radius, 0.4 * 40);
  // The coin itself reads only its own keys.
  const auto coin = all_of<cmd::FillCircle>(record_icon("coin", {64, 64}, 20));
  ASSERT_EQ(coin.size(), 1u);
  // Only coin_x is set for this name: 64 + 99 = 163, with y left at 64.
  EXPECT_EQ(coin[0]->center, QPointF(163, 64));
}

TEST_F(IconsTest, TheStageStyleCountsOnlyWithoutTheUniformLook) {
  struct Case {
    const char* name;
    bool uniform;
    const char* key;
  };
  const Case cases[] = {
      {"uniform: the icon's own style", true, "coin|solid|ffffffff"},
      {"per stage: the menu's style for the coin", false, "coin|badge|ffffffff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rounds share one cache, so it is emptied first; otherwise the first round's raster
    // would spoil the count of 1.
    Icons::reset_caches();
    cfg.config->apply_override_set(
        {{"design.system.uniform", c.uniform}, {"design.icons.coin", "solid"}, {"design.menu_icons.coin", "badge"}},
        "t", "t", "test");
    record_icon("nav_shop");  // a role's styles are those of its icon
    EXPECT_TRUE(Icons::has_raster(c.key));
    EXPECT_EQ(Icons::raster_count(), 1);
  }
}

TEST_F(IconsTest, AnArtSlotWithoutItsImageLeavesTheIconToTheLibrary) {
  // The slot is named from the role; while the registry holds no such image the
  // design layer answers false and the coin's library art is drawn.
  InterfaceDesign design;
  InterfaceDesign::set_instance(&design);
  cfg.config->apply_override_set({{"design.images.icon_nav_shop_art", QString(64, QLatin1Char('c'))}}, "t", "t",
                                 "test");
  // Makes sure the slot's value really reached the config, so that the test cannot pass merely
  // because the key was dropped.
  EXPECT_EQ(cfg.config->s("design.images.icon_nav_shop_art"), QString(64, QLatin1Char('c')));
  const auto images = all_of<cmd::Image>(record_icon("nav_shop", {64, 64}, 40, QColor(255, 0, 0)));
  // Cleared before the first ASSERT, which could leave the test early while the static pointer
  // still led to the local design.
  InterfaceDesign::set_instance(nullptr);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->image.pixelColor(16, 16), QColor(255, 0, 0));
  EXPECT_TRUE(Icons::has_raster("coin|outline|ff0000ff"));
}

// The drawing wrappers: part ids, overrides applied to what is drawn, and the
// regions the live preview registers.
#include <gtest/gtest.h>

#include <QPainter>

#include "design_fixture.h"
#include "runtime/color.h"
#include "runtime/scene_tree.h"
#include "runtime/style_box_flat.h"
#include "runtime/style_box_texture.h"

using namespace zbk;
using namespace zbk::testing;

namespace {

// A key given twice keeps its last value, because insert replaces.
QJsonObject o(std::initializer_list<QPair<QString, QJsonValue>> props) {
  QJsonObject out;
  for (const auto& [k, v] : props) out.insert(k, v);
  return out;
}

// A screen with one custom-drawn element: its parts are "menu/MainMenu:0/Sketch:0:...".
class DrawTest : public ::testing::Test {
 protected:
  // The editor takes a raw pointer into cfg, and the screen and sketch hang under the tree's root,
  // so the key of the sketch starts at the screen.
  explicit DrawTest(bool preview = true) : cfg(preview), ve(cfg.config.get()) {
    screen = tree.root()->add_child(std::make_unique<FakeScreen>("MainMenu"));
    sketch = screen->add_child(std::make_unique<Sketch>());
  }
  // Runs one draw pass of the sketch; returns the number of drawing calls recorded.
  int draw(std::function<void(Sketch&, rt::Canvas&)> fn) {
    // The callback stays on the sketch after draw returns, and the copied fn may hold references
    // to a test's locals. Redraw through draw, which replaces the callback first.
    sketch->paint = [this, fn](Sketch& s, rt::Canvas& c) {
      // Part numbers restart here. Without this call a second pass would go on counting from the
      // first, and an override stored for "#0" would miss its part.
      ve.begin_drawing(s);
      fn(s, c);
    };
    sketch->update_drawing();
    return sketch->recorded().op_count();
  }
  // Paints a draw pass straight into an image.
  QImage paint(std::function<void(Sketch&, rt::Canvas&)> fn) {
    // Unlike draw, this skips the sketch's own recording, so there is no call count, but regions
    // are still registered. Shapes must fit in 200 by 120 to be seen, and the black fill gives
    // lit_pixels a zero base.
    QImage img(200, 120, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    rt::Canvas c(&p);
    ve.begin_drawing(*sketch);
    fn(*sketch, c);
    // Ends the painting before the image is handed back, so no active painter still refers to it.
    p.end();
    return img;
  }
  QStringList region_ids() const {
    QStringList ids;
    for (const auto& [id, r] : ve.regions()) ids << id;
    // Sorting makes the comparisons independent of the order in which regions() stores its
    // entries.
    ids.sort();
    return ids;
  }

  static constexpr const char* KEY = "menu/MainMenu:0/Sketch:0";
  // Members are built in this order and destroyed in reverse: cfg must come before ve, which keeps
  // a pointer to its config.
  rt::SceneTree tree;
  DesignConfig cfg;
  VisualEditor ve;
  // Both pointers are borrowed, since the tree owns the nodes. After sketch->free() the sketch
  // pointer dangles.
  FakeScreen* screen;
  Sketch* sketch;
};

// The same scene with the preview off, where overrides still apply but no region is registered.
class DrawOutsidePreviewTest : public DrawTest {
 protected:
  DrawOutsidePreviewTest() : DrawTest(false) {}
};

// Any pixel that differs from pure black counts, half-covered edge pixels included, so compare
// counts with a margin and not exactly.
int lit_pixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) != QColor(Qt::black) ? 1 : 0;
  }
  return n;
}

}  // namespace

// Each step multiplies by 33 and adds the code point. For the emoji that is 5381 * 33 + 128512 =
// 306085; adding two surrogates in turn would give another id. The last text runs far past 32 bits
// while its expected hash stays below 2^32, which pins the wrap-around.
TEST(DrawHash, TextHashIsDjb2OverCodePoints) {
  EXPECT_EQ(VisualEditor::text_hash(""), "5381");
  EXPECT_EQ(VisualEditor::text_hash("A"), "177638");  // 5381 * 33 + 65
  EXPECT_EQ(VisualEditor::text_hash("😀"), "306085");  // one code point, U+1F600, not two UTF-16 units
  EXPECT_EQ(VisualEditor::text_hash("Olá, mundo! 🎲🎲"), "3699385013");
}

// The number after "#" counts repeats of one text within one pass. "A", "B", "A" give A#0, B#0 and
// A#1, and the second pass must give the same three ids, not A#2 and A#3.
TEST_F(DrawTest, CountedTextIdsPerTextAndPass) {
  QFont f;
  for (int pass = 0; pass < 2; ++pass) {
    draw([&](Sketch& s, rt::Canvas& c) {
      ve.draw_text(s, c, f, {10, 30}, "A");
      ve.draw_text(s, c, f, {10, 60}, "B");
      ve.draw_text(s, c, f, {10, 90}, "A");
    });
  }
  const QString a = QString(KEY) + ":text:" + VisualEditor::text_hash("A");
  const QString b = QString(KEY) + ":text:" + VisualEditor::text_hash("B");
  EXPECT_EQ(region_ids(), QStringList({a + "#0", a + "#1", b + "#0"}));
  const DrawnRegion* r = ve.region(a + "#1");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->label, "Texto · A");
  EXPECT_EQ(r->properties.last(), "hidden");
  // The baseline holds the values the caller asked for, here draw_text's defaults. Colours are
  // written with alpha last, unlike Qt's own "#AARRGGBB".
  EXPECT_EQ(r->baseline.value("text_color").toString(), "#ffffffff");
  EXPECT_EQ(r->baseline.value("font_size").toInt(), 16);
}

// A named part has neither hash nor number in its id, so hiding "player_name" hides both "Ana" and
// "Bia". Without a name the id follows the text, and the override stored for "Ana" no longer
// reaches "Bia", which takes one drawing call.
TEST_F(DrawTest, AStablePartKeepsItsOverridesWhenTheTextChanges) {
  const QString hidden_ana = QString(KEY) + ":text:" + VisualEditor::text_hash("Ana") + "#0";
  cfg.set(QJsonObject{{QString(KEY) + ":player_name", o({{"hidden", true}})}, {hidden_ana, o({{"hidden", true}})}});
  QFont f;
  for (const char* name : {"Ana", "Bia"}) {
    EXPECT_EQ(draw([&](Sketch& s, rt::Canvas& c) {
                ve.draw_text(s, c, f, {0, 20}, name, rt::HAlign::LEFT, -1, 16, Qt::white, "player_name");
              }),
              0)
        << name;
  }
  EXPECT_EQ(draw([&](Sketch& s, rt::Canvas& c) { ve.draw_text(s, c, f, {0, 20}, "Ana"); }), 0);
  EXPECT_EQ(draw([&](Sketch& s, rt::Canvas& c) { ve.draw_text(s, c, f, {0, 20}, "Bia"); }), 1);
}

TEST_F(DrawTest, OutlineAndFillShareTheirOverrides) {
  const QString part = QString(KEY) + ":text:" + VisualEditor::text_hash("Zz") + "#0";
  QFont f;
  f.setPixelSize(40);
  // The outline comes first and must look up "#0" without using it up, or the fill would become
  // "#1" and the two would part ways. The fill is black on a black image, so lit_pixels sees the
  // red outline alone.
  const auto pass = [&](Sketch& s, rt::Canvas& c) {
    ve.draw_outline(s, c, f, {20, 80}, "Zz", rt::HAlign::LEFT, -1, 60, 1, Qt::red);
    ve.draw_text(s, c, f, {20, 80}, "Zz", rt::HAlign::LEFT, -1, 60, Qt::black);
  };
  const int thin = lit_pixels(paint(pass));
  // The stored width 8 replaces the 1 passed to draw_outline. The margin of 200 pixels below keeps
  // small differences in edge smoothing from passing as a thicker outline.
  cfg.set(QJsonObject{{part, o({{"border_width", 8}})}});
  const int thick = lit_pixels(paint(pass));
  EXPECT_GT(thick, thin + 200);
  cfg.set(QJsonObject{{part, o({{"hidden", true}})}});
  EXPECT_EQ(lit_pixels(paint(pass)), 0);
  EXPECT_EQ(draw(pass), 0);
  EXPECT_EQ(region_ids(), QStringList({part}));  // the outline registers nothing of its own
}

// A hidden part still takes its number and registers its region, so the second circle stays "#1"
// and the live preview can still find the first. The rectangle includes the override: centre 50
// and radius 20 start at x 30, and the offset of 10 gives 40.
TEST_F(DrawTest, HiddenPartsStayRegistered) {
  cfg.set(QJsonObject{{QString(KEY) + ":circle#0", o({{"hidden", true}, {"x", 10}})}});
  const int ops = draw([&](Sketch& s, rt::Canvas& c) {
    ve.draw_circle(s, c, {50, 50}, 20, Qt::yellow);
    ve.draw_circle(s, c, {150, 50}, 20, Qt::yellow);
  });
  EXPECT_EQ(ops, 1);
  const DrawnRegion* hidden = ve.region(QString(KEY) + ":circle#0");
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->rect, QRectF(40, 30, 40, 40));
  EXPECT_EQ(hidden->label, "Circulo");
  EXPECT_TRUE(ve.region(QString(KEY) + ":circle#1"));
}

// An empty point list must not use up a number, or the triangle after it would be "#1" and lose
// its stored override.
TEST_F(DrawTest, APolygonWithoutPointsTakesNoId) {
  draw([&](Sketch& s, rt::Canvas& c) {
    ve.draw_polygon(s, c, {}, Qt::red);
    ve.draw_polygon(s, c, {{0, 0}, {10, 0}, {10, 10}}, Qt::red);
  });
  EXPECT_EQ(region_ids(), QStringList({QString(KEY) + ":polygon#0"}));
  cfg.set(QJsonObject{{QString(KEY) + ":polygon#0", o({{"scale", 2}, {"x", 100}})}});
  draw([&](Sketch& s, rt::Canvas& c) { ve.draw_polygon(s, c, {{0, 0}, {10, 0}, {10, 10}}, Qt::red); });
  // Scaling keeps the centre and the offset comes on top. The 10 by 10 bounds around (5, 5) become
  // 20 by 20 from (-5, -5), and x 100 moves them to (95, -5).
  EXPECT_EQ(ve.region(QString(KEY) + ":polygon#0")->rect, QRectF(95, -5, 20, 20));
}

// A stored width of 0 is a real value and not a missing one. The rectangle shrinks around its
// centre, 10 + 60 / 2 = 40. The box doubles around (110, 55) to start at x 90, then moves by 30 to
// 120, so x 105, inside the box as passed, is now bare.
TEST_F(DrawTest, GeometryOverridesAndZeroWidth) {
  cfg.set(QJsonObject{{QString(KEY) + ":rect#0", o({{"width", 0}})},
                      {QString(KEY) + ":box#0", o({{"x", 30}, {"scale", 2}, {"background", "#ff0000"}})}});
  rt::StyleBoxFlat flat;
  flat.bg_color = Qt::blue;
  const QImage img = paint([&](Sketch& s, rt::Canvas& c) {
    ve.draw_rect(s, c, QRectF(10, 10, 60, 40), Qt::white);
    ve.draw_box(s, c, flat, QRectF(100, 50, 20, 10));
  });
  EXPECT_EQ(ve.region(QString(KEY) + ":rect#0")->rect, QRectF(40, 10, 0, 40));
  EXPECT_EQ(img.pixelColor(40, 30), QColor(Qt::black));  // zero width: nothing drawn
  EXPECT_EQ(ve.region(QString(KEY) + ":box#0")->rect, QRectF(120, 45, 40, 20));
  EXPECT_EQ(img.pixelColor(140, 55), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(105, 55), QColor(Qt::black));  // moved away
  // The baseline keeps the caller's blue and width 20 although red and the doubled size were
  // drawn.
  const QJsonObject base = ve.region(QString(KEY) + ":box#0")->baseline;
  EXPECT_EQ(base.value("background").toString(), "#0000ffff");
  EXPECT_EQ(base.value("width").toDouble(), 20);
}

// Regions are in scene coordinates, with the element's position and the draw transform both
// applied: x is 100 + 5 = 105, y is 10 + 5 = 15, and the scale of 2 turns 10 into 20.
TEST_F(DrawTest, RegionsFollowTheDrawTransformAndGoWithTheirElement) {
  sketch->set_position({100, 10});
  draw([&](Sketch& s, rt::Canvas& c) {
    ve.set_draw_transform(s, c, {5, 5}, 0, {2, 2});
    ve.draw_rect(s, c, QRectF(0, 0, 10, 10), Qt::white);
  });
  EXPECT_EQ(ve.region(QString(KEY) + ":rect#0")->rect, QRectF(105, 15, 20, 20));
  // The node is gone from here on, so sketch must not be used again. sweep() drops the regions
  // whose element no longer exists.
  sketch->free();
  ve.sweep();
  EXPECT_TRUE(ve.regions().empty());
}

// Setting a new store clears the regions at once, with no sweep or draw pass in between. A region
// pointer taken before cfg.set must not be used after it.
TEST_F(DrawTest, AReloadForgetsEveryRegion) {
  draw([&](Sketch& s, rt::Canvas& c) { ve.draw_rect(s, c, QRectF(0, 0, 10, 10), Qt::white); });
  EXPECT_EQ(ve.regions().size(), 1u);
  cfg.set(QJsonObject{});
  EXPECT_TRUE(ve.regions().empty());
}

TEST_F(DrawTest, AMissingDesignImageDrawsNothingButRoundedImagesKeepTheirs) {
  // An asset id that names no image the test supplies. Both drawing methods count under "image",
  // so the plain one is "#0" and the rounded one "#1".
  const QString asset = QString(64, 'a');
  cfg.set(QJsonObject{{QString(KEY) + ":image#0", o({{"image", asset}})},
                      {QString(KEY) + ":image#1", o({{"image", asset}})}});
  QImage pic(8, 8, QImage::Format_ARGB32);
  pic.fill(Qt::green);
  const int ops = draw([&](Sketch& s, rt::Canvas& c) {
    ve.draw_image(s, c, pic, QRectF(0, 0, 20, 20));
    ve.draw_rounded_image(s, c, pic, QRectF(0, 0, 20, 20), 4);
  });
  // The one call belongs to the rounded image, which falls back to the caller's picture. The plain
  // one draws nothing and its region cannot be selected.
  EXPECT_EQ(ops, 1);
  EXPECT_FALSE(ve.region(QString(KEY) + ":image#0")->selectable);
  EXPECT_EQ(ve.region(QString(KEY) + ":image#1")->label, "Imagem do banner");
}

TEST(DrawRounded, OutlineCoversTheRectangleAndClampsItsRadius) {
  // The radius of 80 is cut to half the shorter side, 100 / 2 = 50.
  const RoundedOutline out = VisualEditor::rounded_outline(QRectF(0, 0, 200, 100), QSizeF(100, 100), 80);
  EXPECT_EQ(out.radius, 50);
  // Four corners of nine points each, ends included, clockwise from the left edge: indexes 0 to 8
  // are the top left corner and 9 starts the top right one.
  ASSERT_EQ(out.points.size(), 36u);
  ASSERT_EQ(out.uvs.size(), 36u);
  // The image (scaled by 2) covers the rectangle; its middle band shows.
  const std::tuple<int, QPointF, QPointF> cases[] = {
      {0, {0, 50}, {0, 0.5}},    {8, {50, 0}, {0.25, 0.25}},    {9, {150, 0}, {0.75, 0.25}},
      {18, {200, 50}, {1, 0.5}}, {27, {50, 100}, {0.25, 0.75}},
  };
  // At scale 2 the square image is 200 by 200 and the rectangle shows 100 of its height, so v runs
  // from 0.25 to 0.75. The point (50, 0) gives u = 50 / 200 = 0.25 and v = 0.25.
  for (const auto& [i, point, uv] : cases) {
    EXPECT_NEAR(out.points[i].x(), point.x(), 1e-9) << i;
    EXPECT_NEAR(out.points[i].y(), point.y(), 1e-9) << i;
    EXPECT_NEAR(out.uvs[i].x(), uv.x(), 1e-9) << i;
    EXPECT_NEAR(out.uvs[i].y(), uv.y(), 1e-9) << i;
  }
  EXPECT_EQ(VisualEditor::rounded_outline(QRectF(0, 0, 40, 40), QSizeF(10, 10), -3).radius, 0);
}

TEST_F(DrawTest, ProgressBarAndBoxStyles) {
  cfg.set(QJsonObject{{QString(KEY) + ":progress", o({{"height", 2}, {"text_color", "#00ff00"}})}});
  const QImage img =
      paint([&](Sketch& s, rt::Canvas& c) { ve.draw_progress(s, c, QRectF(10, 40, 180, 40), 1.7, Qt::yellow); });
  const DrawnRegion* r = ve.region(QString(KEY) + ":progress");
  ASSERT_TRUE(r);
  // The stored height of 2 is raised to 8 and centred on the bar's middle, y 60, hence 56 to 64.
  EXPECT_EQ(r->rect, QRectF(10, 56, 180, 8));  // height at least 8
  EXPECT_EQ(r->baseline.value("border_color").toString(), "#b05091ff");
  EXPECT_EQ(img.pixelColor(195, 60), QColor(Qt::black));  // a fraction above 1 stays inside the track

  rt::StyleBoxTexture texture;
  // Geometry alone leaves the texture style as it is. Paint such as a radius or a border needs a
  // flat box, so styled() changes the kind.
  EXPECT_STREQ(VisualEditor::styled(texture, o({{"x", 3}}))->kind(), "StyleBoxTexture");
  const rt::StyleBoxRef flat = VisualEditor::styled(texture, o({{"radius", 7.6}, {"border_width", 2}}));
  ASSERT_STREQ(flat->kind(), "StyleBoxFlat");
  // The cast is valid only because the assertion on kind() ends the test for any other style. The
  // radius 7.6 is rounded to 8, not cut to 7.
  const auto* f = static_cast<const rt::StyleBoxFlat*>(flat.get());
  EXPECT_EQ(f->corner_radius[rt::CORNER_BOTTOM_LEFT], 8);
  EXPECT_EQ(f->border_width[rt::SIDE_TOP], 2);
}

TEST_F(DrawOutsidePreviewTest, AnEmptyStoreCountsNothingAndRegistersNothing) {
  EXPECT_FALSE(ve.preview());
  draw([&](Sketch& s, rt::Canvas& c) {
    // With nothing stored and no preview no override could match a number, so part_id answers "#0"
    // for each repeat instead of counting.
    EXPECT_EQ(ve.part_id(s, "box"), "box#0");
    EXPECT_EQ(ve.part_id(s, "box"), "box#0");
    EXPECT_EQ(ve.part_id(s, "text:1", true), "text:1#0");
    ve.draw_rect(s, c, QRectF(0, 0, 10, 10), Qt::white);
  });
  EXPECT_TRUE(ve.regions().empty());
  // With a store, an element it names counts its parts.
  rt::StyleBoxFlat box;
  // Measures how many calls one box takes, so that the check below does not rest on a box being a
  // single call.
  const int one = draw([&](Sketch& s, rt::Canvas& c) { ve.draw_box(s, c, box, QRectF(0, 0, 10, 10)); });
  cfg.set(QJsonObject{{QString(KEY) + ":box#1", o({{"hidden", true}})}});
  const int ops = draw([&](Sketch& s, rt::Canvas& c) {
    ve.draw_box(s, c, box, QRectF(0, 0, 10, 10));
    ve.draw_box(s, c, box, QRectF(0, 0, 10, 10));
  });
  // The entry for "box#1" names this element, so its parts are counted: the second box becomes
  // "#1" and is hidden, leaving the calls of one box. Regions still need the preview.
  EXPECT_EQ(ops, one);
  EXPECT_TRUE(ve.regions().empty());
}

// The recorded canvas and its painter: culling, outlined text from the cache,
// fades without new pictures, indexed triangles and batched quads.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <cmath>
#include <functional>

#include "runtime/color.h"
#include "runtime/image_cache.h"
#include "runtime/label.h"
#include "runtime/node_2d.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/v_box_container.h"

namespace zbk::rt {
namespace {

// Draws through a function handed to it, so a test can state its drawing inline. The rectangle is
// what item_rect reports; the tests set it on the boxes that clip their children and leave it
// empty elsewhere.
class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Canvas&)> fn, QRectF rect = QRectF()) : _fn(std::move(fn)), _rect(rect) {}
  void draw(Canvas& c) override { _fn(c); }
  QRectF item_rect() const override { return _rect; }

 private:
  std::function<void(Canvas&)> _fn;
  QRectF _rect;
};

TEST(Canvas, RecordsTypedCommandsWithBoundsInTheItemsSpace) {
  Canvas c;
  c.draw_rect(QRectF(10, 10, 20, 20), Qt::red);
  c.set_transform(QPointF(100, 0), 0, QSizeF(2, 2));
  c.draw_circle(QPointF(0, 0), 5, Qt::green, false, 2, true);
  // Asserted, not expected, because the lines below index both commands.
  ASSERT_EQ(c.op_count(), 2);
  EXPECT_EQ(c.commands()[0].kind(), CommandKind::FILL_RECT);
  EXPECT_EQ(c.commands()[0].bounds, QRectF(10, 10, 20, 20));
  EXPECT_EQ(c.commands()[1].kind(), CommandKind::STROKE_CIRCLE);
  EXPECT_TRUE(c.commands()[1].antialiased);
  // The stroke's reach (radius 5 plus the width), then the local transform.
  EXPECT_EQ(c.commands()[1].bounds, QRectF(86, -14, 28, 28));
  // The union of both: x runs from 10 to 114 and y from -14 to 30, so the circle sets the top and
  // right edges and the rectangle the left and bottom ones.
  EXPECT_EQ(c.bounds(), QRectF(10, -14, 104, 44));
}

// Items inside, outside and partly inside the view and a turned clip: culled ones
// are not painted at all.
TEST(Canvas, CullsItemsThatMissTheViewOrTheirClip) {
  struct Case {
    const char* name;
    bool clipped;  // a child of the turned clip, else of the root
    QRectF rect;   // in its parent's space
    bool drawn;
  };
  // On screen the turned clip is a diamond with corners near (50, 15), (85, 50), (50, 86) and (15,
  // 50). The rectangle at (-25, 20) lands at about x 11 to 25, y 12 to 26: it overlaps the
  // diamond's bounding box but not the diamond, so a test against the box alone would paint it.
  const Case cases[] = {
      {"inside the view", false, QRectF(10, 10, 20, 20), true},
      {"partly in the view", false, QRectF(90, 90, 30, 30), true},
      {"outside the view", false, QRectF(120, 10, 20, 20), false},
      {"far above the view", false, QRectF(10, -500, 20, 20), false},
      {"inside the turned clip", true, QRectF(20, 20, 10, 10), true},
      {"partly inside the turned clip", true, QRectF(40, 20, 20, 10), true},
      {"in the clip's bounding box, outside its shape", true, QRectF(-25, 20, 10, 10), false},
      {"beyond the clip", true, QRectF(60, 20, 10, 10), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SceneTree tree;
    tree.set_viewport_size(QSizeF(100, 100));
    // The clip: a 50x50 square turned 45 degrees round its corner at (50, 15).
    auto* box = tree.root()->add_child(std::make_unique<Sketch>([](Canvas&) {}, QRectF(0, 0, 50, 50)));
    box->set_clip_children(true);
    box->set_position(QPointF(50, 15));
    box->set_rotation(M_PI / 4);
    Node* parent = k.clipped ? static_cast<Node*>(box) : tree.root();
    const QRectF r = k.rect;
    parent->add_child(std::make_unique<Sketch>([r](Canvas& c) { c.draw_rect(r, Qt::white); }));
    const QImage img = tree.render_image(nullptr, Qt::black);
    // The box draws nothing and adds to neither count, so the one child decides both numbers, also
    // in the cases where it hangs from the root.
    EXPECT_EQ(tree.render_stats().items_drawn, k.drawn ? 1 : 0);
    EXPECT_EQ(tree.render_stats().items_culled, k.drawn ? 0 : 1);
    // The counters alone could disagree with the picture, so the pixels are checked too: white on
    // black, any red above zero means the child was painted.
    int lit = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) lit += qRed(img.pixel(x, y)) > 0;
    EXPECT_EQ(lit > 0, k.drawn);
  }
}

TEST(Canvas, CullsCommandsOfOneItemOneByOne) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(100, 100));
  tree.root()->add_child(std::make_unique<Sketch>([](Canvas& c) {
    // Centres run from 20 to 380 in steps of 40 with radius 10. The circle at 100 spans 90 to 110
    // and still touches the view; the next one starts at 130 and misses it.
    for (int i = 0; i < 10; ++i) c.draw_circle(QPointF(20 + i * 40, 50), 10, Qt::white, true, -1, true);
  }));
  tree.render_image();
  EXPECT_EQ(tree.render_stats().commands_drawn, 3);  // centres 20, 60 and 100 (half in view)
  EXPECT_EQ(tree.render_stats().commands_culled, 7);
}

TEST(Canvas, AScrolledListPaintsTheRowsInView) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(200, 200));
  auto* scroll = tree.root()->add_child(std::make_unique<ScrollContainer>());
  scroll->set_anchors_preset(Control::Preset::FULL_RECT);
  auto* list = scroll->add_child(std::make_unique<VBoxContainer>());
  list->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  std::vector<Label*> rows;
  for (int i = 0; i < 100; ++i) rows.push_back(list->add_child(std::make_unique<Label>(QString("linha %1").arg(i))));
  // The step comes before the row positions are read. The height of one row is then taken from two
  // neighbours, and the assertion stops the test if they still lie on each other, since the height
  // divides below.
  tree.step(0.016);
  const double row = rows[1]->position().y() - rows[0]->position().y();
  ASSERT_GT(row, 0);
  // One more than the rounded-up count, because a scrolled view can cut a row at the top and
  // another at the bottom. With rows of 23 units, 200 / 23 rounds up to 9, so 10 may show.
  const int in_view = static_cast<int>(std::ceil(200 / row)) + 1;
  tree.render_image();
  EXPECT_LE(tree.render_stats().items_drawn, in_view + 4);  // the rows in view, the bar and the containers
  EXPECT_GE(tree.render_stats().items_culled, 100 - in_view);
  // Fifty rows down, rows are hidden both above and below the view, and the number painted must
  // stay within the same limit.
  scroll->set_scroll_vertical(row * 50);
  tree.step(0.016);
  tree.render_image();
  EXPECT_LE(tree.render_stats().items_drawn, in_view + 4);
}

// What the outline looks like stroked directly, as it was before the cache.
QImage outline_by_hand(QSize size, const QTransform& device, const QFont& font, QPointF at, const QString& text,
                       double outline, const QColor& color) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setTransform(device);
  QPainterPath path;
  path.addText(at, font, text);
  // The pen is stroked under the device transform, so its width scales along with the glyphs: 3
  // units become 4.5 pixels at content scale 1.5.
  p.strokePath(path, QPen(color, outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  return img;
}

TEST(Canvas, OutlinedTextFromTheCacheEqualsTheStrokePixelForPixel) {
  struct Case {
    const char* name;
    QPointF position;
    double rotation;
    double content_scale;
  };
  const Case cases[] = {
      {"whole pixels", QPointF(10, 40), 0, 1.0},
      {"a quarter pixel over", QPointF(10.25, 40.5), 0, 1.0},
      {"at content scale 1.5", QPointF(8, 30), 0, 1.5},
      {"turned", QPointF(20, 20), M_PI / 7, 1.0},
  };
  // The same default font and size that the item passes to draw_string_outline; a different face
  // or size would break the pixel comparison.
  const QFont font = Canvas::sized(QFont(), 24);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The cache is reached through a static call and outlives each case's tree. Without clearing
    // it, a picture left by an earlier case could be reused and the count of one new picture below
    // would fail.
    ImageCache::outlines().clear();
    SceneTree tree;
    tree.set_viewport_size(QSizeF(160, 80));
    tree.set_content_scale(k.content_scale);
    auto* item = tree.root()->add_child(std::make_unique<Sketch>([](Canvas& c) {
      c.draw_string_outline(QFont(), QPointF(0, 0), "Ana jogou", HAlign::LEFT, -1, 24, 3, QColor("#e5484d"));
    }));
    item->set_position(k.position);
    item->set_rotation(k.rotation);
    // Qt applies the left factor first: the item's own placement, then the content scale. At scale
    // 1.5 the position (8, 30) becomes pixel (12, 45), and the expected image grows to 240 x 120.
    const QTransform device = item->global_transform() * QTransform::fromScale(k.content_scale, k.content_scale);
    const QImage expected = outline_by_hand(QSize(qRound(160 * k.content_scale), qRound(80 * k.content_scale)), device,
                                            font, QPointF(0, 0), "Ana jogou", 3, QColor("#e5484d"));
    const QImage first = tree.render_image(nullptr, Qt::black);
    EXPECT_EQ(tree.render_stats().images_made, 1);  // stroked once
    const QImage second = tree.render_image(nullptr, Qt::black);
    EXPECT_EQ(tree.render_stats().images_made, 0);  // and reused
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
  }
}

TEST(Canvas, ColourEmojiKeepTheirColourInOutlinedText) {
  // Without this face the yellow pixels counted below could not be relied on, so the test is
  // skipped instead of failing.
  if (!QFontDatabase::families().contains("Noto Color Emoji")) GTEST_SKIP() << "no colour emoji face";
  // Renders the emoji with an outline of the given size and counts its yellow pixels. Neither the
  // ground (red 32) nor the black outline passes the red threshold, so only the glyph adds to the
  // count.
  auto coloured = [](int outline) {
    SceneTree tree;
    tree.set_viewport_size(QSizeF(120, 60));
    auto* label = tree.root()->add_child(std::make_unique<Label>("😄"));
    label->add_theme_font_override("font", QFont("Noto Color Emoji"));
    label->add_theme_font_size_override("font_size", 40);
    label->add_theme_constant_override("outline_size", outline);
    label->add_theme_color_override("font_outline_color", Qt::black);
    const QImage img = tree.render_image(nullptr, QColor("#203040"));
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += c.red() > 180 && c.green() > 120 && c.blue() < 90;  // the face's yellow
      }
    }
    return n;
  };
  const int plain = coloured(0);
  // Guards the comparison that follows: with a count near zero, the three-quarters limit would
  // prove next to nothing.
  ASSERT_GT(plain, 100);
  EXPECT_GT(coloured(6), plain * 3 / 4);  // the outline rings the glyph, the glyph stays yellow
}

TEST(Canvas, FadesMakeNoPictureFrameByFrame) {
  QImage tex(128, 128, QImage::Format_ARGB32_Premultiplied);
  tex.fill(QColor("#3d8bfd"));
  struct Case {
    const char* name;
    QColor tint;  // times the fading alpha
    int first_frame_pictures;
  };
  // Alpha alone can be applied while painting and needs no new picture. A colour tint needs one
  // tinted picture, made in the first frame and reused as the alpha falls.
  const Case cases[] = {
      {"alpha only", Qt::white, 0},
      {"a colour tint fading", QColor(255, 128, 128), 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ImageCache::tints().clear();
    SceneTree tree;
    tree.set_viewport_size(QSizeF(128, 128));
    auto* item = tree.root()->add_child(
        std::make_unique<Sketch>([tex](Canvas& c) { c.draw_texture_rect(tex, QRectF(0, 0, 128, 128)); }));
    for (int frame = 0; frame < 8; ++frame) {
      QColor m = k.tint;
      // Alpha falls from 1.0 to 0.3 over the eight frames and stays above zero, so each frame has
      // something to paint.
      m.setAlphaF(1.0 - frame / 10.0);
      item->set_modulate(m);
      tree.step(0.016);
      const QImage img = tree.render_image(nullptr, Qt::black);
      EXPECT_EQ(tree.render_stats().images_made, frame == 0 ? k.first_frame_pictures : 0) << frame;
      const double a = m.alphaF();
      // Over black, each channel is texture x tint x alpha. With the colour tint at frame 5, blue
      // is 253 x 0.502 x 0.5, about 63. The margin of 2 covers rounding to eight bits.
      EXPECT_NEAR(qBlue(img.pixel(64, 64)), 0xfd * k.tint.blueF() * a, 2) << frame;
      EXPECT_NEAR(qRed(img.pixel(64, 64)), 0x3d * k.tint.redF() * a, 2) << frame;
      EXPECT_NEAR(qGreen(img.pixel(64, 64)), 0x8b * k.tint.greenF() * a, 2) << frame;
    }
  }
}

TEST(Canvas, TheTintCacheKeepsToItsBytes) {
  // The budget is 1 MiB, which holds exactly sixteen tiles of 64 KiB.
  ImageCache cache(1 << 20);
  QImage tile(128, 128, QImage::Format_ARGB32_Premultiplied);  // 64 KiB
  for (int i = 0; i < 40; ++i) {
    tile.fill(QColor(i, 0, 0));
    cache.insert(QByteArray::number(i), tile.copy());
    EXPECT_LE(cache.bytes(), cache.budget());
  }
  // Forty tiles went in and sixteen fit, so keys 24 to 39 remain.
  EXPECT_EQ(cache.size(), 16);
  EXPECT_EQ(cache.find("3"), nullptr);  // the oldest went first
  ASSERT_NE(cache.find("39"), nullptr);
  EXPECT_EQ(qRed(cache.find("39")->pixel(0, 0)), 39);
  // Used again, an entry outlives newer ones.
  cache.find("24");
  // Key 24 was the oldest left until the lookup above renewed it. The cache is full, so this
  // insert has to push one tile out, and that is now 25.
  cache.insert("new", tile.copy());
  EXPECT_NE(cache.find("24"), nullptr);
  EXPECT_EQ(cache.find("25"), nullptr);
}

TEST(Canvas, IndexedTrianglesShareTheirVertices) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(100, 100));
  tree.root()->add_child(std::make_unique<Sketch>([](Canvas& c) {
    // A square of four points and two triangles; then a bad index drops one.
    c.draw_triangles({QPointF(0, 0), QPointF(50, 0), QPointF(50, 50), QPointF(0, 50)},
                     {QColor(Qt::red), QColor(Qt::red), QColor(Qt::blue), QColor(Qt::blue)}, {0, 1, 2, 0, 2, 3});
    // Index 7 points past the three vertices. Only the triangle that uses it is dropped; the one
    // before it is still painted.
    c.draw_triangles({QPointF(60, 60), QPointF(90, 60), QPointF(90, 90)}, {QColor(Qt::green)}, {0, 1, 2, 0, 1, 7});
  }));
  const QImage img = tree.render_image(nullptr, Qt::black);
  // Both top corners are red and both bottom ones blue, so colour depends on height alone: about 5
  // % of the way down at y 2, 95 % at y 47 and half at y 25. The middle sample lies on the shared
  // diagonal, where a seam between the triangles would show.
  const QColor top = img.pixelColor(25, 2), bottom = img.pixelColor(25, 47), middle = img.pixelColor(25, 25);
  EXPECT_GT(top.red(), 240);
  EXPECT_LT(top.blue(), 15);
  EXPECT_GT(bottom.blue(), 240);
  EXPECT_NEAR(middle.red(), 128, 4);
  EXPECT_NEAR(middle.blue(), 128, 4);
  EXPECT_EQ(img.pixelColor(85, 70), QColor(Qt::green));  // one colour for all
  EXPECT_EQ(img.pixelColor(65, 85), QColor(Qt::black));  // below the diagonal: no triangle there
}

TEST(Canvas, TrianglesUnderATurnedClipStayInside) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(100, 100));
  auto* box = tree.root()->add_child(std::make_unique<Sketch>([](Canvas&) {}, QRectF(0, 0, 50, 50)));
  box->set_clip_children(true);
  box->set_position(QPointF(50, 15));
  box->set_rotation(M_PI / 4);
  box->add_child(std::make_unique<Sketch>([](Canvas& c) {
    // No indices here: the three points form the triangle as they come. It covers the whole box
    // and, on screen, the point (20, 20) as well, so only the clip can keep that pixel black.
    c.draw_triangles({QPointF(-100, -100), QPointF(200, -100), QPointF(-100, 200)}, {QColor(Qt::white)});
  }));
  const QImage img = tree.render_image(nullptr, Qt::black);
  EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(20, 20), QColor(Qt::black));
}

TEST(Canvas, QuadsMixOrAdd) {
  // Two opaque quads overlap from x 40 to 60; a sample at x 50 sees both, one at x 20 only the
  // first. The empty image leaves them plain colour.
  auto paint = [](BlendMode blend) {
    SceneTree tree;
    tree.set_viewport_size(QSizeF(100, 40));
    tree.root()->add_child(std::make_unique<Sketch>([blend](Canvas& c) {
      CanvasQuad a, b;
      a.rect = QRectF(0, 0, 60, 40);
      b.rect = QRectF(40, 0, 60, 40);
      a.color = b.color = rgba(0.5, 0.25, 0, 1);
      c.draw_quads(QImage(), {a, b}, blend);
    }));
    return tree.render_image(nullptr, Qt::black);
  };
  const QImage mixed_img = paint(BlendMode::MIX), added = paint(BlendMode::ADD);
  // Opaque mixing replaces what lies below, so the overlap keeps the value of a single quad.
  EXPECT_NEAR(qRed(mixed_img.pixel(50, 20)), 128, 1);
  EXPECT_NEAR(qRed(added.pixel(20, 20)), 128, 1);
  EXPECT_NEAR(qRed(added.pixel(50, 20)), 255, 1);  // where they overlap, light adds up
  EXPECT_NEAR(qGreen(added.pixel(50, 20)), 128, 2);

  // A textured, tinted, turned quad from a sprite sheet's region.
  QImage sheet(20, 10, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  // The right half of the sheet is clear, so a quad that ignored its source region and took the
  // whole sheet would come out partly empty.
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) sheet.setPixelColor(x, y, Qt::transparent);
  SceneTree tree;
  tree.set_viewport_size(QSizeF(100, 100));
  tree.root()->add_child(std::make_unique<Sketch>([sheet](Canvas& c) {
    CanvasQuad q;
    q.rect = QRectF(30, 30, 40, 40);
    q.source = QRectF(0, 0, 10, 10);
    q.color = QColor(Qt::green);
    q.rotation = M_PI / 4;
    c.draw_quads(sheet, {q});
  }));
  const QImage img = tree.render_image(nullptr, Qt::black);
  EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::green));
  // The quad turns about its centre (50, 50). Half its diagonal is about 28, so the top corner
  // reaches y 22, while the unturned square starts at y 30.
  EXPECT_GT(qGreen(img.pixel(50, 25)), 200);  // a corner of the diamond, outside the unturned square
  EXPECT_EQ(img.pixelColor(32, 32), QColor(Qt::black));
}

}  // namespace
}  // namespace zbk::rt

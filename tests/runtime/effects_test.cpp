// Layer effects, frosted glass, rounded clips, static pictures and render targets
// at a render scale, on small fixtures.
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <cmath>
#include <functional>

#include "runtime/color.h"
#include "runtime/image_filters.h"
#include "runtime/node_2d.h"
#include "runtime/render_target.h"
#include "runtime/scene_tree.h"

namespace zbk::rt {
namespace {

class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Canvas&)> fn, QRectF rect = QRectF()) : _fn(std::move(fn)), _rect(rect) {}
  void draw(Canvas& c) override { _fn(c); }
  QRectF item_rect() const override { return _rect; }

 private:
  std::function<void(Canvas&)> _fn;
  QRectF _rect;
};

Sketch* rect_item(Node* parent, QRectF r, QColor c) {
  return parent->add_child(std::make_unique<Sketch>([r, c](Canvas& cv) { cv.draw_rect(r, c); }));
}

TEST(Effects, GreyScaleLayerTakesTheColourOutOfTheSubtree) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(40, 20));
  auto* panel = rect_item(tree.root(), QRectF(0, 0, 20, 20), Qt::red);
  rect_item(panel, QRectF(20, 0, 20, 20), Qt::green);      // a child: part of the layer
  rect_item(tree.root(), QRectF(30, 0, 10, 5), Qt::blue);  // a sibling: not
  LayerEffect grey;
  grey.greyscale = 1.0;
  panel->set_layer_effect(grey);
  const QImage img = tree.render_image(nullptr, Qt::black);
  const QColor red = img.pixelColor(10, 10), green = img.pixelColor(25, 10);
  EXPECT_EQ(red.red(), red.green());
  EXPECT_EQ(red.green(), red.blue());
  EXPECT_NEAR(red.red(), 76, 1);  // the luminance of red
  EXPECT_NEAR(green.green(), 150, 1);
  EXPECT_EQ(green.red(), green.blue());
  EXPECT_EQ(img.pixelColor(35, 2), QColor(Qt::blue));

  grey.greyscale = 0.5;  // half way
  panel->set_layer_effect(grey);
  const QColor half = tree.render_image(nullptr, Qt::black).pixelColor(10, 10);
  EXPECT_NEAR(half.red(), (255 + 76) / 2, 1);
  EXPECT_NEAR(half.green(), 38, 1);
}

TEST(Effects, BlurredLayerSpreadsALineAndKeepsItsLight) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(40, 40));
  auto* line = rect_item(tree.root(), QRectF(19, 0, 2, 40), Qt::white);
  LayerEffect soft;
  soft.blur = 4.0;
  line->set_layer_effect(soft);
  const QImage img = tree.render_image(nullptr, Qt::black);
  int sum = 0;
  for (int x = 0; x < 40; ++x) sum += qRed(img.pixel(x, 20));
  EXPECT_NEAR(sum, 2 * 255, 20);  // the light spread, not lost
  EXPECT_LT(qRed(img.pixel(19, 20)), 200);
  EXPECT_GT(qRed(img.pixel(16, 20)), 20);
  EXPECT_EQ(qRed(img.pixel(5, 20)), 0);
  EXPECT_EQ(qRed(img.pixel(19, 20)), qRed(img.pixel(20, 20)));  // symmetric
}

TEST(Effects, LayerTintAndModulateApplyOnceToThePicture) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(20, 20));
  auto* holder = tree.root()->add_child(std::make_unique<Sketch>([](Canvas&) {}));
  holder->set_position(QPointF(5, 5));
  holder->set_modulate(rgba(1, 1, 1, 0.5));
  auto* item = rect_item(holder, QRectF(0, 0, 10, 10), Qt::white);
  LayerEffect tint;
  tint.tint = rgba(1, 0, 0, 1);
  item->set_layer_effect(tint);
  const QImage img = tree.render_image(nullptr, Qt::black);
  EXPECT_NEAR(img.pixelColor(10, 10).red(), 128, 2);  // tinted red, faded by the parent
  EXPECT_EQ(img.pixelColor(10, 10).green(), 0);
  EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::black));  // at its place
}

TEST(Effects, FilterFixtures) {
  QImage img(5, 1, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  img.setPixel(2, 0, qRgba(255, 255, 255, 255));
  QImage blurred = img;
  apply_blur(blurred, 2.0);
  EXPECT_LT(qAlpha(blurred.pixel(2, 0)), 255);
  EXPECT_GT(qAlpha(blurred.pixel(1, 0)), 0);
  for (int x = 0; x < 5; ++x) EXPECT_LE(qRed(blurred.pixel(x, 0)), qAlpha(blurred.pixel(x, 0)));  // premultiplied
  QImage half(1, 1, QImage::Format_ARGB32_Premultiplied);
  half.setPixel(0, 0, qRgba(128, 0, 0, 128));  // half-transparent red
  apply_greyscale(half, 1.0);
  EXPECT_EQ(half.pixel(0, 0), qRgba(38, 38, 38, 128));
  apply_tint(half, QColor(255, 0, 255, 128));
  EXPECT_EQ(half.pixel(0, 0), qRgba(19, 0, 19, 64));
}

TEST(Effects, FrostedGlassBlursWhatLiesBelowInsideItsRoundedShape) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(80, 40));
  tree.root()->add_child(std::make_unique<Sketch>([](Canvas& c) {
    for (int i = 0; i < 20; ++i) c.draw_rect(QRectF(i * 4, 0, 2, 40), Qt::white);  // bands of 2 px
  }));
  auto* glass = tree.root()->add_child(std::make_unique<Sketch>([](Canvas&) {}, QRectF(20, 0, 40, 40)));
  Backdrop frost;
  frost.blur = 6;
  frost.downscale = 2;
  frost.corner_radius = 12;
  glass->set_backdrop(frost);
  const QImage img = tree.render_image(nullptr, Qt::black);
  // Inside: the bands are smoothed to grey. Outside and in the cut corners: sharp.
  for (int x = 30; x < 50; ++x) EXPECT_NEAR(qRed(img.pixel(x, 20)), 128, 40) << x;
  EXPECT_EQ(qRed(img.pixel(8, 20)), 255);
  EXPECT_EQ(qRed(img.pixel(10, 20)), 0);
  EXPECT_EQ(qRed(img.pixel(20, 0)), 255);  // the rounded corner leaves the band as it was
  EXPECT_EQ(qRed(img.pixel(22, 0)), 0);

  frost.tint = rgba(0, 0, 1, 0.5);  // a colour laid over
  glass->set_backdrop(frost);
  const QImage tinted = tree.render_image(nullptr, Qt::black);
  EXPECT_GT(qBlue(tinted.pixel(40, 20)), qRed(tinted.pixel(40, 20)) + 40);
}

TEST(Effects, RoundedClipCutsTheChildrensCorners) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(60, 60));
  auto* frame = tree.root()->add_child(std::make_unique<Sketch>([](Canvas&) {}, QRectF(10, 10, 40, 40)));
  frame->set_clip_children(true);
  frame->set_clip_corner_radius(20);
  auto* fill = rect_item(frame, QRectF(0, 0, 60, 60), Qt::white);
  const QImage img = tree.render_image(nullptr, Qt::black);
  EXPECT_EQ(img.pixelColor(30, 30), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(30, 11), QColor(Qt::white));  // along an edge
  for (QPoint corner : {QPoint(11, 11), QPoint(48, 11), QPoint(11, 48), QPoint(48, 48)})
    EXPECT_EQ(img.pixelColor(corner), QColor(Qt::black)) << corner.x() << "," << corner.y();
  EXPECT_EQ(img.pixelColor(5, 30), QColor(Qt::black));
  // A child wholly in a cut corner is not painted at all.
  fill->hide();
  rect_item(frame, QRectF(10, 10, 2, 2), Qt::white);
  tree.render_image(nullptr, Qt::black);
  EXPECT_EQ(tree.render_stats().items_culled, 1);
}

TEST(Effects, StaticPicturesAreKeptAndPaintedAgainWhenNeeded) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(100, 100));
  auto* board = tree.root()->add_child(std::make_unique<Sketch>([](Canvas& c) {
    for (int i = 0; i < 5; ++i) c.draw_circle(QPointF(20 + i * 15, 50), 6.5, QColor("#f6c445"), true, -1, true);
    c.draw_rect(QRectF(10, 70, 80, 10), rgba(0.2, 0.4, 1, 0.6));
  }));
  board->set_position(QPointF(0.25, 0.5));
  const QImage direct = tree.render_image(nullptr, QColor("#203040"));
  board->set_picture_cache(true);
  const QImage first = tree.render_image(nullptr, QColor("#203040"));
  EXPECT_EQ(tree.render_stats().images_made, 1);
  const QImage again = tree.render_image(nullptr, QColor("#203040"));
  EXPECT_EQ(tree.render_stats().images_made, 0);
  // Opaque art over an opaque ground: the very same pixels; translucent within a unit.
  for (const QImage* img : {&first, &again}) {
    int worst = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const QRgb a = direct.pixel(x, y), b = img->pixel(x, y);
        worst = std::max(
            {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        if (y < 60) {
          ASSERT_EQ(a, b) << x << "," << y;
        }
      }
    }
    EXPECT_LE(worst, 1);
  }
  // Moving: the kept picture at whole pixels; at rest: painted again where it is.
  board->set_position(QPointF(3.75, 0.5));
  tree.render_image();
  EXPECT_EQ(tree.render_stats().images_made, 0);
  const QImage rested = tree.render_image(nullptr, QColor("#203040"));
  EXPECT_EQ(tree.render_stats().images_made, 0);  // into the same picture
  board->set_picture_cache(false);
  const QImage exact = tree.render_image(nullptr, QColor("#203040"));
  EXPECT_EQ(rested.copy(0, 0, 100, 60), exact.copy(0, 0, 100, 60));
  board->set_picture_cache(true);
  board->set_scale(QSizeF(2, 2));  // scaled: painted again
  tree.render_image();
  EXPECT_EQ(tree.render_stats().images_made, 1);
}

// A ground like the match background's: opaque bands, a faint disc and a
// lattice of faint diamonds and dots that runs out over every edge of the view.
Sketch* lattice(Node* parent) {
  return parent->add_child(std::make_unique<Sketch>([](Canvas& c) {
    for (int i = 0; i < 8; ++i) c.draw_rect(QRectF(0, i * 8, 60, 9), rgba(0.1, 0.15, 0.3 + i * 0.05, 1));
    c.draw_circle(QPointF(30, 20), 42, rgba(1, 1, 1, 0.025), true, -1, true);
    const QColor faint = rgba(1, 1, 1, 0.03);
    for (int row = 0; row <= 5; ++row) {
      for (int col = 0; col <= 4; ++col) {
        const QPointF p(col * 17.0 + (row % 2 ? 8.5 : 0), row * 14.0);
        c.draw_polyline(
            {p + QPointF(0, -12), p + QPointF(12, 0), p + QPointF(0, 12), p + QPointF(-12, 0), p + QPointF(0, -12)},
            faint, 2, true);
        c.draw_circle(p, 2.5, faint, true, -1, true);
      }
    }
  }));
}

TEST(Effects, AKeptPictureGivesTheDirectPixelsAlsoWhereItRunsOverTheViewsEdge) {
  for (const QPointF at : {QPointF(0, 0), QPointF(0.25, 0.5), QPointF(-3.5, 2.75)}) {
    SceneTree tree;
    tree.set_viewport_size(QSizeF(60, 64));
    Sketch* ground = lattice(tree.root());
    ground->set_picture_cache(true);
    ground->set_position(at);
    const QImage kept = tree.render_image(nullptr, Qt::black);
    EXPECT_EQ(tree.render_stats().images_made, 1);
    tree.set_paint_savings(false);
    const QImage direct = tree.render_image(nullptr, Qt::black);
    EXPECT_EQ(kept, direct) << at.x() << "," << at.y();
    // Moved: a picture cut to the view is painted again where it now is.
    tree.set_paint_savings(true);
    ground->set_position(at + QPointF(2, 1));
    const QImage moved = tree.render_image(nullptr, Qt::black);
    tree.set_paint_savings(false);
    EXPECT_EQ(moved, tree.render_image(nullptr, Qt::black)) << at.x() << "," << at.y();
  }
}

TEST(Effects, ADrawingThatChangesAtEveryPaintIsPaintedDirectlyUntilItRests) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(40, 40));
  double hop = 0;
  auto* piece = tree.root()->add_child(std::make_unique<Sketch>(
      [&hop](Canvas& c) { c.draw_circle(QPointF(20, 20 - hop), 8.5, QColor("#e04050"), true, -1, true); }));
  piece->set_picture_cache(true);
  struct Step {
    bool redraw;
    int images_made;
  };
  // The first paint keeps a picture; from the second new drawing in a row on
  // it is painted directly; one paint at rest keeps a picture again.
  const Step steps[] = {{false, 1}, {true, 0}, {true, 0}, {true, 0}, {false, 1}, {false, 0}};
  int i = 0;
  for (const Step& s : steps) {
    if (s.redraw) {
      hop += 1.5;
      piece->queue_redraw();
    }
    const QImage img = tree.render_image(nullptr, Qt::black);
    EXPECT_EQ(tree.render_stats().images_made, s.images_made) << "paint " << i;
    tree.set_paint_savings(false);
    EXPECT_EQ(img, tree.render_image(nullptr, Qt::black)) << "paint " << i;
    tree.set_paint_savings(true);
    ++i;
  }
}

TEST(Effects, PaintingOnAPoolThreadGivesTheSamePixelsAndAPoolThreadMayPaintToo) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(200, 200));
  // Tall anti-aliased shapes: fills that Qt would split over its pool.
  tree.root()->add_child(std::make_unique<Sketch>([](Canvas& c) {
    c.draw_circle(QPointF(100, 100), 90.5, rgba(0.9, 0.6, 0.2, 0.8), true, -1, true);
    c.draw_circle(QPointF(80, 120), 60.25, rgba(0.2, 0.5, 0.9, 0.6), true, -1, true);
    c.draw_string(QFont(), QPointF(20, 40), QStringLiteral("Vez de Ana"));
  }));
  const QImage pooled = tree.render_image(nullptr, Qt::black);
  tree.set_paint_thread(false);
  EXPECT_EQ(pooled, tree.render_image(nullptr, Qt::black));
  tree.set_paint_thread(true);
  // Asked from one of the pool's own threads: painted there, nothing waits on itself.
  QImage from_pool;
  QSemaphore done;
  QThreadPool::globalInstance()->start([&] {
    from_pool = tree.render_image(nullptr, Qt::black);
    done.release();
  });
  ASSERT_TRUE(done.tryAcquire(1, 30000));
  EXPECT_EQ(pooled, from_pool);
}

TEST(Effects, RenderTargetAtScaleTwoGivesASharpDoubleImage) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(40, 40));
  tree.set_content_scale(2.0);
  auto* target = tree.root()->add_child(std::make_unique<RenderTarget>());
  target->set_size(QSize(20, 20));
  target->set_render_scale(2.0);
  rect_item(target, QRectF(0, 0, 10.5, 20), Qt::red);
  tree.step(0.016);
  const QImage& pic = target->image();
  EXPECT_EQ(pic.size(), QSize(40, 40));
  EXPECT_EQ(pic.devicePixelRatio(), 2.0);
  EXPECT_EQ(pic.deviceIndependentSize(), QSizeF(20, 20));
  EXPECT_EQ(pic.pixelColor(20, 5), QColor(Qt::red));  // 10.5 units: 21 whole pixels
  EXPECT_EQ(pic.pixelColor(21, 5).alpha(), 0);
  // Drawn at its size on a 2x screen: pixel for pixel, no softening.
  tree.root()->add_child(std::make_unique<Sketch>([&pic](Canvas& c) { c.draw_texture(pic, QPointF(5, 5)); }));
  const QImage screen = tree.render_image(nullptr, Qt::black);
  for (int y = 10; y < 50; ++y)
    for (int x = 10; x < 50; ++x) ASSERT_EQ(screen.pixel(x, y), pic.pixel(x - 10, y - 10) | 0xff000000u) << x << y;
}

TEST(Effects, MutedGreyMapsStraightColourAndKeepsAlpha) {
  struct Case {
    const char* name;
    QRgb in;    // premultiplied
    QRgb want;  // premultiplied
  };
  // Straight grey = 0.8 x luma + 0.06 x 255: green 135, red 76, white 219, black 15.
  for (const Case& c : {Case{"green", qRgba(0, 255, 0, 255), qRgba(135, 135, 135, 255)},
                        Case{"red", qRgba(255, 0, 0, 255), qRgba(76, 76, 76, 255)},
                        Case{"white", qRgba(255, 255, 255, 255), qRgba(219, 219, 219, 255)},
                        Case{"black", qRgba(0, 0, 0, 255), qRgba(15, 15, 15, 255)},
                        Case{"half green", qRgba(0, 128, 0, 128), qRgba(68, 68, 68, 128)},
                        Case{"clear", qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 0)}}) {
    SCOPED_TRACE(c.name);
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, c.in);
    apply_muted_grey(img);
    const QRgb got = img.pixel(0, 0);
    EXPECT_NEAR(qRed(got), qRed(c.want), 1);
    EXPECT_EQ(qRed(got), qGreen(got));
    EXPECT_EQ(qGreen(got), qBlue(got));
    EXPECT_EQ(qAlpha(got), qAlpha(c.want));
  }
}

TEST(Effects, MutedGreyLayerKeepsItsPictureUntilTheSubtreeDrawsAgain) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(40, 20));
  auto* card = rect_item(tree.root(), QRectF(0, 0, 20, 20), Qt::green);
  auto* child = rect_item(card, QRectF(20, 0, 10, 20), Qt::red);
  LayerEffect muted;
  muted.muted_grey = true;
  card->set_layer_effect(muted);
  QImage img = tree.render_image(nullptr, Qt::black);
  EXPECT_NEAR(img.pixelColor(10, 10).green(), 135, 1);
  EXPECT_NEAR(img.pixelColor(25, 10).red(), 76, 1);
  EXPECT_EQ(img.pixelColor(35, 10), QColor(Qt::black)) << "nothing drawn there stays clear";
  // Marked so a filtered picture made again would show: the kept one is painted.
  card->_layer_buffer().fill(Qt::blue);
  img = tree.render_image(nullptr, Qt::black);
  EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::blue));
  // A child that draws again makes it anew.
  child->queue_redraw();
  img = tree.render_image(nullptr, Qt::black);
  EXPECT_NEAR(img.pixelColor(10, 10).green(), 135, 1);
  EXPECT_NEAR(img.pixelColor(25, 10).red(), 76, 1);
  // So does a move.
  card->_layer_buffer().fill(Qt::blue);
  card->set_position(QPointF(1, 0));
  img = tree.render_image(nullptr, Qt::black);
  EXPECT_NEAR(img.pixelColor(10, 10).green(), 135, 1);
}

}  // namespace
}  // namespace zbk::rt

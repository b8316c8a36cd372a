// What the tree paints: pixels of rendered images.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "runtime/color.h"
#include "runtime/image_target.h"
#include "runtime/node_2d.h"
#include "runtime/render_target.h"
#include "runtime/scene_tree.h"
#include "runtime/style_box_flat.h"
#include "runtime/style_box_texture.h"

namespace zbk::rt {
namespace {

// An element that draws with a function, for small scenes.
class Sketch : public Node2D {
 public:
  // The function is kept and runs again on every render, long after the code that made it has
  // returned, so what it uses must still exist by then.
  explicit Sketch(std::function<void(Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(c); }

 private:
  std::function<void(Canvas&)> _fn;
};

// The rectangle and the colour are captured by value, since drawing happens after this call has
// ended.
Sketch* rect_item(Node* parent, QRectF r, QColor c) {
  return parent->add_child(std::make_unique<Sketch>([r, c](Canvas& cv) { cv.draw_rect(r, c); }));
}

// A viewport of 100 by 100 at normal scale, so item coordinates in these tests are also pixel
// positions.
struct Scene {
  SceneTree tree;
  Scene() { tree.set_viewport_size(QSizeF(100, 100)); }
  // With no start node the whole tree is painted over black. Each call renders afresh, so a change
  // to an item shows in the next image.
  QImage image() { return tree.render_image(nullptr, Qt::black); }
};

TEST(Render, AbsoluteDepthBeatsALaterSiblingsSubtree) {
  Scene s;
  auto* dialog_holder = rect_item(s.tree.root(), QRectF(0, 0, 10, 10), Qt::gray);
  auto* dialog = rect_item(dialog_holder, QRectF(20, 20, 40, 40), Qt::red);
  dialog->set_z_index(3000);
  // Without this, 3000 would be added to the parent's depth instead of standing by itself.
  dialog->set_z_as_relative(false);
  auto* later = rect_item(s.tree.root(), QRectF(0, 0, 100, 100), Qt::blue);
  auto* later_child = rect_item(later, QRectF(30, 30, 10, 10), Qt::green);
  later_child->set_z_index(50);  // relative: 50, still under 3000
  // The pixel at (35, 35) lies in the dialog, in the later sibling and in its child, so its colour
  // tells which of the three was painted last.
  const QImage img = s.image();
  EXPECT_EQ(img.pixelColor(35, 35), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(80, 80), QColor(Qt::blue));

  dialog->set_z_index(10);  // now under the later sibling's child
  EXPECT_EQ(s.image().pixelColor(35, 35), QColor(Qt::green));
}

TEST(Render, ModulateFadesTheSubtreeAndSelfModulateOnlyTheItem) {
  Scene s;
  auto* parent = rect_item(s.tree.root(), QRectF(0, 0, 50, 100), Qt::white);
  // Lies beside its parent and does not overlap it, so each pixel tested shows one item only.
  rect_item(parent, QRectF(50, 0, 50, 100), Qt::white);
  // White times red at half strength over black gives 128 in red and nothing in green. The
  // tolerance of 2 leaves room for rounding.
  parent->set_modulate(rgba(1, 0, 0, 0.5));
  QImage img = s.image();
  const QColor own = img.pixelColor(25, 50), child = img.pixelColor(75, 50);
  EXPECT_NEAR(own.red(), 128, 2);
  EXPECT_EQ(own.green(), 0);
  EXPECT_NEAR(child.red(), 128, 2);  // inherited

  // The modulate is put back to white first, so that whatever tint is left comes from the self
  // modulate.
  parent->set_modulate(Qt::white);
  parent->set_self_modulate(rgba(0, 0, 1, 1));
  img = s.image();
  EXPECT_EQ(img.pixelColor(25, 50), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(75, 50), QColor(Qt::white));  // not inherited
}

TEST(Render, ChildCanDrawBehindItsParent) {
  Scene s;
  auto* parent = rect_item(s.tree.root(), QRectF(0, 0, 60, 60), Qt::red);
  auto* child = rect_item(parent, QRectF(30, 30, 60, 60), Qt::green);
  // The point (45, 45) is in the overlap of the two squares, which runs from 30 to 60. By default
  // the child covers its parent there.
  EXPECT_EQ(s.image().pixelColor(45, 45), QColor(Qt::green));
  child->set_show_behind_parent(true);
  const QImage img = s.image();
  EXPECT_EQ(img.pixelColor(45, 45), QColor(Qt::red));
  EXPECT_EQ(img.pixelColor(80, 80), QColor(Qt::green));
}

TEST(Render, ClipChildrenCutsTheSubtree) {
  Scene s;
  struct Box : Sketch {
    using Sketch::Sketch;
    // This rectangle is what the children are clipped to. It is smaller than the child added
    // below, so the cut can be seen.
    QRectF item_rect() const override { return QRectF(0, 0, 50, 50); }
  };
  auto* box = s.tree.root()->add_child(std::make_unique<Box>([](Canvas&) {}));
  box->set_clip_children(true);
  rect_item(box, QRectF(0, 0, 100, 100), Qt::yellow);
  const QImage img = s.image();
  EXPECT_EQ(img.pixelColor(25, 25), QColor(Qt::yellow));
  EXPECT_EQ(img.pixelColor(75, 75), QColor(Qt::black));
  // Rotated: the clip turns with its element.
  box->set_position(QPointF(50, 15));
  // The half diagonal is 50 / sqrt(2), about 35, so the diamond reaches from x = 15 to 85 and down
  // to about y = 86.
  box->set_rotation(M_PI / 4);  // a diamond with its top corner at (50, 15)
  const QImage turned = s.image();
  EXPECT_EQ(turned.pixelColor(50, 50), QColor(Qt::yellow));
  EXPECT_EQ(turned.pixelColor(20, 20), QColor(Qt::black));  // inside the square unturned, outside the diamond
}

TEST(Render, TransformsCompose) {
  Scene s;
  auto* outer = rect_item(s.tree.root(), QRectF(), Qt::transparent);
  outer->set_position(QPointF(50, 50));
  // The child's bar points right in its own coordinates, so on screen it runs down from (50, 50).
  outer->set_rotation(M_PI / 2);  // x now points down
  auto* inner = rect_item(outer, QRectF(0, -2, 20, 4), Qt::white);
  inner->set_scale(QSizeF(2, 1));
  const QImage img = s.image();
  // The bar is 20 long and doubled to 40, so it ends at y = 90. Without the scale it would end at
  // 70 and miss this pixel.
  EXPECT_EQ(img.pixelColor(50, 85), QColor(Qt::white));  // 40 px down after scaling
  // Where the bar would lie if the parent's rotation were left out.
  EXPECT_EQ(img.pixelColor(85, 50), QColor(Qt::black));
  // Scaling the child stretches what it draws but does not move its origin, which stays at the
  // parent's.
  EXPECT_NEAR(inner->global_position().y(), 50.0, 1e-9);
}

TEST(Render, AntialiasedDiscEdgeBlendsAndAliasedDoesNot) {
  auto edge_values = [](bool aa) {
    Scene s;
    rect_item(s.tree.root(), QRectF(), Qt::transparent)->add_child(std::make_unique<Sketch>([aa](Canvas& c) {
      // Centre and radius are off the pixel grid, so the edge cuts through pixels and leaves
      // partly covered ones to blend.
      c.draw_circle(QPointF(50.3, 50.3), 30.4, Qt::white, true, -1, aa);
    }));
    const QImage img = s.image();
    int partial = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const int v = qRed(img.pixel(x, y));
        // Counts the values strictly between black and white. With white on black, these can only
        // come from a blended edge.
        if (v > 0 && v < 255) ++partial;
      }
    }
    return partial;
  };
  // The edge is about 2 * pi * 30 = 190 pixels long, so 60 is a loose lower bound that does not
  // hang on one exact coverage rule.
  EXPECT_GT(edge_values(true), 60);  // a ring of blended pixels around the edge
  EXPECT_EQ(edge_values(false), 0);
}

TEST(Render, ArcFromPiToTwoPiIsTheUpperHalf) {
  Scene s;
  // y grows downwards, so the angles from pi to 2 pi pass through 3/2 pi, which points up to (50,
  // 20).
  s.tree.root()->add_child(
      std::make_unique<Sketch>([](Canvas& c) { c.draw_arc(QPointF(50, 50), 30, M_PI, 2 * M_PI, 32, Qt::white, 3); }));
  const QImage img = s.image();
  int above = 0, below = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      // Leaves out the dim pixels at the rim of the stroke, so a faint blend is not counted as
      // part of the arc.
      if (qRed(img.pixel(x, y)) <= 128) continue;
      // The arc ends at y = 50 with a stroke 3 wide, so the rows from 48 to 52 are counted on
      // neither side.
      if (y < 48) ++above;
      if (y > 52) ++below;
    }
  }
  EXPECT_GT(above, 100);
  EXPECT_EQ(below, 0);
  EXPECT_GT(qRed(img.pixel(50, 20)), 128);  // the top of the arc
}

TEST(Render, PerVertexColoursInterpolate) {
  Scene s;
  s.tree.root()->add_child(std::make_unique<Sketch>([](Canvas& c) {
    c.draw_triangles({QPointF(0, 0), QPointF(99, 0), QPointF(0, 99)},
                     {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)});
  }));
  const QImage img = s.image();
  // (33, 33) is the triangle's centroid, where each corner weighs a third: 255 / 3 = 85 in every
  // channel.
  const QColor near_red = img.pixelColor(3, 3), mid = img.pixelColor(33, 33);
  EXPECT_GT(near_red.red(), 230);
  EXPECT_NEAR(mid.red(), 85, 8);
  EXPECT_NEAR(mid.green(), 85, 8);
  EXPECT_NEAR(mid.blue(), 85, 8);
  // The slanted side joins the points where x + y = 99, and 90 + 90 is far beyond it.
  EXPECT_EQ(img.pixelColor(90, 90), QColor(Qt::black));  // outside
}

TEST(Render, SharedTriangleEdgesAreFilledOnce) {
  Scene s;
  // Half transparent, so that painting a pixel twice shows. Once over black gives 128, twice would
  // give about 191, and a gap between the triangles would stay 0.
  const QColor half = rgba(1, 1, 1, 0.5);
  s.tree.root()->add_child(std::make_unique<Sketch>([half](Canvas& c) {
    // A square as two triangles whose diagonal runs through pixel centres.
    c.draw_triangles(
        {QPointF(10, 10), QPointF(90, 10), QPointF(90, 90), QPointF(10, 10), QPointF(90, 90), QPointF(10, 90)},
        std::vector<QColor>(6, half));
  }));
  const QImage img = s.image();
  // Walks along the shared diagonal, where both triangles touch the same pixels.
  for (int i = 12; i < 88; i += 7) EXPECT_NEAR(qRed(img.pixel(i, i)), 128, 2) << i;
}

TEST(Render, NinePatchCornersKeepTheirSize) {
  // 12x12 texture: 4-pixel corners red, edges green, centre blue.
  QImage tex(12, 12, QImage::Format_ARGB32);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      // True in the outer four columns or rows. Both together make a corner, one alone an edge,
      // and neither the centre.
      const bool ex = x < 4 || x >= 8, ey = y < 4 || y >= 8;
      tex.setPixelColor(x, y, ex && ey ? Qt::red : (ex || ey) ? Qt::green : Qt::blue);
    }
  }
  auto box = std::make_shared<StyleBoxTexture>();
  box->texture = tex;
  box->set_texture_margin_all(4);
  Scene s;
  s.tree.root()->add_child(
      std::make_unique<Sketch>([box](Canvas& c) { c.draw_style_box(*box, QRectF(0, 0, 100, 60)); }));
  const QImage img = s.image();
  // The outermost and innermost pixels of two opposite corners. If the texture were stretched as a
  // whole, the red patches would be much larger than 4 pixels.
  for (QPoint p : {QPoint(0, 0), QPoint(3, 3), QPoint(96, 56), QPoint(99, 59)})
    EXPECT_EQ(img.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
  // The edges stretch only along their own direction: the top one is still 4 high, and the left
  // one, tested next, 4 wide.
  EXPECT_EQ(img.pixelColor(50, 1), QColor(Qt::green));
  EXPECT_EQ(img.pixelColor(2, 30), QColor(Qt::green));
  EXPECT_EQ(img.pixelColor(50, 30), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(50, 70), QColor(Qt::black));
  // No content margins were set, so the texture margins stand in for them.
  EXPECT_EQ(box->content_margins(), QMarginsF(4, 4, 4, 4));
}

TEST(Render, FlatBoxCornersBordersAndShadow) {
  auto box = std::make_shared<StyleBoxFlat>();
  box->bg_color = Qt::blue;
  box->corner_radius[CORNER_TOP_LEFT] = 20;  // only this corner is round
  box->border_width[SIDE_BOTTOM] = 6;
  box->border_color = Qt::yellow;
  box->shadow_size = 6;
  box->shadow_color = rgba(1, 1, 1, 0.6);
  box->shadow_offset = QPointF(0, 8);
  Scene s;
  s.tree.root()->add_child(
      std::make_unique<Sketch>([box](Canvas& c) { c.draw_style_box(*box, QRectF(20, 20, 60, 50)); }));
  const QImage img = s.image();
  // The rounding's centre is at (40, 40), about 26 away from this pixel, which is more than the
  // radius of 20.
  EXPECT_LT(qBlue(img.pixel(21, 21)), 60);              // cut by the radius (only faint shadow)
  EXPECT_EQ(img.pixelColor(78, 21), QColor(Qt::blue));  // square corner
  // The box ends at y = 70 and the lower border is 6 high, so it covers the rows from 64.
  EXPECT_EQ(img.pixelColor(50, 67), QColor(Qt::yellow));
  EXPECT_EQ(img.pixelColor(50, 40), QColor(Qt::blue));
  // Five pixels below the box, still inside the shadow, which is moved down by 8 and spreads a
  // further 6.
  EXPECT_GT(qRed(img.pixel(50, 75)), 40);            // shadow shows below the box
  EXPECT_EQ(box->content_margin(SIDE_BOTTOM), 6.0);  // borders are the default margins
}

TEST(Render, AHollowBoxCastsItsShadowOnlyOutsideItself) {
  // A frame round a hole (the tutorial's spotlight rim): what it frames keeps its own colours.
  StyleBoxFlat rim;
  rim.draw_center = false;
  rim.set_border_width_all(4);
  rim.border_color = Qt::yellow;
  rim.set_corner_radius_all(10);
  rim.shadow_size = 12;
  rim.shadow_color = rgba(1, 0.8, 0.2, 0.6);
  Scene s;
  s.tree.root()->add_child(std::make_unique<Sketch>([rim](Canvas& c) {
    // A plain background in the same drawing, so that shadow colour leaking into the hole would
    // change it.
    c.draw_rect(QRectF(0, 0, 100, 100), Qt::blue);
    c.draw_style_box(rim, QRectF(25, 25, 50, 50));
  }));
  const QImage img = s.image();
  // The frame's inner edge runs from 29 to 71. Besides the centre, the points lie close to the
  // left and lower edges, where a shadow would show most.
  for (QPoint p : {QPoint(50, 50), QPoint(31, 50), QPoint(50, 68)})
    EXPECT_EQ(img.pixelColor(p), QColor(Qt::blue)) << p.x() << "," << p.y();
  EXPECT_EQ(img.pixelColor(50, 26), QColor(Qt::yellow));
  // Six pixels above the frame, within the shadow's reach of 12. The background has no red, so any
  // red here is glow.
  EXPECT_GT(qRed(img.pixel(50, 19)), 60) << "the glow outside the frame";
}

TEST(Render, TexturedPolygonFollowsItsCoordinates) {
  QImage tex(20, 2, QImage::Format_ARGB32);
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 2; ++y) tex.setPixelColor(x, y, x < 10 ? Qt::red : Qt::green);
  Scene s;
  s.tree.root()->add_child(std::make_unique<Sketch>([tex](Canvas& c) {
    // Mirrored: the texture's left half lands on the right.
    c.draw_colored_polygon({QPointF(0, 0), QPointF(100, 0), QPointF(100, 100), QPointF(0, 100)}, Qt::white,
                           {QPointF(1, 0), QPointF(0, 0), QPointF(0, 1), QPointF(1, 1)}, tex);
  }));
  const QImage img = s.image();
  // The coordinates run from 1 at the left to 0 at the right. Pixel x = 10 so reads the texture at
  // about 0.9, in its green half, and x = 90 at about 0.1, in the red.
  EXPECT_GT(qGreen(img.pixel(10, 50)), 200);
  EXPECT_GT(qRed(img.pixel(90, 50)), 200);
}

TEST(Render, TintedImageAndModulateMultiply) {
  QImage tex(4, 4, QImage::Format_ARGB32);
  tex.fill(Qt::white);
  Scene s;
  auto* item = s.tree.root()->add_child(std::make_unique<Sketch>([tex](Canvas& c) {
    c.draw_texture_rect(tex, QRectF(0, 0, 50, 50), false, rgba(1, 0.5, 0, 1));
    c.draw_texture_rect_region(tex, QRectF(50, 50, 50, 50), QRectF(0, 0, 2, 2));
  }));
  // Texture, tint and modulate multiply channel by channel. The first square gets 1 * 0.5 red, 0.5
  // * 1 green and no blue. The second has no tint of its own, so only its red is halved.
  item->set_modulate(rgba(0.5, 1, 1, 1));
  const QImage img = s.image();
  EXPECT_NEAR(img.pixelColor(25, 25).red(), 128, 2);
  EXPECT_NEAR(img.pixelColor(25, 25).green(), 128, 2);
  EXPECT_EQ(img.pixelColor(25, 25).blue(), 0);
  EXPECT_NEAR(img.pixelColor(75, 75).red(), 128, 2);
  EXPECT_EQ(img.pixelColor(75, 75).green(), 255);
}

TEST(Render, TextSitsOnItsBaselineAndMeasures) {
  QFont f;
  const QSizeF sz = Canvas::string_size(f, "Olá", 30);
  // Glyph shapes depend on the installed font, so the text checks use wide bounds instead of exact
  // sizes.
  EXPECT_GT(sz.width(), 20);
  EXPECT_GT(Canvas::ascent(f, 30), Canvas::descent(f, 30));
  Scene s;
  s.tree.root()->add_child(std::make_unique<Sketch>([f](Canvas& c) {
    // The y of the position is the baseline, not the top of the text, so these capitals stand on y
    // = 60 and reach upwards.
    c.draw_string(f, QPointF(0, 60), "MM", HAlign::RIGHT, 100, 30, Qt::white);
    c.draw_string_outline(f, QPointF(0, 95), "MMMM", HAlign::LEFT, -1, 30, 4, Qt::red);
  }));
  const QImage img = s.image();
  int lit_above = 0, lit_below = 0, lit_left = 0, red = 0;
  // The white text is looked for above row 70 and the red outline from there down, so neither
  // string is counted for the other.
  for (int y = 0; y < 70; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (qGreen(img.pixel(x, y)) > 128) {
        (y <= 61 ? lit_above : lit_below)++;
        if (x < 30) ++lit_left;
      }
    }
  }
  for (int y = 70; y < 100; ++y)
    for (int x = 0; x < 100; ++x) red += qRed(img.pixel(x, y)) > 128 && qGreen(img.pixel(x, y)) < 60;
  // Each matching pixel adds one, as the condition is a bool. Low green tells the red outline from
  // white.
  EXPECT_GT(lit_above, 50);
  EXPECT_EQ(lit_below, 0);  // capitals end at the baseline
  EXPECT_EQ(lit_left, 0);   // right-aligned within the width
  EXPECT_GT(red, 50);
}

TEST(Render, RenderTargetPaintsItsChildrenIntoItsImage) {
  Scene s;
  auto* target = s.tree.root()->add_child(std::make_unique<RenderTarget>());
  target->set_size(QSize(20, 20));
  rect_item(target, QRectF(0, 0, 10, 20), Qt::red);
  int done = 0;
  QObject::connect(target, &RenderTarget::frame_done, [&] { ++done; });
  // The target paints during the frame, so its image and its signal are checked after a step.
  s.tree.step(0.016);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(target->image().pixelColor(5, 5), QColor(Qt::red));
  // The part the child leaves open stays transparent, without the black that the scene's own image
  // is painted on.
  EXPECT_EQ(target->image().pixelColor(15, 5).alpha(), 0);
  EXPECT_EQ(s.image().pixelColor(5, 5), QColor(Qt::black));  // not on screen
  s.tree.step(0.016);
  EXPECT_EQ(done, 1);  // once, until asked again
  // Asks for one more frame. The target does not go on painting by itself after that.
  target->request_render();
  s.tree.step(0.016);
  EXPECT_EQ(done, 2);
  // Moved out and back in, it still paints once a frame.
  s.tree.root()->add_child(s.tree.root()->remove_child(target));
  target->set_update_mode(RenderTarget::UpdateMode::ALWAYS);
  s.tree.step(0.016);
  // One step adds exactly one frame. A target left registered twice after the move would have
  // painted twice here.
  EXPECT_EQ(done, 3);
}

TEST(Render, ContentScaleSizesTheImage) {
  Scene s;
  s.tree.set_content_scale(2.0);
  rect_item(s.tree.root(), QRectF(50, 50, 50, 50), Qt::white);
  const QImage img = s.image();
  // The viewport of 100 at scale 2 gives 200 pixels a side, so the square from 50 to 100 covers
  // the pixels from 100 to 200.
  EXPECT_EQ(img.size(), QSize(200, 200));
  EXPECT_EQ(img.pixelColor(150, 150), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(90, 90), QColor(Qt::black));
}

}  // namespace
}  // namespace zbk::rt

namespace zbk::rt {
namespace {

TEST(Render, ASubtreeRendersAloneWithItsPlaceAndTint) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(100, 100));
  auto* parent = tree.root()->add_child(
      std::make_unique<Sketch>([](Canvas& c) { c.draw_rect(QRectF(0, 0, 100, 100), Qt::blue); }));
  parent->set_position(QPointF(10, 0));
  parent->set_modulate(rgba(1, 1, 1, 0.5));
  auto* sub =
      parent->add_child(std::make_unique<Sketch>([](Canvas& c) { c.draw_rect(QRectF(0, 0, 20, 20), Qt::white); }));
  // Starting from a node leaves out what its ancestors draw but still applies their transform and
  // modulate.
  const QImage img = tree.render_image(sub, Qt::black);
  // The parent moves the square to x from 10 to 30, so this pixel is inside it. White at half
  // strength over black gives 128.
  EXPECT_NEAR(img.pixelColor(15, 5).red(), 128, 2);      // at its place, faded by its parent
  EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::black));  // the parent itself is not drawn

  // Drawing into an image without a tree: paint through the canvas first, then finish hands back
  // the result.
  ImageTarget target(QSize(10, 10));
  target.canvas().draw_circle(QPointF(5, 5), 4, Qt::green, true, -1, true);
  const QImage drawn = target.finish();
  EXPECT_EQ(drawn.pixelColor(5, 5), QColor(Qt::green));
  // The corner is more than 6 pixels from the centre of a circle with radius 4, so it shows the
  // image's transparent ground.
  EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace zbk::rt

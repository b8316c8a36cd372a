// Drawn leaves: image stretch modes, progress fill, panel styles by state.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "runtime/button.h"
#include "runtime/color.h"
#include "runtime/image_rect.h"
#include "runtime/label.h"
#include "runtime/progress_bar.h"
#include "runtime/scene_tree.h"
#include "runtime/style_box_empty.h"

namespace zbk::rt {
namespace {

// Checks drawn widgets mainly by rendering them and reading pixels back. Apart from the
// minimum-size test, each test sets up a small viewport, adds one widget and renders it over
// black, so a colour at a chosen point tells which part was drawn there. Theme overrides with
// plain, strongly different colours stand in for the normal look and make the pixels easy to tell
// apart. Only the button test needs input and frame steps between its renders.
QImage halves() {  // 20x10: left red, right green
  QImage img(20, 10, QImage::Format_ARGB32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) img.setPixelColor(x, y, x < 10 ? Qt::red : Qt::green);
  return img;
}

TEST(Widgets, ImageStretchModes) {
  using S = ImageRect::Stretch;
  struct Probe {
    QPoint at;
    QColor color;
  };
  struct Case {
    S mode;
    std::vector<Probe> probes;
  };
  // The colour the viewport is cleared to. A probe expecting it says that the image must not reach
  // that point.
  const QColor none = Qt::black;
  // The source is 20x10 and the area 100x100. KEEP leaves it in the corner with the colour edge at
  // x = 10. KEEP_CENTERED covers x 40 to 60 with the edge at 50. KEEP_ASPECT_COVERED scales by 10
  // to 200x100 and loses 50 px on each side. TILE starts again at x = 20, so 25 is red and 35 is
  // green.
  const Case cases[] = {
      {S::SCALE, {{{5, 50}, Qt::red}, {{95, 50}, Qt::green}}},
      {S::KEEP, {{{5, 5}, Qt::red}, {{15, 5}, Qt::green}, {{50, 50}, none}}},
      {S::KEEP_CENTERED, {{{45, 50}, Qt::red}, {{55, 50}, Qt::green}, {{5, 5}, none}}},
      {S::KEEP_ASPECT_CENTERED, {{{5, 50}, Qt::red}, {{95, 50}, Qt::green}, {{50, 10}, none}}},  // 100x50 band
      {S::KEEP_ASPECT_COVERED, {{{5, 5}, Qt::red}, {{95, 95}, Qt::green}}},  // fills, cut at the sides
      {S::TILE, {{{25, 5}, Qt::red}, {{35, 15}, Qt::green}}},
  };
  for (const Case& c : cases) {
    SceneTree tree;
    tree.set_viewport_size(QSizeF(100, 100));
    auto* img = tree.root()->add_child(std::make_unique<ImageRect>(halves()));
    img->set_ignore_image_size(true);
    img->set_stretch(c.mode);
    img->set_size(QSizeF(100, 100));
    const QImage out = tree.render_image(nullptr, Qt::black);
    for (const Probe& p : c.probes) {
      const QColor got = out.pixelColor(p.at);
      // The tolerance allows for blending in scaled images. Red and green differ by 255 in both
      // channels, so they can't be mistaken for each other.
      EXPECT_NEAR(got.red(), p.color.red(), 40) << int(c.mode) << " at " << p.at.x() << "," << p.at.y();
      EXPECT_NEAR(got.green(), p.color.green(), 40) << int(c.mode) << " at " << p.at.x() << "," << p.at.y();
    }
  }
}

TEST(Widgets, ProgressFillFollowsTheValue) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(100, 20));
  auto* bar = tree.root()->add_child(std::make_unique<ProgressBar>());
  bar->add_theme_stylebox_override("background", flat_box(Qt::blue, 0, 0, 0));
  bar->add_theme_stylebox_override("fill", flat_box(Qt::yellow, 0, 0, 0));
  bar->set_size(QSizeF(100, 20));
  bar->set_value(30);
  const QImage img = tree.render_image(nullptr, Qt::black);
  // A value of 30 on a 100 px bar puts the edge at x = 30, and the two probes lie 5 px to either
  // side of it.
  EXPECT_EQ(img.pixelColor(25, 10), QColor(Qt::yellow));
  EXPECT_EQ(img.pixelColor(35, 10), QColor(Qt::blue));
  bar->set_value(250);  // clamped to the range
  EXPECT_EQ(bar->value(), 100);
}

TEST(Widgets, ProgressBarIsOneTextLineTallWithOrWithoutItsPercentage) {
  SceneTree tree;
  auto* bar = tree.root()->add_child(std::make_unique<ProgressBar>());
  // Computed from the bar's own theme font, so the expected height doesn't depend on which font
  // the machine has.
  const double line = QFontMetricsF(Canvas::sized(bar->theme_font(), bar->theme_font_size())).height();
  EXPECT_EQ(bar->combined_minimum_size().height(), line);
  bar->set_show_percentage(true);
  EXPECT_EQ(bar->combined_minimum_size().height(), line);
}

TEST(Widgets, NearestFilterKeepsPixelArtCrispWhereSmoothBlends) {
  // Each source pixel grows to a 20x20 block, so the colours meet at x = 20 and y = 20.
  QImage checker(2, 2, QImage::Format_ARGB32);
  checker.setPixelColor(0, 0, Qt::red);
  checker.setPixelColor(1, 1, Qt::red);
  checker.setPixelColor(1, 0, Qt::blue);
  checker.setPixelColor(0, 1, Qt::blue);
  struct Case {
    ImageFilter filter;
    bool crisp;
  };
  for (const Case& c : {Case{ImageFilter::NEAREST, true}, Case{ImageFilter::SMOOTH, false}}) {
    SceneTree tree;
    tree.set_viewport_size(QSizeF(40, 40));
    auto* image = tree.root()->add_child(std::make_unique<ImageRect>(checker));
    image->set_size(QSizeF(40, 40));
    image->set_filter(c.filter);
    const QImage img = tree.render_image(nullptr, Qt::black);
    // Counts pixels that match neither source colour exactly. Uncovered black background would
    // count too, so 0 also shows that the image fills the viewport.
    int blended = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if (img.pixelColor(x, y) != QColor(Qt::red) && img.pixelColor(x, y) != QColor(Qt::blue)) ++blended;
    if (c.crisp) {
      EXPECT_EQ(blended, 0);
      // Columns 19 and 20 lie on either side of the block edge, so a shift by a single pixel would
      // fail here.
      EXPECT_EQ(img.pixelColor(19, 5), QColor(Qt::red));
      EXPECT_EQ(img.pixelColor(20, 5), QColor(Qt::blue));
    } else {
      EXPECT_GT(blended, 100);
    }
  }
}

TEST(Widgets, ButtonDrawsTheStyleOfItsState) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(100, 40));
  // The empty text keeps glyphs away from the centre pixel that is probed below.
  auto* b = tree.root()->add_child(std::make_unique<Button>(""));
  b->add_theme_stylebox_override("normal", flat_box(Qt::blue, 0));
  b->add_theme_stylebox_override("hover", flat_box(Qt::green, 0));
  b->add_theme_stylebox_override("pressed", flat_box(Qt::red, 0));
  // An empty style, so that focus gained by the click paints nothing over the state's colour.
  b->add_theme_stylebox_override("focus", std::make_shared<StyleBoxEmpty>());
  b->set_size(QSizeF(100, 40));
  // Steps a frame before rendering, so that a state changed by the preceding input gets redrawn.
  auto color = [&] {
    tree.step(0.016);
    return tree.render_image(nullptr, Qt::black).pixelColor(50, 20);
  };
  EXPECT_EQ(color(), QColor(Qt::blue));
  tree.dispatch_input(InputEvent::mouse_motion(QPointF(50, 20), QPointF()));
  EXPECT_EQ(color(), QColor(Qt::green));
  tree.dispatch_input(InputEvent::mouse_button(QPointF(50, 20), true));
  EXPECT_EQ(color(), QColor(Qt::red));
  // Switched on while the mouse button is still held, so the release below completes a toggle
  // click.
  b->set_toggle_mode(true);
  tree.dispatch_input(InputEvent::mouse_button(QPointF(50, 20), false));
  // Takes the pointer off the button, so neither hovering nor holding can explain the pressed
  // style.
  tree.dispatch_input(InputEvent::mouse_motion(QPointF(300, 300), QPointF()));
  EXPECT_EQ(color(), QColor(Qt::red));  // toggled on stays pressed
}

TEST(Widgets, LabelShadowSitsAtItsOffset) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(200, 60));
  // These letters have no descenders, so the lowest row of the text is a clear, flat foot to
  // measure from.
  auto* l = tree.root()->add_child(std::make_unique<Label>("IIII"));
  l->add_theme_font_size_override("font_size", 40);
  l->add_theme_color_override("font_color", Qt::white);
  l->add_theme_color_override("font_shadow_color", Qt::red);
  // With no sideways shift the shadow lies straight below the text and shows red only where the
  // white doesn't cover it.
  l->add_theme_constant_override("shadow_offset_x", 0);
  l->add_theme_constant_override("shadow_offset_y", 6);
  const QImage img = tree.render_image(nullptr, Qt::black);
  // Rows are scanned downwards and later hits overwrite earlier ones, so each variable ends as the
  // lowest row of its colour, or -1 if there is none.
  int white_low = -1, red_low = -1;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 200; ++x) {
      const QColor c = img.pixelColor(x, y);
      // White is high in both channels and the shadow only in red. Half-blended edge pixels may
      // fit neither test, which is why the distance has 1 px of tolerance.
      if (c.red() > 200 && c.green() > 200) white_low = y;
      if (c.red() > 200 && c.green() < 60) red_low = y;
    }
  }
  // Stops the test if no text was found, since the distance below would then mean nothing.
  ASSERT_GT(white_low, 0);
  EXPECT_NEAR(red_low - white_low, 6, 1);  // the shadow's foot is 6 px lower
}

}  // namespace
}  // namespace zbk::rt

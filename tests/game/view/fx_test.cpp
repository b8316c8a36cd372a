// One-shot effects: particle counts by quality, colours in turn, the ring's
// opacity, the explosion's flash, and every effect freeing itself.
#include "game/view/fx.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "runtime/canvas_command.h"
#include "runtime/scene_tree.h"
#include "services/settings.h"

namespace zbk {
namespace {

// Fill colours of the element's last drawing, in order.
std::vector<QColor> fills(const rt::CanvasItem& item) {
  // Circles and polygons go into one list in drawing order, so index 0 is the lowest shape. The
  // explosion test relies on this to find the flash.
  std::vector<QColor> out;
  for (const rt::CanvasCommand& c : item.recorded().commands()) {
    if (const auto* d = std::get_if<rt::cmd::FillCircle>(&c.params)) out.push_back(d->color);
    if (const auto* p = std::get_if<rt::cmd::Polygon>(&c.params)) out.push_back(p->color);
  }
  return out;
}

// Takes polylines only, so the size of the result is the number of outlines drawn.
std::vector<QColor> strokes(const rt::CanvasItem& item) {
  std::vector<QColor> out;
  for (const rt::CanvasCommand& c : item.recorded().commands()) {
    if (const auto* p = std::get_if<rt::cmd::Polyline>(&c.params)) out.push_back(p->color);
  }
  return out;
}

class FxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random source is shared by all effects, so it is seeded again before each test to keep
    // the particles repeatable.
    Fx::set_random(std::make_shared<ViewRandom>(11));
    tree.set_viewport_size(QSizeF(400, 400));
  }
  // The quality test installs a Settings object of its own; the pointer is reset here so that it
  // does not carry over into the next test.
  void TearDown() override { Settings::set_instance(nullptr); }
  void frame() { tree.step(1.0 / 60.0); }
  void run(double s) {
    // Time is turned into whole frames by rounding: 0.75 s is 45 steps and 0.2 s is 12.
    for (int i = 0, n = static_cast<int>(std::lround(s * 60)); i < n; ++i) frame();
  }
  rt::SceneTree tree;
};

// A request for 18 gives 7, 12 or 18 particles by quality. Requests of 5 in LOW and 2 in HIGH both
// give 4, so the minimum holds at each end and can exceed what was asked for.
TEST_F(FxTest, BurstCountFollowsTheQuality) {
  QTemporaryDir dir;
  SettingsOptions o;
  // The settings live in a temporary folder, which is declared first and therefore outlives the
  // object that uses it.
  o.folder = dir.path();
  Settings settings(o);
  Settings::set_instance(&settings);
  struct Case {
    const char* quality;
    int count, expected;
  };
  for (const Case& c :
       {Case{"LOW", 18, 7}, Case{"LOW", 5, 4}, Case{"MEDIUM", 18, 12}, Case{"HIGH", 18, 18}, Case{"HIGH", 2, 4}}) {
    settings.set_value("effects_quality", c.quality);
    EXPECT_EQ(Fx::burst_count(c.count), c.expected) << c.quality << " " << c.count;
  }
  settings.set_value("effects_quality", "LOW");
  // Checks that a real burst goes through the same count: 18 requested in LOW must draw 7 discs.
  auto* b = Fx::burst(tree.root(), QPointF(100, 100), {Qt::red}, 18);
  frame();
  EXPECT_EQ(fills(*b).size(), 7u);
}

TEST_F(FxTest, BurstColoursTakeTheirTurn) {
  const std::vector<QColor> colours{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
  auto* b = Fx::burst(tree.root(), QPointF(100, 100), colours, 10);
  run(0.2);
  const std::vector<QColor> drawn = fills(*b);
  ASSERT_EQ(drawn.size(), 10u);
  // Ten particles over three colours wrap round, so the tenth, k = 9, is red again. rgb() leaves
  // out the alpha, which lets the particles fade without failing the comparison.
  for (size_t k = 0; k < drawn.size(); ++k) EXPECT_EQ(drawn[k].rgb(), colours[k % 3].rgb()) << k;
}

// The colour comes with alpha 128, about half, yet after one frame the stroke is above 0.95, so
// the fade starts from full opacity and not from the caller's alpha.
TEST_F(FxTest, RingIgnoresItsColoursAlpha) {
  auto* ring = Fx::ring(tree.root(), QPointF(100, 100), QColor(0, 200, 255, 128), 60);
  frame();
  const std::vector<QColor> s = strokes(*ring);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_GT(s[0].alphaF(), 0.95);
  EXPECT_EQ(ring->z_index(), Fx::DEPTH);
  EXPECT_TRUE(ring->z_as_relative());
}

TEST_F(FxTest, ExplosionFlashIsGoneAfterAQuarterOfItsLife) {
  auto* e = Fx::explosion(tree.root(), QPointF(100, 100), 30);
  EXPECT_EQ(e->z_index(), Fx::EXPLOSION_DEPTH);
  frame();
  // The flash is recognised as the first fill, with red and green at 255 and blue at 230. Alpha is
  // not compared, and the empty check protects f[0].
  const auto flash_like = [](const std::vector<QColor>& f) {
    return !f.empty() && f[0].red() == 255 && f[0].green() == 255 && f[0].blue() == qRound(0.9 * 255);
  };
  EXPECT_TRUE(flash_like(fills(*e)));
  // One frame has already passed, so the age is beyond the quarter even if run() rounds its frame
  // count down.
  run(0.25 * Fx::EXPLOSION_LIFE);
  EXPECT_FALSE(flash_like(fills(*e)));
}

TEST_F(FxTest, EveryEffectFreesItself) {
  // A parent of its own makes child_count() count nothing but the effects.
  rt::Node* parent = tree.root()->add_child(std::make_unique<rt::Node2D>());
  Fx::burst(parent, QPointF(), {Qt::white}, 18, 260, 6, true);
  Fx::ring(parent, QPointF(), Qt::white);
  Fx::shatter(parent, QPointF(), Qt::red, 30);
  Fx::explosion(parent, QPointF(), 30);
  auto* text = Fx::float_text(parent, QPointF(200, 200), QString(), Qt::white);
  EXPECT_FALSE(text->z_as_relative());
  EXPECT_EQ(text->z_index(), Fx::TEXT_DEPTH);
  EXPECT_EQ(parent->child_count(), 5);
  run(0.75);
  EXPECT_EQ(parent->child_count(), 1);  // only the text, which lives 1.1 s
  EXPECT_EQ(parent->child(0), text);
  EXPECT_TRUE(text->recorded().empty());  // an empty text draws nothing
  // Brings the total to 1.05 s, just short of the text's end; the next six frames carry it to 1.15
  // s, past it.
  run(0.3);
  EXPECT_EQ(parent->child_count(), 1);
  run(0.1);
  EXPECT_EQ(parent->child_count(), 0);
}

TEST_F(FxTest, FloatingTextRisesAndFades) {
  auto* text = Fx::float_text(tree.root(), QPointF(200, 200), QStringLiteral("CAPTURADA!"), Qt::yellow);
  const QPointF start = text->position();
  // The text starts left of the given x and exactly 30 above the given y.
  EXPECT_LT(start.x(), 200);
  EXPECT_DOUBLE_EQ(start.y(), 170);
  // One second is still inside the text's 1.1 s life, so the pointer is valid below. By then it
  // has risen 60 pixels, from 170 to 110.
  run(1.0);
  EXPECT_NEAR(text->position().y(), 110, 0.5);
  EXPECT_LT(text->modulate().alphaF(), 0.25);
}

TEST_F(FxTest, FreeingTheParentFreesTheEffect) {
  rt::Node* parent = tree.root()->add_child(std::make_unique<rt::Node2D>());
  Fx::explosion(parent, QPointF(), 30);
  Fx::float_text(parent, QPointF(), QStringLiteral("X"), Qt::white);
  frame();
  parent->queue_free();
  // Longer than the text's whole life, so anything still waiting on an effect's timer would have
  // come due.
  run(1.2);  // nothing resumes into the freed effects (sanitizer build)
  EXPECT_EQ(tree.root()->child_count(), 0);
}

}  // namespace
}  // namespace zbk

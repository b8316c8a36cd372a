// Element overrides on widgets, stepped over frames: what is applied once, what
// the per-frame pass writes again after every layout, and how removing an
// override gives back the look and place the screen built.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "design_fixture.h"
#include "runtime/box_container.h"
#include "runtime/canvas.h"
#include "runtime/label.h"
#include "runtime/panel.h"
#include "runtime/panel_container.h"
#include "runtime/style_box_flat.h"
#include "runtime/v_box_container.h"

using namespace zbk;
using namespace zbk::testing;

namespace {

// A 400 x 800 home menu filling the window, with a vertical box on its left.
class ApplyTest : public ::testing::Test {
 protected:
  ApplyTest() : ve(cfg.config.get()) {
    tree.set_viewport_size(QSizeF(400, 800));
    ve.attach_tree(&tree);
    screen = tree.root()->add_child(std::make_unique<FakeScreen>("MainMenu"));
    screen->set_anchors_and_offsets_preset(rt::Control::Preset::FULL_RECT);
    box = screen->add_child(std::make_unique<rt::VBoxContainer>());
    box->set_anchors_and_offsets_preset(rt::Control::Preset::FULL_RECT);
    frames();
  }
  void set(const QJsonObject& store) {
    cfg.set(store);
    frames();
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
  }
  rt::Button* button(const QString& text, rt::Control* parent = nullptr) {
    auto* b = (parent ? parent : box)->add_child(std::make_unique<rt::Button>());
    b->set_text(text);
    b->set_custom_minimum_size(QSizeF(120, 40));
    b->set_size_flags_horizontal(rt::Control::SIZE_SHRINK_CENTER);
    return b;
  }
  static QJsonObject entry(const QString& key, const QJsonObject& props) { return QJsonObject{{key, props}}; }
  // Where the element is drawn, in window pixels.
  static QRectF drawn(const rt::Control* c) { return c->global_rect(); }

  static constexpr const char* BOX = "menu/MainMenu:0/VBoxContainer:0";
  rt::SceneTree tree;
  DesignConfig cfg;
  VisualEditor ve;
  FakeScreen* screen;
  rt::BoxContainer* box;
};

QString key(const char* tail) {
  return QStringLiteral("menu/MainMenu:0/VBoxContainer:0/") + QLatin1String(tail);
}

}  // namespace

TEST_F(ApplyTest, AnOffsetFollowsTheLayoutAndGoesWithItsOverride) {
  button("Um");
  auto* b = button("Dois");
  set(entry(key("Button:1"), {{"x", 20}, {"y", -5}}));
  EXPECT_EQ(drawn(b).topLeft(), b->position() + QPointF(20, -5));
  EXPECT_EQ(b->position().x(), (400 - 120) / 2.0);  // the layout's own place is untouched

  // The window grows: the box lays out again and the button keeps its offset,
  // in the very frame of the relayout.
  tree.set_viewport_size(QSizeF(600, 900));
  frames(1);
  EXPECT_EQ(b->position().x(), (600 - 120) / 2.0);
  EXPECT_EQ(drawn(b).topLeft(), b->position() + QPointF(20, -5));

  set({});
  EXPECT_EQ(drawn(b).topLeft(), b->position());
  EXPECT_EQ(b->visual_offset(), QPointF(0, 0));
}

TEST_F(ApplyTest, TwoElementsSharingAKeyBothKeepTheirOverride) {
  // The third button's key is "Button:2"; after the first goes, a new last
  // button counts two earlier siblings and takes the same key.
  button("Um");
  button("Dois");
  auto* third = button("Tres");
  set(entry(key("Button:2"), {{"x", 30}}));
  box->children().front()->queue_free();
  frames(1);
  auto* fourth = button("Quatro");
  ve.apply_tree(screen);
  ASSERT_EQ(ve.node_key(fourth), ve.node_key(third));
  tree.set_viewport_size(QSizeF(500, 800));  // relayout
  frames(2);
  EXPECT_EQ(drawn(third).x(), third->position().x() + 30);
  EXPECT_EQ(drawn(fourth).x(), fourth->position().x() + 30);
}

TEST_F(ApplyTest, HiddenStaysHiddenWhenTheScreenShowsItAgain) {
  auto* label = box->add_child(std::make_unique<rt::Label>());
  label->set_text("Saldo");
  set(entry(key("Label:0"), {{"hidden", true}}));
  EXPECT_FALSE(label->is_visible());
  label->show();  // the screen's own refresh
  frames(1);
  EXPECT_FALSE(label->is_visible());
  set({});
  EXPECT_TRUE(label->is_visible());

  // An element the screen had hidden itself comes back hidden.
  label->hide();
  set(entry(key("Label:0"), {{"hidden", true}}));
  set({});
  EXPECT_FALSE(label->is_visible());
}

TEST_F(ApplyTest, WidthZeroSpansAndCentresOnTheSafeArea) {
  // The box is narrower than the safe area and sits at the left.
  box->set_anchors_and_offsets_preset(rt::Control::Preset::TOP_LEFT);
  box->set_custom_minimum_size(QSizeF(200, 300));
  auto* panel = box->add_child(std::make_unique<rt::PanelContainer>());
  panel->set_custom_minimum_size(QSizeF(80, 50));
  frames();
  set(entry(key("PanelContainer:0"), {{"width", 0}}));
  const QRectF safe = ve.safe_rect(panel);
  EXPECT_EQ(safe, QRectF(28, 28, 400 - 56, 800 - 56));  // no stage padding: 28
  EXPECT_NEAR(drawn(panel).width(), safe.width(), 0.01);
  EXPECT_NEAR(drawn(panel).center().x(), safe.center().x(), 0.01);

  // A stage padding narrows it.
  cfg.config->apply_override_set(
      {{"design.elements.overrides", R"({"menu/MainMenu:0/VBoxContainer:0/PanelContainer:0":{"width":0}})"},
       {"design.system.uniform", false},
       {"design.menu.padding", 50}},
      "t", "t", "test");
  frames(3);
  EXPECT_NEAR(drawn(panel).width(), 300, 0.01);
  EXPECT_NEAR(drawn(panel).center().x(), 200, 0.01);
}

TEST_F(ApplyTest, AFixedSizeShrinksTheFontToTheFitNeverBelowSix) {
  struct Case {
    const char* text;
    bool reaches_floor;
  };
  const Case cases[] = {
      {"Um texto bastante comprido para este botao", false},
      {"Um texto tao comprido que nenhuma letra legivel o poria inteiro dentro de trezentos pixeis de largura", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (rt::Node* n : box->children()) n->queue_free();
    set({});
    auto* b = button(c.text);
    b->add_theme_font_size_override("font_size", 40);
    frames();
    set(entry(key("Button:0"), {{"width", 300}, {"height", 60}}));
    frames(2);
    const int size = b->theme_font_size();
    const auto fits = [&](int s) {
      const QFontMetricsF fm(rt::Canvas::sized(b->theme_font(), s));
      return fm.horizontalAdvance(QString(c.text)) <= 300 - 16 && fm.height() <= 60 - 16;
    };
    EXPECT_GE(size, 6);
    if (c.reaches_floor) {
      EXPECT_EQ(size, 6);
    } else {
      EXPECT_LT(size, 40);
      EXPECT_TRUE(fits(size));
      EXPECT_FALSE(fits(size + 1));  // one step at a time: the largest that fits
    }
    EXPECT_NEAR(b->size().width(), 300, 0.01);
    EXPECT_NEAR(b->size().height(), 60, 0.01);
    EXPECT_TRUE(b->clip_text());

    set({});
    EXPECT_EQ(b->theme_font_size(), 40);
    EXPECT_EQ(b->custom_minimum_size(), QSizeF(120, 40));
    EXPECT_FALSE(b->clip_text());
  }
}

TEST_F(ApplyTest, AWidthOnAShortLabelKeepsItsFont) {
  // Without a "height", the label's own height (set by its font) does not
  // limit the fit: otherwise each smaller font would shrink the next fit.
  auto* label = box->add_child(std::make_unique<rt::Label>());
  label->set_text("Curto");
  label->add_theme_font_size_override("font_size", 30);
  set(entry(key("Label:0"), {{"width", 300}}));
  frames(10);
  EXPECT_EQ(label->theme_font_size(), 30);
}

TEST_F(ApplyTest, TextAndTextColourComeBackWhenTheOverrideGoes) {
  auto* label = box->add_child(std::make_unique<rt::Label>());
  label->set_text("Ola");
  label->add_theme_color_override("font_color", Qt::yellow);
  set(entry(key("Label:0"), {{"text", "Adeus"}, {"text_color", "#ff0000ff"}, {"font_size", 50}}));
  EXPECT_EQ(label->text(), "Adeus");
  EXPECT_EQ(label->theme_color("font_color"), QColor(Qt::red));
  EXPECT_EQ(label->theme_font_size(), 50);
  set({});
  EXPECT_EQ(label->text(), "Ola");
  EXPECT_EQ(label->theme_color("font_color"), QColor(Qt::yellow));
  EXPECT_FALSE(label->has_theme_font_size_override("font_size"));
}

TEST_F(ApplyTest, ABackgroundChildIsShownBehindABoxThenHidden) {
  auto* b = button("Um");
  frames();
  const QPointF laid = b->position();
  set(entry(BOX, {{"background", "#ff0000ff"}}));
  auto* bg = qobject_cast<rt::Panel*>(box->find_child("VisualBackground"));
  ASSERT_NE(bg, nullptr);
  EXPECT_TRUE(bg->is_visible());
  EXPECT_TRUE(bg->get_meta("visual_decoration").toBool());
  EXPECT_EQ(bg->mouse_filter(), rt::Control::MouseFilter::IGNORE);
  EXPECT_TRUE(bg->show_behind_parent());
  EXPECT_EQ(bg->rect(), QRectF(QPointF(0, 0), box->size()));  // fills its parent
  EXPECT_EQ(b->position(), laid);                             // and takes no row of the box
  const QImage img = tree.render_image(nullptr, Qt::black);
  EXPECT_EQ(img.pixelColor(10, 700), QColor(Qt::red));
  // A later sibling of the same kind keeps the index the builder's order gives.
  auto* panel = box->add_child(std::make_unique<rt::Panel>());
  EXPECT_EQ(ve.identity(panel), "Panel:0");

  set({});
  EXPECT_FALSE(bg->is_visible());
  EXPECT_EQ(tree.render_image(nullptr, Qt::black).pixelColor(10, 700), QColor(Qt::black));
}

TEST_F(ApplyTest, OpacityFadesThePanelWithItsChildren) {
  auto* panel = box->add_child(std::make_unique<rt::PanelContainer>());
  auto* inner = panel->add_child(std::make_unique<rt::Label>());
  inner->set_text("Dentro");
  set(entry(key("PanelContainer:0"), {{"opacity", 0.5}}));
  EXPECT_NEAR(panel->modulate().alphaF(), 0.5, 0.01);
  EXPECT_NEAR(inner->global_modulate().alphaF(), 0.5, 0.01);
  set({});
  EXPECT_NEAR(inner->global_modulate().alphaF(), 1.0, 0.01);
}

TEST_F(ApplyTest, SuccessiveOverridesThenNoneGiveBackTheBuildersLook) {
  auto* b = button("Jogar");
  auto face = std::make_shared<rt::StyleBoxFlat>();
  face->bg_color = QColor(10, 20, 30);
  b->add_theme_stylebox_override("normal", face);
  b->add_theme_color_override("font_color", Qt::yellow);
  frames();
  const QSizeF min = b->custom_minimum_size();

  set(entry(key("Button:0"), {{"background", "#0000ffff"}, {"text_color", "#ff0000ff"}, {"scale", 2}, {"layer", 5}}));
  EXPECT_EQ(std::static_pointer_cast<rt::StyleBoxFlat>(b->theme_stylebox("normal"))->bg_color, QColor(Qt::blue));
  EXPECT_EQ(b->scale(), QSizeF(2, 2));
  EXPECT_EQ(b->z_index(), 5);
  set(entry(key("Button:0"), {{"text_color", "#00ff00ff"}, {"radius", 4}, {"width", 200}}));
  EXPECT_EQ(b->theme_color("font_color"), QColor(Qt::green));
  // The second override starts from the builder's box, not from the first one's.
  EXPECT_EQ(std::static_pointer_cast<rt::StyleBoxFlat>(b->theme_stylebox("normal"))->bg_color, QColor(10, 20, 30));
  EXPECT_EQ(b->scale(), QSizeF(1, 1));

  set({});
  EXPECT_EQ(b->theme_stylebox("normal"), face);
  EXPECT_EQ(b->theme_color("font_color"), QColor(Qt::yellow));
  EXPECT_FALSE(b->has_theme_color_override("font_hover_color"));
  EXPECT_EQ(b->custom_minimum_size(), min);
  EXPECT_EQ(b->size_flags_horizontal(), rt::Control::SIZE_SHRINK_CENTER);
  EXPECT_EQ(b->z_index(), 0);
}

TEST_F(ApplyTest, ThePassRunsWhilePausedAndDropsElementsThatAreGone) {
  auto* b = button("Um");
  frames();
  tree.set_paused(true);
  set(entry(key("Button:0"), {{"x", 12}}));
  EXPECT_EQ(b->visual_offset(), QPointF(12, 0));
  const int tracked = ve.tracked_count();
  EXPECT_GT(tracked, 0);
  b->queue_free();
  frames(2);
  EXPECT_EQ(ve.tracked_count(), tracked - 1);
}

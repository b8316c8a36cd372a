// The screen base and its layout: safe-area insets on desktop and phones, the
// design frame's margins, the shrink-to-fit box, the frame with and without
// a header, and the back button reaching the shell.
#include <gtest/gtest.h>

#include "kit/fit_box.h"
#include "kit/safe_layout.h"
#include "kit/screen.h"
#include "runtime/label.h"
#include "screen_fixture.h"

namespace zbk::ui {
namespace {

using testing::Look;
using testing::Phone;
using testing::ScreenStage;
using testing::TestScreen;

// Insets are in viewport units, so the pixel gaps between window and safe rect are halved. In the
// notch row the top gap of 120 px gives 60, and the bottom gap of 2560 - (120 + 2392) = 48 px
// gives 24. In the cut-out row 40 px on the left gives 20, and 1440 - (40 + 1380) = 20 px on the
// right gives 10.
TEST(SafeLayout, InsetsAreZeroOnDesktopAndFollowThePhonesSafeArea) {
  Look look;
  struct Case {
    const char* name;
    bool phone;
    QSize window;
    QRect safe;
    double top, bottom, left, right, corner;
  };
  // The viewport is 720 x 1280: a 1440 x 2560 window has two pixels a unit.
  const Case cases[] = {
      {"desktop", false, QSize(), QRect(), 0, 0, 0, 0, 0},
      {"phone without notch: the top is still 10", true, QSize(1440, 2560), QRect(0, 0, 1440, 2560), 10, 0, 0, 0, 14},
      {"notch and home bar", true, QSize(1440, 2560), QRect(0, 120, 1440, 2392), 60, 24, 0, 0, 14},
      {"landscape cut-outs", true, QSize(1440, 2560), QRect(40, 0, 1380, 2560), 10, 0, 20, 10, 14},
      {"window size unknown", true, QSize(0, 0), QRect(), 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Declared ahead of the stage so that it is destroyed after it. Its destructor clears the
    // process-wide safe area, so one row's phone does not leak into the next.
    std::unique_ptr<Phone> phone;
    if (c.phone) phone = std::make_unique<Phone>(c.window, c.safe);
    ScreenStage stage;
    auto* probe = stage.put(std::make_unique<rt::Control>());
    const SafeLayout::Insets in = SafeLayout::insets(probe);
    EXPECT_DOUBLE_EQ(in.top, c.top) << c.name;
    EXPECT_DOUBLE_EQ(in.bottom, c.bottom) << c.name;
    EXPECT_DOUBLE_EQ(in.left, c.left) << c.name;
    EXPECT_DOUBLE_EQ(in.right, c.right) << c.name;
    EXPECT_DOUBLE_EQ(in.corner, c.corner) << c.name;
  }
}

// Without a tree there is no viewport to scale by, so the same notch that gives 60 and 24 in the
// tree gives zeros here. A null element is accepted too.
TEST(SafeLayout, InsetsOfAnElementOutsideATreeAreZeroEvenOnAPhone) {
  Look look;
  Phone phone(QSize(1440, 2560), QRect(0, 120, 1440, 2392));
  rt::Control loose;
  const SafeLayout::Insets in = SafeLayout::insets(&loose);
  EXPECT_EQ(in.top + in.bottom + in.left + in.right + in.corner, 0);
  EXPECT_EQ(SafeLayout::insets(nullptr).top, 0);
}

// Both sides get the same margin, which keeps the column centred. The wide row leaves (2000 - 900)
// / 2 = 550 a side; at 400 the column has no room and the padding of 20 is used. The phone adds
// the larger side inset to both sides, 20 + max(30, 20) = 50, while top and bottom add their own:
// 10 + 40 = 50 and 10 + 16 = 26.
TEST(Screen, UniformMarginsCentreAWideColumnAndKeepNarrowScreensClearOfTheSafeArea) {
  Look look;
  struct Case {
    const char* name;
    double width;
    bool phone;
    double side, top, bottom;
  };
  const Case cases[] = {
      {"2000 wide: the 900 column centred", 2000, false, 550, 10, 10},
      {"400 wide on desktop: the padding", 400, false, 20, 10, 10},
      // Phone: 30 left and 20 right at two pixels a unit, top 40, home bar 16.
      {"400 wide on a phone: 20 plus the larger side inset", 400, true, 50, 50, 26},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Phone> phone;
    if (c.phone) phone = std::make_unique<Phone>(QSize(800, 2560), QRect(60, 80, 700, 2448));
    ScreenStage stage(QSizeF(c.width, 1280));
    auto* screen = stage.put(std::make_unique<TestScreen>());
    screen->build_frame(QStringLiteral("DEFINIÇÕES"));
    stage.frames(1);
    const QMarginsF m = screen->design_margin()->margins();
    EXPECT_EQ(m.left(), c.side) << c.name;
    EXPECT_EQ(m.right(), c.side) << c.name;
    EXPECT_EQ(m.top(), c.top) << c.name;
    EXPECT_EQ(m.bottom(), c.bottom) << c.name;
    EXPECT_EQ(screen->design_outer()->theme_constant(QStringLiteral("separation")), SafeLayout::GAP) << c.name;
  }
}

TEST(Screen, DesignFrameFollowsResizesAndConfigurationUntilItsContainersAreGone) {
  Look look(QStringLiteral("flat"), false);
  ScreenStage stage(QSizeF(2000, 1280));
  auto* screen = stage.put(std::make_unique<TestScreen>());
  screen->build_frame(QStringLiteral("X"));
  stage.frames(1);
  // Without the uniform look: the role's padding, the 900 column centred.
  EXPECT_EQ(screen->design_margin()->margins().left(), 550);
  EXPECT_EQ(screen->design_margin()->margins().top(), 28);
  // An override set replaces the one before it, so the uniform flag has to come along with the
  // padding. The check below runs without a frame in between: the update must happen during this
  // call.
  look.config->apply_override_set({{"design.system.uniform", false}, {"design.settings.padding", 40}}, "t", "t", "t");
  EXPECT_EQ(screen->design_margin()->margins().top(), 40) << "configuration applied";
  // At 600 units the 900 column no longer fits, so the side margin drops from 550 to the padding
  // of 40.
  stage.tree.set_viewport_size(QSizeF(600, 1280));
  stage.frames(1);
  EXPECT_EQ(screen->design_margin()->margins().left(), 40) << "resized";
  // The screen outlives its margin container here, so the configuration change below comes while
  // the frame it would update is already gone.
  screen->design_margin()->free();
  look.config->apply_override_set({{"design.system.uniform", true}}, "t", "t", "t");  // nothing to update: no crash
  stage.frames(1);
}

// The collections screen: its role is the category it shows.
class CollectionScreen : public TestScreen {
 public:
  // The kind matters: for "CustomizeScreen" the design stage comes from active_category() instead
  // of the kind's name.
  CollectionScreen() : TestScreen(QStringLiteral("CustomizeScreen")) {}
  QString active_category() const override { return category; }
  QString category = QStringLiteral("menu");
};

TEST(Screen, CollectionScreenRereadsItsRoleFromItsCategoryAtEachUpdate) {
  Look look(QStringLiteral("flat"), false);
  look.config->apply_override_set(
      {{"design.system.uniform", false}, {"design.menu.padding", 30}, {"design.collections.padding", 50}}, "t", "t",
      "t");
  ScreenStage stage;
  auto* screen = stage.put(std::make_unique<CollectionScreen>());
  screen->build_frame(QStringLiteral("COLEÇÕES"));
  stage.frames(1);
  EXPECT_EQ(screen->design_margin()->margins().top(), 30);
  screen->category = QStringLiteral("dice");  // the five skin categories share "collections"
  // The category is a plain field that announces no change, so the frame has to be applied again
  // by hand.
  screen->apply_design_frame();
  EXPECT_EQ(screen->design_margin()->margins().top(), 50);
}

// The scale is the smaller of the two ratios of box to need, kept between MIN_SCALE and 1: 300 /
// 375 = 0.8 by height, 400 / 500 = 0.8 by width, and 300 / 600 = 0.5 raised to 0.72.
TEST(FitBox, ContentThatDoesNotFitShrinksToNoLessThan72PercentAndTheRestIsClipped) {
  struct Case {
    const char* name;
    QSizeF need;
    double scale;
  };
  // The box is 400 x 300.
  const Case cases[] = {
      {"fits", QSizeF(300, 200), 1.0},
      {"a little too tall", QSizeF(300, 375), 0.8},
      {"twice as tall: 0.72, not 0.5", QSizeF(300, 600), FitBox::MIN_SCALE},
      {"too wide", QSizeF(500, 200), 0.8},
  };
  for (const Case& c : cases) {
    ScreenStage stage;
    auto* box = stage.put(std::make_unique<FitBox>());
    box->set_size(QSizeF(400, 300));
    auto content = std::make_unique<rt::Control>();
    content->set_custom_minimum_size(c.need);
    auto* child = box->add_child(std::move(content));
    // This frame runs the layout. At 0.8 the child is 300 / 0.8 = 375 high; at 0.72 the box is
    // only about 417 in the child's units, so the child keeps the 600 it needs and overflows.
    stage.frames(1);
    EXPECT_NEAR(child->scale().width(), c.scale, 1e-9) << c.name;
    EXPECT_EQ(child->scale().width(), child->scale().height()) << c.name;
    EXPECT_EQ(child->position(), QPointF(0, 0)) << c.name;
    // Laid out at the box's size in its own units, never below what it needs.
    EXPECT_NEAR(child->size().height(), std::max(300 / c.scale, c.need.height()), 1e-9) << c.name;
    EXPECT_TRUE(box->clip_contents()) << c.name;
  }
}

// The scroll range is measured after scaling: 600 x 0.72 = 432 leaves 132 beyond the box, while
// 375 x 0.8 is exactly 300 and leaves nothing.
TEST(FitBox, TheWheelScrollsWhatStillOverflowsAndNothingWhenItFits) {
  struct Case {
    const char* name;
    double need_height;
    double max_scroll;  // 300 px box: the content at its scale less the box
  };
  const Case cases[] = {
      {"fits", 200, 0},
      {"fits at 0.8", 375, 0},
      {"twice as tall: 600 x 0.72 - 300", 600, 600 * FitBox::MIN_SCALE - 300},
  };
  for (const Case& c : cases) {
    ScreenStage stage;
    auto* box = stage.put(std::make_unique<FitBox>());
    box->set_size(QSizeF(400, 300));
    auto content = std::make_unique<rt::Control>();
    content->set_custom_minimum_size(QSizeF(300, c.need_height));
    auto* child = box->add_child(std::move(content));
    stage.frames(1);
    EXPECT_NEAR(box->max_scroll(), c.max_scroll, 1e-9) << c.name;
    // Three notches down: one step each, never past the end.
    for (int i = 0; i < 3; ++i) {
      // A new event for each notch, because acceptance is marked on the event itself and an
      // earlier mark would hide a refusal.
      rt::InputEvent wheel = rt::InputEvent::wheel(QPointF(200, 150), QPointF(0, -1));
      box->gui_input(wheel);
      // Notch i is accepted only while the notches before it have left something to scroll; at the
      // end of the range the event stays unaccepted.
      EXPECT_EQ(wheel.accepted, c.max_scroll > i * FitBox::WHEEL_STEP) << c.name << " notch " << i;
    }
    stage.frames(1);
    const double down = std::min(c.max_scroll, 3 * FitBox::WHEEL_STEP);
    EXPECT_NEAR(box->scroll(), down, 1e-9) << c.name;
    EXPECT_NEAR(child->position().y(), -down, 1e-9) << c.name;
    // Back up past the top: 0.
    rt::InputEvent up = rt::InputEvent::wheel(QPointF(200, 150), QPointF(0, 5));
    box->gui_input(up);
    stage.frames(1);
    EXPECT_EQ(child->position(), QPointF(0, 0)) << c.name;
  }
}

// Without a title the shrink-to-fit box is the outer box's only child. With a title but no back
// button, the empty 76 x 76 slot must keep its width, or the title would move off the middle of
// the viewport, 720 / 2 = 360.
TEST(Screen, FrameWithoutTitleHasNoHeaderAndHiddenBackKeepsTheTitleCentred) {
  Look look;
  {
    ScreenStage stage;
    auto* screen = stage.put(std::make_unique<TestScreen>());
    rt::BoxContainer* body = screen->build_frame(QString());
    stage.frames(1);
    EXPECT_EQ(body, screen->body.data());
    EXPECT_EQ(screen->header_title, nullptr);
    ASSERT_EQ(screen->design_outer()->child_count(), 1);
    EXPECT_TRUE(qobject_cast<FitBox*>(screen->design_outer()->child(0)));
  }
  {
    ScreenStage stage;
    auto* screen = stage.put(std::make_unique<TestScreen>());
    screen->build_frame(QStringLiteral("PERFIL"), false);
    stage.frames(1);
    rt::Node* left = screen->find_child(QStringLiteral("header_left"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->child_count(), 0) << "the slot stays, empty";
    EXPECT_EQ(static_cast<rt::Control*>(left)->size(), QSizeF(76, 76));
    ASSERT_TRUE(screen->header_title);
    const QRectF title = screen->header_title->global_rect();
    EXPECT_NEAR(title.center().x(), 360, 1) << "centred between the two corner slots";
  }
}

TEST(Screen, BackButtonAsksTheShellAndSectionsGoToTheBody) {
  Look look;
  ScreenStage stage;
  testing::RecordingShell shell;
  auto* screen = stage.put(std::make_unique<TestScreen>());
  screen->app = &shell;
  screen->build_frame(QStringLiteral("AMIGOS"));
  rt::Label* heading = screen->section(QStringLiteral("Pedidos"));
  // press() aims at the centre of the button's global rect, so the layout has to run before it is
  // called.
  stage.frames(2);
  EXPECT_EQ(heading->parent(), screen->body.data());
  EXPECT_EQ(heading->theme_font_size(), 24);
  auto* back = qobject_cast<rt::Control*>(screen->find_child(QStringLiteral("back_button")));
  ASSERT_TRUE(back);
  stage.press(back);
  EXPECT_EQ(shell.calls, QStringList{QStringLiteral("back")});
}

}  // namespace
}  // namespace zbk::ui

// Touch lists on a stepped clock: what a finger (or the mouse) does to a list of
// buttons, the fling, sliders in lists, the swallow windows after a touch, the
// replayed click's checks and nested lists.
#include "kit/touch_scroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "runtime/button.h"
#include "runtime/h_box_container.h"
#include "runtime/node_2d.h"
#include "runtime/scene_tree.h"
#include "runtime/slider.h"
#include "runtime/v_box_container.h"

namespace zbk::ui {
namespace {

using rt::BaseButton;
using rt::Button;
using rt::Control;
using rt::InputEvent;

constexpr double FRAME = 1.0 / 60.0;

// A 400 x 700 list of 60 buttons 100 px tall (row i spans y = 100 i .. 100 i + 100
// while the list is at the top), over a button outside the list at y 700..800.
class TouchList : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.set_viewport_size(QSizeF(400, 800));
    list = tree.root()->add_child(std::make_unique<TouchScroll>());
    list->set_position(QPointF(0, 0));
    list->set_size(QSizeF(400, 700));
    column = list->add_child(std::make_unique<rt::VBoxContainer>());
    column->set_separation(0);
    column->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
    for (int i = 0; i < 60; ++i) rows.push_back(add_row(column, i));
    outside = tree.root()->add_child(std::make_unique<Button>("fora"));
    outside->set_position(QPointF(0, 700));
    outside->set_size(QSizeF(400, 100));
    QObject::connect(outside, &BaseButton::pressed, [this] { clicks.push_back(-1); });
    frame();
  }

  Button* add_row(Control* parent, int i) {
    auto* b = parent->add_child(std::make_unique<Button>(QString("linha %1").arg(i)));
    b->set_custom_minimum_size(QSizeF(0, 100));
    b->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
    QObject::connect(b, &BaseButton::pressed, [this, i] { clicks.push_back(i); });
    QObject::connect(b, &BaseButton::button_down, [this] { ++button_downs; });
    return b;
  }

  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) tree.step(FRAME);
  }
  void wait(double seconds) { frame(static_cast<int>(std::lround(seconds / FRAME))); }
  void down(double x, double y) {
    finger = QPointF(x, y);
    tree.push_input(InputEvent::touch(0, finger, true));
  }
  void move(double x, double y) {
    const QPointF to(x, y);
    tree.push_input(InputEvent::drag(0, to, to - finger));
    finger = to;
  }
  void up() { tree.push_input(InputEvent::touch(0, finger, false)); }
  // What the window sends as mouse (a desktop pointer, or the system's mouse after a touch).
  void mouse_down(double x, double y) {
    mouse = QPointF(x, y);
    tree.push_input(InputEvent::mouse_button(mouse, true));
  }
  void mouse_move(double x, double y) {
    const QPointF to(x, y);
    tree.push_input(InputEvent::mouse_motion(to, to - mouse, Qt::LeftButton));
    mouse = to;
  }
  void mouse_up() { tree.push_input(InputEvent::mouse_button(mouse, false)); }

  rt::SceneTree tree;
  TouchScroll* list = nullptr;
  rt::VBoxContainer* column = nullptr;
  std::vector<Button*> rows;
  Button* outside = nullptr;
  std::vector<int> clicks;
  int button_downs = 0;
  QPointF finger, mouse;
};

// A finger or the mouse pressed on row 2 at (200, 250), moved by (dx, dy) in
// equal steps of at most 4 px, one frame each, then lifted. The move that
// leaves the dead zone scrolls by its own step only.
struct Gesture {
  const char* name;
  bool by_mouse;
  double dx, dy;
  bool clicks;
  double scrolled;  // how far the list moved down its content
};

TEST_F(TouchList, TheDeadZoneDecidesBetweenClickAndScroll) {
  const Gesture gestures[] = {
      {"7 px down clicks", false, 0, 7, true, 0},
      {"7 px up clicks", false, 0, -7, true, 0},
      {"5, 5 (7.07 px) clicks", false, 5, 5, true, 0},
      {"8 px up scrolls", false, 0, -8, false, 4},
      {"6, -6 (8.49 px) scrolls", false, 6, -6, false, 3},
      {"40 px up scrolls", false, 0, -40, false, 36},
      {"8 px sideways neither clicks nor scrolls", false, 8, 0, false, 0},
      {"mouse: 7 px clicks", true, 0, 7, true, 0},
      {"mouse: 40 px up scrolls", true, 0, -40, false, 36},
  };
  for (const Gesture& g : gestures) {
    SCOPED_TRACE(g.name);
    list->set_scroll_vertical(0);
    list->velocity = QPointF();
    clicks.clear();
    button_downs = 0;
    wait(1.0);  // past every swallow window of the gesture before
    const QPointF from(200, 250);
    g.by_mouse ? mouse_down(from.x(), from.y()) : down(from.x(), from.y());
    frame();
    const int steps = static_cast<int>(std::ceil(std::max(std::abs(g.dx), std::abs(g.dy)) / 4));
    for (int s = 1; s <= steps; ++s) {
      const QPointF at = from + QPointF(g.dx, g.dy) * s / steps;
      g.by_mouse ? mouse_move(at.x(), at.y()) : move(at.x(), at.y());
      frame();
      EXPECT_FALSE(rows[2]->is_held());
      EXPECT_NE(rows[2]->draw_mode(), BaseButton::DrawMode::PRESSED);
    }
    const double dragged = list->scroll_vertical();  // the fling after the lift is another test's
    g.by_mouse ? mouse_up() : up();
    frame();
    list->velocity = QPointF();
    EXPECT_EQ(clicks, g.clicks ? std::vector<int>{2} : std::vector<int>{});
    // The row only sees the replayed press of a click, never one during the gesture.
    EXPECT_EQ(button_downs, g.clicks ? 1 : 0);
    EXPECT_DOUBLE_EQ(dragged, g.scrolled);
    EXPECT_EQ(list->pointer, TouchScroll::NO_POINTER);
  }
}

TEST_F(TouchList, ADragPutsBackTheButtonsNotedStateWithoutTellingIt) {
  rows[2]->set_toggle_mode(true);
  rows[2]->set_pressed(true);
  int toggles = 0;
  QObject::connect(rows[2], &BaseButton::toggled, [&] { ++toggles; });
  down(200, 250);
  frame();
  ASSERT_EQ(list->button, rows[2]);
  EXPECT_TRUE(list->button_was_pressed);
  rows[2]->set_pressed(false);  // something reached the button during the press
  move(200, 240);
  frame();
  EXPECT_TRUE(list->dragging);
  EXPECT_TRUE(rows[2]->is_pressed());
  EXPECT_EQ(toggles, 1);  // only the change made above
  up();
  frame();
  EXPECT_TRUE(clicks.empty());
}

TEST_F(TouchList, ATouchOnAFlingStopsItAndClicksOnlyWhenSlow) {
  for (const auto& [speed, clicked] : {std::pair{500.0, false}, {41.0, false}, {40.0, true}, {30.0, true}}) {
    SCOPED_TRACE(speed);
    clicks.clear();
    list->set_scroll_vertical(1000);
    list->position_float = QPointF(0, 1000);
    // Input comes before the frame's fling step: the press sees this speed.
    list->velocity = QPointF(0, speed);
    down(200, 250);
    frame();
    EXPECT_EQ(list->velocity, QPointF());
    up();
    frame();
    const double stopped = list->scroll_vertical();
    wait(0.5);
    EXPECT_EQ(list->scroll_vertical(), stopped);
    EXPECT_EQ(clicks.empty(), !clicked);
    wait(1.0);
  }
}

TEST_F(TouchList, AFastDragFlingsOnAfterTheFingerLifts) {
  down(200, 600);
  frame();
  for (int i = 1; i <= 6; ++i) {
    move(200, 600 - 40 * i);
    frame();
  }
  EXPECT_EQ(list->scroll_vertical(), 240);  // the first move already leaves the dead zone
  EXPECT_LE(list->velocity.y(), TouchScroll::MAX_SPEED);
  EXPECT_GT(list->velocity.y(), 1500);
  up();
  frame();
  const double at_release = list->scroll_vertical();
  wait(0.5);
  EXPECT_GT(list->scroll_vertical(), at_release + 100);
  EXPECT_TRUE(clicks.empty());
}

TEST_F(TouchList, AFlingDecaysBelowEightPixelsASecondInAboutHalfASecond) {
  // 1000 e^(-9 t) < 8 from t = 0.5365 s.
  for (const auto& [dt, steps_above] : {std::pair{1.0 / 60, 32}, {0.001, 536}}) {
    SCOPED_TRACE(dt);
    list->set_scroll_vertical(0);
    list->position_float = QPointF();
    list->velocity = QPointF(0, 1000);
    for (int i = 0; i < steps_above; ++i) tree.step(dt);
    EXPECT_GE(std::hypot(list->velocity.x(), list->velocity.y()), TouchScroll::MIN_FLING_SPEED);
    tree.step(dt);
    EXPECT_LT(std::hypot(list->velocity.x(), list->velocity.y()), TouchScroll::MIN_FLING_SPEED);
    // Over: it moves no more. It went about 1000 / 9 px.
    const double at = list->scroll_vertical();
    EXPECT_NEAR(at, 1000.0 / 9, 12);
    for (int i = 0; i < 30; ++i) tree.step(dt);
    EXPECT_EQ(list->scroll_vertical(), at);
  }
}

TEST_F(TouchList, ALongFrameMovesTheFlingByAtMostFiftyMilliseconds) {
  list->velocity = QPointF(0, 1000);
  tree.step(0.2);  // a hitch
  EXPECT_EQ(list->scroll_vertical(), 50);
  EXPECT_DOUBLE_EQ(list->velocity.y(), 1000 * std::exp(-9 * 0.2));
}

TEST_F(TouchList, AFlingStopsDeadAtTheEndAlongThatAxisOnly) {
  // Wide rows: the list scrolls both ways.
  list->set_horizontal_mode(rt::ScrollContainer::ScrollMode::AUTO);
  for (Button* b : rows) b->set_custom_minimum_size(QSizeF(3000, 100));
  frame();
  const QSizeF max = list->max_scroll();
  ASSERT_EQ(max, QSizeF(2600, 5300));
  list->set_scroll_vertical(max.height() - 50);
  list->position_float = QPointF(0, max.height() - 50);
  list->velocity = QPointF(300, 2000);
  frame(3);
  EXPECT_EQ(list->scroll_vertical(), max.height());
  EXPECT_EQ(list->velocity.y(), 0);
  EXPECT_DOUBLE_EQ(list->velocity.x(), 300 * std::exp(-9.0 * 3 / 60));
  const double x = list->scroll_horizontal();
  frame();
  EXPECT_GT(list->scroll_horizontal(), x);
  EXPECT_EQ(list->scroll_vertical(), max.height());
}

TEST_F(TouchList, CodeThatScrollsTheListWinsOverTheFling) {
  list->velocity = QPointF(0, 2000);
  frame(5);
  ASSERT_GT(list->scroll_vertical(), 100);
  list->set_scroll_vertical(0);  // a filter going back to the top
  frame(5);
  EXPECT_EQ(list->scroll_vertical(), 0);
  EXPECT_EQ(list->velocity, QPointF());
}

TEST_F(TouchList, ASliderTakesDragsAlongItsAxisAndTheListTheOthers) {
  auto* slider = column->add_child(std::make_unique<rt::Slider>(), 3);  // y 300..340
  slider->set_custom_minimum_size(QSizeF(0, 40));
  frame();
  int changes = 0;
  QObject::connect(slider, &rt::Range::value_changed, [&] { ++changes; });
  struct Case {
    const char* name;
    QPointF step;  // per frame, four frames
    bool moves_slider;
  } cases[] = {
      {"horizontal moves the slider", QPointF(25, 3), true},
      {"vertical scrolls", QPointF(3, -25), false},
      {"diagonal within 1.2 x scrolls", QPointF(11, -10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slider->set_value(0);
    changes = 0;
    list->set_scroll_vertical(0);
    wait(1.0);
    down(100, 320);
    frame();
    for (int i = 1; i <= 4; ++i) {
      move(100 + c.step.x() * i, 320 + c.step.y() * i);
      frame();
    }
    up();
    frame();
    list->velocity = QPointF();
    EXPECT_FALSE(slider->is_dragging());
    if (c.moves_slider) {
      // Grabber 20 px: x = 200 is half way along the 380 px track.
      EXPECT_DOUBLE_EQ(slider->value(), 50);
      EXPECT_EQ(list->scroll_vertical(), 0);
    } else {
      EXPECT_EQ(changes, 0);
      EXPECT_GT(list->scroll_vertical(), 0);
    }
    EXPECT_TRUE(clicks.empty());
  }
}

TEST_F(TouchList, ASecondFingerCancelsTheClick) {
  down(200, 250);
  frame();
  tree.push_input(InputEvent::touch(1, QPointF(300, 450), true));
  frame();
  EXPECT_TRUE(list->tap_cancelled);
  tree.push_input(InputEvent::touch(1, QPointF(300, 450), false));
  up();
  frame(2);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(button_downs, 0);
  // The next tap clicks again.
  wait(1.0);
  down(200, 250);
  frame();
  up();
  frame();
  EXPECT_EQ(clicks, std::vector<int>{2});
}

TEST_F(TouchList, ACancelledTouchClicksNothing) {
  down(200, 250);
  frame();
  InputEvent lift = InputEvent::touch(0, finger, false);
  lift.canceled = true;
  tree.push_input(lift);
  frame(2);
  EXPECT_TRUE(clicks.empty());
}

TEST_F(TouchList, MouseButtonsAreSwallowedHalfASecondAfterAPress) {
  down(200, 250);
  frame();
  wait(0.4);
  // Over the list: swallowed; the touch stays tracked.
  mouse_down(200, 450);
  frame();
  EXPECT_EQ(list->pointer, 0);
  EXPECT_FALSE(rows[4]->is_held());
  mouse_up();
  // Outside the list: left alone.
  mouse_down(200, 750);
  frame();
  EXPECT_TRUE(outside->is_held());
  mouse_up();
  frame();
  EXPECT_EQ(clicks, std::vector<int>{-1});
  // From 500 ms on the mouse counts again (the list tracks it).
  wait(0.15);
  mouse_down(200, 450);
  frame();
  EXPECT_EQ(list->pointer, TouchScroll::MOUSE_POINTER);
}

TEST_F(TouchList, MouseButtonsAreSwallowedEightHundredMillisecondsAfterARelease) {
  down(200, 250);
  frame();
  up();
  frame();
  ASSERT_EQ(clicks, std::vector<int>{2});
  wait(0.7);
  mouse_down(200, 250);
  frame();
  mouse_up();
  frame(2);
  EXPECT_EQ(clicks, std::vector<int>{2});
  wait(0.15);
  mouse_down(200, 250);
  frame();
  mouse_up();
  frame(2);
  EXPECT_EQ(clicks, (std::vector<int>{2, 2}));
}

TEST_F(TouchList, AReplayedClickIsDroppedWhenItsTargetWentAway) {
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"nothing", [] {}},
      {"hidden", [this] { rows[2]->hide(); }},
      {"scrolled away", [this] { list->set_scroll_vertical(150); }},
      {"freed", [this] { rows[2]->free(); }},  // last: rows[2] is gone after it
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    rows[2]->show();
    list->set_scroll_vertical(0);
    frame();
    clicks.clear();
    // At once, outside a frame: the click waits for the end of the next one.
    tree.dispatch_input(InputEvent::touch(0, QPointF(200, 250), true));
    tree.dispatch_input(InputEvent::touch(0, QPointF(200, 250), false));
    EXPECT_TRUE(clicks.empty());
    change();
    frame();
    EXPECT_EQ(clicks, std::string(name) == "nothing" ? std::vector<int>{2} : std::vector<int>{});
    wait(1.0);
  }
}

TEST_F(TouchList, ANestedListTakesItsOwnDrags) {
  auto* strip = column->add_child(std::make_unique<TouchScroll>(), 3);  // y 300..400
  strip->set_horizontal_mode(rt::ScrollContainer::ScrollMode::AUTO);
  strip->set_vertical_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  auto* cells = strip->add_child(std::make_unique<rt::HBoxContainer>());
  cells->set_separation(0);
  std::vector<Button*> tabs;
  for (int i = 0; i < 5; ++i) {
    auto* b = cells->add_child(std::make_unique<Button>(QString("tab %1").arg(i)));
    b->set_custom_minimum_size(QSizeF(300, 100));
    QObject::connect(b, &BaseButton::pressed, [this, i] { clicks.push_back(100 + i); });
    tabs.push_back(b);
  }
  frame();
  EXPECT_EQ(strip->horizontal_mode(), rt::ScrollContainer::ScrollMode::NEVER);  // bars stay hidden
  down(300, 350);
  frame();
  for (int i = 1; i <= 4; ++i) {
    move(300 - 30 * i, 350);
    frame();
  }
  EXPECT_EQ(strip->scroll_horizontal(), 120);
  up();
  frame();
  EXPECT_EQ(list->scroll_vertical(), 0);
  EXPECT_EQ(list->pointer, TouchScroll::NO_POINTER);
  strip->velocity = QPointF();
  // A tap in the strip clicks its tab: x 100 lies at 220 of its content.
  wait(1.0);
  down(100, 350);
  frame();
  up();
  frame();
  EXPECT_EQ(clicks, std::vector<int>{100});
}

TEST_F(TouchList, VisibleInScrollTellsWhatIsInSight) {
  auto* mark = rows[7]->add_child(std::make_unique<rt::Node2D>());  // a drawn piece on row 7 (y 700..800)
  auto* loose = tree.root()->add_child(std::make_unique<Button>());
  frame();
  struct Case {
    const char* name;
    std::function<void()> set;
    const rt::CanvasItem* item;
    bool visible;
  } cases[] = {
      {"a row in view", [] {}, rows[0], true},
      {"the last row in view", [] {}, rows[6], true},
      {"the row just under the edge", [] {}, rows[7], false},
      {"a row far below", [] {}, rows[20], false},
      {"a point 50 px under the edge: its square reaches in", [&] { mark->set_position(QPointF(100, 50)); }, mark,
       true},
      {"a point 70 px under the edge", [&] { mark->set_position(QPointF(100, 70)); }, mark, false},
      {"outside any list", [] {}, loose, true},
      {"a hidden row", [this] { rows[0]->hide(); }, rows[0], false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_EQ(TouchScroll::visible_in_scroll(c.item), c.visible);
  }
}

TEST_F(TouchList, AHiddenListLetsGoAndStopsItsFling) {
  down(200, 250);
  frame();
  list->velocity = QPointF(0, 500);
  list->hide();
  move(200, 260);  // the next event finds it hidden
  frame();
  EXPECT_EQ(list->pointer, TouchScroll::NO_POINTER);
  EXPECT_EQ(list->velocity, QPointF());
  list->show();
  up();
  frame(2);
  EXPECT_TRUE(clicks.empty());
}

}  // namespace
}  // namespace zbk::ui

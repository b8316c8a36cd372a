// The window-wide gesture layer on a stepped clock: slides that stop a click,
// elements with gestures of their own, the match screen's popups, depth order,
// sliders, second fingers and the swallow window.
#include "kit/menu_gestures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/button.h"
#include "runtime/scene_tree.h"
#include "runtime/slider.h"
#include "kit/touch_scroll.h"
#include "kit/zoom_touch_screen.h"

namespace zbk::ui {
namespace {

using rt::BaseButton;
using rt::Button;
using rt::Control;
using rt::InputEvent;
using rt::Node;

// Pushes touch and mouse events into a small scene tree stepped at a fixed 1/60 s, so elapsed time
// depends only on the number of frames. The fixture holds the gesture layer and one button, and
// its buttons append their names to clicks when pressed. Two signs tell who got a press: the
// layer's pointer shows that the layer is tracking it, is_held() that the button received it
// directly. Running 60 frames between cases lets the swallow window of the previous touch run out.
constexpr double FRAME = 1.0 / 60.0;

// Stand-ins of the neighbours' types, known to the layer by kind and class name.
class BoardView : public Control {
  Q_OBJECT
 public:
  QString kind() const override { return QStringLiteral("BoardView"); }
};
// Reports a kind of its own, so comparing kinds alone would miss it; it has to be recognised as a
// BoardView by inheritance.
class PreviewBoard : public BoardView {
  Q_OBJECT
 public:
  QString kind() const override { return QStringLiteral("PreviewBoard"); }
};
class StakePicker : public Control {
  Q_OBJECT
 public:
  QString kind() const override { return QStringLiteral("StakePicker"); }
};
// Control must stay the first base, because moc needs the QObject branch first. The overrides
// return plain fields, so a test can change the answers between presses.
class MatchScreen : public Control, public ZoomTouchScreen {
  Q_OBJECT
 public:
  int popup_count() const override { return popups; }
  bool _zoom_touch_allowed(QPointF) const override { return zoom; }
  int popups = 0;
  bool zoom = true;
};

class Gestures : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.set_viewport_size(QSizeF(800, 600));
    layer = tree.root()->add_child(std::make_unique<MenuGestures>());
    menu = button(tree.root(), QRectF(20, 20, 200, 80), "menu");
    frame();
  }

  // The connection outlives this call, so the lambda keeps its own copy of the name.
  Button* button(Node* parent, QRectF r, const QString& name) {
    auto* b = parent->add_child(std::make_unique<Button>(name));
    b->set_position(r.topLeft());
    b->set_size(r.size());
    QObject::connect(b, &BaseButton::pressed, [this, name] { clicks << name; });
    return b;
  }
  template <class T>
  T* area(QRectF r) {
    auto* a = tree.root()->add_child(std::make_unique<T>());
    a->set_position(r.topLeft());
    a->set_size(r.size());
    return a;
  }

  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) tree.step(FRAME);
  }
  // One position serves all fingers: after a second finger goes down, up() lifts finger 0 at that
  // finger's point.
  void down(QPointF at, int finger = 0) {
    tree.push_input(InputEvent::touch(finger, at, true));
    at_finger = at;
  }
  // The relative step is measured from the last position, so the event must be built before
  // at_finger is overwritten.
  void move(QPointF to) {
    tree.push_input(InputEvent::drag(0, to, to - at_finger));
    at_finger = to;
  }
  void up(int finger = 0) { tree.push_input(InputEvent::touch(finger, at_finger, false)); }
  void tap(QPointF at) {
    down(at);
    frame();
    up();
    frame();
  }

  rt::SceneTree tree;
  MenuGestures* layer = nullptr;
  Button* menu = nullptr;
  QStringList clicks;
  QPointF at_finger;
};

// The limit is the straight distance from the press: 9 px still clicks, 10 does not, and (6, 8)
// counts as sqrt(36 + 64) = 10. Once reached, it cancels for good, so returning to the start does
// not bring the click back.
TEST_F(Gestures, ASlideOfTenPixelsClicksNothing) {
  struct Case {
    const char* name;
    std::vector<QPointF> path;  // moves after the press at (120, 60)
    bool clicks;
  } cases[] = {
      {"still", {}, true},
      {"9 px", {{129, 60}}, true},
      {"10 px", {{130, 60}}, false},
      {"6, 8 (10 px)", {{126, 68}}, false},
      {"out 12 px and back", {{132, 60}, {120, 60}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clicks.clear();
    frame(60);  // past the swallow window
    down(QPointF(120, 60));
    frame();
    EXPECT_FALSE(menu->is_held());  // held back, not pressed
    for (QPointF p : c.path) {
      move(p);
      frame();
    }
    up();
    frame();
    EXPECT_EQ(clicks, c.clicks ? QStringList{"menu"} : QStringList{});
    EXPECT_EQ(layer->pointer, MenuGestures::NO_POINTER);
  }
}

// The areas overlap neither each other nor the menu button, so each press meets one owner. The
// inner button clicks in every case; what differs is who carries the press to it.
TEST_F(Gestures, ElementsWithTheirOwnGesturesGetThePressUntouched) {
  auto* board = area<BoardView>(QRectF(20, 120, 200, 80));
  auto* preview = area<PreviewBoard>(QRectF(240, 120, 200, 80));
  auto* stake = area<StakePicker>(QRectF(460, 120, 200, 80));
  auto* carousel = area<Control>(QRectF(20, 220, 200, 80));
  carousel->set_meta(MenuGestures::NATIVE_GESTURES, true);
  auto* list = area<TouchScroll>(QRectF(240, 220, 200, 80));
  auto* screen = area<MatchScreen>(QRectF(0, 320, 800, 280));
  const std::pair<const char*, Control*> owners[] = {
      {"board view", board},      {"a class derived from the board view", preview},
      {"stake picker", stake},    {"native gestures", carousel},
      {"scroll container", list}, {"match screen allowing zoom", screen},
  };
  for (const auto& [name, owner] : owners) {
    SCOPED_TRACE(name);
    Button* inside = button(owner, QRectF(10, 10, 60, 40), name);
    const QPointF at = inside->global_rect().center();
    clicks.clear();
    frame(60);
    if (owner == list) {
      // The list takes its own presses; the layer must not have taken it first.
      down(at);
      frame();
      EXPECT_EQ(layer->pointer, MenuGestures::NO_POINTER);
      EXPECT_EQ(list->pointer, 0);
      up();
      frame();
    } else {
      // Untaken, the touch goes on as the mouse: the button is held at once.
      down(at);
      frame();
      EXPECT_EQ(layer->pointer, MenuGestures::NO_POINTER);
      EXPECT_TRUE(inside->is_held());
      up();
      frame();
    }
    EXPECT_EQ(clicks, QStringList{name});
  }
}

// The match screen gets the press directly only with zoom allowed and no popup open. In the other
// two cases the layer holds it back and delivers the click on release, so the button clicks in all
// three.
TEST_F(Gestures, TheLayerHandlesTheMatchScreenWhileAPopupIsOpenOrOnItsControls) {
  auto* screen = area<MatchScreen>(QRectF(0, 320, 800, 280));
  Button* roll = button(screen, QRectF(100, 100, 100, 60), "roll");
  const QPointF at = roll->global_rect().center();
  for (const auto& [popups, zoom, held_back] : {std::tuple{0, true, false}, {1, true, true}, {0, false, true}}) {
    SCOPED_TRACE(testing::Message() << popups << " popups, zoom " << zoom);
    screen->popups = popups;
    screen->zoom = zoom;
    clicks.clear();
    frame(60);
    down(at);
    frame();
    EXPECT_EQ(layer->pointer == 0, held_back);
    EXPECT_EQ(roll->is_held(), !held_back);
    up();
    frame();
    EXPECT_EQ(clicks, QStringList{"roll"});
  }
}

TEST_F(Gestures, TheHitFollowsDrawingDepth) {
  // Drawn later but lower: the earlier button at depth 1 lies on top.
  Button* high = button(tree.root(), QRectF(300, 20, 200, 80), "high");
  high->set_z_index(1);
  button(tree.root(), QRectF(300, 20, 200, 80), "low");
  frame();
  tap(QPointF(400, 60));
  EXPECT_EQ(clicks, QStringList{"high"});
}

TEST_F(Gestures, ASecondFingerOrACancelledTouchCancelsTheClick) {
  down(QPointF(120, 60));
  frame();
  down(QPointF(400, 300), 1);
  frame();
  EXPECT_TRUE(layer->cancelled);
  tree.push_input(InputEvent::touch(1, QPointF(400, 300), false));
  up();
  frame();
  EXPECT_TRUE(clicks.isEmpty());

  frame(60);
  down(QPointF(120, 60));
  frame();
  // Lifted exactly where it was pressed, so only the canceled flag can stop the click.
  InputEvent lift = InputEvent::touch(0, QPointF(120, 60), false);
  lift.canceled = true;
  tree.push_input(lift);
  frame();
  EXPECT_TRUE(clicks.isEmpty());
}

TEST_F(Gestures, MouseButtonsAreSwallowedAnywhereForEightHundredMilliseconds) {
  tap(QPointF(120, 60));
  ASSERT_EQ(clicks, QStringList{"menu"});
  frame(40);  // 0.67 s
  tree.push_input(InputEvent::mouse_button(QPointF(120, 60), true));
  tree.push_input(InputEvent::mouse_button(QPointF(120, 60), false));
  frame();
  EXPECT_EQ(clicks, QStringList{"menu"});
  frame(10);  // past 0.8 s: the mouse is tracked and its click replayed on release
  tree.push_input(InputEvent::mouse_button(QPointF(120, 60), true));
  frame();
  EXPECT_EQ(layer->pointer, MenuGestures::MOUSE_POINTER);
  EXPECT_FALSE(menu->is_held());
  tree.push_input(InputEvent::mouse_button(QPointF(120, 60), false));
  frame();
  EXPECT_EQ(clicks, (QStringList{"menu", "menu"}));
}

// The drag along moves by (100, 5) and ends at 200 of 400 px, hence 50. The one across moves by
// (10, -40) and must leave 0, so the press itself, a quarter of the way along, must not set the
// value either.
TEST_F(Gestures, ASliderOutsideListsTakesDragsAlongItsAxis) {
  auto* slider = tree.root()->add_child(std::make_unique<rt::Slider>());
  slider->set_position(QPointF(0, 400));
  slider->set_size(QSizeF(400, 40));
  frame();
  for (const auto& [name, to, value] :
       {std::tuple{"along", QPointF(200, 425), 50.0}, {"across", QPointF(110, 380), 0.0}}) {
    SCOPED_TRACE(name);
    slider->set_value(0);
    frame(60);
    down(QPointF(100, 420));
    frame();
    for (int i = 1; i <= 4; ++i) {
      move(QPointF(100, 420) + (to - QPointF(100, 420)) * i / 4);
      frame();
    }
    up();
    frame();
    EXPECT_FALSE(slider->is_dragging());
    EXPECT_DOUBLE_EQ(slider->value(), value);
  }
}

// The button is hidden after the press, with no frame before the lift, so its visibility has to be
// checked at release as well.
TEST_F(Gestures, AClickOnAControlThatWentAwayIsDropped) {
  Button* gone = button(tree.root(), QRectF(300, 20, 200, 80), "gone");
  frame();
  down(QPointF(400, 60));
  frame();
  gone->hide();
  up();
  frame();
  EXPECT_TRUE(clicks.isEmpty());
}

}  // namespace
}  // namespace zbk::ui

#include "menu_gestures_test.moc"

// Input dispatch: window-wide handlers, picking by depth, mouse filter, focus,
// scrolling, touch as mouse, popups and tooltips.
#include <gtest/gtest.h>

#include <QStringList>

#include "runtime/button.h"
#include "runtime/check_box.h"
#include "runtime/color_rect.h"
#include "runtime/line_edit.h"
#include "runtime/option_button.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/slider.h"
#include "runtime/soft_keyboard.h"
#include "runtime/v_box_container.h"

namespace zbk::rt {
namespace {

// Drives a bare SceneTree with synthetic events and checks what comes back: signals, focus, scroll
// offsets, popups and tooltips. Events given to dispatch_input take effect before the call
// returns, while those given to push_input wait for step, which also moves the tooltip clock on
// and frees closed popups. So a test that expects a delayed result has to step the tree first.
// Controls belong to the tree, and the tests hold plain pointers that end with their node. The
// soft keyboard is the one piece of state shared beyond a single tree.
void click(SceneTree& t, QPointF at) {
  t.dispatch_input(InputEvent::mouse_button(at, true));
  t.dispatch_input(InputEvent::mouse_button(at, false));
}

// The rectangle is in the parent's coordinates. The parent owns the button, so the returned
// pointer is good only until the button or the tree is freed.
Button* button_at(Node* parent, QRectF r, const QString& text = "b") {
  auto* b = parent->add_child(std::make_unique<Button>(text));
  b->set_position(r.topLeft());
  b->set_size(r.size());
  return b;
}

TEST(Input, PressAndReleaseInsideEmitPressed) {
  SceneTree tree;
  auto* b = button_at(tree.root(), QRectF(10, 10, 100, 40));
  int pressed = 0, downs = 0;
  QObject::connect(b, &BaseButton::pressed, [&] { ++pressed; });
  QObject::connect(b, &BaseButton::button_down, [&] { ++downs; });
  click(tree, QPointF(50, 30));
  EXPECT_EQ(pressed, 1);
  // Pressed inside, released outside: no press.
  tree.dispatch_input(InputEvent::mouse_button(QPointF(50, 30), true));
  // The left button is still held here, so the button keeps following the press. Leaving its area
  // drops the pressed look at once, before any release.
  tree.dispatch_input(InputEvent::mouse_motion(QPointF(300, 300), QPointF(), Qt::LeftButton));
  EXPECT_EQ(b->draw_mode(), BaseButton::DrawMode::NORMAL);
  tree.dispatch_input(InputEvent::mouse_button(QPointF(300, 300), false));
  EXPECT_EQ(pressed, 1);
  // The ordinary click and the press that was dragged away both count as downs, so a down does not
  // promise a later pressed signal.
  EXPECT_EQ(downs, 2);
  b->set_disabled(true);
  click(tree, QPointF(50, 30));
  EXPECT_EQ(pressed, 1);
  // Pushed events wait for the frame's input phase.
  b->set_disabled(false);
  tree.push_input(InputEvent::mouse_button(QPointF(50, 30), true));
  tree.push_input(InputEvent::mouse_button(QPointF(50, 30), false));
  // Still the old count: both events are only queued. step then handles them in order, which makes
  // one full click.
  EXPECT_EQ(pressed, 1);
  tree.step(0.016);
  EXPECT_EQ(pressed, 2);
}

TEST(Input, PickingFollowsDepthAndMouseFilter) {
  SceneTree tree;
  QStringList log;
  auto* under = button_at(tree.root(), QRectF(0, 0, 200, 200), "under");
  QObject::connect(under, &BaseButton::pressed, [&] { log << "under"; });
  // An overlay at 2900 and a popup-like control at 3700 that comes earlier in the tree.
  auto* holder = tree.root()->add_child(std::make_unique<Control>());
  // The holder is only there to give the popup an early place in the tree. IGNORE takes the holder
  // itself out of picking but leaves its child pickable.
  holder->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* popup = button_at(holder, QRectF(50, 50, 50, 50), "popup");
  // Makes 3700 an absolute depth instead of one added to the holder's.
  popup->set_z_as_relative(false);
  popup->set_z_index(3700);
  QObject::connect(popup, &BaseButton::pressed, [&] { log << "popup"; });
  // With this move and the next one the popup comes before both the button and the overlay, so
  // tree order alone would put it at the bottom. Only its depth can make it win.
  holder->move_child(popup, 0);
  tree.root()->move_child(holder, 0);
  auto* overlay = tree.root()->add_child(std::make_unique<ColorRect>(Qt::transparent));
  overlay->set_size(QSizeF(200, 200));
  overlay->set_z_as_relative(false);
  overlay->set_z_index(2900);
  overlay->set_mouse_filter(Control::MouseFilter::STOP);
  // This point lies inside all three: the button and the overlay cover 0 to 200, the popup 50 to
  // 100. Depth 3700 beats 2900, so the popup gets the click.
  click(tree, QPointF(60, 60));
  click(tree, QPointF(150, 150));  // the overlay stops it
  overlay->set_mouse_filter(Control::MouseFilter::IGNORE);
  click(tree, QPointF(150, 150));
  // Three clicks leave two entries, since the middle one ended at the overlay. Once that is set to
  // IGNORE the same point reaches the button.
  EXPECT_EQ(log, QStringList({"popup", "under"}));
  EXPECT_EQ(tree.control_at(QPointF(60, 60)), popup);
}

// A card that only takes touches on its left half; the rest reaches the board below.
class HalfCard : public ColorRect {
 public:
  // The point is measured from the control's own left edge. At a width of 200, x = 20 is a hit and
  // x = 180 is a miss, which leaves the event to whatever lies below.
  bool has_point(const QPointF& p) const override { return p.x() < size().width() / 2; }
  void gui_input(InputEvent& ev) override {
    // The comma puts both the count and the accept under the condition. Releases are neither
    // counted nor taken, so a whole click adds one hit.
    if (ev.kind == InputKind::MOUSE_BUTTON && ev.pressed) ++hits, ev.accept();
  }
  int hits = 0;
};

TEST(Input, OwnHitTestLetsTouchesThroughAndPassBubblesUp) {
  SceneTree tree;
  auto* board = button_at(tree.root(), QRectF(0, 0, 200, 100));
  int board_hits = 0;
  QObject::connect(board, &BaseButton::pressed, [&] { ++board_hits; });
  // Added after the board at the same depth, so the card lies on top and is asked first.
  auto* card = tree.root()->add_child(std::make_unique<HalfCard>());
  card->set_size(QSizeF(200, 100));
  click(tree, QPointF(20, 50));
  click(tree, QPointF(180, 50));
  EXPECT_EQ(card->hits, 1);
  EXPECT_EQ(board_hits, 1);

  // PASS: a child that does not take the event hands it to its parent.
  auto* parent = tree.root()->add_child(std::make_unique<HalfCard>());
  // Starts at y = 200, clear of the board and the first card, which both end at 100, so neither
  // can take these clicks.
  parent->set_position(QPointF(0, 200));
  parent->set_size(QSizeF(400, 100));
  auto* child = parent->add_child(std::make_unique<ColorRect>(Qt::red));
  child->set_size(QSizeF(50, 50));
  child->set_mouse_filter(Control::MouseFilter::PASS);
  // Lands at (10, 10) inside the child, which has no handler of its own. Under PASS the event
  // climbs to the parent, where x = 10 is well inside the left half of 400.
  click(tree, QPointF(10, 210));
  EXPECT_EQ(parent->hits, 1);
  child->set_mouse_filter(Control::MouseFilter::STOP);  // stops even though it takes nothing
  click(tree, QPointF(10, 210));
  EXPECT_EQ(parent->hits, 1);
}

// Notes the kind of each event it is offered, in order, and takes events in the first stage only
// while take is set. One node can so show both ends of the dispatch.
class Catcher : public Node {
 public:
  // The kind is noted before the event is accepted, so seen also holds the events this handler
  // takes.
  void input(InputEvent& ev) override {
    seen << static_cast<int>(ev.kind);
    if (take) ev.accept();
  }
  // Never accepts, so it only shows which events got past the controls.
  void unhandled_input(InputEvent& ev) override { unhandled << static_cast<int>(ev.kind); }
  QList<int> seen, unhandled;
  bool take = false;
};

TEST(Input, WindowWideHandlersFirstThenControlsThenUnhandled) {
  SceneTree tree;
  auto* b = button_at(tree.root(), QRectF(0, 0, 100, 100));
  int pressed = 0;
  QObject::connect(b, &BaseButton::pressed, [&] { ++pressed; });
  auto* catcher = tree.root()->add_child(std::make_unique<Catcher>());
  // The two stages are switched on separately, and this test needs both: one to take events early,
  // the other to see what is left over.
  catcher->set_process_input(true);
  catcher->set_process_unhandled_input(true);
  catcher->take = true;
  click(tree, QPointF(50, 50));
  // The handler accepted both halves of the click, so the button never saw it.
  EXPECT_EQ(pressed, 0);
  catcher->take = false;
  click(tree, QPointF(50, 50));
  EXPECT_EQ(pressed, 1);
  // Holds for both clicks so far: the first ended in the input handler and the second at the
  // button. Neither was left for the last stage.
  EXPECT_TRUE(catcher->unhandled.isEmpty());
  click(tree, QPointF(300, 300));  // nothing there
  // The press and the release each arrive on their own, hence two entries for one click.
  EXPECT_EQ(catcher->unhandled.size(), 2);
}

TEST(Input, TouchBecomesMouseInOnePlace) {
  SceneTree tree;
  auto* b = button_at(tree.root(), QRectF(0, 0, 100, 100));
  int pressed = 0;
  QObject::connect(b, &BaseButton::pressed, [&] { ++pressed; });
  auto* catcher = tree.root()->add_child(std::make_unique<Catcher>());
  catcher->set_process_input(true);
  tree.dispatch_input(InputEvent::touch(0, QPointF(50, 50), true));
  tree.dispatch_input(InputEvent::touch(0, QPointF(50, 50), false));
  // Exactly one: the touch itself must not press the button in addition to the mouse event made
  // from it.
  EXPECT_EQ(pressed, 1);
  // The handler saw each touch and then the mouse made from it.
  const int touch = static_cast<int>(InputKind::TOUCH), mouse = static_cast<int>(InputKind::MOUSE_BUTTON);
  // The order matters as well as the content: each touch is followed at once by its mouse event,
  // before the next touch is handled.
  EXPECT_EQ(catcher->seen, QList<int>({touch, mouse, touch, mouse}));
  // A second finger stays a touch.
  tree.dispatch_input(InputEvent::touch(1, QPointF(50, 50), true));
  tree.dispatch_input(InputEvent::touch(1, QPointF(50, 50), false));
  EXPECT_EQ(pressed, 1);
}

TEST(Input, ScrollByDragAndWheelAndTheDragCancelsTheButton) {
  SceneTree tree;
  auto* scroll = tree.root()->add_child(std::make_unique<ScrollContainer>());
  scroll->set_size(QSizeF(200, 100));
  auto* list = scroll->add_child(std::make_unique<VBoxContainer>());
  // Without gaps the ten rows of 50 make 500, and a view of 100 leaves 400 to scroll. The row
  // positions used below rest on this too.
  list->set_separation(0);
  std::vector<Button*> rows;
  int pressed = 0;
  for (int i = 0; i < 10; ++i) {
    auto* b = list->add_child(std::make_unique<Button>(QString::number(i)));
    b->set_custom_minimum_size(QSizeF(0, 50));
    QObject::connect(b, &BaseButton::pressed, [&] { ++pressed; });
    rows.push_back(b);
  }
  // The scroll range comes from the laid-out content, so the layout has to run before it is read.
  tree.update_layout();
  EXPECT_EQ(scroll->max_scroll().height(), 400);
  tree.dispatch_input(InputEvent::mouse_button(QPointF(100, 90), true));
  // Twelve motions of 5 pixels, from 85 down to 30, add up to 60. The scroll offset must match the
  // whole travel, so the part spent inside the dead zone is not lost.
  for (int y = 85; y >= 30; y -= 5)
    tree.dispatch_input(InputEvent::mouse_motion(QPointF(100, y), QPointF(0, -5), Qt::LeftButton));
  tree.dispatch_input(InputEvent::mouse_button(QPointF(100, 30), false));
  EXPECT_EQ(scroll->scroll_vertical(), 60);
  EXPECT_EQ(pressed, 0);  // the drag took the press from the row
  EXPECT_EQ(rows[0]->global_rect().top(), -60);

  tree.dispatch_input(InputEvent::wheel(QPointF(100, 50), QPointF(0, -2)));  // two notches down
  // Each notch moves by wheel_step, and a negative wheel delta scrolls down, towards larger
  // offsets.
  EXPECT_EQ(scroll->scroll_vertical(), 60 + 2 * scroll->wheel_step());
  tree.dispatch_input(InputEvent::wheel(QPointF(100, 50), QPointF(0, -100)));
  EXPECT_EQ(scroll->scroll_vertical(), 400);  // clamped
  // A small movement is still a tap on the row under it.
  tree.dispatch_input(InputEvent::mouse_button(QPointF(100, 20), true));
  // Travel of 3 down and 2 across stays inside the dead zone of 8, so the row keeps its press.
  tree.dispatch_input(InputEvent::mouse_motion(QPointF(102, 23), QPointF(2, 3), Qt::LeftButton));
  tree.dispatch_input(InputEvent::mouse_button(QPointF(102, 23), false));
  EXPECT_EQ(pressed, 1);
  // Clipped: rows scrolled out of the view cannot be hit.
  EXPECT_EQ(tree.control_at(QPointF(100, 150)), nullptr);
  scroll->ensure_control_visible(rows[3]);  // rows[3] spans 150..200
  // The view showed 400 to 500, with the row above it. The shortest move puts the row's top at the
  // top of the view.
  EXPECT_EQ(scroll->scroll_vertical(), 150);
  scroll->ensure_control_visible(rows[5]);
  // Now the row lies below: it spans 250 to 300 and the view ends at 250. Its bottom is lined up
  // with the view's, so 300 - 100 = 200.
  EXPECT_EQ(scroll->scroll_vertical(), 200);
}

TEST(Input, APressBecomesADragByOneRuleWhereverItBegan) {
  struct Case {
    QPointF travel;
    bool drags;
  };
  // Dead zone 8 along a scrolling axis; sideways travel in a vertical list is no drag.
  const Case cases[] = {{{0, 9}, true}, {{0, -9}, true}, {{6, 6}, false}, {{20, 0}, false}, {{0, 8}, false}};
  // The travel of (6, 6) is about 8.5 long yet is no drag, because only the 6 along the scrolling
  // axis counts. Exactly 8 is no drag either: the dead zone must be exceeded.
  for (const Case& c : cases) {
    for (bool on_row : {true, false}) {
      // A new tree for each combination, so no press or drag is carried over from the one before.
      SceneTree tree;
      auto* scroll = tree.root()->add_child(std::make_unique<ScrollContainer>());
      scroll->set_size(QSizeF(200, 100));
      auto* list = scroll->add_child(std::make_unique<VBoxContainer>());
      list->set_mouse_filter(Control::MouseFilter::IGNORE);
      list->add_child(std::make_unique<Button>("row"))->set_custom_minimum_size(QSizeF(0, 50));
      auto* gap = list->add_child(std::make_unique<ColorRect>(Qt::transparent));
      gap->set_custom_minimum_size(QSizeF(0, 400));
      gap->set_mouse_filter(Control::MouseFilter::IGNORE);  // presses here reach the container itself
      tree.update_layout();
      // The row spans 0 to 50, so 25 presses a button and 75 falls in the gap below it. Both
      // starts must give the same answer.
      const QPointF at(100, on_row ? 25 : 75);
      tree.dispatch_input(InputEvent::mouse_button(at, true));
      // The whole travel comes in a single motion, so the rule is tested on the total and not on a
      // run of small steps.
      tree.dispatch_input(InputEvent::mouse_motion(at + c.travel, c.travel, Qt::LeftButton));
      EXPECT_EQ(scroll->is_dragging(), c.drags) << c.travel.x() << "," << c.travel.y() << (on_row ? " row" : " gap");
    }
  }
}

TEST(Input, TabMovesFocusAndClickFocusesFields) {
  SceneTree tree;
  auto* a = tree.root()->add_child(std::make_unique<LineEdit>());
  a->set_size(QSizeF(100, 30));
  auto* b = button_at(tree.root(), QRectF(0, 40, 100, 30));
  auto* hidden = button_at(tree.root(), QRectF(0, 80, 100, 30));
  hidden->hide();
  auto* c = tree.root()->add_child(std::make_unique<LineEdit>());
  c->set_position(QPointF(0, 120));
  c->set_size(QSizeF(100, 30));
  // Sends key presses without releases, so focus moves on the press. Going back is a key of its
  // own, Backtab.
  auto tab = [&](bool back = false) {
    tree.dispatch_input(InputEvent::key_event(back ? Qt::Key_Backtab : Qt::Key_Tab, true));
  };
  // Nothing has the focus yet, so the first Tab starts at the first control in tree order.
  tab();
  EXPECT_EQ(tree.focus_owner(), a);
  tab();
  EXPECT_EQ(tree.focus_owner(), b);
  tab();
  EXPECT_EQ(tree.focus_owner(), c);  // hidden controls are skipped
  tab();
  EXPECT_EQ(tree.focus_owner(), a);  // wraps
  tab(true);
  EXPECT_EQ(tree.focus_owner(), c);
  click(tree, QPointF(50, 50));
  EXPECT_EQ(tree.focus_owner(), b);
  click(tree, QPointF(300, 300));  // empty space lets go of the focus
  EXPECT_EQ(tree.focus_owner(), nullptr);
  c->grab_focus();
  // Freeing the field that has the focus must clear the owner too, or the tree would keep a
  // pointer to a dead control.
  c->free();
  EXPECT_EQ(tree.focus_owner(), nullptr);
}

TEST(Input, SoftKeyboardFollowsTextFocus) {
  // One keyboard serves the whole process, so whatever is changed on it here has to be put back
  // before the test ends.
  SoftKeyboard& kb = SoftKeyboard::instance();
  kb.set_fake_height(300);
  SceneTree tree;
  auto* field = tree.root()->add_child(std::make_unique<LineEdit>());
  // Set before the focus is taken, since the hints are read from the keyboard once the field has
  // it.
  field->set_keyboard_hint(TextInput::KeyboardHint::DIGITS);
  field->set_size(QSizeF(100, 30));
  int changes = 0;
  auto conn = QObject::connect(&kb, &SoftKeyboard::height_changed, [&](int) { ++changes; });
  field->grab_focus();
  EXPECT_EQ(kb.height(), 300);
  EXPECT_TRUE(kb.hints() & Qt::ImhDigitsOnly);
  field->release_focus();
  EXPECT_EQ(kb.height(), 0);
  // One change when the keyboard comes up and one when it goes. Repeated signals for the same
  // height would raise the count.
  EXPECT_EQ(changes, 2);
  // The slot holds a reference to a local counter while the keyboard lives on, so a later height
  // change would write to a dead stack frame.
  QObject::disconnect(conn);
  kb.set_fake_height(-1);
}

TEST(Input, OptionButtonPopupPicksAndClosesOutside) {
  SceneTree tree;
  // Makes the click at (390, 390) land inside the viewport but far from the list.
  tree.set_viewport_size(QSizeF(400, 400));
  auto* opt = tree.root()->add_child(std::make_unique<OptionButton>());
  opt->set_position(QPointF(10, 10));
  opt->set_size(QSizeF(150, 30));
  for (const char* t : {"Angola", "Portugal", "Brasil"}) opt->add_item(t);
  int picked = -1;
  QObject::connect(opt, &OptionButton::item_selected, [&](int i) { picked = i; });
  // The first item added is shown without anyone picking it.
  EXPECT_EQ(opt->text(), "Angola");
  tree.dispatch_input(InputEvent::mouse_button(QPointF(50, 25), true));
  tree.dispatch_input(InputEvent::mouse_button(QPointF(50, 25), false));
  // Good only until the step after the pick, when the popup is freed. Ask the button again after
  // that.
  PopupMenu* popup = opt->popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->effective_z(), OptionButton::POPUP_Z);
  EXPECT_GE(popup->panel_rect().top(), 40);  // below the button
  click(tree, popup->item_rect_at(2).center());
  EXPECT_EQ(picked, 2);
  EXPECT_EQ(opt->text(), "Brasil");
  // The pick closes the popup but does not free it on the spot. The frame has to run before the
  // pointer reads null.
  tree.step(0.016);
  EXPECT_EQ(opt->popup(), nullptr);  // freed after the pick

  tree.dispatch_input(InputEvent::mouse_button(QPointF(50, 25), true));
  tree.dispatch_input(InputEvent::mouse_button(QPointF(50, 25), false));
  ASSERT_NE(opt->popup(), nullptr);
  click(tree, QPointF(390, 390));  // outside the list: closes, picks nothing
  tree.step(0.016);
  EXPECT_EQ(opt->popup(), nullptr);
  EXPECT_EQ(picked, 2);
}

TEST(Input, AnOpenPopupGoesWithItsButtonOrTheTree) {
  for (bool free_button_first : {true, false}) {
    SceneTree tree;
    auto* opt = tree.root()->add_child(std::make_unique<OptionButton>());
    opt->set_size(QSizeF(150, 30));
    opt->add_item("a");
    click(tree, QPointF(20, 15));
    ASSERT_NE(opt->popup(), nullptr);
    // A handle that can still be asked after the popup is gone, where the plain pointer could no
    // longer be used.
    rt::LifeRef popup = opt->popup()->life();
    // The second round leaves the popup open on purpose, so that the tree's destructor has to deal
    // with the pair.
    if (free_button_first) {
      opt->free();
      EXPECT_FALSE(popup->alive());
    }
  }  // the tree's teardown frees the button, whose popup is a later sibling
}

class Freer : public Node {
 public:
  Node* victim = nullptr;
  void input(InputEvent&) override {
    if (victim) victim->free();
    // A click brings two events. Without this reset the release would free the same node a second
    // time.
    victim = nullptr;
  }
};

TEST(Input, AHandlerFreeingAnotherHandlerIsSafe) {
  SceneTree tree;
  auto* victim = tree.root()->add_child(std::make_unique<Catcher>());
  victim->set_process_input(true);
  auto* freer = tree.root()->add_child(std::make_unique<Freer>());  // later in the tree: called first
  freer->set_process_input(true);
  freer->victim = victim;
  click(tree, QPointF(5, 5));
  // Only the freeing handler is left. The victim was removed during the press, while its own turn
  // in that dispatch was still to come.
  EXPECT_EQ(tree.root()->child_count(), 1);
}

TEST(Input, ToggleGroupsAreExclusive) {
  SceneTree tree;
  ButtonGroup group;
  std::vector<Button*> bs;
  for (int i = 0; i < 3; ++i) {
    // The buttons start at 0, 60 and 120 and are 50 wide, so x = 10 hits the first and x = 130 the
    // third.
    auto* b = button_at(tree.root(), QRectF(i * 60, 0, 50, 30));
    b->set_button_group(&group);
    bs.push_back(b);
  }
  click(tree, QPointF(10, 10));
  click(tree, QPointF(130, 10));
  EXPECT_FALSE(bs[0]->is_pressed());
  EXPECT_TRUE(bs[2]->is_pressed());
  click(tree, QPointF(130, 10));  // pressing the chosen one keeps it
  EXPECT_EQ(group.pressed_button(), bs[2]);
  // Belongs to no group, so a second click switches it off again, unlike the grouped buttons
  // above.
  auto* check = tree.root()->add_child(std::make_unique<CheckBox>("x"));
  check->set_position(QPointF(0, 100));
  check->set_size(QSizeF(100, 30));
  click(tree, QPointF(10, 110));
  EXPECT_TRUE(check->is_pressed());
  click(tree, QPointF(10, 110));
  EXPECT_FALSE(check->is_pressed());
}

TEST(Input, SliderFollowsTheDragAndSnapsToItsStep) {
  SceneTree tree;
  auto* s = tree.root()->add_child(std::make_unique<Slider>());
  s->set_size(QSizeF(220, 20));  // grabber 20: the track runs from 10 to 210
  s->set_step(10);
  tree.dispatch_input(InputEvent::mouse_button(QPointF(10, 10), true));
  EXPECT_EQ(s->value(), 0);
  // (112 - 10) / 200 is 0.51, which gives 51 and snaps to 50, the nearest step of 10.
  tree.dispatch_input(InputEvent::mouse_motion(QPointF(112, 10), QPointF(), Qt::LeftButton));
  EXPECT_EQ(s->value(), 50);
  // Far outside the slider, yet the drag begun on it goes on, and the value stops at the end of
  // its range.
  tree.dispatch_input(InputEvent::mouse_motion(QPointF(900, 10), QPointF(), Qt::LeftButton));
  tree.dispatch_input(InputEvent::mouse_button(QPointF(900, 10), false));
  EXPECT_EQ(s->value(), 100);
}

TEST(Input, TooltipShowsAfterTheDelayOnFrameTime) {
  SceneTree tree;
  auto* b = button_at(tree.root(), QRectF(10, 10, 100, 40));
  b->set_tooltip_text("Abre a loja");
  tree.dispatch_input(InputEvent::mouse_motion(QPointF(50, 30), QPointF()));
  // The clock moves only with the time given to step. One step of 0.3 is too short for the delay,
  // and 0.6 in total is enough.
  tree.step(0.3);
  EXPECT_EQ(tree.tooltip(), nullptr);
  tree.step(0.3);
  ASSERT_NE(tree.tooltip(), nullptr);
  EXPECT_GE(tree.tooltip()->effective_z(), 4000);
  tree.dispatch_input(InputEvent::mouse_motion(QPointF(300, 300), QPointF()));
  // As with showing it, the result is checked after a frame has run.
  tree.step(0.016);
  EXPECT_EQ(tree.tooltip(), nullptr);
}

}  // namespace
}  // namespace zbk::rt

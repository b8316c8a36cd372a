/*
 * Follows one finger or the left mouse button and decides whether it is a tap, a slider drag or a
 * scroll. The original events are accepted, so widgets in the list get their click or slider drag
 * as synthetic events replayed through the tree. Moves update `position_float`, the fractional
 * offset shared by dragging and flinging, and `velocity`, which process() carries on after the
 * release. A replayed event may destroy the list, so code that goes on after one checks the life
 * reference first.
 */
#include "kit/touch_scroll.h"

#include <algorithm>
#include <cmath>

#include "runtime/option_button.h"
#include "runtime/scene_tree.h"
#include "kit/menu_gestures.h"
#include "kit/touch_input.h"

namespace zbk::ui {

using rt::InputEvent;
using rt::InputKind;

namespace {

double length(QPointF v) {
  return std::hypot(v.x(), v.y());
}

}  // namespace

TouchScroll::TouchScroll() {
  set_deadzone(DEADZONE);
  set_mouse_filter(MouseFilter::PASS);
  _hide_bars();
  set_process_input(true);
  set_process(true);
  position_float = _offsets();
}

void TouchScroll::ready() {
  position_float = _offsets();
}

void TouchScroll::layout_children() {
  // Owners pick the scroll directions after creation; the bars stay hidden.
  _hide_bars();
  ScrollContainer::layout_children();
}

// NEVER hides a bar but still lets the list scroll, while DISABLED is left alone because _move
// reads it to lock that axis.
void TouchScroll::_hide_bars() {
  if (horizontal_mode() != ScrollMode::DISABLED) set_horizontal_mode(ScrollMode::NEVER);
  if (vertical_mode() != ScrollMode::DISABLED) set_vertical_mode(ScrollMode::NEVER);
}

int64_t TouchScroll::_now_ms() const {
  return tree() ? tree()->clock().now_ms() : 0;
}

bool TouchScroll::visible_in_scroll(const rt::CanvasItem* item) {
  if (!item || !item->is_visible_in_tree()) return false;
  const rt::ScrollContainer* scroll = nullptr;
  for (rt::Node* n = item->parent(); n; n = n->parent()) {
    // Only the nearest scroll container counts; an outer one that clips the item further is not
    // looked at.
    if ((scroll = qobject_cast<const rt::ScrollContainer*>(n))) break;
  }
  if (!scroll) return true;
  QRectF rect;
  if (auto* c = qobject_cast<const rt::Control*>(item)) {
    rect = c->global_rect();
  } else {
    const QPointF at = item->global_transform().map(QPointF(0, 0));
    // An item that is not a control has no rectangle to ask for, so a box of 120 by 120 around its
    // origin stands in.
    rect = QRectF(at - QPointF(60, 60), QSizeF(120, 120));
  }
  return scroll->global_rect().intersects(rect);
}

// ---- routing ----

void TouchScroll::input(InputEvent& ev) {
  // The first flag covers this list's own replays, the second those started by other touch code.
  if (_replaying || MenuGestures::replaying) return;
  if (!is_visible_in_tree()) {
    // A list hidden in the middle of a press forgets it without a click, and the button under the
    // finger gets its earlier state back.
    _restore_button();
    _clear_tracking();
    velocity = QPointF();
    return;
  }
  const int64_t now = _now_ms();
  switch (ev.kind) {
    case InputKind::TOUCH:
      if (ev.pressed) {
        if (pointer >= 0) {
          // The first finger stays tracked and can still scroll, but lifting it no longer clicks.
          tap_cancelled = true;  // a second finger
          ev.accept();
        } else if (_press(ev.position, ev.index)) {
          // Qt can synthesize mouse events from a touch. Left-button events inside this time
          // window start no press here, so one touch is not handled twice; the release sets the
          // window again.
          mouse_suppressed_until = now + SWALLOW_AFTER_PRESS_MS;
          ev.accept();
        }
      } else if (pointer >= 0 && ev.index == pointer) {
        mouse_suppressed_until = now + SWALLOW_AFTER_RELEASE_MS;
        if (ev.canceled) tap_cancelled = true;
        _release(ev.position);
        ev.accept();
      }
      return;
    case InputKind::DRAG:
      if (pointer >= 0 && ev.index == pointer) {
        _move(ev.position);
        ev.accept();
      }
      return;
    case InputKind::MOUSE_BUTTON:
      if (ev.button != Qt::LeftButton) return;
      if (now < mouse_suppressed_until) {
        // Only what lands in this list: a button elsewhere still gets its click.
        if (TouchInput::scroll_owner(TouchInput::hit(tree()->root(), ev.position)) == this) ev.accept();
        return;
      }
      if (ev.pressed) {
        if (_press(ev.position, MOUSE_POINTER)) ev.accept();
      } else if (pointer == MOUSE_POINTER) {
        _release(ev.position);
        ev.accept();
      }
      return;
    case InputKind::MOUSE_MOTION:
      if (pointer == MOUSE_POINTER) {
        _move(ev.position);
        ev.accept();
      }
      return;
    default:
      return;
  }
}

void TouchScroll::gui_input(InputEvent& ev) {
  // Only the wheel reaches the base class; presses and drags are handled in input().
  if (ev.kind != InputKind::WHEEL) return;
  ScrollContainer::gui_input(ev);
}

bool TouchScroll::gui_intercept(InputEvent&, rt::Control*) {
  return false;
}

// ---- press, move, release ----

bool TouchScroll::_press(QPointF pos, int id) {
  if (!is_visible_in_tree() || !TouchInput::contains(this, pos)) return false;
  // Searched from the root rather than from this list, so a popup lying over the list keeps its
  // own presses.
  rt::Control* hit = TouchInput::hit(tree()->root(), pos);
  // A nested scroll container takes its own presses.
  if (!hit || TouchInput::scroll_owner(hit) != this) return false;
  tap_target = hit;
  slider_target = TouchInput::slider_at(hit, this);
  // Has to be read before `velocity` is cleared below.
  tap_cancelled = length(velocity) > TAP_STOP_SPEED;  // a touch that stops a fling is no click
  pointer = id;
  start = previous = pos;
  dragging = false;
  slider_drag = false;
  velocity = QPointF();
  // The wheel or other code may have scrolled since the last drag, so the drag starts from the
  // real offsets.
  position_float = _offsets();
  last_ms = _now_ms();
  button = nullptr;
  for (rt::Node* n = hit; n && n != this; n = n->parent()) {
    if (auto* b = qobject_cast<rt::BaseButton*>(n)) {
      // The search ends at the nearest button either way; a disabled one or an OptionButton is
      // simply not remembered.
      if (!b->disabled() && !qobject_cast<rt::OptionButton*>(b)) button = b;
      break;
    }
  }
  button_was_pressed = button && button->is_pressed();
  return true;
}

void TouchScroll::_move(QPointF pos) {
  const int64_t now = _now_ms();
  // The lower bound keeps two moves within the same millisecond from dividing by zero.
  const double dt = std::max(MIN_MOVE_DT, static_cast<double>(now - last_ms) / 1000.0);
  const QPointF from_start = pos - start;
  const bool out_of_deadzone = length(from_start) >= DEADZONE;
  // A replayed event may free this list (a slider that closes its sheet).
  rt::LifeRef life = this->life();
  // The slider is asked before scrolling may begin, and only while neither has claimed the
  // gesture. Once chosen, the mode stays until the release.
  if (!dragging && !slider_drag && slider_target && out_of_deadzone &&
      TouchInput::drags_slider(slider_target, from_start)) {
    slider_drag = true;
    // Pressed where the finger landed, not where it is now, so the slider is grabbed at the
    // touched spot.
    _replay(TouchInput::press(start));
    if (!life->alive()) return;
  }
  if (slider_drag) {
    _replay(TouchInput::motion(pos, pos - previous));
    if (!life->alive()) return;
  } else {
    if (!dragging && out_of_deadzone) {
      dragging = true;
      _restore_button();
    }
    if (dragging) {
      // Moving the finger up raises the offset: from y 300 to 280 is +20, and over 0.02 s that is
      // a target speed of 1000. `velocity` moves only part of the way to each target, which evens
      // out jerky samples.
      QPointF movement = previous - pos;
      if (horizontal_mode() == ScrollMode::DISABLED) movement.setX(0);
      if (vertical_mode() == ScrollMode::DISABLED) movement.setY(0);
      position_float += movement;
      _apply_position();
      const QPointF target = movement / dt;
      velocity += (target - velocity) * VELOCITY_BLEND;
      velocity.setX(std::clamp(velocity.x(), -MAX_SPEED, MAX_SPEED));
      velocity.setY(std::clamp(velocity.y(), -MAX_SPEED, MAX_SPEED));
    }
  }
  previous = pos;
  last_ms = now;
}

void TouchScroll::_release(QPointF pos) {
  _restore_button();
  // The outcome and the target are copied first because _clear_tracking resets them. `velocity` is
  // not reset there, which is what lets a fling start.
  const bool slider_release = slider_drag;
  const bool click = !slider_drag && !dragging && !tap_cancelled;
  const QPointer<rt::Control> target = tap_target;
  _clear_tracking();
  if (slider_release)
    _replay(TouchInput::release(pos));
  else if (click)
    _click_later(target, pos);
}

void TouchScroll::_click_later(QPointer<rt::Control> target, QPointF pos) {
  call_deferred([this, target, pos]() {
    // The finger lifted over this control; by now it may be gone, hidden or
    // scrolled away, and then nothing is clicked.
    if (!is_inside_tree() || !target || !target->is_visible_in_tree() || !TouchInput::contains(target, pos)) return;
    rt::LifeRef life = this->life();
    _replay(TouchInput::press(pos));
    // The press alone may already have destroyed the list, and then no release is sent.
    if (life->alive()) _replay(TouchInput::release(pos));
  });
}

void TouchScroll::_replay(const InputEvent& event) {
  rt::LifeRef life = this->life();
  rt::SceneTree* t = tree();
  _replaying = true;
  TouchInput::replay(t, event);
  // After the dispatch no member may be touched unless the list still exists.
  if (life->alive()) _replaying = false;
}

void TouchScroll::_restore_button() {
  // Set without a signal, so undoing the press does not run the button's toggle handlers.
  if (button && button->is_pressed() != button_was_pressed) button->set_pressed_no_signal(button_was_pressed);
}

void TouchScroll::_clear_tracking() {
  pointer = NO_POINTER;
  dragging = false;
  slider_drag = false;
  tap_cancelled = false;
  button = nullptr;
  button_was_pressed = false;
  tap_target = nullptr;
  slider_target = nullptr;
}

// ---- position and fling ----

void TouchScroll::_apply_position() {
  const QSizeF max = max_scroll();
  // The inner maximum keeps the upper limit from falling below 0, since std::clamp is undefined
  // when its limits are reversed.
  position_float.setX(std::clamp(position_float.x(), 0.0, std::max(0.0, max.width())));
  position_float.setY(std::clamp(position_float.y(), 0.0, std::max(0.0, max.height())));
  // The list is placed at whole units while the fraction stays in `position_float`. Steps of 0.4
  // from 10 show 10, 10 and then 11, so slow drags are not lost.
  set_scroll_horizontal(std::floor(position_float.x()));
  set_scroll_vertical(std::floor(position_float.y()));
}

void TouchScroll::process(double dt) {
  if (!is_visible_in_tree()) {
    velocity = QPointF();
    return;
  }
  if (pointer != NO_POINTER || length(velocity) < MIN_FLING_SPEED) return;
  // Code that scrolled the list (a filter back to the top, the wheel, a layout
  // that shortened it) wins over the fling.
  if (std::floor(position_float.x()) != scroll_horizontal() || std::floor(position_float.y()) != scroll_vertical()) {
    position_float = _offsets();
    velocity = QPointF();
    return;
  }
  // The step is capped so that one long frame cannot throw the list far ahead.
  const QPointF wanted = position_float + velocity * std::min(dt, MAX_FLING_STEP);
  position_float = wanted;
  _apply_position();
  // Stopped dead along an axis that reached its end.
  if (position_float.x() != wanted.x()) velocity.setX(0);
  if (position_float.y() != wanted.y()) velocity.setY(0);
  // Exponential decay makes the slowdown independent of the frame rate: two frames of 8 ms reduce
  // the speed as much as one of 16 ms.
  velocity *= std::exp(-FLING_DECAY * dt);
}

}  // namespace zbk::ui

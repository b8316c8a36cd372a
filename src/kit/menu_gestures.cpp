/*
 * Raw touch and mouse events become one tracked gesture at a time. input() filters them by pointer
 * id and hands them to _press, which records the target, _move, which ends the tap or starts a
 * slider drag, and _release, which replays a click or finishes the drag. The tracking fields hold
 * meaning while pointer differs from NO_POINTER, and _clear resets them. Replayed events run other
 * handlers that may destroy this node, so life is checked after a replay wherever more work
 * follows.
 */
#include "kit/menu_gestures.h"

#include <QMetaObject>
#include <cmath>

#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "kit/touch_input.h"
#include "kit/zoom_touch_screen.h"

namespace zbk::ui {

using rt::InputEvent;
using rt::InputKind;
using rt::Node;

namespace {

double distance(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The element is of that kind, or of a class of that name or derived from one
// (class names are compared without their namespace).
bool is_kind(const Node* n, const QString& name) {
  if (n->kind() == name) return true;
  for (const QMetaObject* m = n->metaObject(); m; m = m->superClass()) {
    const QString cls = QString::fromLatin1(m->className());
    // For "zbk::ui::BoardView" the last "::" is at 7, so mid(9) leaves "BoardView"; a name without
    // a namespace gives -1 and is compared whole.
    const qsizetype cut = cls.lastIndexOf(QStringLiteral("::"));
    if ((cut < 0 ? cls : cls.mid(cut + 2)) == name) return true;
  }
  return false;
}

}  // namespace

MenuGestures::MenuGestures() {
  set_process_input(true);
}

int64_t MenuGestures::_now_ms() const {
  return tree() ? tree()->clock().now_ms() : 0;
}

bool MenuGestures::owned_by_native_gestures(Node* hit, QPointF pos) {
  // Ancestors count too: a label deep inside a scroll list must leave the press to the list.
  for (Node* n = hit; n; n = n->parent()) {
    if (qobject_cast<rt::ScrollContainer*>(n)) return true;
    if (is_kind(n, BOARD_VIEW) || is_kind(n, STAKE_PICKER)) return true;
    if (n->has_meta(NATIVE_GESTURES) && n->get_meta(NATIVE_GESTURES).toBool()) return true;
    if (auto* screen = dynamic_cast<const ZoomTouchScreen*>(n)) {
      if (screen->popup_count() == 0 && screen->_zoom_touch_allowed(pos)) return true;
    }
  }
  return false;
}

void MenuGestures::input(InputEvent& ev) {
  // Without this return the layer would capture its own synthetic press and hold it back again.
  if (replaying) return;
  const int64_t now = _now_ms();
  switch (ev.kind) {
    case InputKind::TOUCH:
      if (ev.pressed) {
        if (pointer >= 0) {
          // The first finger stays tracked so that its release still ends the gesture, but it can
          // no longer click.
          cancelled = true;  // a second finger
          ev.accept();
        } else if (_press(ev.position, ev.index)) {
          mouse_until = now + SWALLOW_MS;
          ev.accept();
        }
      } else if (pointer >= 0 && ev.index == pointer) {
        // A release at 1500 ms moves the end of the swallow window to 2300, however long the
        // finger was down.
        mouse_until = now + SWALLOW_MS;
        _release(ev.position, ev.canceled);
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
      if (now < mouse_until) {
        ev.accept();
        return;
      }
      if (ev.pressed) {
        if (_press(ev.position, MOUSE_POINTER)) ev.accept();
      } else if (pointer == MOUSE_POINTER) {
        _release(ev.position, false);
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

bool MenuGestures::_press(QPointF pos, int id) {
  rt::Control* hit = TouchInput::hit(tree()->root(), pos, TouchInput::Order::DEPTH);
  if (!hit || owned_by_native_gestures(hit, pos)) return false;
  target = hit;
  slider = TouchInput::slider_at(hit);
  pointer = id;
  start = previous = pos;
  cancelled = false;
  slider_drag = false;
  return true;
}

void MenuGestures::_move(QPointF pos) {
  rt::LifeRef life = this->life();  // a replayed event may free this layer
  // Measured from the start, and cancelled stays set: a move by (6, 8) is exactly 10 and ends the
  // tap even if the finger comes back.
  if (distance(pos, start) >= DEADZONE) {
    cancelled = true;
    if (!slider_drag && slider && TouchInput::drags_slider(slider, pos - start)) {
      slider_drag = true;
      // The slider gets the held-back press at its original point; the motion below then carries
      // it to the present position.
      TouchInput::replay(tree(), TouchInput::press(start));
      if (!life->alive()) return;
    }
  }
  if (slider_drag) {
    TouchInput::replay(tree(), TouchInput::motion(pos, pos - previous));
    if (!life->alive()) return;
  }
  previous = pos;
}

void MenuGestures::_release(QPointF pos, bool touch_cancelled) {
  // Copied before _clear() nulls target; the QPointer also reads null if the control was destroyed
  // in the meantime.
  const QPointer<rt::Control> hit = target;
  const bool drag = slider_drag;
  const bool click = !cancelled && !touch_cancelled && hit && hit->is_visible_in_tree() &&
                     TouchInput::contains(hit, pos) && distance(pos, start) < DEADZONE;
  // Cleared first: the click may free this layer or start another gesture.
  _clear();
  rt::SceneTree* t = tree();
  if (drag) {
    // Sent even for a cancelled touch, so the press replayed in _move gets its release.
    TouchInput::replay(t, TouchInput::release(pos));
  } else if (click) {
    rt::LifeRef life = this->life();
    TouchInput::replay(t, TouchInput::press(pos));
    if (life->alive()) TouchInput::replay(t, TouchInput::release(pos));
  }
}

void MenuGestures::_clear() {
  // mouse_until is left alone, since it must outlast the gesture to swallow the mouse buttons that
  // follow a touch.
  pointer = NO_POINTER;
  target = nullptr;
  slider = nullptr;
  cancelled = false;
  slider_drag = false;
}

}  // namespace zbk::ui

// Layout and input of the tree: anchors and containers, then pointer and key
// dispatch (window-wide handlers, picking in reverse paint order, unhandled).
#include <algorithm>
#include <functional>

#include "runtime/control.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"

namespace zbk::rt {

namespace {
// Turns a stored life line back into a T, or null when it is empty, its node is dead or the node
// is another type. The anchor is cast to Node without a check, so only life lines of nodes may be
// passed here.
template <class T>
T* alive_as(const LifeRef& l) {
  if (!l || !l->alive()) return nullptr;
  return qobject_cast<T*>(static_cast<Node*>(l->anchor));
}
}  // namespace

// ---- layout ----

void SceneTree::update_layout() {
  // Text that wraps learns its height from its width, so a pass can change the
  // minimum sizes of the next; a few passes settle it.
  for (int pass = 0; pass < 4 && _layout_dirty; ++pass) {
    // Cleared before the pass, not after: a queue_layout made while laying out sets it again and
    // earns another pass. If the fourth pass still leaves it set, the rest waits for the next
    // call.
    _layout_dirty = false;
    _layout_node(_root.get(), viewport_rect());
  }
}

// Works from parent to child, since anchors need the parent's final size. A sorting container has
// already placed its children in layout_children, so anchors go only to those outside its layout.
// A node that is no control hands its parent's rectangle through unchanged.
void SceneTree::_layout_node(Node* n, const QRectF& parent_rect) {
  auto* self = qobject_cast<Control*>(n);
  const bool sorted = self && self->sorts_children();
  if (self && self->is_visible()) self->layout_children();
  const QRectF inner = self ? QRectF(QPointF(0, 0), self->size()) : parent_rect;
  for (Node* c : n->children()) {
    auto* ctl = qobject_cast<Control*>(c);
    if (ctl && (!sorted || ctl->outside_layout())) ctl->_apply_anchors(inner);
    _layout_node(c, ctl || self ? inner : parent_rect);
  }
}

// ---- focus and hover ----

Control* SceneTree::focus_owner() const {
  return alive_as<Control>(_focus);
}
Control* SceneTree::hovered_control() const {
  return alive_as<Control>(_hover);
}
Control* SceneTree::pointer_owner() const {
  return alive_as<Control>(_pointer);
}
Control* SceneTree::tooltip() const {
  return alive_as<Control>(_tooltip);
}

// The new owner is stored before either control is told, so focus_owner() already gives the new
// answer inside _focus_changed. Setting the current owner again tells nobody.
void SceneTree::set_focus_owner(Control* c) {
  Control* old = focus_owner();
  if (old == c) return;
  _focus = c ? c->life() : nullptr;
  if (old) old->_focus_changed(false);
  if (c) c->_focus_changed(true);
}

// Must run while c is still alive: the getters return null for a dead life line, and nothing would
// match. Focus loss is announced to the control, whereas hover and pointer are just dropped.
void SceneTree::_control_leaving(Control* c) {
  if (focus_owner() == c) set_focus_owner(nullptr);
  if (hovered_control() == c) _hover = nullptr;
  if (pointer_owner() == c) _pointer = nullptr;
  if (alive_as<Control>(_tooltip_for) == c) _hide_tooltip();
}

// A hidden element cuts off its whole subtree, while nodes that draw nothing are walked through.
// Controls with a focus mode other than ALL are left out, even if a click may focus them.
std::vector<Control*> SceneTree::focusable_controls() const {
  std::vector<Control*> out;
  std::function<void(Node*)> walk = [&](Node* n) {
    if (auto* c = qobject_cast<Control*>(n)) {
      if (!c->is_visible()) return;
      if (c->focus_mode() == Control::FocusMode::ALL) out.push_back(c);
    } else if (auto* ci = qobject_cast<CanvasItem*>(n); ci && !ci->is_visible()) {
      return;
    }
    for (Node* ch : n->children()) walk(ch);
  };
  walk(_root.get());
  return out;
}

void SceneTree::focus_next(bool backwards) {
  const auto all = focusable_controls();
  if (all.empty()) return;
  Control* cur = focus_owner();
  auto it = std::find(all.begin(), all.end(), cur);
  size_t i;
  // Without a listed owner the walk starts at the first or last control. Going back adds size - 1
  // rather than subtracting 1, which would underflow at index 0: with three controls, (0 + 2) % 3
  // = 2, the last.
  if (it == all.end())
    i = backwards ? all.size() - 1 : 0;
  else
    i = (static_cast<size_t>(it - all.begin()) + (backwards ? all.size() - 1 : 1)) % all.size();
  all[i]->grab_focus();
}

Control* SceneTree::control_at(QPointF pos) const {
  std::vector<PaintEntry> entries;
  _collect_paint(_root.get(), QTransform(), Qt::white, 0, Clip(), entries, true);
  // Must match paint order: z first, and tree order among equals, which the stable sort keeps.
  // Read backwards, the first hit is then the one seen on top.
  std::stable_sort(entries.begin(), entries.end(), [](const PaintEntry& a, const PaintEntry& b) { return a.z < b.z; });
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    auto* c = qobject_cast<Control*>(it->item);
    if (!c || c->mouse_filter() == Control::MouseFilter::IGNORE) continue;
    // The clip is in content units, so it is tested with the unmapped point; has_point wants the
    // control's own coordinates. An element whose transform has no inverse, such as one scaled to
    // zero, can't be hit.
    if (!it->clip.contains(pos)) continue;
    bool invertible = false;
    const QTransform inv = it->xf.inverted(&invertible);
    if (!invertible || !c->has_point(inv.map(pos))) continue;
    return c;
  }
  return nullptr;
}

// Moving within the same control returns early, so its resting time runs on and its tooltip stays.
// A change of control restarts both.
void SceneTree::_update_hover(Control* c) {
  Control* old = hovered_control();
  if (old == c) return;
  _hover = c ? c->life() : nullptr;
  if (old) old->_set_hovered(false);
  if (c) c->_set_hovered(true);
  _hover_time = 0;
  _hide_tooltip();
}

// ---- tooltips ----

void SceneTree::_hide_tooltip() {
  if (Control* t = tooltip()) t->queue_free();
  _tooltip = nullptr;
  _tooltip_for = nullptr;
}

bool SceneTree::_tooltip_pending() const {
  // Resting time counts only in frames.
  Control* h = hovered_control();
  // The same conditions that let _tooltip_tick count time; keep the two in step.
  return h && !h->tooltip_text().isEmpty() && !pointer_owner() && !_tooltip;
}

void SceneTree::_tooltip_tick(double dt) {
  Control* h = hovered_control();
  if (!h || h->tooltip_text().isEmpty() || pointer_owner()) return;
  if (_tooltip) return;
  // Time adds up over frames: with steps of 0.2 s it reaches 0.2, 0.4, then 0.6, and the tooltip
  // shows on the third.
  _hover_time += dt;
  if (_hover_time < TOOLTIP_DELAY) return;
  auto owned = std::make_unique<PanelContainer>();
  owned->set_theme_kind(QStringLiteral("TooltipPanel"));
  // Keeps control_at from picking the tooltip when clamping pushes it under the pointer, which
  // would end the hover that shows it.
  owned->set_mouse_filter(Control::MouseFilter::IGNORE);
  owned->set_z_as_relative(false);
  owned->set_z_index(4080);
  auto* label = owned->add_child(std::make_unique<Label>(h->tooltip_text()));
  label->set_theme_kind(QStringLiteral("TooltipLabel"));
  label->set_mouse_filter(Control::MouseFilter::IGNORE);
  auto* panel = _root->add_child(std::move(owned));
  const QSizeF ms = panel->combined_minimum_size();
  QPointF at = _last_pointer + QPointF(12, 16);
  // Keeps the panel inside the view: at width 720, a 200 wide panel wanted at 612 moves to 520.
  // The inner max holds the upper bound at 0 or more when the panel is larger than the view, as
  // clamp needs ordered bounds.
  at.setX(std::clamp(at.x(), 0.0, std::max(0.0, _viewport.width() - ms.width())));
  at.setY(std::clamp(at.y(), 0.0, std::max(0.0, _viewport.height() - ms.height())));
  panel->set_position(at);
  panel->set_size(ms);
  _tooltip = panel->life();
  _tooltip_for = h->life();
}

// ---- dispatch ----

void SceneTree::_input_phase() {
  // The queue is taken out first, so events pushed by handlers wait for the next input phase
  // instead of growing the list being looped over.
  auto queue = std::move(_input_queue);
  _input_queue.clear();
  for (auto& ev : queue) dispatch_input(ev);
}

// Offers the event to target and, with `bubble`, to its ancestors until one accepts. Each sees the
// position in its own coordinates, and the global one is put back after each call because callers
// go on using it.
void SceneTree::_deliver(Control* target, InputEvent& ev, bool bubble) {
  const QPointF global = ev.position;
  for (Control* c = target; c; c = c->parent_control()) {
    if (c->mouse_filter() == Control::MouseFilter::IGNORE && ev.is_pointer()) continue;
    // Taken before the call, since gui_input may free the control; its parent must not be asked
    // for after that.
    LifeRef life = c->life();
    ev.position = c->global_transform().inverted().map(global);
    c->gui_input(ev);
    ev.position = global;
    if (ev.accepted || !life->alive()) return;
    if (!bubble) return;
    // A stopping control ends the pointer's road even unused; the wheel alone goes
    // on up, so lists of buttons still scroll.
    if (ev.is_pointer() && ev.kind != InputKind::WHEEL && c->mouse_filter() == Control::MouseFilter::STOP) {
      // Accepting also keeps the event from the unhandled handlers in dispatch_input.
      ev.accept();
      return;
    }
  }
}

void SceneTree::_track_held(const InputEvent& ev) {
  switch (ev.kind) {
    case InputKind::KEY:
      // emplace leaves an existing entry alone, so a repeated press keeps the text and modifiers
      // of the first one.
      if (ev.pressed)
        _held_keys.emplace(ev.key, ev);
      else
        _held_keys.erase(ev.key);
      break;
    case InputKind::TOUCH:
      if (ev.pressed)
        _touches[ev.index] = ev.position;
      else
        _touches.erase(ev.index);
      break;
    case InputKind::DRAG:
      if (auto it = _touches.find(ev.index); it != _touches.end()) it->second = ev.position;
      break;
    case InputKind::MOUSE_BUTTON:
      if (ev.pressed)
        _mouse_held |= ev.button;
      else
        _mouse_held &= ~Qt::MouseButtons(ev.button);
      break;
    default:
      break;
  }
}

void SceneTree::_release_held() {
  // The releases of what is down would go to another window: make them up here,
  // cancelled, so no button clicks and no key stays down. Touches first: the
  // first finger's release also lets go of the mouse press it made.
  const auto touches = _touches;
  // Loops over a copy: each dispatch_input below goes through _track_held, which erases from the
  // map itself.
  for (const auto& [id, at] : touches) {
    InputEvent up = InputEvent::touch(id, at, false);
    up.canceled = true;
    dispatch_input(up);
  }
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    // Read afresh for each button, so a left press already released through the first finger isn't
    // released twice.
    if (!(_mouse_held & b)) continue;
    InputEvent up = InputEvent::mouse_button(_last_pointer, false, b);
    up.canceled = true;
    dispatch_input(up);
  }
  const auto keys = _held_keys;
  for (const auto& [key, press] : keys) {
    InputEvent up = InputEvent::key_event(key, false, press.text, press.modifiers);
    up.canceled = true;
    dispatch_input(up);
  }
  _touches.clear();
  _held_keys.clear();
  _mouse_held = Qt::NoButton;
}

void SceneTree::dispatch_input(InputEvent ev) {
  // Only hover ends here. A control that holds the pointer keeps it, so a drag can go on outside
  // the window.
  if (ev.kind == InputKind::POINTER_LEFT) {
    _update_hover(nullptr);
    return;
  }
  if (ev.kind == InputKind::FOCUS_LOST) {
    _release_held();
    return;
  }
  // Noted before any handler can accept the event; otherwise a press that was taken early would be
  // missing from what _release_held lets go.
  _track_held(ev);
  // Picking below needs current positions and sizes.
  update_layout();
  // Touches reach window-wide handlers as touches; the first finger then goes on
  // as the mouse.
  if ((ev.kind == InputKind::TOUCH || ev.kind == InputKind::DRAG)) {
    std::vector<LifeRef> handlers;
    std::function<void(Node*)> walk = [&](Node* n) {
      if (n->is_processing_input() && n->can_process()) handlers.push_back(n->life());
      for (Node* c : n->children()) walk(c);
    };
    walk(_root.get());
    for (auto it = handlers.rbegin(); it != handlers.rend() && !ev.accepted; ++it) {
      if ((*it)->alive()) static_cast<Node*>((*it)->anchor)->input(ev);
    }
    // Touches end here in any case: other fingers, or all of them with emulation off, reach
    // neither controls nor unhandled handlers.
    if (ev.accepted || !_touch_to_mouse || ev.index != 0) return;
    InputEvent m = ev.kind == InputKind::TOUCH ? InputEvent::mouse_button(ev.position, ev.pressed, Qt::LeftButton)
                                               : InputEvent::mouse_motion(ev.position, ev.relative, Qt::LeftButton);
    m.synthetic = ev.synthetic;
    m.modifiers = ev.modifiers;
    m.canceled = ev.canceled;
    // The mouse event starts from the top, so window-wide handlers that left the touch alone see
    // it again as mouse input.
    dispatch_input(m);
    return;
  }

  // 1. Window-wide handlers, last in tree order first.
  // Held by their life lines: a handler may free another.
  std::vector<LifeRef> handlers;
  std::vector<LifeRef> unhandled;
  std::function<void(Node*)> walk = [&](Node* n) {
    // Both lists are fixed before any handler runs, so nodes added during the dispatch don't get
    // this event.
    if (n->can_process()) {
      if (n->is_processing_input()) handlers.push_back(n->life());
      if (n->is_processing_unhandled_input()) unhandled.push_back(n->life());
    }
    for (Node* c : n->children()) walk(c);
  };
  walk(_root.get());
  for (auto it = handlers.rbegin(); it != handlers.rend() && !ev.accepted; ++it) {
    if ((*it)->alive()) static_cast<Node*>((*it)->anchor)->input(ev);
  }
  if (ev.accepted) return;

  // 2. Controls.
  if (ev.is_pointer()) {
    _last_pointer = ev.position;
    Control* target = nullptr;
    const bool press = ev.kind == InputKind::MOUSE_BUTTON && ev.pressed;
    const bool release = ev.kind == InputKind::MOUSE_BUTTON && !ev.pressed;
    if (press) {
      _hide_tooltip();
      target = control_at(ev.position);
      // Focus stays on what was pressed when it takes focus, and leaves otherwise.
      if (ev.button == Qt::LeftButton) {
        if (target && target->focus_mode() != Control::FocusMode::NONE)
          target->grab_focus();
        else if (!target || focus_owner() != target)
          set_focus_owner(nullptr);
      }
      if (target) _pointer = target->life();
    } else if (ev.kind == InputKind::MOUSE_MOTION || release) {
      // While a control holds the pointer, motion and release go to it wherever the pointer is,
      // without picking.
      target = pointer_owner();
      if (!target) {
        target = control_at(ev.position);
        if (ev.kind == InputKind::MOUSE_MOTION) _update_hover(target);
      } else if (ev.kind == InputKind::MOUSE_MOTION) {
        // During a hold only the holder can be hovered, and only while the pointer is over it;
        // other controls stay unlit.
        _update_hover(control_at(ev.position) == target ? target : nullptr);
        if (hovered_control() != target && target->is_hovered()) target->_set_hovered(false);
      }
    } else {
      target = control_at(ev.position);  // wheel
    }
    if (target && ev.kind != InputKind::WHEEL) {
      // Ancestors see the event first and may take the pointer (scrollers).
      std::vector<Control*> chain;
      for (Control* c = target->parent_control(); c; c = c->parent_control()) chain.push_back(c);
      // The chain was built from the parent upwards, so reading it in reverse asks the outermost
      // ancestor first.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Control* c = *it;
        const QPointF global = ev.position;
        ev.position = c->global_transform().inverted().map(global);
        const bool took = c->gui_intercept(ev, target);
        ev.position = global;
        if (took) {
          // From now on pointer_owner() sends motion and release to the ancestor, and the former
          // target learns that its press is off. The current event is delivered to the ancestor
          // too.
          if (pointer_owner() == target || !pointer_owner()) {
            _pointer = c->life();
            target->pointer_cancel();
          }
          target = c;
          break;
        }
      }
    }
    if (target) _deliver(target, ev, true);
    // The hold ends after delivery, so the control still owns the pointer while it handles the
    // release. Hover is then picked anew, since the hold had kept it from other controls.
    if (release) {
      _pointer = nullptr;
      if (ev.kind == InputKind::MOUSE_BUTTON) _update_hover(control_at(ev.position));
    }
    if (ev.accepted) return;
  } else if (Control* f = focus_owner()) {
    _deliver(f, ev, true);
    if (ev.accepted) return;
  }

  // Reached only if neither a window-wide handler nor the focused control accepted the key, so a
  // control can keep Tab for itself.
  if (ev.kind == InputKind::KEY && ev.pressed && (ev.key == Qt::Key_Tab || ev.key == Qt::Key_Backtab)) {
    focus_next(ev.key == Qt::Key_Backtab || (ev.modifiers & Qt::ShiftModifier));
    return;
  }

  // 3. What nobody took.
  for (auto it = unhandled.rbegin(); it != unhandled.rend() && !ev.accepted; ++it) {
    // The list dates from before the controls ran, so a node in it may be gone by now.
    if ((*it)->alive()) static_cast<Node*>((*it)->anchor)->unhandled_input(ev);
  }
}

}  // namespace zbk::rt

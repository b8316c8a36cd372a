/*
 * Turns pointer and key input into button signals and keeps the toggle state in step with the
 * group. gui_input tracks whether the button is held and whether the pointer is still inside, then
 * calls _activate, which flips the toggle first and announces the press after. A handler may
 * destroy the button while a signal is being emitted, so the life reference taken before an emit
 * is tested before members are read again.
 */
#include "runtime/base_button.h"

namespace zbk::rt {

BaseButton::BaseButton() {
  set_focus_mode(FocusMode::ALL);
  set_mouse_filter(MouseFilter::STOP);
}

BaseButton::~BaseButton() {
  set_button_group(nullptr);
}

void BaseButton::set_disabled(bool d) {
  if (_disabled == d) return;
  _disabled = d;
  // Ends a hold in progress; otherwise a release arriving after the button is enabled again would
  // still activate it.
  if (d) _held = false;
  queue_redraw();
}

void BaseButton::set_button_group(ButtonGroup* g) {
  // Leaves the old group first and, in the same pass, drops entries whose button is already gone.
  if (_group) std::erase_if(_group->_buttons, [this](const QPointer<BaseButton>& b) { return b == this || !b; });
  _group = g;
  if (g) {
    g->_buttons.push_back(this);
    _toggle = true;
  }
}

void BaseButton::set_pressed(bool p) {
  if (!_toggle || p == _pressed_state) return;
  // Stored before the others are released, so their handlers already see this button as pressed.
  // Releasing them passes false, which never re-enters the group loop.
  _pressed_state = p;
  if (p && _group) {
    for (BaseButton* other : _group->buttons())
      if (other != this) other->set_pressed(false);
  }
  queue_redraw();
  emit toggled(p);
}

void BaseButton::set_pressed_no_signal(bool p) {
  if (!_toggle || p == _pressed_state) return;
  _pressed_state = p;
  queue_redraw();
}

BaseButton::DrawMode BaseButton::draw_mode() const {
  if (_disabled) return DrawMode::DISABLED;
  // Dragging off a held button lifts its pressed look, unless its toggle is on.
  const bool down = (_held && _inside) || _pressed_state;
  if (down) return is_hovered() ? DrawMode::HOVER_PRESSED : DrawMode::PRESSED;
  return is_hovered() ? DrawMode::HOVER : DrawMode::NORMAL;
}

void BaseButton::_activate() {
  if (_toggle) {
    if (_group && _pressed_state && !_group->allow_unpress) {
      // Pressing the chosen one of a group again keeps it chosen.
    } else {
      set_pressed(!_pressed_state);
    }
  }
  LifeRef life = this->life();
  emit pressed();
  // `alive` must be tested first: after a handler has destroyed the button, `_group` and
  // `_pressed_state` no longer exist.
  if (life->alive() && _group && _pressed_state) emit _group->pressed(this);
}

void BaseButton::gui_input(InputEvent& ev) {
  if (_disabled) {
    if (ev.is_pointer() && ev.kind != InputKind::WHEEL) ev.accept();
    return;
  }
  if (ev.kind == InputKind::MOUSE_BUTTON && ev.button == Qt::LeftButton) {
    ev.accept();
    if (ev.pressed) {
      _held = true;
      _inside = true;
      queue_redraw();
      emit button_down();
      if (_action == ActionMode::PRESS) _activate();
    } else if (_held) {
      _held = false;
      // Tested again at the release point, so letting go outside emits button_up but does not
      // activate.
      _inside = has_point(ev.position);
      queue_redraw();
      LifeRef life = this->life();
      emit button_up();
      if (life->alive() && _inside && _action == ActionMode::RELEASE && !ev.canceled) _activate();
    }
    return;
  }
  if (ev.kind == InputKind::MOUSE_MOTION && _held) {
    const bool inside = has_point(ev.position);
    if (inside != _inside) {
      _inside = inside;
      queue_redraw();
    }
    ev.accept();
    return;
  }
  if (ev.kind == InputKind::KEY && has_focus() && !ev.echo &&
      (ev.key == Qt::Key_Return || ev.key == Qt::Key_Enter || ev.key == Qt::Key_Space)) {
    ev.accept();
    // Keys activate on the way down whatever the action mode; the release is accepted but does
    // nothing.
    if (ev.pressed) _activate();
  }
}

void BaseButton::pointer_cancel() {
  if (!_held) return;
  _held = false;
  _inside = false;
  queue_redraw();
  emit button_up();
}

}  // namespace zbk::rt

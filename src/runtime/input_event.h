#pragma once
// Input as the tree sees it, in content units. The window turns Qt's events into
// these; tests and tap replay push them in directly.
#include <QPointF>
#include <QString>
#include <Qt>
#include <memory>

namespace zbk::rt {

enum class InputKind { MOUSE_BUTTON, MOUSE_MOTION, WHEEL, TOUCH, DRAG, KEY, TEXT_INPUT };

struct InputEvent {
  InputKind kind = InputKind::MOUSE_BUTTON;
  QPointF position;  // content units (mouse, wheel, touch)
  QPointF relative;  // motion since the last event (motion, drag)
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons buttons = Qt::NoButton;
  bool pressed = false;
  bool double_click = false;
  bool canceled = false;  // a press taken over by a scroller: no click follows
  int index = 0;          // finger of a touch or drag
  QPointF wheel_delta;    // in steps of one notch (120 Qt units), y up positive
  int key = 0;            // Qt::Key
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text;  // a key's text, or an input method's commit string
  bool echo = false;
  // Input method composition (TEXT_INPUT): text being composed, not yet committed.
  QString preedit;
  int preedit_cursor = -1;
  int replace_from = 0;
  int replace_length = 0;
  bool synthetic = false;  // pushed in by code (tap replay), not from the window

  bool accepted = false;
  void accept() { accepted = true; }

  bool is_pointer() const {
    return kind == InputKind::MOUSE_BUTTON || kind == InputKind::MOUSE_MOTION || kind == InputKind::WHEEL ||
           kind == InputKind::TOUCH || kind == InputKind::DRAG;
  }
  bool is_key_press(int k) const { return kind == InputKind::KEY && pressed && key == k; }

  static InputEvent mouse_button(QPointF pos, bool pressed, Qt::MouseButton button = Qt::LeftButton) {
    InputEvent e;
    e.kind = InputKind::MOUSE_BUTTON;
    e.position = pos;
    e.pressed = pressed;
    e.button = button;
    e.buttons = pressed ? Qt::MouseButtons(button) : Qt::MouseButtons(Qt::NoButton);
    return e;
  }
  static InputEvent mouse_motion(QPointF pos, QPointF rel, Qt::MouseButtons buttons = Qt::NoButton) {
    InputEvent e;
    e.kind = InputKind::MOUSE_MOTION;
    e.position = pos;
    e.relative = rel;
    e.buttons = buttons;
    return e;
  }
  static InputEvent wheel(QPointF pos, QPointF steps) {
    InputEvent e;
    e.kind = InputKind::WHEEL;
    e.position = pos;
    e.wheel_delta = steps;
    return e;
  }
  static InputEvent touch(int index, QPointF pos, bool pressed) {
    InputEvent e;
    e.kind = InputKind::TOUCH;
    e.index = index;
    e.position = pos;
    e.pressed = pressed;
    return e;
  }
  static InputEvent drag(int index, QPointF pos, QPointF rel) {
    InputEvent e;
    e.kind = InputKind::DRAG;
    e.index = index;
    e.position = pos;
    e.relative = rel;
    return e;
  }
  static InputEvent key_event(int key, bool pressed, const QString& text = QString(),
                              Qt::KeyboardModifiers mods = Qt::NoModifier) {
    InputEvent e;
    e.kind = InputKind::KEY;
    e.key = key;
    e.pressed = pressed;
    e.text = text;
    e.modifiers = mods;
    return e;
  }
  static InputEvent commit(const QString& text) {
    InputEvent e;
    e.kind = InputKind::TEXT_INPUT;
    e.text = text;
    return e;
  }
  static InputEvent compose(const QString& preedit, int cursor = -1) {
    InputEvent e;
    e.kind = InputKind::TEXT_INPUT;
    e.preedit = preedit;
    e.preedit_cursor = cursor < 0 ? static_cast<int>(preedit.size()) : cursor;
    return e;
  }
};

}  // namespace zbk::rt

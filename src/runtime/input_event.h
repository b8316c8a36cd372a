#pragma once
// Input as the tree sees it, in content units. The window turns Qt's events into
// these; tests and tap replay push them in directly.
#include <QPointF>
#include <QString>
#include <QTextCharFormat>
#include <Qt>
#include <memory>
#include <vector>

namespace zbk::rt {

// POINTER_LEFT and FOCUS_LOST are the window's: the tree acts on them itself
// (hover cleared; held keys released, presses and touches cancelled) and hands
// no node the event.
enum class InputKind { MOUSE_BUTTON, MOUSE_MOTION, WHEEL, TOUCH, DRAG, KEY, TEXT_INPUT, POINTER_LEFT, FOCUS_LOST };

// How the input method shows part of its composition (a clause, the converted
// part): a span of the preedit and its format (underline, colours).
struct PreeditFormat {
  int start = 0;
  int length = 0;
  QTextCharFormat format;
};

struct InputEvent {
  InputKind kind = InputKind::MOUSE_BUTTON;
  QPointF position;  // content units (mouse, wheel, touch)
  QPointF relative;  // motion since the last event (motion, drag)
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons buttons = Qt::NoButton;
  bool pressed = false;
  bool double_click = false;
  // A press taken over by a scroller, or a release the window made up when it
  // lost focus: no click or action follows.
  bool canceled = false;
  int index = 0;        // finger of a touch or drag
  QPointF wheel_delta;  // in steps of one notch (120 Qt units), y up positive
  int key = 0;          // Qt::Key
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text;  // a key's text, or an input method's commit string
  bool echo = false;
  // Input method composition (TEXT_INPUT): text being composed, not yet committed,
  // the caret inside it (-1: hidden) and how its spans look.
  QString preedit;
  int preedit_cursor = -1;
  std::vector<PreeditFormat> preedit_formats;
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
  // The caret at `cursor` in the preedit (its end by default).
  static InputEvent compose(const QString& preedit, int cursor = -1) {
    InputEvent e;
    e.kind = InputKind::TEXT_INPUT;
    e.preedit = preedit;
    e.preedit_cursor = cursor < 0 ? static_cast<int>(preedit.size()) : cursor;
    return e;
  }
  static InputEvent pointer_left() {
    InputEvent e;
    e.kind = InputKind::POINTER_LEFT;
    return e;
  }
  static InputEvent focus_lost() {
    InputEvent e;
    e.kind = InputKind::FOCUS_LOST;
    return e;
  }
};

}  // namespace zbk::rt

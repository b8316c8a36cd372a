#pragma once
// What every button shares: activation by pointer or key on press or on release,
// the toggle state, the hover and press look it is in, and its exclusive group.
#include <QPointer>

#include "runtime/button_group.h"
#include "runtime/control.h"

namespace zbk::rt {

class BaseButton : public Control {
  Q_OBJECT

 public:
  enum class DrawMode { NORMAL, PRESSED, HOVER, DISABLED, HOVER_PRESSED };
  enum class ActionMode { PRESS, RELEASE };
  BaseButton();
  ~BaseButton() override;
  QString kind() const override { return QStringLiteral("BaseButton"); }

  bool disabled() const { return _disabled; }
  void set_disabled(bool d);
  bool toggle_mode() const { return _toggle; }
  void set_toggle_mode(bool t) { _toggle = t; }
  bool is_pressed() const { return _pressed_state; }
  // Sets the toggle state; emits toggled, never pressed.
  void set_pressed(bool p);
  // Sets the toggle state and tells no one (its group included): for code that
  // puts back a state it noted.
  void set_pressed_no_signal(bool p);
  ActionMode action_mode() const { return _action; }
  void set_action_mode(ActionMode m) { _action = m; }
  ButtonGroup* button_group() const { return _group; }
  void set_button_group(ButtonGroup* g);
  DrawMode draw_mode() const;
  // Held down by the pointer right now.
  bool is_held() const { return _held; }

  void gui_input(InputEvent& event) override;
  void pointer_cancel() override;

 signals:
  void pressed();
  void toggled(bool on);
  void button_down();
  void button_up();

 private:
  void _activate();
  bool _disabled = false;
  bool _toggle = false;
  bool _pressed_state = false;
  bool _held = false;
  bool _inside = false;
  ActionMode _action = ActionMode::RELEASE;
  QPointer<ButtonGroup> _group;
};

}  // namespace zbk::rt

#pragma once
// The scroll container of every scrolling list, sheet and tab strip. It scrolls
// by finger or mouse drag with a kinetic fling, and turns a touch that did not
// move into one clean synthetic click on the control under it, so a drag over a
// button never presses it. It sees input in the window's pass, before controls;
// a horizontal drag over a horizontal slider (a vertical one over a vertical
// slider) goes to the slider instead. All its times come from the tree's frame
// clock. Scroll bars are never shown; mouse events it leaves pass to its parents.
#include <QPointF>
#include <QPointer>
#include <cstdint>

#include "runtime/base_button.h"
#include "runtime/scroll_container.h"
#include "runtime/slider.h"

namespace zbk::ui {

class TouchScroll : public rt::ScrollContainer {
  Q_OBJECT

 public:
  static constexpr int NO_POINTER = -99;
  static constexpr int MOUSE_POINTER = -1;
  // Pixels a press travels before it scrolls (and can no longer click).
  static constexpr double DEADZONE = 8.0;
  // A press landing while the list flings faster than this only stops it.
  static constexpr double TAP_STOP_SPEED = 40.0;
  // Below this the fling is over.
  static constexpr double MIN_FLING_SPEED = 8.0;
  static constexpr double MAX_SPEED = 2400.0;
  static constexpr double FLING_DECAY = 9.0;
  static constexpr double MAX_FLING_STEP = 0.05;
  static constexpr double VELOCITY_BLEND = 0.65;
  static constexpr double MIN_MOVE_DT = 0.008;
  // Mouse buttons the system makes from a touch are swallowed this long after
  // the touch's press and its release.
  static constexpr int64_t SWALLOW_AFTER_PRESS_MS = 500;
  static constexpr int64_t SWALLOW_AFTER_RELEASE_MS = 800;

  TouchScroll();
  QString kind() const override { return QStringLiteral("TouchScroll"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("ScrollContainer")}; }

  // False for an invisible item; inside a scroll container (the nearest one),
  // whether the container's window rectangle meets the item's (an item without
  // a rectangle counts as the 120 x 120 square around its position); else true.
  static bool visible_in_scroll(const rt::CanvasItem* item);

  // Tracking state, readable by views and tests; the container writes it.
  QPointF velocity;  // pixels per second
  int pointer = NO_POINTER;
  QPointF start, previous;
  bool dragging = false;
  QPointer<rt::BaseButton> button;
  bool button_was_pressed = false;
  int64_t last_ms = 0;
  int64_t mouse_suppressed_until = 0;
  QPointF position_float;  // the offsets are its whole parts
  QPointer<rt::Control> tap_target;
  QPointer<rt::Slider> slider_target;
  bool slider_drag = false;
  bool tap_cancelled = false;

  void input(rt::InputEvent& event) override;
  void process(double dt) override;
  // The drag is this container's own business (above); only the wheel is left
  // to the base.
  void gui_input(rt::InputEvent& event) override;
  bool gui_intercept(rt::InputEvent& event, rt::Control* target) override;
  void layout_children() override;

 protected:
  void ready() override;

 private:
  bool _press(QPointF pos, int id);
  void _move(QPointF pos);
  void _release(QPointF pos);
  void _click_later(QPointer<rt::Control> target, QPointF pos);
  void _apply_position();
  void _restore_button();
  void _clear_tracking();
  void _hide_bars();
  void _replay(const rt::InputEvent& event);
  QPointF _offsets() const { return QPointF(scroll_horizontal(), scroll_vertical()); }
  int64_t _now_ms() const;
  bool _replaying = false;
};

}  // namespace zbk::ui

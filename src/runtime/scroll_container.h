#pragma once
// Scrolls one child by drag (touch or mouse), wheel and code, clips it and draws
// scroll bars over it.
#include "runtime/container.h"

namespace zbk::rt {

class ScrollContainer : public Container {
  Q_OBJECT

 public:
  enum class ScrollMode { DISABLED, AUTO, ALWAYS, NEVER };  // NEVER: scrolls but shows no bar
  ScrollContainer();
  QString kind() const override { return QStringLiteral("ScrollContainer"); }
  double scroll_vertical() const { return _scroll.y(); }
  double scroll_horizontal() const { return _scroll.x(); }
  void set_scroll_vertical(double v);
  void set_scroll_horizontal(double v);
  QSizeF max_scroll() const;
  ScrollMode horizontal_mode() const { return _mode_h; }
  ScrollMode vertical_mode() const { return _mode_v; }
  // Setting the mode it has changes nothing (a list that sets its modes at every
  // layout would otherwise ask for another layout, frame after frame).
  void set_horizontal_mode(ScrollMode m) {
    if (_mode_h == m) return;
    _mode_h = m;
    update_minimum_size();
  }
  void set_vertical_mode(ScrollMode m) {
    if (_mode_v == m) return;
    _mode_v = m;
    update_minimum_size();
  }
  // Pixels a press must travel along a scrolling axis before it becomes a drag,
  // whether it began on a child or on the container itself.
  double deadzone() const { return _deadzone; }
  void set_deadzone(double d) { _deadzone = d; }
  // Pixels one wheel notch scrolls.
  double wheel_step() const { return _wheel_step; }
  void set_wheel_step(double s) { _wheel_step = s; }
  bool is_dragging() const { return _dragging; }
  // Scrolls the least that brings `c` (a descendant) whole into view.
  void ensure_control_visible(Control* c);

  QSizeF minimum_size() const override;
  void layout_children() override;
  void gui_input(InputEvent& event) override;
  bool gui_intercept(InputEvent& event, Control* target) override;

 signals:
  void scroll_started();
  void scroll_ended();
  void scrolled();

 protected:
  void draw(Canvas& canvas) override;

 private:
  void _scroll_by(QPointF delta);
  bool _past_deadzone(QPointF travel) const;
  Control* _content() const;
  QPointF _scroll;
  ScrollMode _mode_h = ScrollMode::DISABLED;
  ScrollMode _mode_v = ScrollMode::AUTO;
  double _deadzone = 8;
  double _wheel_step = 60;
  bool _pressing = false;
  bool _dragging = false;
  QPointF _press_at;
  QPointF _last_at;
};

}  // namespace zbk::rt

/*
 * Declares the layout nodes, which override two hooks of Control: minimum_size() to report the
 * room a node needs and layout_children() to place what is inside it. The inline setters for
 * alignment, columns and scroll modes go through update_minimum_size(), which drops the cached
 * minimum here and up the parents and asks for a new layout. ScrollContainer adds input handling,
 * and keeps an offset with press and drag state between events.
 */
#pragma once
// Containers place their children: boxes, grid, margins, centre, panel and scroll.
#include "runtime/control.h"

namespace zbk::rt {

class Container : public Control {
  Q_OBJECT

 public:
  // Runs before the constructor of a derived class, so a subclass that needs another filter sets
  // it again in its own, as PanelContainer does.
  Container() { set_mouse_filter(MouseFilter::PASS); }
  QString kind() const override { return QStringLiteral("Container"); }
  bool sorts_children() const override { return true; }

 protected:
  // Visible control children, the ones that take part in layout.
  std::vector<Control*> layout_children_list() const;
};

class BoxContainer : public Container {
  Q_OBJECT

 public:
  enum class Alignment { BEGIN, CENTER, END };
  // The axis has no setter and stays as constructed. kind() is derived from it, so the two
  // subclasses need nothing but a constructor.
  explicit BoxContainer(bool vertical) : _vertical(vertical) {}
  QString kind() const override {
    return _vertical ? QStringLiteral("VBoxContainer") : QStringLiteral("HBoxContainer");
  }
  // The specific kind stands before the shared one. Theme lookup takes the first kind that
  // matches, so this order lets an entry for VBoxContainer win over one for BoxContainer.
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("BoxContainer")}; }
  bool vertical() const { return _vertical; }
  Alignment alignment() const { return _align; }
  void set_alignment(Alignment a) {
    _align = a;
    // Also queues the layout that moves the children to the new alignment.
    update_minimum_size();
  }
  // Not a field: each call asks the override on this node, then the themes up the parents, then
  // the default theme, and falls back to 4.
  int separation() const { return theme_constant(QStringLiteral("separation"), 4); }
  // The override call already drops the cached minimum and queues layout and redraw, so nothing
  // else is needed.
  void set_separation(int s) { add_theme_constant_override(QStringLiteral("separation"), s); }
  QSizeF minimum_size() const override;
  void layout_children() override;

 private:
  bool _vertical;
  Alignment _align = Alignment::BEGIN;
};

class VBoxContainer : public BoxContainer {
  Q_OBJECT
 public:
  VBoxContainer() : BoxContainer(true) {}
};

class HBoxContainer : public BoxContainer {
  Q_OBJECT
 public:
  HBoxContainer() : BoxContainer(false) {}
};

class GridContainer : public Container {
  Q_OBJECT

 public:
  QString kind() const override { return QStringLiteral("GridContainer"); }
  int columns() const { return _columns; }
  void set_columns(int c) {
    // Both 0 and -3 are stored as 1, so the count can be used as a divisor.
    _columns = std::max(1, c);
    update_minimum_size();
  }
  QSizeF minimum_size() const override;
  void layout_children() override;

 private:
  // Const, so the results go out through the two vectors and nothing is kept in the node.
  void measure(std::vector<double>& cols, std::vector<double>& rows) const;
  int _columns = 1;
};

class MarginContainer : public Container {
  Q_OBJECT

 public:
  QString kind() const override { return QStringLiteral("MarginContainer"); }
  QMarginsF margins() const;
  void set_margins(double l, double t, double r, double b);
  QSizeF minimum_size() const override;
  void layout_children() override;
};

class CenterContainer : public Container {
  Q_OBJECT

 public:
  QString kind() const override { return QStringLiteral("CenterContainer"); }
  QSizeF minimum_size() const override;
  void layout_children() override;
};

// A container that draws its "panel" style and keeps children inside its margins.
class PanelContainer : public Container {
  Q_OBJECT

 public:
  // Replaces the PASS that Container's constructor has just set.
  PanelContainer() { set_mouse_filter(MouseFilter::STOP); }
  QString kind() const override { return QStringLiteral("PanelContainer"); }
  QSizeF minimum_size() const override;
  void layout_children() override;

 protected:
  void draw(Canvas& canvas) override;
};

// Scrolls one child by drag (touch or mouse) and wheel; clips it.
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
  void set_horizontal_mode(ScrollMode m) {
    _mode_h = m;
    update_minimum_size();
  }
  void set_vertical_mode(ScrollMode m) {
    _mode_v = m;
    update_minimum_size();
  }
  // Pixels a press must travel before it becomes a drag.
  double deadzone() const { return _deadzone; }
  // Stored as given, with no clamp and no new layout; set_wheel_step() does the same.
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
  Control* _content() const;
  QPointF _scroll;
  // Horizontal scrolling starts disabled and has to be turned on through set_horizontal_mode().
  ScrollMode _mode_h = ScrollMode::DISABLED;
  ScrollMode _mode_v = ScrollMode::AUTO;
  double _deadzone = 8;
  double _wheel_step = 60;
  // Kept apart from _dragging because a press counts as a drag only once it has travelled the dead
  // zone, 8 pixels by default.
  bool _pressing = false;
  bool _dragging = false;
  QPointF _press_at;
  QPointF _last_at;
};

}  // namespace zbk::rt

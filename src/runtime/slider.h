#pragma once
// A grabber dragged along a track, horizontal or vertical; the arrow keys, Home,
// End and the wheel step it.
#include "runtime/range.h"

namespace zbk::rt {

class Slider : public Range {
  Q_OBJECT
 public:
  explicit Slider(bool vertical = false) : _vertical(vertical) {
    set_focus_mode(FocusMode::ALL);
    set_mouse_filter(MouseFilter::STOP);
  }
  QString kind() const override { return _vertical ? QStringLiteral("VSlider") : QStringLiteral("HSlider"); }
  bool editable() const { return _editable; }
  void set_editable(bool e) { _editable = e; }
  bool is_dragging() const { return _dragging; }
  QSizeF minimum_size() const override;
  void gui_input(InputEvent& event) override;

 signals:
  void drag_started();
  void drag_ended(bool value_changed);

 protected:
  void draw(Canvas& c) override;

 private:
  double _grabber() const { return theme_constant(QStringLiteral("grabber_size"), 20); }
  double _ratio_at(QPointF p) const;
  bool _vertical;
  bool _editable = true;
  bool _dragging = false;
  double _drag_start_value = 0;
};

}  // namespace zbk::rt

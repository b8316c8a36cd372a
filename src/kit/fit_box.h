#pragma once
// A container that shrinks what does not fit: each visible child is scaled
// about its top-left corner (the runtime's Control scale) until its minimum
// size fits, but never below MIN_SCALE; what still does not fit overflows,
// clipped, and the wheel scrolls it into view (a landscape window is shorter
// than the phone a screen is drawn for). It expands in both directions.
#include "runtime/container.h"

namespace zbk::ui {

class FitBox : public rt::Container {
  Q_OBJECT

 public:
  static constexpr double MIN_SCALE = 0.72;

  FitBox();
  QString kind() const override { return QStringLiteral("FitBox"); }

  static constexpr double WHEEL_STEP = 60;

  QSizeF minimum_size() const override;
  void layout_children() override;
  void gui_input(rt::InputEvent& event) override;

  // How far the overflow is scrolled, in the box's pixels; 0 while everything fits.
  double scroll() const { return _scroll; }
  double max_scroll() const { return _overflow; }

 private:
  double _scroll = 0;
  double _overflow = 0;
};

}  // namespace zbk::ui

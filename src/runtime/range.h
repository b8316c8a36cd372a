#pragma once
// A value between bounds, snapped to a step: what sliders and progress bars share.
#include "runtime/control.h"

namespace zbk::rt {

class Range : public Control {
  Q_OBJECT
 public:
  double min_value() const { return _min; }
  double max_value() const { return _max; }
  double step() const { return _step; }
  double value() const { return _value; }
  void set_min(double v) {
    _min = v;
    set_value(_value);
  }
  void set_max(double v) {
    _max = v;
    set_value(_value);
  }
  void set_step(double s) {
    _step = s < 0 ? 0 : s;
    set_value(_value);
  }
  // Clamped to the range and snapped to the step; emits value_changed on a change.
  void set_value(double v);
  // Sets without emitting.
  void set_value_no_signal(double v);
  double ratio() const { return _max > _min ? (_value - _min) / (_max - _min) : 0.0; }
  void set_ratio(double r) { set_value(_min + (_max - _min) * r); }

 signals:
  void value_changed(double value);

 private:
  double _snap(double v) const;
  double _min = 0, _max = 100, _step = 1, _value = 0;
};

}  // namespace zbk::rt

/*
 * Clamps and snaps a value, and signals when the result differs.
 */
#include "runtime/range.h"

#include <algorithm>
#include <cmath>

namespace zbk::rt {

double Range::_snap(double v) const {
  v = std::clamp(v, _min, std::max(_min, _max));
  if (_step > 0) v = _min + std::round((v - _min) / _step) * _step;
  // Rounding can pass the maximum: in 0 to 11 by 3, 11 becomes 12.
  return std::clamp(v, _min, std::max(_min, _max));
}

void Range::set_value(double v) {
  v = _snap(v);
  if (v == _value) return;
  _value = v;
  queue_redraw();
  emit value_changed(v);
}

void Range::set_value_no_signal(double v) {
  _value = _snap(v);
  queue_redraw();
}

}  // namespace zbk::rt

#include "runtime/tweener.h"

#include <algorithm>

namespace zbk::rt {

namespace {
// Sums of frame steps drift by a few ulps; a deadline this close counts as reached.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

double Tweener::advance(double dt) {
  if (_done) return dt;
  _elapsed += dt;
  if (_elapsed + kTimeEpsilon < _delay) return -1.0;
  if (!_started) {
    _started = true;
    _curve = easing_curve(_trans, _ease);
    start();
  }
  const double total = _delay + duration();
  if (_elapsed + kTimeEpsilon >= total) {
    _elapsed = std::max(_elapsed, total);
    apply(1.0);
    _done = true;
    return std::max(0.0, _elapsed - total);
  }
  apply(fraction_eased());
  return -1.0;
}

double Tweener::fraction_eased() const {
  const double d = duration();
  if (d <= 0.0) return 1.0;
  const double t = (_elapsed - _delay) / d;
  if (t <= 0.0) return 0.0;
  if (t >= 1.0) return 1.0;
  return _curve.valueForProgress(t);
}

}  // namespace zbk::rt

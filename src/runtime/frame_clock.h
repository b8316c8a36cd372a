#pragma once
// Virtual frame time. Everything animated in the client reads this clock, never
// the wall clock, so tests step it by hand and the developer speed-up scales it.
#include <cstdint>

namespace zbk::rt {

class FrameClock {
 public:
  // Moves time by one frame of `real_dt` seconds and returns the scaled step.
  // Negative steps count as zero: virtual time never runs backwards.
  double advance(double real_dt);

  double time_scale() const { return _time_scale; }
  // A scale of 6 runs every scaled timer, tween and process step six times faster.
  void set_time_scale(double scale) { _time_scale = scale < 0.0 ? 0.0 : scale; }

  // Scaled seconds since the clock was made.
  double now() const { return _now; }
  // Unscaled seconds since the clock was made.
  double real_now() const { return _real_now; }
  int64_t now_ms() const { return static_cast<int64_t>(_now * 1000.0); }
  double last_dt() const { return _last_dt; }
  double last_real_dt() const { return _last_real_dt; }
  uint64_t frame() const { return _frame; }

 private:
  double _time_scale = 1.0;
  double _now = 0.0;
  double _real_now = 0.0;
  double _last_dt = 0.0;
  double _last_real_dt = 0.0;
  uint64_t _frame = 0;
};

}  // namespace zbk::rt

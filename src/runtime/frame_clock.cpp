/*
 * Advances real and scaled time together; a step counted as zero still adds a frame.
 */
#include "runtime/frame_clock.h"

namespace zbk::rt {

double FrameClock::advance(double real_dt) {
  if (!(real_dt > 0.0)) real_dt = 0.0;  // also catches NaN
  _last_real_dt = real_dt;
  _last_dt = real_dt * _time_scale;
  _real_now += real_dt;
  _now += _last_dt;
  ++_frame;
  return _last_dt;
}

}  // namespace zbk::rt

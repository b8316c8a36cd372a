/*
 * Reads real time: the monotonic values count from construction, while unix_time follows the
 * system's wall clock, which can jump when it is set.
 */
#include "core/clock.h"

#include <QDateTime>

namespace zbk {

SystemClock::SystemClock() { _timer.start(); }

int64_t SystemClock::monotonic_ms() const { return _timer.elapsed(); }

int64_t SystemClock::monotonic_us() const { return _timer.nsecsElapsed() / 1000; }

double SystemClock::unix_time() const { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

SystemClock* SystemClock::instance() {
  static SystemClock clock;
  return &clock;
}

}  // namespace zbk

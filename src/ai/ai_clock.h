#pragma once
// The monotonic microsecond clock that bounds the computer player's thinking
// (planner deadline, slices of the awaitable choice); tests replace it.
#include <cstdint>

namespace zbk {

class AIClock {
 public:
  virtual ~AIClock() = default;
  virtual int64_t now_us() const = 0;
  // The process's steady clock.
  static const AIClock* system();
};

}  // namespace zbk

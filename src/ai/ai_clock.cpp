/*
 * Supplies the process-wide clock as one static object, built on the first call and shared by
 * every later caller.
 */
#include "ai/ai_clock.h"

#include <chrono>

namespace zbk {

namespace {
class SteadyClock final : public AIClock {
 public:
  int64_t now_us() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};
}  // namespace

const AIClock* AIClock::system() {
  static const SteadyClock clock;
  return &clock;
}

}  // namespace zbk

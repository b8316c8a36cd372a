/*
 * Mixes the steady clock with a process-wide atomic call counter, so seeds drawn within one tick
 * still differ.
 */
#include "ai/ai_random.h"

#include <atomic>
#include <chrono>

namespace zbk {

uint64_t AIRandom::clock_seed() {
  static std::atomic<uint64_t> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint64_t>(now) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
}

}  // namespace zbk

#include "game/view/view_random.h"

#include <QDateTime>
#include <atomic>
#include <numbers>

namespace zbk {

std::shared_ptr<ViewRandom> ViewRandom::unseeded() {
  // Generators made in the same millisecond still differ.
  static std::atomic<uint64_t> made{0};
  const uint64_t seed = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 0x100000001B3ull + made++;
  return std::make_shared<ViewRandom>(seed);
}

double ViewRandom::angle() {
  return uniform(0.0, 2.0 * std::numbers::pi);
}

}  // namespace zbk

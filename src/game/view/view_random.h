#pragma once
// The uniform generator of the match view's cosmetic nodes (splitmix64). A
// node takes the generator of its creator, so a seeded test or gallery scene
// draws the same particles every run; one made without a seed starts from the
// clock.
#include <QtGlobal>
#include <cstdint>
#include <memory>

namespace zbk {

class ViewRandom {
 public:
  explicit ViewRandom(uint64_t seed) : _state(seed) {}
  // A fresh generator seeded from the clock (for creators that pass none).
  static std::shared_ptr<ViewRandom> unseeded();
  // The given generator, or a fresh unseeded one when null.
  static std::shared_ptr<ViewRandom> or_new(std::shared_ptr<ViewRandom> rng) {
    return rng ? std::move(rng) : unseeded();
  }

  uint64_t next() {
    uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform real in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1.0p-53); }
  // A uniform angle in [0, 2 pi).
  double angle();

 private:
  uint64_t _state;
};

}  // namespace zbk

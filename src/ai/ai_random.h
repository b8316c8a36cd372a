#pragma once
// The computer player's own uniform generator (splitmix64): seeded per
// instance, so a seeded test or self-play run replays exactly.
#include <cstdint>

namespace zbk {

class AIRandom {
 public:
  explicit AIRandom(uint64_t seed = 1) : _state(seed) {}
  // A seed from the clock, different for instances made in the same tick.
  static uint64_t clock_seed();

  uint64_t next() {
    uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform real in [lo, hi].
  double uniform(double lo, double hi) { return lo + (hi - lo) * ((next() >> 11) * 0x1.0p-53); }
  // Uniform integer in [0, n), n > 0.
  int below(int n) { return static_cast<int>(((next() >> 32) * static_cast<uint64_t>(n)) >> 32); }

 private:
  uint64_t _state;
};

}  // namespace zbk

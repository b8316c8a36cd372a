#pragma once
// The one generator behind every chance the bots take: think times, names,
// dressing, funding ids and table talk. Seeded once, so a test replays a
// whole bot's life; production seeds it from the system's entropy. None of
// its draws guards a secret.
#include <QList>
#include <QString>
#include <cstdint>
#include <random>
#include <utility>

namespace zbk::server {

class BotRandom {
 public:
  explicit BotRandom(uint64_t seed = std::random_device{}()) : _gen(seed) {}
  void seed(uint64_t s) { _gen.seed(s); }

  uint64_t next() { return _gen(); }
  // Uniform integer in [lo, hi], bounds inclusive; lo when hi < lo.
  int64_t range(int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int64_t>(lo, hi)(_gen);
  }
  // Uniform integer in [0, n); 0 when n < 1.
  int below(int n) { return n < 1 ? 0 : static_cast<int>(range(0, n - 1)); }
  // True with probability p.
  bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(_gen) < p; }
  // `digits` lower-case hexadecimal digits.
  QString hex(int digits) {
    static const char* HEX = "0123456789abcdef";
    QString out;
    out.reserve(digits);
    for (int i = 0; i < digits; ++i) out.append(QLatin1Char(HEX[below(16)]));
    return out;
  }
  template <class T>
  void shuffle(QList<T>& list) {
    for (qsizetype i = list.size() - 1; i > 0; --i) std::swap(list[i], list[range(0, i)]);
  }

 private:
  std::mt19937_64 _gen;
};

}  // namespace zbk::server

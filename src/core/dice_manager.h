#pragma once
// Dice of one match: a seeded generator offline, the operating system's
// cryptographic source in competitive matches, or a queue of forced values
// (tutorial, replays, debugging).
#include <QString>
#include <cstdint>
#include <deque>
#include <vector>

namespace zbk {

// A small generator whose whole state is one 64-bit number, so a restored
// offline match continues the very same sequence (splitmix64).
class SeededRandom {
 public:
  explicit SeededRandom(int64_t seed = 1) { set_seed(seed); }
  void set_seed(int64_t seed) {
    _seed = seed;
    _state = static_cast<uint64_t>(seed);
  }
  int64_t seed() const { return _seed; }
  int64_t state() const { return static_cast<int64_t>(_state); }
  void set_state(int64_t state) { _state = static_cast<uint64_t>(state); }
  uint64_t next();
  // Uniform in [lo, hi], without modulo bias.
  int uniform(int lo, int hi);

 private:
  int64_t _seed = 1;
  uint64_t _state = 1;
};

class DiceManager {
 public:
  // A seed of 0 takes 8 bytes of the cryptographic source.
  explicit DiceManager(int64_t seed = 0, bool allow_forced = true);

  bool allow_forced() const { return _allow_forced; }
  void set_allow_forced(bool allow) { _allow_forced = allow; }

  void force(const std::vector<int>& values);
  const std::deque<int>& forced() const { return _forced; }
  void clear_forced() { _forced.clear(); }
  std::vector<int> roll(int count);

  SeededRandom& rng() { return _rng; }
  // Seed and state as decimal text, for checkpoints.
  QString seed_text() const { return QString::number(_rng.seed()); }
  QString state_text() const { return QString::number(_rng.state()); }
  bool set_seed_text(const QString& text);
  bool set_state_text(const QString& text);

  static int crypto_die();
  static int64_t crypto_seed();

 private:
  SeededRandom _rng;
  std::deque<int> _forced;
  bool _allow_forced = true;
};

}  // namespace zbk

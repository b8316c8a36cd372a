/*
 * Produces dice values from forced numbers, a seeded generator or the system's random source. The
 * allow-forced flag picks the path: when set, the forced queue is used up first and the seeded
 * generator supplies the rest; when clear, every die comes from the system source.
 */
#include "core/dice_manager.h"

#include <QRandomGenerator>
#include <QtDebug>
#include <algorithm>
#include <cstring>

namespace zbk {

uint64_t SeededRandom::next() {
  uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Needs hi >= lo. For 1 to 6 the span is 6 and the top four 64-bit values are redrawn, leaving an
// exact multiple of 6. A redraw advances the state too.
int SeededRandom::uniform(int lo, int hi) {
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  const uint64_t limit = UINT64_MAX - (UINT64_MAX % span + 1) % span;  // largest multiple of span, minus 1
  uint64_t x = next();
  while (x > limit) x = next();
  return lo + static_cast<int>(x % span);
}

DiceManager::DiceManager(int64_t seed, bool allow_forced) : _allow_forced(allow_forced) {
  _rng.set_seed(seed != 0 ? seed : crypto_seed());
}

int64_t DiceManager::crypto_seed() {
  unsigned char bytes[8];
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(QRandomGenerator::system()->generate() & 0xFF);
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];  // little-endian
  int64_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

int DiceManager::crypto_die() {
  unsigned int byte = QRandomGenerator::system()->generate() & 0xFF;
  while (byte >= 252) byte = QRandomGenerator::system()->generate() & 0xFF;  // 252 = 42 * 6: no bias
  // The highest accepted byte, 251, gives 251 % 6 + 1 = 6.
  return static_cast<int>(byte % 6) + 1;
}

void DiceManager::force(const std::vector<int>& values) {
  if (!_allow_forced) {
    qWarning("DiceManager: forced values refused (competitive)");
    return;
  }
  _forced.insert(_forced.end(), values.begin(), values.end());
}

std::vector<int> DiceManager::roll(int count) {
  std::vector<int> out;
  out.reserve(std::max(count, 0));
  for (int i = 0; i < count; ++i) {
    if (_allow_forced && !_forced.empty()) {
      // Forced values are clamped as they are used, not when queued, so a queued 9 rolls as 6.
      out.push_back(std::clamp(_forced.front(), 1, 6));
      _forced.pop_front();
    } else if (!_allow_forced) {
      out.push_back(crypto_die());
    } else {
      out.push_back(_rng.uniform(1, 6));
    }
  }
  return out;
}

// Seeding also resets the state, so a checkpoint must restore the seed first and the state second.
// Text that is not a number changes nothing.
bool DiceManager::set_seed_text(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  if (ok) _rng.set_seed(v);
  return ok;
}

bool DiceManager::set_state_text(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  if (ok) _rng.set_state(v);
  return ok;
}

}  // namespace zbk

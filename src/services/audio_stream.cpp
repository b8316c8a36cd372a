/*
 * A fixed ring of stereo float frames between one producer and one consumer, without locks. _head
 * and _tail are running frame counts that are not wrapped at the capacity: their difference is the
 * fill level, and the modulo finds the slot. push moves only _tail, pop and clear only _head.
 */
#include "services/audio_stream.h"

#include <algorithm>

namespace zbk {

AudioStream::AudioStream(int capacity_frames, int sample_rate)
    : _capacity(std::max(capacity_frames, 1)),
      _rate(std::max(sample_rate, 1)),
      _buf(static_cast<size_t>(2 * _capacity), 0.0f) {}

int AudioStream::available() const {
  return static_cast<int>(_tail.load(std::memory_order_acquire) - _head.load(std::memory_order_acquire));
}

int AudioStream::push(const float* frames, int count) {
  const uint64_t t = _tail.load(std::memory_order_relaxed);
  const uint64_t h = _head.load(std::memory_order_acquire);
  // With capacity 4, tail 6 and head 3, one frame fits and lands in slot 2; the rest is dropped
  // and the caller learns it from the result.
  const int n = std::min(count, _capacity - static_cast<int>(t - h));
  for (int i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(2 * ((t + static_cast<uint64_t>(i)) % static_cast<uint64_t>(_capacity)));
    _buf[at] = frames[2 * i];
    _buf[at + 1] = frames[2 * i + 1];
  }
  // Released after the copy, so pop sees the new count only with its samples in place.
  _tail.store(t + static_cast<uint64_t>(std::max(n, 0)), std::memory_order_release);
  return std::max(n, 0);
}

int AudioStream::pop(float* out, int max_frames) {
  const uint64_t h = _head.load(std::memory_order_relaxed);
  const uint64_t t = _tail.load(std::memory_order_acquire);
  const int n = std::min(max_frames, static_cast<int>(t - h));
  for (int i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(2 * ((h + static_cast<uint64_t>(i)) % static_cast<uint64_t>(_capacity)));
    out[2 * i] = _buf[at];
    out[2 * i + 1] = _buf[at + 1];
  }
  // Only now may push reuse these slots.
  _head.store(h + static_cast<uint64_t>(std::max(n, 0)), std::memory_order_release);
  return std::max(n, 0);
}

void AudioStream::clear() {
  // Moves _head as pop does, so it belongs to the consumer's side.
  _head.store(_tail.load(std::memory_order_acquire), std::memory_order_release);
}

std::vector<float> AudioStream::peek() const {
  const uint64_t h = _head.load(std::memory_order_acquire);
  const uint64_t t = _tail.load(std::memory_order_acquire);
  std::vector<float> out;
  out.reserve(static_cast<size_t>(2 * (t - h)));
  for (uint64_t i = h; i < t; ++i) {
    const size_t at = static_cast<size_t>(2 * (i % static_cast<uint64_t>(_capacity)));
    out.push_back(_buf[at]);
    out.push_back(_buf[at + 1]);
  }
  return out;
}

}  // namespace zbk

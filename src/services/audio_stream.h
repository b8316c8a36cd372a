#pragma once
// A queue of stereo float frames between the main loop and the audio side:
// one side pushes, the other pops, neither locks or allocates after it is
// made. The mixer plays one as a voice that never ends (silence while it runs
// dry) and fills one from a bus for a capture; the table voice feeds the first
// kind and drains the second.
#include <atomic>
#include <cstdint>
#include <vector>

namespace zbk {

class AudioStream {
 public:
  // Holds up to `capacity_frames` frames of `sample_rate` frames a second.
  AudioStream(int capacity_frames, int sample_rate);

  int capacity() const { return _capacity; }
  int sample_rate() const { return _rate; }

  // Producer side: appends up to `frames` interleaved frames; answers how many fitted.
  int push(const float* frames, int count);
  int room() const { return _capacity - available(); }

  // Consumer side: takes up to `max_frames` frames, oldest first.
  int pop(float* out, int max_frames);
  int available() const;
  // Drops everything waiting.
  void clear();
  // A copy of what waits, oldest first, without taking it. Meant for the side
  // that pushes while nothing pops (tests and tools).
  std::vector<float> peek() const;

 private:
  const int _capacity;
  const int _rate;
  std::vector<float> _buf;  // 2 × capacity
  std::atomic<uint64_t> _head{0}, _tail{0};
};

}  // namespace zbk

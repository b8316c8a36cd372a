#pragma once
// Time is injected: logic takes monotonic milliseconds and unix seconds from a
// Clock, and tests replace it with a ManualClock they step by hand.
#include <QElapsedTimer>
#include <cstdint>

namespace zbk {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds since an arbitrary start.
  virtual int64_t monotonic_ms() const = 0;
  // The same clock in microseconds, for timing samples.
  virtual int64_t monotonic_us() const { return monotonic_ms() * 1000; }
  // Wall clock, unix seconds with a fraction.
  virtual double unix_time() const = 0;
};

class SystemClock final : public Clock {
 public:
  SystemClock();
  int64_t monotonic_ms() const override;
  int64_t monotonic_us() const override;
  double unix_time() const override;
  static SystemClock* instance();

 private:
  QElapsedTimer _timer;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t start_ms = 1000, double start_unix = 1767225600.0)
      : _ms(start_ms), _unix(start_unix) {}
  int64_t monotonic_ms() const override { return _ms; }
  double unix_time() const override { return _unix; }
  // Moves both clocks forward together.
  void advance_ms(int64_t ms) {
    _ms += ms;
    _unix += static_cast<double>(ms) / 1000.0;
  }
  void set_unix(double t) { _unix = t; }

 private:
  int64_t _ms;
  double _unix;
};

}  // namespace zbk

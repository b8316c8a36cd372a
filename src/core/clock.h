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
  // With a read step, every read moves the monotonic clock on by it, as a busy frame would see
  // real time pass while it works.
  int64_t monotonic_ms() const override {
    const int64_t now = _ms;
    if (_read_step_ms != 0) _ms += _read_step_ms;
    return now;
  }
  double unix_time() const override { return _unix; }
  void set_read_step_ms(int64_t ms) { _read_step_ms = ms; }
  // Moves both clocks forward together.
  void advance_ms(int64_t ms) {
    _ms += ms;
    _unix += static_cast<double>(ms) / 1000.0;
  }
  void set_unix(double t) { _unix = t; }

 private:
  mutable int64_t _ms;
  double _unix;
  int64_t _read_step_ms = 0;
};

}  // namespace zbk

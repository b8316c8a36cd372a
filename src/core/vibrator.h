#pragma once
// The device's vibration motor, as the feedback code sees it. Only phones
// have one; the desktop build answers that it cannot vibrate. A pulse may be
// asked for ahead of time: the motor's owner starts it after `delay_ms`.
#include <vector>

namespace zbk {

class Vibrator {
 public:
  virtual ~Vibrator() = default;
  virtual bool can_vibrate() const = 0;
  // Vibrates for `ms` at `amplitude` (0..1), `delay_ms` from now.
  virtual void vibrate(int delay_ms, int ms, double amplitude) = 0;
};

class DesktopVibrator final : public Vibrator {
 public:
  bool can_vibrate() const override { return false; }
  void vibrate(int, int, double) override {}
};

// Keeps every pulse instead of vibrating (tests, the sound tool); it claims a
// motor so the whole path runs.
class RecordingVibrator final : public Vibrator {
 public:
  struct Pulse {
    int at_ms;
    int ms;
    double amplitude;
  };
  bool can_vibrate() const override { return true; }
  void vibrate(int delay_ms, int ms, double amplitude) override { pulses.push_back({delay_ms, ms, amplitude}); }
  std::vector<Pulse> pulses;
};

}  // namespace zbk

#pragma once
// One step of a tween: it waits out its delay, then advances over its duration
// along its easing curve.
#include <QEasingCurve>

#include "runtime/easing.h"

namespace zbk::rt {

class Tweener {
 public:
  virtual ~Tweener() = default;
  Tweener& set_trans(Trans t) {
    _trans = t;
    return *this;
  }
  Tweener& set_ease(Ease e) {
    _ease = e;
    return *this;
  }
  Tweener& set_delay(double d) {
    _delay = d < 0 ? 0 : d;
    return *this;
  }

 protected:
  friend class Tween;
  // Called when its step begins.
  virtual void start() {}
  // Called before each further loop of the tween.
  virtual void rewind() {}
  // Advances by dt; returns the time left over once finished (negative while running).
  double advance(double dt);
  virtual double duration() const { return 0.0; }
  virtual void apply(double eased) = 0;
  virtual bool target_gone() const { return false; }
  double fraction_eased() const;
  Trans _trans = Trans::LINEAR;
  Ease _ease = Ease::IN_OUT;
  QEasingCurve _curve;
  double _delay = 0.0;
  double _elapsed = 0.0;
  bool _started = false;
  bool _done = false;
};

}  // namespace zbk::rt

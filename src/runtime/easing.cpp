/*
 * Maps a transition family and an ease to a Qt curve and samples it.
 */
#include "runtime/easing.h"

namespace zbk::rt {

QEasingCurve easing_curve(Trans trans, Ease ease) {
  using T = QEasingCurve::Type;
  // An ease other than IN or OUT takes the in-out variant.
  auto pick = [ease](T in, T out, T in_out) { return ease == Ease::IN ? in : ease == Ease::OUT ? out : in_out; };
  switch (trans) {
    case Trans::LINEAR:
      return QEasingCurve(QEasingCurve::Linear);
    case Trans::SINE:
      return QEasingCurve(pick(T::InSine, T::OutSine, T::InOutSine));
    case Trans::QUAD:
      return QEasingCurve(pick(T::InQuad, T::OutQuad, T::InOutQuad));
    case Trans::CUBIC:
      return QEasingCurve(pick(T::InCubic, T::OutCubic, T::InOutCubic));
    case Trans::EXPO:
      return QEasingCurve(pick(T::InExpo, T::OutExpo, T::InOutExpo));
    case Trans::BACK:
      return QEasingCurve(pick(T::InBack, T::OutBack, T::InOutBack));
    case Trans::BOUNCE:
      return QEasingCurve(pick(T::InBounce, T::OutBounce, T::InOutBounce));
    case Trans::ELASTIC:
      return QEasingCurve(pick(T::InElastic, T::OutElastic, T::InOutElastic));
  }
  return QEasingCurve(QEasingCurve::Linear);
}

double ease_value(Trans trans, Ease ease, double t) {
  // Progress outside 0..1 is held to the ends, so t = 1.2 gives exactly 1. Between the ends, BACK
  // and ELASTIC can pass below 0 or above 1.
  if (t <= 0.0) return 0.0;
  if (t >= 1.0) return 1.0;
  return easing_curve(trans, ease).valueForProgress(t);
}

}  // namespace zbk::rt

#pragma once
// Easing curves of tweens, on QEasingCurve: a transition family and the end it
// eases.
#include <QEasingCurve>

namespace zbk::rt {

enum class Trans { LINEAR, SINE, QUAD, CUBIC, EXPO, BACK, BOUNCE, ELASTIC };
enum class Ease { IN, OUT, IN_OUT };

QEasingCurve easing_curve(Trans trans, Ease ease);
// The eased fraction at t in 0..1; exactly 0 and 1 at the ends.
double ease_value(Trans trans, Ease ease, double t);

}  // namespace zbk::rt

#pragma once
// The sparkle frame of a reward card: a pulsing pale-gold rim and rising,
// twinkling dots (more of them at a higher effects quality). It takes no
// input and advances only while visible.
#include <vector>

#include "runtime/control.h"

namespace zbk::ui {

class RewardSparkles final : public rt::Control {
  Q_OBJECT

 public:
  struct Dot {
    double x = 0;      // 0..1 of the width
    double y = 0;      // 0..1 of the height
    double speed = 0;  // heights per second
    double phase = 0;
    double size = 2;
  };
  RewardSparkles();
  QString kind() const override { return QStringLiteral("RewardSparkles"); }
  // floor(18 x effects scale) + 4.
  static int dot_count(double effects_scale);
  const std::vector<Dot>& dots() const { return _dots; }
  double time() const { return _t; }
  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  std::vector<Dot> _dots;
  double _t = 0;
};

}  // namespace zbk::ui

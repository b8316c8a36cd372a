#pragma once
// The rolling die of the dice preview: a press rolls it for 0.9 s, two
// easing-out turns, and it lands on its target face with the skin's burst and
// the landing sound. One roll at a time: a press while it rolls is ignored.
#include "game/screen/perspective_die.h"

namespace zbk {

class PreviewDie : public PerspectiveDie {
  Q_OBJECT

 public:
  static constexpr double ROLL_SECONDS = 0.9;

  explicit PreviewDie(std::shared_ptr<ViewRandom> rng = nullptr);
  QString kind() const override { return QStringLiteral("PreviewDie"); }

  int target = 1;

  void start();
  double elapsed() const { return _elapsed; }

  void process(double dt) override;

 signals:
  void landed();

 private:
  double _elapsed = 0;
};

}  // namespace zbk

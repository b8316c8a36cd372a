#pragma once
// The veil shown while new remote content is applied: a near-black violet
// cover with a turning gold arc and "Atualizando…". It takes every press, key
// and button so nothing reaches the screens below, and it leaves at once when
// a match is running (a match never waits behind it).
#include "runtime/control.h"

namespace zbk {

class GameConfig;

class ContentUpdateOverlay : public rt::Control {
  Q_OBJECT

 public:
  static constexpr int DEPTH = 4095;
  static constexpr double ARC_TURN = 0.76;  // of a full turn
  static constexpr double ARC_RADIUS = 28;
  static constexpr double ARC_WIDTH = 5;

  // `config` tells whether a match runs; the process-wide one when null.
  explicit ContentUpdateOverlay(GameConfig* config = nullptr);
  QString kind() const override { return QStringLiteral("ContentUpdateOverlay"); }

  double angle = 0.0;  // radians of the spinner

  void process(double dt) override;
  void input(rt::InputEvent& event) override;

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  GameConfig* _config;
};

}  // namespace zbk

#pragma once
// The background of the match screen (and of menu screens that ask for it):
// the design layer's background for the stage when one is set; else a
// vertical blend of the board skin's two background colours (or the stage's
// design colours and image), the skin's image or the player's menu art, or a
// faint disc and diamond lattice. It takes no input and redraws when resized
// and when the skins change.
#include "runtime/control.h"

namespace zbk::ui {

class GradientBg : public rt::Control {
  Q_OBJECT

 public:
  static constexpr int BANDS = 24;
  static constexpr double LATTICE_X = 64;
  static constexpr double LATTICE_Y = 32;

  GradientBg();
  QString kind() const override { return QStringLiteral("GradientBg"); }

  // Whether the faint diamond lattice is drawn.
  bool pattern = true;

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;
};

}  // namespace zbk::ui

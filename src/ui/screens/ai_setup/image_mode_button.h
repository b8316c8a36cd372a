#pragma once
// A picture card of the training choice: a flat button that draws its
// picture fitted inside its rectangle, breathing gently, darker while held,
// and shrinking and springing back when pressed.
#include <QImage>

#include "runtime/base_button.h"
#include "runtime/tween.h"

namespace zbk {

class ImageModeButton : public rt::BaseButton {
  Q_OBJECT

 public:
  static constexpr double PRESS_SCALE = 0.94;
  static constexpr double HELD_SHADE = 0.85;

  explicit ImageModeButton(const QImage& picture = QImage());
  QString kind() const override { return QStringLiteral("ImageModeButton"); }

  QImage picture;
  double press_scale = 1.0;  // tweened by a press
  double _t = 0;

  // The breathing factor at a time: 1 + 0.015 sin(2.2 t).
  static double breath(double t);
  // The picture's rectangle: fitted, centred, scaled by the breath and the press.
  QRectF picture_rect() const;
  bool popping() const { return _pop && _pop->is_running(); }

  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  void _pop_now();
  rt::TweenRef _pop;
};

}  // namespace zbk

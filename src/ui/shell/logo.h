#pragma once
// The game's logo on the home menu: the design image of the menu's logo slot
// when one is set, else the drawn title (ZEM over BRIK, a faint cross in the
// player colours, two turning dice and the subtitle), bobbing gently. It
// advances its clock and redraws every frame.
#include "runtime/control.h"

namespace zbk {

class Logo : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double ASPECT = 1024.0 / 384.0;

  Logo();
  QString kind() const override { return QStringLiteral("Logo"); }

  double _t = 0;  // seconds since creation

  // The largest rectangle of the logo's aspect that fits `area`, centred.
  static QRectF logo_area(const QSizeF& area);
  // The title sizes at a scale ("design.menu.logo_scale").
  static int zem_size(double scale) { return static_cast<int>(44 * scale); }
  static int brik_size(double scale) { return static_cast<int>(76 * scale); }

  void process(double dt) override;

 protected:
  void draw(rt::Canvas& canvas) override;
};

}  // namespace zbk

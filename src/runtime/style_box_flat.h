#pragma once
// A flat box: fill, a radius per corner, a border width per side, a shadow and
// margins that grow the drawn box beyond its rectangle.
#include <QColor>
#include <QPointF>

#include "runtime/style_box.h"

namespace zbk::rt {

class StyleBoxFlat final : public StyleBox {
 public:
  QColor bg_color = QColor(153, 153, 153);
  bool draw_center = true;
  double corner_radius[4] = {0, 0, 0, 0};  // by Corner
  double border_width[4] = {0, 0, 0, 0};   // by Side
  QColor border_color = QColor(204, 204, 204);
  QColor shadow_color = QColor(0, 0, 0, 153);
  double shadow_size = 0;
  QPointF shadow_offset;
  bool anti_aliased = true;
  // Grows the drawn box beyond the given rectangle (layout unaffected).
  double expand_margin[4] = {0, 0, 0, 0};

  void set_corner_radius_all(double r) {
    for (double& c : corner_radius) c = r;
  }
  void set_border_width_all(double w) {
    for (double& b : border_width) b = w;
  }
  void set_expand_margin_all(double m) {
    for (double& e : expand_margin) e = m;
  }

  void draw(Canvas& canvas, const QRectF& rect) const override;
  std::shared_ptr<StyleBox> clone() const override { return std::make_shared<StyleBoxFlat>(*this); }
  const char* kind() const override { return "StyleBoxFlat"; }

 protected:
  double default_margin(Side s) const override { return border_width[s]; }
};

}  // namespace zbk::rt

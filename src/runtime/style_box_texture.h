#pragma once
// A nine-patch texture: the margins of the texture keep their size; edges and
// centre stretch or tile to fill.
#include <QColor>
#include <QImage>

#include "runtime/style_box.h"

namespace zbk::rt {

class StyleBoxTexture final : public StyleBox {
 public:
  enum class AxisMode { STRETCH, TILE };
  QImage texture;
  QRectF region;                            // empty: the whole texture
  double texture_margin[4] = {0, 0, 0, 0};  // by Side, in texture pixels
  double expand_margin[4] = {0, 0, 0, 0};
  AxisMode axis_h = AxisMode::STRETCH;
  AxisMode axis_v = AxisMode::STRETCH;
  QColor modulate = Qt::white;
  bool draw_center = true;

  void set_texture_margin_all(double m) {
    for (double& t : texture_margin) t = m;
  }
  void draw(Canvas& canvas, const QRectF& rect) const override;
  std::shared_ptr<StyleBox> clone() const override { return std::make_shared<StyleBoxTexture>(*this); }
  const char* kind() const override { return "StyleBoxTexture"; }

 protected:
  double default_margin(Side s) const override { return texture_margin[s]; }
};

}  // namespace zbk::rt

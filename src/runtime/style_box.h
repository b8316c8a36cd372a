#pragma once
// Box styles: flat (fill, per-corner radius, per-side borders, shadow, content
// margins), nine-patch texture, and empty. Shared by drawing code and themes.
#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <memory>

namespace zbk::rt {

class Canvas;

enum Side { SIDE_LEFT = 0, SIDE_TOP = 1, SIDE_RIGHT = 2, SIDE_BOTTOM = 3 };
enum Corner { CORNER_TOP_LEFT = 0, CORNER_TOP_RIGHT = 1, CORNER_BOTTOM_RIGHT = 2, CORNER_BOTTOM_LEFT = 3 };

class StyleBox {
 public:
  virtual ~StyleBox() = default;
  virtual void draw(Canvas& canvas, const QRectF& rect) const = 0;
  virtual std::shared_ptr<StyleBox> clone() const = 0;
  virtual const char* kind() const = 0;
  // Smallest size that holds the margins.
  virtual QSizeF minimum_size() const;

  // Space between the box's edge and its content, per side (-1: the style's own default).
  double content_margin(Side s) const;
  void set_content_margin(Side s, double v) { _content[s] = v; }
  void set_content_margin_all(double v) {
    for (double& m : _content) m = v;
  }
  QMarginsF content_margins() const;
  QRectF content_rect(const QRectF& r) const { return r.marginsRemoved(content_margins()); }

 protected:
  virtual double default_margin(Side) const { return 0.0; }
  double _content[4] = {-1, -1, -1, -1};
};
using StyleBoxRef = std::shared_ptr<StyleBox>;

class StyleBoxEmpty final : public StyleBox {
 public:
  void draw(Canvas&, const QRectF&) const override {}
  std::shared_ptr<StyleBox> clone() const override { return std::make_shared<StyleBoxEmpty>(*this); }
  const char* kind() const override { return "StyleBoxEmpty"; }
};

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

// Nine-patch: the margins of the texture keep their size; edges and centre stretch
// (or tile) to fill.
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

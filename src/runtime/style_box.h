#pragma once
// Box styles, shared by drawing code and themes: the base every style shares
// (drawing into a rectangle, content margins per side) and the side and corner
// indices used with them.
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <memory>

#include "runtime/forward.h"

namespace zbk::rt {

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

}  // namespace zbk::rt

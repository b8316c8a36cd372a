#pragma once
// Many anti-aliased arcs, rings and discs gathered as coloured triangles and
// handed to a canvas in one submission. Edges are softened by a 1 px fringe
// whose outer vertices are fully transparent, so no multisampling is needed;
// the player card builds one of these every frame for its turn ring.
#include <QColor>
#include <QPointF>
#include <vector>

#include "runtime/canvas.h"

namespace zbk::ui {

class BatchDraw {
 public:
  // Width of the transparent fringe on every soft edge.
  static constexpr double FEATHER = 1.0;

  // No triangle since the last flush.
  bool is_empty() const { return _indices.empty(); }

  // A band `w` wide centred on the circle of radius `r`, from `a0` to `a1`
  // (radians, y down), blending from `col0` to `col1`; an unset (invalid)
  // `col1` means `col0` all along. Ends are cut straight along the spoke.
  // `segments` <= 0 picks about one per 6 px of arc length, 3..96.
  void arc(QPointF center, double r, double a0, double a1, double w, const QColor& col0, const QColor& col1 = QColor(),
           int segments = -1);
  void ring(QPointF center, double r, double w, const QColor& col, int segments = -1);
  // `segments` <= 0 picks 1.2 per px of radius, 8..64.
  void disc(QPointF center, double r, const QColor& col, int segments = -1);
  // Everything collected as one indexed triangle call, then empty again.
  void flush(rt::Canvas& canvas);

  static int arc_segments(double r, double a0, double a1);
  static int disc_segments(double r);

  const std::vector<QPointF>& points() const { return _points; }
  const std::vector<QColor>& colors() const { return _colors; }
  const std::vector<int>& indices() const { return _indices; }

 private:
  std::vector<QPointF> _points;
  std::vector<QColor> _colors;
  std::vector<int> _indices;
};

}  // namespace zbk::ui

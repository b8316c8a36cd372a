/*
 * Shapes are tessellated into three lists that grow until flush hands them to the canvas and
 * empties them. Each shape notes the current point count first and offsets its indices by it, so
 * arcs and discs can follow one another in one batch. Points and colours are pushed in pairs,
 * which keeps them the same length.
 */
#include "kit/batch_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/color.h"

namespace zbk::ui {

namespace {

QPointF on_circle(QPointF center, double angle, double r) {
  return center + QPointF(std::cos(angle) * r, std::sin(angle) * r);
}

}  // namespace

// The quotient is truncated before the clamp: a full circle of radius 50 gives 314.2 / 6, so 52
// segments, while radius 100 stops at the cap of 96.
int BatchDraw::arc_segments(double r, double a0, double a1) {
  // Tiny radii still get a few segments so the band keeps its shape.
  return std::clamp(static_cast<int>(std::abs(a1 - a0) * std::max(r, 4.0) / 6.0), 3, 96);
}

int BatchDraw::disc_segments(double r) {
  return std::clamp(static_cast<int>(1.2 * r), 8, 64);
}

void BatchDraw::arc(QPointF center, double r, double a0, double a1, double w, const QColor& col0, const QColor& col1,
                    int segments) {
  const QColor end = col1.isValid() ? col1 : col0;
  const int n = segments > 0 ? segments : arc_segments(r, a0, a1);
  const double ri = std::max(0.0, r - w / 2), ro = r + w / 2;
  // Radii run from inside to outside: r = 10 and w = 4 give 7, 8, 12, 13. The loop below makes the
  // first and last transparent.
  const double radii[4] = {std::max(0.0, ri - FEATHER), ri, ro, ro + FEATHER};
  const int first = static_cast<int>(_points.size());
  _points.reserve(_points.size() + 4 * (n + 1));
  _colors.reserve(_colors.size() + 4 * (n + 1));
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double angle = a0 + (a1 - a0) * t;
    const QColor c = rt::mixed(col0, end, t);
    for (int k = 0; k < 4; ++k) {
      _points.push_back(on_circle(center, angle, radii[k]));
      _colors.push_back(k == 0 || k == 3 ? rt::with_alpha(c, 0.0) : c);
    }
  }
  _indices.reserve(_indices.size() + 18 * n);
  for (int i = 0; i < n; ++i) {
    // Spoke i owns four consecutive points, so b is the same radius on the next spoke; three quads
    // join the two spokes.
    const int a = first + 4 * i, b = a + 4;
    for (int k = 0; k < 3; ++k) {
      _indices.insert(_indices.end(), {a + k, b + k, a + k + 1, a + k + 1, b + k, b + k + 1});
    }
  }
}

void BatchDraw::ring(QPointF center, double r, double w, const QColor& col, int segments) {
  arc(center, r, 0.0, 2 * std::numbers::pi, w, col, col, segments);
}

void BatchDraw::disc(QPointF center, double r, const QColor& col, int segments) {
  const int n = segments > 0 ? segments : disc_segments(r);
  const int centre = static_cast<int>(_points.size());
  _points.push_back(center);
  _colors.push_back(col);
  const QColor fringe = rt::with_alpha(col, 0.0);
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * i / n;
    _points.push_back(on_circle(center, angle, r));
    _colors.push_back(col);
    _points.push_back(on_circle(center, angle, r + FEATHER));
    _colors.push_back(fringe);
  }
  for (int i = 0; i < n; ++i) {
    // The last wedge wraps to the first rim pair, so no closing pair is stored.
    const int j = (i + 1) % n;
    const int a = centre + 1 + 2 * i, b = centre + 1 + 2 * j;
    _indices.insert(_indices.end(), {centre, a, b, a, a + 1, b, b, a + 1, b + 1});
  }
}

void BatchDraw::flush(rt::Canvas& canvas) {
  if (_indices.empty()) return;
  canvas.draw_triangles(_points, _colors, _indices);
  _points = {};
  _colors = {};
  _indices = {};
}

}  // namespace zbk::ui

#pragma once
// Outlines the drawn emoji and gifts share, in the art's own units.
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zbk::ui {

// An ellipse of `n` points, turned by `turn` radians about its centre.
inline std::vector<QPointF> ellipse_points(QPointF centre, double rx, double ry, double turn, int n) {
  std::vector<QPointF> out;
  out.reserve(static_cast<size_t>(std::max(0, n)));
  const double cs = std::cos(turn), sn = std::sin(turn);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979323846 * i / n;
    const double x = rx * std::cos(a), y = ry * std::sin(a);
    out.emplace_back(centre.x() + x * cs - y * sn, centre.y() + x * sn + y * cs);
  }
  return out;
}

}  // namespace zbk::ui

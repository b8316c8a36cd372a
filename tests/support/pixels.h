#pragma once
// Counting the pixels of a rendered picture near a colour, for tests that probe
// what a scene drew.
#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace zbk::test {

// Pixels of `rect` whose summed channel distance to `c` is at most `tolerance`.
inline int pixels_near(const QImage& img, const QRect& rect, QColor c, int tolerance = 40) {
  int n = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= tolerance)
        ++n;
    }
  }
  return n;
}

}  // namespace zbk::test

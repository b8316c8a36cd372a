#pragma once
// Frosted glass under an element: what is painted below it so far is read back,
// downscaled, blurred and drawn through a rounded rectangle before the element's
// own drawing, with a colour laid over it.
#include <QColor>
#include <QRectF>

namespace zbk::rt {

struct Backdrop {
  double blur = 0.0;       // radius in units; 0: no backdrop
  double downscale = 4.0;  // read at 1/downscale of the device's pixels (cheaper, softer)
  double corner_radius = 0.0;
  QColor tint = Qt::transparent;  // laid over the blurred backdrop
  QRectF rect;                    // in the element's space; empty: its own rectangle

  bool enabled() const { return blur > 0.0; }
};

}  // namespace zbk::rt

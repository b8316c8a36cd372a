#pragma once
// The kit's one way to make a rounded, anti-aliased flat box: the widget kit's
// boxes and the design layer's progress bar share it, so both look alike.
#include <QColor>

#include "runtime/style_box_flat.h"

namespace zbk {

// Fill `bg`, every corner `radius`. A border of `border_width` on all sides in
// `border`; a `lip` above 0 draws a bottom border of that width in `border`
// instead (a darker edge under the face). Content margins 18 left and right,
// 10 top and bottom.
rt::StyleBoxFlat flat_box(const QColor& bg, double radius = 18, const QColor& border = Qt::transparent,
                          double border_width = 0, double lip = 0);

}  // namespace zbk

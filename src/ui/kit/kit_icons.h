#pragma once
// Interim: where the kit draws a vector icon until the icon set is in.
#include <QColor>
#include <QPointF>
#include <QString>

#include "runtime/canvas.h"
#include "runtime/canvas_item.h"

namespace zbk::ui::kit_icons {

inline void draw(rt::CanvasItem&, rt::Canvas&, const QString&, QPointF, double, const QColor&) {}

}  // namespace zbk::ui::kit_icons

/*
 * Defines the two translucent colours that rt::rgba builds and writes a shadow level into a style
 * in place, changing its shadow size, colour and offset alone.
 */
#include "kit/design_tokens.h"

#include "runtime/color.h"

namespace zbk::ui {

const QColor DesignTokens::PANEL_EDGE = rt::rgba(1, 1, 1, 0.07);
const QColor DesignTokens::SPECULAR = rt::rgba(1, 1, 1, 0.55);

rt::StyleBoxFlat& DesignTokens::elevate(rt::StyleBoxFlat& style, int level) {
  const Elevation& e = level >= 0 && level < static_cast<int>(ELEVATION.size()) ? ELEVATION[level] : ELEVATION[0];
  style.shadow_size = e.size;
  style.shadow_color = rt::rgba(0, 0, 0, e.alpha);
  style.shadow_offset = QPointF(0, e.offset);
  return style;
}

}  // namespace zbk::ui

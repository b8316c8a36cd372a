/*
 * Resolves each side's content margin, with negative stored values falling back to the style's
 * default and an explicit 0 kept, and adds opposite sides into the minimum size.
 */
#include "runtime/style_box.h"

namespace zbk::rt {

double StyleBox::content_margin(Side s) const {
  return _content[s] >= 0 ? _content[s] : default_margin(s);
}

QMarginsF StyleBox::content_margins() const {
  return QMarginsF(content_margin(SIDE_LEFT), content_margin(SIDE_TOP), content_margin(SIDE_RIGHT),
                   content_margin(SIDE_BOTTOM));
}

QSizeF StyleBox::minimum_size() const {
  return QSizeF(content_margin(SIDE_LEFT) + content_margin(SIDE_RIGHT),
                content_margin(SIDE_TOP) + content_margin(SIDE_BOTTOM));
}

}  // namespace zbk::rt

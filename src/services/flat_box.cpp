/*
 * Builds a rounded flat style box from a fill and an optional border or lip.
 */
#include "services/flat_box.h"

namespace zbk {

rt::StyleBoxFlat flat_box(const QColor& bg, double radius, const QColor& border, double border_width, double lip) {
  rt::StyleBoxFlat box;
  box.bg_color = bg;
  box.set_corner_radius_all(radius);
  box.set_border_width_all(0);
  box.anti_aliased = true;
  if (border_width > 0) {
    box.border_color = border;
    box.set_border_width_all(border_width);
  }
  // Follows the border so that it replaces only the bottom width: border 2 with lip 5 leaves 2 on
  // the other sides.
  if (lip > 0) {
    box.border_color = border;
    box.border_width[rt::SIDE_BOTTOM] = lip;
  }
  box.set_content_margin(rt::SIDE_LEFT, 18);
  box.set_content_margin(rt::SIDE_RIGHT, 18);
  box.set_content_margin(rt::SIDE_TOP, 10);
  box.set_content_margin(rt::SIDE_BOTTOM, 10);
  return box;
}

}  // namespace zbk

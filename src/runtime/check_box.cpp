/*
 * Turns a button into a toggle and paints its indicator, from theme icons or, without them, as a
 * bordered box with a tick. indicator_size and draw_indicator choose between icon and drawn box
 * separately, so a theme should supply both icons at one size.
 */
#include "runtime/check_box.h"

#include <algorithm>
#include <cmath>

#include "runtime/color.h"
#include "runtime/style_box_flat.h"

namespace zbk::rt {

CheckBox::CheckBox(const QString& text) : Button(text) {
  set_toggle_mode(true);
  set_alignment(HAlign::LEFT);
}

QSizeF CheckBox::indicator_size() const {
  if (auto icon = theme_icon(QStringLiteral("checked"))) return icon->size();
  // Follows the font: size 16 gives 17.6, rounded to 18.
  const double s = std::round(theme_font_size() * 1.1);
  return QSizeF(s, s);
}

void CheckBox::draw_indicator(Canvas& c, const QRectF& a) {
  const bool on = is_pressed();
  if (auto icon = theme_icon(on ? QStringLiteral("checked") : QStringLiteral("unchecked"))) {
    c.draw_texture(*icon, a.topLeft());
    return;
  }
  StyleBoxFlat box;
  box.bg_color = rgba(0, 0, 0, 0.25);
  box.set_corner_radius_all(a.width() * 0.18);
  box.set_border_width_all(2);
  box.border_color = theme_color(QStringLiteral("font_color"), Qt::white);
  box.draw(c, a);
  if (on) {
    const QColor tick = theme_color(QStringLiteral("check_color"), Qt::white);
    // The points are fractions of the area, so the tick scales with it. Its stroke is 2.52 at
    // width 18 and stays at 2 below about 14.3.
    c.draw_polyline({QPointF(a.left() + a.width() * 0.22, a.top() + a.height() * 0.5),
                     QPointF(a.left() + a.width() * 0.42, a.top() + a.height() * 0.7),
                     QPointF(a.left() + a.width() * 0.78, a.top() + a.height() * 0.3)},
                    tick, std::max(2.0, a.width() * 0.14), true);
  }
}

}  // namespace zbk::rt

/*
 * Turns a button into a toggle and paints its indicator as a switch, from theme icons or, without
 * them, as a rounded track with a white knob at one end.
 */
#include "runtime/check_button.h"

#include <cmath>

#include "runtime/style_box_flat.h"

namespace zbk::rt {

CheckButton::CheckButton(const QString& text) : Button(text) {
  set_toggle_mode(true);
  set_alignment(HAlign::LEFT);
}

QSizeF CheckButton::indicator_size() const {
  if (auto icon = theme_icon(QStringLiteral("switch_on"))) return icon->size();
  const double h = std::round(theme_font_size() * 1.1);
  // Font size 16 gives a height of 18 and a width of 32.4, rounded to 32.
  return QSizeF(std::round(h * 1.8), h);
}

void CheckButton::draw_indicator(Canvas& c, const QRectF& a) {
  const bool on = is_pressed();
  if (auto icon = theme_icon(on ? QStringLiteral("switch_on") : QStringLiteral("switch_off"))) {
    c.draw_texture(*icon, a.topLeft());
    return;
  }
  StyleBoxFlat track;
  track.bg_color = on ? theme_color(QStringLiteral("switch_on_color"), QColor(0xf6, 0xc4, 0x45))
                      : theme_color(QStringLiteral("switch_off_color"), QColor(0x25, 0x32, 0x5c));
  track.set_corner_radius_all(a.height() / 2);
  track.draw(c, a);
  // The knob stays 3 units inside the track and shares its centre with the rounded end: at 32x18
  // the radius is 6 and the centre lies 9 from either end.
  const double r = a.height() / 2 - 3;
  const double cx = on ? a.right() - a.height() / 2 : a.left() + a.height() / 2;
  c.draw_circle(QPointF(cx, a.center().y()), r, Qt::white, true, -1, true);
}

}  // namespace zbk::rt

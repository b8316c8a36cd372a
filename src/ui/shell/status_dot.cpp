/*
 * Paints a round light from three filled circles centred on the control, and asks for a redraw
 * each time the setter changes its colour.
 */
#include "ui/shell/status_dot.h"

#include "runtime/canvas.h"

namespace zbk {

StatusDot::StatusDot() {
  set_custom_minimum_size(QSizeF(18, 18));
  set_size_flags_vertical(SIZE_SHRINK_CENTER);
  set_mouse_filter(MouseFilter::IGNORE);
}

void StatusDot::set_color(const QColor& c) {
  color = c;
  queue_redraw();
}

void StatusDot::draw(rt::Canvas& canvas) {
  const QPointF c(size().width() / 2.0, size().height() / 2.0);
  QColor halo = color;
  // Only this copy turns translucent; the dot keeps the colour's own alpha.
  halo.setAlphaF(0.25);
  canvas.draw_circle(c, 9, halo, true, -1, true);
  canvas.draw_circle(c, 6.5, color, true, -1, true);
  canvas.draw_circle(c + QPointF(-2, -2), 2.2, QColor(255, 255, 255, 140), true, -1, true);
}

}  // namespace zbk

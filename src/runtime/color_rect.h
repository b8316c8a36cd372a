/*
 * Paints its whole item rectangle in one colour, and reports that rectangle as opaque only when
 * the colour is.
 */
#pragma once
// A rectangle filled with one colour.
#include "runtime/control.h"

namespace zbk::rt {

class ColorRect : public Control {
  Q_OBJECT
 public:
  explicit ColorRect(const QColor& c = Qt::white) : _color(c) {}
  QString kind() const override { return QStringLiteral("ColorRect"); }
  QColor color() const { return _color; }
  // Alpha 254 already yields an empty rectangle, since what lies behind still shows through.
  QRectF opaque_rect() const override { return _color.alpha() == 255 ? item_rect() : QRectF(); }
  void set_color(const QColor& c) {
    _color = c;
    queue_redraw();
  }

 protected:
  void draw(Canvas& c) override { c.draw_rect(item_rect(), _color); }

 private:
  QColor _color;
};

}  // namespace zbk::rt

/*
 * Routes each drawing call either through the visual editor or straight to the canvas, with the
 * same arguments apart from the element and canvas the editor also needs. The route is chosen
 * once, when the pen is built, so a pen serves one draw pass and only borrows its element and
 * canvas. Ellipses are turned into point lists first: the filled one goes through the polygon call
 * and its route, while the ring always goes directly to the canvas.
 */
#include "game/view/design_pen.h"

#include <cmath>
#include <numbers>

#include "services/visual_editor.h"

namespace zbk {

DesignPen::DesignPen(rt::CanvasItem& element, rt::Canvas& canvas)
    : _element(element), _canvas(canvas), _editor(VisualEditor::instance()) {
  if (_editor) _editor->begin_drawing(element);
}

void DesignPen::disc(QPointF centre, double radius, const QColor& ink) {
  if (radius <= 0) return;
  if (_editor) {
    _editor->draw_circle(_element, _canvas, centre, radius, ink, true, -1, true);
  } else {
    _canvas.draw_circle(centre, radius, ink, true, -1, true);
  }
}

void DesignPen::polygon(const std::vector<QPointF>& points, const QColor& ink) {
  // Fewer than three points enclose no area, so neither route is called.
  if (points.size() < 3) return;
  if (_editor) {
    _editor->draw_polygon(_element, _canvas, points, ink);
  } else {
    _canvas.draw_colored_polygon(points, ink);
  }
}

void DesignPen::rect(const QRectF& r, const QColor& ink) {
  if (_editor) {
    _editor->draw_rect(_element, _canvas, r, ink);
  } else {
    _canvas.draw_rect(r, ink);
  }
}

void DesignPen::box(const rt::StyleBox& b, const QRectF& r) {
  if (_editor) {
    _editor->draw_box(_element, _canvas, b, r);
  } else {
    _canvas.draw_style_box(b, r);
  }
}

void DesignPen::image(const QImage& img, const QRectF& r, const QColor& tint) {
  if (img.isNull()) return;
  if (_editor) {
    _editor->draw_image(_element, _canvas, img, r, false, tint);
  } else {
    _canvas.draw_texture_rect(img, r, false, tint);
  }
}

void DesignPen::image_region(const QImage& img, const QRectF& r, const QRectF& source, const QColor& tint) {
  if (img.isNull()) return;
  if (_editor) {
    _editor->draw_image_region(_element, _canvas, img, r, source, tint);
  } else {
    _canvas.draw_texture_rect_region(img, r, source, tint);
  }
}

void DesignPen::text(const QFont& font, QPointF baseline, const QString& t, int size, const QColor& ink) {
  if (_editor) {
    _editor->draw_text(_element, _canvas, font, baseline, t, rt::HAlign::LEFT, -1, size, ink);
  } else {
    _canvas.draw_string(font, baseline, t, rt::HAlign::LEFT, -1, size, ink);
  }
}

void DesignPen::set_transform(QPointF origin, double rotation, QSizeF scale) {
  if (_editor) {
    _editor->set_draw_transform(_element, _canvas, origin, rotation, scale);
  } else {
    _canvas.set_transform(origin, rotation, scale);
  }
}

void DesignPen::ellipse(QPointF centre, double rx, double ry, const QColor& ink, int points) {
  // A radius of zero or less would give a collapsed or mirrored outline, so nothing is drawn.
  if (rx <= 0 || ry <= 0) return;
  polygon(ellipse_points(centre, rx, ry, points), ink);
}

void DesignPen::ellipse_ring(QPointF centre, double rx, double ry, const QColor& ink, double width, int segments) {
  if (rx <= 0 || ry <= 0) return;
  _canvas.draw_polyline(ellipse_points(centre, rx, ry, segments), ink, width, true, true);
}

std::vector<QPointF> DesignPen::ellipse_points(QPointF centre, double rx, double ry, int n) {
  std::vector<QPointF> pts;
  pts.reserve(n);
  for (int i = 0; i < n; ++i) {
    // Dividing by n leaves out the closing point: n = 4 gives 0, 90, 180 and 270 degrees, and 360
    // is not repeated. With n = 0 the loop does not run and the list is empty.
    const double a = 2.0 * std::numbers::pi * i / n;
    pts.emplace_back(centre.x() + rx * std::cos(a), centre.y() + ry * std::sin(a));
  }
  return pts;
}

std::vector<QPointF> DesignPen::arc_points(QPointF centre, double radius, double from, double to, int segments) {
  std::vector<QPointF> pts;
  pts.reserve(segments + 1);
  for (int i = 0; i <= segments; ++i) {
    // Segments must be at least 1, as it is the divisor. From 0 to pi in 4 segments gives 0, 45,
    // 90, 135 and 180 degrees; a `to` below `from` walks the arc the other way.
    const double a = from + (to - from) * i / segments;
    pts.emplace_back(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
  }
  return pts;
}

}  // namespace zbk

/*
 * Routes each drawing call to the VisualEditor or, when there is none, to the canvas. The editor
 * is looked up once, in the constructor, so a pen keeps the same route for its whole life. A draw
 * pass calls begin() first and then the shapes. Gradients, lines and arcs ask _shape() for their
 * overrides and are then drawn on the canvas directly.
 */
#include "game/view/board_pen.h"

#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "runtime/color.h"
#include "services/flat_box.h"
#include "services/visual_editor.h"

namespace zbk {

namespace {

// Opacity multiplies the alpha the colour already has: alpha 0.8 at opacity 0.5 gives 0.4. Without
// an override the opacity is 1 and the colour comes back unchanged.
QColor faded(const QColor& c, const QJsonObject& v) {
  const double o = VisualEditor::number(v, QStringLiteral("opacity"), 1, 0, 1);
  return o >= 1.0 ? c : rt::with_alpha(c, c.alphaF() * o);
}

}  // namespace

// The pen keeps references to the element and the canvas, so it must not outlive the draw pass it
// was made for.
BoardPen::BoardPen(rt::CanvasItem& element, rt::Canvas& canvas)
    : _element(element), _canvas(canvas), _editor(VisualEditor::instance()) {}

void BoardPen::begin() {
  if (_editor) _editor->begin_drawing(_element);
}

QJsonObject BoardPen::values(const QString& part) const {
  return _editor ? _editor->values(&_element, part) : QJsonObject();
}

DrawnRegion* BoardPen::register_part(const QString& part, const QString& label, const QRectF& rect,
                                     const QStringList& properties) const {
  return _editor ? _editor->register_part(_element, part, label, rect, properties) : nullptr;
}

void BoardPen::transform(QPointF origin, double rotation) {
  if (_editor) {
    _editor->set_draw_transform(_element, _canvas, origin, rotation);
  } else {
    _canvas.set_transform(origin, rotation);
  }
}

// Asking for the part id takes the next number, so each shape must call this exactly once. A
// hidden shape still uses up its number, which keeps the numbers of the shapes after it steady.
// Without an editor, v stays empty and the caller's own values apply.
bool BoardPen::_shape(const QString& base, QJsonObject& v) {
  if (!_editor) return true;
  v = _editor->values(&_element, _editor->part_id(_element, base));
  return !v.value(QStringLiteral("hidden")).toBool(false);
}

void BoardPen::fill_rect(const QRectF& rect, const QColor& color) {
  if (_editor) {
    _editor->draw_rect(_element, _canvas, rect, color, true);
  } else {
    _canvas.draw_rect(rect, color, true);
  }
}

void BoardPen::stroke_rect(const QRectF& rect, const QColor& color, double width) {
  if (_editor) {
    _editor->draw_rect(_element, _canvas, rect, color, false, width, true);
  } else {
    _canvas.draw_rect(rect, color, false, width, true);
  }
}

void BoardPen::fill_circle(QPointF centre, double radius, const QColor& color) {
  if (_editor) {
    _editor->draw_circle(_element, _canvas, centre, radius, color, true, -1, true);
  } else {
    _canvas.draw_circle(centre, radius, color, true, -1, true);
  }
}

void BoardPen::fill_box(const QRectF& rect, const QColor& color, double radius) {
  const rt::StyleBoxFlat box = flat_box(color, radius);
  if (_editor) {
    _editor->draw_box(_element, _canvas, box, rect);
  } else {
    _canvas.draw_style_box(box, rect);
  }
}

void BoardPen::fill_polygon(const std::vector<QPointF>& points, const QColor& color) {
  if (_editor) {
    _editor->draw_polygon(_element, _canvas, points, color);
  } else if (!points.empty()) {
    _canvas.draw_colored_polygon(points, color);
  }
}

void BoardPen::sheen(const QRectF& rect, const QColor& light, const QColor& shade, double alpha) {
  QJsonObject v;
  if (!_shape(QStringLiteral("sheen"), v)) return;
  const QColor mid = rt::mixed(light, shade, 0.5);
  const auto at = [&](const QColor& c) { return faded(rt::with_alpha(c, alpha), v); };
  // Corners and colours are matched by position, clockwise from the top left, so both lists must
  // keep the same order. With alpha 0.3 and an opacity override of 0.5, each corner is drawn at
  // 0.15.
  _canvas.draw_polygon({rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()},
                       {at(light), at(mid), at(shade), at(mid)});
}

void BoardPen::line(QPointF a, QPointF b, const QColor& color, double width) {
  QJsonObject v;
  if (!_shape(QStringLiteral("line"), v)) return;
  // The colour and width passed in are fallbacks for the part's overrides.
  _canvas.draw_line(a, b, faded(VisualEditor::colour(v, QStringLiteral("border_color"), color), v),
                    VisualEditor::number(v, QStringLiteral("border_width"), width, 0, 40), true);
}

void BoardPen::polyline(const std::vector<QPointF>& points, const QColor& color, double width, bool closed) {
  QJsonObject v;
  // Polylines share the base name "line" with single lines and so share their numbering. Changing
  // the order in which the two are drawn would move existing overrides to other shapes.
  if (!_shape(QStringLiteral("line"), v)) return;
  _canvas.draw_polyline(points, faded(VisualEditor::colour(v, QStringLiteral("border_color"), color), v),
                        VisualEditor::number(v, QStringLiteral("border_width"), width, 0, 40), true, closed);
}

void BoardPen::arc(QPointF centre, double radius, double start, double end, int point_count, const QColor& color,
                   double width) {
  QJsonObject v;
  if (!_shape(QStringLiteral("arc"), v)) return;
  _canvas.draw_arc(centre, radius, start, end, point_count,
                   faded(VisualEditor::colour(v, QStringLiteral("border_color"), color), v),
                   VisualEditor::number(v, QStringLiteral("border_width"), width, 0, 40), true);
}

void BoardPen::image(const QImage& image, const QRectF& rect, const QColor& tint) {
  if (_editor) {
    _editor->draw_image(_element, _canvas, image, rect, false, tint);
  } else {
    _canvas.draw_texture_rect(image, rect, false, tint);
  }
}

void BoardPen::text(const QFont& font, QPointF at, const QString& text, int size, const QColor& color) {
  if (_editor) {
    _editor->draw_text(_element, _canvas, font, at, text, rt::HAlign::LEFT, -1, size, color);
  } else {
    _canvas.draw_string(font, at, text, rt::HAlign::LEFT, -1, size, color);
  }
}

}  // namespace zbk

#pragma once
// One draw pass of a custom-drawn kit element through the design layer's
// wrappers, falling back to the canvas itself when no design layer exists
// (tools and tests without one). Begins the pass on construction.
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <vector>

#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "runtime/style_box.h"
#include "services/visual_editor.h"

namespace zbk::ui {

class WrappedPen {
 public:
  // `begin` false: a helper drawing inside a pass that its element began.
  WrappedPen(rt::CanvasItem& element, rt::Canvas& canvas, bool begin = true)
      : element(element), canvas(canvas), editor(VisualEditor::instance()) {
    if (editor && begin) editor->begin_drawing(element);
  }

  void rect(const QRectF& r, const QColor& ink, bool filled = true, double width = -1) {
    if (editor)
      editor->draw_rect(element, canvas, r, ink, filled, width, true);
    else
      canvas.draw_rect(r, ink, filled, width, true);
  }
  void circle(QPointF c, double radius, const QColor& ink, bool filled = true, double width = -1) {
    if (editor)
      editor->draw_circle(element, canvas, c, radius, ink, filled, width, true);
    else
      canvas.draw_circle(c, radius, ink, filled, width, true);
  }
  void box(const rt::StyleBox& style, const QRectF& r) {
    if (editor)
      editor->draw_box(element, canvas, style, r);
    else
      canvas.draw_style_box(style, r);
  }
  void polygon(const std::vector<QPointF>& points, const QColor& ink) {
    if (editor)
      editor->draw_polygon(element, canvas, points, ink);
    else
      canvas.draw_colored_polygon(points, ink);
  }
  void image_region(const QImage& image, const QRectF& r, const QRectF& source, const QColor& tint = Qt::white) {
    if (editor)
      editor->draw_image_region(element, canvas, image, r, source, tint);
    else
      canvas.draw_texture_rect_region(image, r, source, tint);
  }
  // The image scaled to cover `r`, centred (the overflow is cut).
  void image_cover(const QImage& image, const QRectF& r) {
    if (image.isNull() || r.isEmpty()) return;
    const double s = std::max(r.width() / image.width(), r.height() / image.height());
    const QSizeF src(r.width() / s, r.height() / s);
    image_region(image, r,
                 QRectF(QPointF((image.width() - src.width()) / 2, (image.height() - src.height()) / 2), src));
  }
  void rounded_image(const QImage& image, const QRectF& r, double radius) {
    if (editor) {
      editor->draw_rounded_image(element, canvas, image, r, radius);
      return;
    }
    const RoundedOutline o = VisualEditor::rounded_outline(r, image.size(), radius);
    std::vector<QColor> white(o.points.size(), Qt::white);
    canvas.draw_polygon(o.points, white, o.uvs, image);
  }
  void text(const QFont& font, QPointF at, const QString& text, rt::HAlign align, double width, int size,
            const QColor& ink, const QString& stable_part = QString()) {
    if (editor)
      editor->draw_text(element, canvas, font, at, text, align, width, size, ink, stable_part);
    else
      canvas.draw_string(font, at, text, align, width, size, ink);
  }
  // The text shrunk (down to 6 px) until it fits `width`.
  void fitted_text(const QFont& font, QPointF at, const QString& text, rt::HAlign align, double width, int size,
                   const QColor& ink) {
    if (editor) {
      editor->draw_text(element, canvas, font, at, text, align, width, size, ink, QString(), true);
      return;
    }
    while (size > 6 && rt::Canvas::string_size(font, text, size).width() > width) --size;
    canvas.draw_string(font, at, text, align, width, size, ink);
  }
  void outline(const QFont& font, QPointF at, const QString& text, rt::HAlign align, double width, int size,
               double outline_size, const QColor& ink) {
    if (editor)
      editor->draw_outline(element, canvas, font, at, text, align, width, size, outline_size, ink);
    else
      canvas.draw_string_outline(font, at, text, align, width, size, outline_size, ink);
  }

  // Shapes without a wrapper of their own are one fixed part each: skipped
  // when the part is hidden, registered for the inspector.
  void polyline(const QString& part, const std::vector<QPointF>& points, const QColor& ink, double width) {
    if (!own_points(part, points)) return;
    canvas.draw_polyline(points, ink, width, true);
  }
  void arc(const QString& part, QPointF c, double radius, double start, double end, int point_count, const QColor& ink,
           double width) {
    if (!own_part(part, QRectF(c - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)))) return;
    canvas.draw_arc(c, radius, start, end, point_count, ink, width, true);
  }

  // A part of one's own covering `bounds`: false when it is hidden, else
  // registered; the caller then draws it on the canvas.
  bool own_part(const QString& part, const QRectF& bounds) {
    if (!editor) return true;
    if (editor->values(&element, part).value(QStringLiteral("hidden")).toBool()) return false;
    editor->register_part(element, part, part, bounds, {QStringLiteral("hidden")});
    return true;
  }

  rt::CanvasItem& element;
  rt::Canvas& canvas;
  VisualEditor* editor;

 private:
  bool own_points(const QString& part, const std::vector<QPointF>& points) {
    QRectF bounds;
    for (QPointF p : points) bounds |= QRectF(p, QSizeF(0.01, 0.01));
    return own_part(part, bounds);
  }
};

}  // namespace zbk::ui

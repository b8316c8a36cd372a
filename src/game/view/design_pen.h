#pragma once
// The match view's fills through the design layer's wrappers (so the
// inspector sees and may override them), straight onto the canvas when no
// design layer runs. Strokes, arcs and shaded polygons go to the canvas
// directly. Also the ellipse helpers the pieces and effects share.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <vector>

#include "runtime/canvas.h"
#include "runtime/canvas_item.h"

namespace zbk {

class VisualEditor;

class DesignPen {
 public:
  // Starts the element's draw pass with the design layer.
  DesignPen(rt::CanvasItem& element, rt::Canvas& canvas);

  rt::Canvas& canvas() { return _canvas; }
  VisualEditor* editor() const { return _editor; }

  void disc(QPointF centre, double radius, const QColor& ink);
  void polygon(const std::vector<QPointF>& points, const QColor& ink);
  void rect(const QRectF& rect, const QColor& ink);
  void box(const rt::StyleBox& box, const QRectF& rect);
  void image(const QImage& image, const QRectF& rect, const QColor& tint = Qt::white);
  void image_region(const QImage& image, const QRectF& rect, const QRectF& source, const QColor& tint = Qt::white);
  void text(const QFont& font, QPointF baseline, const QString& text, int size, const QColor& ink);
  // The transform of the calls that follow.
  void set_transform(QPointF origin, double rotation = 0.0, QSizeF scale = QSizeF(1, 1));

  // A filled ellipse as an n-point polygon.
  void ellipse(QPointF centre, double rx, double ry, const QColor& ink, int points = 20);
  // An antialiased ellipse outline of n segments, drawn directly.
  void ellipse_ring(QPointF centre, double rx, double ry, const QColor& ink, double width, int segments = 32);

  static std::vector<QPointF> ellipse_points(QPointF centre, double rx, double ry, int n);
  // Points of an arc, both ends included (n + 1 points for n segments).
  static std::vector<QPointF> arc_points(QPointF centre, double radius, double from, double to, int segments);

 private:
  rt::CanvasItem& _element;
  rt::Canvas& _canvas;
  VisualEditor* _editor;
};

}  // namespace zbk

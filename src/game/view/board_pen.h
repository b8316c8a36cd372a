#pragma once
// The board's drawing calls. Each goes through the design layer's wrappers
// when the process has one (so overrides of colour, size, visibility and text
// apply and the parts are numbered), and straight onto the canvas otherwise.
// The shapes the wrappers lack (a quadrilateral with a colour per corner,
// lines, arcs) follow the same part rules here: numbered, hidden, faded and
// recoloured by their own overrides.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace zbk {

namespace rt {
class Canvas;
class CanvasItem;
}  // namespace rt
class VisualEditor;
struct DrawnRegion;

class BoardPen {
 public:
  BoardPen(rt::CanvasItem& element, rt::Canvas& canvas);

  VisualEditor* editor() const { return _editor; }
  rt::Canvas& canvas() const { return _canvas; }
  // Starts the element's draw pass with the design layer.
  void begin();
  // The overrides of one of the element's named parts (none without a design layer).
  QJsonObject values(const QString& part) const;
  // Registers a named part with its rectangle (live preview only; null elsewhere).
  DrawnRegion* register_part(const QString& part, const QString& label, const QRectF& rect,
                             const QStringList& properties) const;
  // The calls that follow are turned about `origin` by `rotation` radians.
  void transform(QPointF origin = QPointF(), double rotation = 0.0);

  void fill_rect(const QRectF& rect, const QColor& color);
  void stroke_rect(const QRectF& rect, const QColor& color, double width);
  void fill_circle(QPointF centre, double radius, const QColor& color);
  // A rounded box of one colour, corners of `radius` pixels.
  void fill_box(const QRectF& rect, const QColor& color, double radius);
  void fill_polygon(const std::vector<QPointF>& points, const QColor& color);
  // The light colour at the top-left corner, their mean at the two others and
  // the shade at the bottom-right, all at `alpha`.
  void sheen(const QRectF& rect, const QColor& light, const QColor& shade, double alpha);
  void line(QPointF a, QPointF b, const QColor& color, double width);
  void polyline(const std::vector<QPointF>& points, const QColor& color, double width, bool closed);
  // `point_count` computed points from `start` to `end` (radians, y down).
  void arc(QPointF centre, double radius, double start, double end, int point_count, const QColor& color, double width);
  void image(const QImage& image, const QRectF& rect, const QColor& tint = Qt::white);
  // Text with its baseline starting at `at`.
  void text(const QFont& font, QPointF at, const QString& text, int size, const QColor& color);

 private:
  // The overrides of the next numbered part of `base`; false when it is hidden.
  bool _shape(const QString& base, QJsonObject& v);

  rt::CanvasItem& _element;
  rt::Canvas& _canvas;
  VisualEditor* _editor;
};

}  // namespace zbk

#pragma once
// What a Canvas records: one typed command per drawing call, with its parameters,
// the element-local transform it was drawn under and its bounding box in the
// element's space. Commands are plain data, so a consumer can cull, batch or hand
// them to another back end; CanvasPainter is the QPainter one.
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <variant>
#include <vector>

#include "runtime/image_scaling.h"

namespace zbk::rt {

// How a batch of quads meets what is under it: mixed by alpha, or added (light,
// sparks, glows).
enum class BlendMode { MIX, ADD };

// One quad of a batch: a texture region placed in a rectangle, turned round the
// rectangle's centre, times a colour (alpha included).
struct CanvasQuad {
  QRectF rect;
  QRectF source;  // texture pixels; empty: the whole texture
  QColor color = Qt::white;
  double rotation = 0.0;
};

namespace cmd {
struct FillRect {
  QRectF rect;
  QColor color;
};
struct StrokeRect {
  QRectF rect;
  QColor color;
  double width;
};
struct FillCircle {
  QPointF center;
  double radius;
  QColor color;
};
struct StrokeCircle {
  QPointF center;
  double radius;
  QColor color;
  double width;
};
struct Polyline {
  std::vector<QPointF> points;
  QColor color;
  double width;
  bool closed;
};
struct Polygon {
  std::vector<QPointF> points;
  QColor color;
};
struct TexturedPolygon {
  std::vector<QPointF> points;
  std::vector<QPointF> uvs;  // 0..1 of the texture
  QImage texture;
  QColor color;
  ImageFilter filter = ImageFilter::SMOOTH;
};
// Per-vertex colours (one for all when there is one), three indices a triangle;
// without indices every three points are a triangle.
struct Triangles {
  std::vector<QPointF> points;
  std::vector<QColor> colors;
  std::vector<int> indices;
};
struct FillPath {
  QPainterPath path;
  QColor color;
};
struct Image {
  QImage image;
  QRectF rect;
  QRectF source;  // empty: the whole image
  QColor tint;
  bool tile;
  ImageFilter filter = ImageFilter::SMOOTH;
};
struct Text {
  QFont font;  // sized
  QPointF at;  // baseline start
  QString text;
  QColor color;
  // Shaped once when recorded: the glyph runs and where their layout's origin sits.
  QList<QGlyphRun> runs;
  QPointF origin;
};
struct TextOutline {
  QFont font;
  QPointF at;
  QString text;
  QColor color;
  double outline;
  QPainterPath path;  // the glyphs' outlines at `at`
};
struct Quads {
  QImage texture;
  std::vector<CanvasQuad> quads;
  BlendMode blend;
};
}  // namespace cmd

// In the order of CanvasCommand::Params.
enum class CommandKind {
  FILL_RECT,
  STROKE_RECT,
  FILL_CIRCLE,
  STROKE_CIRCLE,
  POLYLINE,
  POLYGON,
  TEXTURED_POLYGON,
  TRIANGLES,
  FILL_PATH,
  IMAGE,
  TEXT,
  TEXT_OUTLINE,
  QUADS,
};

struct CanvasCommand {
  using Params = std::variant<cmd::FillRect, cmd::StrokeRect, cmd::FillCircle, cmd::StrokeCircle, cmd::Polyline,
                              cmd::Polygon, cmd::TexturedPolygon, cmd::Triangles, cmd::FillPath, cmd::Image, cmd::Text,
                              cmd::TextOutline, cmd::Quads>;
  Params params;
  QTransform local;  // element-local transform the call was made under
  QRectF bounds;     // what it may touch, in the element's space (local applied)
  bool antialiased = false;

  CommandKind kind() const { return static_cast<CommandKind>(params.index()); }
};

}  // namespace zbk::rt

#pragma once
// The drawing calls of the client. Inside an element's draw() each call is
// recorded as a typed command (CanvasCommand) with its bounding box, and painted
// at paint time by a consumer (CanvasPainter on QPainter), so modulate and
// transforms can change without drawing again and what is off screen is skipped;
// a Canvas made on a painter draws at once.
// Coordinates are the element's own pixels, y down; angles are radians from +x
// towards +y, so an arc from pi to 2 pi is the upper half.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <optional>
#include <vector>

#include "runtime/canvas_command.h"
#include "runtime/forward.h"
#include "runtime/image_scaling.h"

namespace zbk::rt {

enum class HAlign { LEFT, CENTER, RIGHT };

struct PaintContext {
  QPainter* painter = nullptr;
  QTransform base;  // element to device
  QColor modulate = Qt::white;
  bool plain = true;  // modulate is opaque white
  // The device area worth drawing (the target's rectangle and the clip's bounds);
  // commands whose bounds miss it are skipped. Empty: no culling.
  QRectF cull;
  // The painter's clip when it is this device rectangle, for fills that write
  // pixels themselves; unset with a clip of another shape.
  std::optional<QRectF> rect_clip;
  RenderStats* stats = nullptr;
};

class Canvas {
 public:
  // A recording canvas (what elements draw into).
  Canvas() = default;
  // Draws straight onto `painter`, whose current transform is the base.
  explicit Canvas(QPainter* painter, const QColor& modulate = Qt::white);

  void draw_circle(QPointF center, double radius, const QColor& color, bool filled = true, double width = -1.0,
                   bool antialiased = false);
  // An arc of `point_count` points from `start` to `end` (radians).
  void draw_arc(QPointF center, double radius, double start, double end, int point_count, const QColor& color,
                double width = -1.0, bool antialiased = false);
  // A filled band between two radii from `start` to `end`, `segments` pieces.
  void draw_ring(QPointF center, double inner, double outer, double start, double end, int segments,
                 const QColor& color, bool antialiased = false);
  void draw_line(QPointF a, QPointF b, const QColor& color, double width = -1.0, bool antialiased = false);
  void draw_polyline(const std::vector<QPointF>& points, const QColor& color, double width = -1.0,
                     bool antialiased = false, bool closed = false);
  void draw_rect(const QRectF& rect, const QColor& color, bool filled = true, double width = -1.0,
                 bool antialiased = false);
  // A polygon of one colour (or one colour per point), optionally textured with
  // texture coordinates in 0..1 of `texture`.
  void draw_polygon(const std::vector<QPointF>& points, const std::vector<QColor>& colors,
                    const std::vector<QPointF>& uvs = {}, const QImage& texture = QImage());
  void draw_colored_polygon(const std::vector<QPointF>& points, const QColor& color,
                            const std::vector<QPointF>& uvs = {}, const QImage& texture = QImage());
  // Triangles (three points each) with one colour per vertex, interpolated.
  void draw_triangles(const std::vector<QPointF>& points, const std::vector<QColor>& colors);
  // Indexed triangles: three indices into `points` each; one colour per point, or
  // one for all. Batched arcs and rings share their vertices this way.
  void draw_triangles(const std::vector<QPointF>& points, const std::vector<QColor>& colors,
                      const std::vector<int>& indices);
  // Textured quads in one call (sprite sheets, particles), mixed or added.
  void draw_quads(const QImage& texture, const std::vector<CanvasQuad>& quads, BlendMode blend = BlendMode::MIX);
  void fill_path(const QPainterPath& path, const QColor& color, bool antialiased = true);

  void draw_texture(const QImage& image, QPointF pos, const QColor& tint = Qt::white);
  void draw_texture_rect(const QImage& image, const QRectF& rect, bool tile = false, const QColor& tint = Qt::white,
                         bool transpose = false);
  void draw_texture_rect_region(const QImage& image, const QRectF& rect, const QRectF& source,
                                const QColor& tint = Qt::white, bool transpose = false, bool clip_to_source = true);

  // Text with its baseline at `pos`; with a width, aligned inside [pos.x, pos.x + width].
  void draw_string(const QFont& font, QPointF pos, const QString& text, HAlign align = HAlign::LEFT,
                   double width = -1.0, int font_size = 16, const QColor& color = Qt::white);
  void draw_string_outline(const QFont& font, QPointF pos, const QString& text, HAlign align = HAlign::LEFT,
                           double width = -1.0, int font_size = 16, double outline_size = 1.0,
                           const QColor& color = Qt::white);
  static QFont sized(const QFont& font, int font_size);
  // Advance width and line height of one line of text.
  static QSizeF string_size(const QFont& font, const QString& text, int font_size);
  static double ascent(const QFont& font, int font_size);
  static double descent(const QFont& font, int font_size);

  void draw_style_box(const StyleBox& box, const QRectF& rect);

  // Transform of the calls that follow, within the element.
  void set_transform(QPointF position, double rotation = 0.0, QSizeF scale = QSizeF(1, 1));
  void set_transform_matrix(const QTransform& t);
  void reset_transform() { set_transform_matrix(QTransform()); }
  const QTransform& transform() const { return _local; }
  // How the image calls that follow sample their image when scaled (textured
  // polygons included): smooth, or nearest for pixel art.
  void set_image_filter(ImageFilter f) { _filter = f; }
  ImageFilter image_filter() const { return _filter; }

  void clear() {
    _commands.clear();
    _bounds = QRectF();
  }
  bool empty() const { return _commands.empty(); }
  int op_count() const { return static_cast<int>(_commands.size()); }
  const std::vector<CanvasCommand>& commands() const { return _commands; }
  // What the recorded commands may touch, in the element's space.
  const QRectF& bounds() const { return _bounds; }
  // Paints the recording with the QPainter consumer.
  void replay(PaintContext& ctx) const;

  // The image times a colour, per channel (kept in a byte-bounded cache).
  static QImage tinted(const QImage& image, const QColor& tint, bool* made = nullptr);

 private:
  void push(CanvasCommand::Params params, const QRectF& local_bounds, bool antialiased);
  QTransform _local;
  ImageFilter _filter = ImageFilter::SMOOTH;
  std::vector<CanvasCommand> _commands;
  QRectF _bounds;
  PaintContext _immediate;
  bool _is_immediate = false;
};

}  // namespace zbk::rt

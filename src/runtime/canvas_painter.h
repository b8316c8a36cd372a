#pragma once
// The raster consumer of recorded canvas commands: paints them with QPainter,
// skipping those whose bounds miss the context's cull area. Tints go through
// painter opacity (alpha) and a byte-bounded cache of recoloured copies (colour);
// outlined text is stroked once per text, font, size, outline, colour and device
// scale, then drawn from the cache; triangles go through the span filler.
#include "runtime/canvas.h"

namespace zbk::rt {

class CanvasPainter {
 public:
  explicit CanvasPainter(PaintContext& ctx);
  ~CanvasPainter();

  // Every command of `canvas` that touches the cull area.
  void paint(const Canvas& canvas);
  // One command, culled like the rest.
  void paint(const CanvasCommand& command);

 private:
  QColor _mod(const QColor& c) const;
  void _begin(const QTransform& device, bool antialiased);
  void _image(const cmd::Image& c);
  void _textured_polygon(const cmd::TexturedPolygon& c);
  void _triangles(const cmd::Triangles& c, const QTransform& device);
  void _outline(const cmd::TextOutline& c, const QTransform& device);
  void _quads(const cmd::Quads& c, const QTransform& device);
  // The image times the colour's RGB (alpha left to opacity), from the cache.
  QImage _tinted_rgb(const QImage& image, const QColor& color);
  void _made_image();

  PaintContext& _ctx;
  QPainter* _p;
  qreal _opacity;
};

}  // namespace zbk::rt

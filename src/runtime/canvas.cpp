/*
 * Turns drawing calls into typed commands, each carrying its bounding box, the current local
 * transform and an antialiasing flag. A call checks its input, works out how far its ink may reach
 * in local coordinates and hands both to push(), which appends to the recording or, on a canvas
 * made on a painter, paints at once through CanvasPainter. Several shapes reduce to simpler ones:
 * arcs and lines become polylines, rings become filled paths, and polygons with differing vertex
 * colours become triangles. The transform and image filter are copied into commands as they are
 * made, so changing them affects only later calls.
 */
#include "runtime/canvas.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "runtime/canvas_painter.h"
#include "runtime/image_cache.h"
#include "runtime/style_box.h"
#include "runtime/text_runs.h"

namespace zbk::rt {

namespace {

// Spaces n points evenly in angle with both ends included: n = 3 from 0 to pi gives 0, pi/2 and
// pi. Below 2 the result is empty, since the step divides by n - 1.
std::vector<QPointF> arc_points(QPointF c, double r, double start, double end, int n) {
  std::vector<QPointF> pts;
  if (n < 2) return pts;
  pts.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = start + (end - start) * static_cast<double>(i) / static_cast<double>(n - 1);
    pts.emplace_back(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
  }
  return pts;
}

QRectF points_bounds(const std::vector<QPointF>& points) {
  if (points.empty()) return QRectF();
  double minx = points[0].x(), maxx = minx, miny = points[0].y(), maxy = miny;
  for (const QPointF& p : points) {
    minx = std::min(minx, p.x());
    maxx = std::max(maxx, p.x());
    miny = std::min(miny, p.y());
    maxy = std::max(maxy, p.y());
  }
  return QRectF(QPointF(minx, miny), QPointF(maxx, maxy));
}

// A stroke reaches half its width out, a mitred corner up to the miter limit (2).
QRectF stroked(const QRectF& r, double width) {
  // The default width of -1 adds no margin here, so the box stays as it is.
  const double m = std::max(width, 0.0);
  return r.adjusted(-m, -m, m, m);
}

// Where a line of text may put ink: its box from ascent to descent, the glyphs'
// own bounds, and a margin for fallback faces that reach further.
QRectF text_reach(const QFont& f, QPointF at, const QString& text) {
  const QFontMetricsF fm(f);
  const QRectF line(at.x(), at.y() - fm.ascent(), fm.horizontalAdvance(text), fm.ascent() + fm.descent());
  const QRectF ink = fm.boundingRect(text).translated(at);
  // A font sized in points reports a pixel size of -1, hence the fixed margin; at 16 pixels the
  // quarter also gives 4.
  const double m = f.pixelSize() > 0 ? f.pixelSize() * 0.25 : 4.0;
  return line.united(ink).adjusted(-m, -m, m, m);
}

}  // namespace

Canvas::Canvas(QPainter* painter, const QColor& modulate) : _is_immediate(true) {
  _immediate.painter = painter;
  _immediate.base = painter->transform();
  _immediate.modulate = modulate;
  _immediate.plain = modulate == QColor(Qt::white);
}

// Bounds are stored already mapped by the local transform, so a turned shape gets the upright box
// around it and all commands can be united in the element's space.
void Canvas::push(CanvasCommand::Params params, const QRectF& local_bounds, bool antialiased) {
  CanvasCommand c{std::move(params), _local, _local.mapRect(local_bounds), antialiased};
  if (_is_immediate) {
    // The save and restore keep any painter state the consumer changes from reaching the next
    // drawing.
    _immediate.painter->save();
    CanvasPainter(_immediate).paint(c);
    _immediate.painter->restore();
    return;
  }
  _bounds = _bounds.isNull() ? c.bounds : _bounds.united(c.bounds);
  _commands.push_back(std::move(c));
}

void Canvas::replay(PaintContext& ctx) const {
  CanvasPainter(ctx).paint(*this);
}

// A point meets these steps in reverse order: scaled, turned, then moved. With position (10, 0),
// rotation pi/2 and scale 2, the point (3, 0) goes to (6, 0), then (0, 6), then (10, 6).
void Canvas::set_transform(QPointF position, double rotation, QSizeF scale) {
  QTransform t;
  t.translate(position.x(), position.y());
  t.rotateRadians(rotation);
  t.scale(scale.width(), scale.height());
  _local = t;
}

void Canvas::set_transform_matrix(const QTransform& t) {
  _local = t;
}

void Canvas::draw_circle(QPointF center, double radius, const QColor& color, bool filled, double width,
                         bool antialiased) {
  const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
  if (filled)
    push(cmd::FillCircle{center, radius, color}, box, antialiased);
  else
    push(cmd::StrokeCircle{center, radius, color, width}, stroked(box, width), antialiased);
}

void Canvas::draw_arc(QPointF center, double radius, double start, double end, int point_count, const QColor& color,
                      double width, bool antialiased) {
  draw_polyline(arc_points(center, radius, start, end, point_count), color, width, antialiased);
}

void Canvas::draw_ring(QPointF center, double inner, double outer, double start, double end, int segments,
                       const QColor& color, bool antialiased) {
  // One segment already means two points per arc, so front() below is valid.
  if (segments < 1) return;
  auto out = arc_points(center, outer, start, end, segments + 1);
  auto in = arc_points(center, inner, start, end, segments + 1);
  QPainterPath path;
  path.moveTo(out.front());
  for (size_t i = 1; i < out.size(); ++i) path.lineTo(out[i]);
  // The inner arc is walked backwards so the outline runs round the band instead of crossing
  // itself. The unsigned index is tested before it is decremented, which ends the loop after 0.
  for (size_t i = in.size(); i-- > 0;) path.lineTo(in[i]);
  path.closeSubpath();
  fill_path(path, color, antialiased);
}

void Canvas::draw_line(QPointF a, QPointF b, const QColor& color, double width, bool antialiased) {
  draw_polyline({a, b}, color, width, antialiased);
}

void Canvas::draw_polyline(const std::vector<QPointF>& points, const QColor& color, double width, bool antialiased,
                           bool closed) {
  if (points.size() < 2) return;
  const QRectF box = stroked(points_bounds(points), width);
  push(cmd::Polyline{points, color, width, closed}, box, antialiased);
}

// A stroked rectangle is normalized before its box grows, because adding a margin to one with
// negative width would shrink it.
void Canvas::draw_rect(const QRectF& rect, const QColor& color, bool filled, double width, bool antialiased) {
  if (filled)
    push(cmd::FillRect{rect, color}, rect, antialiased);
  else
    push(cmd::StrokeRect{rect, color, width}, stroked(rect.normalized(), width), antialiased);
}

void Canvas::fill_path(const QPainterPath& path, const QColor& color, bool antialiased) {
  // The control points enclose the curve, so their box may be larger than the path but never cuts
  // it.
  push(cmd::FillPath{path, color}, path.controlPointRect(), antialiased);
}

void Canvas::draw_colored_polygon(const std::vector<QPointF>& points, const QColor& color,
                                  const std::vector<QPointF>& uvs, const QImage& texture) {
  draw_polygon(points, {color}, uvs, texture);
}

void Canvas::draw_polygon(const std::vector<QPointF>& points, const std::vector<QColor>& colors,
                          const std::vector<QPointF>& uvs, const QImage& texture) {
  if (points.size() < 3 || colors.empty()) return;
  // Equal colours, or fewer colours than points, fall through to the single-colour commands, which
  // use colors[0]; so does a textured polygon.
  const bool per_vertex = colors.size() >= points.size() &&
                          std::any_of(colors.begin(), colors.end(), [&](const QColor& c) { return c != colors[0]; });
  if (per_vertex && texture.isNull()) {
    // A fan of triangles; polygons drawn here are convex.
    std::vector<int> fan;
    fan.reserve((points.size() - 2) * 3);
    // Point 0 is shared by all triangles: four points give (0, 1, 2) and (0, 2, 3).
    for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) fan.insert(fan.end(), {0, i, i + 1});
    draw_triangles(points, std::vector<QColor>(colors.begin(), colors.begin() + points.size()), fan);
    return;
  }
  const QRectF box = points_bounds(points);
  if (!texture.isNull() && uvs.size() >= points.size())
    push(cmd::TexturedPolygon{points, uvs, texture, colors[0], _filter}, box, false);
  else
    push(cmd::Polygon{points, colors[0]}, box, false);
}

void Canvas::draw_triangles(const std::vector<QPointF>& points, const std::vector<QColor>& colors) {
  if (points.size() < 3 || colors.empty()) return;
  push(cmd::Triangles{points, colors, {}}, points_bounds(points), false);
}

void Canvas::draw_triangles(const std::vector<QPointF>& points, const std::vector<QColor>& colors,
                            const std::vector<int>& indices) {
  // Too few indices must stop here, since an empty list in the command means that every three
  // points form a triangle.
  if (points.size() < 3 || colors.empty() || indices.size() < 3) return;
  push(cmd::Triangles{points, colors, indices}, points_bounds(points), false);
}

void Canvas::draw_quads(const QImage& texture, const std::vector<CanvasQuad>& quads, BlendMode blend) {
  if (quads.empty()) return;
  QRectF box;
  for (const CanvasQuad& q : quads) {
    // A turned quad stays inside the circle through its corners.
    const double r = q.rotation == 0.0 ? 0.0 : std::hypot(q.rect.width(), q.rect.height()) / 2;
    // A turned quad of 30 by 40 has r = 25 and so a 50 by 50 box at any angle.
    const QRectF reach = q.rotation == 0.0 ? q.rect : QRectF(q.rect.center() - QPointF(r, r), QSizeF(2 * r, 2 * r));
    box = box.isNull() ? reach : box.united(reach);
  }
  push(cmd::Quads{texture, quads, blend}, box, true);
}

namespace {

// cacheKey() changes when the image is altered, so an edited picture does not find its old tint.
QByteArray tint_key(const QImage& image, const QColor& tint) {
  QByteArray key;
  const qint64 id = image.cacheKey();
  const quint64 rgba = tint.rgba64();
  key.append(reinterpret_cast<const char*>(&id), sizeof(id));
  key.append(reinterpret_cast<const char*>(&rgba), sizeof(rgba));
  return key;
}

}  // namespace

// Sets made to true only when this call computed the tint; a cache hit or an image returned as it
// came leaves it false.
QImage Canvas::tinted(const QImage& image, const QColor& tint, bool* made) {
  if (made) *made = false;
  if (image.isNull() || tint == QColor(Qt::white)) return image;
  ImageCache& cache = ImageCache::tints();
  const QByteArray key = tint_key(image, tint);
  if (const QImage* hit = cache.find(key)) return *hit;
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const float tr = tint.redF(), tg = tint.greenF(), tb = tint.blueF(), ta = tint.alphaF();
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb v = line[x];
      // The pixels are premultiplied, so the colour channels are scaled by the tint's alpha as
      // well as its colour, and 0.5 rounds to nearest. A tint with red 0.5 and alpha 0.5 takes
      // stored red 200 to 50 and alpha 255 to 128.
      line[x] = qRgba(static_cast<int>(qRed(v) * tr * ta + 0.5f), static_cast<int>(qGreen(v) * tg * ta + 0.5f),
                      static_cast<int>(qBlue(v) * tb * ta + 0.5f), static_cast<int>(qAlpha(v) * ta + 0.5f));
    }
  }
  if (made) *made = true;
  return cache.insert(key, std::move(out));
}

void Canvas::draw_texture(const QImage& image, QPointF pos, const QColor& tint) {
  // A high-density picture (a render target at scale 2) keeps its size in units.
  draw_texture_rect(image, QRectF(pos, image.deviceIndependentSize()), false, tint);
}

void Canvas::draw_texture_rect(const QImage& image, const QRectF& rect, bool tile, const QColor& tint, bool transpose) {
  if (image.isNull()) return;
  // The matrix swaps x and y, so a 20 by 10 image becomes 10 by 20.
  const QImage src = transpose ? image.transformed(QTransform(0, 1, 1, 0, 0, 0)) : image;
  push(cmd::Image{src, rect, QRectF(), tint, tile, _filter}, rect, false);
}

void Canvas::draw_texture_rect_region(const QImage& image, const QRectF& rect, const QRectF& source, const QColor& tint,
                                      bool transpose, bool clip_to_source) {
  if (image.isNull()) return;
  QRectF srect = source;
  if (clip_to_source) srect = srect.intersected(QRectF(QPointF(0, 0), image.size()));
  // An empty source in the command means the whole image, so a region that misses the picture has
  // to return here rather than be pushed.
  if (srect.isEmpty()) return;
  // Transposing cuts the region out first, widened to whole pixels (1.5 to 3.5 becomes 1 to 4), so
  // the source below is reset to cover the entire cut piece.
  QImage src = transpose ? image.copy(srect.toAlignedRect()).transformed(QTransform(0, 1, 1, 0, 0, 0)) : image;
  if (transpose) srect = QRectF(QPointF(0, 0), src.size());
  push(cmd::Image{src, rect, srect, tint, false, _filter}, rect, false);
}

QFont Canvas::sized(const QFont& font, int font_size) {
  QFont f(font);
  f.setPixelSize(std::max(1, font_size));
  return f;
}

QSizeF Canvas::string_size(const QFont& font, const QString& text, int font_size) {
  const QFont f = sized(font, font_size);
  return QSizeF(text_advance(f, text), QFontMetricsF(f).height());
}

double Canvas::ascent(const QFont& font, int font_size) {
  return QFontMetricsF(sized(font, font_size)).ascent();
}

double Canvas::descent(const QFont& font, int font_size) {
  return QFontMetricsF(sized(font, font_size)).descent();
}

namespace {
// With x = 10, width 100 and an advance of 40, centred text starts at 40 and right-aligned text at
// 70. Text wider than the space starts left of x: an advance of 140, centred, gives -10.
double aligned_x(double x, double width, double advance, HAlign align) {
  if (width <= 0) return x;
  if (align == HAlign::CENTER) return x + (width - advance) / 2.0;
  if (align == HAlign::RIGHT) return x + width - advance;
  return x;
}
}  // namespace

void Canvas::draw_string(const QFont& font, QPointF pos, const QString& text, HAlign align, double width, int font_size,
                         const QColor& color) {
  if (text.isEmpty()) return;
  const QFont base = sized(font, font_size);
  // The advance covers all runs, so the line is aligned as a whole and the loop then moves from
  // run to run.
  QPointF at(aligned_x(pos.x(), width, text_advance(base, text), align), pos.y());
  // One command per run: emoji runs take the emoji family first (see text_runs.h).
  for (const TextRun& run : text_runs(text)) {
    const QFont f = run.emoji ? emoji_font(base) : base;
    const QString piece = run.length == text.size() ? text : text.mid(run.start, run.length);
    cmd::Text t{f, at, piece, color, {}, QPointF()};
    // Shaped here, once, instead of at every paint; emoji runs are drawn as text, since
    // a layout shaped ahead picks the monochrome glyphs of a face that has them.
    if (!_is_immediate && !run.emoji) {
      QTextLayout layout(piece, f);
      // Keeps the shaped glyphs after endLayout(), which otherwise discards them, for glyphRuns()
      // to read.
      layout.setCacheEnabled(true);
      QTextOption option;
      option.setWrapMode(QTextOption::NoWrap);
      layout.setTextOption(option);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      layout.endLayout();
      if (line.isValid()) {
        t.runs = layout.glyphRuns();
        // Glyph positions count from the layout's top, not the baseline, so the origin is raised
        // by the ascent: baseline 50 with ascent 12 gives 38.
        t.origin = QPointF(at.x(), at.y() - line.ascent());
      }
    }
    const QRectF reach = text_reach(f, at, piece);
    push(std::move(t), reach, true);
    at.rx() += QFontMetricsF(f).horizontalAdvance(piece);
  }
}

void Canvas::draw_string_outline(const QFont& font, QPointF pos, const QString& text, HAlign align, double width,
                                 int font_size, double outline_size, const QColor& color) {
  if (text.isEmpty() || outline_size <= 0) return;
  const QFont f = sized(font, font_size);
  const double adv = text_advance(f, text);
  const QPointF at(aligned_x(pos.x(), width, adv, align), pos.y());
  // Emoji runs get no outline: a colour face has no outlines to stroke, and asking a
  // colour face for glyph paths leaves its cached engine drawing later emoji blank.
  QPainterPath path;
  QPointF run_at = at;
  for (const TextRun& run : text_runs(text)) {
    const QString piece = run.length == text.size() ? text : text.mid(run.start, run.length);
    if (run.emoji) {
      // A skipped emoji still moves the pen by its own face's advance, as in draw_string(), so the
      // letters after it line up with the filled text.
      run_at.rx() += QFontMetricsF(emoji_font(f)).horizontalAdvance(piece);
      continue;
    }
    path.addText(run_at, f, piece);
    run_at.rx() += QFontMetricsF(f).horizontalAdvance(piece);
  }
  // With emoji alone the path is empty and adds nothing here, leaving the text's own reach as the
  // box.
  const QRectF reach = text_reach(f, at, text).united(path.controlPointRect());
  push(cmd::TextOutline{f, at, text, color, outline_size, path}, stroked(reach, outline_size), true);
}

void Canvas::draw_style_box(const StyleBox& box, const QRectF& rect) {
  box.draw(*this, rect);
}

}  // namespace zbk::rt

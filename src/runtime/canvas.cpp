#include "runtime/canvas.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "runtime/color.h"
#include "runtime/style_box.h"
#include "runtime/text_runs.h"

namespace zbk::rt {

namespace {

QColor mod(const PaintContext& ctx, const QColor& c) {
  return ctx.plain ? c : multiplied(c, ctx.modulate);
}

QPen pen_for(const QColor& c, double width) {
  QPen pen(c);
  pen.setWidthF(width < 0 ? 0.0 : width);  // 0: one device pixel whatever the scale
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

void begin(PaintContext& ctx, const QTransform& local, bool aa, ImageFilter filter = ImageFilter::SMOOTH) {
  QPainter* p = ctx.painter;
  p->setTransform(local * ctx.base);
  p->setRenderHint(QPainter::Antialiasing, aa);
  p->setRenderHint(QPainter::SmoothPixmapTransform, filter == ImageFilter::SMOOTH);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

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

// Affine map taking texture pixel coordinates of three vertices onto their
// positions; false when the texture triangle is degenerate.
bool affine_from(const QPointF t[3], const QPointF p[3], QTransform* out) {
  const double u1 = t[1].x() - t[0].x(), v1 = t[1].y() - t[0].y();
  const double u2 = t[2].x() - t[0].x(), v2 = t[2].y() - t[0].y();
  const double det = u1 * v2 - u2 * v1;
  if (std::abs(det) < 1e-12) return false;
  const double x1 = p[1].x() - p[0].x(), y1 = p[1].y() - p[0].y();
  const double x2 = p[2].x() - p[0].x(), y2 = p[2].y() - p[0].y();
  // [a b; c d] = inverse([u1 v1; u2 v2]) * [x1 y1; x2 y2]
  const double a = (v2 * x1 - v1 * x2) / det, b = (v2 * y1 - v1 * y2) / det;
  const double c = (-u2 * x1 + u1 * x2) / det, d = (-u2 * y1 + u1 * y2) / det;
  const double e = p[0].x() - a * t[0].x() - c * t[0].y();
  const double f = p[0].y() - b * t[0].x() - d * t[0].y();
  *out = QTransform(a, b, c, d, e, f);
  return true;
}

struct Rgba {
  float r, g, b, a;
};

// Software fill of triangles with colours interpolated across each one, in device
// pixels; shared edges are filled exactly once.
void raster_triangles(QPainter* p, const std::vector<QPointF>& local_pts, const std::vector<QColor>& colors) {
  const QTransform xf = p->transform();
  std::vector<QPointF> pts(local_pts.size());
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = xf.map(local_pts[i]);
  double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
  for (auto& q : pts) {
    minx = std::min(minx, q.x());
    miny = std::min(miny, q.y());
    maxx = std::max(maxx, q.x());
    maxy = std::max(maxy, q.y());
  }
  QPaintDevice* dev = p->device();
  const double scale = dev ? dev->devicePixelRatioF() : 1.0;
  const int dw = dev ? static_cast<int>(dev->width()) : 0, dh = dev ? static_cast<int>(dev->height()) : 0;
  QRect box(QPoint(static_cast<int>(std::floor(minx)), static_cast<int>(std::floor(miny))),
            QPoint(static_cast<int>(std::ceil(maxx)), static_cast<int>(std::ceil(maxy))));
  box = box.intersected(QRect(0, 0, std::max(dw, 1), std::max(dh, 1)));
  if (box.isEmpty() || scale <= 0) return;
  QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  std::vector<Rgba> cols(colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    const QColor& c = colors[i];
    cols[i] = {c.redF() * c.alphaF(), c.greenF() * c.alphaF(), c.blueF() * c.alphaF(), c.alphaF()};
  }
  auto edge = [](const QPointF& a, const QPointF& b, double px, double py) {
    return (b.x() - a.x()) * (py - a.y()) - (b.y() - a.y()) * (px - a.x());
  };
  for (size_t t = 0; t + 2 < pts.size(); t += 3) {
    QPointF v[3] = {pts[t], pts[t + 1], pts[t + 2]};
    Rgba c[3] = {cols[std::min(t, cols.size() - 1)], cols[std::min(t + 1, cols.size() - 1)],
                 cols[std::min(t + 2, cols.size() - 1)]};
    double area = edge(v[0], v[1], v[2].x(), v[2].y());
    if (std::abs(area) < 1e-12) continue;
    if (area < 0) {
      std::swap(v[1], v[2]);
      std::swap(c[1], c[2]);
      area = -area;
    }
    // On an edge exactly, a pixel belongs to the triangle whose inward normal
    // points right (or down when vertical): neighbours never both take it.
    bool take_zero[3];
    for (int e = 0; e < 3; ++e) {
      const QPointF& a = v[(e + 1) % 3];
      const QPointF& b = v[(e + 2) % 3];
      const double nx = -(b.y() - a.y()), ny = b.x() - a.x();
      take_zero[e] = nx > 0 || (nx == 0 && ny > 0);
    }
    const int x0 = std::max(box.left(), static_cast<int>(std::floor(std::min({v[0].x(), v[1].x(), v[2].x()}))));
    const int x1 = std::min(box.right(), static_cast<int>(std::ceil(std::max({v[0].x(), v[1].x(), v[2].x()}))));
    const int y0 = std::max(box.top(), static_cast<int>(std::floor(std::min({v[0].y(), v[1].y(), v[2].y()}))));
    const int y1 = std::min(box.bottom(), static_cast<int>(std::ceil(std::max({v[0].y(), v[1].y(), v[2].y()}))));
    for (int y = y0; y <= y1; ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y - box.top()));
      const double py = y + 0.5;
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5;
        double w[3];
        bool inside = true;
        for (int e = 0; e < 3; ++e) {
          w[e] = edge(v[(e + 1) % 3], v[(e + 2) % 3], px, py);
          if (w[e] < 0 || (w[e] == 0 && !take_zero[e])) {
            inside = false;
            break;
          }
        }
        if (!inside) continue;
        const double b0 = w[0] / area, b1 = w[1] / area, b2 = w[2] / area;
        const float sr = static_cast<float>(b0 * c[0].r + b1 * c[1].r + b2 * c[2].r);
        const float sg = static_cast<float>(b0 * c[0].g + b1 * c[1].g + b2 * c[2].g);
        const float sb = static_cast<float>(b0 * c[0].b + b1 * c[1].b + b2 * c[2].b);
        const float sa = static_cast<float>(b0 * c[0].a + b1 * c[1].a + b2 * c[2].a);
        QRgb& d = line[x - box.left()];
        const float inv = 1.0f - sa;
        auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        d = qRgba(ch(sr + qRed(d) / 255.0f * inv), ch(sg + qGreen(d) / 255.0f * inv), ch(sb + qBlue(d) / 255.0f * inv),
                  ch(sa + qAlpha(d) / 255.0f * inv));
      }
    }
  }
  p->save();
  p->resetTransform();
  p->drawImage(box.topLeft(), img);
  p->restore();
}

}  // namespace

Canvas::Canvas(QPainter* painter, const QColor& modulate) : _is_immediate(true) {
  _immediate.painter = painter;
  _immediate.base = painter->transform();
  _immediate.modulate = modulate;
  _immediate.plain = modulate == QColor(Qt::white);
}

void Canvas::push(Op op) {
  if (_is_immediate) {
    _immediate.painter->save();
    op(_immediate);
    _immediate.painter->restore();
  } else {
    _ops.push_back(std::move(op));
  }
}

void Canvas::replay(PaintContext& ctx) const {
  for (const auto& op : _ops) {
    ctx.painter->save();
    op(ctx);
    ctx.painter->restore();
  }
}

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
  push([=, local = _local](PaintContext& ctx) {
    begin(ctx, local, antialiased);
    QPainter* p = ctx.painter;
    if (filled) {
      p->setPen(Qt::NoPen);
      p->setBrush(mod(ctx, color));
    } else {
      p->setPen(pen_for(mod(ctx, color), width));
      p->setBrush(Qt::NoBrush);
    }
    p->drawEllipse(center, radius, radius);
  });
}

void Canvas::draw_arc(QPointF center, double radius, double start, double end, int point_count, const QColor& color,
                      double width, bool antialiased) {
  draw_polyline(arc_points(center, radius, start, end, point_count), color, width, antialiased);
}

void Canvas::draw_ring(QPointF center, double inner, double outer, double start, double end, int segments,
                       const QColor& color, bool antialiased) {
  if (segments < 1) return;
  auto out = arc_points(center, outer, start, end, segments + 1);
  auto in = arc_points(center, inner, start, end, segments + 1);
  QPainterPath path;
  path.moveTo(out.front());
  for (size_t i = 1; i < out.size(); ++i) path.lineTo(out[i]);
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
  push([=, local = _local](PaintContext& ctx) {
    begin(ctx, local, antialiased);
    QPainter* p = ctx.painter;
    p->setPen(pen_for(mod(ctx, color), width));
    p->setBrush(Qt::NoBrush);
    if (closed)
      p->drawPolygon(points.data(), static_cast<int>(points.size()));
    else
      p->drawPolyline(points.data(), static_cast<int>(points.size()));
  });
}

void Canvas::draw_rect(const QRectF& rect, const QColor& color, bool filled, double width, bool antialiased) {
  push([=, local = _local](PaintContext& ctx) {
    begin(ctx, local, antialiased);
    QPainter* p = ctx.painter;
    if (filled) {
      p->fillRect(rect, mod(ctx, color));
    } else {
      p->setPen(pen_for(mod(ctx, color), width));
      p->setBrush(Qt::NoBrush);
      p->drawRect(rect);
    }
  });
}

void Canvas::fill_path(const QPainterPath& path, const QColor& color, bool antialiased) {
  push([=, local = _local](PaintContext& ctx) {
    begin(ctx, local, antialiased);
    ctx.painter->fillPath(path, mod(ctx, color));
  });
}

void Canvas::draw_colored_polygon(const std::vector<QPointF>& points, const QColor& color,
                                  const std::vector<QPointF>& uvs, const QImage& texture) {
  draw_polygon(points, {color}, uvs, texture);
}

void Canvas::draw_polygon(const std::vector<QPointF>& points, const std::vector<QColor>& colors,
                          const std::vector<QPointF>& uvs, const QImage& texture) {
  if (points.size() < 3 || colors.empty()) return;
  const bool per_vertex = colors.size() >= points.size() &&
                          std::any_of(colors.begin(), colors.end(), [&](const QColor& c) { return c != colors[0]; });
  if (per_vertex && texture.isNull()) {
    // A fan of triangles; polygons drawn here are convex.
    std::vector<QPointF> tri;
    std::vector<QColor> cols;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
      tri.insert(tri.end(), {points[0], points[i], points[i + 1]});
      cols.insert(cols.end(), {colors[0], colors[i], colors[i + 1]});
    }
    draw_triangles(tri, cols);
    return;
  }
  const QColor color = colors[0];
  const bool textured = !texture.isNull() && uvs.size() >= points.size();
  push([=, local = _local, filter = _filter](PaintContext& ctx) {
    begin(ctx, local, false, filter);
    QPainter* p = ctx.painter;
    p->setPen(Qt::NoPen);
    const QColor c = mod(ctx, color);
    if (!textured) {
      p->setBrush(c);
      p->drawPolygon(points.data(), static_cast<int>(points.size()));
      return;
    }
    const QImage img = c == QColor(Qt::white) ? texture : Canvas::tinted(texture, c);
    const QSizeF ts = texture.size();
    auto texel = [&](size_t i) { return QPointF(uvs[i].x() * ts.width(), uvs[i].y() * ts.height()); };
    // One map for the whole polygon when its coordinates agree, else one per triangle.
    for (size_t i = 1; i + 1 < points.size(); ++i) {
      const QPointF t[3] = {texel(0), texel(i), texel(i + 1)};
      const QPointF q[3] = {points[0], points[i], points[i + 1]};
      QTransform m;
      if (!affine_from(t, q, &m)) continue;
      bool whole = true;
      for (size_t k = 0; k < points.size() && whole; ++k) {
        const QPointF d = m.map(texel(k)) - points[k];
        whole = std::abs(d.x()) < 1e-3 && std::abs(d.y()) < 1e-3;
      }
      QBrush brush(img);
      brush.setTransform(m);
      p->setBrush(brush);
      if (whole) {
        p->drawPolygon(points.data(), static_cast<int>(points.size()));
        return;
      }
      p->drawPolygon(q, 3);
    }
  });
}

void Canvas::draw_triangles(const std::vector<QPointF>& points, const std::vector<QColor>& colors) {
  if (points.size() < 3 || colors.empty()) return;
  push([=, local = _local](PaintContext& ctx) {
    begin(ctx, local, false);
    if (ctx.plain) {
      raster_triangles(ctx.painter, points, colors);
      return;
    }
    std::vector<QColor> cols(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) cols[i] = multiplied(colors[i], ctx.modulate);
    raster_triangles(ctx.painter, points, cols);
  });
}

QImage Canvas::tinted(const QImage& image, const QColor& tint) {
  if (image.isNull() || tint == QColor(Qt::white)) return image;
  static std::unordered_map<QString, QImage> cache;
  const QString key = QString::number(image.cacheKey()) + u':' + QString::number(tint.rgba64(), 16);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const float tr = tint.redF(), tg = tint.greenF(), tb = tint.blueF(), ta = tint.alphaF();
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb v = line[x];
      line[x] = qRgba(static_cast<int>(qRed(v) * tr * ta + 0.5f), static_cast<int>(qGreen(v) * tg * ta + 0.5f),
                      static_cast<int>(qBlue(v) * tb * ta + 0.5f), static_cast<int>(qAlpha(v) * ta + 0.5f));
    }
  }
  if (cache.size() > 256) cache.clear();
  cache.emplace(key, out);
  return out;
}

void Canvas::draw_texture(const QImage& image, QPointF pos, const QColor& tint) {
  draw_texture_rect(image, QRectF(pos, image.size()), false, tint);
}

void Canvas::draw_texture_rect(const QImage& image, const QRectF& rect, bool tile, const QColor& tint, bool transpose) {
  if (image.isNull()) return;
  const QImage src = transpose ? image.transformed(QTransform(0, 1, 1, 0, 0, 0)) : image;
  push([=, local = _local, filter = _filter](PaintContext& ctx) {
    begin(ctx, local, false, filter);
    const QImage img = Canvas::tinted(src, mod(ctx, tint));
    if (tile) {
      QBrush brush(img);
      brush.setTransform(QTransform::fromTranslate(rect.x(), rect.y()));
      ctx.painter->fillRect(rect, brush);
    } else {
      ctx.painter->drawImage(rect, img);
    }
  });
}

void Canvas::draw_texture_rect_region(const QImage& image, const QRectF& rect, const QRectF& source, const QColor& tint,
                                      bool transpose, bool clip_to_source) {
  if (image.isNull()) return;
  QRectF srect = source;
  if (clip_to_source) srect = srect.intersected(QRectF(QPointF(0, 0), image.size()));
  if (srect.isEmpty()) return;
  QImage src = transpose ? image.copy(srect.toAlignedRect()).transformed(QTransform(0, 1, 1, 0, 0, 0)) : image;
  if (transpose) srect = QRectF(QPointF(0, 0), src.size());
  push([=, local = _local, filter = _filter](PaintContext& ctx) {
    begin(ctx, local, false, filter);
    ctx.painter->drawImage(rect, Canvas::tinted(src, mod(ctx, tint)), srect);
  });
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
  QPointF at(aligned_x(pos.x(), width, text_advance(base, text), align), pos.y());
  // One op per run: emoji runs take the emoji family first (see text_runs.h).
  for (const TextRun& run : text_runs(text)) {
    const QFont f = run.emoji ? emoji_font(base) : base;
    const QString piece = run.length == text.size() ? text : text.mid(run.start, run.length);
    push([=, local = _local](PaintContext& ctx) {
      begin(ctx, local, true);
      QPainter* p = ctx.painter;
      p->setFont(f);
      p->setPen(mod(ctx, color));
      p->drawText(at, piece);  // a plain string: never read as markup
    });
    at.rx() += QFontMetricsF(f).horizontalAdvance(piece);
  }
}

void Canvas::draw_string_outline(const QFont& font, QPointF pos, const QString& text, HAlign align, double width,
                                 int font_size, double outline_size, const QColor& color) {
  if (text.isEmpty() || outline_size <= 0) return;
  const QFont f = sized(font, font_size);
  const double adv = text_advance(f, text);
  QPainterPath path;
  path.addText(QPointF(aligned_x(pos.x(), width, adv, align), pos.y()), f, text);
  push([=, local = _local](PaintContext& ctx) {
    begin(ctx, local, true);
    QPen pen(mod(ctx, color), outline_size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    ctx.painter->strokePath(path, pen);
  });
}

void Canvas::draw_style_box(const StyleBox& box, const QRectF& rect) {
  box.draw(*this, rect);
}

}  // namespace zbk::rt

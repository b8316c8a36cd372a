/*
 * Replays recorded canvas commands through a QPainter. Each command is tested against the cull
 * area, then _begin sets transform, hints, composition mode and opacity afresh, and a visitor
 * picks the drawing code by parameter type. Because of that fresh start a helper may leave painter
 * state changed for the next command. Colours pass through _mod first; for images and outlines the
 * alpha then becomes painter opacity while the RGB goes into the pixels. The destructor puts back
 * opacity alone, so transform, pen, brush and hints stay as the last command left them.
 */
#include "runtime/canvas_painter.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/color.h"
#include "runtime/image_cache.h"
#include "runtime/render_stats.h"
#include "runtime/triangle_filler.h"

namespace zbk::rt {

namespace {

// Negative widths are folded into 0. Flat caps end an open line exactly at its end points, and
// miter joins keep the corners of stroked rectangles square.
QPen pen_for(const QColor& c, double width) {
  QPen pen(c);
  pen.setWidthF(width < 0 ? 0.0 : width);  // 0: one device pixel whatever the scale
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// Affine map taking texture pixel coordinates of three vertices onto their
// positions; false when the texture triangle is degenerate.
bool affine_from(const QPointF t[3], const QPointF p[3], QTransform* out) {
  // Edges are taken relative to vertex 0, which removes the translation and leaves a 2x2 system to
  // invert.
  const double u1 = t[1].x() - t[0].x(), v1 = t[1].y() - t[0].y();
  const double u2 = t[2].x() - t[0].x(), v2 = t[2].y() - t[0].y();
  const double det = u1 * v2 - u2 * v1;
  // The determinant is twice the signed area of the texture triangle in square texels; near zero
  // the inverse does not exist, and *out is left untouched.
  if (std::abs(det) < 1e-12) return false;
  const double x1 = p[1].x() - p[0].x(), y1 = p[1].y() - p[0].y();
  const double x2 = p[2].x() - p[0].x(), y2 = p[2].y() - p[0].y();
  // [a b; c d] = inverse([u1 v1; u2 v2]) * [x1 y1; x2 y2]
  const double a = (v2 * x1 - v1 * x2) / det, b = (v2 * y1 - v1 * y2) / det;
  const double c = (-u2 * x1 + u1 * x2) / det, d = (-u2 * y1 + u1 * y2) / det;
  // The translation is whatever remains once vertex 0 has gone through the linear part, so that
  // vertex lands on its position: with a = 2, c = 0, t[0].x = 10 and p[0].x = 100, e is 80.
  const double e = p[0].x() - a * t[0].x() - c * t[0].y();
  const double f = p[0].y() - b * t[0].x() - d * t[0].y();
  *out = QTransform(a, b, c, d, e, f);
  return true;
}

// Appends the raw bytes of a value to a key, so T must be trivially copyable and free of padding.
// Doubles therefore match by bit pattern, not by nearness.
template <class T>
void put(QByteArray& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof(v));
}

// The image a painter draws into when it can be written directly: ARGB32
// premultiplied or RGB32 at one pixel per unit.
QImage* writable_target(QPainter* p) {
  QPaintDevice* dev = p->device();
  // The static_cast below relies on this device type test.
  if (!dev || dev->devType() != QInternal::Image) return nullptr;
  auto* img = static_cast<QImage*>(dev);
  if (img->format() != QImage::Format_ARGB32_Premultiplied && img->format() != QImage::Format_RGB32) return nullptr;
  // At another ratio painter units and pixels differ, while direct writing works in pixels.
  if (img->devicePixelRatio() != 1.0) return nullptr;
  return img;
}

}  // namespace

// The opacity found on the painter is the base for every command. Helpers multiply this saved
// value rather than the current one, so opacities do not compound from command to command.
CanvasPainter::CanvasPainter(PaintContext& ctx) : _ctx(ctx), _p(ctx.painter), _opacity(ctx.painter->opacity()) {}

CanvasPainter::~CanvasPainter() {
  _p->setOpacity(_opacity);
}

QColor CanvasPainter::_mod(const QColor& c) const {
  return _ctx.plain ? c : multiplied(c, _ctx.modulate);
}

// Helpers count on this state: images may override the smoothing hint, quads the composition mode,
// and several the opacity, without undoing it.
void CanvasPainter::_begin(const QTransform& device, bool antialiased) {
  _p->setTransform(device);
  _p->setRenderHint(QPainter::Antialiasing, antialiased);
  _p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  _p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  _p->setOpacity(_opacity);
}

void CanvasPainter::_made_image() {
  if (_ctx.stats) ++_ctx.stats->images_made;
}

// Alpha is forced to 255 before the lookup, so a fading tint keeps asking for the same copy. A
// white tint changes nothing and returns the image itself.
QImage CanvasPainter::_tinted_rgb(const QImage& image, const QColor& color) {
  QColor rgb = color;
  rgb.setAlpha(255);
  if (rgb == QColor(Qt::white)) return image;
  bool made = false;
  QImage out = Canvas::tinted(image, rgb, &made);
  if (made) _made_image();
  return out;
}

void CanvasPainter::paint(const Canvas& canvas) {
  for (const CanvasCommand& c : canvas.commands()) paint(c);
}

void CanvasPainter::paint(const CanvasCommand& command) {
  // QTransform products apply the left factor first: command.local, then the context's base.
  const QTransform device = command.local * _ctx.base;
  // An empty cull area means no culling, not that everything is skipped. The bounds go through the
  // base transform alone, so they must already include command.local.
  if (!_ctx.cull.isEmpty()) {
    // Two pixels of slack for cosmetic pens and anti-aliased edges.
    const QRectF on_device = _ctx.base.mapRect(command.bounds).adjusted(-2, -2, 2, 2);
    if (!on_device.intersects(_ctx.cull)) {
      if (_ctx.stats) ++_ctx.stats->commands_culled;
      return;
    }
  }
  if (_ctx.stats) ++_ctx.stats->commands_drawn;
  _begin(device, command.antialiased);
  QPainter* p = _p;
  // The branch is chosen at compile time for each parameter type. There is no final else, so a
  // type without a branch compiles and draws nothing, though it counts as drawn.
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, cmd::FillRect>) {
          p->fillRect(c.rect, _mod(c.color));
        } else if constexpr (std::is_same_v<T, cmd::StrokeRect>) {
          p->setPen(pen_for(_mod(c.color), c.width));
          p->setBrush(Qt::NoBrush);
          p->drawRect(c.rect);
        } else if constexpr (std::is_same_v<T, cmd::FillCircle>) {
          p->setPen(Qt::NoPen);
          p->setBrush(_mod(c.color));
          p->drawEllipse(c.center, c.radius, c.radius);
        } else if constexpr (std::is_same_v<T, cmd::StrokeCircle>) {
          p->setPen(pen_for(_mod(c.color), c.width));
          p->setBrush(Qt::NoBrush);
          p->drawEllipse(c.center, c.radius, c.radius);
        } else if constexpr (std::is_same_v<T, cmd::Polyline>) {
          p->setPen(pen_for(_mod(c.color), c.width));
          p->setBrush(Qt::NoBrush);
          if (c.closed)
            p->drawPolygon(c.points.data(), static_cast<int>(c.points.size()));
          else
            p->drawPolyline(c.points.data(), static_cast<int>(c.points.size()));
        } else if constexpr (std::is_same_v<T, cmd::Polygon>) {
          p->setPen(Qt::NoPen);
          p->setBrush(_mod(c.color));
          p->drawPolygon(c.points.data(), static_cast<int>(c.points.size()));
        } else if constexpr (std::is_same_v<T, cmd::TexturedPolygon>) {
          _textured_polygon(c);
        } else if constexpr (std::is_same_v<T, cmd::Triangles>) {
          _triangles(c, device);
        } else if constexpr (std::is_same_v<T, cmd::FillPath>) {
          p->fillPath(c.path, _mod(c.color));
        } else if constexpr (std::is_same_v<T, cmd::Image>) {
          _image(c);
        } else if constexpr (std::is_same_v<T, cmd::Text>) {
          p->setPen(_mod(c.color));
          if (c.runs.isEmpty()) {
            p->setFont(c.font);
            p->drawText(c.at, c.text);  // a plain string: never read as markup
          } else {
            // Ready glyph runs are placed from c.origin, whereas the plain string above uses c.at.
            for (const QGlyphRun& run : c.runs) p->drawGlyphRun(c.origin, run);
          }
        } else if constexpr (std::is_same_v<T, cmd::TextOutline>) {
          _outline(c, device);
        } else if constexpr (std::is_same_v<T, cmd::Quads>) {
          _quads(c, device);
        }
      },
      command.params);
}

void CanvasPainter::_image(const cmd::Image& c) {
  const QColor tint = _mod(c.tint);
  // Leaves before a recoloured copy is made for something invisible.
  if (tint.alpha() == 0) return;
  const QImage img = _tinted_rgb(c.image, tint);
  _p->setRenderHint(QPainter::SmoothPixmapTransform, c.filter == ImageFilter::SMOOTH);
  // Base opacity 0.5 and a tint alpha of 0.5 draw at 0.25; the copy itself holds only the RGB part
  // of the tint.
  _p->setOpacity(_opacity * tint.alphaF());
  if (c.tile) {
    // A textured brush repeats from the coordinate origin, so it is shifted to make the first tile
    // start at the rectangle's corner. c.source plays no part when tiling.
    QBrush brush(img);
    brush.setTransform(QTransform::fromTranslate(c.rect.x(), c.rect.y()));
    _p->fillRect(c.rect, brush);
  } else if (c.source.isEmpty()) {
    _p->drawImage(c.rect, img);
  } else {
    _p->drawImage(c.rect, img, c.source);
  }
}

void CanvasPainter::_textured_polygon(const cmd::TexturedPolygon& c) {
  QPainter* p = _p;
  const QColor tint = _mod(c.color);
  if (tint.alpha() == 0) return;
  const QImage img = _tinted_rgb(c.texture, tint);
  p->setRenderHint(QPainter::SmoothPixmapTransform, c.filter == ImageFilter::SMOOTH);
  p->setOpacity(_opacity * tint.alphaF());
  p->setPen(Qt::NoPen);
  const QSizeF ts = c.texture.size();
  // Texture coordinates are fractions of the texture: u = 0.5 on a 64 pixel wide texture is texel
  // 32.
  auto texel = [&](size_t i) { return QPointF(c.uvs[i].x() * ts.width(), c.uvs[i].y() * ts.height()); };
  // One map for the whole polygon when its coordinates agree, else one per triangle.
  for (size_t i = 1; i + 1 < c.points.size(); ++i) {
    const QPointF t[3] = {texel(0), texel(i), texel(i + 1)};
    const QPointF q[3] = {c.points[0], c.points[i], c.points[i + 1]};
    QTransform m;
    // A triangle without area in the texture has no map and is left out; the next one may still
    // supply a map for the whole polygon.
    if (!affine_from(t, q, &m)) continue;
    bool whole = true;
    // Tries this triangle's map on every vertex. If each lands within 0.001 units of its point,
    // one brush serves the whole shape, which also avoids anti-aliased seams along the fan's inner
    // edges.
    for (size_t k = 0; k < c.points.size() && whole; ++k) {
      const QPointF d = m.map(texel(k)) - c.points[k];
      whole = std::abs(d.x()) < 1e-3 && std::abs(d.y()) < 1e-3;
    }
    QBrush brush(img);
    brush.setTransform(m);
    p->setBrush(brush);
    if (whole) {
      p->drawPolygon(c.points.data(), static_cast<int>(c.points.size()));
      return;
    }
    p->drawPolygon(q, 3);
  }
}

void CanvasPainter::_triangles(const cmd::Triangles& c, const QTransform& device) {
  // Read back from the painter, where _begin has just set it to the base opacity.
  const qreal opacity = _p->opacity();
  std::vector<QRgb> colors(c.colors.size());
  for (size_t i = 0; i < colors.size(); ++i) {
    QColor col = _mod(c.colors[i]);
    // Pixels written by the filler never pass through painter opacity, so it is folded into each
    // vertex colour: alpha 0.8 at opacity 0.5 becomes 0.4. Premultiplying comes last, when the
    // alpha is final.
    if (opacity < 1.0) col.setAlphaF(col.alphaF() * opacity);
    colors[i] = qPremultiply(col.rgba());
  }
  std::vector<QPointF> pts(c.points.size());
  for (size_t i = 0; i < pts.size(); ++i) pts[i] = device.map(c.points[i]);
  if (QImage* target = writable_target(_p); target && device.isAffine()) {
    // Straight into the target when the painter's clip is known to be a rectangle.
    std::optional<QRect> clip;
    if (!_p->hasClipping()) {
      clip = target->rect();
    } else if (_ctx.rect_clip) {
      const QRectF& r = *_ctx.rect_clip;
      // QRect's corner constructor takes an inclusive bottom right, hence the - 1: edges at 10 and
      // 20 give pixels 10 to 19.
      clip = QRect(QPoint(qRound(r.left()), qRound(r.top())), QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
    }
    // With clipping on but no rectangle known for it, clip stays unset and the scratch route below
    // lets the painter apply the clip.
    if (clip) {
      TriangleFiller::fill(*target, *clip, pts, colors, c.indices);
      return;
    }
  }
  // Otherwise into a scratch picture the painter then draws, clip and all.
  double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
  for (const QPointF& q : pts) {
    x0 = std::min(x0, q.x());
    x1 = std::max(x1, q.x());
    y0 = std::min(y0, q.y());
    y1 = std::max(y1, q.y());
  }
  // Rounded outwards with a pixel to spare, then cut to the device so that far-off vertices cannot
  // ask for a huge scratch picture.
  QRect area = QRectF(QPointF(x0, y0), QPointF(x1, y1)).toAlignedRect().adjusted(-1, -1, 1, 1);
  if (QPaintDevice* dev = _p->device())
    area &= QRect(0, 0, static_cast<int>(dev->width() / dev->devicePixelRatioF()),
                  static_cast<int>(dev->height() / dev->devicePixelRatioF()));
  if (area.isEmpty()) return;
  // One buffer serves every CanvasPainter and only grows, each dimension on its own: 100x50
  // followed by a need for 60x80 becomes 100x80.
  static QImage scratch;
  if (scratch.width() < area.width() || scratch.height() < area.height()) {
    scratch = QImage(std::max(scratch.width(), area.width()), std::max(scratch.height(), area.height()),
                     QImage::Format_ARGB32_Premultiplied);
    _made_image();
  }
  // Clears just the part about to be used, which still holds pixels of an earlier call. Four bytes
  // per pixel matches the scratch format.
  for (int y = 0; y < area.height(); ++y) std::memset(scratch.scanLine(y), 0, static_cast<size_t>(area.width()) * 4);
  // Moves the vertices from device to scratch coordinates; drawing at area.topLeft() below undoes
  // the shift.
  for (QPointF& q : pts) q -= area.topLeft();
  TriangleFiller::fill(scratch, QRect(QPoint(0, 0), area.size()), pts, colors, c.indices);
  _p->setOpacity(1.0);  // already in the colours
  // The vertices were mapped to device space already, so leaving the transform on would apply it
  // twice.
  _p->resetTransform();
  _p->drawImage(area.topLeft(), scratch, QRect(QPoint(0, 0), area.size()));
}

void CanvasPainter::_outline(const cmd::TextOutline& c, const QTransform& device) {
  const QColor color = _mod(c.color);
  if (color.alpha() == 0) return;
  QColor rgb = color;
  rgb.setAlpha(255);
  const QPen pen(rgb, c.outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QPaintDevice* dev = _p->device();
  // A perspective map or a scaled device does not fit the whole-pixel cache below, so the path is
  // stroked directly.
  if (!device.isAffine() || !dev || dev->devicePixelRatioF() != 1.0) {
    _p->setOpacity(_opacity * color.alphaF());
    _p->strokePath(c.path, pen);
    return;
  }
  // Stroked once into a picture at this scale and sub-pixel phase (to 1/16 px),
  // then drawn at whole pixels: the same spans the stroke itself would fill.
  constexpr double PHASES = 16.0;
  // floor, unlike truncation, keeps the fraction in 0..1 for negative offsets: -0.3 splits into -1
  // and 0.7.
  double ix = std::floor(device.dx()), iy = std::floor(device.dy());
  // An offset of 12.34 gives pixel 12 and 0.34 * 16 = 5.44, rounded to 5, so a phase of 0.3125.
  double fx = std::round((device.dx() - ix) * PHASES) / PHASES, fy = std::round((device.dy() - iy) * PHASES) / PHASES;
  // A fraction such as 0.98 rounds up to a full pixel; it is carried into ix so that it shares the
  // phase 0 picture.
  if (fx >= 1.0) ix += 1, fx = 0;
  if (fy >= 1.0) iy += 1, fy = 0;
  const QTransform linear(device.m11(), device.m12(), device.m21(), device.m22(), fx, fy);
  // Whatever changes the pixels has to be in this key, or a wrong picture is reused. Alpha is left
  // out, as rgb is opaque and the fade goes through opacity. The path is not in it either: text,
  // font, position and outline width must determine it.
  QByteArray key;
  key.reserve(c.text.size() * 2 + 96);
  key.append(reinterpret_cast<const char*>(c.text.utf16()), c.text.size() * 2);
  key.append('\0');
  key.append(c.font.key().toUtf8());
  for (double v : {c.at.x(), c.at.y(), c.outline, linear.m11(), linear.m12(), linear.m21(), linear.m22(), fx, fy})
    put(key, v);
  put(key, rgb.rgba());
  ImageCache& cache = ImageCache::outlines();
  const QImage* cached = cache.find(key);
  if (!cached) {
    // The control point box encloses the curves. The pen reaches half its width to each side, so
    // growing by the full width leaves room.
    const QRectF reach = c.path.controlPointRect().adjusted(-c.outline, -c.outline, c.outline, c.outline);
    const QRect area = linear.mapRect(reach).toAlignedRect().adjusted(-2, -2, 2, 2);
    QImage img(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the image is moved into the cache.
      QPainter q(&img);
      q.setRenderHint(QPainter::Antialiasing, true);
      q.setTransform(linear * QTransform::fromTranslate(-area.x(), -area.y()));
      q.strokePath(c.path, pen);
    }
    // The offset travels with the cached image: it is the picture's corner relative to the
    // whole-pixel text origin, and is added back when drawing.
    img.setOffset(area.topLeft());
    _made_image();
    cached = &cache.insert(key, std::move(img));
  }
  _p->setOpacity(_opacity * color.alphaF());
  _p->resetTransform();
  _p->drawImage(QPointF(ix + cached->offset().x(), iy + cached->offset().y()), *cached);
}

void CanvasPainter::_quads(const cmd::Quads& c, const QTransform& device) {
  QPainter* p = _p;
  // Holds for all quads of the command; the next _begin returns to SourceOver.
  if (c.blend == BlendMode::ADD) p->setCompositionMode(QPainter::CompositionMode_Plus);
  p->setPen(Qt::NoPen);
  const QRectF whole(QPointF(0, 0), c.texture.size());
  for (const CanvasQuad& q : c.quads) {
    const QColor color = _mod(q.color);
    if (color.alpha() == 0 || q.rect.isEmpty()) continue;
    if (q.rotation != 0.0) {
      const QPointF m = q.rect.center();
      QTransform turn;
      // Each call acts before the ones already made, so a point is moved by -m, turned, then moved
      // back: a rotation about the quad's centre.
      turn.translate(m.x(), m.y());
      turn.rotateRadians(q.rotation);
      turn.translate(-m.x(), -m.y());
      p->setTransform(turn * device);
    } else {
      // Set again even without rotation, since the quad before may have left its own turn on the
      // painter.
      p->setTransform(device);
    }
    p->setOpacity(_opacity * color.alphaF());
    if (c.texture.isNull()) {
      // The alpha is already in the opacity; keeping it in the fill as well would apply it twice.
      QColor solid = color;
      solid.setAlpha(255);
      p->fillRect(q.rect, solid);
      continue;
    }
    p->drawImage(q.rect, _tinted_rgb(c.texture, color), q.source.isEmpty() ? whole : q.source);
  }
}

}  // namespace zbk::rt

/*
 * Chooses for a gift id between catalogue art, a figure drawn from circles, lines and polygons,
 * and a loading mark. The figures are written in units of the gift's radius around its centre, and
 * a small helper turns these into pixels, so one set of numbers serves every size. Movement comes
 * from a millisecond clock passed in as a number; nothing is remembered between calls.
 */
#include "kit/gift_art.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/gift_catalog.h"
#include "runtime/canvas.h"
#include "runtime/canvas_item.h"
#include "runtime/color.h"
#include "runtime/scene_tree.h"
#include "services/cosmetics_manager.h"
#include "services/i18n.h"
#include "kit/remote_art.h"
#include "kit/art_shapes.h"
#include "kit/asset_warmup.h"
#include "kit/ui_kit.h"

namespace zbk::ui {

namespace {

constexpr double PI = 3.14159265358979323846;

QColor alpha(const QColor& c, double a) {
  QColor out = c;
  out.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
  return out;
}

// Reads 0xRRGGBB, opaque: 0xe8233f becomes 232, 35, 63.
QColor hex(unsigned v) {
  return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

// An element outside a tree has no clock, so its animation stands at time 0.
double clock_ms(const rt::CanvasItem& element) {
  rt::SceneTree* tree = element.tree();
  return tree ? static_cast<double>(tree->clock().now_ms()) : 0.0;
}

// Measures in gift radii, offsets from the gift centre.
class Gift {
 public:
  // The outline width is in pixels and never under 1.5, so small gifts keep a visible edge: a
  // radius of 20 gives 1.5, a radius of 60 gives 3.
  Gift(rt::Canvas& canvas, QPointF c, double r) : cv(canvas), _c(c), _r(r), ol(std::max(1.5, 0.05 * r)) {}

  QPointF p(QPointF u) const { return _c + u * _r; }
  double s(double u) const { return u * _r; }
  std::vector<QPointF> pts(const std::vector<QPointF>& units) const {
    std::vector<QPointF> out;
    out.reserve(units.size());
    for (const QPointF& u : units) out.push_back(p(u));
    return out;
  }

  void disc(QPointF at, double radius, const QColor& color) { cv.draw_circle(p(at), s(radius), color); }
  // `outline` in pixels; negative: the gift's outline width.
  void outlined_disc(QPointF at, double radius, const QColor& color, double outline = -1) {
    // The outline is a larger disc underneath, so it lies wholly outside the given radius.
    cv.draw_circle(p(at), s(radius) + (outline < 0 ? ol : outline), GiftArt::OUTLINE);
    disc(at, radius, color);
  }
  void polygon(const std::vector<QPointF>& units, const QColor& color) { cv.draw_colored_polygon(pts(units), color); }
  void outlined_polygon(const std::vector<QPointF>& units, const QColor& color, double outline = -1) {
    // The line is centred on the edge and twice the outline width; the fill drawn next covers its
    // inner half, leaving one outline width outside. Swapping the two calls would let the outline
    // eat into the shape.
    cv.draw_polyline(pts(units), GiftArt::OUTLINE, 2 * (outline < 0 ? ol : outline), true, true);
    polygon(units, color);
  }
  QRectF rect(QPointF top_left, double w, double h) const { return QRectF(p(top_left), QSizeF(s(w), s(h))); }
  // Takes pixels, unlike the other helpers here, so callers convert with `rect` first.
  void outlined_rect(const QRectF& px, const QColor& color) {
    cv.draw_rect(px.adjusted(-ol, -ol, ol, ol), GiftArt::OUTLINE);
    cv.draw_rect(px, color);
  }
  void line(QPointF a, QPointF b, const QColor& color, double width) { cv.draw_line(p(a), p(b), color, s(width)); }
  void arc(QPointF centre, double radius, double from, double to, int segments, const QColor& color, double width,
           bool aa = false) {
    // An arc of n segments needs n + 1 points.
    cv.draw_arc(p(centre), s(radius), from, to, segments + 1, color, s(width), aa);
  }

  static std::vector<QPointF> ellipse(QPointF centre, double rx, double ry, double turn = 0.0, int n = 24) {
    return ellipse_points(centre, rx, ry, turn, n);
  }
  // The curve's lowest point is 17 units below its origin, so after the division `h` is the
  // distance from `q` to the tip. The outer heart, at 0.05 with h = 0.95, therefore ends exactly
  // at 1.0, the edge of the gift's disc.
  static std::vector<QPointF> heart(QPointF q, double h) {
    std::vector<QPointF> out;
    for (int k = 0; k < 40; ++k) {
      const double a = 2 * PI * k / 40;
      const double x = 16 * std::pow(std::sin(a), 3);
      const double y = -(13 * std::cos(a) - 5 * std::cos(2 * a) - 2 * std::cos(3 * a) - std::cos(4 * a));
      out.push_back(q + QPointF(x, y) * (h / 17));
    }
    return out;
  }

  rt::Canvas& cv;

 private:
  QPointF _c;
  double _r;

 public:
  double ol;
};

void heart(Gift& g) {
  g.outlined_polygon(Gift::heart({0, 0.05}, 0.95), hex(0xe8233f));
  g.polygon(Gift::heart({0, 0.02}, 0.72), hex(0xff4d6a));
  g.polygon(Gift::ellipse({-0.4, -0.35}, 0.17, 0.1, -0.6), alpha(Qt::white, 0.6));
}

void beer(Gift& g) {
  const double w = 1.05, h = 1.35, left = -0.651, top = -0.513;
  const QPointF handle(left + w, 0.05);
  // Drawn on the canvas directly because the width mixes units: the scaled handle plus a pixel
  // outline on both sides. The handle comes before the glass, which then covers its inner ends.
  g.cv.draw_arc(g.p(handle), g.s(0.36), -PI / 2, PI / 2, 21, GiftArt::OUTLINE, g.s(0.22) + 2 * g.ol);
  g.arc(handle, 0.36, -PI / 2, PI / 2, 20, hex(0xd9e4ea), 0.22);
  g.outlined_rect(g.rect({left, top}, w, h), hex(0xf5a623));
  g.cv.draw_rect(g.rect({left + 0.105, top + 0.2025}, 0.147, 1.0125), alpha(Qt::white, 0.35));
  // The bubbles cycle through three columns while each sits lower than the last, which gives a
  // zigzag.
  for (int k = 0; k < 5; ++k)
    g.disc({left + (0.35 + 0.12 * (k % 3)) * w, top + (0.35 + 0.13 * k) * h}, 0.04, alpha(Qt::white, 0.55));
  const QColor foam = hex(0xfffaf0);
  for (int k = 0; k < 4; ++k) g.outlined_disc({left + (0.12 + 0.26 * k) * w, top - 0.02}, 0.22, foam);
  // The same discs again without outlines: neighbours overlap, and this pass wipes the outlines
  // that fell inside the foam so only its outer contour remains.
  for (int k = 0; k < 4; ++k) g.disc({left + (0.12 + 0.26 * k) * w, top - 0.02}, 0.22, foam);
  g.disc({left + w / 2, top - 0.22}, 0.2, foam);
}

void rose(Gift& g) {
  g.line({0, 0.1}, {0.05, 0.98}, hex(0x2e7d32), 0.12);
  g.outlined_polygon(Gift::ellipse({0.28, 0.6}, 0.26, 0.11, -0.5), hex(0x43a047), 0.6 * g.ol);
  g.outlined_polygon(Gift::ellipse({-0.24, 0.72}, 0.22, 0.1, 0.5), hex(0x43a047), 0.6 * g.ol);
  const QPointF b(0, -0.22);
  g.outlined_disc(b, 0.62, hex(0xc2185b));
  for (int k = 0; k < 5; ++k) {
    // Starts at -90 degrees, which is up because y grows downwards, and steps by 72 for five
    // evenly spaced petals.
    const double a = (-90 + k * 72) * PI / 180;
    g.disc(b + QPointF(std::cos(a), std::sin(a)) * 0.32, 0.32, hex(0xd81b60));
  }
  g.disc(b, 0.36, hex(0xec407a));
  g.arc(b, 0.24, 0.3, 2 * PI - 0.6, 20, hex(0xad1457), 0.07);
  g.arc(b + QPointF(0.03, 0), 0.11, 1.0, 2 * PI, 14, hex(0xad1457), 0.06);
  g.disc(b + QPointF(-0.2, -0.25), 0.08, alpha(Qt::white, 0.45));
}

void tomato(Gift& g) {
  g.outlined_polygon(Gift::ellipse({0, 0.08}, 0.92, 0.8), hex(0xe53935));
  g.polygon(Gift::ellipse({0.12, 0.18}, 0.7, 0.6), hex(0xf44336));
  g.polygon(Gift::ellipse({-0.4, -0.18}, 0.2, 0.12, -0.5), alpha(Qt::white, 0.5));
  for (const double x : {-0.45, 0.0, 0.45}) {
    // The middle line runs lower than its neighbours to follow the round underside; the exact
    // comparison works because x comes straight from the literal list.
    const double end = x == 0.0 ? 0.98 : 0.9;
    g.line({x, 0.7}, {x, end}, hex(0xc62828), 0.12);
    g.disc({x, end}, 0.07, hex(0xc62828));
  }
  const QPointF l(0, -0.66);
  for (int k = 0; k < 5; ++k) {
    // Fans five leaves around straight up, from -1.1 to +1.1 radians; each ellipse is turned by
    // the same angle so that it points outwards.
    const double a = -PI / 2 + (k - 2) * 0.55;
    g.polygon(Gift::ellipse(l + QPointF(std::cos(a), std::sin(a)) * 0.18, 0.2, 0.07, a), hex(0x2e7d32));
  }
  g.line(l, l + QPointF(0.04, -0.22), hex(0x1b5e20), 0.08);
}

void bomb(Gift& g, double ms) {
  const QPointF b(-0.08, 0.12);
  g.outlined_disc(b, 0.78, hex(0x263238));
  g.disc(b + QPointF(0.08, 0.08), 0.62, hex(0x37474f));
  g.disc(b + QPointF(-0.3, -0.3), 0.16, alpha(Qt::white, 0.35));
  const QPointF cap = b + QPointF(0.28, -0.86);
  g.outlined_rect(g.rect(cap, 0.34, 0.26), hex(0x546e7a));
  const QPointF f = cap + QPointF(0.17, 0);
  const QPointF end = f + QPointF(0.4, -0.08);
  g.cv.draw_polyline(g.pts({f, f + QPointF(0.12, -0.18), f + QPointF(0.3, -0.2), end}), hex(0x8d6e63), g.s(0.08), true);
  // The spark turns once in about 565 ms (2 * PI * 90). Adding k to the sine below gives each ray
  // its own phase, with lengths between 0.10 and 0.22.
  const double t = ms / 90.0;
  for (int k = 0; k < 8; ++k) {
    const double a = k * PI / 4 + t;
    const double len = 0.16 + 0.06 * std::sin(t + k);
    g.line(end, end + QPointF(std::cos(a), std::sin(a)) * len, hex(0xffca28), 0.05);
  }
  g.disc(end, 0.09, hex(0xfff59d));
}

void donkey(Gift& g) {
  const QColor fur = hex(0x9e9e9e);
  // The factor of -1 or 1 mirrors position and tilt, so both ears share one set of numbers.
  for (const double sg : {-1.0, 1.0}) {
    g.outlined_polygon(Gift::ellipse({0.42 * sg, -0.62}, 0.17, 0.42, 0.35 * sg, 20), fur);
    g.polygon(Gift::ellipse({0.42 * sg, -0.58}, 0.08, 0.3, 0.35 * sg, 16), hex(0xf8bbd0));
  }
  g.outlined_polygon(Gift::ellipse({0, -0.08}, 0.56, 0.5), fur);
  for (const double x : {-0.14, 0.0, 0.14}) g.disc({x, -0.56}, 0.12, hex(0x616161));
  g.outlined_polygon(Gift::ellipse({0, 0.42}, 0.5, 0.36), hex(0xd7ccc8));
  for (const double sg : {-1.0, 1.0}) g.polygon(Gift::ellipse({0.17 * sg, 0.4}, 0.07, 0.1), hex(0x3e2723));
  g.arc({0, 0.5}, 0.22, 0.4, PI - 0.4, 12, hex(0x3e2723), 0.05);
  g.cv.draw_rect(g.rect({-0.1, 0.68}, 0.09, 0.12), Qt::white);
  g.cv.draw_rect(g.rect({0.01, 0.68}, 0.09, 0.12), Qt::white);
  for (const double sg : {-1.0, 1.0}) {
    g.outlined_disc({0.24 * sg, -0.14}, 0.14, Qt::white, 0.6 * g.ol);
    // The pupils sit 0.04 nearer the middle than the eyes, at 0.20 instead of 0.24.
    g.disc({0.24 * sg - 0.04 * sg, -0.14 + 0.03}, 0.07, hex(0x212121));
  }
}

void snail(Gift& g) {
  g.outlined_polygon({{-0.95, 0.7}, {0.6, 0.7}, {0.85, 0.5}, {0.86, -0.05}, {0.66, -0.1}, {0.55, 0.35}, {-0.9, 0.45}},
                     hex(0xc5e1a5));
  for (int k = 0; k < 2; ++k) {
    const QPointF from(0.72 + 0.1 * k, -0.05);
    const QPointF tip = from + QPointF(0.18 * k, -0.42);
    g.line(from, tip, hex(0x7cb342), 0.06);
    g.disc(tip, 0.08, hex(0x33691e));
  }
  const QPointF sc(-0.15, -0.05);
  g.outlined_disc(sc, 0.62, hex(0xa1662f));
  g.disc(sc, 0.5, hex(0xc47f3a));
  std::vector<QPointF> spiral;
  // Sixty points 0.22 radians apart make about two turns, while the distance shrinks from 0.5 to
  // about 0.04. Dividing by 64 rather than 60 stops the line just short of the centre.
  for (int i = 0; i < 60; ++i) {
    const double a = 0.22 * i, d = 0.5 * (1 - i / 64.0);
    spiral.push_back(sc + QPointF(std::cos(a), std::sin(a)) * d);
  }
  g.cv.draw_polyline(g.pts(spiral), hex(0x7a4a1e), g.s(0.08), true);
  g.arc({0.72, 0.18}, 0.07, 0.2, PI - 0.2, 8, hex(0x33691e), 0.04);
}

void crown(Gift& g) {
  const std::vector<QPointF> shape{{-0.9, 0.55}, {-0.95, -0.45}, {-0.45, 0}, {0, -0.75},
                                   {0.45, 0},    {0.95, -0.45},  {0.9, 0.55}};
  g.outlined_polygon(shape, hex(0xffc107));
  g.polygon({{-0.82, 0.2}, {0.82, 0.2}, {0.82, 0.48}, {-0.82, 0.48}}, hex(0xffa000));
  // Points 1, 3 and 5 of the outline are its upper tips; reordering `shape` would move these
  // beads.
  for (const QPointF& tip : {shape[1], shape[3], shape[5]}) g.outlined_disc(tip, 0.12, hex(0xfff176), 0.6 * g.ol);
  g.outlined_disc({0, 0.33}, 0.13, hex(0xe53935), 0.5 * g.ol);
  g.outlined_disc({-0.48, 0.33}, 0.09, hex(0x1e88e5), 0.5 * g.ol);
  g.outlined_disc({0.48, 0.33}, 0.09, hex(0x43a047), 0.5 * g.ol);
  g.polygon(Gift::ellipse({-0.4, -0.12}, 0.1, 0.05, -0.6), alpha(Qt::white, 0.55));
}

void loading_at(rt::Canvas& canvas, QPointF c, double r, double ms, const QColor& text_ink) {
  // One turn takes about 2.2 seconds (2 * PI * 350 ms); the arc covers three quarters of the
  // circle.
  const double a = ms / 350.0;
  canvas.draw_arc(c, 0.45 * r, a, a + 1.5 * PI, 25, hex(0xf6c54b), std::max(2.0, 0.09 * r), true);
  if (r < GiftArt::LOADING_TEXT_MIN_R) return;
  const I18n* i18n = I18n::instance();
  const QString text = i18n ? i18n->t(QStringLiteral("A carregar")) : QStringLiteral("A carregar");
  // Text size follows the radius within limits: a radius of 22 gives 7, raised to 10; 40 gives 12;
  // 60 gives 19, lowered to 16.
  const int size = std::clamp(static_cast<int>(0.32 * r), 10, 16);
  const QFont font = UIKit::body_font();
  const double w = rt::Canvas::string_size(font, text, size).width();
  canvas.draw_string(font, QPointF(c.x() - w / 2, c.y() + 0.9 * r), text, rt::HAlign::LEFT, -1, size, text_ink);
}

}  // namespace

// This list and the chain in `draw_builtin` must name the same ids: `draw` tests here and ignores
// the other's result, so an id without a branch there would paint nothing.
bool GiftArt::is_builtin(const QString& id) {
  for (const auto& g : GiftCatalog::LIST)
    if (id == QLatin1String(g.id)) return true;
  return false;
}

bool GiftArt::draw_builtin(rt::Canvas& canvas, const QString& id, QPointF c, double r, double ms) {
  Gift g(canvas, c, r);
  if (id == QLatin1String("heart"))
    heart(g);
  else if (id == QLatin1String("beer"))
    beer(g);
  else if (id == QLatin1String("rose"))
    rose(g);
  else if (id == QLatin1String("tomato"))
    tomato(g);
  else if (id == QLatin1String("bomb"))
    bomb(g, ms);
  else if (id == QLatin1String("donkey"))
    donkey(g);
  else if (id == QLatin1String("snail"))
    snail(g);
  else if (id == QLatin1String("crown"))
    crown(g);
  else
    return false;
  return true;
}

void GiftArt::_loading(rt::CanvasItem& element, rt::Canvas& canvas, QPointF c, double r, const QColor& text_ink) {
  loading_at(canvas, c, r, clock_ms(element), text_ink);
}

void GiftArt::draw(rt::CanvasItem& element, rt::Canvas& canvas, const QString& id, QPointF c, double r, bool animated) {
  RemoteArt* art = RemoteArt::instance();
  const QJsonObject item = AssetWarmup::displayed_item(element, id, QString::fromLatin1(CATEGORY));
  // A catalogue item takes precedence even over a built-in gift with the same id. Its art is tried
  // first, then the thumbnail, then the loading mark; the built-in figure is not used as a
  // substitute.
  if (!item.isEmpty()) {
    AssetWarmup::gift_still_texture(element, item);
    const QRectF square(c - QPointF(r, r), QSizeF(2 * r, 2 * r));
    if (art && art->draw(element, canvas, item, square, animated)) return;
    if (AssetWarmup::stable_gift_thumbnail(element, canvas, item, square)) return;
    _loading(element, canvas, c, r);
    return;
  }
  const CosmeticsManager* cosmetics = CosmeticsManager::instance();
  // A built-in gift can also be hidden by the cosmetics manager; it is then treated like an
  // unknown id. Without a manager the built-in gifts stay visible.
  if (!is_builtin(id) || (cosmetics && !cosmetics->native_visible(QStringLiteral("gift"), id))) {
    if (art) art->request_missing_social();
    _loading(element, canvas, c, r);
    return;
  }
  draw_builtin(canvas, id, c, r, clock_ms(element));
}

}  // namespace zbk::ui

// The draw pass of a piece: shadow, state marks, the pawn or image body, and
// the laps badge.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/view/design_pen.h"
#include "game/view/piece_tint.h"
#include "game/view/piece_view.h"
#include "game/view/skin_sources.h"
#include "kit/ui_kit.h"
#include "runtime/color.h"

namespace zbk {

namespace {

// Paints a piece back to front in coordinates centred on it: ground shadow, state marks at the
// foot, body, laps badge. The draw pass first reduces hop, squash, selection and a time-driven
// breath to one lift and one scale, then hands the body either to the pawn painter or to the image
// painter. Both painters work under a transform set by the draw pass and receive an offset that
// puts the foot at its origin. Sizes are multiples of the drawn radius, and negative y is up.
constexpr double PI = std::numbers::pi;

QColor hex(const char* text) {
  return rt::parse_color(QString::fromLatin1(text), Qt::white);
}

// Scales the alpha the colour already has, so a translucent piece colour stays proportionally
// translucent.
QColor alpha_times(const QColor& c, double a) {
  return rt::with_alpha(c, c.alphaF() * a);
}

// The pawn's silhouette: the right side bottom to top, then the left side top
// to bottom, 22 points.
std::vector<QPointF> silhouette(double r) {
  std::vector<QPointF> right;
  for (int k = 0; k <= PieceView::PAWN_SEG; ++k) {
    // y runs from 0.3r at the base to -0.55r at the collar while the half width falls from 0.84r
    // to 0.34r. The power 0.6 makes the waist narrow early: at k = 5 the half width is about
    // 0.51r, where a straight side would give 0.59r.
    const double s = static_cast<double>(k) / PieceView::PAWN_SEG;
    const double y = 0.3 * r + (-0.55 * r - 0.3 * r) * s;
    const double half = 0.84 * r + (0.34 * r - 0.84 * r) * std::pow(s, 0.6);
    right.emplace_back(half, y);
  }
  std::vector<QPointF> pts = right;
  // Walking back down keeps the points in outline order and pairs right point k with left point 21
  // - k at the same height; the triangle indices in _draw_pawn rely on that pairing.
  for (int k = PieceView::PAWN_SEG; k >= 0; --k) pts.emplace_back(-right[k].x(), right[k].y());
  return pts;
}

}  // namespace

void PieceView::draw(rt::Canvas& canvas) {
  // 1. The pass begins with the design layer.
  DesignPen pen(*this, canvas);
  const double r = drawn_radius();
  // The pictures at the level of detail of the image square on screen.
  const PieceSkin skin = _skin().at_size(2 * r * _skin().img_scale() * SkinSources::screen_scale(*this));
  // 2. The style; an image skin without its image draws as the classic pawn.
  QString style = skin.style();
  // The image is looked up by the piece's own colour, not the greyed one, so becoming a prisoner
  // can't change which body is drawn.
  const bool image_body = style == QLatin1String("remote") && !skin.image_for(_color).isNull();
  if (style == QLatin1String("remote") && !image_body) style = QStringLiteral("classic");
  // 3-4. Lift, squash, growth and the breath of a playable piece.
  double lift = _hop * r * _cfg("animation.piece.hop_height", 1.4);
  // Positive squash widens and flattens together: at 1 with the default 0.18 the scale is 1.18
  // across and 0.82 down, before growth.
  const double sq = _squash * _cfg("animation.piece.land_squash", 0.18);
  double grow = 1 + (_cfg("animation.piece.hop_scale", 1.0) - 1) * _hop;
  // b swings between 0 and 1 and also drives the playable ring further down, so body and ring
  // breathe in step.
  const double b = 0.5 + 0.5 * std::sin(_t * _cfg("ui.piece.select_pulse_speed", 8.0) * 0.55);
  // Selection wins over playability here: a piece that is both gets the steady raised pose and no
  // breath, though its playable ring is still drawn.
  if (_selectable && !_selected) {
    lift += r * _cfg("ui.piece.playable_lift", 0.12) * b;
    grow *= 1 + (_cfg("ui.piece.playable_scale", 1.06) - 1) * b;
  } else if (_selected) {
    lift += 0.25 * r;
    // A value set as node metadata replaces the configured scale outright; the two are not
    // multiplied.
    grow *= has_meta(QStringLiteral("camera_selected_scale"))
                ? get_meta(QStringLiteral("camera_selected_scale")).toDouble()
                : _cfg("ui.piece.selected_scale", 1.2);
  }
  grow *= 1 + 0.12 * _sel_pop;
  const QSizeF scale((1 + sq) * grow, (1 - sq) * grow);
  // 5. The foot.
  const Contact foot = image_body ? contact_geometry(skin, r, _color) : Contact{QPointF(0, 0.8 * r), 1.06 * r};
  // The foot is the fixed point of the drawing: shadow and marks are centred on it, and the body
  // is scaled about it.
  const QPointF ground = foot.foot;
  // 6. The contact shadow: a raised piece casts a wider, fainter one.
  const double unit = r / std::max(0.1, _cfg("ui.piece.radius_factor", 0.44));
  const double w = std::max(0.95 * r, foot.half_width) * skin.shadow_scale();
  // Lift in radii, capped at 3 so that a high flight can't spread or fade the shadow without
  // limit. The floor of 1 on the divisor keeps a tiny radius from blowing it up.
  const double e = std::clamp(lift / std::max(1.0, r), 0.0, 3.0);
  if (w > 0) {
    const QPointF at = ground + skin.shadow_offset() * unit;
    const QImage& shadow = shadow_image();
    // Two layers: this soft one grows with height, the core below keeps its size and fades faster.
    // With r = 20 and lift 28, e is 1.4: the soft layer is 1.224 times wider at alpha 0.25 (0.48
    // on the ground), and the core drops from 0.64 to about 0.17.
    const double sx = 1.4 * w * (1 + 0.16 * e), sy = 0.38 * w * (1 + 0.16 * e);
    const QPointF soft = at + QPointF(0.12 * w, 0.1 * w);
    pen.image(shadow, QRectF(soft.x() - sx, soft.y() - sy, 2 * sx, 2 * sy), rt::rgba(0, 0, 0, 0.48 / (1 + 0.65 * e)));
    const double cx = 1.1 * w, cy = 0.22 * w;
    pen.image(shadow, QRectF(at.x() - cx, at.y() - cy, 2 * cx, 2 * cy), rt::rgba(0, 0, 0, 0.64 / (1 + 2 * e)));
  }
  // 7. Marks around the foot, neither lifted nor scaled.
  if (_glow > 0) {
    pen.ellipse(ground, r * (1.4 + 0.5 * _glow), r * (0.65 + 0.25 * _glow), rt::rgba(1, 0.92, 0.55, 0.4 * _glow));
  }
  if (_selectable && !_finished) {
    // The metadata value multiplies the alpha of both playable marks; 0 hides them without
    // changing the piece's state.
    const double a = get_meta(QStringLiteral("camera_highlight"), 1.0).toDouble();
    pen.ellipse(ground, 1.45 * r, 0.68 * r, rt::rgba(1, 0.84, 0.25, (0.1 + 0.12 * b) * a));
    pen.ellipse_ring(ground, r * (1.25 + 0.12 * b), r * (0.58 + 0.06 * b), rt::rgba(1, 0.84, 0.25, 0.95 * a),
                     std::max(2.0, 0.13 * r));
  }
  if (_selected && !_finished) {
    pen.ellipse(ground, 1.6 * r, 0.75 * r, rt::rgba(1, 1, 1, 0.16));
    pen.ellipse_ring(ground, 1.5 * r, 0.7 * r, Qt::white, std::max(2.0, 0.16 * r));
  }
  // 8. A prisoner's colour is greyed.
  QColor body = _color;
  if (_prisoner) body = rt::darkened(rt::mixed(_color, rt::rgba(0.5, 0.5, 0.55, _color.alphaF()), 0.45), 0.1);
  // 9. The body, scaled about the foot and raised.
  pen.set_transform(ground - QPointF(0, lift), 0, scale);
  // Passing -ground moves the foot to the transform's origin, so scaling leaves it in place. For a
  // pawn with r = 20, no lift and y scale 0.82, the foot stays at y = 16 while the head centre
  // goes from -20.4 to about -13.8.
  if (image_body) {
    _draw_image_body(pen, skin, body, r, -ground);
  } else {
    _draw_pawn(pen, style, body, r, -ground);
  }
  // The badge must be drawn after this reset, or squash and growth would distort its digits. It
  // therefore adds the lift itself.
  pen.set_transform(QPointF());
  // 10. The laps badge.
  if (_laps > 0 && r > 4) {
    const QPointF c(0.8 * r, -lift - 1.25 * r);
    pen.disc(c, 0.5 * r, hex("#0b1022"));
    pen.disc(c, 0.42 * r, hex("#22d3ee"));
    const int size = std::max(1, static_cast<int>(0.7 * r));
    const QFont font = ui::UIKit::bold_font();
    const QString text = QString::number(_laps);
    const double tw = rt::Canvas::string_size(font, text, size).width();
    pen.text(font, QPointF(c.x() - tw / 2, c.y() + 0.35 * size), text, size, hex("#0b1022"));
  }
}

// Paints from base to head, then the style's extras on top. A style matched by no branch, such as
// "classic", keeps the plain piece colour and gets no extras.
void PieceView::_draw_pawn(DesignPen& pen, const QString& style, const QColor& colour, double r, QPointF o) {
  rt::Canvas& canvas = pen.canvas();
  // Colours of the style.
  QColor body = colour, head = colour;
  double alpha = 1;
  if (style == QLatin1String("wood")) {
    body = hex("#9c6b3c");
  } else if (style == QLatin1String("neon")) {
    // Body and head are both near black, so the piece's colour shows only through the glow lines
    // added at the end.
    body = head = hex("#14141f");
  } else if (style == QLatin1String("crystal")) {
    alpha = 0.78;
  } else if (style == QLatin1String("metal")) {
    body = rt::darkened(colour, 0.15);
  } else if (style == QLatin1String("angola")) {
    body = rt::darkened(colour, 0.08);
  }
  const bool metal = style == QLatin1String("metal");
  const QColor light = rt::lightened(body, metal ? 0.6 : 0.38);
  const QColor dark = rt::darkened(body, metal ? 0.4 : 0.26);
  const double lw = std::max(1.0, 0.07 * r);
  const QColor outline = rt::rgba(0, 0, 0, 0.55);
  const auto P = [o](double x, double y) { return QPointF(x, y) + o; };

  // 1. The base.
  const QPointF bc = P(0, 0.35 * r);
  pen.ellipse(bc + QPointF(0, 0.2 * r), 1.06 * r, 0.45 * r, alpha_times(rt::darkened(dark, 0.25), alpha));
  pen.ellipse(bc, 1.06 * r, 0.45 * r, alpha_times(rt::darkened(body, 0.05), alpha));
  pen.ellipse(bc + QPointF(0, -0.03 * r), 0.95 * r, 0.38 * r, alpha_times(rt::lightened(body, 0.1), alpha));
  pen.ellipse_ring(bc, 1.06 * r, 0.45 * r, outline, lw);

  // 2. The body: a colour per point of the silhouette, lighter to the left and up.
  std::vector<QPointF> sil = silhouette(r);
  std::vector<QColor> cols;
  for (const QPointF& p : sil) {
    // u is 0 at the base and 1 at the collar; side is 1 at the right base edge and -1 at the left.
    // Both assume points centred on the piece, so the shading has to be computed before the
    // silhouette is shifted by o.
    const double u = (0.3 * r - p.y()) / (0.85 * r);
    const double side = std::clamp(p.x() / (0.84 * r), -1.0, 1.0);
    QColor c = rt::mixed(dark, light, 0.85 * u);
    c = rt::lightened(rt::darkened(c, 0.25 * std::max(0.0, side)), 0.06 * std::max(0.0, -side));
    cols.push_back(alpha_times(c, alpha));
  }
  for (QPointF& p : sil) p += o;
  std::vector<QPointF> tri;
  std::vector<QColor> tri_cols;
  const int n = static_cast<int>(sil.size());  // right k at k, left k at n - 1 - k
  for (int k = 0; k < PAWN_SEG; ++k) {
    // Each step fills one horizontal band with two triangles. For k = 0 the corners are 0 and 1 on
    // the right, 21 and 20 on the left.
    const int r0 = k, r1 = k + 1, l0 = n - 1 - k, l1 = n - 2 - k;
    for (int idx : {r0, r1, l1, r0, l1, l0}) {
      tri.push_back(sil[idx]);
      tri_cols.push_back(cols[idx]);
    }
  }
  canvas.draw_triangles(tri, tri_cols);

  // 3. The highlight strip.
  pen.polygon({P(-0.52 * r, 0.22 * r), P(-0.36 * r, 0.22 * r), P(-0.15 * r, -0.5 * r), P(-0.24 * r, -0.5 * r)},
              rt::rgba(1, 1, 1, metal ? 0.38 : 0.22));
  // 4. The silhouette's outline, antialiased over the shaded triangles.
  canvas.draw_polyline(sil, outline, lw, true, true);
  // 5. The collar.
  const QPointF collar = P(0, -0.55 * r);
  pen.ellipse(collar, 0.5 * r, 0.17 * r, alpha_times(rt::mixed(body, light, 0.5), alpha));
  pen.ellipse_ring(collar, 0.5 * r, 0.17 * r, outline, lw);
  // 6. The head, lit from the upper left.
  const QPointF hc = P(0, -1.02 * r);
  const double hr = 0.56 * r;
  // A slightly larger disc underneath leaves a rim of lw / 2 as the outline. The lighter discs
  // that follow shift to the upper left but stay inside the head: 0.17hr of shift plus 0.82hr of
  // radius is 0.99hr.
  pen.disc(hc, hr + lw / 2, outline);
  pen.disc(hc, hr, alpha_times(rt::darkened(head, 0.3), alpha));
  pen.disc(hc - QPointF(0.12 * hr, 0.12 * hr), 0.82 * hr, alpha_times(head, alpha));
  pen.disc(hc - QPointF(0.25 * hr, 0.25 * hr), 0.5 * hr, alpha_times(rt::lightened(head, 0.28), alpha));
  canvas.draw_arc(hc, 0.86 * hr, 10 * PI / 180, 80 * PI / 180, 12, rt::with_alpha(rt::lightened(head, 0.55), 0.55),
                  std::max(1.0, 0.06 * r), true);
  pen.ellipse(hc - QPointF(0.36 * hr, 0.42 * hr), 0.24 * hr, 0.15 * hr, rt::rgba(1, 1, 1, 0.85));

  // 7. The style's extras.
  if (style == QLatin1String("neon")) {
    // The pulse runs from 0.2 to 1, and adding the piece id puts different pieces out of phase.
    const double p = 0.6 + 0.4 * std::sin(4 * _t + _piece_id);
    const QColor glow = rt::lightened(colour, 0.3);
    canvas.draw_arc(hc, 0.92 * hr, 0, 2 * PI, 33, rt::with_alpha(glow, 0.9), std::max(1.5, 0.12 * r), true);
    canvas.draw_polyline(sil, rt::with_alpha(glow, 0.85 * p), std::max(1.5, 0.1 * r), true, true);
    pen.ellipse_ring(bc, 1.06 * r, 0.45 * r, rt::with_alpha(glow, 0.9 * p), lw);
  } else if (style == QLatin1String("crystal")) {
    for (int k = 0; k < 3; ++k) {
      // 2.1 radians is close to a third of a turn, so the three sparks orbit evenly spaced.
      const double a = 1.5 * _t + 2.1 * k;
      pen.disc(P(0, -0.2 * r) + QPointF(std::cos(a), std::sin(a)) * 0.25 * r, 0.05 * r, rt::rgba(1, 1, 1, 0.8));
    }
  } else if (style == QLatin1String("wood")) {
    for (double k : {0.2, 0.0, -0.2}) {
      canvas.draw_line(P(-0.5 * r, k * r), P(0.4 * r, (k - 0.05) * r), rt::rgba(0, 0, 0, 0.12), 1, true);
    }
  } else if (metal) {
    canvas.draw_arc(hc, 0.6 * hr, 200 * PI / 180, 250 * PI / 180, 8, rt::rgba(1, 1, 1, 0.7), std::max(1.0, 0.05 * r),
                    true);
  } else if (style == QLatin1String("angola")) {
    // Dark piece colours get yellow trim and bright ones near black, keeping the trim visible on
    // either.
    const QColor trim = rt::luminance(colour) < 0.6 ? hex("#ffcc00") : hex("#1a1a1a");
    pen.ellipse_ring(collar, 0.5 * r, 0.17 * r, trim, std::max(1.5, 0.1 * r));
    pen.ellipse_ring(bc, 1.06 * r, 0.45 * r, rt::with_alpha(trim, 0.95), std::max(1.2, 0.08 * r));
    for (int k = 0; k <= 6; ++k) {
      // The seven beads span 0.12 to 0.88 of a half turn, where the sine is positive, so they sit
      // on the front, lower edge of the base.
      const double a = PI * (0.12 + 0.76 * k / 6.0);
      pen.disc(bc + QPointF(0.92 * r * std::cos(a), 0.36 * r * std::sin(a)), std::max(1.0, 0.06 * r), trim);
    }
    canvas.draw_arc(hc, 0.98 * hr, 200 * PI / 180, 340 * PI / 180, 16, rt::with_alpha(trim, 0.85),
                    std::max(1.0, 0.07 * r), true);
  }
}

void PieceView::_draw_image_body(DesignPen& pen, const PieceSkin& skin, const QColor& body, double r, QPointF o) {
  // The same conversion as for the shadow offset, so image and shadow offsets given in board units
  // scale alike with the piece.
  const double unit = r / std::max(0.1, _cfg("ui.piece.radius_factor", 0.44));
  const QPointF off = skin.img_offset() * unit + o;
  const QString mode = skin.tint_mode();
  // 1. The animation sheet behind the image: 16 frames, 4 by 4, row by row.
  if (!skin.animation.isNull()) {
    // At 8 frames per second and _t = 1.3 the product 10.4 truncates to frame 10, which is column
    // 2, row 2. The count wraps after frame 15.
    const int frame = static_cast<int>(_t * skin.animation_fps()) % 16;
    const double fw = skin.animation.width() / 4.0, fh = skin.animation.height() / 4.0;
    pen.image_region(skin.animation, QRectF(off.x() - 1.5 * r, off.y() - 1.5 * r, 3 * r, 3 * r),
                     QRectF((frame % 4) * fw, (frame / 4) * fh, fw, fh));
  }
  // 2. The image square.
  const double d = 2 * r * skin.img_scale();
  QRectF square(off.x() - d / 2, off.y() - d / 2, d, d);
  const QImage img = skin.image_for(_color);
  // 3. By colouring mode.
  if (mode == QLatin1String("RING")) {
    pen.disc(QPointF(0, 0.12 * r) + o, r, rt::darkened(body, 0.45));
    pen.disc(o, r, body);
    // The inset leaves a band of the body colour visible around the image: with r = 20 and image
    // scale 1 the square shrinks from 40 to 33.6. The overlay reuses this smaller square.
    square = square.adjusted(0.16 * r, 0.16 * r, -0.16 * r, -0.16 * r);
    pen.image(img, square);
  } else if (mode == QLatin1String("SHEET")) {
    // This mode never uses the greyed body colour, so a prisoner is marked by drawing the picture
    // at 0.65 alpha.
    pen.image(img, square, rt::rgba(1, 1, 1, _prisoner ? 0.65 : 1.0));
  } else {
    const QImage tinted = PieceTint::texture(img, body, mode != QLatin1String("LAYERED"));
    // Refused by the memory budget: the grey image times the colour.
    if (tinted.cacheKey() == img.cacheKey()) {
      pen.image(img, square, body);
    } else {
      pen.image(tinted, square);
    }
  }
  // 4. The overlay.
  if (!skin.overlay.isNull() && mode != QLatin1String("SHEET")) pen.image(skin.overlay, square);
}

}  // namespace zbk

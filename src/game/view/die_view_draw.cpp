// The draw pass of a die: the bonus chip, the image face or the drawn die,
// with the uploaded animation, the selection ring and the quantity badge.
#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/json_util.h"
#include "game/view/design_pen.h"
#include "game/view/die_view.h"
#include "game/view/skin_sources.h"
#include "kit/ui_kit.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"

namespace zbk {

namespace {

QColor hex(const char* text) {
  return rt::parse_color(QString::fromLatin1(text), Qt::white);
}

rt::StyleBoxFlat filled_box(const QColor& fill, double radius) {
  rt::StyleBoxFlat b;
  b.bg_color = fill;
  b.set_corner_radius_all(radius);
  return b;
}

// With the centre left undrawn, stacked outlines do not cover what lies inside them.
rt::StyleBoxFlat outline_box(const QColor& border, double width, double radius) {
  rt::StyleBoxFlat b;
  b.draw_center = false;
  b.border_color = border;
  b.set_border_width_all(width);
  b.set_corner_radius_all(radius);
  return b;
}

// Takes half the side, so a full-size die passes `size_px / 2`.
QRectF square(QPointF c, double half) {
  return QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half);
}

// Text centred horizontally on x with its baseline at y.
void centred_text(DesignPen& pen, const QFont& font, double x, double y, const QString& text, int size,
                  const QColor& ink) {
  const double w = rt::Canvas::string_size(font, text, size).width();
  pen.text(font, QPointF(x - w / 2, y), text, size, ink);
}

}  // namespace

// Picks the look in the same order as look(): the chip first, then the face picture, then the
// drawn die. The two must stay in step, since look() promises what this draws.
void DieView::draw(rt::Canvas& canvas) {
  DesignPen pen(*this, canvas);
  if (is_bonus) {
    _draw_chip(pen);
    return;
  }
  const skins::DiceSkin& s = skin();
  const QImage face = _face_image(s);
  if (!face.isNull()) {
    _draw_image_face(pen, s, face);
  } else {
    _draw_drawn(pen, s);
  }
}

void DieView::_draw_chip(DesignPen& pen) {
  rt::Canvas& canvas = pen.canvas();
  const double s = size_px;
  pen.ellipse(QPointF(0.06 * s, 0.42 * s), 0.5 * s, 0.18 * s, rt::rgba(0, 0, 0, 0.35));
  QColor c = value == 20 ? hex("#ff7c71") : value == 10 ? hex("#65dcc1") : hex("#79baff");
  if (used) c = rt::rgba(0.45, 0.45, 0.5);
  if (selected) _draw_ring(pen, QPointF());
  // The darkest disc sits 0.06 of the size lower than the two above it, so a thin crescent shows
  // below as the chip's thickness.
  pen.disc(QPointF(0, 0.06 * s), 0.5 * s, rt::darkened(c, 0.45));
  pen.disc(QPointF(), 0.5 * s, rt::darkened(c, 0.15));
  pen.disc(QPointF(), 0.42 * s, c);
  canvas.draw_arc(QPointF(), 0.36 * s, 0, 2 * std::numbers::pi, 33, rt::darkened(c, 0.3), std::max(1.5, 0.03 * s),
                  true);
  pen.disc(QPointF(-0.16 * s, -0.2 * s), 0.1 * s, rt::rgba(1, 1, 1, 0.45));
  // The icon: crossed blades for a capture, a flag for a finished piece, a
  // bridge for the rest.
  const QColor ink = hex("#5a3200");
  const double iy = -0.2 * s;
  // Icon points are fractions of the chip size, measured from a point 0.2 of the size above the
  // centre, which leaves the lower half to the number.
  const auto at = [&](double x, double y) { return QPointF(x * s, iy + y * s); };
  if (value == 20) {
    canvas.draw_line(at(-0.13, 0.08), at(0.13, -0.1), ink, 0.055 * s, true);
    canvas.draw_line(at(-0.12, -0.04), at(0.01, 0.12), ink, 0.05 * s, true);
  } else if (value == 10) {
    canvas.draw_line(at(-0.1, 0.1), at(-0.1, -0.13), ink, 0.04 * s, true);
    pen.polygon({at(-0.08, -0.13), at(0.15, -0.06), at(-0.08, 0.01)}, ink);
  } else {
    canvas.draw_line(at(-0.18, 0), at(0.18, 0), ink, 0.05 * s, true);
    for (double x : {-0.16, 0.16}) canvas.draw_line(at(x, -0.09), at(x, 0.08), ink, 0.04 * s, true);
  }
  // Truncation gives 0 for a chip under about 2.6 units, and the text is then skipped. At size 74
  // the font is 28 and the baseline lies 20.16 below the centre.
  const int size = static_cast<int>(0.38 * s);
  if (size > 0) {
    centred_text(pen, ui::UIKit::title_font(), 0, 0.72 * size, bonus_prefix + QString::number(value), size,
                 used ? rt::rgba(0.25, 0.25, 0.3) : ink);
  }
  _draw_badge(pen);
}

void DieView::_draw_image_face(DesignPen& pen, const skins::DiceSkin& s, const QImage& face) {
  // Drawn before the transform is set, so the ring follows the die's lift but does not turn with
  // it.
  if (selected && !rolling) _draw_ring(pen, QPointF(0, -height));
  pen.set_transform(QPointF(0, -height), angle);
  _draw_animation(pen, s);
  pen.image(face, square(QPointF(), size_px / 2), used ? rt::rgba(1, 1, 1, 0.45) : QColor(Qt::white));
  // The transform has to be cleared first: the badge stays upright at the resting position while
  // the die is lifted or turned.
  pen.set_transform(QPointF());
  _draw_badge(pen);
}

void DieView::_draw_animation(DesignPen& pen, const skins::DiceSkin& s) {
  if (used) return;
  const double side = size_px * s.animation_scale;
  // Four frames across the sheet.
  const QImage anim =
      SkinSources::image_of(s.animation, QStringLiteral("DICE_SKIN"), 4 * side * SkinSources::screen_scale(*this));
  if (anim.isNull()) return;
  // The sheet holds 16 frames in four rows of four, read left to right and then down. At 8 frames
  // a second, a clock of 2.5 gives 20, which wraps to frame 4: column 0 of row 1.
  const int frame = static_cast<int>(_clock * s.animation_fps) % 16;
  const double cw = anim.width() / 4.0, ch = anim.height() / 4.0;
  const QRectF source((frame % 4) * cw, (frame / 4) * ch, cw, ch);
  pen.image_region(anim, square(QPointF(), side / 2), source);
}

void DieView::_draw_drawn(DesignPen& pen, const skins::DiceSkin& sk) {
  rt::Canvas& canvas = pen.canvas();
  const double s = size_px;
  // 1. The shadow shrinks as the die lifts.
  const double f = 1 - std::clamp(height / 120, 0.0, 0.5);
  pen.ellipse(QPointF(0.1 * s, 0.46 * s), 0.66 * s * f, 0.26 * s * f, rt::rgba(0, 0, 0, 0.14 * f));
  pen.ellipse(QPointF(0.08 * s, 0.42 * s), 0.5 * s * f, 0.18 * s * f, rt::rgba(0, 0, 0, 0.34 * f));
  // 2.
  if (selected) _draw_ring(pen, QPointF(0, -height));
  // Colours; a spent die is greyed.
  const skins::DiceSkin& classic = skins::classic_dice();
  const auto or_classic = [](const QColor& c, const QColor& fallback) { return c.isValid() ? c : fallback; };
  QColor body = or_classic(sk.body, classic.body);
  QColor body2 = or_classic(sk.body2, classic.body2);
  const QColor edge = or_classic(sk.edge, classic.edge);
  QColor pip = or_classic(sk.pip, classic.pip);
  // Unlike the other colours, a missing glow does not fall back to the classic skin: it becomes
  // transparent and the halo below is skipped.
  const QColor glow = sk.glow.isValid() ? sk.glow : QColor(0, 0, 0, 0);
  if (used) {
    body = rt::mixed(body, rt::rgba(0.35, 0.37, 0.45), 0.6);
    body2 = rt::mixed(body2, rt::rgba(0.3, 0.32, 0.4), 0.6);
    pip = rt::mixed(pip, rt::rgba(0.5, 0.5, 0.55), 0.5);
  }
  pen.set_transform(QPointF(0, -height), angle);
  // 3.
  if (glow.alphaF() > 0) {
    pen.box(filled_box(rt::with_alpha(glow, 0.7 * glow.alphaF()), static_cast<int>(0.3 * s)),
            square(QPointF(), 0.62 * s));
  }
  // 4. The body's layers.
  _draw_animation(pen, sk);
  const QRectF R = square(QPointF(), s / 2);
  // The side of the tumbling die, seen below its top face. It is widest at half phases and gone at
  // whole ones: at size 100, phase 0.5 gives 22 and phase 1 gives practically 0. The absolute
  // value keeps it from going negative in later phases.
  const double b = std::abs(std::sin(std::numbers::pi * roll_phase)) * 0.22 * s;
  if (b > 0.5) {
    pen.box(filled_box(rt::darkened(body2, 0.15), static_cast<int>(0.2 * s)),
            R.translated(0, 0.06 * s).adjusted(0, 0, 0, b));
  }
  pen.box(filled_box(edge, static_cast<int>(0.2 * s)), R.adjusted(-2, -2, 2, 2));
  pen.box(filled_box(body2, static_cast<int>(0.19 * s)), R);
  // The top face is inset unevenly so that more of the second body colour shows below. At size
  // 100, R runs from -50 to 50, while T spans -46 to 46 across and -47 to 43 down: 3 units show
  // above and 7 below.
  const QRectF T(R.left() + 0.04 * s, R.top() + 0.03 * s, R.width() - 0.08 * s, R.height() - 0.1 * s);
  pen.box(filled_box(body, static_cast<int>(0.17 * s)), T);
  const double d = 0.02 * s;
  // This picture covers the top face under the pips, whatever the value. It is separate from the
  // per-value pictures, which replace the drawn die altogether. The small inset `d` leaves a rim
  // of the body colour around it.
  const QImage face = SkinSources::image_of(sk.face, QStringLiteral("DICE_SKIN"),
                                            (T.width() - 2 * d) * SkinSources::screen_scale(*this));
  if (!face.isNull()) {
    // A skin's opacity may lie outside 0..1, so it is clamped before a spent die dims it: 0.8
    // becomes 0.36.
    const double op = std::clamp(sk.face_opacity, 0.0, 1.0) * (used ? 0.45 : 1.0);
    pen.image(face, T.adjusted(d, d, -d, -d), rt::rgba(1, 1, 1, op));
  }
  const double v = std::max(1.0, 0.035 * s);
  canvas.draw_line(QPointF(T.left() + 0.12 * s, T.top() + v), QPointF(T.right() - 0.12 * s, T.top() + v),
                   rt::rgba(1, 1, 1, 0.45), v, true);
  canvas.draw_line(QPointF(T.left() + v, T.top() + 0.12 * s), QPointF(T.left() + v, T.bottom() - 0.14 * s),
                   rt::rgba(1, 1, 1, 0.3), v, true);
  canvas.draw_line(QPointF(T.left() + 0.12 * s, T.bottom() - 0.2 * v),
                   QPointF(T.right() - 0.12 * s, T.bottom() - 0.2 * v), rt::rgba(0, 0, 0, 0.16), v, true);
  pen.box(filled_box(rt::rgba(1, 1, 1, 0.16), static_cast<int>(0.14 * s)),
          QRectF(R.left() + 0.1 * s, R.top() + 0.07 * s, 0.5 * s, 0.16 * s));
  if (!display_label.isEmpty()) {
    // 6. The label with speed strokes and a dust puff.
    const int size = static_cast<int>(0.28 * s);
    // The baseline is the die's centre, which puts the text in the upper half and the strokes in
    // the lower one.
    if (size > 0) centred_text(pen, ui::UIKit::body_font(), 0, 0, display_label, size, pip);
    for (int j = 0; j < 3; ++j) {
      // Each stroke is lower and shorter than the last: at size 100 they lie at y 15, 21 and 27
      // and end at x 6, 3 and 0.
      const double y = (0.15 + 0.06 * j) * s;
      canvas.draw_line(QPointF(-0.24 * s, y), QPointF((0.06 - 0.03 * j) * s, y), pip, std::max(1.0, 0.025 * s), true);
    }
    pen.disc(QPointF(0.1 * s, 0.22 * s), 0.07 * s, pip);
    pen.disc(QPointF(0.19 * s, 0.18 * s), 0.08 * s, pip);
    pen.disc(QPointF(0.2 * s, 0.27 * s), 0.07 * s, pip);
    // This path leaves early, without pips or badge, so it has to clear the transform itself.
    pen.set_transform(QPointF());
    return;
  }
  // 7. Pips; a value outside 1..6 leaves the face blank.
  if (value >= 1 && value <= 6) {
    const double p = 0.088 * s;
    for (const QPointF& o : PIPS[value]) {
      // Offsets of one step become a quarter of the side, and the whole pattern is raised slightly
      // to sit centred on the top face. At size 100 a two has its pips at (-25, -27) and (25, 23).
      const QPointF c = o * 0.25 * s + QPointF(0, -0.02 * s);
      // A slightly larger dark disc goes under the pip as its rim, and a faint light spot goes on
      // top, towards the lower right.
      pen.disc(c, 1.12 * p, rt::with_alpha(rt::darkened(pip, 0.4), 0.55));
      pen.disc(c, p, pip);
      pen.disc(c + QPointF(0.28 * p, 0.32 * p), 0.32 * p, rt::rgba(1, 1, 1, 0.22));
    }
  }
  pen.set_transform(QPointF());
  _draw_badge(pen);
}

void DieView::_draw_ring(DesignPen& pen, QPointF c) {
  const double s = size_px;
  // The pulse runs between 0 and 1 about every 1.26 seconds of the die's clock. It moves only
  // because process() asks for a redraw while the die is selected.
  const double p = 0.5 + 0.5 * std::sin(5 * _clock);
  const double h = 0.62 * s;
  const QColor neon = hex("#39f3ff");
  // Four nested outlines, fainter outwards, make the glow. At size 100 their half sides are 64,
  // 69, 74 and 79, and their base opacities 1, 0.42, 0.21 and 0.14, each scaled by 0.75 to 1 with
  // the pulse.
  for (int k = 0; k < 4; ++k) {
    const double half = h + 2 + k * std::max(2.0, 0.05 * s);
    const int width = static_cast<int>(std::max(2.0, k == 0 ? 0.06 * s : 0.05 * s));
    const double a = (k == 0 ? 1.0 : 0.42 / k) * (0.75 + 0.25 * p);
    pen.box(outline_box(rt::with_alpha(neon, a), width, static_cast<int>(0.22 * s + 2 * k)), square(c, half));
  }
  // A thin white line over the innermost outline, which does not pulse.
  pen.box(outline_box(rt::rgba(1, 1, 1, 0.9), static_cast<int>(std::max(1.0, 0.025 * s)), static_cast<int>(0.2 * s)),
          square(c, h + 2));
}

void DieView::_draw_badge(DesignPen& pen) {
  if (quantity <= 1) return;
  // Drawn directly: the badge is not an editable part of the die.
  rt::Canvas& canvas = pen.canvas();
  const double s = size_px;
  const QPointF c(0.38 * s, 0.38 * s);
  canvas.draw_circle(c, 0.19 * s + 2, Qt::white, true, -1, true);
  canvas.draw_circle(c, 0.19 * s, hex("#0e1428"), true, -1, true);
  // The number never goes below size 14, so it stays legible on small dice: size 50 would give 12
  // and gets 14, while size 74 gives 18.
  const int size = std::max(14, static_cast<int>(0.25 * s));
  const QFont font = ui::UIKit::bold_font();
  const QString text = QString::number(quantity);
  const double w = rt::Canvas::string_size(font, text, size).width();
  canvas.draw_string(font, QPointF(c.x() - w / 2, c.y() + 0.34 * size), text, rt::HAlign::LEFT, -1, size, Qt::white);
}

}  // namespace zbk

/*
 * Paints a chat emoji, either from catalogue art or as a face built from circles, arcs and
 * polygons. draw() tries the catalogue first and falls back to draw_builtin(), which paints the
 * shaded ball with Face::sphere(), lets features() add what the id calls for, and may cover the
 * eyes with a blink. Face holds the canvas, centre and radius, and turns measures given in face
 * radii into pixels. Later shapes cover earlier ones, so the order of the calls is part of the
 * picture. Motion comes from the time passed in alone, and no state lasts between frames.
 */
#include "kit/emoji_art.h"

#include <QColor>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/chat_catalog.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "services/cosmetics_manager.h"
#include "services/i18n.h"
#include "kit/remote_art.h"
#include "kit/art_shapes.h"
#include "kit/asset_warmup.h"
#include "kit/design_tokens.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"

namespace zbk::ui {

namespace {

constexpr double PI = 3.14159265358979323846;
const QColor FACE(0xff, 0xc9, 0x28);
const QColor ANGRY_FACE(0xff, 0x6a, 0x3d);
const QColor INK(0x4a, 0x2a, 0x00);
const QColor MOUTH(0x5a, 0x14, 0x14);
const QColor TONGUE(0xff, 0x6f, 0x7d);
const QColor DROP(0x4f, 0xc3, 0xf7);
const QColor TEAR(0x29, 0xb6, 0xf6);
const QColor GLASS(0x0d, 0x0d, 0x12);
// Eye centres in face radii. With y running down, -0.18 lies above the middle of the face.
const QPointF EL(-0.36, -0.18);
const QPointF ER(0.36, -0.18);

QColor alpha(const QColor& c, double a) {
  QColor out = c;
  out.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
  return out;
}

QColor rgbf(double r, double g, double b, double a = 1.0) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}

// std::fmod keeps the sign of its first argument; this shifts a negative result up, so -0.5 over 2
// gives 1.5. For a positive m the result starts at 0 and stays below m.
double fmod_pos(double a, double m) {
  const double v = std::fmod(a, m);
  return v < 0 ? v + m : v;
}

// Measures in face radii, offsets from the face centre.
class Face {
 public:
  // The stroke width is in pixels and has a floor of 1.5, so small faces keep visible lines:
  // radius 10 gives 1.5 rather than 0.9, radius 40 gives 3.6.
  Face(rt::Canvas& canvas, QPointF c, double r) : cv(canvas), _c(c), _r(r), lw(std::max(1.5, 0.09 * r)) {}

  QPointF p(QPointF u) const { return _c + u * _r; }
  double s(double u) const { return u * _r; }

  void disc(QPointF at, double radius, const QColor& color) { cv.draw_circle(p(at), s(radius), color); }
  // Positions are in face radii but the width is in pixels, here and in arc() and polyline(). Pass
  // lw or a length converted by s(), since a bare 0.08 would be a hairline.
  void line(QPointF a, QPointF b, const QColor& color, double width) { cv.draw_line(p(a), p(b), color, width, true); }
  void arc(QPointF centre, double radius, double from, double to, int segments, const QColor& color, double width) {
    cv.draw_arc(p(centre), s(radius), from, to, segments + 1, color, width, true);
  }
  void polyline(const std::vector<QPointF>& units, const QColor& color, double width) {
    std::vector<QPointF> pts;
    pts.reserve(units.size());
    for (const QPointF& u : units) pts.push_back(p(u));
    cv.draw_polyline(pts, color, width, true);
  }
  void polygon(const std::vector<QPointF>& units, const QColor& color) {
    std::vector<QPointF> pts;
    pts.reserve(units.size());
    for (const QPointF& u : units) pts.push_back(p(u));
    cv.draw_colored_polygon(pts, color);
  }
  static std::vector<QPointF> ellipse(QPointF centre, double rx, double ry, double turn = 0.0, int n = 20) {
    return ellipse_points(centre, rx, ry, turn, n);
  }

  // Upper part of a circle (angles between pi and 2 pi).
  void cap(QPointF centre, double radius, double from = 1.1 * PI, double to = 1.9 * PI, int segments = 12) {
    // With y down, these angles trace the top of the circle, so the arc's ends point down. It
    // serves as a closed eye or a frown: centre y 0.62 and radius 0.32 put the crest at 0.30.
    arc(centre, radius, from, to, segments, INK, lw);
  }

  void sphere(const QColor& base) {
    disc({0.04, 0.1}, 1.02, QColor::fromRgbF(0, 0, 0, 0.28f));
    disc({0, 0}, 1.0, rt::darkened(base, 0.42));
    const QColor dark = rt::darkened(base, 0.16), light = rt::lightened(base, 0.22);
    // Six discs, each smaller and lighter than the one before, build the shading. The radius goes
    // from 0.95 to 0.45 while the centre moves towards the light by up to 0.12 of LIGHT. The first
    // leaves a 0.05 ring of the dark disc showing as a rim.
    for (int i = 0; i <= 5; ++i) {
      const double k = i * 0.2;
      disc(DesignTokens::LIGHT * (0.12 * k), 0.95 - 0.5 * k, rt::mixed(dark, light, k));
    }
    arc({0, 0}, 0.86, 0.2 * PI, 0.8 * PI, 18, rgbf(1, 0.95, 0.75, 0.35), s(0.08));
    polygon(ellipse({-0.36, -0.5}, 0.3, 0.16, -0.55), alpha(Qt::white, 0.55));
    disc({-0.6, -0.18}, 0.06, alpha(Qt::white, 0.45));
  }

  void glossy_eye(QPointF at, double e, bool small_pupil) {
    disc(at + QPointF(0, 0.08 * e), 1.04 * e, QColor::fromRgbF(0, 0, 0, 0.18f));
    disc(at, e, Qt::white);
    disc(at + QPointF(0, 0.12 * e), (small_pupil ? 0.42 : 0.72) * e, INK);
    disc(at + QPointF(-0.25 * e, -0.15 * e), 0.26 * e, Qt::white);
    disc(at + QPointF(0.28 * e, 0.35 * e), 0.12 * e, alpha(Qt::white, 0.8));
  }

  void caret_eyes(double dx, double up, double down) {
    for (const QPointF& eye : {EL, ER})
      polyline({eye + QPointF(-dx, down), eye + QPointF(0, -up), eye + QPointF(dx, down)}, INK, lw);
  }

  // Laughing: the lower half-ellipse hanging from m; round: the full ellipse on m.
  void mouth(QPointF m, double w, double h, bool laughing) {
    std::vector<QPointF> shape;
    if (laughing) {
      // Angles from 0 to pi give y offsets of zero or more, so the points hang below m and the
      // polygon closes along a flat upper edge.
      for (int i = 0; i < 15; ++i) {
        const double a = PI * i / 14;
        shape.emplace_back(m.x() + w * std::cos(a), m.y() + h * std::sin(a));
      }
    } else {
      shape = ellipse(m, w, h, 0.0, 18);
    }
    polygon(shape, MOUTH);
    polygon(ellipse(m + QPointF(0, (laughing ? 0.62 : 0.45) * h), 0.5 * w, 0.3 * h, 0.0, 14), TONGUE);
    // The teeth start at the flat edge. At their lower edge, 0.24 h down, the half-ellipse is
    // still about 0.97 w wide on each side, so the 0.9 w corners stay inside the mouth. The canvas
    // call takes pixels, hence the conversion by hand.
    if (laughing) cv.draw_rect(QRectF(p(m + QPointF(-0.9 * w, 0)), QSizeF(s(1.8 * w), s(0.24 * h))), Qt::white);
  }

  // The point `at` is the middle of the whole drop, not of its disc: the tip is 0.9 d above it and
  // the round bottom 0.9 d below.
  void drop(QPointF at, double d, const QColor& color) {
    disc(at + QPointF(0, 0.3 * d), 0.6 * d, color);
    polygon({at + QPointF(-0.55 * d, 0.2 * d), at + QPointF(0.55 * d, 0.2 * d), at + QPointF(0, -0.9 * d)}, color);
    disc(at + QPointF(-0.2 * d, 0.2 * d), 0.15 * d, alpha(Qt::white, 0.6));
  }

  void heart(QPointF q, double h, const QColor& color) {
    std::vector<QPointF> pts;
    for (int k = 0; k < 24; ++k) {
      const double a = 2 * PI * k / 24;
      const double x = 16 * std::pow(std::sin(a), 3);
      // The usual heart curve, negated because y runs down. Its lowest point, at a = pi, is 17, so
      // dividing by 17 puts the tip exactly h below q.
      const double y = -(13 * std::cos(a) - 5 * std::cos(2 * a) - 2 * std::cos(3 * a) - std::cos(4 * a));
      pts.push_back(q + QPointF(x, y) * (h / 17));
    }
    polygon(pts, color);
  }

  // The 0.23 disc is wide enough to hide the white of the 0.22 and 0.18 eyes of the two faces that
  // blink; larger eyes would show round it.
  void blink(const QColor& base) {
    for (const QPointF& eye : {EL, ER}) {
      disc(eye, 0.23, base);
      line(eye + QPointF(-0.15, 0), eye + QPointF(0.15, 0), INK, lw);
    }
  }

  rt::Canvas& cv;

 private:
  QPointF _c;
  double _r;

 public:
  double lw;
};

// A negative t picks fixed positions for the moving parts. An id without a branch adds nothing, so
// a new entry in ChatCatalog::EMOJIS needs one here or it shows as a bare ball.
void features(Face& f, const QString& id, double t, double r, const QColor& base) {
  const bool moving = t >= 0;
  const double lw = f.lw;
  if (id == QLatin1String("laugh")) {
    f.caret_eyes(0.16, 0.1, 0.06);
    f.mouth({0, 0.1}, 0.55, 0.5, true);
    // The drops slide down by up to 0.2 radii and start again every 1.2 s: t = 0.6 gives 0.1.
    const double slide = moving ? fmod_pos(t, 1.2) / 1.2 * 0.2 : 0.0;
    f.drop({-0.8, -0.02 + slide}, 0.17, DROP);
    f.drop({0.8, -0.02 + slide}, 0.17, DROP);
  } else if (id == QLatin1String("cry")) {
    for (const QPointF& eye : {EL, ER}) f.cap(eye + QPointF(0, 0.06), 0.13, 1.1 * PI, 1.9 * PI, 10);
    for (const QPointF& eye : {EL, ER}) {
      f.line(eye + QPointF(0, 0.1), eye + QPointF(0, 0.8), TEAR, f.s(0.15));
      f.line(eye + QPointF(-0.03, 0.12), eye + QPointF(-0.03, 0.7), alpha(Qt::white, 0.45), f.s(0.04));
    }
    f.cap({0, 0.62}, 0.32, 1.15 * PI, 1.85 * PI);
  } else if (id == QLatin1String("beg")) {
    f.glossy_eye(EL, 0.22, false);
    f.glossy_eye(ER, 0.22, false);
    f.line(EL + QPointF(-0.2, -0.32), EL + QPointF(0.14, -0.4), INK, lw);
    f.line(ER + QPointF(0.2, -0.32), ER + QPointF(-0.14, -0.4), INK, lw);
    f.cap({0, 0.55}, 0.16, 1.15 * PI, 1.85 * PI);
    f.drop(EL + QPointF(0.02, 0.3), 0.09, DROP);
  } else if (id == QLatin1String("angry")) {
    f.disc(EL + QPointF(0, 0.06), 0.09, INK);
    f.disc(ER + QPointF(0, 0.06), 0.09, INK);
    f.line(EL + QPointF(0.2, -0.2), EL + QPointF(-0.14, -0.06), INK, 1.3 * lw);
    f.line(ER + QPointF(-0.2, -0.2), ER + QPointF(0.14, -0.06), INK, 1.3 * lw);
    f.cap({0, 0.6}, 0.26, 1.2 * PI, 1.8 * PI);
    if (moving) {
      const double k = fmod_pos(t, 1.0);
      // Each puff moves outward while it shrinks and fades to nothing, so the jump back at k = 1
      // is not seen. At k = 0.5 its radius is 0.05 and its alpha 0.35.
      for (const double side : {-1.0, 1.0})
        f.disc({side * (0.8 + 0.2 * k), -(0.7 + 0.3 * k)}, 0.1 * (1 - k), alpha(Qt::white, 0.7 * (1 - k)));
    }
  } else if (id == QLatin1String("cool")) {
    for (const double left : {-0.72, 0.08}) {
      const QPointF tl(left, -0.32);
      f.polygon({tl, tl + QPointF(0.64, 0), tl + QPointF(0.64, 0.34), tl + QPointF(0, 0.34)}, GLASS);
      auto in_box = [&](double u, double v) { return tl + QPointF(0.64 * u, 0.34 * v); };
      f.polygon({in_box(0.1, 0.15), in_box(0.45, 0.15), in_box(0.2, 0.85)}, alpha(Qt::white, 0.28));
    }
    f.line({-0.1, -0.24}, {0.1, -0.24}, GLASS, lw);
    f.arc({0.05, 0.18}, 0.36, 0.15 * PI, 0.7 * PI, 12, INK, lw);
  } else if (id == QLatin1String("shock")) {
    f.glossy_eye(EL, 0.18, true);
    f.glossy_eye(ER, 0.18, true);
    f.mouth({0, 0.45}, 0.2, 0.24, false);
  } else if (id == QLatin1String("love")) {
    // The absolute value makes two beats per sine cycle, one about every 0.52 s, and the hearts
    // only grow from their base size, by up to 12 %.
    const double b = moving ? 1 + 0.12 * std::abs(std::sin(6 * t)) : 1.0;
    for (const QPointF& eye : {EL, ER}) {
      f.heart(eye, 0.38 * b, QColor(0xc2, 0x18, 0x5b));
      f.heart(eye + QPointF(0, -0.02), 0.3 * b, QColor(0xff, 0x3d, 0x5a));
      f.disc(eye + QPointF(-0.1, -0.1), 0.05, alpha(Qt::white, 0.8));
    }
    f.arc({0, 0.22}, 0.38, 0.15 * PI, 0.85 * PI, 14, INK, lw);
  } else if (id == QLatin1String("think")) {
    f.disc(EL, 0.09, INK);
    f.disc(ER, 0.09, INK);
    f.line(ER + QPointF(-0.16, -0.3), ER + QPointF(0.16, -0.38), INK, lw);
    f.line({-0.25, 0.48}, {0.3, 0.4}, INK, lw);
    f.disc({-0.55, 0.66}, 0.22, rt::darkened(base, 0.25));
    f.disc({-0.55, 0.64}, 0.2, base);
    f.disc({-0.4, 0.5}, 0.13, rt::lightened(base, 0.05));
  } else if (id == QLatin1String("party")) {
    f.caret_eyes(0.15, 0.08, 0.05);
    f.arc({0, 0.2}, 0.36, 0.1 * PI, 0.9 * PI, 14, INK, lw);
    // The tip lies 1.6 radii above the centre, so this face draws well outside its disc, as does
    // the confetti at 1.12.
    const QPointF bl(-0.23, -0.7), br(0.49, -0.86), tip(0.27, -1.6);
    f.polygon({bl, br, tip}, QColor(0x7c, 0x4d, 0xff));
    f.line(bl + (tip - bl) * 0.45, br + (tip - br) * 0.45, QColor(0xff, 0xd5, 0x4f), f.s(0.08));
    f.disc(tip, 0.1, QColor(0xff, 0x40, 0x81));
    f.polygon({{0.25, 0.38}, {0.95, 0.15}, {0.95, 0.55}}, TEAR);
    static const QColor CONFETTI[6] = {QColor(0xff, 0x40, 0x81), QColor(0xff, 0xd5, 0x4f), QColor(0x69, 0xf0, 0xae),
                                       QColor(0x40, 0xc4, 0xff), QColor(0xff, 0x40, 0x81), QColor(0xff, 0xd5, 0x4f)};
    const double turn = moving ? 2 * t : 0.0;
    for (int i = 0; i < 6; ++i) {
      const double a = i * PI / 3 + turn;
      const QPointF at = f.p(QPointF(std::cos(a), std::sin(a)) * 1.12);
      const double side = f.s(0.1);
      f.cv.draw_rect(QRectF(at - QPointF(side / 2, side / 2), QSizeF(side, side)), CONFETTI[i]);
    }
  } else if (id == QLatin1String("wink")) {
    f.glossy_eye(EL, 0.14, false);
    f.cap(ER + QPointF(0, 0.04), 0.14);
    f.arc({0.05, 0.18}, 0.38, 0.12 * PI, 0.8 * PI, 14, INK, lw);
    f.disc({0.28, 0.58}, 0.12, QColor(0xe5, 0x39, 0x50));
  } else if (id == QLatin1String("sleep")) {
    for (const QPointF& eye : {EL, ER}) f.arc(eye + QPointF(0, -0.02), 0.15, 0.1 * PI, 0.9 * PI, 12, INK, lw);
    f.disc({0, 0.5}, 0.1, INK);
    const double k = moving ? fmod_pos(t, 2.0) / 2.0 : 0.4;
    const I18n* i18n = I18n::instance();
    const QString z = i18n ? i18n->t(QStringLiteral("z")) : QStringLiteral("z");
    const QFont font = UIKit::title_font();
    for (int i = 0; i < 3; ++i) {
      // The three letters share one path a third of a cycle apart. The still face has k = 0.4,
      // which gives phases 0.4, 0.73 and 0.07.
      const double phase = fmod_pos(k + i / 3.0, 1.0);
      const int size = static_cast<int>(r * (0.3 + 0.1 * i));
      // On a tiny face the size truncates to zero, as 0.9 does for the first letter at radius 3,
      // and that letter is left out.
      if (size <= 0) continue;
      f.cv.draw_string(font, f.p({0.55 + 0.4 * phase, -(0.4 + 0.7 * phase)}), z, rt::HAlign::LEFT, -1, size,
                       rgbf(0.3, 0.6, 1.0, 1 - 0.6 * phase));
    }
  } else if (id == QLatin1String("star")) {
    const double turn = moving ? 0.3 * t : 0.0;
    for (const QPointF& eye : {EL, ER}) {
      const QPointF at = f.p(eye);
      f.cv.draw_colored_polygon(Icons::_star(at, f.s(0.27), f.s(0.12), 5), QColor(0xff, 0x8f, 0x00));
      std::vector<QPointF> inner = Icons::_star(at, f.s(0.21), f.s(0.09), 5);
      const double cs = std::cos(turn), sn = std::sin(turn);
      // Only the inner star turns, point by point about the eye's centre; the darker star behind
      // it stays still.
      for (QPointF& q : inner) {
        const QPointF d = q - at;
        q = at + QPointF(d.x() * cs - d.y() * sn, d.x() * sn + d.y() * cs);
      }
      f.cv.draw_colored_polygon(inner, QColor(0xff, 0xe0, 0x82));
    }
    f.mouth({0, 0.2}, 0.45, 0.4, true);
  }
}

}  // namespace

bool EmojiArt::is_builtin(const QString& id) {
  for (const char* e : ChatCatalog::EMOJIS)
    if (id == QLatin1String(e)) return true;
  return false;
}

bool EmojiArt::draw_builtin(rt::Canvas& canvas, const QString& id, QPointF c, double r, double t) {
  if (!is_builtin(id)) return false;
  const bool moving = t >= 0;
  // The face hops upward only, by at most 6 % of its radius, about every 0.79 s. Everything drawn
  // through Face moves along because it is built on this centre.
  const QPointF centre = moving ? c - QPointF(0, std::abs(std::sin(4 * t)) * 0.06 * r) : c;
  const QColor base = id == QLatin1String("angry") ? ANGRY_FACE : FACE;
  Face f(canvas, centre, r);
  f.sphere(base);
  features(f, id, t, r, base);
  // The blink comes last since it paints over finished eyes. With a period of 3.2 s it shows after
  // 3.05: t = 3.1 blinks, t = 3.0 does not.
  if (moving && (id == QLatin1String("shock") || id == QLatin1String("beg")) &&
      fmod_pos(t, BLINK_PERIOD_S) > BLINK_PERIOD_S - BLINK_S)
    f.blink(base);
  return true;
}

void EmojiArt::draw(rt::CanvasItem& element, rt::Canvas& canvas, const QString& id, QPointF c, double r, double t,
                    bool animated) {
  const QJsonObject item = AssetWarmup::displayed_item(element, id, QString::fromLatin1(CATEGORY));
  // Each step that draws ends the call. If neither the art nor the thumbnail can be drawn, control
  // falls through to the built-in face, which needs a known id and, when a cosmetics manager
  // exists, its consent.
  if (!item.isEmpty()) {
    const QRectF square(c - QPointF(r, r), QSizeF(2 * r, 2 * r));
    RemoteArt* art = RemoteArt::instance();
    if (art && art->draw(element, canvas, item, square, animated)) return;
    if (AssetWarmup::stable_social_thumbnail(element, canvas, item, square)) return;
  }
  const CosmeticsManager* cosmetics = CosmeticsManager::instance();
  if (is_builtin(id) && (!cosmetics || cosmetics->native_visible(QStringLiteral("emoji"), id)))
    draw_builtin(canvas, id, c, r, t);
}

}  // namespace zbk::ui

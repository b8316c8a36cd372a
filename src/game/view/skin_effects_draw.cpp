// The drawing of the skin effects: the records first, in order, then every
// particle in order of birth.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/view/design_pen.h"
#include "game/view/skin_effects.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"

namespace zbk {

namespace {

constexpr double PI = std::numbers::pi;

// Unit vector for an angle in radians. With y pointing down, growing angles turn clockwise on
// screen.
QPointF dir(double a) {
  return QPointF(std::cos(a), std::sin(a));
}

bool finite(QPointF p) {
  return std::isfinite(p.x()) && std::isfinite(p.y());
}

double smoothstep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

}  // namespace

void SkinEffects::draw(rt::Canvas& canvas) {
  DesignPen pen(*this, canvas);
  // Reset for each drawing; the STREAK case is the one that clears it.
  _finite = true;
  for (Effect& e : _effects) {
    if (e.type == Type::TRAIL || active(e)) draw_effect(pen, e);
  }
  // Particles are drawn whether or not their record is still active, so they live out their time
  // after a trigger ends.
  for (const Particle& p : _particles) draw_particle(pen, p);
}

void SkinEffects::draw_effect(DesignPen& pen, Effect& e) {
  rt::Canvas& canvas = pen.canvas();
  const double t = _clock, r = _radius, s = e.size, v = e.speed, i = e.intensity;
  // The capped intensity is used where a value above 1 must not raise the opacity beyond the
  // factor written beside it.
  const double i1 = std::min(1.0, i);
  const QPointF c = _center;
  const QColor col = e.color;
  switch (e.type) {
    case Type::GLOW: {
      const double p = 0.5 + 0.5 * std::sin(2.4 * v * t);
      // Six overlapping discs, each wider and fainter than the last, add up to a glow that is
      // strongest in the middle. The opacity factor falls from 0.11 to about 0.018.
      for (int k = 0; k < 6; ++k) {
        pen.disc(c, r * s * (1 + 0.13 * k + 0.1 * p), rt::with_alpha(col, 0.11 * i * (1 - k / 6.0)));
      }
      break;
    }
    case Type::AURA: {
      const QColor col2 = e.color2.isValid() ? e.color2 : col;
      const double a = 2.2 * v * t;
      for (int k = 0; k < 3; ++k) {
        // The three arcs start a third of a turn apart, about 2.09 rad. Each spans 1.7 rad, which
        // leaves gaps of about 0.39.
        const double from = a + k * 2 * PI / 3;
        canvas.draw_arc(c, r * s * (1.3 + 0.07 * k), from, from + 1.7, 25,
                        rt::with_alpha(rt::mixed(col, col2, k / 2.0), 0.75 * i1), std::max(1.5, 0.11 * r), true);
      }
      break;
    }
    case Type::PULSE:
      for (int k = 0; k < 2; ++k) {
        // The two rings run half a cycle apart, so one is halfway out when the other starts. Each
        // grows from 1 to 2.3 times the base radius while fading to nothing.
        const double q = std::fmod(0.8 * v * t + 0.5 * k, 1.0);
        canvas.draw_arc(c, r * s * (1 + 1.3 * q), 0, 2 * PI, 37, rt::with_alpha(col, (1 - q) * 0.8 * i1),
                        std::max(1.0, 0.1 * r), true);
      }
      break;
    case Type::LIGHT_BEAM: {
      const double f = 0.75 + 0.25 * std::sin(5 * v * t);
      // Subtracting goes up on screen. The beam narrows toward `top`, and the corner colours,
      // listed in the same order as the points, fade it to full transparency there.
      const double top = c.y() - 6 * r * s;
      const QColor base = rt::with_alpha(col, 0.45 * i * f), clear = rt::with_alpha(col, 0);
      canvas.draw_polygon({QPointF(c.x() - 0.95 * r * s, c.y()), QPointF(c.x() + 0.95 * r * s, c.y()),
                           QPointF(c.x() + 0.45 * r * s, top), QPointF(c.x() - 0.45 * r * s, top)},
                          {base, base, clear, clear});
      break;
    }
    case Type::ICE: {
      const QColor col2 = e.color2.isValid() ? e.color2 : QColor(Qt::white);
      canvas.draw_arc(c, 1.18 * r * s, 0, 2 * PI, 41, rt::with_alpha(col, 0.5 * i1), std::max(1.0, 0.07 * r), true);
      const QColor crystal = rt::with_alpha(rt::mixed(col2, col, 0.4), 0.85 * i1);
      for (int k = 0; k < 6; ++k) {
        const double a = k * PI / 3 + 0.4 * v * t;
        const QPointF p = c + dir(a) * 1.25 * r * s;
        const QPointF d = dir(a) * 0.28 * r * s;
        // Perpendicular to `d`, giving the crystal its width. The four points form a kite whose
        // longer tip faces outward.
        const QPointF q = QPointF(-d.y(), d.x()) * 0.35;
        pen.polygon({p - d / 2, p + q, p + d, p - q}, crystal);
      }
      break;
    }
    case Type::ELECTRICITY:
      draw_bolts(canvas, e);
      break;
    case Type::MELT: {
      const QColor col2 = e.color2.isValid() ? e.color2 : col;
      const double p = 0.5 + 0.5 * std::sin(3 * v * t);
      // With y down, the angles from 0.15 to 0.85 of PI cover the lower edge of the wearer.
      canvas.draw_arc(c, 0.98 * r, 0.15 * PI, 0.85 * PI, 25,
                      rt::with_alpha(rt::mixed(col, Qt::white, 0.3 * p), 0.85 * i1), std::max(2.0, 0.14 * r), true);
      for (int k = 0; k < 3; ++k) {
        pen.disc(c + QPointF((k - 1) * 0.45 * r, r * (0.95 + 0.06 * std::sin(2 * t + k))),
                 r * (0.12 + 0.04 * std::sin(3 * t + 2 * k)), rt::with_alpha(col, 0.9 * i1));
      }
      pen.ellipse(c + QPointF(0, 1.35 * r), 0.9 * r * s, 0.22 * r * s,
                  rt::with_alpha(col2, 0.35 * i * (0.7 + 0.3 * p)));
      break;
    }
    case Type::FROST: {
      const QColor col2 = e.color2.isValid() ? e.color2 : QColor(Qt::white);
      // The inner clamp makes the frost grow and then hold before it starts over. At speed 1 a
      // cycle lasts about 5.3 s: 3.3 s of growth and 2 s at full cover.
      const double w = smoothstep(0, 1, std::clamp(std::fmod(0.3 * v * t, 1.6), 0.0, 1.0));
      if (w <= 0) break;
      rt::StyleBoxFlat box;
      box.bg_color = rt::with_alpha(col, 0.45 * w * i1);
      box.border_color = rt::with_alpha(col2, 0.9 * w);
      box.set_corner_radius_all(static_cast<int>(0.35 * r));
      box.set_border_width_all(static_cast<int>(std::max(1.0, 0.08 * r)));
      box.shadow_size = 0;
      pen.box(box, QRectF(c.x() - 1.02 * r, c.y() - 1.02 * r, 2.04 * r, 2.04 * r));
      const double len = 0.55 * r * w * s;
      for (int k = 0; k < 8; ++k) {
        const double a = k * PI / 4 + 0.2;
        const QPointF from = c + dir(a) * r;
        const QPointF inward = -dir(a);
        canvas.draw_line(from, from + inward * len, rt::with_alpha(col2, 0.8 * w), std::max(1.0, 0.05 * r), true);
        const QPointF mid = from + inward * 0.45 * len;
        for (double turn : {0.7, -0.7}) {
          // `a + PI` is the inward direction, so the two twigs branch 0.7 rad to either side of
          // the main needle.
          const double b = a + PI + turn;
          canvas.draw_line(mid, mid + dir(b) * 0.35 * len, rt::with_alpha(col2, 0.7 * w), std::max(1.0, 0.04 * r),
                           true);
        }
      }
      break;
    }
    case Type::STREAK: {
      const QColor col2 = e.color2.isValid() ? e.color2 : col;
      const QTransform to_node = global_transform().inverted();
      // Written as `k + 1 < size` because `size() - 1` would wrap around on an empty trail.
      for (size_t k = 0; k + 1 < _trail.size(); ++k) {
        const QPointF a = to_node.map(_trail[k].global), b = to_node.map(_trail[k + 1].global);
        const QPointF ab = b - a;
        const double len = std::hypot(ab.x(), ab.y());
        // A wearer spinning in place leaves coincident points: no normal there.
        if (len < 1e-4) continue;
        // 1 for a fresh point, falling to 0 at the end of its life; width, jag and opacity all
        // shrink with it.
        const double f = 1 - _trail[k].age / TRAIL_LIFE_S;
        const QPointF m(-ab.y() / len, ab.x() / len);
        const double w = 0.9 * r * s * f * (0.75 + 0.25 * std::sin(2.7 * k + 30 * t));
        QPointF j = m * 0.25 * r * f;
        // Alternating the side of the offset gives the ribbon a ragged edge instead of a smooth
        // one.
        if (k % 2 == 1) j = -j;
        const std::vector<QPointF> quad{a + m * w + j, b + m * 0.8 * w, b - m * 0.8 * w, a - m * w + j};
        // A quad with a non-finite corner is left out and noted, so `geometry_finite` can report
        // it after the drawing.
        if (!std::all_of(quad.begin(), quad.end(), finite)) {
          _finite = false;
          continue;
        }
        pen.polygon(quad, rt::with_alpha(rt::mixed(col, col2, 1 - f), 0.7 * i * f));
        canvas.draw_line(a, b, rt::with_alpha(Qt::white, 0.6 * f), std::max(1.0, 0.12 * r * f), true);
      }
      break;
    }
    case Type::TRAIL: {
      const QTransform to_node = global_transform().inverted();
      for (const TrailPoint& p : _trail) {
        // Size and opacity fall together: at an age of 0.175 s `q` is 0.5, which halves both.
        const double q = 1 - p.age / TRAIL_LIFE_S;
        pen.disc(to_node.map(p.global), 0.85 * r * s * q, rt::with_alpha(col, 0.35 * i * q));
      }
      break;
    }
    default:
      break;
  }
}

void SkinEffects::draw_bolts(rt::Canvas& canvas, Effect& e) {
  const double r = _radius, s = e.size, v = e.speed, i = e.intensity;
  // Bolts are timed here and not in `process`, so their timer advances only when they are drawn.
  e.bolt_timer += _last_dt;
  // At speed 1 the bolts are rolled anew after 0.08 s and repeated unchanged in between. The timer
  // starts at 99, above the longest wait of 80 s, so the first drawing always creates them.
  if (e.bolt_timer > 0.08 / std::max(0.001, v)) {
    e.bolt_timer = 0;
    e.bolts.clear();
    for (int n = 0; n < e.count; ++n) {
      const double a = _rng->angle();
      const QPointF p0 = _center + dir(a) * 0.85 * r;
      const QPointF p1 = _center + dir(a + _rng->uniform(-0.6, 0.6)) * r * s * _rng->uniform(1.4, 2.0);
      const QPointF span = p1 - p0;
      // The floor keeps the division below defined when both ends coincide.
      const double len = std::max(1e-9, std::hypot(span.x(), span.y()));
      const QPointF side(-span.y() / len, span.x() / len);
      Bolt bolt;
      bolt.points.push_back(p0);
      // Five inner points at sixths of the span are pushed sideways by up to 0.22 of the radius.
      // The ends stay exact, so a bolt has seven points.
      for (int k = 1; k <= 5; ++k)
        bolt.points.push_back(p0 + span * (k / 6.0) + side * _rng->uniform(-1, 1) * 0.22 * r);
      bolt.points.push_back(p1);
      e.bolts.push_back(std::move(bolt));
    }
  }
  const QColor glow = rt::with_alpha(e.color, 0.3 * i);
  const QColor core = rt::with_alpha(rt::mixed(e.color, Qt::white, 0.6), std::min(1.0, i));
  for (const Bolt& b : e.bolts) {
    // The wide, faint line has to come first so that the bright core lies on top of it.
    canvas.draw_polyline(b.points, glow, std::max(3.0, 0.2 * r), true);
    canvas.draw_polyline(b.points, core, std::max(1.2, 0.07 * r), true);
  }
}

void SkinEffects::draw_particle(DesignPen& pen, const Particle& p) {
  rt::Canvas& canvas = pen.canvas();
  // Remaining life as a fraction, 1 at birth and 0 at the end. The cases below derive size or
  // opacity from it, and the floor avoids dividing by zero.
  const double k = std::clamp(p.life / std::max(1e-6, p.life0), 0.0, 1.0);
  switch (p.kind) {
    case Kind::DOT:
      pen.disc(p.pos, p.size * (0.4 + 0.6 * k), rt::with_alpha(p.color, k));
      break;
    case Kind::STAR: {
      // The sine makes a star grow from nothing, peak at half its life and shrink again. Sizes
      // near zero are skipped below, as the polygon would collapse to a point.
      const double outer = p.size * std::sin(k * PI), inner = 0.35 * outer;
      if (outer <= 0.05) break;
      std::vector<QPointF> pts;
      // Outer and inner corners alternate every 45 degrees from the top, which makes a star with
      // four tips.
      for (int n = 0; n < 8; ++n) pts.push_back(p.pos + dir(-PI / 2 + n * PI / 4) * (n % 2 ? inner : outer));
      pen.polygon(pts, rt::with_alpha(p.color, 0.9));
      break;
    }
    case Kind::FLAME:
      pen.disc(p.pos, p.size * (0.3 + 0.7 * k), rt::with_alpha(rt::mixed(p.color, p.color2, 1 - k), 0.8 * k));
      break;
    case Kind::SMOKE:
      // Unlike the other discs, smoke widens as it fades, from 0.7 to 1.6 times its size.
      pen.disc(p.pos, p.size * (1.6 - 0.9 * k), rt::with_alpha(p.color, 0.25 * k));
      break;
    case Kind::DRIP: {
      // Stays opaque until a third of its life has passed, then fades.
      const QColor c = rt::with_alpha(rt::mixed(p.color, p.color2, 1 - k), std::min(1.0, 1.5 * k));
      // Faster drips get a longer tail: 240 units per second doubles it, and from 360 on it stays
      // at three times.
      const double stretch = std::clamp(p.vel.y() / 120, 1.0, 3.0);
      pen.disc(p.pos, p.size, c);
      pen.polygon({p.pos + QPointF(-0.8 * p.size, 0), p.pos + QPointF(0.8 * p.size, 0),
                   p.pos + QPointF(0, -1.6 * p.size * stretch)},
                  c);
      break;
    }
    case Kind::FLAKE:
      // Three lines through the centre, 60 degrees apart, make the six arms of a flake.
      for (int n = 0; n < 3; ++n) {
        const QPointF d = dir(p.rotation + n * PI / 3) * p.size;
        canvas.draw_line(p.pos - d, p.pos + d, rt::with_alpha(p.color, 0.9 * k), std::max(1.0, 0.25 * p.size), true);
      }
      break;
    case Kind::EMBER: {
      const QColor c = rt::mixed(p.color, p.color2, 1 - k);
      pen.disc(p.pos, p.size * (0.4 + 0.6 * k), rt::with_alpha(c, k));
      // The tail reaches back to about where the ember was 0.03 s earlier, so it shortens as drag
      // slows the ember.
      const QPointF tail = p.pos - p.vel * 0.03;
      if (finite(tail)) canvas.draw_line(p.pos, tail, rt::with_alpha(c, 0.6 * k), std::max(1.0, 0.5 * p.size), true);
      break;
    }
    case Kind::CONFETTI: {
      // Half extents along and across the rotation, so a piece is twice as long as it is wide. Its
      // opacity holds until half its life is left.
      const QPointF u = dir(p.rotation) * (p.size / 2), w = dir(p.rotation + PI / 2) * (p.size / 4);
      pen.polygon({p.pos - u - w, p.pos + u - w, p.pos + u + w, p.pos - u + w},
                  rt::with_alpha(p.color, std::min(1.0, 2 * k)));
      break;
    }
  }
}

}  // namespace zbk

/*
 * Draws a pulsing rim and a set of rising dots. The constructor scatters the dots once, `process`
 * moves them and the shared clock, and `draw` derives every brightness from that clock and changes
 * nothing. Positions are fractions of the control's size, so the dots spread over the new area
 * after a resize.
 */
#include "kit/reward_sparkles.h"

#include <cmath>

#include "kit/reward_claim.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/settings.h"

namespace zbk::ui {

int RewardSparkles::dot_count(double effects_scale) {
  // A scale of 1 gives 22 dots, 0.5 gives 13, and 0 still leaves 4.
  return static_cast<int>(std::floor(18 * effects_scale)) + 4;
}

RewardSparkles::RewardSparkles() {
  set_mouse_filter(MouseFilter::IGNORE);
  set_process(true);
  const RewardClaimServices& sv = RewardClaim::services();
  Settings* s = sv.settings ? sv.settings : Settings::instance();
  // Without settings the scale is 1. The count is fixed here, so a later change of quality reaches
  // only new frames.
  const int n = dot_count(s ? s->effects_scale() : 1.0);
  for (int i = 0; i < n; ++i) {
    Dot d;
    d.x = RewardClaim::_random(0, 1);
    d.y = RewardClaim::_random(0, 1);
    d.speed = RewardClaim::_random(0.15, 0.45);
    d.phase = RewardClaim::_random(0, 2 * M_PI);
    d.size = RewardClaim::_random(2.0, 4.6);
    _dots.push_back(d);
  }
}

void RewardSparkles::process(double dt) {
  // The clock stops too, so the animation resumes where it was instead of jumping.
  if (!is_visible_in_tree()) return;
  _t += dt;
  for (Dot& d : _dots) {
    // At 0.15 to 0.45 heights per second a dot crosses the card in about 6.7 to 2.2 s. Adding 1
    // keeps the overshoot, so -0.01 becomes 0.99.
    d.y -= d.speed * dt;
    if (d.y < 0) d.y += 1;  // wraps from the top to the bottom
  }
  queue_redraw();
}

void RewardSparkles::draw(rt::Canvas& canvas) {
  const QSizeF s = size();
  // The alpha swings between 0.35 and 0.9 once every 1.6 s.
  const double rim = 0.35 + 0.55 * (0.5 + 0.5 * std::sin(2 * M_PI * _t / 1.6));
  rt::StyleBoxFlat box;
  box.bg_color = Qt::transparent;
  box.set_corner_radius_all(18);
  box.set_border_width_all(3);
  box.border_color = rt::with_alpha(rt::rgba(1, 0.9, 0.6), rim);
  canvas.draw_style_box(box, QRectF(QPointF(0, 0), s));
  for (const Dot& d : _dots) {
    const QPointF c(d.x * s.width(), d.y * s.height());
    // Runs from 0 to 1 about every 1.57 s; the random phase keeps the dots from blinking together.
    const double tw = 0.5 + 0.5 * std::sin(_t * 4 + d.phase);
    canvas.draw_circle(c, d.size * 2.2, rt::with_alpha(RewardClaim::GOLD, 0.18 * tw), true, -1, true);
    // The arms of the cross grow from 0.8 to 1.4 times the dot's size, so a size of 4 gives 3.2 to
    // 5.6.
    const double r = d.size * (0.8 + 0.6 * tw);
    canvas.draw_line(c - QPointF(r, 0), c + QPointF(r, 0), rt::with_alpha(Qt::white, 0.5 + 0.5 * tw), 1.2, true);
    canvas.draw_line(c - QPointF(0, r), c + QPointF(0, r), rt::with_alpha(Qt::white, 0.5 + 0.5 * tw), 1.2, true);
    canvas.draw_circle(c, d.size * 0.45, rt::with_alpha(Qt::white, 0.6 + 0.4 * tw), true, -1, true);
  }
}

}  // namespace zbk::ui

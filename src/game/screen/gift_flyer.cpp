/*
 * Records the gift's screen position once per frame while the trail is on, then paints trail, glow
 * and gift in that order, so the gift covers the rest. Whoever moves the node also sets flip and
 * stretch; nothing here advances them.
 */
#include "game/screen/gift_flyer.h"

#include <QColor>
#include <algorithm>
#include <cmath>

#include "game/view/design_pen.h"
#include "runtime/color.h"
#include "kit/gift_art.h"

namespace zbk {

GiftFlyer::GiftFlyer() {
  set_name(QStringLiteral("gift_flyer"));
  set_z_as_relative(false);
  set_z_index(DEPTH);
  set_process(true);
}

void GiftFlyer::process(double dt) {
  rt::Node2D::process(dt);
  if (trail_on) {
    // Kept in screen coordinates, so old points stay put while the node moves; draw maps them
    // back.
    _trail.push_front(global_position());
    while (static_cast<int>(_trail.size()) > TRAIL_MAX) _trail.pop_back();
  }
  queue_redraw();
}

void GiftFlyer::draw(rt::Canvas& canvas) {
  DesignPen pen(*this, canvas);
  // 1-2. The trail, fading and thinning with age, a sparkle on every third point.
  const QTransform to_local = global_transform().inverted();
  const int n = static_cast<int>(_trail.size());
  for (int i = 0; i < n; ++i) {
    // Runs from 1 for the newest point to 1/n: with twelve points the oldest gets 1/12.
    const double k = 1.0 - static_cast<double>(i) / n;
    const QPointF p = to_local.map(_trail[static_cast<size_t>(i)]);
    pen.disc(p, 0.22 * radius * k, rt::rgba(1, 0.86, 0.35, 0.45 * k));
    if (i % 3 == 0) {
      const double a = i * 1.7;
      const QPointF s = p + QPointF(std::cos(a), std::sin(a)) * (0.2 * radius);
      pen.disc(s, 0.07 * radius * k, rt::rgba(1, 1, 1, 0.8 * k));
    }
  }
  // 3. The glow.
  pen.disc(QPointF(0, 0), 1.15 * radius, rt::rgba(1, 0.9, 0.5, 0.16));
  // 4. The gift, turned and stretched; its back darkened.
  const double w = std::cos(flip);
  // The floor of 0.12 keeps a thin edge visible when the cosine reaches zero.
  pen.set_transform(QPointF(0, 0), 0.0, QSizeF(std::max(0.12, std::abs(w)) * stretch.width(), stretch.height()));
  ui::GiftArt::draw(*this, canvas, gift_id, QPointF(0, 0), radius, true);
  if (w < 0) pen.disc(QPointF(0, 0), 0.95 * radius, rt::rgba(0, 0, 0, 0.18 * (-w)));
  pen.set_transform(QPointF(0, 0));
}

}  // namespace zbk

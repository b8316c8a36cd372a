/*
 * Animates the item stage from a few clocks that `process` advances and `draw` turns into shapes.
 * `open` starts the opening clock, and `acquired` sets the glow and ring to full, after which they
 * fade by themselves. Drawing goes from back to front: halo, rays, ring, card, then the preview or
 * the palette. The early returns in `draw` leave out the later layers while the card is too small
 * to hold them.
 */
#include "kit/reward_item_stage.h"

#include <algorithm>
#include <cmath>

#include "kit/icons.h"
#include "kit/reward_chip.h"
#include "kit/reward_claim.h"
#include "kit/reward_effects.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/remote_content.h"

namespace zbk::ui {

namespace {

// Runs from 0 at x = 0 to 1 at x = 1 and overshoots on the way: it peaks near 1.10 at about x =
// 0.58, roughly 0.32 s into the opening.
double back_out(double x) {
  const double c1 = 1.70158, c3 = c1 + 1;
  return 1 + c3 * std::pow(x - 1, 3) + c1 * std::pow(x - 1, 2);
}

}  // namespace

RewardItemStage::RewardItemStage(const QString& item_id, RemoteContent* content)
    : item(item_id),
      _content(content                           ? content
               : RewardClaim::services().content ? RewardClaim::services().content
                                                 : RemoteContent::instance()) {
  set_mouse_filter(MouseFilter::IGNORE);
  // The height of 360 gives `draw` a radius of 180 once the width is at least 360; the width is
  // left to the parent.
  set_custom_minimum_size(QSizeF(0, 360));
  set_process(true);
  if (_content) connect(_content, &RemoteContent::asset_ready, this, [this](const QString&) { queue_redraw(); });
}

void RewardItemStage::open() {
  // Calling it again replays the spring from the start.
  _open_t = 0;
}

double RewardItemStage::opening() const {
  if (_open_t < 0) return 0;
  // The clock runs on past OPEN_S, so it is capped here; beyond x = 1 the curve would grow without
  // limit.
  return back_out(std::min(1.0, _open_t / OPEN_S));
}

void RewardItemStage::acquired() {
  // Both start at 1 and fall linearly: the glow is gone after about 1.67 s (1 / 0.6), the ring
  // after about 0.67 s (1 / 1.5).
  _glow = 1;
  _ring = 1;
  const QPointF c(size().width() / 2, size().height() / 2);
  RewardStarBurst::add(this, c, {RewardClaim::GOLD, Qt::white, QColor(0xff, 0xb3, 0x47)}, 34, 380, 8);
}

void RewardItemStage::process(double dt) {
  _t += dt;
  if (_open_t >= 0) _open_t += dt;
  _glow = std::max(0.0, _glow - GLOW_FADE * dt);
  _ring = std::max(0.0, _ring - 1.5 * dt);
  queue_redraw();
}

void RewardItemStage::draw(rt::Canvas& canvas) {
  const QSizeF s = size();
  const QPointF c(s.width() / 2, s.height() / 2);
  const double r = std::min(s.width(), s.height()) / 2;
  const double open = opening();
  // The halo.
  canvas.draw_circle(c, r * (0.92 + 0.05 * std::sin(2 * _t)), rt::with_alpha(RewardClaim::GOLD, 0.12 + 0.18 * _glow),
                     true, -1, true);
  // Twelve rays.
  const QColor ray = rt::with_alpha(RewardClaim::GOLD, (0.1 + 0.12 * _glow) * std::clamp(open, 0.0, 1.0));
  // The rays stand 30 degrees apart, each 0.18 radians wide, and turn at 0.5 radians per second, a
  // full turn in about 12.6 s. Their alpha uses the clamped opening, so the overshoot does not
  // brighten them.
  for (int i = 0; i < 12; ++i) {
    const double a = _t * 0.5 + i * 2 * M_PI / 12;
    const double l = 1.05 * r;
    canvas.draw_colored_polygon({c, c + QPointF(std::cos(a - 0.09), std::sin(a - 0.09)) * l,
                                 c + QPointF(std::cos(a + 0.09), std::sin(a + 0.09)) * l},
                                ray);
  }
  if (_ring > 0)
    canvas.draw_circle(c, 200 * (1.2 - 0.2 * _ring), rt::with_alpha(RewardClaim::GOLD, 0.8 * _ring), false, 4, true);
  // Cleared before the early returns, so the flag never keeps the answer of an older draw.
  _drew_preview = false;
  if (open <= 0.05) return;
  // The card.
  const QSizeF card(1.44 * r * open, 1.6 * r * open);
  const QRectF rect(c - QPointF(card.width() / 2, card.height() / 2), card);
  rt::StyleBoxFlat box;
  box.bg_color = QColor(0x2c, 0x12, 0x5c);
  box.set_corner_radius_all(26);
  box.set_border_width_all(4);
  box.border_color = RewardClaim::GOLD;
  box.shadow_color = rt::with_alpha(RewardClaim::GOLD, 0.6);
  box.shadow_size = 12 + 18 * _glow;
  canvas.draw_style_box(box, rect);
  const QRectF inner = rect.adjusted(22, 22, -22, -22);
  // At small openings the padding of 22 on each side is larger than the card and the rectangle
  // turns negative; with r = 180 this ends at an opening of about 0.17.
  if (inner.width() <= 0 || inner.height() <= 0) return;
  const double breathe = 1 + 0.04 * std::sin(3 * _t);
  const QJsonObject record = _content ? _content->get_item(item) : QJsonObject();
  if (!record.isEmpty()) {
    if (const auto ref = RemoteContent::preview_ref(record)) {
      const rt::Texture t = _content->load_preview(*ref);
      if (!t.is_null() && t.width() > 0) {
        // The smaller ratio keeps the whole picture in view: 400 by 400 in 215.2 by 244 gives
        // 0.538. Breathing adds up to 4 percent, which spills a few pixels into the padding.
        const double k = std::min(inner.width() / t.width(), inner.height() / t.height()) * breathe;
        const QSizeF d(t.width() * k, t.height() * k);
        canvas.draw_texture_rect(t.image(), QRectF(c - QPointF(d.width() / 2, d.height() / 2), d));
        _drew_preview = true;
        return;
      }
    }
    _content->download_thumbnail(record);
  }
  Icons::draw(*this, canvas, QStringLiteral("palette"), c, std::min(inner.width(), inner.height()) * 0.7 * breathe,
              RewardChip::ITEM_COLOR);
}

}  // namespace zbk::ui

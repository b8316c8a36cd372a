/*
 * Paints a shadow halo and moving particles for each animated button of the row, keeping no
 * animation state of its own: clock, pulse and particles are read from the button at draw time.
 * process asks for a redraw while the row is visible, and draw then visits the buttons in row
 * order, setting one transform for the halo and another for the dust. The drawing helpers work in
 * button coordinates and rely on those transforms being set first.
 */
#include "ui/screens/liveops/live_ops_glow_layer.h"

#include <QTransform>
#include <cmath>
#include <numbers>

#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "ui/screens/liveops/live_ops_buttons.h"

namespace zbk {

namespace {

constexpr double PI = std::numbers::pi;

const QColor WARM_GOLD(0xff, 0xc8, 0x4a);
const QColor CREAM(0xff, 0xf1, 0xcf);

// Stays from 0 up to 1 for negative input too: -0.25 gives 0.75. Dust running backwards needs this
// to wrap round the border.
double fract(double v) {
  return v - std::floor(v);
}

// The point at `u` (0 to 1) along the border of a w x h box, clockwise from
// the top left, and the outward direction there.
std::pair<QPointF, QPointF> along_border(double u, double w, double h) {
  const double perimeter = 2 * (w + h);
  // On a 100 x 50 box the border is 300 long, so u = 0.5 gives d = 150; taking off the top (100)
  // and the right side (50) leaves 0, the bottom right corner facing down. A corner belongs to the
  // side that starts there.
  double d = fract(u) * perimeter;
  if (d < w) return {QPointF(d, 0), QPointF(0, -1)};
  d -= w;
  if (d < h) return {QPointF(w, d), QPointF(1, 0)};
  d -= h;
  if (d < w) return {QPointF(w - d, h), QPointF(0, 1)};
  d -= w;
  return {QPointF(0, h - d), QPointF(-1, 0)};
}

void draw_halo(rt::Canvas& canvas, const LiveOpsButton& b) {
  const bool claim = b.state() == QLatin1String("claim");
  const double p = b.pulse();
  rt::StyleBoxFlat halo;
  // The box itself is invisible; only its shadow shows. Over a pulse the shadow grows from 14 to
  // 32 on a claim button and from 8 to 20 on a live one.
  halo.bg_color = Qt::transparent;
  halo.set_border_width_all(0);
  halo.set_corner_radius_all(22);
  halo.shadow_size = claim ? 14 + 18 * p : 8 + 12 * p;
  halo.shadow_color = rt::with_alpha(claim ? WARM_GOLD : CREAM, claim ? 0.35 + 0.45 * p : 0.18 + 0.3 * p);
  canvas.draw_style_box(halo, QRectF(QPointF(0, 0), b.size()));
}

void draw_dust(rt::Canvas& canvas, const LiveOpsButton& b) {
  const bool claim = b.state() == QLatin1String("claim");
  const double t = b.anim_time(), p = b.pulse();
  const double w = b.size().width(), h = b.size().height();
  const QColor ink = claim ? WARM_GOLD : CREAM;
  for (const LiveOpsButton::Particle& dot : b.particles) {
    const double glint = 0.5 + 0.5 * std::sin(3 * t + dot.twinkle);
    const double size = dot.size * (claim ? 1.35 : 1.0);
    if (claim) {
      // Sparkles rising over the button, each across its own column.
      const double rise = fract(std::abs(dot.speed) * 6 * t + dot.twinkle / (2 * PI));
      // A sparkle starts at the bottom edge and ends 16 pixels above the top. Its alpha falls to 0
      // on the way, which hides the jump back to the bottom.
      const QPointF at(dot.position * w, h - rise * (h + 16));
      const QColor spark = rt::with_alpha(rt::lightened(ink, 0.3), (1 - rise) * glint);
      canvas.draw_circle(at, 2.2 * size, rt::with_alpha(spark, 0.25 * spark.alphaF()), true, -1, true);
      canvas.draw_line(at - QPointF(2 * size, 0), at + QPointF(2 * size, 0), spark, 1.2, true);
      canvas.draw_line(at - QPointF(0, 2 * size), at + QPointF(0, 2 * size), spark, 1.2, true);
    }
    // Dust running round the border, pushed out as the glow swells.
    const auto [point, out] = along_border(dot.position + dot.speed * t, w, h);
    // A mote with offset 10 sits 4 pixels out at the pulse's low point and 10 at its peak.
    const QPointF at = point + out * (dot.offset * (0.4 + 0.6 * p));
    canvas.draw_circle(at, size, rt::with_alpha(ink, 0.3 + 0.6 * glint), true, -1, true);
  }
}

}  // namespace

LiveOpsGlowLayer::LiveOpsGlowLayer(LiveOpsButtons* bar) : _bar(bar) {
  set_meta(QStringLiteral("design_element"), QStringLiteral("liveops_glow"));
  set_mouse_filter(MouseFilter::IGNORE);
  set_anchors_and_offsets_preset(Preset::FULL_RECT);
  set_process(true);
}

void LiveOpsGlowLayer::process(double) {
  // The pointer is a QPointer and turns null when the row is deleted, so the layer may outlive its
  // row; draw makes the same test.
  if (_bar && _bar->is_visible_in_tree()) queue_redraw();
}

void LiveOpsGlowLayer::draw(rt::Canvas& canvas) {
  if (!_bar || !_bar->is_visible_in_tree()) return;
  ui::WrappedPen pen(*this, canvas);
  if (!pen.own_part(QStringLiteral("glow"), QRectF(QPointF(0, 0), size()))) return;
  // QTransform applies the left factor first, so the products below go from button to global
  // coordinates and then into this layer's own.
  const QTransform to_here = global_transform().inverted();
  for (LiveOpsButton* b : _bar->ordered()) {
    if (!b || !b->animating() || !b->is_visible_in_tree()) continue;
    // The halo turns and grows with the button's shake.
    canvas.set_transform_matrix(b->global_transform() * to_here);
    draw_halo(canvas, *b);
    // The dust keeps to the button's place in the row, unturned.
    canvas.set_transform_matrix(QTransform::fromTranslate(b->position().x(), b->position().y()) *
                                _bar->global_transform() * to_here);
    draw_dust(canvas, *b);
  }
  // Without this the last button's matrix would stay on the canvas.
  canvas.reset_transform();
}

}  // namespace zbk

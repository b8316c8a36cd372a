/*
 * Splits a won amount into bits, flies them along curves and credits each share as its bit lands.
 * launch converts the points to layer coordinates and creates the bits with staggered delays;
 * process then advances one shared clock, lands the bits that are due and fades the two rings.
 * draw only reads that state. The origin has to be set before launch, which is meant to run once
 * per layer. The layer ends through _finish, which emits done and queues its removal.
 */
#include "kit/reward_fly_layer.h"

#include <algorithm>
#include <cmath>

#include "kit/icons.h"
#include "kit/reward_claim.h"
#include "kit/reward_effects.h"
#include "kit/reward_icon.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/scene_tree.h"
#include "runtime/scheduler.h"
#include "services/settings.h"

namespace zbk::ui {

RewardFlyLayer::RewardFlyLayer() {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  set_z_as_relative(false);
  set_z_index(RewardClaim::FLY_DEPTH);
  set_process(true);
}

// At scale 1 this gives 12 bits. A scale of 0.3 rounds to 4 and is raised to 5, and a scale of 2
// gives 24, cut to 14.
int RewardFlyLayer::coin_bits(qint64 coins, double k) {
  return coins <= 0 ? 0 : std::clamp(static_cast<int>(std::lround(12 * k)), 5, 14);
}

int RewardFlyLayer::gem_bits(qint64 gems, double k) {
  return gems <= 0 ? 0 : std::clamp(static_cast<int>(std::lround(9 * k)), 4, 10);
}

// 100 coins over 12 bits give eleven shares of 8 and a last one of 12. When the total is smaller
// than n, the last bit carries all of it and the others carry 0. No shares come back for n of 0 or
// less, which also avoids the division by zero.
std::vector<qint64> RewardFlyLayer::shares(qint64 total, int n) {
  std::vector<qint64> out;
  if (n <= 0) return out;
  const qint64 each = total / n;
  out.assign(static_cast<size_t>(n), each);
  out.back() = total - each * (n - 1);
  return out;
}

QPointF RewardFlyLayer::to_local(QPointF global) const {
  return global_transform().inverted().map(global);
}

void RewardFlyLayer::launch(qint64 coins, qint64 gems, QPointF coin_point, QPointF gem_point) {
  _launched = true;
  _coin_point = to_local(coin_point);
  _gem_point = to_local(gem_point);
  const QPointF from = to_local(origin);
  const RewardClaimServices& sv = RewardClaim::services();
  Settings* settings = sv.settings ? sv.settings : Settings::instance();
  const double k = settings ? settings->effects_scale() : 1.0;
  const int nc = coin_bits(coins, k), ng = gem_bits(gems, k);
  const auto add = [&](bool gem, qint64 total, int n, double base) {
    const std::vector<qint64> parts = shares(total, n);
    for (int i = 0; i < n; ++i) {
      Bit b;
      b.gem = gem;
      b.amount = parts[static_cast<size_t>(i)];
      b.start = from + QPointF(RewardClaim::_random(-36, 36), RewardClaim::_random(-26, 26));
      b.end = gem ? _gem_point : _coin_point;
      // The curve's middle point is the midpoint of the path, shifted sideways at random and 60 to
      // 220 px up, so the bits fan out in arcs.
      b.control = (b.start + b.end) / 2 + QPointF(RewardClaim::_random(-160, 160), -RewardClaim::_random(60, 220));
      // With 12 coins the last one leaves at 11 * 0.07 = 0.77 s and lands at about 1.39 s.
      b.delay = base + i * BIT_GAP_S;
      _bits.push_back(b);
    }
  };
  add(false, coins, nc, 0);
  add(true, gems, ng, nc > 0 ? GEM_DELAY_S : 0);
  if (_bits.empty()) {
    // Nothing flies: done at the end of this frame, silently.
    if (tree())
      tree()->scheduler().call_deferred([this] { _finish(); }, this);
    else
      _finish();
    return;
  }
  RewardClaim::_sound(nc > 0 ? QStringLiteral("coin_collect") : QStringLiteral("gem_collect"), 1.0, 0.8);
  const QColor tone = nc > 0 ? RewardClaim::GOLD : RewardClaim::GEM;
  RewardStarBurst::add(this, from, {tone, Qt::white}, 16, 240, 6);
}

int RewardFlyLayer::flying() const {
  return static_cast<int>(std::count_if(_bits.begin(), _bits.end(), [](const Bit& b) { return !b.landed; }));
}

QPointF RewardFlyLayer::point_at(const Bit& b, double p) {
  // Smoothstep easing, slow at both ends, feeds a quadratic Bezier curve. At p = 0.5 the weights
  // are 0.25 for the start, 0.5 for the control point and 0.25 for the end.
  const double e = p * p * (3 - 2 * p);
  const double u = 1 - e;
  return u * u * b.start + 2 * u * e * b.control + e * e * b.end;
}

void RewardFlyLayer::process(double dt) {
  if (!_launched || _finished || _bits.empty()) return;
  _t += dt;
  // The rings fade before the landing loop, so a ring set to 1 in this frame is drawn at full
  // strength.
  _coin_ring = std::max(0.0, _coin_ring - RING_FADE * dt);
  _gem_ring = std::max(0.0, _gem_ring - RING_FADE * dt);
  for (Bit& b : _bits) {
    // A bit still waiting has negative progress and is skipped as well. After a long frame several
    // bits can land in one pass, each with its own share.
    if (b.landed || (_t - b.delay) / FLIGHT_S < 1) continue;
    b.landed = true;
    RewardClaim::_land(b.gem ? QStringLiteral("gem") : QStringLiteral("coin"), b.amount);
    RewardClaim::_sound(b.gem ? QStringLiteral("gem_collect") : QStringLiteral("coin_collect"),
                        RewardClaim::_random(0.94, 1.12), 0.55);
    (b.gem ? _gem_ring : _coin_ring) = 1.0;
  }
  queue_redraw();
  // The last landing sets its ring to 1, so the layer stays for about another third of a second
  // until that ring has faded.
  if (flying() == 0 && _coin_ring <= 0 && _gem_ring <= 0) _finish();
}

void RewardFlyLayer::_finish() {
  if (_finished) return;
  _finished = true;
  emit done();
  queue_free();
}

void RewardFlyLayer::draw(rt::Canvas& canvas) {
  for (const Bit& b : _bits) {
    if (b.landed || _t < b.delay) continue;
    // point_at eases p itself, so it gets the raw value; the eased e here only drives the size,
    // from 43.7 down to 26.6 px, and the glow.
    const double p = std::clamp((_t - b.delay) / FLIGHT_S, 0.0, 1.0);
    const double e = p * p * (3 - 2 * p);
    const QPointF at = point_at(b, p);
    const double size = 38 * (1.15 - 0.45 * e);
    const QColor tone = b.gem ? RewardClaim::GEM : RewardClaim::GOLD;
    canvas.draw_circle(at, size * 0.62, rt::with_alpha(tone, 0.25 * (1 - e)), true, -1, true);
    if (b.gem)
      RewardIcon::draw_gem(canvas, at, size, tone);
    else
      Icons::draw(*this, canvas, QStringLiteral("coin"), at, size, tone);
  }
  for (const auto& [v, point, tone] :
       {std::tuple{_coin_ring, _coin_point, RewardClaim::GOLD}, std::tuple{_gem_ring, _gem_point, RewardClaim::GEM}}) {
    if (v <= 0) continue;
    // As v falls from 1 to 0 the ring widens from 30 to 56 px and its opacity drops from 0.8 to 0.
    canvas.draw_circle(point, 30 + 26 * (1 - v), rt::with_alpha(tone, 0.8 * v), false, 4, true);
  }
}

}  // namespace zbk::ui

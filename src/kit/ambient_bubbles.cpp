/*
 * Gives each bubble random parameters once and afterwards derives its place, size and opacity from
 * one running clock, so the stored bubbles don't change after construction. The factory functions
 * climb the parent chain to find where in the tree the layer belongs. From then on process
 * advances the clock and asks for a redraw, and draw computes the whole picture from the clock.
 */
#include "kit/ambient_bubbles.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "runtime/color.h"
#include "services/settings.h"
#include "kit/wrapped_pen.h"

namespace zbk::ui {

namespace {
constexpr double TAU = 6.28318530717958647692;
}

AmbientBubbles::AmbientBubbles(Random random) {
  if (!random) random = [] { return QRandomGenerator::global()->generateDouble(); };
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  set_meta(QStringLiteral("design_element"), QStringLiteral("ambient_bubbles"));
  set_process(true);
  // The quality is read once: a later change leaves these bubbles as they are.
  const double scale = Settings::instance() ? Settings::instance()->effects_scale() : 1.0;
  const int count = static_cast<int>(std::lround(FULL_COUNT * scale));
  _bubbles.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Each bubble takes six numbers in this order; reordering the calls would change what a
    // replayed generator produces.
    Bubble b;
    b.x = random();
    b.phase = random();
    b.period = 9 + 7 * random();
    b.radius = 3 + 6 * random();
    b.sway = 6 + 12 * random();
    b.sway_phase = TAU * random();
    _bubbles.push_back(b);
  }
}

AmbientBubbles* AmbientBubbles::under(rt::Node* host, rt::Node* content, Random random) {
  if (!host) return nullptr;
  int index = -1;
  // Climbs from the content to the direct child of the host that holds it. Inserting at that
  // child's index pushes it one place up, so the bubbles come before it. If the content isn't
  // below the host, the index stays -1.
  for (const rt::Node* n = content; n; n = n->parent()) {
    if (n->parent() == host) {
      index = n->index_in_parent();
      break;
    }
  }
  return host->add_child(std::make_unique<AmbientBubbles>(std::move(random)), index);
}

AmbientBubbles* AmbientBubbles::under_modal(rt::Node* body, Random random) {
  for (rt::Node* n = body; n; n = n->parent()) {
    if (n->get_meta(QStringLiteral("design_modal")).toBool()) return under(n, body, std::move(random));
  }
  return nullptr;
}

void AmbientBubbles::process(double dt) {
  // The clock stands still while hidden, so the bubbles go on from where they stopped.
  if (!is_visible_in_tree()) return;
  _clock += dt;
  queue_redraw();
}

void AmbientBubbles::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const QSizeF sz = size();
  for (const Bubble& b : _bubbles) {
    // Progress of the rise: phase 0.5, period 10 and clock 7 give 1.2, which wraps to 0.2.
    const double k = std::fmod(b.phase + _clock / b.period, 1.0);
    // Fades in over the first 12% and out over the last 30%, which hides the jump from top to
    // bottom when the progress wraps.
    const double a = std::clamp(k / 0.12, 0.0, 1.0) * std::clamp((1 - k) / 0.3, 0.0, 1.0);
    if (a < 0.01) continue;
    const QPointF at(b.x * sz.width() + std::sin(0.6 * _clock + b.sway_phase) * b.sway,
                     sz.height() * (1.02 - 0.94 * k));
    const double r = b.radius * (0.85 + 0.3 * k);
    pen.circle(at, r, rt::rgba(0.75, 0.85, 1.0, 0.05 * a));
    pen.arc(QStringLiteral("ring"), at, r, 0, TAU, 21, rt::rgba(0.85, 0.92, 1.0, 0.22 * a), 1.2);
    pen.circle(at - QPointF(0.35 * r, 0.35 * r), std::max(0.8, 0.22 * r), rt::rgba(1, 1, 1, 0.35 * a));
  }
}

}  // namespace zbk::ui

/*
 * Animates two short-lived nodes by hand, from the frame time passed to process. Callers use the
 * static add functions, which place a node at the absolute fly depth and hand it to the parent.
 * From then on process advances the age and the motion, draw paints the current state, and the
 * node queues its own removal when the age reaches LIFE, so a returned pointer must not be kept
 * beyond that.
 */
#include "kit/reward_effects.h"

#include <algorithm>
#include <cmath>

#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "runtime/canvas.h"
#include "runtime/color.h"

namespace zbk::ui {

RewardStarBurst::RewardStarBurst(const std::vector<QColor>& colors, int count, double speed, double size) {
  for (int k = 0; k < count; ++k) {
    Star s;
    // Each star takes four random draws: angle, speed, size, rotation. Changing their order or
    // number changes what a seeded replay shows.
    const double a = RewardClaim::_random(0, 2 * M_PI);
    s.vel = QPointF(std::cos(a), std::sin(a)) * speed * RewardClaim::_random(0.4, 1.0);
    s.color = colors.empty() ? QColor(Qt::white) : colors[static_cast<size_t>(k) % colors.size()];
    s.size = size * RewardClaim::_random(0.6, 1.2);
    s.rotation = RewardClaim::_random(0, 2 * M_PI);
    _stars.push_back(s);
  }
  set_process(true);
}

RewardStarBurst* RewardStarBurst::add(rt::Node* parent, QPointF pos, const std::vector<QColor>& colors, int count,
                                      double speed, double size) {
  if (!parent) return nullptr;
  auto b = std::make_unique<RewardStarBurst>(colors, count, speed, size);
  b->set_position(pos);
  b->set_z_as_relative(false);
  b->set_z_index(RewardClaim::FLY_DEPTH);
  return parent->add_child(std::move(b));
}

void RewardStarBurst::process(double dt) {
  _age += dt;
  // Drag as a power of the frame time: 30 % of the speed is left after one second, however many
  // frames that second had.
  const double keep = std::pow(0.3, dt);
  for (Star& s : _stars) {
    s.vel.ry() += 300 * dt;
    s.vel *= keep;
    s.pos += s.vel * dt;
    s.rotation += 6 * dt;
  }
  if (_age >= LIFE) queue_free();
  queue_redraw();
}

void RewardStarBurst::draw(rt::Canvas& canvas) {
  const double k = std::clamp(1 - _age / LIFE, 0.0, 1.0);
  for (const Star& s : _stars) {
    std::vector<QPointF> pts;
    // Ten corners, 36 degrees apart, alternate between the full radius and 45 % of it, which gives
    // a five-pointed star.
    for (int n = 0; n < 10; ++n) {
      const double a = s.rotation + n * M_PI / 5;
      pts.push_back(s.pos + QPointF(std::cos(a), std::sin(a)) * (n % 2 ? 0.45 * s.size : s.size));
    }
    canvas.draw_colored_polygon(pts, rt::with_alpha(s.color, k));
  }
}

RewardFloatText::RewardFloatText(const QString& text, const QColor& color, int size)
    : _text(text), _color(color), _size(size) {
  set_process(true);
}

RewardFloatText* RewardFloatText::add(rt::Node* parent, QPointF pos, const QString& text, const QColor& color,
                                      int size) {
  if (!parent) return nullptr;
  auto t = std::make_unique<RewardFloatText>(text, color, size);
  const double w = rt::Canvas::string_size(UIKit::title_font(), text, size).width();
  // Half the text width to the left and 30 px up: a text 120 px wide at (300, 400) starts at (240,
  // 370). process computes each position from _start, so a node built without add would jump to
  // its parent's origin.
  t->_start = pos - QPointF(w / 2, 30);
  t->set_position(t->_start);
  t->set_z_as_relative(false);
  t->set_z_index(RewardClaim::FLY_DEPTH);
  t->set_meta(QStringLiteral("text"), text);
  return parent->add_child(std::move(t));
}

void RewardFloatText::process(double dt) {
  // Rises 60 px over 1 s (easing out) and fades from 0.6 s over 0.5 s.
  _age += dt;
  const double p = std::min(1.0, _age);
  // At 0.5 s the rise is 60 * (1 - 0.25) = 45 px.
  set_position(_start - QPointF(0, 60 * (1 - (1 - p) * (1 - p))));
  // The fade reaches zero at 0.6 + 0.5 = 1.1 s, which equals LIFE; change them together or the
  // text vanishes early or lingers unseen.
  set_modulate(rt::with_alpha(modulate(), std::clamp(1 - (_age - 0.6) / 0.5, 0.0, 1.0)));
  if (_age >= LIFE) queue_free();
}

void RewardFloatText::draw(rt::Canvas& canvas) {
  const QFont font = UIKit::title_font();
  // draw_string places text by its baseline, so the ascent makes the node's position the top of
  // the text.
  const QPointF base(0, rt::Canvas::ascent(font, _size));
  canvas.draw_string_outline(font, base, _text, rt::HAlign::LEFT, -1, _size, 8, rt::rgba(0, 0, 0, 0.85));
  canvas.draw_string(font, base, _text, rt::HAlign::LEFT, -1, _size, _color);
}

}  // namespace zbk::ui

#include "ui/screens/common/stake_picker.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/economy_rules_config.h"
#include "runtime/canvas.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/settings.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"

namespace zbk {

namespace {

constexpr QColor RIM(70, 226, 255);
constexpr QColor PALE(236, 240, 250);
constexpr QColor CARD_TOP(38, 52, 96);
constexpr QColor CARD_BOTTOM(20, 26, 58);

QColor with_alpha(QColor c, double a) {
  c.setAlphaF(std::clamp(a, 0.0, 1.0) * c.alphaF());
  return c;
}

}  // namespace

StakePicker::StakePicker(int64_t initial_value, bool zero) : value(initial_value), with_zero(zero) {
  set_name(QStringLiteral("StakePicker"));
  set_custom_minimum_size(QSizeF(0, MIN_HEIGHT));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_clip_contents(true);
  set_mouse_filter(MouseFilter::STOP);
  set_process(true);
}

QString StakePicker::need_coins_text() {
  return QStringLiteral("Precisas de pelo menos %1 moedas para jogar.")
      .arg(EconomyRulesConfig::format_coins(EconomyRulesConfig::STAKES[0]));
}

void StakePicker::enter_tree() {
  rt::Control::enter_tree();
  // Owners read value and levels right after placing the control.
  if (!_refreshed) refresh();
}

int64_t StakePicker::_now_ms() const {
  if (clock) return clock->monotonic_ms();
  return tree() ? tree()->clock().now_ms() : 0;
}

double StakePicker::pitch() const {
  return size().width() * 0.37 + 10.0;
}

void StakePicker::refresh() {
  _refreshed = true;
  Settings* s = settings ? settings : Settings::instance();
  const int64_t balance = s ? s->get_value(QStringLiteral("coins")).toInteger(0) : 0;
  // 2. The levels the balance covers.
  levels.clear();
  if (with_zero) levels.push_back(0);
  for (int64_t stake : EconomyRulesConfig::STAKES) {
    if (stake <= balance) levels.push_back(stake);
  }
  // 3. Nothing affordable.
  if (levels.empty()) {
    value = -1;
    index = 0;
    _position = 0;
    _velocity = 0;
    _target = 0;
    queue_redraw();
    return;
  }
  // 4. The first refresh opens on the middle level, whatever value was given.
  if (_initial) {
    value = levels[levels.size() / 2];
    _initial = false;
  }
  // 5. The level of the value, else the last one below it.
  index = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] <= value) index = static_cast<int>(i);
  }
  // 6.
  value = levels[index];
  _target = index;
  if (!_dragging && _velocity == 0) _position = index;
  // 7. Taken over silently, so the settled selection does not announce later.
  _announced = value;
  queue_redraw();
}

void StakePicker::select(int i) {
  if (levels.empty()) return;
  i = std::clamp(i, 0, static_cast<int>(levels.size()) - 1);
  _velocity = 0;
  _target = i;
  if (i == index) return;
  index = i;
  value = levels[i];
  AudioManager::click();
  _announced = value;
  emit changed(value);
  queue_redraw();
}

int StakePicker::_nearest() const {
  if (levels.empty()) return 0;
  return std::clamp(static_cast<int>(std::lround(_position)), 0, static_cast<int>(levels.size()) - 1);
}

void StakePicker::_snap() {
  _target = _nearest();
  if (_target != index) {
    index = _target;
    value = levels[index];
  }
}

void StakePicker::_follow() {
  // Only a moving carousel drags the selection along; a glide goes to a chosen level.
  if (levels.empty() || (!_dragging && _velocity == 0)) return;
  const int n = _nearest();
  if (n == index) return;
  index = n;
  value = levels[n];
  const int64_t now = _now_ms();
  if (now - _last_tick_ms >= TICK_EVERY_MS) {
    _last_tick_ms = now;
    AudioManager::click();
  }
}

// --- Pointer ---------------------------------------------------------------------

void StakePicker::_press(double x) {
  _dragging = true;
  _velocity = 0;
  _press_x = x;
  _last_x = x;
  _max_distance = 0;
  _samples.assign(1, {_now_ms(), x});
}

void StakePicker::_move(double x) {
  if (!_dragging || levels.empty()) return;
  const double dx = x - _last_x;
  _last_x = x;
  _max_distance = std::max(_max_distance, std::abs(x - _press_x));
  const double last = static_cast<double>(levels.size() - 1);
  const double step = dx / std::max(1.0, pitch());
  double next = _position - step;
  // Past either end the cards follow the finger at a fraction of its travel.
  if (next < 0 || next > last) next = _position - step * RUBBER;
  _position = std::clamp(next, -DRAG_LIMIT, last + DRAG_LIMIT);
  _samples.emplace_back(_now_ms(), x);
  while (_samples.size() > 2 && _samples.back().first - _samples.front().first > SAMPLE_WINDOW_MS) {
    _samples.erase(_samples.begin());
  }
  _follow();
  queue_redraw();
}

void StakePicker::_release(double x) {
  if (!_dragging) return;
  _dragging = false;
  if (_max_distance < TAP_DISTANCE) {
    const double w = size().width();
    if (x < w / 3.0) {
      select(index - 1);
    } else if (x > w * 2.0 / 3.0) {
      select(index + 1);
    } else {
      _snap();
    }
    return;
  }
  if (levels.empty() || _samples.empty()) return;
  const auto& oldest = _samples.front();
  const auto& newest = _samples.back();
  const double dt = std::max(0.016, (newest.first - oldest.first) / 1000.0);
  double speed = (newest.second - oldest.second) / dt;
  // A finger that rested before lifting throws nothing.
  if (_now_ms() - newest.first > REST_MS) speed = 0;
  _velocity = std::clamp(-speed / std::max(1.0, pitch()), -MAX_SPEED, MAX_SPEED);
  if (std::abs(_velocity) < SNAP_SPEED) {
    _velocity = 0;
    _snap();
  }
}

void StakePicker::gui_input(rt::InputEvent& ev) {
  using rt::InputKind;
  if (ev.is_pointer()) ev.accept();
  switch (ev.kind) {
    case InputKind::MOUSE_BUTTON:
      if (ev.button != Qt::LeftButton) return;
      if (ev.pressed) {
        _press(ev.position.x());
      } else {
        _release(ev.position.x());
      }
      return;
    case InputKind::TOUCH:
      if (ev.index != 0) return;
      if (ev.pressed) {
        _press(ev.position.x());
      } else {
        _release(ev.position.x());
      }
      return;
    case InputKind::MOUSE_MOTION:
    case InputKind::DRAG:
      _move(ev.position.x());
      return;
    case InputKind::WHEEL:
      // Up or left (Qt's positive horizontal delta) steps back.
      if (ev.wheel_delta.y() > 0 || ev.wheel_delta.x() > 0) {
        select(index - 1);
      } else if (ev.wheel_delta.y() < 0 || ev.wheel_delta.x() < 0) {
        select(index + 1);
      }
      return;
    default:
      return;
  }
}

// --- Frame -------------------------------------------------------------------------

void StakePicker::process(double dt) {
  // 1.
  _rim_t += dt;
  if (levels.empty()) return;
  const double last = static_cast<double>(levels.size() - 1);
  // 2. Coasting: the exact solution of v' = -FRICTION v, cut at the moment the
  // speed reaches the snap speed, so the landing does not depend on the frame rate.
  if (!_dragging && _velocity != 0) {
    const double speed = std::abs(_velocity);
    double t = dt;
    bool slow = false;
    if (speed <= SNAP_SPEED) {
      t = 0;
      slow = true;
    } else {
      const double t_slow = std::log(speed / SNAP_SPEED) / FRICTION;
      if (t_slow <= dt) {
        t = t_slow;
        slow = true;
      }
    }
    const double decay = std::exp(-FRICTION * t);
    _position += _velocity * (1.0 - decay) / FRICTION;
    _velocity *= decay;
    if (_position < -COAST_LIMIT || _position > last + COAST_LIMIT) {
      _position = std::clamp(_position, -COAST_LIMIT, last + COAST_LIMIT);
      _velocity = 0;
    }
    if (slow || std::abs(_velocity) < SNAP_SPEED) {
      _velocity = 0;
      _snap();
    }
  } else if (!_dragging) {
    // 3. Gliding to the target; the result is announced once, near rest.
    _position += (_target - _position) * (1.0 - std::exp(-16.0 * dt));
    if (std::abs(_target - _position) < 0.002) _position = _target;
    if (std::abs(_target - _position) < 0.08 && value != _announced) {
      _announced = value;
      emit changed(value);
    }
  }
  // 4.
  _follow();
  if (is_visible_in_tree()) queue_redraw();
}

// --- Drawing -----------------------------------------------------------------------

void StakePicker::draw(rt::Canvas& canvas) {
  const QSizeF sz = size();
  if (levels.empty()) {
    const QFont font = ui::UIKit::bold_font();
    const int fs = 30;
    // Wrapped by words into lines that fit.
    const QStringList words = need_coins_text().split(' ');
    QStringList lines;
    QString line;
    for (const QString& w : words) {
      const QString next = line.isEmpty() ? w : line + ' ' + w;
      if (!line.isEmpty() && rt::Canvas::string_size(font, next, fs).width() > sz.width() - 40) {
        lines << line;
        line = w;
      } else {
        line = next;
      }
    }
    if (!line.isEmpty()) lines << line;
    const double lh = rt::Canvas::string_size(font, QStringLiteral("M"), fs).height();
    double y = sz.height() / 2 - lh * lines.size() / 2 + rt::Canvas::ascent(font, fs);
    for (const QString& l : lines) {
      canvas.draw_string(font, QPointF(0, y), l, rt::HAlign::CENTER, sz.width(), fs, PALE);
      y += lh;
    }
    return;
  }
  const int nearest = _nearest();
  // The centred card last, on top.
  for (int off : {-3, 3, -2, 2, -1, 1, 0}) {
    const int i = nearest + off;
    if (i < 0 || i >= static_cast<int>(levels.size())) continue;
    if (std::abs(i - _position) > 2.6) continue;
    _draw_card(canvas, i);
  }
}

void StakePicker::_draw_card(rt::Canvas& canvas, int i) {
  const QSizeF sz = size();
  const double w_ctl = sz.width();
  const double offset = i - _position;
  const double focus = std::clamp(1.0 - std::abs(offset), 0.0, 1.0);
  const double card_w = w_ctl * (0.34 + 0.06 * focus);
  const double card_h = sz.height() * 0.96;
  const double cx = w_ctl / 2 + offset * pitch();
  const double top = (sz.height() - card_h) / 2;
  const double bottom = top + card_h;
  const bool focused = focus > 0.6;
  const double alpha = 0.45 + 0.55 * focus;
  const double half = w_ctl / 2;
  // The wheel's bend: a parabola that reaches 20 % of the card height at the control's edges.
  const auto bend = [&](double x) {
    const double u = (x - half) / std::max(1.0, half);
    return 0.2 * card_h * u * u;
  };
  // Every card fades out over the band nearest the control's sides.
  const auto fade = [&](double x) { return std::clamp(std::min(x, w_ctl - x) / EDGE_FADE, 0.0, 1.0); };
  const int steps = 16;
  const double left = cx - card_w / 2;
  // The straight middle is 80 % of the card; the bend adds the rest by the
  // control's sides, half at each edge, so a card never leaves the control.
  const double inset = 0.1 * card_h;
  std::vector<QPointF> outline;
  for (int k = 0; k <= steps; ++k) {
    const double x = left + card_w * k / steps;
    outline.emplace_back(x, top + inset - bend(x) / 2);
  }
  std::vector<QPointF> lower;
  for (int k = steps; k >= 0; --k) {
    const double x = left + card_w * k / steps;
    lower.emplace_back(x, bottom - inset + bend(x) / 2);
  }
  std::vector<QPointF> poly = outline;
  poly.insert(poly.end(), lower.begin(), lower.end());
  std::vector<QColor> colors;
  colors.reserve(poly.size());
  for (size_t k = 0; k < poly.size(); ++k) {
    const bool upper = k <= static_cast<size_t>(steps);
    colors.push_back(with_alpha(upper ? CARD_TOP : CARD_BOTTOM, alpha * fade(poly[k].x())));
  }
  canvas.draw_polygon(poly, colors);
  // The rim: a soft glow under a bright line, pulsing; two sparks half a lap apart.
  const double pulse = 0.75 + 0.25 * std::sin(2.4 * _rim_t);
  std::vector<QPointF> rim = poly;
  rim.push_back(poly.front());
  for (size_t k = 0; k + 1 < rim.size(); ++k) {
    const double f = fade((rim[k].x() + rim[k + 1].x()) / 2) * alpha;
    canvas.draw_line(rim[k], rim[k + 1], with_alpha(RIM, 0.22 * pulse * f), focused ? 12 : 8, true);
    canvas.draw_line(rim[k], rim[k + 1], with_alpha(RIM, pulse * f), focused ? 3.5 : 2.5, true);
  }
  // Perimeter walk for the sparks.
  std::vector<double> acc(1, 0.0);
  for (size_t k = 0; k + 1 < rim.size(); ++k)
    acc.push_back(acc.back() + std::hypot(rim[k + 1].x() - rim[k].x(), rim[k + 1].y() - rim[k].y()));
  const double lap = acc.back();
  const double speed = focused ? 0.32 : 0.18;
  for (double phase : {0.0, 0.5}) {
    double d = std::fmod(_rim_t * speed + phase, 1.0) * lap;
    size_t k = 0;
    while (k + 2 < acc.size() && acc[k + 1] < d) ++k;
    const double seg = std::max(1e-6, acc[k + 1] - acc[k]);
    const double u = (d - acc[k]) / seg;
    const QPointF p = rim[k] + (rim[k + 1] - rim[k]) * u;
    const double f = fade(p.x()) * alpha;
    canvas.draw_circle(p, focused ? 9 : 6, with_alpha(RIM, 0.35 * f), true, -1, true);
    canvas.draw_circle(p, focused ? 4 : 3, with_alpha(QColor(255, 255, 255), f), true, -1, true);
  }
  // The label and, on the focused card, its caption.
  const int64_t level = levels[i];
  const bool zero = level == 0;
  const int fs = static_cast<int>(std::lround(zero ? 22 + 8 * focus : 30 + 16 * focus));
  const QColor ink = with_alpha(focused ? ui::UIKit::GOLD : PALE, alpha * fade(cx));
  const QFont font = ui::UIKit::title_font();
  const double mid = sz.height() / 2;
  const QString text = zero ? QStringLiteral("Sem aposta") : EconomyRulesConfig::format_coins(level);
  const double tw = rt::Canvas::string_size(font, text, fs).width();
  const double icon = zero ? 0 : fs * 1.1;
  const double gap = zero ? 0 : 10;
  const double x0 = cx - (tw + icon + gap) / 2;
  const double base = mid + rt::Canvas::ascent(font, fs) / 2 - 4;
  if (!zero)
    ui::Icons::draw(*this, canvas, QStringLiteral("coin"), QPointF(x0 + icon / 2, mid - 4), icon,
                    with_alpha(ui::UIKit::GOLD, alpha * fade(cx)));
  canvas.draw_string(font, QPointF(x0 + icon + gap, base), text, rt::HAlign::LEFT, -1, fs, ink);
  if (focused) {
    const QString caption = zero ? QStringLiteral("MESA AMIGÁVEL") : QStringLiteral("APOSTA");
    canvas.draw_string(ui::UIKit::bold_font(), QPointF(cx - card_w / 2, base + 44), caption, rt::HAlign::CENTER, card_w,
                       22, with_alpha(PALE, 0.8 * fade(cx)));
  }
}

}  // namespace zbk

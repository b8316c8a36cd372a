/*
 * Draws one shortcut button of the live-ops row, whose look and motion follow from a state word
 * and a count. A change of state stores both and asks for a redraw, and each frame advances a
 * clock only while the state animates and the button is in view. From that clock come the shake,
 * applied to the control's rotation and scale, and the pulse, read while drawing the rim. Drawing
 * goes from body to icon, caption and corner marks, so later parts lie on top.
 */
#include "ui/screens/liveops/live_ops_button.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/icons.h"
#include "kit/premium.h"
#include "kit/touch_scroll.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"

namespace zbk {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double RADIUS = 20;

const QColor AMBER(0xe8, 0xa8, 0x22);
const QColor LIGHT_GOLD(0xff, 0xe2, 0x8a);
const QColor BROWN(0x3a, 0x22, 0x05);
const QColor PALE(0xff, 0xf4, 0xdd);
const QColor BADGE_RED(0xe5, 0x3a, 0x3a);
const QColor BADGE_DEEP_RED(0xc4, 0x12, 0x2a);
const QColor DONE_GREEN(0x2f, 0xb8, 0x6a);

// Made once per button, from a generator seeded by its place, so the same row
// always sparkles the same way.
std::vector<LiveOpsButton::Particle> make_particles(int index) {
  // The values are drawn from one sequence, so adding, removing or reordering a draw below changes
  // every particle after it, for all buttons.
  QRandomGenerator random(static_cast<quint32>(0x5eed + index));
  const auto between = [&random](double a, double b) { return a + (b - a) * random.generateDouble(); };
  std::vector<LiveOpsButton::Particle> out(LiveOpsButton::PARTICLE_COUNT);
  for (LiveOpsButton::Particle& p : out) {
    p.position = between(0, 1);
    p.speed = between(0.015, 0.05) * (random.generateDouble() < 0.3 ? -1 : 1);
    p.offset = between(-3, 9);
    p.twinkle = between(0, 2 * PI);
    p.size = between(1.2, 3.2);
  }
  return out;
}

std::shared_ptr<rt::StyleBoxFlat> rounded(const QColor& fill, const QColor& border, double border_w, double radius) {
  auto b = std::make_shared<rt::StyleBoxFlat>();
  b->bg_color = fill;
  b->border_color = border;
  b->set_border_width_all(border_w);
  b->set_corner_radius_all(radius);
  b->anti_aliased = true;
  return b;
}

}  // namespace

// The phase grows with the place in the row, so neighbouring buttons start their shakes one after
// another instead of together.
LiveOpsButton::LiveOpsButton(const QString& kind, const QString& caption, const QString& icon, const QColor& tone,
                             int index)
    : button_kind(kind),
      text_label(caption),
      icon_name(icon),
      color(tone),
      phase(index * PHASE_STEP_S),
      particles(make_particles(index)) {
  set_meta(QStringLiteral("design_element"), QStringLiteral("liveops_") + kind.toLower());
  set_focus_mode(FocusMode::NONE);
  set_process(true);
  // Keeps the pivot in the middle through every resize; otherwise the shake would turn and grow
  // the button around an old point.
  connect(this, &rt::Control::resized, this,
          [this] { set_pivot_offset(QPointF(size().width(), size().height()) / 2); });
}

bool LiveOpsButton::animates(const QString& state) {
  return state == QLatin1String("live") || state == QLatin1String("claim");
}

void LiveOpsButton::set_state(const QString& state, int count) {
  // Repeating the same state and count costs no redraw, so callers may set it freely on each
  // update.
  if (state == _state && count == _count) return;
  _state = state;
  _count = std::max(0, count);
  // The per-frame step stops touching a button that no longer animates, so one caught in mid-shake
  // would stay tilted and enlarged without this reset.
  if (!animating()) {
    set_rotation(0);
    set_scale(QSizeF(1, 1));
  }
  queue_redraw();
}

double LiveOpsButton::pulse() const {
  const double period = _state == QLatin1String("claim") ? 1.4 : 2.6;
  return 0.5 + 0.5 * std::sin(2 * PI * _clock / period);
}

// Gives the pose for a moment from its arguments alone, with no stored state. Each cycle is a
// shake followed by a pause, and the button rests before its phase is reached and during the
// pause.
LiveOpsButton::Shake LiveOpsButton::shake_at(double clock, double phase) {
  Shake out;
  const double since = clock - phase;
  if (since < 0) return out;
  const double c = std::fmod(since, SHAKE_S + PAUSE_S);
  if (c >= SHAKE_S) return out;
  // Half a sine wave: 0 at both ends of the shake and 1 in the middle. It scales both tilt and
  // growth, so the button leaves and returns to rest without a jump. At SHAKE_S / 2 the scale is 1
  // + SHAKE_GROWTH.
  const double envelope = std::sin(PI * c / SHAKE_S);
  out.rotation = SHAKE_DEGREES * PI / 180 * envelope * std::sin(SWINGS * 2 * PI * c / SHAKE_S);
  out.scale = 1 + SHAKE_GROWTH * envelope;
  return out;
}

void LiveOpsButton::process(double dt) {
  // The clock stands still while the button is hidden or at rest, so pulse and shake continue from
  // the same point later.
  if (!animating() || !ui::TouchScroll::visible_in_scroll(this)) return;
  _clock += dt;
  _apply_shake();
  queue_redraw();  // the rim follows the pulse
}

void LiveOpsButton::_apply_shake() {
  const Shake s = shake_at(_clock, phase);
  set_rotation(s.rotation);
  set_scale(QSizeF(s.scale, s.scale));
}

// Places icon and caption from the current size. A height of 100 gives an icon of 36, and the icon
// stops growing at 44.
LiveOpsButton::Layout LiveOpsButton::layout() const {
  Layout out;
  const double w = size().width(), h = size().height();
  out.icon_center = QPointF(w / 2, 0.4 * h);
  out.icon_size = std::min(0.36 * h, 44.0);
  out.font_size = w <= 100 ? 12 : 14;
  const QString caption = shown_text(text_label);
  const QFont font = ui::UIKit::bold_font();
  out.lines = QStringList{caption};
  // A caption without a blank stays on one line however wide it is, and the halves of a split one
  // are not measured again.
  if (rt::Canvas::string_size(font, caption, out.font_size).width() > w - 12 && caption.contains(QLatin1Char(' '))) {
    // Split at the first blank from just before the middle on, else at the first blank.
    qsizetype at = caption.indexOf(QLatin1Char(' '), std::max<qsizetype>(0, caption.size() / 2 - 2));
    if (at < 0) at = caption.indexOf(QLatin1Char(' '));
    out.lines = QStringList{caption.left(at), caption.mid(at + 1)};
  }
  out.line_step = out.font_size + 3;
  // Two lines start higher to leave room for the second: at a height of 100 with font 12 the
  // baselines are 74 and 89, against 80 for a single line.
  out.first_baseline = out.lines.size() == 1 ? 0.8 * h : 0.74 * h;
  return out;
}

QColor LiveOpsButton::_icon_color() const {
  if (_state == QLatin1String("claim")) return BROWN;
  if (_state == QLatin1String("none")) return rt::with_alpha(Qt::white, 0.35);
  return rt::lightened(color, 0.25);
}

QColor LiveOpsButton::_caption_color() const {
  if (_state == QLatin1String("claim")) return BROWN;
  if (_state == QLatin1String("none")) return rt::with_alpha(Qt::white, 0.5);
  return Qt::white;
}

void LiveOpsButton::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  const QRectF body(0, 0, w, h);
  const double p = pulse();
  const bool claim = _state == QLatin1String("claim");

  // Body.
  if (claim) {
    // With the pulse between 0 and 1 the rim's width moves between 2 and 3.
    pen.box(*rounded(AMBER, rt::mixed(LIGHT_GOLD, Qt::white, 0.5 * p), 2 + p, RADIUS), body);
    auto band = rounded(rt::with_alpha(Qt::white, 0.18), Qt::transparent, 0, RADIUS);
    band->corner_radius[rt::CORNER_BOTTOM_LEFT] = band->corner_radius[rt::CORNER_BOTTOM_RIGHT] = 6;
    // The light band lies 3 inside the body and ends at 0.45 of the height: from 3 to 45 on a
    // button 100 high.
    pen.box(*band, QRectF(3, 3, w - 6, 0.45 * h - 3));
  } else {
    pen.box(*ui::Premium::glass(ui::DesignTokens::PANEL, static_cast<int>(RADIUS)), body);
    if (_state == QLatin1String("live"))
      pen.box(*rounded(Qt::transparent, rt::with_alpha(PALE, 0.3 + 0.5 * p), 2, RADIUS), body);
  }

  // Icon.
  const Layout l = layout();
  const QColor ink = _icon_color();
  if (button_kind == QLatin1String("PROMOTION")) {
    const QRectF art(l.icon_center - QPointF(l.icon_size, l.icon_size) / 2, QSizeF(l.icon_size, l.icon_size));
    // The percent sign is the fallback, drawn only when the design supplies no image.
    if (!ui::UIDesign::draw_image(*this, canvas, QStringLiteral("icon_shortcut_promotions_art"), art))
      pen.text(ui::UIKit::bold_font(), QPointF(0, l.icon_center.y() + 0.36 * l.icon_size), QStringLiteral("%"),
               rt::HAlign::CENTER, w, static_cast<int>(std::lround(l.icon_size)), ink, QStringLiteral("icon"));
  } else {
    ui::Icons::draw(*this, canvas, icon_name, l.icon_center, l.icon_size, ink);
  }

  // Caption.
  for (int i = 0; i < l.lines.size(); ++i)
    pen.text(ui::UIKit::bold_font(), QPointF(0, l.first_baseline + i * l.line_step), l.lines.at(i), rt::HAlign::CENTER,
             w, l.font_size, _caption_color(), QStringLiteral("caption_%1").arg(i));

  // Marks at the top right: the done tick, and the count over it.
  const QPointF corner(w - 14, 14);
  if (_state == QLatin1String("done")) {
    pen.circle(corner, 11, DONE_GREEN);
    pen.polyline(QStringLiteral("done_tick"),
                 {corner + QPointF(-5, 0), corner + QPointF(-1.5, 4), corner + QPointF(5.5, -4)}, Qt::white, 2.5);
  }
  // Uses the same corner as the tick and a larger circle, so a "done" button with a count shows
  // the count. Zero draws no badge.
  if (_count > 0) {
    const double r = claim ? 14 : 12;
    // The white disc goes first and is 2 wider, so it remains visible as a ring around the red
    // one.
    if (claim) pen.circle(corner, r + 2, Qt::white);
    pen.circle(corner, r, claim ? BADGE_DEEP_RED : BADGE_RED);
    const int font = claim ? 16 : 14;
    pen.text(ui::UIKit::bold_font(), QPointF(corner.x() - r, corner.y() + 0.36 * font), QString::number(_count),
             rt::HAlign::CENTER, 2 * r, font, Qt::white, QStringLiteral("count"));
  }
}

}  // namespace zbk

/*
 * Counts the inbox entries that pass a filter and paints the number behind a host control. The
 * count changes in refresh(), which runs on entering the tree and on the inventory signal, then
 * recolours the host and asks for a redraw. process() advances the clock that draw() turns into
 * pulse and twinkles, so painting changes no state of its own.
 */
#include "kit/reward_badge.h"

#include <QJsonArray>
#include <cmath>

#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"
#include "services/remote_content.h"

namespace zbk::ui {

namespace {

const char* const TEXT_COLORS[] = {"font_color", "font_hover_color", "font_pressed_color", "font_hover_pressed_color",
                                   "font_focus_color"};
const QColor CREAM = rt::rgba(1, 0.96, 0.88, 0.82);
const QColor PILL{0xff, 0xa9, 0x2e};

void cross(rt::Canvas& canvas, QPointF c, double r, const QColor& color) {
  canvas.draw_line(c - QPointF(r, 0), c + QPointF(r, 0), color, 1.6, true);
  canvas.draw_line(c - QPointF(0, r), c + QPointF(0, r), color, 1.6, true);
}

}  // namespace

// The content is picked once: the argument, else the one installed for claims, else the
// process-wide one. A later RewardClaim::install() does not move an existing badge to another
// inbox.
RewardBadge::RewardBadge(Filter f, RemoteContent* content)
    : filter(std::move(f)),
      _content(content                           ? content
               : RewardClaim::services().content ? RewardClaim::services().content
                                                 : RemoteContent::instance()) {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  set_show_behind_parent(true);
  set_process(true);
  if (_content) connect(_content, &RemoteContent::inventory_changed, this, &RewardBadge::refresh);
}

void RewardBadge::enter_tree() {
  rt::Control::enter_tree();
  refresh();
}

void RewardBadge::refresh() {
  int n = 0;
  if (_content)
    for (const QJsonValue& v : _content->inbox)
      if (!filter || filter(v.toObject())) ++n;
  _count = n;
  _apply_ink();
  queue_redraw();
}

void RewardBadge::_apply_ink() {
  auto* host = qobject_cast<rt::Control*>(parent());
  if (!host) return;
  const QString tag = QStringLiteral("badge_ink");
  if (_count > 0) {
    // A host that set the tag beforehand gets its own colour back at 0; otherwise CREAM is kept
    // for that. A host that never had a count and has no tag is left untouched.
    if (!host->has_meta(tag)) host->set_meta(tag, CREAM);
    for (const char* c : TEXT_COLORS) host->add_theme_color_override(QLatin1String(c), RewardClaim::GOLD_INK);
  } else if (host->has_meta(tag)) {
    const QColor back = host->get_meta(tag).value<QColor>();
    for (const char* c : TEXT_COLORS) host->add_theme_color_override(QLatin1String(c), back);
  }
}

void RewardBadge::process(double dt) {
  // The clock stands still while hidden or at 0, so the animation resumes where it stopped.
  if (_count <= 0 || !is_visible_in_tree()) return;
  _t += dt;
  queue_redraw();
}

void RewardBadge::draw(rt::Canvas& canvas) {
  if (_count <= 0) return;
  const QSizeF s = size();
  const QRectF pill(3, 4, s.width() - 6, s.height() - 8);
  // Runs between 0 and 1 once per PULSE_S: at 0.35 s it is 1 (shadow 14, border alpha 0.95), at
  // 1.05 s it is 0 (shadow 6, alpha 0.55).
  const double wave = 0.5 + 0.5 * std::sin(2 * M_PI * _t / PULSE_S);
  rt::StyleBoxFlat box;
  box.bg_color = rt::with_alpha(PILL, 0.92);
  box.set_corner_radius_all(16);
  box.set_border_width_all(2);
  box.border_color = rt::with_alpha(rt::rgba(1, 0.95, 0.75), 0.55 + 0.4 * wave);
  box.shadow_color = rt::with_alpha(RewardClaim::GOLD, 0.6);
  box.shadow_size = 6 + 8 * wave;
  canvas.draw_style_box(box, pill);
  // Five twinkles drifting left to right across the pill.
  for (int i = 0; i < 5; ++i) {
    // A fraction of the pill's width; fmod brings a twinkle back to the left edge. The first
    // starts at 0.13 and moves 0.05 a second, so it wraps after about 17.4 s.
    const double x = std::fmod(0.13 + i * 0.21 + _t * (0.05 + 0.015 * i), 1.0);
    const double y = 0.3 + 0.4 * (0.5 + 0.5 * std::sin(_t * 1.3 + i * 1.7));
    const double tw = 0.5 + 0.5 * std::sin(_t * 5 + i * 2.1);
    cross(canvas, QPointF(pill.left() + x * pill.width(), pill.top() + y * pill.height()), 2 + 2.5 * tw,
          rt::with_alpha(Qt::white, 0.35 + 0.6 * tw));
  }
  // The count.
  const QPointF c(s.width() - 10, 8);
  canvas.draw_circle(c, 13, Qt::white, true, -1, true);
  canvas.draw_circle(c, 11, QColor(0xe5, 0x39, 0x35), true, -1, true);
  const QFont font = UIKit::bold_font();
  const QString text = QString::number(_count);
  const QSizeF ts = rt::Canvas::string_size(font, text, 14);
  // Half the text height up from the centre gives the top of the text, and the ascent down from
  // there gives its baseline.
  canvas.draw_string(font, QPointF(c.x() - ts.width() / 2, c.y() + rt::Canvas::ascent(font, 14) - ts.height() / 2),
                     text, rt::HAlign::LEFT, -1, 14, Qt::white);
}

}  // namespace zbk::ui

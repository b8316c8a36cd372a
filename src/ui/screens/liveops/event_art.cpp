/*
 * Draws an event's banner in two passes: the picture, or a moving placeholder while there is none,
 * and then the event's decorating layers over it. The per-frame step feeds the one clock that
 * drives both placeholder and layers, and it asks for a redraw each time it advances. Drawing
 * itself requests the picture from the content service, whose arrival signal brings the next draw.
 * Resizing is handled apart from this, by correcting the height after the width is known.
 */
#include "ui/screens/liveops/event_art.h"

#include <QSet>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "kit/icons.h"
#include "kit/touch_scroll.h"
#include "kit/wrapped_pen.h"
#include "runtime/color.h"
#include "runtime/container.h"
#include "runtime/style_box_flat.h"
#include "services/remote_content.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_ui.h"

namespace zbk {

namespace {

const QColor DEEP_BLUE(0x12, 0x1e, 0x4f);
const QColor LIGHT_BLUE(0x8f, 0xc4, 0xff);
const QColor GOLD(0xf5, 0xc2, 0x42);

}  // namespace

EventArt::EventArt(const QJsonObject& e, const LiveOpsServices& services) : event(e), _services(services.resolved()) {
  set_meta(QStringLiteral("design_element"), QStringLiteral("event_art"));
  set_clip_contents(true);
  set_mouse_filter(MouseFilter::IGNORE);
  set_process(true);
  connect(this, &rt::Control::resized, this, [this] { _keep_ratio(); });
  if (RemoteContent* c = _services.content) connect(c, &RemoteContent::asset_ready, this, [this] { queue_redraw(); });
}

void EventArt::_keep_ratio() {
  const double target = size().width() * 4 / 9;
  // Setting the size below can raise `resized` again and re-enter here. The width is unchanged
  // then, so the difference is within 1 and the chain ends. A width of 900 asks for a height of
  // 400.
  if (std::abs(size().height() - target) <= 1) return;
  set_custom_minimum_size(QSizeF(custom_minimum_size().width(), target));
  // Outside a container nothing lays it out again: it takes the height itself.
  if (!qobject_cast<rt::Container*>(parent())) set_size(QSizeF(size().width(), target));
}

void EventArt::process(double dt) {
  // Out of view, neither clock moves and no redraw is asked for, so the animation resumes where it
  // stopped.
  if (!ui::TouchScroll::visible_in_scroll(this)) return;
  _clock += dt;
  _view_time += dt;
  if (!_seen && _view_time > SEEN_AFTER_S) {
    _seen = true;
    LiveOpsButtons::mark_seen(event, _services);
  }
  queue_redraw();
}

void EventArt::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const QRectF box(QPointF(0, 0), size());
  rt::StyleBoxFlat frame;
  frame.bg_color = DEEP_BLUE;
  frame.border_color = rt::with_alpha(LIGHT_BLUE, 0.55);
  frame.set_border_width_all(1.5);
  frame.set_corner_radius_all(RADIUS);
  pen.box(frame, box);

  const QJsonObject banner = json::obj(event, QStringLiteral("banner"));
  const rt::Texture picture = _services.content && !json::str(banner, QStringLiteral("id")).isEmpty()
                                  ? _services.content->get_or_fetch(banner, QStringLiteral("BANNER")).texture
                                  : rt::Texture();
  if (!picture.is_null())
    pen.rounded_image(picture.image(), box, RADIUS);
  else
    _draw_waiting(canvas, box);

  // The layers that decorate no mission card belong to the banner.
  QSet<int> skip;
  for (int at : LiveOpsUI::mission_layer_positions(event)) skip.insert(at);
  LiveOpsUI::draw_layers(*this, canvas, LiveOpsUI::layers_of(event), box, _clock, skip, _services.content);
}

void EventArt::_draw_waiting(rt::Canvas& canvas, const QRectF& box) {
  ui::WrappedPen pen(*this, canvas, false);
  const double w = box.width(), h = box.height();
  // Gold dots drifting to the right, each on its own row and pace.
  for (int i = 0; i < DOTS; ++i) {
    const double speed = 18 + 7 * (i % 5);
    // The wrap spans w + 20 and is shifted by 10, so x runs from -10 to w + 10 and a dot leaves
    // and re-enters beyond the clipped edges instead of popping.
    const double x = std::fmod(i * 0.37 * w + speed * _clock, w + 20) - 10;
    // The fraction of i * 0.618 scatters the rows between 0.12 and 0.88 of the height: dot 2 has
    // 0.236 and sits at about 0.30 h.
    const double y = h * (0.12 + 0.76 * std::fmod(i * 0.618, 1.0));
    const double glint = 0.6 + 0.3 * std::sin(2 * _clock + i);
    pen.circle(QPointF(x, y), 1.6 + (i % 3) * 0.7, rt::with_alpha(GOLD, glint));
  }
  const double s = std::min(0.55 * h, 140.0);
  const QPointF centre(w / 2, h / 2 + 5 * std::sin(2 * _clock));
  ui::Icons::draw(*this, canvas, QStringLiteral("trophy"), centre, s, GOLD);
}

}  // namespace zbk

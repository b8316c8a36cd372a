/*
 * Turns pointer, wheel and key input into a range value and draws the track and grabber from it.
 * Hit testing and drawing share one geometry: the grabber's centre travels between points half a
 * grabber inside each end, so the span is the length minus one grabber. A press starts a drag and
 * jumps to the pointer at once, motion follows it, and the release reports whether the value
 * changed.
 */
#include "runtime/slider.h"

#include <algorithm>

#include "runtime/color.h"

namespace zbk::rt {

QSizeF Slider::minimum_size() const {
  const QSizeF track = theme_stylebox(QStringLiteral("slider"))->minimum_size();
  const double g = _grabber();
  return _vertical ? QSizeF(std::max(track.width(), g), g) : QSizeF(g, std::max(track.height(), g));
}

// With a width of 220 and a grabber of 20 the span is 200, so x = 60 gives 50 / 200 = 0.25. The
// vertical form is flipped to put the maximum at the top. Without any span the result is 0.
double Slider::_ratio_at(QPointF p) const {
  const double g = _grabber();
  if (_vertical) {
    const double span = size().height() - g;
    return span > 0 ? 1.0 - std::clamp((p.y() - g / 2) / span, 0.0, 1.0) : 0.0;
  }
  const double span = size().width() - g;
  return span > 0 ? std::clamp((p.x() - g / 2) / span, 0.0, 1.0) : 0.0;
}

void Slider::gui_input(InputEvent& ev) {
  if (!_editable) return;
  if (ev.kind == InputKind::MOUSE_BUTTON && ev.button == Qt::LeftButton) {
    ev.accept();
    if (ev.pressed) {
      _dragging = true;
      // Saved before the press moves the value, so a single click on the track can count as a
      // change.
      _drag_start_value = value();
      emit drag_started();
      set_ratio(_ratio_at(ev.position));
    } else if (_dragging) {
      _dragging = false;
      emit drag_ended(value() != _drag_start_value);
    }
    return;
  }
  if (ev.kind == InputKind::MOUSE_MOTION && _dragging) {
    ev.accept();
    set_ratio(_ratio_at(ev.position));
    return;
  }
  if (ev.kind == InputKind::WHEEL && has_focus()) {
    ev.accept();
    // One notch moves at least a twentieth of the range: 5 for 0 to 100 with a step of 1.
    set_value(value() + (ev.wheel_delta.y() > 0 ? 1 : -1) * std::max(step(), (max_value() - min_value()) / 20));
    return;
  }
  if (ev.kind == InputKind::KEY && ev.pressed) {
    // Keys move by exactly one step; the twentieth only stands in when the step is 0.
    const double s = step() > 0 ? step() : (max_value() - min_value()) / 20;
    const int up = _vertical ? Qt::Key_Up : Qt::Key_Right, down = _vertical ? Qt::Key_Down : Qt::Key_Left;
    if (ev.key == up) {
      set_value(value() + s);
      ev.accept();
    }
    if (ev.key == down) {
      set_value(value() - s);
      ev.accept();
    }
    if (ev.key == Qt::Key_Home) {
      set_value(min_value());
      ev.accept();
    }
    if (ev.key == Qt::Key_End) {
      set_value(max_value());
      ev.accept();
    }
  }
}

void Slider::draw(Canvas& c) {
  const double g = _grabber();
  const QRectF r = item_rect();
  auto track = theme_stylebox(QStringLiteral("slider"));
  const QSizeF tm = track->minimum_size();
  // The track is at least 6 thick and inset by half a grabber, so its ends match the extremes of
  // the grabber's centre.
  QRectF tr = _vertical ? QRectF(r.center().x() - std::max(tm.width(), 6.0) / 2, g / 2, std::max(tm.width(), 6.0),
                                 std::max(0.0, r.height() - g))
                        : QRectF(g / 2, r.center().y() - std::max(tm.height(), 6.0) / 2, std::max(0.0, r.width() - g),
                                 std::max(tm.height(), 6.0));
  track->draw(c, tr);
  const QPointF at = _vertical ? QPointF(r.center().x(), g / 2 + (r.height() - g) * (1 - ratio()))
                               : QPointF(g / 2 + (r.width() - g) * ratio(), r.center().y());
  const bool hi = _dragging || is_hovered();
  // An icon is drawn at its own size, centred on the same point, and replaces the circle.
  if (auto icon = theme_icon(hi ? QStringLiteral("grabber_highlight") : QStringLiteral("grabber"))) {
    c.draw_texture(*icon, at - QPointF(icon->width() / 2.0, icon->height() / 2.0));
    return;
  }
  const QColor col = theme_color(QStringLiteral("grabber_color"), Qt::white);
  c.draw_circle(at, g / 2, hi ? lightened(col, 0.2) : col, true, -1, true);
}

}  // namespace zbk::rt

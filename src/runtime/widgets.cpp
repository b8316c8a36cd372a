/*
 * Draws the leaf widgets and turns pointer, wheel and key input into values. A new value goes
 * through Range::_snap before it is stored, and drawing reads it back as ratio(). Slider converts
 * a position to a ratio in _ratio_at and a ratio to a position in draw; the two are inverses and
 * must change together, or the grabber drifts from the pointer.
 */
#include "runtime/widgets.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "runtime/color.h"

namespace zbk::rt {

void ImageRect::draw(Canvas& c) {
  if (_image.isNull()) return;
  QImage img = _image;
  if (_flip_h || _flip_v) img = img.mirrored(_flip_h, _flip_v);
  const QRectF r = item_rect();
  const QSizeF is = img.size();
  switch (_stretch) {
    case Stretch::SCALE:
      c.draw_texture_rect(img, r);
      return;
    case Stretch::TILE:
      c.draw_texture_rect(img, r, true);
      return;
    case Stretch::KEEP:
      c.draw_texture_rect(img, QRectF(QPointF(0, 0), is));
      return;
    case Stretch::KEEP_CENTERED:
      c.draw_texture_rect(img, QRectF(QPointF((r.width() - is.width()) / 2, (r.height() - is.height()) / 2), is));
      return;
    case Stretch::KEEP_ASPECT:
    case Stretch::KEEP_ASPECT_CENTERED: {
      // The smaller factor fits both sides: a 200x100 image in a 100x100 rectangle gets s = 0.5
      // and is drawn 100x50, at y = 25 when centred.
      const double s = std::min(r.width() / is.width(), r.height() / is.height());
      const QSizeF d(is.width() * s, is.height() * s);
      const QPointF at = _stretch == Stretch::KEEP_ASPECT
                             ? QPointF(0, 0)
                             : QPointF((r.width() - d.width()) / 2, (r.height() - d.height()) / 2);
      c.draw_texture_rect(img, QRectF(at, d));
      return;
    }
    case Stretch::KEEP_ASPECT_COVERED: {
      // The image covers the rectangle; the source is cut to the rectangle's shape.
      const double s = std::max(r.width() / is.width(), r.height() / is.height());
      // Dividing by s gives the rectangle's size in image pixels. For 200x100 in 100x100, s is 1
      // and the middle 100x100 is taken, from x = 50.
      const QSizeF src(r.width() / s, r.height() / s);
      c.draw_texture_rect_region(
          img, r, QRectF(QPointF((is.width() - src.width()) / 2, (is.height() - src.height()) / 2), src));
      return;
    }
  }
}

double Range::_snap(double v) const {
  // std::clamp needs ordered bounds, so a maximum below the minimum counts as equal to it.
  v = std::clamp(v, _min, std::max(_min, _max));
  // Steps are counted from _min, not from zero: with minimum 5 and step 10, 12 becomes 15.
  // Rounding can pass the maximum, hence the second clamp: in 0..10 with step 4, 10 rounds to 12
  // and returns to 10.
  if (_step > 0) v = _min + std::round((v - _min) / _step) * _step;
  return std::clamp(v, _min, std::max(_min, _max));
}

void Range::set_value(double v) {
  v = _snap(v);
  // Compared after snapping, so a drag that stays within one step emits nothing.
  if (v == _value) return;
  _value = v;
  queue_redraw();
  emit value_changed(v);
}

void Range::set_value_no_signal(double v) {
  _value = _snap(v);
  queue_redraw();
}

QSizeF Slider::minimum_size() const {
  const QSizeF track = theme_stylebox(QStringLiteral("slider"))->minimum_size();
  const double g = _grabber();
  return _vertical ? QSizeF(std::max(track.width(), g), g) : QSizeF(g, std::max(track.height(), g));
}

// The grabber's centre travels from g / 2 to the length less g / 2. At width 220 and g = 20 the
// span is 200, and x = 60 gives 0.25. The vertical ratio is turned over because y grows downwards;
// a slider no longer than its grabber gives 0.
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
      // Taken before the press moves the value, so a plain click that jumps the grabber also
      // counts as a change in drag_ended.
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
  // Without focus the event is left unaccepted and the value stays put.
  if (ev.kind == InputKind::WHEEL && has_focus()) {
    ev.accept();
    // Moves by a twentieth of the range unless the step is larger: 5 for 0..100 with step 1.
    set_value(value() + (ev.wheel_delta.y() > 0 ? 1 : -1) * std::max(step(), (max_value() - min_value()) / 20));
    return;
  }
  if (ev.kind == InputKind::KEY && ev.pressed) {
    // Keys move by exactly one step; a twentieth of the range stands in when the step is 0.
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
  // Inset by half a grabber at both ends to match the grabber's travel, and at least 6 thick even
  // if the style asks for less.
  QRectF tr = _vertical ? QRectF(r.center().x() - std::max(tm.width(), 6.0) / 2, g / 2, std::max(tm.width(), 6.0),
                                 std::max(0.0, r.height() - g))
                        : QRectF(g / 2, r.center().y() - std::max(tm.height(), 6.0) / 2, std::max(0.0, r.width() - g),
                                 std::max(tm.height(), 6.0));
  track->draw(c, tr);
  const QPointF at = _vertical ? QPointF(r.center().x(), g / 2 + (r.height() - g) * (1 - ratio()))
                               : QPointF(g / 2 + (r.width() - g) * ratio(), r.center().y());
  const bool hi = _dragging || is_hovered();
  if (auto icon = theme_icon(hi ? QStringLiteral("grabber_highlight") : QStringLiteral("grabber"))) {
    // Centred by the icon's own size, which may differ from the grabber size used for the travel.
    c.draw_texture(*icon, at - QPointF(icon->width() / 2.0, icon->height() / 2.0));
    return;
  }
  const QColor col = theme_color(QStringLiteral("grabber_color"), Qt::white);
  c.draw_circle(at, g / 2, hi ? lightened(col, 0.2) : col, true, -1, true);
}

QSizeF ProgressBar::minimum_size() const {
  const QSizeF bg = theme_stylebox(QStringLiteral("background"))->minimum_size();
  const double text_h = _show_pct ? QFontMetricsF(Canvas::sized(theme_font(), theme_font_size())).height() : 0.0;
  return QSizeF(bg.width(), std::max(bg.height(), text_h));
}

void ProgressBar::draw(Canvas& c) {
  const QRectF r = item_rect();
  theme_stylebox(QStringLiteral("background"))->draw(c, r);
  // At ratio 0 the fill is left out altogether, not drawn with zero width.
  if (ratio() > 0)
    theme_stylebox(QStringLiteral("fill"))->draw(c, QRectF(r.left(), r.top(), r.width() * ratio(), r.height()));
  if (_show_pct) {
    const QString t = QString::number(static_cast<int>(std::round(ratio() * 100))) + u'%';
    const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
    // The y given is the baseline: with ascent 12, descent 4 and centre 10 it is 14, so the text
    // spans 2 to 18.
    c.draw_string(theme_font(), QPointF(0, r.center().y() + (fm.ascent() - fm.descent()) / 2), t, HAlign::CENTER,
                  r.width(), theme_font_size(), theme_color(QStringLiteral("font_color"), Qt::white));
  }
}

}  // namespace zbk::rt

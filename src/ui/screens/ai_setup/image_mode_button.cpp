/*
 * Animates a picture button by multiplying three factors into one scale: the fit to the box, a
 * breath driven by accumulated time, and a press factor moved by a tween. process() advances the
 * time and asks for repaints, _pop_now() moves the press factor, and draw() reads the resulting
 * rectangle.
 */
#include "ui/screens/ai_setup/image_mode_button.h"

#include <cmath>

#include "runtime/canvas.h"
#include "runtime/easing.h"

namespace zbk {

ImageModeButton::ImageModeButton(const QImage& pic) : picture(pic) {
  set_focus_mode(FocusMode::NONE);
  set_process(true);
  connect(this, &rt::BaseButton::pressed, this, &ImageModeButton::_pop_now);
  connect(this, &rt::BaseButton::button_down, this, &rt::CanvasItem::queue_redraw);
  connect(this, &rt::BaseButton::button_up, this, &rt::CanvasItem::queue_redraw);
}

double ImageModeButton::breath(double t) {
  return 1.0 + 0.015 * std::sin(2.2 * t);
}

QRectF ImageModeButton::picture_rect() const {
  const QSizeF box = size();
  if (picture.isNull() || box.isEmpty()) return QRectF();
  // The smaller ratio keeps the whole picture inside: 400x200 in a 200x200 box gives min(0.5, 1.0)
  // = 0.5, so 200x100 before breath and press.
  const double fit = std::min(box.width() / picture.width(), box.height() / picture.height());
  const double k = fit * breath(_t) * press_scale;
  const QSizeF s(picture.width() * k, picture.height() * k);
  return QRectF(QPointF((box.width() - s.width()) / 2.0, (box.height() - s.height()) / 2.0), s);
}

void ImageModeButton::process(double dt) {
  _t += dt;
  if (is_visible_in_tree()) queue_redraw();
}

void ImageModeButton::_pop_now() {
  if (_pop) _pop->kill();
  _pop = create_tween();
  if (!_pop) return;
  auto set = [this](const double& s) {
    press_scale = s;
    queue_redraw();
  };
  // Starts from the current scale, so a press during a running pop doesn't jump.
  _pop->tween_method<double>(set, press_scale, PRESS_SCALE, 0.06);
  _pop->tween_method<double>(set, PRESS_SCALE, 1.0, 0.22).set_trans(rt::Trans::BACK).set_ease(rt::Ease::OUT);
}

void ImageModeButton::draw(rt::Canvas& canvas) {
  if (picture.isNull()) return;
  const int v = static_cast<int>(255 * (is_held() ? HELD_SHADE : 1.0));
  canvas.draw_texture_rect(picture, picture_rect(), false, QColor(v, v, v));
}

}  // namespace zbk

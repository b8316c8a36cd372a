/*
 * Works in two passes over the children on each layout: the first measures how far the scaled
 * content still overflows, the second places every child with the scroll offset limited to that
 * overflow. A wheel turn only changes the offset and queues another layout, so all placing happens
 * in one method.
 */
#include "kit/fit_box.h"

#include <algorithm>

#include "runtime/input_event.h"

namespace zbk::ui {

namespace {

// The scale that fits `need` into `own`, never below MIN_SCALE.
double fit_scale(QSizeF need, QSizeF own) {
  // Height is fitted first, then width at that scale. A need of 400x1000 in a box of 300x800 gives
  // 0.8; 400 * 0.8 = 320 is still too wide, so the result is 0.75. A box side of zero is skipped,
  // which avoids a zero scale.
  double k = 1.0;
  if (need.height() > own.height() && own.height() > 0) k = std::max(FitBox::MIN_SCALE, own.height() / need.height());
  if (need.width() * k > own.width() && own.width() > 0)
    k = std::max(FitBox::MIN_SCALE, std::min(k, own.width() / need.width()));
  return k;
}

}  // namespace

FitBox::FitBox() {
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_size_flags_vertical(SIZE_EXPAND_FILL);
  set_clip_contents(true);
}

QSizeF FitBox::minimum_size() const {
  double widest = 0;
  for (const rt::Control* c : layout_children_list()) widest = std::max(widest, c->combined_minimum_size().width());
  // Height 0: the box takes what its parent leaves and its content fits into that.
  return QSizeF(widest * MIN_SCALE, 0);
}

void FitBox::layout_children() {
  const QSizeF own = size();
  const std::vector<rt::Control*> kids = layout_children_list();
  _overflow = 0;
  for (const rt::Control* c : kids) {
    const QSizeF need = c->combined_minimum_size();
    // Starts from 0, so content that fits never makes this negative and the clamp below keeps a
    // valid range. A child 1000 high in a box 600 high stops at 0.72 and overflows by 120.
    _overflow = std::max(_overflow, need.height() * fit_scale(need, own) - own.height());
  }
  _scroll = std::clamp(_scroll, 0.0, _overflow);
  for (rt::Control* c : kids) {
    const QSizeF need = c->combined_minimum_size();
    const double k = fit_scale(need, own);
    c->set_pivot_offset(QPointF(0, 0));
    c->set_scale(QSizeF(k, k));
    // The rectangle is in unscaled units: dividing by k makes the child fill the box's width once
    // its scale is applied.
    c->_set_layout_rect(QRectF(0, -_scroll, own.width() / k, std::max(own.height() / k, need.height())));
  }
}

void FitBox::gui_input(rt::InputEvent& ev) {
  if (ev.kind != rt::InputKind::WHEEL || _overflow <= 0) return;
  const double to = std::clamp(_scroll - ev.wheel_delta.y() * WHEEL_STEP, 0.0, _overflow);
  // At either end of the range the event stays unaccepted.
  if (to == _scroll) return;
  _scroll = to;
  queue_layout();
  ev.accept();
}

}  // namespace zbk::ui

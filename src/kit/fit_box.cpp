#include "kit/fit_box.h"

#include <algorithm>

namespace zbk::ui {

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
  for (rt::Control* c : layout_children_list()) {
    const QSizeF need = c->combined_minimum_size();
    double k = 1.0;
    if (need.height() > own.height() && own.height() > 0) k = std::max(MIN_SCALE, own.height() / need.height());
    if (need.width() * k > own.width() && own.width() > 0)
      k = std::max(MIN_SCALE, std::min(k, own.width() / need.width()));
    c->set_pivot_offset(QPointF(0, 0));
    c->set_scale(QSizeF(k, k));
    c->_set_layout_rect(QRectF(0, 0, own.width() / k, std::max(own.height() / k, need.height())));
  }
}

}  // namespace zbk::ui

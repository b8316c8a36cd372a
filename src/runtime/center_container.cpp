/*
 * Places each child that takes part in layout at its combined minimum size around the same middle,
 * so several children overlap.
 */
#include "runtime/center_container.h"

#include <cmath>

namespace zbk::rt {

QSizeF CenterContainer::minimum_size() const {
  return max_child_min(layout_children_list());
}

void CenterContainer::layout_children() {
  for (Control* c : layout_children_list()) {
    const QSizeF m = c->combined_minimum_size();
    // Flooring gives whole offsets: 40 inside 101 starts at 30, not 30.5.
    c->_set_layout_rect(QRectF(std::floor((size().width() - m.width()) / 2),
                               std::floor((size().height() - m.height()) / 2), m.width(), m.height()));
  }
}

}  // namespace zbk::rt

/*
 * Takes its minimum size, its children's area and its background from the same "panel" style box.
 */
#include "runtime/panel_container.h"

namespace zbk::rt {

QSizeF PanelContainer::minimum_size() const {
  const QSizeF c = max_child_min(layout_children_list());
  const QMarginsF m = theme_stylebox(QStringLiteral("panel"))->content_margins();
  return QSizeF(c.width() + m.left() + m.right(), c.height() + m.top() + m.bottom());
}

void PanelContainer::layout_children() {
  const QRectF inner = theme_stylebox(QStringLiteral("panel"))->content_rect(item_rect());
  // Each child is given the same rectangle; no space is divided between them.
  for (Control* c : layout_children_list()) fit_child_in_rect(c, inner);
}

void PanelContainer::draw(Canvas& canvas) {
  canvas.draw_style_box(*theme_stylebox(QStringLiteral("panel")), item_rect());
}

}  // namespace zbk::rt

/*
 * Insets its children by four margins kept as theme constants; the minimum size and the layout
 * both read them through margins().
 */
#include "runtime/margin_container.h"

namespace zbk::rt {

QMarginsF MarginContainer::margins() const {
  return QMarginsF(theme_constant(QStringLiteral("margin_left")), theme_constant(QStringLiteral("margin_top")),
                   theme_constant(QStringLiteral("margin_right")), theme_constant(QStringLiteral("margin_bottom")));
}

void MarginContainer::set_margins(double l, double t, double r, double b) {
  // The cast drops fractions: 7.9 is stored as 7.
  add_theme_constant_override(QStringLiteral("margin_left"), static_cast<int>(l));
  add_theme_constant_override(QStringLiteral("margin_top"), static_cast<int>(t));
  add_theme_constant_override(QStringLiteral("margin_right"), static_cast<int>(r));
  add_theme_constant_override(QStringLiteral("margin_bottom"), static_cast<int>(b));
}

QSizeF MarginContainer::minimum_size() const {
  const QMarginsF m = margins();
  const QSizeF c = max_child_min(layout_children_list());
  // A child minimum of 100 by 30 with margins of 8 at the sides and 4 above and below gives 116 by
  // 38.
  return QSizeF(c.width() + m.left() + m.right(), c.height() + m.top() + m.bottom());
}

void MarginContainer::layout_children() {
  const QRectF inner = item_rect().marginsRemoved(margins());
  for (Control* c : layout_children_list()) fit_child_in_rect(c, inner);
}

}  // namespace zbk::rt

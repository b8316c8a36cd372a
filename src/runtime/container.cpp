/*
 * Selects the children that take part in layout, in child order, and finds the room that fits any
 * one of them.
 */
#include "runtime/container.h"

namespace zbk::rt {

std::vector<Control*> Container::layout_children_list() const {
  std::vector<Control*> out;
  for (Node* n : children()) {
    auto* c = qobject_cast<Control*>(n);
    if (c && c->is_visible() && !c->outside_layout()) out.push_back(c);
  }
  return out;
}

QSizeF Container::max_child_min(const std::vector<Control*>& kids) {
  QSizeF m(0, 0);
  // The axes grow separately: 40x10 and 20x30 give 40x30.
  for (Control* c : kids) m = m.expandedTo(c->combined_minimum_size());
  return m;
}

}  // namespace zbk::rt

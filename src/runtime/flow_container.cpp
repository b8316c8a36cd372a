/*
 * Wraps children into lines and places them line by line. Measuring and placing break lines with
 * the same function. The minimum height depends on the current width, so layout feeds back into
 * measurement: a pass that ends at a new height asks for the minimum to be worked out again.
 */
#include "runtime/flow_container.h"

#include <algorithm>
#include <cmath>

namespace zbk::rt {

void FlowContainer::set_separation(int h, int v) {
  add_theme_constant_override(QStringLiteral("h_separation"), h);
  add_theme_constant_override(QStringLiteral("v_separation"), v);
}

void FlowContainer::set_alignment(Alignment a) {
  _align = a;
  queue_layout();
}

std::vector<FlowContainer::Line> FlowContainer::lines(double width) const {
  std::vector<Line> out;
  const int hs = h_separation();
  for (Control* c : layout_children_list()) {
    const QSizeF m = c->combined_minimum_size();
    // With width 100 and separation 4, children of 40, 40 and 30 give a first line of 84; the
    // third starts another because 84 + 4 + 30 = 118.
    if (out.empty() || (!out.back().kids.empty() && out.back().width + hs + m.width() > width)) out.emplace_back();
    Line& l = out.back();
    l.width += (l.kids.empty() ? 0 : hs) + m.width();
    l.height = std::max(l.height, m.height());
    l.kids.push_back(c);
  }
  return out;
}

QSizeF FlowContainer::minimum_size() const {
  double widest = 0;
  for (Control* c : layout_children_list()) widest = std::max(widest, c->combined_minimum_size().width());
  // Before it has a width, it measures as one line.
  const double width = size().width() > 0 ? std::max(size().width(), widest) : 1e9;
  const auto ls = lines(width);
  double h = 0;
  for (const Line& l : ls) h += l.height;
  if (!ls.empty()) h += v_separation() * static_cast<double>(ls.size() - 1);
  // That single line's width, separations included, becomes the minimum width.
  if (size().width() <= 0 && !ls.empty()) widest = ls.front().width;
  return QSizeF(widest, h);
}

void FlowContainer::layout_children() {
  const double width = size().width();
  const auto ls = lines(width);
  double y = 0;
  for (const Line& l : ls) {
    double x = 0;
    if (_align == Alignment::CENTER) x = std::floor(std::max(0.0, width - l.width) / 2);
    if (_align == Alignment::END) x = std::max(0.0, width - l.width);
    for (Control* c : l.kids) {
      const QSizeF m = c->combined_minimum_size();
      fit_child_in_rect(c, QRectF(x, y, m.width(), l.height));
      x += m.width() + h_separation();
    }
    y += l.height + v_separation();
  }
  // The height asked for depends on the width just given.
  const double h = std::max(0.0, y - v_separation());
  // _laid_height starts at -1, so the first pass always reports; after that, an unchanged height
  // ends the cycle of layout and measurement.
  if (h != _laid_height) {
    _laid_height = h;
    update_minimum_size();
  }
}

}  // namespace zbk::rt

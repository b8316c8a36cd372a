/*
 * Measures and places children along one axis, with `_vertical` choosing which axis is the length
 * and which the breadth. Layout first reserves the gaps and the minimums of the fixed children,
 * then divides the rest among the expanding ones, and last walks a cursor through the cells. Both
 * passes use the same child list and separation, so the reported minimum matches what layout
 * needs.
 */
#include "runtime/box_container.h"

#include <algorithm>
#include <cmath>

namespace zbk::rt {

QSizeF BoxContainer::minimum_size() const {
  const auto kids = layout_children_list();
  double along = 0, across = 0;
  for (Control* c : kids) {
    const QSizeF m = c->combined_minimum_size();
    along += _vertical ? m.height() : m.width();
    across = std::max(across, _vertical ? m.width() : m.height());
  }
  // Gaps lie only between children: three children with a separation of 4 add 8.
  if (!kids.empty()) along += separation() * static_cast<double>(kids.size() - 1);
  return _vertical ? QSizeF(across, along) : QSizeF(along, across);
}

void BoxContainer::layout_children() {
  const auto kids = layout_children_list();
  if (kids.empty()) return;
  const int sep = separation();
  const double total = _vertical ? size().height() : size().width();
  const double across = _vertical ? size().width() : size().height();
  const size_t n = kids.size();
  std::vector<double> len(n, 0.0), mins(n, 0.0);
  std::vector<bool> stretch(n, false);
  double avail = total - sep * static_cast<double>(n - 1);
  double ratio_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const QSizeF m = kids[i]->combined_minimum_size();
    mins[i] = _vertical ? m.height() : m.width();
    const int flags = _vertical ? kids[i]->size_flags_vertical() : kids[i]->size_flags_horizontal();
    if (flags & SIZE_EXPAND) {
      stretch[i] = true;
      ratio_sum += kids[i]->stretch_ratio();
    } else {
      len[i] = mins[i];
      avail -= mins[i];
    }
  }
  // Expanding children share what is left by their ratios; one whose share is
  // below its minimum keeps the minimum and leaves the sharing.
  bool changed = true;
  // With 300 to share, equal ratios and minimums of 200 and 50, each share is 150. The first child
  // falls short, so it is fixed at 200; the second then gets the remaining 100.
  while (changed && ratio_sum > 0) {
    changed = false;
    for (size_t i = 0; i < n; ++i) {
      if (!stretch[i]) continue;
      const double share = std::max(0.0, avail) * kids[i]->stretch_ratio() / ratio_sum;
      if (share < mins[i]) {
        stretch[i] = false;
        len[i] = mins[i];
        avail -= mins[i];
        ratio_sum -= kids[i]->stretch_ratio();
        changed = true;
        // Fixing one child changes both the space and the ratio sum, so the scan starts over with
        // new shares. Each restart removes one child, so the loop ends.
        break;
      }
    }
  }
  bool any_stretch = false;
  for (size_t i = 0; i < n; ++i) {
    if (!stretch[i]) continue;
    any_stretch = true;
    len[i] = ratio_sum > 0 ? std::max(0.0, avail) * kids[i]->stretch_ratio() / ratio_sum : 0.0;
  }
  double used = sep * static_cast<double>(n - 1);
  for (double l : len) used += l;
  double cursor = 0;
  // Alignment matters only when no child stretches and space is left over; an overfull box starts
  // at 0 and runs past its end.
  if (!any_stretch && used < total) {
    if (_align == Alignment::CENTER) cursor = std::floor((total - used) / 2);
    if (_align == Alignment::END) cursor = total - used;
  }
  for (size_t i = 0; i < n; ++i) {
    // Rounding the edges instead of the lengths keeps neighbours flush: three cells of 33.33 with
    // no gap get edges 0, 33, 67 and 100, so the widths 33, 34 and 33 still add up to 100.
    const double a = std::round(cursor), b = std::round(cursor + len[i]);
    const QRectF cell = _vertical ? QRectF(0, a, across, b - a) : QRectF(a, 0, b - a, across);
    fit_child_in_rect(kids[i], cell);
    cursor += len[i] + sep;
  }
}

}  // namespace zbk::rt

/*
 * Sizes a grid from its children's minimum sizes and places each child in its cell. Children fill
 * rows left to right, so child i sits in column i % _columns and row i / _columns. The minimum
 * size adds up the measured columns and rows, and layout starts from the same measurement before
 * handing out spare room.
 */
#include "runtime/grid_container.h"

#include <algorithm>

namespace zbk::rt {

void GridContainer::measure(std::vector<double>& cols, std::vector<double>& rows) const {
  const auto kids = layout_children_list();
  // Rounds up: 5 children in 2 columns make 3 rows. The setter keeps _columns at 1 or more, so the
  // division is defined.
  const int nrows = static_cast<int>((kids.size() + _columns - 1) / _columns);
  // With fewer children than columns, the unused columns are left out and add no separation.
  cols.assign(std::min<size_t>(_columns, kids.size()), 0.0);
  rows.assign(nrows, 0.0);
  for (size_t i = 0; i < kids.size(); ++i) {
    const QSizeF m = kids[i]->combined_minimum_size();
    cols[i % _columns] = std::max(cols[i % _columns], m.width());
    rows[i / _columns] = std::max(rows[i / _columns], m.height());
  }
}

QSizeF GridContainer::minimum_size() const {
  std::vector<double> cols, rows;
  measure(cols, rows);
  const int hs = theme_constant(QStringLiteral("h_separation"), 4),
            vs = theme_constant(QStringLiteral("v_separation"), 4);
  double w = 0, h = 0;
  for (double c : cols) w += c;
  for (double r : rows) h += r;
  // The size is unsigned, so size() - 1 on an empty grid would wrap round.
  if (!cols.empty()) w += hs * static_cast<double>(cols.size() - 1);
  if (!rows.empty()) h += vs * static_cast<double>(rows.size() - 1);
  return QSizeF(w, h);
}

void GridContainer::layout_children() {
  const auto kids = layout_children_list();
  if (kids.empty()) return;
  std::vector<double> cols, rows;
  measure(cols, rows);
  const int hs = theme_constant(QStringLiteral("h_separation"), 4),
            vs = theme_constant(QStringLiteral("v_separation"), 4);
  std::vector<bool> xcol(cols.size(), false), xrow(rows.size(), false);
  for (size_t i = 0; i < kids.size(); ++i) {
    // One expanding child makes its whole column or row grow.
    if (kids[i]->size_flags_horizontal() & SIZE_EXPAND) xcol[i % _columns] = true;
    if (kids[i]->size_flags_vertical() & SIZE_EXPAND) xrow[i / _columns] = true;
  }
  auto spread = [](std::vector<double>& sizes, const std::vector<bool>& grow, double total) {
    double used = 0;
    int growers = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      used += sizes[i];
      growers += grow[i] ? 1 : 0;
    }
    if (growers == 0 || total <= used) return;
    // Columns of 50 and 60 with 200 to fill, only the second growing: 90 is spare, so they become
    // 50 and 150.
    const double extra = (total - used) / growers;
    for (size_t i = 0; i < sizes.size(); ++i)
      if (grow[i]) sizes[i] += extra;
  };
  spread(cols, xcol, size().width() - hs * static_cast<double>(cols.size() - 1));
  spread(rows, xrow, size().height() - vs * static_cast<double>(rows.size() - 1));
  std::vector<double> xs(cols.size()), ys(rows.size());
  for (size_t i = 1; i < cols.size(); ++i) xs[i] = xs[i - 1] + cols[i - 1] + hs;
  for (size_t i = 1; i < rows.size(); ++i) ys[i] = ys[i - 1] + rows[i - 1] + vs;
  for (size_t i = 0; i < kids.size(); ++i) {
    const size_t c = i % _columns, r = i / _columns;
    fit_child_in_rect(kids[i], QRectF(xs[c], ys[r], cols[c], rows[r]));
  }
}

}  // namespace zbk::rt

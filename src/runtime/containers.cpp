/*
 * Sizes and places the children of box, grid, margin, centre, panel and scroll containers. Each
 * works from its children's combined minimum sizes, once to report its own minimum and again to
 * lay them out, so both passes must use the same separations and margins. The scroll container
 * moves its first visible control by a clamped offset and draws its bars through an extra child
 * kept last. Drags and the wheel end in the two scroll setters, which clamp, lay out and then
 * signal.
 */
#include "runtime/containers.h"

#include <algorithm>
#include <cmath>

#include "runtime/scene_tree.h"

namespace zbk::rt {

// Child order is kept and decides box order and grid cells. Hidden controls leave no gap, and
// nodes that are not controls, such as the scroll bars, drop out at the cast.
std::vector<Control*> Container::layout_children_list() const {
  std::vector<Control*> out;
  for (Node* n : children()) {
    auto* c = qobject_cast<Control*>(n);
    if (c && c->is_visible()) out.push_back(c);
  }
  return out;
}

// ---- boxes ----

QSizeF BoxContainer::minimum_size() const {
  const auto kids = layout_children_list();
  double along = 0, across = 0;
  for (Control* c : kids) {
    const QSizeF m = c->combined_minimum_size();
    along += _vertical ? m.height() : m.width();
    across = std::max(across, _vertical ? m.width() : m.height());
  }
  // The test matters because size() - 1 is unsigned and would wrap for an empty list. Minimums of
  // 30 and 50 with a separation of 4 give 84.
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
  // What remains for the children once the gaps are taken out; it can turn negative in a small
  // box, hence the clamps to 0 further down.
  double avail = total - sep * static_cast<double>(n - 1);
  double ratio_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const QSizeF m = kids[i]->combined_minimum_size();
    mins[i] = _vertical ? m.height() : m.width();
    const int flags = _vertical ? kids[i]->size_flags_vertical() : kids[i]->size_flags_horizontal();
    if (flags & SIZE_EXPAND) {
      // An expanding child's minimum is not taken from avail yet; the loop below does that only if
      // its share proves too small.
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
  // With 200 to share, equal ratios and minimums of 150 and 20, each share is 100. The first child
  // is too big for that and is fixed at 150, which leaves 50 for the second.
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
        // avail and ratio_sum have changed, so all shares are worked out again from the start.
        // Each such round takes one child out of the sharing, so the loop ends.
        break;
      }
    }
  }
  bool any_stretch = false;
  for (size_t i = 0; i < n; ++i) {
    if (!stretch[i]) continue;
    any_stretch = true;
    // With a ratio sum of zero there is nothing to divide by, and the children still stretching
    // get no length.
    len[i] = ratio_sum > 0 ? std::max(0.0, avail) * kids[i]->stretch_ratio() / ratio_sum : 0.0;
  }
  double used = sep * static_cast<double>(n - 1);
  for (double l : len) used += l;
  double cursor = 0;
  // Alignment matters only when no child stretches; otherwise the spare room has been handed out.
  if (!any_stretch && used < total) {
    if (_align == Alignment::CENTER) cursor = std::floor((total - used) / 2);
    if (_align == Alignment::END) cursor = total - used;
  }
  for (size_t i = 0; i < n; ++i) {
    // Both edges are rounded, not the length, and cursor keeps its fraction, so errors do not add
    // up: three thirds of 100 without gaps become 0-33, 33-67 and 67-100.
    const double a = std::round(cursor), b = std::round(cursor + len[i]);
    const QRectF cell = _vertical ? QRectF(0, a, across, b - a) : QRectF(a, 0, b - a, across);
    fit_child_in_rect(kids[i], cell);
    cursor += len[i] + sep;
  }
}

// ---- grid ----

void GridContainer::measure(std::vector<double>& cols, std::vector<double>& rows) const {
  const auto kids = layout_children_list();
  // Division rounded up: 7 children in 3 columns make 3 rows. _columns must be at least 1.
  const int nrows = static_cast<int>((kids.size() + _columns - 1) / _columns);
  // With fewer children than columns only the used ones are counted, so unused columns add no
  // separation.
  cols.assign(std::min<size_t>(_columns, kids.size()), 0.0);
  rows.assign(nrows, 0.0);
  for (size_t i = 0; i < kids.size(); ++i) {
    const QSizeF m = kids[i]->combined_minimum_size();
    // Children fill row by row: in 3 columns, child 4 is in column 1 of row 1, counting from 0.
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
    // One expanding child is enough to make its whole column or row grow.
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
    // Without growers, or without room to spare, the sizes stay at their minimums even if they
    // overflow the container.
    if (growers == 0 || total <= used) return;
    // The extra is split evenly and stretch ratios play no part: 40 and 60, both growing into 140,
    // become 60 and 80.
    const double extra = (total - used) / growers;
    for (size_t i = 0; i < sizes.size(); ++i)
      if (grow[i]) sizes[i] += extra;
  };
  spread(cols, xcol, size().width() - hs * static_cast<double>(cols.size() - 1));
  spread(rows, xrow, size().height() - vs * static_cast<double>(rows.size() - 1));
  std::vector<double> xs(cols.size()), ys(rows.size());
  // Running sums with the first left at 0: columns of 40 and 60 with a separation of 4 start at 0
  // and 44.
  for (size_t i = 1; i < cols.size(); ++i) xs[i] = xs[i - 1] + cols[i - 1] + hs;
  for (size_t i = 1; i < rows.size(); ++i) ys[i] = ys[i - 1] + rows[i - 1] + vs;
  for (size_t i = 0; i < kids.size(); ++i) {
    const size_t c = i % _columns, r = i / _columns;
    fit_child_in_rect(kids[i], QRectF(xs[c], ys[r], cols[c], rows[r]));
  }
}

// ---- margins and centre ----

QMarginsF MarginContainer::margins() const {
  return QMarginsF(theme_constant(QStringLiteral("margin_left")), theme_constant(QStringLiteral("margin_top")),
                   theme_constant(QStringLiteral("margin_right")), theme_constant(QStringLiteral("margin_bottom")));
}

// Margins are kept as theme constant overrides rather than fields, which is where margins() reads
// them. The cast drops fractions, so 7.9 is stored as 7.
void MarginContainer::set_margins(double l, double t, double r, double b) {
  add_theme_constant_override(QStringLiteral("margin_left"), static_cast<int>(l));
  add_theme_constant_override(QStringLiteral("margin_top"), static_cast<int>(t));
  add_theme_constant_override(QStringLiteral("margin_right"), static_cast<int>(r));
  add_theme_constant_override(QStringLiteral("margin_bottom"), static_cast<int>(b));
}

namespace {
QSizeF max_child_min(const std::vector<Control*>& kids) {
  QSizeF m(0, 0);
  for (Control* c : kids) m = m.expandedTo(c->combined_minimum_size());
  return m;
}
}  // namespace

QSizeF MarginContainer::minimum_size() const {
  const QMarginsF m = margins();
  const QSizeF c = max_child_min(layout_children_list());
  return QSizeF(c.width() + m.left() + m.right(), c.height() + m.top() + m.bottom());
}

void MarginContainer::layout_children() {
  // Every child gets the same inner rectangle, which is why the minimum takes the largest child
  // and not a sum.
  const QRectF inner = item_rect().marginsRemoved(margins());
  for (Control* c : layout_children_list()) fit_child_in_rect(c, inner);
}

QSizeF CenterContainer::minimum_size() const {
  return max_child_min(layout_children_list());
}

void CenterContainer::layout_children() {
  for (Control* c : layout_children_list()) {
    // A child larger than the container gets a negative offset and sticks out on both sides: 100
    // wide inside 80 starts at -10.
    const QSizeF m = c->combined_minimum_size();
    c->_set_layout_rect(QRectF(std::floor((size().width() - m.width()) / 2),
                               std::floor((size().height() - m.height()) / 2), m.width(), m.height()));
  }
}

// ---- panel ----

QSizeF PanelContainer::minimum_size() const {
  const QSizeF c = max_child_min(layout_children_list());
  // These margins come from the same style box whose content_rect places the children, so the
  // reported minimum and the layout belong together.
  const QMarginsF m = theme_stylebox(QStringLiteral("panel"))->content_margins();
  return QSizeF(c.width() + m.left() + m.right(), c.height() + m.top() + m.bottom());
}

void PanelContainer::layout_children() {
  const QRectF inner = theme_stylebox(QStringLiteral("panel"))->content_rect(item_rect());
  for (Control* c : layout_children_list()) fit_child_in_rect(c, inner);
}

void PanelContainer::draw(Canvas& canvas) {
  canvas.draw_style_box(*theme_stylebox(QStringLiteral("panel")), item_rect());
}

// ---- scroll ----

namespace {
// The bars sit over the content: a drawn child after it.
class ScrollBars final : public CanvasItem {
 public:
  // Only a back pointer: the container owns this item as its child.
  explicit ScrollBars(ScrollContainer* owner) : _owner(owner) {}
  QString kind() const override { return QStringLiteral("ScrollBars"); }

 protected:
  void draw(Canvas& c) override {
    const QSizeF max = _owner->max_scroll();
    const QSizeF sz = _owner->size();
    const double w = _owner->theme_constant(QStringLiteral("scrollbar_width"), 6);
    auto track = _owner->theme_stylebox(QStringLiteral("scroll"));
    auto grab = _owner->theme_stylebox(QStringLiteral("grabber"));
    const bool show_v = _owner->vertical_mode() == ScrollContainer::ScrollMode::ALWAYS ||
                        (_owner->vertical_mode() == ScrollContainer::ScrollMode::AUTO && max.height() > 0);
    if (show_v && sz.height() > 0) {
      const QRectF t(sz.width() - w, 0, w, sz.height());
      track->draw(c, t);
      // View plus scroll range gives back the content height when it overflows, and the view
      // height when it does not.
      const double content = sz.height() + max.height();
      // The grabber shows the visible fraction: a view of 100 over content of 400 gives 25. Twice
      // the bar width is the least, so long content still leaves something to see.
      const double len = std::max(w * 2, sz.height() * sz.height() / content);
      // Maps the scroll range onto the track less the grabber: at 150 of 300 with that grabber, y
      // is 75 / 2 = 37.5. The test avoids dividing by zero when the bar is always shown.
      const double y = max.height() > 0 ? (sz.height() - len) * _owner->scroll_vertical() / max.height() : 0;
      grab->draw(c, QRectF(t.left(), y, w, len));
    }
    const bool show_h = _owner->horizontal_mode() == ScrollContainer::ScrollMode::ALWAYS ||
                        (_owner->horizontal_mode() == ScrollContainer::ScrollMode::AUTO && max.width() > 0);
    if (show_h && sz.width() > 0) {
      const QRectF t(0, sz.height() - w, sz.width(), w);
      track->draw(c, t);
      const double content = sz.width() + max.width();
      const double len = std::max(w * 2, sz.width() * sz.width() / content);
      const double x = max.width() > 0 ? (sz.width() - len) * _owner->scroll_horizontal() / max.width() : 0;
      grab->draw(c, QRectF(x, t.top(), len, w));
    }
  }

 private:
  ScrollContainer* _owner;
};
}  // namespace

ScrollContainer::ScrollContainer() {
  set_clip_contents(true);
  set_mouse_filter(MouseFilter::STOP);
  // Added before any content, so later children land after it; layout_children moves it back to
  // the end.
  add_child(std::make_unique<ScrollBars>(this));
}

Control* ScrollContainer::_content() const {
  // The first visible control is the content. The bars are no Control and cannot be picked, and
  // further controls are not laid out here.
  const auto kids = layout_children_list();
  return kids.empty() ? nullptr : kids.front();
}

QSizeF ScrollContainer::minimum_size() const {
  Control* c = _content();
  if (!c) return QSizeF(0, 0);
  const QSizeF m = c->combined_minimum_size();
  // An axis that scrolls asks for no room, since its content may overflow; a disabled axis has to
  // fit the content.
  return QSizeF(_mode_h == ScrollMode::DISABLED ? m.width() : 0, _mode_v == ScrollMode::DISABLED ? m.height() : 0);
}

QSizeF ScrollContainer::max_scroll() const {
  Control* c = _content();
  if (!c) return QSizeF(0, 0);
  const QSizeF m = c->combined_minimum_size();
  // Content of 500 in a view of 200 can scroll by 300; smaller content gives 0, never a negative
  // range.
  return QSizeF(_mode_h == ScrollMode::DISABLED ? 0 : std::max(0.0, m.width() - size().width()),
                _mode_v == ScrollMode::DISABLED ? 0 : std::max(0.0, m.height() - size().height()));
}

void ScrollContainer::layout_children() {
  Control* c = _content();
  if (!c) return;
  const QSizeF max = max_scroll();
  // The content may have shrunk or the view grown since the offset was set, so it is brought back
  // into range before use. No signal is sent for this.
  _scroll.setX(std::clamp(_scroll.x(), 0.0, max.width()));
  _scroll.setY(std::clamp(_scroll.y(), 0.0, max.height()));
  const QSizeF m = c->combined_minimum_size();
  // On a scrolling axis the content fills at least the view; on a disabled one it gets exactly the
  // view's size.
  const double w = _mode_h == ScrollMode::DISABLED ? size().width() : std::max(m.width(), size().width());
  const double h = _mode_v == ScrollMode::DISABLED ? size().height() : std::max(m.height(), size().height());
  c->_set_layout_rect(QRectF(-_scroll.x(), -_scroll.y(), w, h));
  for (Node* n : children()) {
    if (auto* bars = qobject_cast<CanvasItem*>(n); bars && !qobject_cast<Control*>(n)) {
      bars->queue_redraw();
      // Being last draws the bars over the content. The index test spares a move on every layout.
      if (bars->index_in_parent() != child_count() - 1) move_child(bars, child_count() - 1);
    }
  }
}

void ScrollContainer::set_scroll_vertical(double v) {
  const double nv = std::clamp(v, 0.0, max_scroll().height());
  // Setting the same value, or pushing on past an end, stops here without a layout or a signal.
  if (nv == _scroll.y()) return;
  _scroll.setY(nv);
  queue_layout();
  // Laid out at once as well as queued, so that listeners to scrolled already find the content in
  // its new place.
  layout_children();
  emit scrolled();
}

void ScrollContainer::set_scroll_horizontal(double v) {
  const double nv = std::clamp(v, 0.0, max_scroll().width());
  if (nv == _scroll.x()) return;
  _scroll.setX(nv);
  queue_layout();
  layout_children();
  emit scrolled();
}

void ScrollContainer::ensure_control_visible(Control* c) {
  if (!c || !is_ancestor_of(c)) return;
  // Pending layout is settled first, as the rectangle read next would otherwise be out of date.
  if (tree()) tree()->update_layout();
  // Brings the control into this container's own coordinates, where the view runs from 0 to
  // size().
  const QRectF r = global_transform().inverted().mapRect(c->global_rect());
  QPointF delta;
  if (r.bottom() > size().height()) delta.setY(r.bottom() - size().height());
  // Tested after the bottom so that the top wins when the control is taller than the view: for 150
  // to 400 in a view of 200 the bottom asks for 200, which would hide the top, so the delta
  // becomes 150.
  if (r.top() - delta.y() < 0) delta.setY(r.top());
  if (r.right() > size().width()) delta.setX(r.right() - size().width());
  if (r.left() - delta.x() < 0) delta.setX(r.left());
  _scroll_by(delta);
}

void ScrollContainer::_scroll_by(QPointF delta) {
  // The setters clamp, so a delta may overshoot; a disabled axis is left alone.
  if (_mode_h != ScrollMode::DISABLED) set_scroll_horizontal(_scroll.x() + delta.x());
  if (_mode_v != ScrollMode::DISABLED) set_scroll_vertical(_scroll.y() + delta.y());
}

bool ScrollContainer::gui_intercept(InputEvent& ev, Control*) {
  if (ev.kind == InputKind::MOUSE_BUTTON && ev.button == Qt::LeftButton) {
    // Presses and releases are only noted here and returned as not taken, so a child still gets
    // its click. A release also closes a running drag.
    _pressing = ev.pressed;
    _press_at = _last_at = ev.position;
    if (!ev.pressed && _dragging) {
      _dragging = false;
      emit scroll_ended();
    }
    return false;
  }
  if (ev.kind == InputKind::MOUSE_MOTION && _pressing && !_dragging) {
    const QPointF d = ev.position - _press_at;
    // Only movement along an axis that can scroll takes the drag, so a sideways pull in a vertical
    // list stays with the child.
    const bool along_v = _mode_v != ScrollMode::DISABLED && std::abs(d.y()) > _deadzone;
    const bool along_h = _mode_h != ScrollMode::DISABLED && std::abs(d.x()) > _deadzone;
    if (along_v || along_h) {
      // _last_at is not updated here, so the first step made in gui_input also covers the distance
      // that got past the dead zone.
      _dragging = true;
      emit scroll_started();
      return true;  // the drag is ours from here; the pressed child lets go
    }
  }
  return false;
}

void ScrollContainer::gui_input(InputEvent& ev) {
  switch (ev.kind) {
    case InputKind::MOUSE_BUTTON:
      if (ev.button != Qt::LeftButton) return;
      _pressing = ev.pressed;
      if (ev.pressed) {
        _press_at = _last_at = ev.position;
      } else if (_dragging) {
        _dragging = false;
        emit scroll_ended();
      }
      ev.accept();
      return;
    case InputKind::MOUSE_MOTION: {
      if (!_pressing) return;
      // For a press that reaches the container itself the sum of both axes is compared, without
      // regard to disabled axes; _scroll_by ignores those later.
      if (!_dragging && (ev.position - _press_at).manhattanLength() > _deadzone) {
        _dragging = true;
        emit scroll_started();
      }
      // Last minus current makes the content follow the pointer: moving up by 10 scrolls down by
      // 10. Does nothing while the drag is still within the dead zone.
      if (_dragging) _scroll_by(_last_at - ev.position);
      _last_at = ev.position;
      ev.accept();
      return;
    }
    case InputKind::WHEEL: {
      const QSizeF max = max_scroll();
      // With nothing to scroll the event stays unaccepted.
      if (max.height() <= 0 && max.width() <= 0) return;
      const QPointF before = _scroll;
      // Shift, or the lack of any vertical range, turns the ordinary wheel direction into sideways
      // scrolling.
      if (ev.modifiers & Qt::ShiftModifier || max.height() <= 0)
        _scroll_by(QPointF(-ev.wheel_delta.y() * _wheel_step, 0));
      else
        _scroll_by(QPointF(-ev.wheel_delta.x() * _wheel_step, -ev.wheel_delta.y() * _wheel_step));
      // Accepted only if the offset really moved, so a wheel turn at the end of the range is left
      // unaccepted.
      if (_scroll != before) ev.accept();
      return;
    }
    default:
      return;
  }
}

// Empty because a parent's own drawing would lie under the content; the bars are painted by the
// ScrollBars child instead.
void ScrollContainer::draw(Canvas&) {}

}  // namespace zbk::rt

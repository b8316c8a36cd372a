/*
 * Scrolls one content control inside a clipped view by shifting its layout rectangle. Pointer
 * input arrives through gui_intercept or gui_input, which share the press, drag and last-position
 * state. Drags, the wheel and ensure_control_visible all end in the two scroll setters, which
 * clamp the offset, lay out at once and then emit scrolled. The bars are a separate child that
 * reads the offset and limits back when it draws, so layout keeps it last and asks it to redraw.
 */
#include "runtime/scroll_container.h"

#include <algorithm>
#include <cmath>

#include "runtime/scene_tree.h"

namespace zbk::rt {

namespace {
// The bars sit over the content: a drawn child after it.
class ScrollBars final : public CanvasItem {
 public:
  explicit ScrollBars(ScrollContainer* owner) : _owner(owner) {}
  QString kind() const override { return QStringLiteral("ScrollBars"); }

 protected:
  void draw(Canvas& c) override {
    const QSizeF max = _owner->max_scroll();
    const QSizeF sz = _owner->size();
    const double w = _owner->theme_constant(QStringLiteral("scrollbar_width"), 6);
    auto track = _owner->theme_stylebox(QStringLiteral("scroll"));
    auto grab = _owner->theme_stylebox(QStringLiteral("grabber"));
    // ALWAYS shows a bar even with nothing to scroll; the grabber then fills the whole track,
    // since content equals the view and y stays 0.
    const bool show_v = _owner->vertical_mode() == ScrollContainer::ScrollMode::ALWAYS ||
                        (_owner->vertical_mode() == ScrollContainer::ScrollMode::AUTO && max.height() > 0);
    if (show_v && sz.height() > 0) {
      const QRectF t(sz.width() - w, 0, w, sz.height());
      track->draw(c, t);
      const double content = sz.height() + max.height();
      // The grabber takes the share of the track that the view takes of the content, but at least
      // twice the bar's width. A 200 px view of 1000 px content gives 40 px; at offset 400 of 800
      // it starts at (200 - 40) * 400 / 800 = 80.
      const double len = std::max(w * 2, sz.height() * sz.height() / content);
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
  // The bars are a CanvasItem but not a Control, which is how layout_children tells them from the
  // content.
  add_child(std::make_unique<ScrollBars>(this));
}

Control* ScrollContainer::_content() const {
  const auto kids = layout_children_list();
  return kids.empty() ? nullptr : kids.front();
}

QSizeF ScrollContainer::minimum_size() const {
  Control* c = _content();
  if (!c) return QSizeF(0, 0);
  const QSizeF m = c->combined_minimum_size();
  // An axis that cannot scroll must be given room for the whole content, so its minimum is passed
  // up. A scrolling axis asks for nothing.
  return QSizeF(_mode_h == ScrollMode::DISABLED ? m.width() : 0, _mode_v == ScrollMode::DISABLED ? m.height() : 0);
}

QSizeF ScrollContainer::max_scroll() const {
  Control* c = _content();
  if (!c) return QSizeF(0, 0);
  const QSizeF m = c->combined_minimum_size();
  return QSizeF(_mode_h == ScrollMode::DISABLED ? 0 : std::max(0.0, m.width() - size().width()),
                _mode_v == ScrollMode::DISABLED ? 0 : std::max(0.0, m.height() - size().height()));
}

void ScrollContainer::layout_children() {
  Control* c = _content();
  if (!c) return;
  const QSizeF max = max_scroll();
  // The content or the container may have changed size since the offset was set. With 1000 px of
  // content cut to 600 in a 300 px view, an offset of 700 becomes 300 here, without a scrolled
  // signal.
  _scroll.setX(std::clamp(_scroll.x(), 0.0, max.width()));
  _scroll.setY(std::clamp(_scroll.y(), 0.0, max.height()));
  const QSizeF m = c->combined_minimum_size();
  // Content smaller than the view is stretched to fill it. On a disabled axis it gets exactly the
  // view's size.
  const double w = _mode_h == ScrollMode::DISABLED ? size().width() : std::max(m.width(), size().width());
  const double h = _mode_v == ScrollMode::DISABLED ? size().height() : std::max(m.height(), size().height());
  c->_set_layout_rect(QRectF(-_scroll.x(), -_scroll.y(), w, h));
  for (Node* n : children()) {
    if (auto* bars = qobject_cast<CanvasItem*>(n); bars && !qobject_cast<Control*>(n)) {
      bars->queue_redraw();
      if (bars->index_in_parent() != child_count() - 1) move_child(bars, child_count() - 1);
    }
  }
}

void ScrollContainer::set_scroll_vertical(double v) {
  const double nv = std::clamp(v, 0.0, max_scroll().height());
  // The clamped value is compared, so pushing past an end neither lays out again nor emits
  // scrolled.
  if (nv == _scroll.y()) return;
  _scroll.setY(nv);
  queue_layout();
  // Laying out before the signal means listeners find the content already moved.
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
  // A pending layout would leave the rectangle measured below out of date.
  if (tree()) tree()->update_layout();
  // In the container's own coordinates the visible area runs from 0 to size().
  const QRectF r = global_transform().inverted().mapRect(c->global_rect());
  QPointF delta;
  if (r.bottom() > size().height()) delta.setY(r.bottom() - size().height());
  // The top edge wins when both cannot fit: in a 200 px view, a control from 50 to 300 first gets
  // a delta of 100, then 50, which puts its top at the view's top.
  if (r.top() - delta.y() < 0) delta.setY(r.top());
  if (r.right() > size().width()) delta.setX(r.right() - size().width());
  if (r.left() - delta.x() < 0) delta.setX(r.left());
  _scroll_by(delta);
}

void ScrollContainer::_scroll_by(QPointF delta) {
  // Each axis emits its own scrolled, so a diagonal move can emit it twice.
  if (_mode_h != ScrollMode::DISABLED) set_scroll_horizontal(_scroll.x() + delta.x());
  if (_mode_v != ScrollMode::DISABLED) set_scroll_vertical(_scroll.y() + delta.y());
}

bool ScrollContainer::_past_deadzone(QPointF d) const {
  // Each axis is tested alone, and travel along a disabled one never counts. With a dead zone of
  // 8, a move of exactly 8 is still a press.
  return (_mode_v != ScrollMode::DISABLED && std::abs(d.y()) > _deadzone) ||
         (_mode_h != ScrollMode::DISABLED && std::abs(d.x()) > _deadzone);
}

bool ScrollContainer::gui_intercept(InputEvent& ev, Control*) {
  if (ev.kind == InputKind::MOUSE_BUTTON && ev.button == Qt::LeftButton) {
    _pressing = ev.pressed;
    _press_at = _last_at = ev.position;
    // Clearing the flag here keeps gui_input from emitting scroll_ended again if it gets the same
    // release.
    if (!ev.pressed && _dragging) {
      _dragging = false;
      emit scroll_ended();
    }
    return false;
  }
  if (ev.kind == InputKind::MOUSE_MOTION && _pressing && !_dragging) {
    if (_past_deadzone(ev.position - _press_at)) {
      // _last_at still holds the press point, so the first motion handled by gui_input also
      // scrolls the distance covered inside the dead zone.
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
      if (!_dragging && _past_deadzone(ev.position - _press_at)) {
        _dragging = true;
        emit scroll_started();
      }
      // Last minus current makes the content follow the pointer: moving up from 100 to 90 adds 10
      // to the offset.
      if (_dragging) _scroll_by(_last_at - ev.position);
      // This also advances before the drag begins, so dead zone motions handled here are not
      // scrolled later.
      _last_at = ev.position;
      ev.accept();
      return;
    }
    case InputKind::WHEEL: {
      const QSizeF max = max_scroll();
      if (max.height() <= 0 && max.width() <= 0) return;
      const QPointF before = _scroll;
      // Shift, or having nothing to scroll vertically, turns the vertical wheel into horizontal
      // scrolling.
      if (ev.modifiers & Qt::ShiftModifier || max.height() <= 0)
        _scroll_by(QPointF(-ev.wheel_delta.y() * _wheel_step, 0));
      else
        _scroll_by(QPointF(-ev.wheel_delta.x() * _wheel_step, -ev.wheel_delta.y() * _wheel_step));
      // At the end of the range nothing moves and the event stays unaccepted.
      if (_scroll != before) ev.accept();
      return;
    }
    default:
      return;
  }
}

void ScrollContainer::draw(Canvas&) {}

}  // namespace zbk::rt

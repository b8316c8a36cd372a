/*
 * Lays out, draws and runs a list of rows beside an anchor rectangle. popup_at measures the items
 * and stores the panel, so items have to be added before it; item_rect_at then derives the rows
 * from that panel for drawing and hit testing alike. The element itself is sized to the viewport,
 * so that presses outside the panel can close it. Closing also queues the menu for freeing, so it
 * serves one opening.
 */
#include "runtime/popup_menu.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "runtime/option_button.h"
#include "runtime/scene_tree.h"
#include "runtime/text_runs.h"

namespace zbk::rt {

PopupMenu::PopupMenu() {
  set_z_as_relative(false);
  set_z_index(OptionButton::POPUP_Z);
  set_mouse_filter(MouseFilter::STOP);
  set_anchors_preset(Preset::FULL_RECT);
}

void PopupMenu::add_item(const QString& text, int id) {
  _items.push_back({text, id});
  queue_redraw();
}

double PopupMenu::_row_height() const {
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  const QMarginsF hm = theme_stylebox(QStringLiteral("hover"))->content_margins();
  return std::ceil(fm.height() + hm.top() + hm.bottom());
}

void PopupMenu::popup_at(const QRectF& anchor, double min_width) {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QMarginsF pm = theme_stylebox(QStringLiteral("panel"))->content_margins();
  const QMarginsF hm = theme_stylebox(QStringLiteral("hover"))->content_margins();
  const int vsep = theme_constant(QStringLiteral("v_separation"), 4);
  double w = min_width;
  for (const Item& it : _items) w = std::max(w, text_advance(f, shown_text(it.text)) + hm.left() + hm.right());
  // min_width bounds the rows alone; the panel's own margins come on top of it.
  w += pm.left() + pm.right();
  const double rows = static_cast<double>(_items.size());
  // Three rows of 20 with gaps of 4 and margins of 5 give 60 + 8 + 10 = 78. The max keeps an empty
  // list from counting a negative gap.
  const double h = rows * _row_height() + std::max(0.0, rows - 1) * vsep + pm.top() + pm.bottom();
  const QSizeF vp = tree() ? tree()->viewport_size() : QSizeF(w, h);
  // The inner max keeps the clamp's bounds in order when the list is wider than the viewport; it
  // then starts at 0.
  double x = std::clamp(anchor.left(), 0.0, std::max(0.0, vp.width() - w));
  double y = anchor.bottom();
  // For an anchor from 530 to 560 and a height of 78 in a viewport of 600, 638 is too low, so y
  // becomes 452.
  if (y + h > vp.height()) y = std::max(0.0, anchor.top() - h);  // opens upwards near the bottom
  _panel = QRectF(x, y, w, h);
  set_size(vp);
  queue_redraw();
}

QRectF PopupMenu::item_rect_at(int index) const {
  const QMarginsF pm = theme_stylebox(QStringLiteral("panel"))->content_margins();
  const int vsep = theme_constant(QStringLiteral("v_separation"), 4);
  const double rh = _row_height();
  // With the panel at 452, a margin of 5, rows of 20 and gaps of 4, row 2 starts at 452 + 5 + 48 =
  // 505. A point inside a gap belongs to no row.
  return QRectF(_panel.left() + pm.left(), _panel.top() + pm.top() + index * (rh + vsep),
                _panel.width() - pm.left() - pm.right(), rh);
}

int PopupMenu::_index_at(QPointF p) const {
  for (int i = 0; i < item_count(); ++i)
    if (item_rect_at(i).contains(p)) return i;
  return -1;
}

void PopupMenu::close() {
  if (is_queued_for_deletion()) return;
  emit closed();
  // Hidden at once because the freeing waits for the end of the frame.
  hide();
  queue_free();
}

void PopupMenu::gui_input(InputEvent& ev) {
  ev.accept();  // nothing under an open list takes the pointer
  if (ev.kind == InputKind::MOUSE_MOTION) {
    const int i = _index_at(ev.position);
    if (i != _hovered) {
      _hovered = i;
      queue_redraw();
    }
    return;
  }
  if (ev.kind == InputKind::MOUSE_BUTTON && ev.button == Qt::LeftButton) {
    const int i = _index_at(ev.position);
    if (ev.pressed) {
      _pressed_on = i;
      // A press on the panel's margin or in a gap leaves the list open and chooses nothing.
      if (!_panel.contains(ev.position)) close();
      return;
    }
    // Press and release must meet on the same row; dragging to another one cancels the choice.
    if (i >= 0 && i == _pressed_on) {
      LifeRef life = this->life();
      emit index_pressed(i);
      if (life->alive()) emit id_pressed(_items[i].id);
      if (life->alive()) close();
    }
    _pressed_on = -1;
    return;
  }
  if (ev.kind == InputKind::KEY && ev.pressed && ev.key == Qt::Key_Escape) close();
}

void PopupMenu::draw(Canvas& c) {
  theme_stylebox(QStringLiteral("panel"))->draw(c, _panel);
  const QFont font = theme_font();
  const int fsize = theme_font_size();
  const QFontMetricsF fm(Canvas::sized(font, fsize));
  auto hover = theme_stylebox(QStringLiteral("hover"));
  for (int i = 0; i < item_count(); ++i) {
    const QRectF r = item_rect_at(i);
    if (i == _hovered) hover->draw(c, r);
    // The hover style's margins place the text in plain rows too, so it does not shift when the
    // pointer arrives.
    const QRectF inner = hover->content_rect(r);
    const QColor ink =
        theme_color(i == _hovered ? QStringLiteral("font_hover_color") : QStringLiteral("font_color"), Qt::black);
    // The y is the baseline: with ascent 12, descent 4 and a centre at 100 it is 104, and the text
    // spans 92 to 108.
    c.draw_string(font, QPointF(inner.left(), inner.center().y() + (fm.ascent() - fm.descent()) / 2),
                  shown_text(_items[i].text), HAlign::LEFT, -1, fsize, ink);
  }
}

}  // namespace zbk::rt

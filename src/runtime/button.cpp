#include "runtime/button.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "runtime/color.h"
#include "runtime/scene_tree.h"

namespace zbk::rt {

// ---- group ----

BaseButton* ButtonGroup::pressed_button() const {
  for (const auto& b : _buttons)
    if (b && b->is_pressed()) return b;
  return nullptr;
}

std::vector<BaseButton*> ButtonGroup::buttons() const {
  std::vector<BaseButton*> out;
  for (const auto& b : _buttons)
    if (b) out.push_back(b);
  return out;
}

// ---- base ----

BaseButton::BaseButton() {
  set_focus_mode(FocusMode::ALL);
  set_mouse_filter(MouseFilter::STOP);
}

BaseButton::~BaseButton() {
  set_button_group(nullptr);
}

void BaseButton::set_disabled(bool d) {
  if (_disabled == d) return;
  _disabled = d;
  if (d) _held = false;
  queue_redraw();
}

void BaseButton::set_button_group(ButtonGroup* g) {
  if (_group) std::erase_if(_group->_buttons, [this](const QPointer<BaseButton>& b) { return b == this || !b; });
  _group = g;
  if (g) {
    g->_buttons.push_back(this);
    _toggle = true;
  }
}

void BaseButton::set_pressed(bool p) {
  if (!_toggle || p == _pressed_state) return;
  _pressed_state = p;
  if (p && _group) {
    for (BaseButton* other : _group->buttons())
      if (other != this) other->set_pressed(false);
  }
  queue_redraw();
  emit toggled(p);
}

BaseButton::DrawMode BaseButton::draw_mode() const {
  if (_disabled) return DrawMode::DISABLED;
  const bool down = (_held && _inside) || _pressed_state;
  if (down) return is_hovered() ? DrawMode::HOVER_PRESSED : DrawMode::PRESSED;
  return is_hovered() ? DrawMode::HOVER : DrawMode::NORMAL;
}

void BaseButton::_activate() {
  if (_toggle) {
    if (_group && _pressed_state && !_group->allow_unpress) {
      // Pressing the chosen one of a group again keeps it chosen.
    } else {
      set_pressed(!_pressed_state);
    }
  }
  LifeRef life = this->life();
  emit pressed();
  if (life->alive() && _group && _pressed_state) emit _group->pressed(this);
}

void BaseButton::gui_input(InputEvent& ev) {
  if (_disabled) {
    if (ev.is_pointer() && ev.kind != InputKind::WHEEL) ev.accept();
    return;
  }
  if (ev.kind == InputKind::MOUSE_BUTTON && ev.button == Qt::LeftButton) {
    ev.accept();
    if (ev.pressed) {
      _held = true;
      _inside = true;
      queue_redraw();
      emit button_down();
      if (_action == ActionMode::PRESS) _activate();
    } else if (_held) {
      _held = false;
      _inside = has_point(ev.position);
      queue_redraw();
      LifeRef life = this->life();
      emit button_up();
      if (life->alive() && _inside && _action == ActionMode::RELEASE && !ev.canceled) _activate();
    }
    return;
  }
  if (ev.kind == InputKind::MOUSE_MOTION && _held) {
    const bool inside = has_point(ev.position);
    if (inside != _inside) {
      _inside = inside;
      queue_redraw();
    }
    ev.accept();
    return;
  }
  if (ev.kind == InputKind::KEY && has_focus() && !ev.echo &&
      (ev.key == Qt::Key_Return || ev.key == Qt::Key_Enter || ev.key == Qt::Key_Space)) {
    ev.accept();
    if (ev.pressed) _activate();
  }
}

void BaseButton::pointer_cancel() {
  if (!_held) return;
  _held = false;
  _inside = false;
  queue_redraw();
  emit button_up();
}

// ---- text button ----

Button::Button(const QString& text) : _text(text) {}

void Button::set_text(const QString& t) {
  if (_text == t) return;
  _text = t;
  update_minimum_size();
  queue_redraw();
}

void Button::set_icon(const QImage& i) {
  _icon = i;
  update_minimum_size();
  queue_redraw();
}

QString Button::state_style_name() const {
  switch (draw_mode()) {
    case DrawMode::NORMAL:
      return QStringLiteral("normal");
    case DrawMode::HOVER:
      return QStringLiteral("hover");
    case DrawMode::PRESSED:
      return QStringLiteral("pressed");
    case DrawMode::HOVER_PRESSED:
      return has_theme_stylebox_override(QStringLiteral("hover_pressed")) ||
                     default_theme().has_stylebox(kind(), QStringLiteral("hover_pressed"))
                 ? QStringLiteral("hover_pressed")
                 : QStringLiteral("pressed");
    case DrawMode::DISABLED:
      return QStringLiteral("disabled");
  }
  return QStringLiteral("normal");
}

QColor Button::state_font_color() const {
  const QColor base = theme_color(QStringLiteral("font_color"), Qt::white);
  switch (draw_mode()) {
    case DrawMode::HOVER:
      return theme_color(QStringLiteral("font_hover_color"), base);
    case DrawMode::PRESSED:
      return theme_color(QStringLiteral("font_pressed_color"), base);
    case DrawMode::HOVER_PRESSED:
      return theme_color(QStringLiteral("font_hover_pressed_color"),
                         theme_color(QStringLiteral("font_pressed_color"), base));
    case DrawMode::DISABLED:
      return theme_color(QStringLiteral("font_disabled_color"), base);
    case DrawMode::NORMAL:
      break;
  }
  return has_focus() ? theme_color(QStringLiteral("font_focus_color"), base) : base;
}

QSizeF Button::minimum_size() const {
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QFontMetricsF fm(f);
  const QString shown = shown_text(_text);
  double w = _clip ? 0 : fm.horizontalAdvance(shown);
  double h = shown.isEmpty() && !_icon.isNull() ? 0 : fm.height();
  const int sep = theme_constant(QStringLiteral("h_separation"), 6);
  if (!_icon.isNull()) {
    w += _icon.width() + (shown.isEmpty() ? 0 : sep);
    h = std::max<double>(h, _icon.height());
  }
  const QSizeF ind = indicator_size();
  if (ind.width() > 0) {
    w += ind.width() + (shown.isEmpty() ? 0 : sep);
    h = std::max(h, ind.height());
  }
  return QSizeF(std::ceil(w + m.left() + m.right()), std::ceil(h + m.top() + m.bottom()));
}

void Button::draw(Canvas& c) {
  const QRectF r = item_rect();
  auto style = theme_stylebox(state_style_name());
  if (!_flat) style->draw(c, r);
  if (has_focus() && draw_mode() != DrawMode::DISABLED) theme_stylebox(QStringLiteral("focus"))->draw(c, r);
  QRectF area = style->content_rect(r);
  const int sep = theme_constant(QStringLiteral("h_separation"), 6);
  const QString shown = shown_text(_text);
  const QSizeF ind = indicator_size();
  if (ind.width() > 0) {
    draw_indicator(c, QRectF(area.left(), area.center().y() - ind.height() / 2, ind.width(), ind.height()));
    area.setLeft(area.left() + ind.width() + sep);
  }
  const QFont font = theme_font();
  const int fsize = theme_font_size();
  const QFontMetricsF fm(Canvas::sized(font, fsize));
  QString text = shown;
  double text_w = fm.horizontalAdvance(text);
  double icon_w = _icon.isNull() ? 0 : _icon.width() + (text.isEmpty() ? 0 : sep);
  if (text_w + icon_w > area.width() && _clip) {
    text = fm.elidedText(text, Qt::ElideRight, std::max(0.0, area.width() - icon_w));
    text_w = fm.horizontalAdvance(text);
  }
  double x = area.left();
  const double content_w = text_w + icon_w;
  if (_align == HAlign::CENTER) x += (area.width() - content_w) / 2;
  if (_align == HAlign::RIGHT) x += area.width() - content_w;
  const QColor ink = state_font_color();
  if (!_icon.isNull()) {
    c.draw_texture(_icon, QPointF(std::round(x), std::round(area.center().y() - _icon.height() / 2.0)),
                   draw_mode() == DrawMode::DISABLED ? rgba(1, 1, 1, 0.5) : QColor(Qt::white));
    x += icon_w;
  }
  if (!text.isEmpty()) {
    const double baseline = area.center().y() + (fm.ascent() - fm.descent()) / 2;
    c.draw_string(font, QPointF(x, baseline), text, HAlign::LEFT, -1, fsize, ink);
  }
}

// ---- check box and switch ----

CheckBox::CheckBox(const QString& text) : Button(text) {
  set_toggle_mode(true);
  set_alignment(HAlign::LEFT);
}

QSizeF CheckBox::indicator_size() const {
  if (auto icon = theme_icon(QStringLiteral("checked"))) return icon->size();
  const double s = std::round(theme_font_size() * 1.1);
  return QSizeF(s, s);
}

void CheckBox::draw_indicator(Canvas& c, const QRectF& a) {
  const bool on = is_pressed();
  if (auto icon = theme_icon(on ? QStringLiteral("checked") : QStringLiteral("unchecked"))) {
    c.draw_texture(*icon, a.topLeft());
    return;
  }
  StyleBoxFlat box;
  box.bg_color = rgba(0, 0, 0, 0.25);
  box.set_corner_radius_all(a.width() * 0.18);
  box.set_border_width_all(2);
  box.border_color = theme_color(QStringLiteral("font_color"), Qt::white);
  box.draw(c, a);
  if (on) {
    const QColor tick = theme_color(QStringLiteral("check_color"), Qt::white);
    c.draw_polyline({QPointF(a.left() + a.width() * 0.22, a.top() + a.height() * 0.5),
                     QPointF(a.left() + a.width() * 0.42, a.top() + a.height() * 0.7),
                     QPointF(a.left() + a.width() * 0.78, a.top() + a.height() * 0.3)},
                    tick, std::max(2.0, a.width() * 0.14), true);
  }
}

CheckButton::CheckButton(const QString& text) : Button(text) {
  set_toggle_mode(true);
  set_alignment(HAlign::LEFT);
}

QSizeF CheckButton::indicator_size() const {
  if (auto icon = theme_icon(QStringLiteral("switch_on"))) return icon->size();
  const double h = std::round(theme_font_size() * 1.1);
  return QSizeF(std::round(h * 1.8), h);
}

void CheckButton::draw_indicator(Canvas& c, const QRectF& a) {
  const bool on = is_pressed();
  if (auto icon = theme_icon(on ? QStringLiteral("switch_on") : QStringLiteral("switch_off"))) {
    c.draw_texture(*icon, a.topLeft());
    return;
  }
  StyleBoxFlat track;
  track.bg_color = on ? theme_color(QStringLiteral("switch_on_color"), QColor(0xf6, 0xc4, 0x45))
                      : theme_color(QStringLiteral("switch_off_color"), QColor(0x25, 0x32, 0x5c));
  track.set_corner_radius_all(a.height() / 2);
  track.draw(c, a);
  const double r = a.height() / 2 - 3;
  const double cx = on ? a.right() - a.height() / 2 : a.left() + a.height() / 2;
  c.draw_circle(QPointF(cx, a.center().y()), r, Qt::white, true, -1, true);
}

// ---- option button and popup ----

OptionButton::OptionButton() {
  set_action_mode(ActionMode::PRESS);
  connect(this, &BaseButton::pressed, this, &OptionButton::_open);
}

OptionButton::~OptionButton() {
  if (_popup) _popup->free();
}

void OptionButton::add_item(const QString& text, int id) {
  _items.push_back({text, id < 0 ? static_cast<int>(_items.size()) : id});
  if (_selected < 0) select(0);
  update_minimum_size();
}

QString OptionButton::item_text(int index) const {
  return index >= 0 && index < item_count() ? _items[index].text : QString();
}

int OptionButton::item_id(int index) const {
  return index >= 0 && index < item_count() ? _items[index].id : -1;
}

void OptionButton::select(int index) {
  if (index < -1 || index >= item_count()) return;
  _selected = index;
  set_text(item_text(index));
}

void OptionButton::clear() {
  _items.clear();
  _selected = -1;
  set_text(QString());
}

void OptionButton::_open() {
  if (!tree() || _items.empty()) return;
  if (_popup) _popup->close();
  auto menu = std::make_unique<PopupMenu>();
  menu->set_theme(theme());
  for (const Item& it : _items) menu->add_item(it.text, it.id);
  // The tree's root owns the open list; this button only watches it.
  PopupMenu* p = tree()->root()->add_child(std::move(menu));
  p->popup_at(global_rect(), size().width());
  _popup = p;
  connect(p, &PopupMenu::index_pressed, this, [this](int index) {
    select(index);
    emit item_selected(index);
  });
}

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
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  const QMarginsF pm = theme_stylebox(QStringLiteral("panel"))->content_margins();
  const QMarginsF hm = theme_stylebox(QStringLiteral("hover"))->content_margins();
  const int vsep = theme_constant(QStringLiteral("v_separation"), 4);
  double w = min_width;
  for (const Item& it : _items) w = std::max(w, fm.horizontalAdvance(shown_text(it.text)) + hm.left() + hm.right());
  w += pm.left() + pm.right();
  const double rows = static_cast<double>(_items.size());
  const double h = rows * _row_height() + std::max(0.0, rows - 1) * vsep + pm.top() + pm.bottom();
  const QSizeF vp = tree() ? tree()->viewport_size() : QSizeF(w, h);
  double x = std::clamp(anchor.left(), 0.0, std::max(0.0, vp.width() - w));
  double y = anchor.bottom();
  if (y + h > vp.height()) y = std::max(0.0, anchor.top() - h);  // opens upwards near the bottom
  _panel = QRectF(x, y, w, h);
  set_size(vp);
  queue_redraw();
}

QRectF PopupMenu::item_rect_at(int index) const {
  const QMarginsF pm = theme_stylebox(QStringLiteral("panel"))->content_margins();
  const int vsep = theme_constant(QStringLiteral("v_separation"), 4);
  const double rh = _row_height();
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
      if (!_panel.contains(ev.position)) close();
      return;
    }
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
    const QRectF inner = hover->content_rect(r);
    const QColor ink =
        theme_color(i == _hovered ? QStringLiteral("font_hover_color") : QStringLiteral("font_color"), Qt::black);
    c.draw_string(font, QPointF(inner.left(), inner.center().y() + (fm.ascent() - fm.descent()) / 2),
                  shown_text(_items[i].text), HAlign::LEFT, -1, fsize, ink);
  }
}

}  // namespace zbk::rt

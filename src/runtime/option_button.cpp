/*
 * Keeps a list of items and, on press, copies it into a new PopupMenu. The row chosen there comes
 * back through index_pressed, which updates the selection and emits item_selected.
 */
#include "runtime/option_button.h"

#include "runtime/scene_tree.h"

namespace zbk::rt {

OptionButton::OptionButton() {
  set_action_mode(ActionMode::PRESS);
  connect(this, &BaseButton::pressed, this, &OptionButton::_open);
}

OptionButton::~OptionButton() {
  // The root would keep the list after this button is gone; the QPointer is null if the list was
  // freed earlier.
  if (_popup) _popup->free();
}

void OptionButton::add_item(const QString& text, int id) {
  // The size is read before the push, so a third item added without an id gets 2.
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
  // Called once the menu has its items and is in the tree, since it measures the rows and the
  // viewport.
  p->popup_at(global_rect(), size().width());
  _popup = p;
  connect(p, &PopupMenu::index_pressed, this, [this](int index) {
    select(index);
    emit item_selected(index);
  });
}

}  // namespace zbk::rt

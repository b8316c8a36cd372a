#pragma once
// A button that shows its selected item and opens the list of all of them in a
// popup over everything.
#include <QPointer>

#include "runtime/button.h"
#include "runtime/popup_menu.h"

namespace zbk::rt {

class OptionButton : public Button {
  Q_OBJECT

 public:
  OptionButton();
  ~OptionButton() override;
  QString kind() const override { return QStringLiteral("OptionButton"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("Button")}; }
  void add_item(const QString& text, int id = -1);
  int item_count() const { return static_cast<int>(_items.size()); }
  QString item_text(int index) const;
  int item_id(int index) const;
  int selected() const { return _selected; }
  int selected_id() const { return item_id(_selected); }
  // Selects without emitting item_selected.
  void select(int index);
  void clear();
  PopupMenu* popup() const { return _popup; }
  // Absolute depth of the open list.
  static constexpr int POPUP_Z = 3700;

 signals:
  void item_selected(int index);

 private:
  void _open();
  struct Item {
    QString text;
    int id;
  };
  std::vector<Item> _items;
  int _selected = -1;
  QPointer<PopupMenu> _popup;
};

}  // namespace zbk::rt

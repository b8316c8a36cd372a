#pragma once
// The list an option button opens: over everything (absolute depth), closed by a
// pick, Escape or a press outside it.
#include "runtime/control.h"

namespace zbk::rt {

class PopupMenu : public Control {
  Q_OBJECT

 public:
  PopupMenu();
  QString kind() const override { return QStringLiteral("PopupMenu"); }
  void add_item(const QString& text, int id);
  int item_count() const { return static_cast<int>(_items.size()); }
  // Opens under `anchor_rect` (content coordinates) inside the viewport.
  void popup_at(const QRectF& anchor_rect, double min_width = 0);
  QRectF panel_rect() const { return _panel; }
  QRectF item_rect_at(int index) const;
  int hovered_index() const { return _hovered; }
  bool has_point(const QPointF&) const override { return true; }  // catches presses outside the list too
  void gui_input(InputEvent& event) override;
  void close();

 signals:
  void index_pressed(int index);
  void id_pressed(int id);
  void closed();

 protected:
  void draw(Canvas& canvas) override;

 private:
  int _index_at(QPointF p) const;
  double _row_height() const;
  struct Item {
    QString text;
    int id;
  };
  std::vector<Item> _items;
  QRectF _panel;
  int _hovered = -1;
  int _pressed_on = -1;
};

}  // namespace zbk::rt

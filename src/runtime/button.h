#pragma once
// The button family: press and toggle handling, exclusive groups, text buttons,
// check boxes and switches, and the option button with its popup list.
#include <QImage>
#include <QPointer>

#include "runtime/control.h"

namespace zbk::rt {

class BaseButton;

// At most one button of a group is pressed.
class ButtonGroup : public QObject {
  Q_OBJECT

 public:
  BaseButton* pressed_button() const;
  std::vector<BaseButton*> buttons() const;
  // Whether pressing the pressed button again lets it go (default: it stays).
  bool allow_unpress = false;

 signals:
  void pressed(zbk::rt::BaseButton* button);

 private:
  friend class BaseButton;
  std::vector<QPointer<BaseButton>> _buttons;
};

class BaseButton : public Control {
  Q_OBJECT

 public:
  enum class DrawMode { NORMAL, PRESSED, HOVER, DISABLED, HOVER_PRESSED };
  enum class ActionMode { PRESS, RELEASE };
  BaseButton();
  ~BaseButton() override;
  QString kind() const override { return QStringLiteral("BaseButton"); }

  bool disabled() const { return _disabled; }
  void set_disabled(bool d);
  bool toggle_mode() const { return _toggle; }
  void set_toggle_mode(bool t) { _toggle = t; }
  bool is_pressed() const { return _pressed_state; }
  // Sets the toggle state; emits toggled, never pressed.
  void set_pressed(bool p);
  ActionMode action_mode() const { return _action; }
  void set_action_mode(ActionMode m) { _action = m; }
  ButtonGroup* button_group() const { return _group; }
  void set_button_group(ButtonGroup* g);
  DrawMode draw_mode() const;
  // Held down by the pointer right now.
  bool is_held() const { return _held; }

  void gui_input(InputEvent& event) override;
  void pointer_cancel() override;

 signals:
  void pressed();
  void toggled(bool on);
  void button_down();
  void button_up();

 private:
  void _activate();
  bool _disabled = false;
  bool _toggle = false;
  bool _pressed_state = false;
  bool _held = false;
  bool _inside = false;
  ActionMode _action = ActionMode::RELEASE;
  QPointer<ButtonGroup> _group;
};

class Button : public BaseButton {
  Q_OBJECT

 public:
  explicit Button(const QString& text = QString());
  QString kind() const override { return QStringLiteral("Button"); }
  QString text() const { return _text; }
  void set_text(const QString& t);
  QImage icon() const { return _icon; }
  void set_icon(const QImage& i);
  HAlign alignment() const { return _align; }
  void set_alignment(HAlign a) {
    _align = a;
    queue_redraw();
  }
  bool clip_text() const { return _clip; }
  // Cuts the text with "…" instead of widening the button.
  void set_clip_text(bool c) {
    _clip = c;
    update_minimum_size();
    queue_redraw();
  }
  bool flat() const { return _flat; }
  void set_flat(bool f) {
    _flat = f;
    queue_redraw();
  }

  QSizeF minimum_size() const override;

 protected:
  void draw(Canvas& canvas) override;
  QString state_style_name() const;
  QColor state_font_color() const;
  // Room kept left of the text (check marks, switches).
  virtual QSizeF indicator_size() const { return QSizeF(0, 0); }
  virtual void draw_indicator(Canvas& canvas, const QRectF& area) {
    (void)canvas;
    (void)area;
  }

 private:
  QString _text;
  QImage _icon;
  HAlign _align = HAlign::CENTER;
  bool _clip = false;
  bool _flat = false;
};

class CheckBox : public Button {
  Q_OBJECT

 public:
  explicit CheckBox(const QString& text = QString());
  QString kind() const override { return QStringLiteral("CheckBox"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("Button")}; }

 protected:
  QSizeF indicator_size() const override;
  void draw_indicator(Canvas& canvas, const QRectF& area) override;
};

// A toggle switch.
class CheckButton : public Button {
  Q_OBJECT

 public:
  explicit CheckButton(const QString& text = QString());
  QString kind() const override { return QStringLiteral("CheckButton"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("Button")}; }

 protected:
  QSizeF indicator_size() const override;
  void draw_indicator(Canvas& canvas, const QRectF& area) override;
};

class PopupMenu;

// A button that shows its selected item and opens a list of the others.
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

// A list over everything (absolute depth), closed by a pick or a press outside.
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

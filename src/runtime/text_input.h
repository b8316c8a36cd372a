#pragma once
// Editable text shared by the one-line and the multi-line field: caret and
// selection, clipboard, input method commit and composition, dead keys, the
// caller's filter and a maximum length in code points.
#include <functional>

#include "runtime/control.h"

namespace zbk::rt {

class TextInput : public Control {
  Q_OBJECT

 public:
  enum class KeyboardHint { DEFAULT, DIGITS, EMAIL };
  TextInput();
  ~TextInput() override;

  QString text() const { return _text; }
  // Replaces the text; the caret goes to the end. Emits nothing.
  void set_text(const QString& t);
  QString placeholder() const { return _placeholder; }
  void set_placeholder(const QString& p) {
    _placeholder = p;
    queue_redraw();
  }
  // In code points; 0: no limit. Applies after the filter.
  int max_length() const { return _max_length; }
  void set_max_length(int n);
  bool editable() const { return _editable; }
  void set_editable(bool e) {
    _editable = e;
    queue_redraw();
  }
  KeyboardHint keyboard_hint() const { return _hint; }
  void set_keyboard_hint(KeyboardHint h) { _hint = h; }
  // Sees every insertion whole (typed, pasted or committed) before the length
  // limit, and returns what is to be inserted.
  void set_input_filter(std::function<QString(const QString&)> fn) { _filter = std::move(fn); }

  // Caret and selection as indices into text() (never inside a code point).
  int caret() const { return _caret; }
  void set_caret(int index);
  bool has_selection() const { return _anchor >= 0 && _anchor != _caret; }
  int selection_from() const { return has_selection() ? std::min(_anchor, _caret) : _caret; }
  int selection_to() const { return has_selection() ? std::max(_anchor, _caret) : _caret; }
  QString selected_text() const { return _text.mid(selection_from(), selection_to() - selection_from()); }
  void select(int from, int to);
  void select_all() { select(0, static_cast<int>(_text.size())); }
  void deselect() {
    _anchor = -1;
    queue_redraw();
  }
  // Text being composed by the input method (shown at the caret, not yet text).
  QString preedit() const { return _preedit; }

  // Inserts at the caret (replacing the selection) through the filter and limit.
  void insert_text_at_caret(const QString& s);
  void delete_selection();
  void copy() const;
  void cut();
  void paste();

  static int code_points(const QString& s) { return static_cast<int>(s.toUcs4().size()); }

  void gui_input(InputEvent& event) override;
  bool accepts_text_input() const override { return _editable; }
  Qt::InputMethodHints input_hints() const override;

 signals:
  void text_changed(const QString& text);
  // What the length limit cut from an insertion.
  void text_change_rejected(const QString& rejected);
  void text_submitted(const QString& text);

 protected:
  // Geometry of the concrete field, in local coordinates.
  virtual int index_at(QPointF local) const = 0;
  // Enter: one-line fields submit; multi-line ones decide by modifiers.
  virtual void enter_pressed(Qt::KeyboardModifiers mods) = 0;
  // Up and down; false when the field has no lines to move between.
  virtual bool move_vertical(int dir, bool extend) {
    (void)dir;
    (void)extend;
    return false;
  }
  virtual void line_home_end(bool end, bool extend);
  virtual void text_layout_changed() {}
  void move_caret(int index, bool extend);
  int next_position(int index) const;
  int previous_position(int index) const;
  int word_edge(int index, int dir) const;
  QString shown_placeholder() const { return shown_text(_placeholder); }
  bool multi_line = false;

 private:
  void _on_focus(bool has);
  void _apply_insert(const QString& incoming);
  void _remove_range(int from, int to);
  bool _handle_dead_key(InputEvent& ev);
  QString _text;
  QString _placeholder;
  QString _preedit;
  int _caret = 0;
  int _anchor = -1;
  int _max_length = 0;
  bool _editable = true;
  bool _selecting = false;
  KeyboardHint _hint = KeyboardHint::DEFAULT;
  std::function<QString(const QString&)> _filter;
  QChar _dead;  // the pending accent of a dead key (combining mark), or null
};

class LineEdit : public TextInput {
  Q_OBJECT

 public:
  LineEdit();
  QString kind() const override { return QStringLiteral("LineEdit"); }
  bool secret() const { return _secret; }
  void set_secret(bool s) {
    _secret = s;
    queue_redraw();
  }
  HAlign alignment() const { return _align; }
  void set_alignment(HAlign a) {
    _align = a;
    queue_redraw();
  }
  QSizeF minimum_size() const override;
  QRectF caret_rect() const override;

 protected:
  void draw(Canvas& canvas) override;
  int index_at(QPointF local) const override;
  void enter_pressed(Qt::KeyboardModifiers mods) override;

 private:
  QString _display() const;
  // Indices between the text and what is shown (a secret shows one dot per code point).
  int _shown_index(int text_index) const;
  int _text_index(int shown_index) const;
  double _text_x(const QFont& f) const;
  bool _secret = false;
  HAlign _align = HAlign::LEFT;
  mutable double _scroll = 0;
};

// Multi-line text that wraps and grows with its content between a least and a
// greatest number of lines. Enter submits unless Shift is held (a line break).
class TextEdit : public TextInput {
  Q_OBJECT

 public:
  TextEdit();
  QString kind() const override { return QStringLiteral("TextEdit"); }
  int min_lines() const { return _min_lines; }
  int max_lines() const { return _max_lines; }
  void set_line_limits(int min_lines, int max_lines);
  bool enter_submits() const { return _enter_submits; }
  void set_enter_submits(bool s) { _enter_submits = s; }
  int visual_line_count() const;
  QSizeF minimum_size() const override;
  QRectF caret_rect() const override;

 protected:
  void draw(Canvas& canvas) override;
  int index_at(QPointF local) const override;
  void enter_pressed(Qt::KeyboardModifiers mods) override;
  bool move_vertical(int dir, bool extend) override;
  void line_home_end(bool end, bool extend) override;

 private:
  struct VLine {
    int start, length;
  };
  std::vector<VLine> _lines(double width) const;
  int _line_of(const std::vector<VLine>& lines, int index) const;
  double _x_of(const VLine& l, int index) const;
  int _index_in_line(const VLine& l, double x) const;
  double _inner_width() const;
  int _min_lines = 1;
  int _max_lines = 5;
  bool _enter_submits = true;
  mutable double _scroll_y = 0;
};

}  // namespace zbk::rt

namespace zbk::rt {

// A number typed or stepped (arrow keys, wheel) between bounds; the text is read
// back as a value when Enter is pressed or the field loses focus.
class NumberField : public LineEdit {
  Q_OBJECT

 public:
  NumberField();
  QString kind() const override { return QStringLiteral("SpinBox"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("LineEdit")}; }
  double value() const { return _value; }
  void set_value(double v);
  void set_range(double min, double max);
  double min_value() const { return _min; }
  double max_value() const { return _max; }
  double step() const { return _step; }
  void set_step(double s) { _step = s > 0 ? s : 1; }
  // Decimal places shown (0: whole numbers).
  int decimals() const { return _decimals; }
  void set_decimals(int d);
  void gui_input(InputEvent& event) override;

 signals:
  void value_changed(double value);

 private:
  void _commit();
  QString _format(double v) const;
  double _value = 0, _min = 0, _max = 100, _step = 1;
  int _decimals = 0;
};

}  // namespace zbk::rt

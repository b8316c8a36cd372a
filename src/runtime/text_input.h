#pragma once
// Editable text shared by the one-line and the multi-line field: caret and
// selection, clipboard, input method commit and composition, dead keys, the
// caller's filter and a maximum length in code points.
//
// Typed text: a key's text goes in whole when its first code point prints, so
// a character outside the Basic Multilingual Plane (a surrogate pair) is one
// character like any other. A lone surrogate (half a pair, as a sender that
// splits text by UTF-16 unit gives) is dropped, from keys and from every other
// insertion. A combining mark is kept as typed: it joins the character before
// it into one grapheme and is not composed with it (dead keys compose).
#include <functional>
#include <vector>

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
    _changed();
  }
  // In code points; 0: no limit. Applies after the filter.
  int max_length() const { return _max_length; }
  void set_max_length(int n);
  bool editable() const { return _editable; }
  void set_editable(bool e) {
    _editable = e;
    _changed();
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
    _changed();
  }
  // Text being composed by the input method (shown at the caret, not yet text),
  // the caret inside it (-1: hidden) and the formats of its spans.
  QString preedit() const { return _preedit; }
  int preedit_cursor() const { return _preedit_cursor; }
  const std::vector<PreeditFormat>& preedit_formats() const { return _preedit_formats; }

  // Inserts at the caret (replacing the selection) through the filter and limit.
  void insert_text_at_caret(const QString& s);
  void delete_selection();
  void copy() const;
  void cut();
  void paste();

  static int code_points(const QString& s) { return static_cast<int>(s.toUcs4().size()); }
  // The text less any surrogate without its other half.
  static QString without_lone_surrogates(const QString& s);

  void gui_input(InputEvent& event) override;
  bool accepts_text_input() const override { return _editable; }
  Qt::InputMethodHints input_hints() const override;
  // The caret where the preedit's cursor is (after the composed text's start).
  QRectF caret_rect() const override;
  // Surrounding text, cursor and anchor (indices into it), the selection and
  // the caret's and anchor's rectangles. A field that hides its text tells none of it.
  QVariant input_method_query(Qt::InputMethodQuery query) const override;

 signals:
  void text_changed(const QString& text);
  // What the length limit cut from an insertion.
  void text_change_rejected(const QString& rejected);
  void text_submitted(const QString& text);

 protected:
  // Geometry of the concrete field, in local coordinates.
  virtual int index_at(QPointF local) const = 0;
  // The caret's rectangle were it at `index`, with `preedit_advance` pixels of
  // composition before it on its line.
  virtual QRectF caret_rect_at(int index, double preedit_advance) const = 0;
  // A secret field keeps its text from the input method.
  virtual bool hides_text() const { return false; }
  // Text, caret, selection or composition changed.
  virtual void edit_changed() {}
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
  // Width of the composition before its cursor.
  double preedit_advance_to_cursor() const;
  // Draws the composition at `baseline` from x: its formats' backgrounds and
  // underlines (all of it underlined when it has none); returns its advance.
  double draw_preedit(Canvas& c, double x, double baseline, double top, double height, const QColor& ink) const;
  void _changed();
  bool multi_line = false;

 private:
  void _on_focus(bool has);
  void _apply_insert(const QString& incoming);
  void _remove_range(int from, int to);
  bool _handle_dead_key(InputEvent& ev);
  QString _text;
  QString _placeholder;
  QString _preedit;
  int _preedit_cursor = -1;
  std::vector<PreeditFormat> _preedit_formats;
  int _caret = 0;
  int _anchor = -1;
  int _max_length = 0;
  bool _editable = true;
  bool _selecting = false;
  KeyboardHint _hint = KeyboardHint::DEFAULT;
  std::function<QString(const QString&)> _filter;
  QChar _dead;  // the pending accent of a dead key (combining mark), or null
};

}  // namespace zbk::rt

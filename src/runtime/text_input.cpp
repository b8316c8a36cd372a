/*
 * Holds an editable text with its caret, selection and unfinished composition, and turns mouse,
 * key and input method events into changes to them. Positions are UTF-16 indexes into _text, while
 * the length limit counts code points; _anchor is the fixed end of a selection, or -1 for none.
 * Insertions meet in _apply_insert and removals in _remove_range, which changes state but notifies
 * nobody. After a change the order is minimum size, text layout, _changed, and the signals last.
 * Geometry comes from index_at and caret_rect_at, which TextEdit overrides for wrapped lines.
 */
#include "runtime/text_input.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "runtime/soft_keyboard.h"
#include "runtime/text_runs.h"

namespace zbk::rt {

namespace {

// Dead keys of the accents Portuguese needs, with their combining marks and the
// spacing forms typed when no letter takes them.
struct DeadKey {
  int key;
  // This form is kept in _dead while the accent waits for its letter; the spacing form is what the
  // user sees meanwhile.
  char16_t combining;
  char16_t spacing;
};
constexpr DeadKey kDeadKeys[] = {
    {Qt::Key_Dead_Grave, 0x0300, u'`'},       {Qt::Key_Dead_Acute, 0x0301, 0x00B4},
    {Qt::Key_Dead_Circumflex, 0x0302, u'^'},  {Qt::Key_Dead_Tilde, 0x0303, u'~'},
    {Qt::Key_Dead_Diaeresis, 0x0308, 0x00A8}, {Qt::Key_Dead_Cedilla, 0x0327, 0x00B8},
};

// The pointer leads into the constant table, so it stays valid; null means that the key is no dead
// key listed there.
const DeadKey* dead_key(int key) {
  for (const DeadKey& d : kDeadKeys)
    if (d.key == key) return &d;
  return nullptr;
}

QChar spacing_of(QChar combining) {
  for (const DeadKey& d : kDeadKeys)
    if (d.combining == combining.unicode()) return QChar(d.spacing);
  return combining;
}

// Whether a key's text starts with a printable code point (a pair counts whole).
bool prints(const QString& s) {
  // Keys such as Enter or Tab carry control characters, which do not count as printable, so they
  // never reach the text by this route. Half a surrogate pair is refused too.
  if (s.isEmpty()) return false;
  if (s[0].isHighSurrogate() && s.size() > 1 && s[1].isLowSurrogate())
    return QChar::isPrint(QChar::surrogateToUcs4(s[0], s[1]));
  return !s[0].isSurrogate() && s[0].isPrint();
}

// Cuts by code points so that a surrogate pair is kept or dropped whole: "a", an emoji and "b" cut
// to 2 keep three UTF-16 units. A negative n gives an empty string.
QString cut_code_points(const QString& s, int n) {
  const auto ucs = s.toUcs4();
  if (n >= ucs.size()) return s;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), std::max(0, n));
}

}  // namespace

TextInput::TextInput() {
  set_focus_mode(FocusMode::ALL);
  set_mouse_filter(MouseFilter::STOP);
  connect(this, &Control::focus_entered, this, [this] { _on_focus(true); });
  connect(this, &Control::focus_exited, this, [this] { _on_focus(false); });
}

TextInput::~TextInput() = default;

void TextInput::_on_focus(bool has) {
  if (has) {
    if (_editable) SoftKeyboard::instance().show(input_hints());
  } else {
    // Losing focus drops an unfinished composition or waiting accent without inserting it, and
    // ends a drag so that later motion does not extend the selection. The text and the selection
    // stay.
    _preedit.clear();
    _preedit_formats.clear();
    _dead = QChar();
    _selecting = false;
    SoftKeyboard::instance().hide();
  }
  _changed();
}

// Call this once text, caret and anchor are consistent: the edit_changed hook reads them at once,
// in TextEdit to scroll to the caret.
void TextInput::_changed() {
  queue_redraw();
  edit_changed();
}

QString TextInput::without_lone_surrogates(const QString& s) {
  if (std::none_of(s.begin(), s.end(), [](QChar c) { return c.isSurrogate(); })) return s;
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    // A full pair is copied in one step; a half without its partner falls through both branches
    // and is dropped.
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      out += s[i];
      out += s[++i];
    } else if (!s[i].isSurrogate()) {
      out += s[i];
    }
  }
  return out;
}

Qt::InputMethodHints TextInput::input_hints() const {
  Qt::InputMethodHints h = multi_line ? Qt::ImhMultiLine : Qt::ImhNone;
  if (hides_text()) h |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
  if (_hint == KeyboardHint::DIGITS) h |= Qt::ImhDigitsOnly;
  if (_hint == KeyboardHint::EMAIL) h |= Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
  return h;
}

// Replaces everything, puts the caret at the end and drops the selection. Unlike the editing
// methods it emits no text_changed.
void TextInput::set_text(const QString& t) {
  _text = without_lone_surrogates(t);
  if (!multi_line) _text.replace(u'\n', u' ').replace(u'\r', u' ');
  if (_max_length > 0) _text = cut_code_points(_text, _max_length);
  _caret = static_cast<int>(_text.size());
  _anchor = -1;
  update_minimum_size();
  text_layout_changed();
  _changed();
}

void TextInput::set_max_length(int n) {
  // Zero, which negative values become, means no limit. Text that is already too long is cut
  // through set_text, so the caret then moves to the end.
  _max_length = std::max(0, n);
  if (_max_length > 0 && code_points(_text) > _max_length) set_text(cut_code_points(_text, _max_length));
}

// Steps by grapheme, so a letter and its combining marks are passed as one. The finder returns -1
// when no boundary is left, which becomes the end of the text here and 0 in previous_position.
int TextInput::next_position(int index) const {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, _text);
  f.setPosition(std::clamp(index, 0, static_cast<int>(_text.size())));
  const qsizetype n = f.toNextBoundary();
  return n < 0 ? static_cast<int>(_text.size()) : static_cast<int>(n);
}

int TextInput::previous_position(int index) const {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, _text);
  f.setPosition(std::clamp(index, 0, static_cast<int>(_text.size())));
  const qsizetype p = f.toPreviousBoundary();
  return p < 0 ? 0 : static_cast<int>(p);
}

// Skips what is not part of a word, then the word itself. In "foo bar", going left from 7 gives 4
// and then 0; going right from 0 gives 3 and then 7.
int TextInput::word_edge(int index, int dir) const {
  int i = index;
  const int n = static_cast<int>(_text.size());
  auto is_word = [&](int k) { return k >= 0 && k < n && (_text[k].isLetterOrNumber() || _text[k] == u'_'); };
  if (dir < 0) {
    while (i > 0 && !is_word(i - 1)) --i;
    while (i > 0 && is_word(i - 1)) --i;
  } else {
    while (i < n && !is_word(i)) ++i;
    while (i < n && is_word(i)) ++i;
  }
  return i;
}

void TextInput::set_caret(int index) {
  move_caret(index, false);
}

void TextInput::move_caret(int index, bool extend) {
  index = std::clamp(index, 0, static_cast<int>(_text.size()));
  if (index > 0 && index < _text.size() && _text[index].isLowSurrogate()) --index;  // never split a code point
  if (extend) {
    // The first extending move fixes the anchor at the old caret and later ones keep it: from 3,
    // two steps right with Shift leave the anchor at 3 and the caret at 5.
    if (_anchor < 0) _anchor = _caret;
  } else {
    _anchor = -1;
  }
  _caret = index;
  _changed();
}

// The caret ends at `to`, so a `from` greater than `to` gives a selection made backwards.
void TextInput::select(int from, int to) {
  const int n = static_cast<int>(_text.size());
  _anchor = std::clamp(from, 0, n);
  _caret = std::clamp(to, 0, n);
  _changed();
}

// Expects both ends within the text. An empty range returns early and leaves caret and anchor
// alone; the caller does the updates and signals.
void TextInput::_remove_range(int from, int to) {
  if (to <= from) return;
  _text.remove(from, to - from);
  _caret = from;
  _anchor = -1;
}

void TextInput::delete_selection() {
  if (!has_selection()) return;
  _remove_range(selection_from(), selection_to());
  update_minimum_size();
  text_layout_changed();
  _changed();
  // Emitted last, when the state is complete, because a handler may read or change the field.
  emit text_changed(_text);
}

// Does not check _editable; its callers do. The steps depend on their order: clean, filter, remove
// the selection, measure the room, insert, notify.
void TextInput::_apply_insert(const QString& incoming) {
  QString s = without_lone_surrogates(incoming);
  // The pair is replaced first so that one line break gives one space instead of two.
  if (!multi_line) s.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
  // The filter may return anything, so its result is cleaned again.
  if (_filter) s = without_lone_surrogates(_filter(s));
  const QString before = _text;
  if (has_selection()) _remove_range(selection_from(), selection_to());
  QString rejected;
  if (_max_length > 0) {
    // Measured after the selection is gone, so its room can be used again. With a limit of 5 and
    // "cd" selected in "abcde", inserting "xyz" finds room for 2: the text becomes "abxye" and "z"
    // is reported as rejected.
    const int room = std::max(0, _max_length - code_points(_text));
    if (code_points(s) > room) {
      const QString kept = cut_code_points(s, room);
      rejected = s.mid(kept.size());
      s = kept;
    }
  }
  _text.insert(_caret, s);
  _caret += static_cast<int>(s.size());
  _anchor = -1;
  update_minimum_size();
  text_layout_changed();
  _changed();
  // A handler of text_changed may destroy this field, so the life reference is taken beforehand
  // and asked before the second signal. Replacing a selection with identical text emits no
  // text_changed.
  LifeRef life = this->life();
  if (_text != before) emit text_changed(_text);
  if (life->alive() && !rejected.isEmpty()) emit text_change_rejected(rejected);
}

void TextInput::insert_text_at_caret(const QString& s) {
  if (!_editable) return;
  _apply_insert(s);
}

void TextInput::copy() const {
  if (has_selection()) QGuiApplication::clipboard()->setText(selected_text());
}

void TextInput::cut() {
  if (!has_selection() || !_editable) return;
  // Copying comes first, since the deletion clears the selection it reads.
  copy();
  delete_selection();
}

void TextInput::paste() {
  if (!_editable) return;
  const QString clip = QGuiApplication::clipboard()->text();
  // An empty clipboard must stop here: inserting an empty string would still delete the selection.
  if (!clip.isEmpty()) _apply_insert(clip);
}

void TextInput::line_home_end(bool end, bool extend) {
  move_caret(end ? static_cast<int>(_text.size()) : 0, extend);
}

// Returns true when it has used up the key. The first accent waits in _dead and shows as preedit.
// A different accent after it types the waiting one in its spacing form and then waits in its
// place.
bool TextInput::_handle_dead_key(InputEvent& ev) {
  if (const DeadKey* d = dead_key(ev.key)) {
    if (!_dead.isNull()) {
      // The same accent twice types it on its own.
      const QChar prev = _dead;
      _dead = QChar();
      _preedit.clear();
      insert_text_at_caret(QString(spacing_of(prev)));
      if (prev.unicode() == d->combining) return true;
    }
    _dead = QChar(d->combining);
    _preedit = QString(QChar(d->spacing));
    _preedit_cursor = 1;
    _preedit_formats.clear();
    _changed();
    return true;
  }
  // A key without printable text leaves the accent waiting, so Shift can be pressed between the
  // accent and a capital letter.
  if (_dead.isNull() || !prints(ev.text)) return false;
  const QChar mark = _dead;
  _dead = QChar();
  _preedit.clear();
  if (ev.text == QLatin1String(" ")) {
    insert_text_at_caret(QString(spacing_of(mark)));
    return true;
  }
  // NFC merges letter and mark where a single character exists for them. An unchanged count of
  // code points shows that the mark was absorbed; "x" with an acute stays at two, so the accent
  // and the letter are typed side by side.
  const QString composed = (ev.text + mark).normalized(QString::NormalizationForm_C);
  if (code_points(composed) == code_points(ev.text))
    insert_text_at_caret(composed);  // "a" + acute = "á"
  else
    insert_text_at_caret(QString(spacing_of(mark)) + ev.text);  // no such letter: both as typed
  return true;
}

// Mouse and input method events are finished inside the switch; key events alone go on below it.
// An event that is not used returns without accept().
void TextInput::gui_input(InputEvent& ev) {
  switch (ev.kind) {
    case InputKind::MOUSE_BUTTON: {
      if (ev.button != Qt::LeftButton) return;
      ev.accept();
      if (ev.pressed) {
        const int at = index_at(ev.position);
        if (ev.double_click) {
          // A double click selects without setting _selecting, so dragging on from it does not
          // change the selection.
          select(word_edge(at, -1), word_edge(at, +1));
        } else {
          move_caret(at, (ev.modifiers & Qt::ShiftModifier) != 0);
          _selecting = true;
        }
      } else {
        _selecting = false;
      }
      return;
    }
    case InputKind::MOUSE_MOTION:
      if (_selecting) {
        move_caret(index_at(ev.position), true);
        ev.accept();
      }
      return;
    case InputKind::TEXT_INPUT: {
      if (!_editable) return;
      ev.accept();
      if (ev.replace_length > 0 || ev.replace_from != 0) {
        // The range is relative to the caret: with the caret at 5, a start of -3 and a length of 3
        // cover 2 to 5. Both ends are clamped to the text.
        const int from = std::clamp(_caret + ev.replace_from, 0, static_cast<int>(_text.size()));
        const int to = std::clamp(from + ev.replace_length, from, static_cast<int>(_text.size()));
        _remove_range(from, to);
      }
      _preedit = without_lone_surrogates(ev.preedit);
      // Capped after cleaning, which may have shortened the preedit; negative values become -1,
      // for a hidden caret.
      _preedit_cursor = ev.preedit_cursor < 0 ? -1 : std::min(ev.preedit_cursor, static_cast<int>(_preedit.size()));
      _preedit_formats = ev.preedit_formats;
      // One event can both commit text and carry a new preedit. The preedit is set first, so the
      // hooks run by the insertion already see it.
      if (!ev.text.isEmpty()) insert_text_at_caret(ev.text);
      _changed();
      return;
    }
    case InputKind::KEY:
      break;
    default:
      return;
  }
  if (!ev.pressed) return;
  const bool shift = ev.modifiers & Qt::ShiftModifier;
  const bool ctrl = ev.modifiers & Qt::ControlModifier;
  // Comes before the key switch because a waiting accent must get the next printable key.
  // Read-only fields skip it.
  if (_editable && _handle_dead_key(ev)) {
    ev.accept();
    return;
  }
  auto done = [&] { ev.accept(); };
  switch (ev.key) {
    case Qt::Key_Left:
      // Without Shift, an arrow only collapses a selection to the edge on its side; it moves no
      // further.
      if (has_selection() && !shift)
        move_caret(selection_from(), false);
      else
        move_caret(ctrl ? word_edge(_caret, -1) : previous_position(_caret), shift);
      return done();
    case Qt::Key_Right:
      if (has_selection() && !shift)
        move_caret(selection_to(), false);
      else
        move_caret(ctrl ? word_edge(_caret, +1) : next_position(_caret), shift);
      return done();
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (move_vertical(ev.key == Qt::Key_Up ? -1 : 1, shift)) done();
      return;
    case Qt::Key_Home:
      line_home_end(false, shift);
      return done();
    case Qt::Key_End:
      line_home_end(true, shift);
      return done();
    case Qt::Key_Backspace:
      if (!_editable) return;
      if (has_selection())
        delete_selection();
      else if (_caret > 0) {
        // Without Ctrl a whole grapheme goes, so an accent built from combining marks disappears
        // together with its letter.
        const int from = ctrl ? word_edge(_caret, -1) : previous_position(_caret);
        _remove_range(from, _caret);
        update_minimum_size();
        text_layout_changed();
        _changed();
        emit text_changed(_text);
      }
      // Accepted even when there was nothing to delete, as long as the field is editable.
      return done();
    case Qt::Key_Delete:
      if (!_editable) return;
      if (has_selection())
        delete_selection();
      else if (_caret < _text.size()) {
        const int to = ctrl ? word_edge(_caret, +1) : next_position(_caret);
        _remove_range(_caret, to);
        update_minimum_size();
        text_layout_changed();
        _changed();
        emit text_changed(_text);
      }
      return done();
    case Qt::Key_Return:
    case Qt::Key_Enter:
      enter_pressed(ev.modifiers);
      return done();
    case Qt::Key_Escape:
      // Left unaccepted, and kept from the text insertion at the end.
      return;
    default:
      break;
  }
  if (ctrl) {
    switch (ev.key) {
      case Qt::Key_A:
        select_all();
        return done();
      case Qt::Key_C:
        copy();
        return done();
      case Qt::Key_X:
        cut();
        return done();
      case Qt::Key_V:
        paste();
        return done();
      default:
        // Other Ctrl combinations are left unaccepted and insert nothing.
        return;
    }
  }
  if (_editable && prints(ev.text)) {
    insert_text_at_caret(ev.text);
    done();
  }
}

double TextInput::preedit_advance_to_cursor() const {
  // With a hidden cursor the whole preedit counts, so the caret rectangle sits at its end.
  const int k = _preedit_cursor < 0 ? static_cast<int>(_preedit.size()) : _preedit_cursor;
  return text_advance(Canvas::sized(theme_font(), theme_font_size()), _preedit.left(k));
}

QRectF TextInput::caret_rect() const {
  return caret_rect_at(_caret, preedit_advance_to_cursor());
}

// When the text is hidden, the input method is told an empty text and selection and position 0; a
// true position would give away something of the length.
QVariant TextInput::input_method_query(Qt::InputMethodQuery query) const {
  const bool hidden = hides_text();
  switch (query) {
    case Qt::ImSurroundingText:
      return hidden ? QString() : _text;
    case Qt::ImCursorPosition:
      return hidden ? 0 : _caret;
    case Qt::ImAnchorPosition:
      // Without a selection, anchor and cursor must be reported as the same position, not as -1.
      return hidden ? 0 : (has_selection() ? _anchor : _caret);
    case Qt::ImCurrentSelection:
      return hidden ? QString() : selected_text();
    case Qt::ImAnchorRectangle:
      return has_selection() ? caret_rect_at(_anchor, 0) : caret_rect();
    default:
      return Control::input_method_query(query);
  }
}

// Paints backgrounds, then text, then underlines, and returns the width so that the caller can
// place what follows the caret.
double TextInput::draw_preedit(Canvas& c, double x, double baseline, double top, double height,
                               const QColor& ink) const {
  const QFont font = theme_font();
  const int fsize = theme_font_size();
  const QFont f = Canvas::sized(font, fsize);
  const double w = text_advance(f, _preedit);
  auto span_x = [&](int i) { return x + text_advance(f, _preedit.left(i)); };
  for (const PreeditFormat& pf : _preedit_formats) {
    const int a = std::clamp(pf.start, 0, static_cast<int>(_preedit.size()));
    // Ranges may run past the text: with 4 units, a start of 3 and a length of 5 give 3 to 4. The
    // lower bound a keeps b from falling before it.
    const int b = std::clamp(pf.start + pf.length, a, static_cast<int>(_preedit.size()));
    if (b > a && pf.format.background().style() != Qt::NoBrush)
      c.draw_rect(QRectF(span_x(a), top, span_x(b) - span_x(a), height), pf.format.background().color());
  }
  c.draw_string(font, QPointF(x, baseline), _preedit, HAlign::LEFT, -1, fsize, ink);
  // Without formats from the input method, as with a waiting accent, one thin line under
  // everything marks it as unfinished.
  if (_preedit_formats.empty()) {
    c.draw_line(QPointF(x, baseline + 2), QPointF(x + w, baseline + 2), ink, 1);
    return w;
  }
  for (const PreeditFormat& pf : _preedit_formats) {
    const QTextCharFormat& fmt = pf.format;
    if (fmt.underlineStyle() == QTextCharFormat::NoUnderline && !fmt.fontUnderline()) continue;
    const int a = std::clamp(pf.start, 0, static_cast<int>(_preedit.size()));
    const int b = std::clamp(pf.start + pf.length, a, static_cast<int>(_preedit.size()));
    // A format without an underline colour of its own uses the text colour.
    const QColor line = fmt.underlineColor().isValid() ? fmt.underlineColor() : ink;
    // The clause being converted is marked heavier than the rest.
    const double thick = fmt.underlineStyle() == QTextCharFormat::SingleUnderline ? 1 : 2;
    if (b > a) c.draw_line(QPointF(span_x(a), baseline + 2), QPointF(span_x(b), baseline + 2), line, thick);
  }
  return w;
}

}  // namespace zbk::rt

#include "runtime/text_input.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "runtime/soft_keyboard.h"

namespace zbk::rt {

namespace {

// Dead keys of the accents Portuguese needs, with their combining marks and the
// spacing forms typed when no letter takes them.
struct DeadKey {
  int key;
  char16_t combining;
  char16_t spacing;
};
constexpr DeadKey kDeadKeys[] = {
    {Qt::Key_Dead_Grave, 0x0300, u'`'},       {Qt::Key_Dead_Acute, 0x0301, 0x00B4},
    {Qt::Key_Dead_Circumflex, 0x0302, u'^'},  {Qt::Key_Dead_Tilde, 0x0303, u'~'},
    {Qt::Key_Dead_Diaeresis, 0x0308, 0x00A8}, {Qt::Key_Dead_Cedilla, 0x0327, 0x00B8},
};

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
    _preedit.clear();
    _dead = QChar();
    _selecting = false;
    SoftKeyboard::instance().hide();
  }
  queue_redraw();
}

Qt::InputMethodHints TextInput::input_hints() const {
  Qt::InputMethodHints h = multi_line ? Qt::ImhMultiLine : Qt::ImhNone;
  if (_hint == KeyboardHint::DIGITS) h |= Qt::ImhDigitsOnly;
  if (_hint == KeyboardHint::EMAIL) h |= Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase;
  return h;
}

void TextInput::set_text(const QString& t) {
  _text = multi_line ? t : QString(t).replace(u'\n', u' ').replace(u'\r', u' ');
  if (_max_length > 0) _text = cut_code_points(_text, _max_length);
  _caret = static_cast<int>(_text.size());
  _anchor = -1;
  update_minimum_size();
  text_layout_changed();
  queue_redraw();
}

void TextInput::set_max_length(int n) {
  _max_length = std::max(0, n);
  if (_max_length > 0 && code_points(_text) > _max_length) set_text(cut_code_points(_text, _max_length));
}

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
    if (_anchor < 0) _anchor = _caret;
  } else {
    _anchor = -1;
  }
  _caret = index;
  queue_redraw();
}

void TextInput::select(int from, int to) {
  const int n = static_cast<int>(_text.size());
  _anchor = std::clamp(from, 0, n);
  _caret = std::clamp(to, 0, n);
  queue_redraw();
}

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
  queue_redraw();
  emit text_changed(_text);
}

void TextInput::_apply_insert(const QString& incoming) {
  QString s = incoming;
  if (!multi_line) s.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
  if (_filter) s = _filter(s);
  const QString before = _text;
  if (has_selection()) _remove_range(selection_from(), selection_to());
  QString rejected;
  if (_max_length > 0) {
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
  queue_redraw();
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
  copy();
  delete_selection();
}

void TextInput::paste() {
  if (!_editable) return;
  const QString clip = QGuiApplication::clipboard()->text();
  if (!clip.isEmpty()) _apply_insert(clip);
}

void TextInput::line_home_end(bool end, bool extend) {
  move_caret(end ? static_cast<int>(_text.size()) : 0, extend);
}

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
    queue_redraw();
    return true;
  }
  if (_dead.isNull() || ev.text.isEmpty() || !ev.text[0].isPrint()) return false;
  const QChar mark = _dead;
  _dead = QChar();
  _preedit.clear();
  if (ev.text == QLatin1String(" ")) {
    insert_text_at_caret(QString(spacing_of(mark)));
    return true;
  }
  const QString composed = (ev.text + mark).normalized(QString::NormalizationForm_C);
  if (code_points(composed) == code_points(ev.text))
    insert_text_at_caret(composed);  // "a" + acute = "á"
  else
    insert_text_at_caret(QString(spacing_of(mark)) + ev.text);  // no such letter: both as typed
  return true;
}

void TextInput::gui_input(InputEvent& ev) {
  switch (ev.kind) {
    case InputKind::MOUSE_BUTTON: {
      if (ev.button != Qt::LeftButton) return;
      ev.accept();
      if (ev.pressed) {
        const int at = index_at(ev.position);
        if (ev.double_click) {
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
        const int from = std::clamp(_caret + ev.replace_from, 0, static_cast<int>(_text.size()));
        const int to = std::clamp(from + ev.replace_length, from, static_cast<int>(_text.size()));
        _remove_range(from, to);
      }
      _preedit = ev.preedit;
      if (!ev.text.isEmpty()) insert_text_at_caret(ev.text);
      queue_redraw();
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
  if (_editable && _handle_dead_key(ev)) {
    ev.accept();
    return;
  }
  auto done = [&] { ev.accept(); };
  switch (ev.key) {
    case Qt::Key_Left:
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
        const int from = ctrl ? word_edge(_caret, -1) : previous_position(_caret);
        _remove_range(from, _caret);
        update_minimum_size();
        text_layout_changed();
        queue_redraw();
        emit text_changed(_text);
      }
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
        queue_redraw();
        emit text_changed(_text);
      }
      return done();
    case Qt::Key_Return:
    case Qt::Key_Enter:
      enter_pressed(ev.modifiers);
      return done();
    case Qt::Key_Escape:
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
        return;
    }
  }
  if (_editable && !ev.text.isEmpty() && ev.text[0].isPrint()) {
    insert_text_at_caret(ev.text);
    done();
  }
}

}  // namespace zbk::rt

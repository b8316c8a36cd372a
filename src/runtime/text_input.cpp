#include "runtime/text_input.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "runtime/label.h"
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

// ---- one line ----

LineEdit::LineEdit() {
  set_custom_minimum_size(QSizeF(0, 0));
}

QString LineEdit::_display() const {
  if (!_secret) return text();
  return QString(code_points(text()), QChar(0x2022));  // one dot per character
}

int LineEdit::_shown_index(int i) const {
  return _secret ? code_points(text().left(i)) : i;
}

int LineEdit::_text_index(int shown) const {
  if (!_secret) return shown;
  int i = 0;
  for (int n = 0; n < shown && i < text().size(); ++n) i += text()[i].isHighSurrogate() ? 2 : 1;
  return std::min(i, static_cast<int>(text().size()));
}

QSizeF LineEdit::minimum_size() const {
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  return QSizeF(std::ceil(m.left() + m.right() + fm.averageCharWidth() * 4),
                std::ceil(m.top() + m.bottom() + fm.height()));
}

double LineEdit::_text_x(const QFont& f) const {
  const QRectF area = theme_stylebox(QStringLiteral("normal"))->content_rect(item_rect());
  const QString shown = _display();
  const QFontMetricsF fm(f);
  const int cs = _shown_index(caret());
  const double w = fm.horizontalAdvance(shown.left(cs) + preedit() + shown.mid(cs));
  double x = area.left();
  if (w < area.width()) {
    if (_align == HAlign::CENTER) x += (area.width() - w) / 2;
    if (_align == HAlign::RIGHT) x += area.width() - w;
    _scroll = 0;
    return x;
  }
  // Keep the caret in view by scrolling the line.
  const double cx = fm.horizontalAdvance(shown.left(cs) + preedit());
  if (cx - _scroll > area.width() - 2) _scroll = cx - area.width() + 2;
  if (cx - _scroll < 0) _scroll = cx;
  _scroll = std::clamp(_scroll, 0.0, std::max(0.0, w - area.width() + 2));
  return x - _scroll;
}

int LineEdit::index_at(QPointF p) const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  QTextLayout layout(_display(), f);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return 0;
  return _text_index(static_cast<int>(line.xToCursor(p.x() - _text_x(f))));
}

QRectF LineEdit::caret_rect() const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QFontMetricsF fm(f);
  const QRectF area = theme_stylebox(QStringLiteral("normal"))->content_rect(item_rect());
  const double x = _text_x(f) + fm.horizontalAdvance(_display().left(_shown_index(caret())) + preedit());
  return QRectF(x, area.center().y() - fm.height() / 2, 2, fm.height());
}

void LineEdit::enter_pressed(Qt::KeyboardModifiers) {
  emit text_submitted(text());
}

void LineEdit::draw(Canvas& c) {
  const QRectF r = item_rect();
  auto style = theme_stylebox(editable() ? QStringLiteral("normal") : QStringLiteral("read_only"));
  style->draw(c, r);
  if (has_focus()) theme_stylebox(QStringLiteral("focus"))->draw(c, r);
  const QRectF area = style->content_rect(r);
  const QFont font = theme_font();
  const int fsize = theme_font_size();
  const QFont f = Canvas::sized(font, fsize);
  const QFontMetricsF fm(f);
  const double baseline = area.center().y() + (fm.ascent() - fm.descent()) / 2;
  const double x0 = _text_x(f);
  const QString shown = _display();
  const int cpos = _shown_index(caret());
  if (shown.isEmpty() && preedit().isEmpty()) {
    c.draw_string(font, QPointF(area.left(), baseline), shown_placeholder(), _align, area.width(), fsize,
                  theme_color(QStringLiteral("font_placeholder_color"), Qt::gray));
  }
  if (has_selection()) {
    const double a = x0 + fm.horizontalAdvance(shown.left(_shown_index(selection_from())));
    const double b = x0 + fm.horizontalAdvance(shown.left(_shown_index(selection_to())));
    c.draw_rect(QRectF(a, area.center().y() - fm.height() / 2, b - a, fm.height()),
                theme_color(QStringLiteral("selection_color"), QColor(60, 140, 250, 100)));
  }
  const QColor ink = editable() ? theme_color(QStringLiteral("font_color"), Qt::black)
                                : theme_color(QStringLiteral("font_uneditable_color"), Qt::gray);
  const QString before = shown.left(cpos), after = shown.mid(cpos);
  c.draw_string(font, QPointF(x0, baseline), before, HAlign::LEFT, -1, fsize, ink);
  double x = x0 + fm.horizontalAdvance(before);
  if (!preedit().isEmpty()) {
    const double w = fm.horizontalAdvance(preedit());
    c.draw_string(font, QPointF(x, baseline), preedit(), HAlign::LEFT, -1, fsize, ink);
    c.draw_line(QPointF(x, baseline + 2), QPointF(x + w, baseline + 2), ink, 1);
    x += w;
  }
  const double caret_x = x;
  c.draw_string(font, QPointF(x, baseline), after, HAlign::LEFT, -1, fsize, ink);
  if (has_focus() && editable()) {
    const double cw = theme_constant(QStringLiteral("caret_width"), 2);
    c.draw_rect(QRectF(caret_x, area.center().y() - fm.height() / 2, cw, fm.height()),
                theme_color(QStringLiteral("caret_color"), ink));
  }
}

// ---- multi-line ----

TextEdit::TextEdit() {
  multi_line = true;
  connect(this, &Control::resized, this, [this] { update_minimum_size(); });
}

void TextEdit::set_line_limits(int min_lines, int max_lines) {
  _min_lines = std::max(1, min_lines);
  _max_lines = std::max(_min_lines, max_lines);
  update_minimum_size();
}

double TextEdit::_inner_width() const {
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  return std::max(1.0, size().width() - m.left() - m.right() - 2);
}

std::vector<TextEdit::VLine> TextEdit::_lines(double width) const {
  std::vector<VLine> out;
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QString t = text();
  int para_start = 0;
  while (true) {
    int nl = static_cast<int>(t.indexOf(u'\n', para_start));
    const int para_end = nl < 0 ? static_cast<int>(t.size()) : nl;
    const QString para = t.mid(para_start, para_end - para_start);
    if (para.isEmpty()) {
      out.push_back({para_start, 0});
    } else {
      QTextLayout layout(para, f);
      QTextOption opt;
      opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(opt);
      layout.beginLayout();
      while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        out.push_back({para_start + line.textStart(), line.textLength()});
      }
      layout.endLayout();
    }
    if (nl < 0) break;
    para_start = nl + 1;
  }
  return out;
}

int TextEdit::visual_line_count() const {
  return static_cast<int>(_lines(_inner_width()).size());
}

QSizeF TextEdit::minimum_size() const {
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  const int n = std::clamp(visual_line_count(), _min_lines, _max_lines);
  return QSizeF(std::ceil(m.left() + m.right() + fm.averageCharWidth() * 4),
                std::ceil(m.top() + m.bottom() + n * fm.height()));
}

int TextEdit::_line_of(const std::vector<VLine>& lines, int index) const {
  for (size_t i = 0; i < lines.size(); ++i) {
    const int end = lines[i].start + lines[i].length;
    const bool last = i + 1 == lines.size();
    if (index < end || (index == end && (last || lines[i + 1].start > end))) return static_cast<int>(i);
  }
  return static_cast<int>(lines.size()) - 1;
}

double TextEdit::_x_of(const VLine& l, int index) const {
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  return fm.horizontalAdvance(text().mid(l.start, std::clamp(index - l.start, 0, l.length)));
}

int TextEdit::_index_in_line(const VLine& l, double x) const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QString piece = text().mid(l.start, l.length);
  QTextLayout layout(piece, f);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return l.start;
  int i = static_cast<int>(line.xToCursor(x));
  // A wrapped line's trailing space belongs to the break: land before it.
  if (i == l.length && l.length > 0 && text()[l.start + l.length - 1] == u' ' && l.start + l.length < text().size() &&
      text()[l.start + l.length] != u'\n')
    --i;
  return l.start + i;
}

int TextEdit::index_at(QPointF p) const {
  const QRectF area = theme_stylebox(QStringLiteral("normal"))->content_rect(item_rect());
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  const auto lines = _lines(_inner_width());
  const int row = std::clamp(static_cast<int>(std::floor((p.y() - area.top() + _scroll_y) / fm.height())), 0,
                             static_cast<int>(lines.size()) - 1);
  return _index_in_line(lines[row], p.x() - area.left());
}

bool TextEdit::move_vertical(int dir, bool extend) {
  const auto lines = _lines(_inner_width());
  const int row = _line_of(lines, caret());
  const int target = row + dir;
  if (target < 0 || target >= static_cast<int>(lines.size())) return false;
  move_caret(_index_in_line(lines[target], _x_of(lines[row], caret())), extend);
  return true;
}

void TextEdit::line_home_end(bool end, bool extend) {
  const auto lines = _lines(_inner_width());
  const VLine& l = lines[_line_of(lines, caret())];
  int idx = end ? l.start + l.length : l.start;
  if (end && l.length > 0 && text()[l.start + l.length - 1] == u' ' && l.start + l.length < text().size()) --idx;
  move_caret(idx, extend);
}

void TextEdit::enter_pressed(Qt::KeyboardModifiers mods) {
  if (_enter_submits && !(mods & Qt::ShiftModifier)) {
    emit text_submitted(text());
    return;
  }
  insert_text_at_caret(QStringLiteral("\n"));
}

QRectF TextEdit::caret_rect() const {
  const QRectF area = theme_stylebox(QStringLiteral("normal"))->content_rect(item_rect());
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  const auto lines = _lines(_inner_width());
  const int row = _line_of(lines, caret());
  return QRectF(area.left() + _x_of(lines[row], caret()), area.top() + row * fm.height() - _scroll_y, 2, fm.height());
}

void TextEdit::draw(Canvas& c) {
  const QRectF r = item_rect();
  auto style = theme_stylebox(QStringLiteral("normal"));
  style->draw(c, r);
  if (has_focus()) theme_stylebox(QStringLiteral("focus"))->draw(c, r);
  const QRectF area = style->content_rect(r);
  const QFont font = theme_font();
  const int fsize = theme_font_size();
  const QFontMetricsF fm(Canvas::sized(font, fsize));
  const auto lines = _lines(_inner_width());
  const int caret_row = _line_of(lines, caret());
  // Past the greatest height, the view follows the caret.
  const double view_h = area.height();
  const double caret_top = caret_row * fm.height();
  if (caret_top - _scroll_y + fm.height() > view_h) _scroll_y = caret_top + fm.height() - view_h;
  if (caret_top < _scroll_y) _scroll_y = caret_top;
  _scroll_y = std::max(0.0, _scroll_y);
  const QColor ink = theme_color(QStringLiteral("font_color"), Qt::black);
  if (text().isEmpty() && preedit().isEmpty())
    c.draw_string(font, QPointF(area.left(), area.top() + fm.ascent()), shown_placeholder(), HAlign::LEFT, -1, fsize,
                  theme_color(QStringLiteral("font_placeholder_color"), Qt::gray));
  const QColor sel = theme_color(QStringLiteral("selection_color"), QColor(60, 140, 250, 100));
  for (size_t i = 0; i < lines.size(); ++i) {
    const double top = area.top() + i * fm.height() - _scroll_y;
    if (top + fm.height() < area.top() - 0.5 || top > area.bottom() + 0.5) continue;
    const VLine& l = lines[i];
    if (has_selection()) {
      const int a = std::max(selection_from(), l.start), b = std::min(selection_to(), l.start + l.length);
      if (b > a) {
        const double xa = _x_of(l, a), xb = _x_of(l, b);
        c.draw_rect(QRectF(area.left() + xa, top, xb - xa, fm.height()), sel);
      }
    }
    QString piece = text().mid(l.start, l.length);
    double x = area.left();
    if (static_cast<int>(i) == caret_row && !preedit().isEmpty()) {
      const int k = caret() - l.start;
      c.draw_string(font, QPointF(x, top + fm.ascent()), piece.left(k), HAlign::LEFT, -1, fsize, ink);
      x += fm.horizontalAdvance(piece.left(k));
      const double w = fm.horizontalAdvance(preedit());
      c.draw_string(font, QPointF(x, top + fm.ascent()), preedit(), HAlign::LEFT, -1, fsize, ink);
      c.draw_line(QPointF(x, top + fm.ascent() + 2), QPointF(x + w, top + fm.ascent() + 2), ink, 1);
      c.draw_string(font, QPointF(x + w, top + fm.ascent()), piece.mid(k), HAlign::LEFT, -1, fsize, ink);
    } else {
      c.draw_string(font, QPointF(x, top + fm.ascent()), piece, HAlign::LEFT, -1, fsize, ink);
    }
  }
  if (has_focus() && editable()) {
    const QRectF cr = caret_rect();
    c.draw_rect(QRectF(cr.left() + fm.horizontalAdvance(preedit()), cr.top(),
                       theme_constant(QStringLiteral("caret_width"), 2), cr.height()),
                theme_color(QStringLiteral("caret_color"), ink));
  }
}

}  // namespace zbk::rt

namespace zbk::rt {

NumberField::NumberField() {
  set_keyboard_hint(KeyboardHint::DIGITS);
  set_input_filter([this](const QString& in) {
    QString out;
    for (QChar c : in) {
      if (c.isDigit() || (c == u'-' && _min < 0) || ((c == u'.' || c == u',') && _decimals > 0))
        out += c == u',' ? QChar(u'.') : c;
    }
    return out;
  });
  connect(this, &TextInput::text_submitted, this, [this] { _commit(); });
  connect(this, &Control::focus_exited, this, [this] { _commit(); });
  set_text(_format(_value));
}

QString NumberField::_format(double v) const {
  return QString::number(v, 'f', _decimals);
}

void NumberField::set_decimals(int d) {
  _decimals = std::clamp(d, 0, 6);
  set_text(_format(_value));
}

void NumberField::set_range(double min, double max) {
  _min = std::min(min, max);
  _max = std::max(min, max);
  set_value(_value);
}

void NumberField::set_value(double v) {
  v = std::clamp(v, _min, _max);
  const double factor = std::pow(10.0, _decimals);
  v = std::round(v * factor) / factor;
  const bool changed = v != _value;
  _value = v;
  set_text(_format(v));
  if (changed) emit value_changed(v);
}

void NumberField::_commit() {
  bool ok = false;
  const double v = text().toDouble(&ok);
  set_value(ok ? v : _value);  // unreadable text goes back to the last value
}

void NumberField::gui_input(InputEvent& ev) {
  if (editable() && ev.kind == InputKind::KEY && ev.pressed && (ev.key == Qt::Key_Up || ev.key == Qt::Key_Down)) {
    _commit();
    set_value(_value + (ev.key == Qt::Key_Up ? _step : -_step));
    ev.accept();
    return;
  }
  if (editable() && ev.kind == InputKind::WHEEL && has_focus()) {
    _commit();
    set_value(_value + (ev.wheel_delta.y() > 0 ? _step : -_step));
    ev.accept();
    return;
  }
  LineEdit::gui_input(ev);
}

}  // namespace zbk::rt

/*
 * Lays out, scrolls and paints a single line of editable text. Positions come in two kinds,
 * indices into text() and indices into the shown string, which differ only when _secret puts dots
 * in place of characters; _shown_index() and _text_index() convert between them. Painting, hit
 * testing and the caret rectangle all take the line's left edge from _text_x(). That method also
 * updates _scroll, so even these const queries can move the view to follow the caret.
 */
#include "runtime/line_edit.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "runtime/text_runs.h"

namespace zbk::rt {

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
  // A character outside the basic plane takes two QChars but one dot: with such a character
  // between "a" and "b", shown index 2 is text index 3. The final min covers a lone high surrogate
  // at the end, where the step of 2 overshoots.
  for (int n = 0; n < shown && i < text().size(); ++n) i += text()[i].isHighSurrogate() ? 2 : 1;
  return std::min(i, static_cast<int>(text().size()));
}

QSizeF LineEdit::minimum_size() const {
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  // Room for four average characters whatever the text, so typing does not widen the field.
  return QSizeF(std::ceil(m.left() + m.right() + fm.averageCharWidth() * 4),
                std::ceil(m.top() + m.bottom() + fm.height()));
}

double LineEdit::_text_x(const QFont& f) const {
  const QRectF area = theme_stylebox(QStringLiteral("normal"))->content_rect(item_rect());
  const QString shown = _display();
  const QFontMetricsF fm(f);
  const int cs = _shown_index(caret());
  // The composition is not part of text() yet, but it takes up room at the caret and must count in
  // the width.
  const double w = text_advance(f, shown.left(cs) + preedit() + shown.mid(cs));
  double x = area.left();
  // Alignment applies only while the line fits; any earlier scroll is then dropped.
  if (w < area.width()) {
    if (_align == HAlign::CENTER) x += (area.width() - w) / 2;
    if (_align == HAlign::RIGHT) x += area.width() - w;
    _scroll = 0;
    return x;
  }
  // Keep the caret in view by scrolling the line.
  const double cx = text_advance(f, shown.left(cs)) + preedit_advance_to_cursor();
  // Two units are kept free for the caret at the right edge: in an area of 100, a caret at 150
  // sets the scroll to 52 and shows at 98.
  if (cx - _scroll > area.width() - 2) _scroll = cx - area.width() + 2;
  if (cx - _scroll < 0) _scroll = cx;
  // After a deletion the old scroll may be too large; the limit pulls the line back so no gap
  // opens at its end.
  _scroll = std::clamp(_scroll, 0.0, std::max(0.0, w - area.width() + 2));
  return x - _scroll;
}

int LineEdit::index_at(QPointF p) const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  QTextLayout layout(_display(), f);
  add_emoji_formats(layout);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return 0;
  // The layout counts from the line's own start, so the scrolled and aligned left edge is taken
  // off first; the result is in shown indices.
  return _text_index(static_cast<int>(line.xToCursor(p.x() - _text_x(f))));
}

QRectF LineEdit::caret_rect_at(int index, double preedit_advance) const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QFontMetricsF fm(f);
  const QRectF area = theme_stylebox(QStringLiteral("normal"))->content_rect(item_rect());
  const double x = _text_x(f) + text_advance(f, _display().left(_shown_index(index))) + preedit_advance;
  return QRectF(x, area.center().y() - fm.height() / 2, 2, fm.height());
}

void LineEdit::enter_pressed(Qt::KeyboardModifiers) {
  // Submits the real text, even when dots are shown.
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
  // Centres the ascent and descent together: with 12 and 4 around a centre of 20, the baseline is
  // 24 and the text spans 12 to 28.
  const double baseline = area.center().y() + (fm.ascent() - fm.descent()) / 2;
  const double x0 = _text_x(f);
  const QString shown = _display();
  const int cpos = _shown_index(caret());
  // Painting goes on after the placeholder, so an empty focused field still gets its caret.
  if (shown.isEmpty() && preedit().isEmpty()) {
    c.draw_string(font, QPointF(area.left(), baseline), shown_placeholder(), _align, area.width(), fsize,
                  theme_color(QStringLiteral("font_placeholder_color"), Qt::gray));
  }
  // Painted before the text, which would otherwise be covered by the selection colour.
  if (has_selection()) {
    const double a = x0 + text_advance(f, shown.left(_shown_index(selection_from())));
    const double b = x0 + text_advance(f, shown.left(_shown_index(selection_to())));
    c.draw_rect(QRectF(a, area.center().y() - fm.height() / 2, b - a, fm.height()),
                theme_color(QStringLiteral("selection_color"), QColor(60, 140, 250, 100)));
  }
  const QColor ink = editable() ? theme_color(QStringLiteral("font_color"), Qt::black)
                                : theme_color(QStringLiteral("font_uneditable_color"), Qt::gray);
  // The text is drawn in two parts to leave room for the composition between them; x0 already
  // holds alignment and scroll, hence LEFT.
  const QString before = shown.left(cpos), after = shown.mid(cpos);
  c.draw_string(font, QPointF(x0, baseline), before, HAlign::LEFT, -1, fsize, ink);
  double x = x0 + text_advance(f, before);
  // Taken before x moves past the composition, since the caret may stand inside it.
  const double caret_x = x + preedit_advance_to_cursor();
  const double line_top = area.center().y() - fm.height() / 2;
  if (!preedit().isEmpty()) x += draw_preedit(c, x, baseline, line_top, fm.height(), ink);
  c.draw_string(font, QPointF(x, baseline), after, HAlign::LEFT, -1, fsize, ink);
  // While composing, a negative cursor means the input method wants the caret hidden.
  const bool caret_shown = preedit().isEmpty() || preedit_cursor() >= 0;
  if (has_focus() && editable() && caret_shown) {
    const double cw = theme_constant(QStringLiteral("caret_width"), 2);
    c.draw_rect(QRectF(caret_x, area.center().y() - fm.height() / 2, cw, fm.height()),
                theme_color(QStringLiteral("caret_color"), ink));
  }
}

}  // namespace zbk::rt

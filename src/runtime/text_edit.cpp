/*
 * Wraps the text into visual lines, each a start and a length in the text, and answers questions
 * of size, hit testing, caret movement and painting from that list. The list is not stored: _lines
 * builds it again on each call from the current text, font and inner width. Rows share one height,
 * so a row number times that height, less _scroll_y, gives a position on screen. _follow_caret
 * alone changes _scroll_y, after an edit, a caret move or a resize; drawing just reads it.
 */
#include "runtime/text_edit.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "runtime/text_runs.h"

namespace zbk::rt {

TextEdit::TextEdit() {
  multi_line = true;
  // A new width wraps the text differently, so both the height asked for and the caret's row may
  // change.
  connect(this, &Control::resized, this, [this] {
    update_minimum_size();
    _follow_caret();
  });
}

void TextEdit::set_line_limits(int min_lines, int max_lines) {
  _min_lines = std::max(1, min_lines);
  // The upper limit is raised to the lower one because std::clamp in minimum_size needs them in
  // order: limits of 4 and 2 become 4 and 4.
  _max_lines = std::max(_min_lines, max_lines);
  update_minimum_size();
}

double TextEdit::_inner_width() const {
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  // The 2 taken off leaves room beside a full line for the caret rectangle, which is 2 wide. The
  // floor of 1 keeps the wrap width positive when the margins use up the whole size.
  return std::max(1.0, size().width() - m.left() - m.right() - 2);
}

// Lays out one paragraph at a time. An empty paragraph still gets a line of length 0, so the list
// has at least one entry even for empty text, and callers index it without checking. The newline
// itself belongs to no line: "ab\n" gives {0, 2} and {3, 0}.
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
      add_emoji_formats(layout);
      QTextOption opt;
      opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(opt);
      layout.beginLayout();
      while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // QTextLayout counts from the start of the paragraph; adding para_start turns that into an
        // index in the whole text.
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
  // Past _max_lines the height stops growing and scrolling takes over.
  const int n = std::clamp(visual_line_count(), _min_lines, _max_lines);
  return QSizeF(std::ceil(m.left() + m.right() + fm.averageCharWidth() * 4),
                std::ceil(m.top() + m.bottom() + n * fm.height()));
}

int TextEdit::_line_of(const std::vector<VLine>& lines, int index) const {
  for (size_t i = 0; i < lines.size(); ++i) {
    const int end = lines[i].start + lines[i].length;
    const bool last = i + 1 == lines.size();
    // An index at the end of a wrapped line is also the start of the next and belongs there: with
    // {0, 5} and {5, 3}, index 5 is on row 1. Before a newline the next line starts one further
    // on, so with {0, 2} and {3, 2}, index 2 stays on row 0.
    if (index < end || (index == end && (last || lines[i + 1].start > end))) return static_cast<int>(i);
  }
  return static_cast<int>(lines.size()) - 1;
}

double TextEdit::_x_of(const VLine& l, int index) const {
  // The clamp pins an index outside the line to the line's nearer edge.
  return text_advance(Canvas::sized(theme_font(), theme_font_size()),
                      text().mid(l.start, std::clamp(index - l.start, 0, l.length)));
}

// Takes x from the left edge of the line. Stepping back over a wrapped line's trailing space
// matters because the index after it counts as the next row in _line_of: in a line {0, 6} holding
// "hello ", a click at the far right gives 5, not 6.
int TextEdit::_index_in_line(const VLine& l, double x) const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QString piece = text().mid(l.start, l.length);
  QTextLayout layout(piece, f);
  add_emoji_formats(layout);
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
  // Points above the first row or below the last land on those rows. With rows 20 high and a
  // scroll of 20, a point 50 below the top gives floor(70 / 20), row 3.
  const int row = std::clamp(static_cast<int>(std::floor((p.y() - area.top() + _scroll_y) / fm.height())), 0,
                             static_cast<int>(lines.size()) - 1);
  return _index_in_line(lines[row], p.x() - area.left());
}

bool TextEdit::move_vertical(int dir, bool extend) {
  const auto lines = _lines(_inner_width());
  const int row = _line_of(lines, caret());
  const int target = row + dir;
  // False tells gui_input that there is no row to go to, and the key is then left unaccepted.
  if (target < 0 || target >= static_cast<int>(lines.size())) return false;
  // The column is measured afresh from the caret's present x; none is remembered between moves.
  move_caret(_index_in_line(lines[target], _x_of(lines[row], caret())), extend);
  return true;
}

// Works on the visual line that holds the caret, not on the paragraph or the whole text.
void TextEdit::line_home_end(bool end, bool extend) {
  const auto lines = _lines(_inner_width());
  const VLine& l = lines[_line_of(lines, caret())];
  int idx = end ? l.start + l.length : l.start;
  if (end && l.length > 0 && text()[l.start + l.length - 1] == u' ' && l.start + l.length < text().size()) --idx;
  move_caret(idx, extend);
}

void TextEdit::enter_pressed(Qt::KeyboardModifiers mods) {
  if (_enter_submits && !(mods & Qt::ShiftModifier)) {
    // Submitting does not depend on editable() and leaves the text as it is; clearing it is up to
    // the receiver.
    emit text_submitted(text());
    return;
  }
  insert_text_at_caret(QStringLiteral("\n"));
}

// preedit_advance moves the caret right past text still being composed, which is not part of
// text().
QRectF TextEdit::caret_rect_at(int index, double preedit_advance) const {
  const QRectF area = theme_stylebox(QStringLiteral("normal"))->content_rect(item_rect());
  const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
  const auto lines = _lines(_inner_width());
  const int row = _line_of(lines, index);
  return QRectF(area.left() + _x_of(lines[row], index) + preedit_advance, area.top() + row * fm.height() - _scroll_y, 2,
                fm.height());
}

// Scrolls by the least amount that shows the caret's row. With a view of 100, rows of 20 and no
// scroll, a caret on row 7 has its top at 140, so the scroll becomes 140 + 20 - 100 = 60.
void TextEdit::_follow_caret() {
  const QRectF area = theme_stylebox(QStringLiteral("normal"))->content_rect(item_rect());
  const double line_h = QFontMetricsF(Canvas::sized(theme_font(), theme_font_size())).height();
  const auto lines = _lines(_inner_width());
  const double caret_top = _line_of(lines, caret()) * line_h;
  const double view_h = area.height();
  if (view_h <= 0) return;  // not laid out yet
  double s = _scroll_y;
  if (caret_top - s + line_h > view_h) s = caret_top + line_h - view_h;
  // Coming second, this test wins when the view is lower than one row, and the top of the caret's
  // row is shown.
  if (caret_top < s) s = caret_top;
  // Never past the last line (the field may have grown to show them all).
  s = std::clamp(s, 0.0, std::max(0.0, static_cast<double>(lines.size()) * line_h - view_h));
  if (s == _scroll_y) return;
  _scroll_y = s;
  queue_redraw();
}

void TextEdit::draw(Canvas& c) {
  const QRectF r = item_rect();
  auto style = theme_stylebox(QStringLiteral("normal"));
  style->draw(c, r);
  if (has_focus()) theme_stylebox(QStringLiteral("focus"))->draw(c, r);
  const QRectF area = style->content_rect(r);
  const QFont font = theme_font();
  const int fsize = theme_font_size();
  const QFont f = Canvas::sized(font, fsize);
  const QFontMetricsF fm(f);
  const auto lines = _lines(_inner_width());
  const int caret_row = _line_of(lines, caret());
  const QColor ink = theme_color(QStringLiteral("font_color"), Qt::black);
  if (text().isEmpty() && preedit().isEmpty())
    c.draw_string(font, QPointF(area.left(), area.top() + fm.ascent()), shown_placeholder(), HAlign::LEFT, -1, fsize,
                  theme_color(QStringLiteral("font_placeholder_color"), Qt::gray));
  const QColor sel = theme_color(QStringLiteral("selection_color"), QColor(60, 140, 250, 100));
  for (size_t i = 0; i < lines.size(); ++i) {
    const double top = area.top() + i * fm.height() - _scroll_y;
    // Rows wholly outside the area are skipped; those partly inside are still painted.
    if (top + fm.height() < area.top() - 0.5 || top > area.bottom() + 0.5) continue;
    const VLine& l = lines[i];
    if (has_selection()) {
      // Cuts the selection to this line: 3 to 8 over {0, 5} and {5, 5} paints 3 to 5, then 5 to 8.
      // It goes under the text, so it is drawn first.
      const int a = std::max(selection_from(), l.start), b = std::min(selection_to(), l.start + l.length);
      if (b > a) {
        const double xa = _x_of(l, a), xb = _x_of(l, b);
        c.draw_rect(QRectF(area.left() + xa, top, xb - xa, fm.height()), sel);
      }
    }
    QString piece = text().mid(l.start, l.length);
    double x = area.left();
    // The composed text is not in text() yet, so the caret's row is drawn in two parts around it,
    // the second pushed right by its width. _line_of chose the row, which keeps k within the line.
    if (static_cast<int>(i) == caret_row && !preedit().isEmpty()) {
      const int k = caret() - l.start;
      c.draw_string(font, QPointF(x, top + fm.ascent()), piece.left(k), HAlign::LEFT, -1, fsize, ink);
      x += text_advance(f, piece.left(k));
      x += draw_preedit(c, x, top + fm.ascent(), top, fm.height(), ink);
      c.draw_string(font, QPointF(x, top + fm.ascent()), piece.mid(k), HAlign::LEFT, -1, fsize, ink);
    } else {
      c.draw_string(font, QPointF(x, top + fm.ascent()), piece, HAlign::LEFT, -1, fsize, ink);
    }
  }
  // A negative preedit cursor means that the input method wants no caret while composing.
  if (has_focus() && editable() && (preedit().isEmpty() || preedit_cursor() >= 0)) {
    const QRectF cr = caret_rect();
    c.draw_rect(QRectF(cr.left(), cr.top(), theme_constant(QStringLiteral("caret_width"), 2), cr.height()),
                theme_color(QStringLiteral("caret_color"), ink));
  }
}

}  // namespace zbk::rt

/*
 * Breaks text into lines, measures them and paints them. Both minimum_size() and draw() get their
 * lines from lines_for_width(), which wraps the display text at a width or, with wrapping off,
 * splits it at new lines only. Nothing laid out is cached, so each call works from the current
 * theme, text and width. With wrapping on, the height depends on the width, which is why the label
 * listens to its own resizing.
 */
#include "runtime/label.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

#include "runtime/text_runs.h"

namespace zbk::rt {

QStringList wrap_text(const QString& text, const QFont& font, double width) {
  QStringList out;
  const QStringList paragraphs = text.split(u'\n');
  for (const QString& para : paragraphs) {
    // An empty paragraph still yields a line, so "a\n\nb" gives three; without a width limit a
    // paragraph passes through whole, trailing spaces included.
    if (width <= 0 || para.isEmpty()) {
      out << para;
      continue;
    }
    QTextLayout layout(para, font);
    add_emoji_formats(layout);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      // The width decides where this line ends and so where the next createLine() starts; it must
      // be set before the line's text range is read.
      line.setLineWidth(width);
      QString piece = para.mid(line.textStart(), line.textLength());
      while (piece.endsWith(u' ')) piece.chop(1);
      out << piece;
    }
    layout.endLayout();
  }
  return out;
}

Label::Label(const QString& text) : _text(text) {
  set_mouse_filter(MouseFilter::IGNORE);
  // Wrapped text is as tall as its width makes it: a new width, a new minimum.
  connect(this, &Control::resized, this, [this]() {
    // Resizes that change only the height stop here, so one that follows from the new minimum
    // height does not ask for another.
    if (!_wrap || size().width() == _laid_width) return;
    _laid_width = size().width();
    update_minimum_size();
  });
}

void Label::set_text(const QString& t) {
  if (t == _text) return;
  _text = t;
  update_minimum_size();
  queue_redraw();
}

QString Label::_display() const {
  const QString s = shown_text(_text);
  return _upper ? s.toUpper() : s;
}

double Label::line_height() const {
  return QFontMetricsF(Canvas::sized(theme_font(), theme_font_size())).height();
}

double Label::_content_width() const {
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  return size().width() - m.left() - m.right();
}

QStringList Label::lines_for_width(double width) const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  // wrap_text() takes a width of 0 or less as no limit, so a wrapped label with no room yet passes
  // 1 and still breaks its lines.
  return wrap_text(_display(), f, _wrap ? std::max(1.0, width) : 0.0);
}

int Label::shown_font_size() const {
  const int full = theme_font_size();
  if (!_fit || _wrap) return full;
  return fitted_font_size(theme_font(), lines_for_width(0), full, _min_font_size, _content_width());
}

QSizeF Label::minimum_size() const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QFontMetricsF fm(f);
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  const double spacing = theme_constant(QStringLiteral("line_spacing"), 2);
  const QStringList lines = lines_for_width(_content_width());
  // A fitted label asks for the width at its least size, or at the theme's size if that is
  // smaller: least 10 and theme 8 measure at 8. The height below still follows the full size.
  const QFont widest_font =
      _fit && !_wrap ? Canvas::sized(theme_font(), std::min(_min_font_size, theme_font_size())) : f;
  double w = 0;
  for (const QString& l : lines) w = std::max(w, text_advance(widest_font, l));
  // Unwrapped, the lines are the text's own; cut or clipped, each still takes its height.
  const double n = std::max<qsizetype>(1, lines.size());
  // One gap fewer than lines: three lines of 20 with spacing 2 need 64.
  const double h = n * fm.height() + (n - 1) * spacing;
  // These modes cope with too little width, so only the margins are asked for.
  if (_wrap || _clip || _ellipsis) w = 0;
  return QSizeF(std::ceil(w + m.left() + m.right()), std::ceil(h + m.top() + m.bottom()));
}

void Label::draw(Canvas& c) {
  auto style = theme_stylebox(QStringLiteral("normal"));
  style->draw(c, item_rect());
  const QRectF area = style->content_rect(item_rect());
  const QFont font = theme_font();
  const int fsize = shown_font_size();
  const QFont f = Canvas::sized(font, fsize);
  const QFontMetricsF fm(f);
  const double spacing = theme_constant(QStringLiteral("line_spacing"), 2);
  QStringList lines = lines_for_width(area.width());
  if (_ellipsis) {
    for (QString& l : lines) {
      // Runs after wrapping and fitting, so it cuts only the lines that are still too wide.
      if (text_advance(f, l) > area.width()) l = elided_text(f, l, area.width());
    }
  }
  const double block = lines.size() * fm.height() + std::max<qsizetype>(0, lines.size() - 1) * spacing;
  double y = area.top();
  // A block taller than the area gives a negative offset, so it spills over above and below alike.
  if (_valign == VAlign::CENTER) y += std::floor((area.height() - block) / 2);
  if (_valign == VAlign::BOTTOM) y += area.height() - block;
  const QColor color = theme_color(QStringLiteral("font_color"), Qt::white);
  const QColor shadow = theme_color(QStringLiteral("font_shadow_color"), Qt::transparent);
  const QPointF shadow_off(theme_constant(QStringLiteral("shadow_offset_x"), 1),
                           theme_constant(QStringLiteral("shadow_offset_y"), 1));
  const int outline = theme_constant(QStringLiteral("outline_size"), 0);
  const QColor outline_color = theme_color(QStringLiteral("font_outline_color"), Qt::black);
  for (const QString& line : lines) {
    // Strings are placed by their baseline, while y is the top of the line. Shadow, outline and
    // text follow in that order so that the text ends on top.
    const QPointF base(area.left(), y + fm.ascent());
    if (shadow.alpha() > 0) c.draw_string(font, base + shadow_off, line, _halign, area.width(), fsize, shadow);
    if (outline > 0) c.draw_string_outline(font, base, line, _halign, area.width(), fsize, outline, outline_color);
    c.draw_string(font, base, line, _halign, area.width(), fsize, color);
    y += fm.height() + spacing;
  }
}

}  // namespace zbk::rt

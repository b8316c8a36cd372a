#include "runtime/label.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

namespace zbk::rt {

QStringList wrap_text(const QString& text, const QFont& font, double width) {
  QStringList out;
  const QStringList paragraphs = text.split(u'\n');
  for (const QString& para : paragraphs) {
    if (width <= 0 || para.isEmpty()) {
      out << para;
      continue;
    }
    QTextLayout layout(para, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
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
  connect(this, &Control::resized, this, [this]() {
    if (_wrap && size().width() != _laid_width) update_minimum_size();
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
  return wrap_text(_display(), f, _wrap ? std::max(1.0, width) : 0.0);
}

QSizeF Label::minimum_size() const {
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QFontMetricsF fm(f);
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  const double spacing = theme_constant(QStringLiteral("line_spacing"), 2);
  const_cast<Label*>(this)->_laid_width = size().width();
  const QStringList lines = lines_for_width(_content_width());
  double w = 0;
  for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
  const double n = std::max<qsizetype>(1, lines.size());
  const double h = (_clip || _ellipsis) && !_wrap ? fm.height() * std::max<qsizetype>(1, _display().count(u'\n') + 1)
                                                  : n * fm.height() + (n - 1) * spacing;
  if (_wrap || _clip || _ellipsis) w = 0;
  return QSizeF(std::ceil(w + m.left() + m.right()), std::ceil(h + m.top() + m.bottom()));
}

void Label::draw(Canvas& c) {
  auto style = theme_stylebox(QStringLiteral("normal"));
  style->draw(c, item_rect());
  const QRectF area = style->content_rect(item_rect());
  const QFont font = theme_font();
  const int fsize = theme_font_size();
  const QFont f = Canvas::sized(font, fsize);
  const QFontMetricsF fm(f);
  const double spacing = theme_constant(QStringLiteral("line_spacing"), 2);
  QStringList lines = lines_for_width(area.width());
  if (_ellipsis) {
    for (QString& l : lines) {
      if (fm.horizontalAdvance(l) > area.width()) l = fm.elidedText(l, Qt::ElideRight, area.width());
    }
  }
  const double block = lines.size() * fm.height() + std::max<qsizetype>(0, lines.size() - 1) * spacing;
  double y = area.top();
  if (_valign == VAlign::CENTER) y += std::floor((area.height() - block) / 2);
  if (_valign == VAlign::BOTTOM) y += area.height() - block;
  const QColor color = theme_color(QStringLiteral("font_color"), Qt::white);
  const QColor shadow = theme_color(QStringLiteral("font_shadow_color"), Qt::transparent);
  const QPointF shadow_off(theme_constant(QStringLiteral("shadow_offset_x"), 1),
                           theme_constant(QStringLiteral("shadow_offset_y"), 1));
  const int outline = theme_constant(QStringLiteral("outline_size"), 0);
  const QColor outline_color = theme_color(QStringLiteral("font_outline_color"), Qt::black);
  for (const QString& line : lines) {
    const QPointF base(area.left(), y + fm.ascent());
    if (shadow.alpha() > 0) c.draw_string(font, base + shadow_off, line, _halign, area.width(), fsize, shadow);
    if (outline > 0) c.draw_string_outline(font, base, line, _halign, area.width(), fsize, outline, outline_color);
    c.draw_string(font, base, line, _halign, area.width(), fsize, color);
    y += fm.height() + spacing;
  }
}

}  // namespace zbk::rt

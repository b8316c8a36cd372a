/*
 * Measures and paints a button made of an optional indicator, an icon and text, in that order from
 * the left. The draw mode picks the style box and the ink, and the style's content rectangle
 * bounds the contents. Minimum size, font fitting and drawing each work out the same widths and
 * gaps, so a change to the spacing in one has to be carried into the others. Text goes through
 * shown_text before it is measured or drawn, so sizes follow the displayed string, not the stored
 * one.
 */
#include "runtime/button.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "runtime/color.h"
#include "runtime/text_runs.h"

namespace zbk::rt {

Button::Button(const QString& text) : _text(text) {}

void Button::set_text(const QString& t) {
  if (_text == t) return;
  _text = t;
  update_minimum_size();
  queue_redraw();
}

void Button::set_icon(const QImage& i) {
  _icon = i;
  update_minimum_size();
  queue_redraw();
}

QString Button::state_style_name() const {
  switch (draw_mode()) {
    case DrawMode::NORMAL:
      return QStringLiteral("normal");
    case DrawMode::HOVER:
      return QStringLiteral("hover");
    case DrawMode::PRESSED:
      return QStringLiteral("pressed");
    case DrawMode::HOVER_PRESSED:
      // The combined state is optional in a theme: without an override or a default entry for it,
      // the button keeps its pressed look while hovered.
      return has_theme_stylebox_override(QStringLiteral("hover_pressed")) ||
                     default_theme().has_stylebox(kind(), QStringLiteral("hover_pressed"))
                 ? QStringLiteral("hover_pressed")
                 : QStringLiteral("pressed");
    case DrawMode::DISABLED:
      return QStringLiteral("disabled");
  }
  return QStringLiteral("normal");
}

QColor Button::state_font_color() const {
  const QColor base = theme_color(QStringLiteral("font_color"), Qt::white);
  switch (draw_mode()) {
    case DrawMode::HOVER:
      return theme_color(QStringLiteral("font_hover_color"), base);
    case DrawMode::PRESSED:
      return theme_color(QStringLiteral("font_pressed_color"), base);
    case DrawMode::HOVER_PRESSED:
      // Falls back in steps: the combined colour, then the pressed one, then the base font colour.
      return theme_color(QStringLiteral("font_hover_pressed_color"),
                         theme_color(QStringLiteral("font_pressed_color"), base));
    case DrawMode::DISABLED:
      return theme_color(QStringLiteral("font_disabled_color"), base);
    case DrawMode::NORMAL:
      break;
  }
  // The focus colour applies only in the normal state; hover, press and disabled have already
  // returned their own colour.
  return has_focus() ? theme_color(QStringLiteral("font_focus_color"), base) : base;
}

QRectF Button::_text_area() const {
  QRectF area = theme_stylebox(state_style_name())->content_rect(item_rect());
  const QSizeF ind = indicator_size();
  if (ind.width() > 0) area.setLeft(area.left() + ind.width() + theme_constant(QStringLiteral("h_separation"), 6));
  return area;
}

int Button::shown_font_size() const {
  const int full = theme_font_size();
  if (!_fit) return full;
  const QString shown = shown_text(_text);
  const double icon_w =
      _icon.isNull() ? 0 : _icon.width() + (shown.isEmpty() ? 0 : theme_constant(QStringLiteral("h_separation"), 6));
  // The icon and its gap keep their full size, so only the text shrinks, into the width they
  // leave.
  return fitted_font_size(theme_font(), {shown}, full, _min_font_size, _text_area().width() - icon_w);
}

QSizeF Button::minimum_size() const {
  // Measured with the normal style whatever the current state, so hovering or pressing does not
  // change the minimum size.
  const QMarginsF m = theme_stylebox(QStringLiteral("normal"))->content_margins();
  const QFont f = Canvas::sized(theme_font(), theme_font_size());
  const QFontMetricsF fm(f);
  const QString shown = shown_text(_text);
  // A fitting button asks only for the width of its text at the smallest size, but for the height
  // at full size. With a theme size of 16 and a minimum of 10, the width is taken at 10 and the
  // height at 16. The std::min covers a theme size already below the minimum.
  const QFont narrow = _fit ? Canvas::sized(theme_font(), std::min(_min_font_size, theme_font_size())) : f;
  // Clipped text asks for no width of its own, so a long label cannot widen the button; icon,
  // indicator and margins still count.
  double w = _clip ? 0 : text_advance(narrow, shown);
  // An icon without text sets the height alone; with neither, the button still keeps one line's
  // height.
  double h = shown.isEmpty() && !_icon.isNull() ? 0 : fm.height();
  const int sep = theme_constant(QStringLiteral("h_separation"), 6);
  if (!_icon.isNull()) {
    w += _icon.width() + (shown.isEmpty() ? 0 : sep);
    h = std::max<double>(h, _icon.height());
  }
  const QSizeF ind = indicator_size();
  if (ind.width() > 0) {
    w += ind.width() + (shown.isEmpty() ? 0 : sep);
    h = std::max(h, ind.height());
  }
  return QSizeF(std::ceil(w + m.left() + m.right()), std::ceil(h + m.top() + m.bottom()));
}

void Button::draw(Canvas& c) {
  const QRectF r = item_rect();
  auto style = theme_stylebox(state_style_name());
  if (!_flat) style->draw(c, r);
  // Painted over the state's style but under the contents, and also on a flat button, so focus
  // stays visible there.
  if (has_focus() && draw_mode() != DrawMode::DISABLED) theme_stylebox(QStringLiteral("focus"))->draw(c, r);
  QRectF area = style->content_rect(r);
  const int sep = theme_constant(QStringLiteral("h_separation"), 6);
  const QString shown = shown_text(_text);
  const QSizeF ind = indicator_size();
  if (ind.width() > 0) {
    draw_indicator(c, QRectF(area.left(), area.center().y() - ind.height() / 2, ind.width(), ind.height()));
    area.setLeft(area.left() + ind.width() + sep);
  }
  const QFont font = theme_font();
  const int fsize = shown_font_size();
  const QFont f = Canvas::sized(font, fsize);
  const QFontMetricsF fm(f);
  QString text = shown;
  double text_w = text_advance(f, text);
  double icon_w = _icon.isNull() ? 0 : _icon.width() + (text.isEmpty() ? 0 : sep);
  // Cutting comes after fitting: text is shortened only if it is still too wide at the fitted
  // size. Without `_clip` it is drawn whole and may run past the area.
  if (text_w + icon_w > area.width() && _clip) {
    text = elided_text(f, text, std::max(0.0, area.width() - icon_w));
    // Measured again because the alignment below must place the shortened text, not the full one.
    text_w = text_advance(f, text);
  }
  double x = area.left();
  const double content_w = text_w + icon_w;
  // Icon and text are placed as one block: 60 units of content in an area of 100 start 20 from its
  // left edge.
  if (_align == HAlign::CENTER) x += (area.width() - content_w) / 2;
  if (_align == HAlign::RIGHT) x += area.width() - content_w;
  const QColor ink = state_font_color();
  if (!_icon.isNull()) {
    c.draw_texture(_icon, QPointF(std::round(x), std::round(area.center().y() - _icon.height() / 2.0)),
                   draw_mode() == DrawMode::DISABLED ? rgba(1, 1, 1, 0.5) : QColor(Qt::white));
    x += icon_w;
  }
  if (!text.isEmpty()) {
    // Centres the ascent and descent together on the area: with a centre of 20, an ascent of 12
    // and a descent of 4, the baseline is 24 and the text spans 12 to 28.
    const double baseline = area.center().y() + (fm.ascent() - fm.descent()) / 2;
    c.draw_string(font, QPointF(x, baseline), text, HAlign::LEFT, -1, fsize, ink);
  }
}

}  // namespace zbk::rt

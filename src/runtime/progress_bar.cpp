/*
 * Draws a bar in layers: background box, fill box cut to ratio() of the width, then the rounded
 * percentage when it is asked for.
 */
#include "runtime/progress_bar.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace zbk::rt {

QSizeF ProgressBar::minimum_size() const {
  const QSizeF bg = theme_stylebox(QStringLiteral("background"))->minimum_size();
  const QSizeF fill = theme_stylebox(QStringLiteral("fill"))->minimum_size();
  const double text_h = QFontMetricsF(Canvas::sized(theme_font(), theme_font_size())).height();
  return QSizeF(std::max(bg.width(), fill.width()), std::max({bg.height(), fill.height(), text_h}));
}

void ProgressBar::draw(Canvas& c) {
  const QRectF r = item_rect();
  theme_stylebox(QStringLiteral("background"))->draw(c, r);
  // A zero ratio, which ratio() also gives for an empty range, leaves the fill box out.
  if (ratio() > 0)
    theme_stylebox(QStringLiteral("fill"))->draw(c, QRectF(r.left(), r.top(), r.width() * ratio(), r.height()));
  if (_show_pct) {
    const QString t = QString::number(static_cast<int>(std::round(ratio() * 100))) + u'%';
    const QFontMetricsF fm(Canvas::sized(theme_font(), theme_font_size()));
    // The y is a baseline: ascent 12 and descent 4 put it 4 below the centre.
    c.draw_string(theme_font(), QPointF(0, r.center().y() + (fm.ascent() - fm.descent()) / 2), t, HAlign::CENTER,
                  r.width(), theme_font_size(), theme_color(QStringLiteral("font_color"), Qt::white));
  }
}

}  // namespace zbk::rt

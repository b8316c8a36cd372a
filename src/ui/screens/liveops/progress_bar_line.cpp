/*
 * Draws a track, a fill and a text on top, all worked out from the public fields at draw time, so
 * a changed field shows at the next redraw.
 */
#include "ui/screens/liveops/progress_bar_line.h"

#include <algorithm>
#include <cmath>

#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/style_box_flat.h"

namespace zbk {

// `height` is a minimum and the width has none: the bar takes what its container gives, and `draw`
// works from the real size.
ProgressBarLine::ProgressBarLine(qint64 v, qint64 t, const QColor& c, bool pct, double height)
    : value(v), target(t), color(c), percent(pct) {
  set_meta(QStringLiteral("design_element"), QStringLiteral("campaign_progress_bar"));
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size(QSizeF(0, height));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
}

double ProgressBarLine::fraction() const {
  // A target of 0 counts as 1, which avoids a division by zero; 12 of 10 gives 1 and a negative
  // value gives 0.
  return std::clamp(static_cast<double>(value) / static_cast<double>(std::max<qint64>(1, target)), 0.0, 1.0);
}

QString ProgressBarLine::text() const {
  // Rounded down, so 199 of 200 reads 99% and not 100%. The tiny addition makes up for binary
  // fractions: 0.29 * 100 comes out just under 29 and would read 28%.
  if (percent) return QStringLiteral("%1%").arg(static_cast<int>(std::floor(fraction() * 100 + 1e-9)));
  return QStringLiteral("%1/%2").arg(value).arg(target);
}

void ProgressBarLine::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  if (w <= 0 || h <= 0) return;
  rt::StyleBoxFlat track;
  track.bg_color = QColor(0, 0, 0, static_cast<int>(0.35 * 255));
  track.set_corner_radius_all(h / 2);
  pen.box(track, QRectF(0, 0, w, h));
  const double k = fraction();
  if (k > 0) {
    rt::StyleBoxFlat fill;
    fill.bg_color = rt::with_alpha(color, 0.85);
    fill.set_corner_radius_all(h / 2);
    // On a 300 x 26 bar, 1% would be 3 wide, too narrow for its round ends, so it is widened to
    // 26. The outer minimum keeps the fill inside a bar narrower than it is high.
    pen.box(fill, QRectF(0, 0, std::min(w, std::max(h, k * w)), h));
  }
  const int font_size = std::max(6, static_cast<int>(std::lround(0.62 * h)));
  const QFont font = ui::UIKit::bold_font();
  // Baseline placed so the text's ink sits in the middle of the bar.
  const double ascent = rt::Canvas::ascent(font, font_size), descent = rt::Canvas::descent(font, font_size);
  const double baseline = (h + ascent - descent) / 2;
  pen.text(font, QPointF(0, baseline), text(), rt::HAlign::CENTER, w, font_size, Qt::white);
}

}  // namespace zbk

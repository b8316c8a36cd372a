#pragma once
// The system's own colour operations and colour texts. Colour texts are RGBA;
// QColor would read eight digits as ARGB, so they never go through QColor's parser.
#include <QColor>
#include <QString>

#include "runtime/lerp.h"

namespace zbk::rt {

// Red, green and blue moved towards 1 by the fraction k; alpha kept.
QColor lightened(const QColor& c, double k);
// Red, green and blue multiplied by 1 - k; alpha kept.
QColor darkened(const QColor& c, double k);
// Linear blend per channel, alpha included: w = 0 gives a, 1 gives b.
QColor mixed(const QColor& a, const QColor& b, double w);
// 0.2126 R + 0.7152 G + 0.0722 B.
double luminance(const QColor& c);
// A strong gold, amber or green: saturation and value both at least 0.45 and
// a hue in 30..60 or 95..165 degrees. Such fills carry the dark glass look.
bool is_primary(const QColor& c);
// Channel-wise product (how modulate tints a colour).
QColor multiplied(const QColor& a, const QColor& b);
QColor with_alpha(const QColor& c, double alpha);
QColor rgba(double r, double g, double b, double a = 1.0);

// Parses "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (the "#" optional). On
// failure returns `fallback` and sets *ok to false.
QColor parse_color(const QString& text, const QColor& fallback = QColor(0, 0, 0, 0), bool* ok = nullptr);
// "#" and eight lower-case hexadecimal digits: red, green, blue, alpha.
QString color_text(const QColor& c);

// Colour tweens blend per channel, alpha included.
template <>
struct Lerp<QColor> {
  static QColor at(const QColor& a, const QColor& b, double t) { return mixed(a, b, t); }
  static QColor add(const QColor& a, const QColor& b) {
    return rgba(a.redF() + b.redF(), a.greenF() + b.greenF(), a.blueF() + b.blueF(), a.alphaF() + b.alphaF());
  }
};

}  // namespace zbk::rt

/*
 * Does colour arithmetic on floating-point channels and converts colours to and from hexadecimal
 * text. The blending functions build their results through rgba, which clamps each channel, so
 * they may overshoot in between.
 */
#include "runtime/color.h"

#include <algorithm>

namespace zbk::rt {

namespace {
double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}
}  // namespace

// Sums and extrapolated blends can be passed as they are: 0.8 + 0.5 is stored as 1.
QColor rgba(double r, double g, double b, double a) {
  return QColor::fromRgbF(static_cast<float>(clamp01(r)), static_cast<float>(clamp01(g)),
                          static_cast<float>(clamp01(b)), static_cast<float>(clamp01(a)));
}

// Closes the fraction k of the gap to 1: 0.2 with k = 0.5 becomes 0.6.
QColor lightened(const QColor& c, double k) {
  return rgba(c.redF() + (1.0 - c.redF()) * k, c.greenF() + (1.0 - c.greenF()) * k, c.blueF() + (1.0 - c.blueF()) * k,
              c.alphaF());
}

QColor darkened(const QColor& c, double k) {
  return rgba(c.redF() * (1.0 - k), c.greenF() * (1.0 - k), c.blueF() * (1.0 - k), c.alphaF());
}

// The weight itself is not clamped, only the result: from 0.2 to 0.4, w = 1.5 gives 0.5.
QColor mixed(const QColor& a, const QColor& b, double w) {
  auto mix = [w](double x, double y) { return x + (y - x) * w; };
  return rgba(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
              mix(a.alphaF(), b.alphaF()));
}

double luminance(const QColor& c) {
  return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

bool is_primary(const QColor& c) {
  const QColor hsv = c.toHsv();
  if (hsv.hsvSaturationF() < 0.45f || hsv.valueF() < 0.45f) return false;
  const double hue = hsv.hsvHueF() * 360.0;  // -1 for greys, which the saturation test has already refused
  // The gap between the two ranges is deliberate in effect: a yellow-green of hue 80 is refused.
  return (hue >= 30.0 && hue <= 60.0) || (hue >= 95.0 && hue <= 165.0);
}

QColor multiplied(const QColor& a, const QColor& b) {
  return rgba(a.redF() * b.redF(), a.greenF() * b.greenF(), a.blueF() * b.blueF(), a.alphaF() * b.alphaF());
}

QColor with_alpha(const QColor& c, double alpha) {
  QColor out = c;
  out.setAlphaF(static_cast<float>(clamp01(alpha)));
  return out;
}

QColor parse_color(const QString& text, const QColor& fallback, bool* ok) {
  QString s = text.trimmed();
  if (s.startsWith(u'#')) s = s.mid(1);
  auto fail = [&]() {
    if (ok) *ok = false;
    return fallback;
  };
  // The length alone selects the form, so it is checked before any digit is read.
  if (s.size() != 3 && s.size() != 4 && s.size() != 6 && s.size() != 8) return fail();
  int digits[8] = {};
  for (int i = 0; i < s.size(); ++i) {
    const int v = QChar(s[i]).isDigit()                                ? s[i].unicode() - '0'
                  : (s[i].toLower() >= u'a' && s[i].toLower() <= u'f') ? s[i].toLower().unicode() - 'a' + 10
                                                                       : -1;
    if (v < 0) return fail();
    digits[i] = v;
  }
  // Alpha starts opaque and is overwritten only by the four and eight digit forms.
  int ch[4] = {0, 0, 0, 255};
  if (s.size() <= 4) {
    // Times 17 doubles the digit: 8 becomes 136, which is 88 in hexadecimal, and f becomes 255.
    for (int i = 0; i < s.size(); ++i) ch[i] = digits[i] * 17;
  } else {
    for (int i = 0; i < s.size() / 2; ++i) ch[i] = digits[2 * i] * 16 + digits[2 * i + 1];
  }
  if (ok) *ok = true;
  return QColor(ch[0], ch[1], ch[2], ch[3]);
}

QString color_text(const QColor& c) {
  // Padding keeps two digits per channel, so 10 is written 0a and the text can be parsed again.
  auto hex = [](int v) { return QString::number(v, 16).rightJustified(2, u'0'); };
  return u'#' + hex(c.red()) + hex(c.green()) + hex(c.blue()) + hex(c.alpha());
}

}  // namespace zbk::rt

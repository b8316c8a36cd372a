/*
 * Changes images in place as premultiplied ARGB: greyscale, muted grey and tint map every pixel on
 * its own, while the blur mixes neighbours along rows and columns. Each filter returns at once on
 * a null image, and those with a setting also return when it would change nothing. Other formats
 * are converted first, so the caller's image can come back in a new format. The results keep
 * colour no greater than alpha, which premultiplied pixels require.
 */
#include "runtime/image_filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zbk::rt {

namespace {

// One box pass over `count` pixels `stride` apart, of half-width r, edges held.
void box_pass(QRgb* line, int count, int stride, int r, std::vector<QRgb>& scratch) {
  if (count <= 1 || r <= 0) return;
  scratch.resize(count);
  // The line is overwritten as the window moves, yet the sums still need the old pixels, so they
  // read from this copy.
  for (int i = 0; i < count; ++i) scratch[i] = line[i * stride];
  const int window = 2 * r + 1;
  int sum[4] = {0, 0, 0, 0};
  auto add = [&](QRgb v, int sign) {
    sum[0] += sign * static_cast<int>(qAlpha(v));
    sum[1] += sign * static_cast<int>(qRed(v));
    sum[2] += sign * static_cast<int>(qGreen(v));
    sum[3] += sign * static_cast<int>(qBlue(v));
  };
  auto at = [&](int i) { return scratch[std::clamp(i, 0, count - 1)]; };
  // Fills the window around pixel 0; positions before the start count the first pixel again, so
  // the sum has `window` entries even at the ends.
  for (int i = -r; i <= r; ++i) add(at(i), 1);
  for (int i = 0; i < count; ++i) {
    // Adding half the window rounds to nearest: with r = 1 a sum of 5 gives (5 + 1) / 3 = 2.
    line[i * stride] = qRgba((sum[1] + window / 2) / window, (sum[2] + window / 2) / window,
                             (sum[3] + window / 2) / window, (sum[0] + window / 2) / window);
    // Slides the window on to i + 1, so the cost per pixel does not grow with r.
    add(at(i + r + 1), 1);
    add(at(i - r), -1);
  }
}

}  // namespace

void apply_greyscale(QImage& image, double amount) {
  if (amount <= 0 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double k = std::min(amount, 1.0);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb v = line[x];
      // Premultiplied channels stay premultiplied: luminance is linear in them.
      const double l = 0.299 * qRed(v) + 0.587 * qGreen(v) + 0.114 * qBlue(v);
      auto mix = [&](int c) { return static_cast<int>(std::lround(c + (l - c) * k)); };
      line[x] = qRgba(mix(qRed(v)), mix(qGreen(v)), mix(qBlue(v)), qAlpha(v));
    }
  }
}

void apply_muted_grey(QImage& image) {
  if (image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb v = line[x];
      const int a = qAlpha(v);
      if (a == 0) continue;
      // The luma of premultiplied channels is the straight luma times alpha;
      // the offset is a straight value, so it is premultiplied on its own.
      const double l = 0.299 * qRed(v) + 0.587 * qGreen(v) + 0.114 * qBlue(v);
      // For a = 128 and l = 64 this is 51.2 + 7.68, so 59; the clamp keeps grey within alpha.
      const int g = std::clamp(static_cast<int>(std::lround(0.8 * l + 0.06 * a)), 0, a);
      line[x] = qRgba(g, g, g, a);
    }
  }
}

void apply_blur(QImage& image, double radius) {
  if (radius <= 0 || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Three boxes of width w have the variance of a Gaussian of sigma when
  // 3 (w^2 - 1) / 12 = sigma^2; the radius is taken as two sigma.
  const double sigma = radius / 2.0;
  // Solves the formula above for w = 2r + 1. Radius 10 gives sigma 5, (sqrt(101) - 1) / 2 = 4.52
  // and so r = 5, a window of 11. The floor of 1 lets a tiny radius still blur.
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  std::vector<QRgb> scratch;
  const int w = image.width(), h = image.height();
  // Counted in pixels, since box_pass steps a QRgb pointer; a column is a line whose neighbours
  // lie one stride apart.
  const int stride = static_cast<int>(image.bytesPerLine() / 4);
  auto* bits = reinterpret_cast<QRgb*>(image.bits());
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) box_pass(bits + static_cast<qsizetype>(y) * stride, w, 1, r, scratch);
    for (int x = 0; x < w; ++x) box_pass(bits + x, h, stride, r, scratch);
  }
}

void apply_tint(QImage& image, const QColor& tint) {
  if (tint == QColor(Qt::white) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int tr = tint.red(), tg = tint.green(), tb = tint.blue(), ta = tint.alpha();
  auto mul = [](int c, int t) { return (c * t + 127) / 255; };
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb v = line[x];
      // Colour is scaled by the tint's alpha as well as its channel, because it must shrink along
      // with the pixel's own alpha.
      line[x] =
          qRgba(mul(mul(qRed(v), tr), ta), mul(mul(qGreen(v), tg), ta), mul(mul(qBlue(v), tb), ta), mul(qAlpha(v), ta));
    }
  }
}

}  // namespace zbk::rt

#include "runtime/image_scaling.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zbk::rt {

namespace {

double sinc(double x) {
  if (x == 0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

// For each output index along one axis: the first source index and the weights
// from there on, summing to one.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // count[i] weights per output, in order
  int stride = 0;
};

Taps taps_for(int src, int dst, int lobes) {
  Taps t;
  const double scale = static_cast<double>(src) / dst;
  // Shrinking widens the window so every source pixel is heard (no aliasing).
  const double stretch = std::max(1.0, scale);
  const double radius = lobes * stretch;
  t.stride = static_cast<int>(std::ceil(radius)) * 2 + 1;
  t.first.resize(dst);
  t.count.resize(dst);
  t.weights.assign(static_cast<size_t>(dst) * t.stride, 0.0f);
  for (int i = 0; i < dst; ++i) {
    const double center = (i + 0.5) * scale - 0.5;  // pixel centres line up
    const int lo = static_cast<int>(std::floor(center - radius)) + 1;
    const int hi = static_cast<int>(std::floor(center + radius));
    std::vector<double> w;
    double sum = 0;
    int first = lo;  // source indices run below 0 and past the end: edges repeat
    for (int s = lo; s <= hi; ++s) {
      const double x = (s - center) / stretch;
      if (std::abs(x) >= lobes) {
        if (w.empty()) first = s + 1;
        continue;
      }
      w.push_back(sinc(x) * sinc(x / lobes));
      sum += w.back();
    }
    if (w.empty() || sum == 0) {
      first = std::clamp(static_cast<int>(std::lround(center)), 0, src - 1);
      w.assign(1, 1.0);
      sum = 1;
    }
    t.first[i] = first;
    t.count[i] = static_cast<int>(std::min<size_t>(w.size(), t.stride));
    for (int k = 0; k < t.count[i]; ++k)
      t.weights[static_cast<size_t>(i) * t.stride + k] = static_cast<float>(w[k] / sum);
  }
  return t;
}

struct Px {
  float b, g, r, a;  // premultiplied, 0..255
};

}  // namespace

QImage lanczos_scaled(const QImage& image, QSize size, int lobes) {
  if (image.isNull() || size.isEmpty()) return QImage();
  lobes = std::max(1, lobes);
  const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int sw = src.width(), sh = src.height(), dw = size.width(), dh = size.height();
  const Taps tx = taps_for(sw, dw, lobes), ty = taps_for(sh, dh, lobes);
  // Rows first (source height by output width), then columns; edges repeat.
  std::vector<Px> mid(static_cast<size_t>(dw) * sh);
  for (int y = 0; y < sh; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < dw; ++x) {
      Px acc{0, 0, 0, 0};
      for (int k = 0; k < tx.count[x]; ++k) {
        const QRgb p = line[std::clamp(tx.first[x] + k, 0, sw - 1)];
        const float w = tx.weights[static_cast<size_t>(x) * tx.stride + k];
        acc.b += w * qBlue(p);
        acc.g += w * qGreen(p);
        acc.r += w * qRed(p);
        acc.a += w * qAlpha(p);
      }
      mid[static_cast<size_t>(y) * dw + x] = acc;
    }
  }
  QImage out(dw, dh, QImage::Format_ARGB32_Premultiplied);
  auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 255.0f))); };
  for (int y = 0; y < dh; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < dw; ++x) {
      Px acc{0, 0, 0, 0};
      for (int k = 0; k < ty.count[y]; ++k) {
        const Px& p = mid[static_cast<size_t>(std::clamp(ty.first[y] + k, 0, sh - 1)) * dw + x];
        const float w = ty.weights[static_cast<size_t>(y) * ty.stride + k];
        acc.b += w * p.b;
        acc.g += w * p.g;
        acc.r += w * p.r;
        acc.a += w * p.a;
      }
      // The window rings past the ends: keep colour within alpha (premultiplied).
      const int a = ch(acc.a);
      line[x] = qRgba(std::min(ch(acc.r), a), std::min(ch(acc.g), a), std::min(ch(acc.b), a), a);
    }
  }
  return out;
}

}  // namespace zbk::rt

#include "runtime/triangle_filler.h"

#include <algorithm>
#include <cmath>

namespace zbk::rt {

namespace {

struct Vertex {
  double x, y;
  float c[4];  // premultiplied a, r, g, b on 0..255
};

inline uint byte_mul(uint x, uint a) {
  // x is a packed ARGB pixel; every channel times a / 255, rounded as Qt does.
  uint t = (x & 0xff00ff) * a;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
  x &= 0xff00ff00;
  return x | t;
}

inline uint blend(uint src, uint dst) {
  const uint sa = src >> 24;
  if (sa == 255) return src;
  if (sa == 0 && src == 0) return dst;
  return src + byte_mul(dst, 255 - sa);
}

inline uint pack(float a, float r, float g, float b) {
  auto ch = [](float v) { return static_cast<uint>(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
  const uint ia = ch(a);
  const uint ir = std::min(ch(r), ia), ig = std::min(ch(g), ia), ib = std::min(ch(b), ia);
  return (ia << 24) | (ir << 16) | (ig << 8) | ib;
}

struct Target {
  uchar* bits;
  qsizetype stride;
  uint* line(int y) const { return reinterpret_cast<uint*>(bits + y * stride); }
};

// Rounding and ceiling without a library call: this runs once a row.
inline int round_int(double v) {
  return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}
inline int ceil_int(double v) {
  v = std::clamp(v, -1e9, 1e9);  // far off the target: any row or column outside it will do
  const int i = static_cast<int>(v);
  return i + (v > i ? 1 : 0);
}

inline int channel(int fixed) {
  const int v = fixed >> 16;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

void fill_one(const Target& target, const QRect& clip, Vertex v0, Vertex v1, Vertex v2, bool opaque_target) {
  const double area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
  if (!(std::abs(area) > 1e-12)) return;
  // Colour planes: c(x, y) = c0 + dx * (x - x0) + dy * (y - y0).
  float dcdx[4], dcdy[4];
  bool flat = true;
  for (int k = 0; k < 4; ++k) {
    const double d1 = v1.c[k] - v0.c[k], d2 = v2.c[k] - v0.c[k];
    dcdx[k] = static_cast<float>((d1 * (v2.y - v0.y) - d2 * (v1.y - v0.y)) / area);
    dcdy[k] = static_cast<float>((d2 * (v1.x - v0.x) - d1 * (v2.x - v0.x)) / area);
    flat = flat && d1 == 0 && d2 == 0;
  }
  const Vertex origin = v0;
  // Top to bottom: a, b, c.
  if (v1.y < v0.y) std::swap(v0, v1);
  if (v2.y < v0.y) std::swap(v0, v2);
  if (v2.y < v1.y) std::swap(v1, v2);
  const Vertex &a = v0, &b = v1, &c = v2;
  if (c.y == a.y) return;
  // Is b left of the long edge a-c? Then the short edges bound the left side.
  const bool mid_left = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0;
  const double slope_ac = (c.x - a.x) / (c.y - a.y);
  const double slope_ab = b.y > a.y ? (b.x - a.x) / (b.y - a.y) : 0.0;
  const double slope_bc = c.y > b.y ? (c.x - b.x) / (c.y - b.y) : 0.0;
  const int y_first = std::max(clip.top(), ceil_int(a.y - 0.5));
  const int y_end = std::min(clip.bottom() + 1, ceil_int(c.y - 0.5));
  const uint flat_color = flat ? pack(origin.c[0], origin.c[1], origin.c[2], origin.c[3]) : 0;
  const uint alpha_fill = opaque_target ? 0xff000000u : 0u;
  // 16.16 fixed point colour steps along a row and from row to row.
  int step[4];
  for (int k = 0; k < 4; ++k) step[k] = round_int(dcdx[k] * 65536.0);
  for (int y = y_first; y < y_end; ++y) {
    const double yc = y + 0.5;
    const double x_long = a.x + (yc - a.y) * slope_ac;
    const double x_short = yc < b.y ? a.x + (yc - a.y) * slope_ab : b.x + (yc - b.y) * slope_bc;
    const double xl = mid_left ? x_short : x_long, xr = mid_left ? x_long : x_short;
    const int x_first = std::max(clip.left(), ceil_int(xl - 0.5));
    const int x_end = std::min(clip.right() + 1, ceil_int(xr - 0.5));
    if (x_first >= x_end) continue;
    uint* line = target.line(y);
    if (flat) {
      if ((flat_color >> 24) == 255) {
        std::fill(line + x_first, line + x_end, flat_color);
      } else {
        for (int x = x_first; x < x_end; ++x) line[x] = blend(flat_color, line[x]) | alpha_fill;
      }
      continue;
    }
    const double fx = x_first + 0.5 - origin.x, fy = yc - origin.y;
    int col[4];
    for (int k = 0; k < 4; ++k) col[k] = round_int((origin.c[k] + dcdx[k] * fx + dcdy[k] * fy + 0.5) * 65536.0);
    for (int x = x_first; x < x_end; ++x) {
      const uint al = static_cast<uint>(channel(col[0]));
      const uint r = std::min<uint>(static_cast<uint>(channel(col[1])), al);
      const uint g = std::min<uint>(static_cast<uint>(channel(col[2])), al);
      const uint bl = std::min<uint>(static_cast<uint>(channel(col[3])), al);
      line[x] = blend((al << 24) | (r << 16) | (g << 8) | bl, line[x]) | alpha_fill;
      for (int k = 0; k < 4; ++k) col[k] += step[k];
    }
  }
}

}  // namespace

void TriangleFiller::fill(QImage& target, const QRect& clip_in, const std::vector<QPointF>& points,
                          const std::vector<QRgb>& colors, const std::vector<int>& indices) {
  if (colors.empty() || points.size() < 3) return;
  const QRect clip = clip_in.intersected(target.rect());
  if (clip.isEmpty()) return;
  const bool opaque_target = target.format() == QImage::Format_RGB32;
  // The painter draws into the same bits: reach them without detaching the image.
  const Target bits{const_cast<uchar*>(target.constBits()), target.bytesPerLine()};
  auto vertex = [&](size_t i) {
    const QRgb col = colors[std::min(i, colors.size() - 1)];
    return Vertex{points[i].x(),
                  points[i].y(),
                  {static_cast<float>(qAlpha(col)), static_cast<float>(qRed(col)), static_cast<float>(qGreen(col)),
                   static_cast<float>(qBlue(col))}};
  };
  if (indices.empty()) {
    for (size_t t = 0; t + 2 < points.size(); t += 3)
      fill_one(bits, clip, vertex(t), vertex(t + 1), vertex(t + 2), opaque_target);
    return;
  }
  const auto n = static_cast<int>(points.size());
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const int i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= n || i1 >= n || i2 >= n) continue;  // a bad index drops its triangle
    fill_one(bits, clip, vertex(i0), vertex(i1), vertex(i2), opaque_target);
  }
}

}  // namespace zbk::rt

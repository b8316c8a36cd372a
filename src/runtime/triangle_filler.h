#pragma once
// A span filler for triangles with one colour per vertex, interpolated: rows of
// pixel centres between the edges, the colour stepped along each row. A pixel
// centre on an edge shared by two triangles is filled by exactly one of them (the
// triangle it is left of, or below on a flat edge), so meshes never double-blend.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>
#include <vector>

namespace zbk::rt {

class TriangleFiller {
 public:
  // Blends (source over) triangles given in the target's pixels into `target`
  // (ARGB32 premultiplied or RGB32), inside `clip`. `colors` are premultiplied,
  // one per point or one for all; with `indices` every three name a triangle,
  // otherwise every three points are one.
  static void fill(QImage& target, const QRect& clip, const std::vector<QPointF>& points,
                   const std::vector<QRgb>& colors, const std::vector<int>& indices);
};

}  // namespace zbk::rt

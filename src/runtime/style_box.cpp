#include "runtime/style_box.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "runtime/canvas.h"
#include "runtime/color.h"

namespace zbk::rt {

double StyleBox::content_margin(Side s) const {
  return _content[s] >= 0 ? _content[s] : default_margin(s);
}

QMarginsF StyleBox::content_margins() const {
  return QMarginsF(content_margin(SIDE_LEFT), content_margin(SIDE_TOP), content_margin(SIDE_RIGHT),
                   content_margin(SIDE_BOTTOM));
}

QSizeF StyleBox::minimum_size() const {
  return QSizeF(content_margin(SIDE_LEFT) + content_margin(SIDE_RIGHT),
                content_margin(SIDE_TOP) + content_margin(SIDE_BOTTOM));
}

namespace {

// Rounded rectangle with its own radius at each corner, the radii scaled down
// together when two of them would not fit along a side.
QPainterPath rounded(const QRectF& r, const double radius_in[4]) {
  double rad[4];
  for (int i = 0; i < 4; ++i) rad[i] = std::max(0.0, radius_in[i]);
  double f = 1.0;
  auto fit = [&](double a, double b, double side) {
    if (a + b > side && a + b > 0) f = std::min(f, side / (a + b));
  };
  fit(rad[CORNER_TOP_LEFT], rad[CORNER_TOP_RIGHT], r.width());
  fit(rad[CORNER_BOTTOM_LEFT], rad[CORNER_BOTTOM_RIGHT], r.width());
  fit(rad[CORNER_TOP_LEFT], rad[CORNER_BOTTOM_LEFT], r.height());
  fit(rad[CORNER_TOP_RIGHT], rad[CORNER_BOTTOM_RIGHT], r.height());
  for (double& v : rad) v *= f;
  QPainterPath path;
  if (r.isEmpty()) return path;
  const double tl = rad[CORNER_TOP_LEFT], tr = rad[CORNER_TOP_RIGHT];
  const double br = rad[CORNER_BOTTOM_RIGHT], bl = rad[CORNER_BOTTOM_LEFT];
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

void StyleBoxFlat::draw(Canvas& canvas, const QRectF& rect_in) const {
  const QRectF rect = rect_in.adjusted(-expand_margin[SIDE_LEFT], -expand_margin[SIDE_TOP], expand_margin[SIDE_RIGHT],
                                       expand_margin[SIDE_BOTTOM]);
  if (rect.width() <= 0 || rect.height() <= 0) return;
  if (shadow_size > 0 && shadow_color.alphaF() > 0) {
    // Layers that grow outwards, each faint, so the shadow fades to nothing at its
    // edge and reaches the colour's alpha under the box.
    const int steps = std::clamp(static_cast<int>(std::ceil(shadow_size)), 1, 16);
    const double layer_alpha = 1.0 - std::pow(1.0 - shadow_color.alphaF(), 1.0 / steps);
    const QColor layer = with_alpha(shadow_color, layer_alpha);
    for (int i = 0; i < steps; ++i) {
      const double grow = shadow_size * (1.0 - static_cast<double>(i) / steps);
      double radii[4];
      for (int c = 0; c < 4; ++c) radii[c] = corner_radius[c] + grow;
      canvas.fill_path(rounded(rect.translated(shadow_offset).adjusted(-grow, -grow, grow, grow), radii), layer, true);
    }
  }
  const bool bordered = std::any_of(std::begin(border_width), std::end(border_width), [](double w) { return w > 0; });
  const QPainterPath outer = rounded(rect, corner_radius);
  if (!bordered) {
    if (draw_center) canvas.fill_path(outer, bg_color, anti_aliased);
    return;
  }
  const QRectF inner_rect = rect.adjusted(border_width[SIDE_LEFT], border_width[SIDE_TOP], -border_width[SIDE_RIGHT],
                                          -border_width[SIDE_BOTTOM]);
  double inner_radius[4] = {
      std::max(0.0, corner_radius[CORNER_TOP_LEFT] - std::max(border_width[SIDE_LEFT], border_width[SIDE_TOP])),
      std::max(0.0, corner_radius[CORNER_TOP_RIGHT] - std::max(border_width[SIDE_RIGHT], border_width[SIDE_TOP])),
      std::max(0.0, corner_radius[CORNER_BOTTOM_RIGHT] - std::max(border_width[SIDE_RIGHT], border_width[SIDE_BOTTOM])),
      std::max(0.0, corner_radius[CORNER_BOTTOM_LEFT] - std::max(border_width[SIDE_LEFT], border_width[SIDE_BOTTOM])),
  };
  const QPainterPath inner =
      inner_rect.width() > 0 && inner_rect.height() > 0 ? rounded(inner_rect, inner_radius) : QPainterPath();
  if (draw_center && !inner.isEmpty()) canvas.fill_path(inner, bg_color, anti_aliased);
  canvas.fill_path(inner.isEmpty() ? outer : outer.subtracted(inner), border_color, anti_aliased);
}

void StyleBoxTexture::draw(Canvas& canvas, const QRectF& rect_in) const {
  if (texture.isNull()) return;
  const QRectF rect = rect_in.adjusted(-expand_margin[SIDE_LEFT], -expand_margin[SIDE_TOP], expand_margin[SIDE_RIGHT],
                                       expand_margin[SIDE_BOTTOM]);
  const QRectF src = region.isEmpty() ? QRectF(QPointF(0, 0), texture.size()) : region;
  const double l = texture_margin[SIDE_LEFT], t = texture_margin[SIDE_TOP];
  const double r = texture_margin[SIDE_RIGHT], b = texture_margin[SIDE_BOTTOM];
  // Columns and rows in the texture and on screen: margins keep their size.
  const double sx[4] = {src.left(), src.left() + l, src.right() - r, src.right()};
  const double sy[4] = {src.top(), src.top() + t, src.bottom() - b, src.bottom()};
  const double dx[4] = {rect.left(), rect.left() + l, rect.right() - r, rect.right()};
  const double dy[4] = {rect.top(), rect.top() + t, rect.bottom() - b, rect.bottom()};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1 && !draw_center) continue;
      const QRectF s(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
      const QRectF d(QPointF(dx[col], dy[row]), QPointF(dx[col + 1], dy[row + 1]));
      if (s.width() <= 0 || s.height() <= 0 || d.width() <= 0 || d.height() <= 0) continue;
      const bool tile_x = col == 1 && axis_h == AxisMode::TILE;
      const bool tile_y = row == 1 && axis_v == AxisMode::TILE;
      if (!tile_x && !tile_y) {
        canvas.draw_texture_rect_region(texture, d, s, modulate);
        continue;
      }
      // Tiled pieces repeat at the texture's own size along the tiled axis.
      const double step_x = tile_x ? s.width() : d.width();
      const double step_y = tile_y ? s.height() : d.height();
      for (double y = d.top(); y < d.bottom() - 1e-6; y += step_y) {
        for (double x = d.left(); x < d.right() - 1e-6; x += step_x) {
          const double w = std::min(step_x, d.right() - x), h = std::min(step_y, d.bottom() - y);
          const QRectF piece_src(s.left(), s.top(), tile_x ? w : s.width(), tile_y ? h : s.height());
          canvas.draw_texture_rect_region(texture, QRectF(x, y, w, h), piece_src, modulate);
        }
      }
    }
  }
}

}  // namespace zbk::rt

/*
 * Draws a texture as a grid of three by three cells: four cut lines per axis on the texture pair
 * up with four on screen, and a cell is drawn either stretched in one call or as a run of tiles.
 * The box is grown by expand_margin before it is cut. A null texture draws nothing.
 */
#include "runtime/style_box_texture.h"

#include <algorithm>

#include "runtime/canvas.h"

namespace zbk::rt {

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
  // With side margins of 10, a source 30 wide cuts at 0, 10, 20, 30 and a box 100 wide at 0, 10,
  // 90, 100, so the middle column alone scales, from 10 to 80.
  const double dx[4] = {rect.left(), rect.left() + l, rect.right() - r, rect.right()};
  const double dy[4] = {rect.top(), rect.top() + t, rect.bottom() - b, rect.bottom()};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1 && !draw_center) continue;
      const QRectF s(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
      const QRectF d(QPointF(dx[col], dy[row]), QPointF(dx[col + 1], dy[row + 1]));
      // A zero margin leaves empty cells, skipped here. This also keeps the tile steps below above
      // zero, without which their loops would not end.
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
      // The tolerance keeps rounding in the sums from adding a sliver of a tile at the far edge.
      for (double y = d.top(); y < d.bottom() - 1e-6; y += step_y) {
        for (double x = d.left(); x < d.right() - 1e-6; x += step_x) {
          const double w = std::min(step_x, d.right() - x), h = std::min(step_y, d.bottom() - y);
          // The last tile is cropped, not squeezed: 25 on screen with a step of 10 gives pieces of
          // 10, 10 and 5.
          const QRectF piece_src(s.left(), s.top(), tile_x ? w : s.width(), tile_y ? h : s.height());
          canvas.draw_texture_rect_region(texture, QRectF(x, y, w, h), piece_src, modulate);
        }
      }
    }
  }
}

}  // namespace zbk::rt

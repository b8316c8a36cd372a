/*
 * Paints a rounded box from back to front: a layered shadow, the centre, then the border as a
 * ring. The outlines all come from one path builder, which shrinks radii that do not fit. The
 * centre fills only the area inside the border, so the two colours are not stacked.
 */
#include "runtime/style_box_flat.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "runtime/canvas.h"
#include "runtime/color.h"

namespace zbk::rt {

namespace {

// Rounded rectangle with its own radius at each corner, the radii scaled down
// together when two of them would not fit along a side.
QPainterPath rounded(const QRectF& r, const double radius_in[4]) {
  double rad[4];
  for (int i = 0; i < 4; ++i) rad[i] = std::max(0.0, radius_in[i]);
  double f = 1.0;
  auto fit = [&](double a, double b, double side) {
    // One factor serves all four corners, which keeps their proportions. Radii of 80 and 40 on a
    // side of 100 give 100 / 120, so they become about 66.7 and 33.3.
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
  // The path runs clockwise from the end of the top left corner. Qt counts arc angles
  // counterclockwise, hence the sweeps of -90. A radius of 0 skips its arc and leaves a square
  // corner.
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
  // Expand margins enlarge the painted area beyond the given rectangle.
  const QRectF rect = rect_in.adjusted(-expand_margin[SIDE_LEFT], -expand_margin[SIDE_TOP], expand_margin[SIDE_RIGHT],
                                       expand_margin[SIDE_BOTTOM]);
  if (rect.width() <= 0 || rect.height() <= 0) return;
  if (shadow_size > 0 && shadow_color.alphaF() > 0) {
    // Layers that grow outwards, each faint, so the shadow fades to nothing at its
    // edge and reaches the colour's alpha under the box.
    const int steps = std::clamp(static_cast<int>(std::ceil(shadow_size)), 1, 16);
    // Stacked layers multiply what they let through, so each takes the matching root. For alpha
    // 0.5 in 4 steps a layer gets about 0.159, and 0.841 to the fourth power leaves 0.5.
    const double layer_alpha = 1.0 - std::pow(1.0 - shadow_color.alphaF(), 1.0 / steps);
    const QColor layer = with_alpha(shadow_color, layer_alpha);
    // Without a centre the shadow is a ring: what the box frames stays as it is.
    const QRectF under = rect.translated(shadow_offset);
    const QPainterPath hollow = draw_center ? QPainterPath() : rounded(under, corner_radius);
    for (int i = 0; i < steps; ++i) {
      // The largest layer comes first: a size of 8 grows by 8, 7 and so on down to 1.
      const double grow = shadow_size * (1.0 - static_cast<double>(i) / steps);
      double radii[4];
      // Radii grow with the rectangle, so even a square box gets a shadow with rounded corners.
      for (int c = 0; c < 4; ++c) radii[c] = corner_radius[c] + grow;
      const QPainterPath layer_path = rounded(under.adjusted(-grow, -grow, grow, grow), radii);
      canvas.fill_path(draw_center ? layer_path : layer_path.subtracted(hollow), layer, true);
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
  // The thicker of the two adjoining borders is taken off each radius: 10 with borders of 4 and 6
  // leaves 4. A border at least as thick as the radius gives a square inner corner.
  double inner_radius[4] = {
      std::max(0.0, corner_radius[CORNER_TOP_LEFT] - std::max(border_width[SIDE_LEFT], border_width[SIDE_TOP])),
      std::max(0.0, corner_radius[CORNER_TOP_RIGHT] - std::max(border_width[SIDE_RIGHT], border_width[SIDE_TOP])),
      std::max(0.0, corner_radius[CORNER_BOTTOM_RIGHT] - std::max(border_width[SIDE_RIGHT], border_width[SIDE_BOTTOM])),
      std::max(0.0, corner_radius[CORNER_BOTTOM_LEFT] - std::max(border_width[SIDE_LEFT], border_width[SIDE_BOTTOM])),
  };
  const QPainterPath inner =
      inner_rect.width() > 0 && inner_rect.height() > 0 ? rounded(inner_rect, inner_radius) : QPainterPath();
  if (draw_center && !inner.isEmpty()) canvas.fill_path(inner, bg_color, anti_aliased);
  // When the borders meet and leave no inside, the whole outer shape takes the border colour and
  // no centre is painted.
  canvas.fill_path(inner.isEmpty() ? outer : outer.subtracted(inner), border_color, anti_aliased);
}

}  // namespace zbk::rt

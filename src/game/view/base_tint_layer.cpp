/*
 * Keeps a list of discs and paints it through a BoardPen in list order, so where two overlap the
 * later disc lies on top.
 */
#include "game/view/base_tint_layer.h"

#include "game/view/board_pen.h"

namespace zbk {

BaseTintLayer::BaseTintLayer() {
  set_name(QStringLiteral("BaseTintLayer"));
  set_meta(QStringLiteral("visual_decoration"), true);
}

void BaseTintLayer::set_discs(std::vector<TintedBase> discs) {
  _discs = std::move(discs);
  queue_redraw();
}

void BaseTintLayer::draw(rt::Canvas& canvas) {
  BoardPen pen(*this, canvas);
  pen.begin();
  for (const TintedBase& d : _discs) pen.fill_circle(d.centre, d.radius, d.color);
}

}  // namespace zbk

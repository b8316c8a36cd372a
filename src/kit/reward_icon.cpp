/*
 * Paints one reward picture, choosing the painter by kind on every draw. Coin and gem return early
 * because they need no catalogue. An item looks up its record, then its preview, and falls through
 * to the palette when either is missing. The constructor ties redraws to the store's asset signal,
 * so a thumbnail requested in one draw can appear in a later one.
 */
#include "kit/reward_icon.h"

#include <algorithm>

#include "kit/icons.h"
#include "kit/reward_chip.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "services/remote_content.h"

namespace zbk::ui {

RewardIcon::RewardIcon(Kind kind, double side, const QString& item_id, RemoteContent* content)
    : _kind(kind), _item_id(item_id), _content(content ? content : RemoteContent::instance()) {
  set_custom_minimum_size(QSizeF(side, side));
  set_size_flags_vertical(SIZE_SHRINK_CENTER);
  set_mouse_filter(MouseFilter::IGNORE);
  // Coin and gem never read the store, so they skip the connection and its needless redraws.
  if (_kind == Kind::ITEM && _content)
    connect(_content, &RemoteContent::asset_ready, this, [this](const QString&) { queue_redraw(); });
}

void RewardIcon::draw_gem(rt::Canvas& canvas, QPointF c, double s, const QColor& color) {
  // With c at (0, 0) and s = 100 the flat top lies at y -30 from x -22 to 22, the widest line at y
  // -8 from x -44 to 44, and the tip at y 42.
  const double top = c.y() - 0.3 * s, mid = c.y() - 0.08 * s, bottom = c.y() + 0.42 * s;
  const QPointF tl(c.x() - 0.22 * s, top), tr(c.x() + 0.22 * s, top);
  const QPointF ml(c.x() - 0.44 * s, mid), mr(c.x() + 0.44 * s, mid), mc(c.x(), mid), b(c.x(), bottom);
  // The whole outline is filled before the facets, so a gap between two facets shows the gem's own
  // colour.
  canvas.draw_colored_polygon({tl, tr, mr, b, ml}, color);
  canvas.draw_colored_polygon({tl, tr, mc}, rt::lightened(color, 0.55));
  canvas.draw_colored_polygon({tl, mc, ml}, rt::lightened(color, 0.25));
  canvas.draw_colored_polygon({tr, mr, mc}, rt::darkened(color, 0.2));
  canvas.draw_colored_polygon({ml, mc, b}, color);
  canvas.draw_colored_polygon({mc, mr, b}, rt::darkened(color, 0.3));
  canvas.draw_polyline({tl, tr, mr, b, ml}, rt::darkened(color, 0.6), std::max(1.5, 0.05 * s), true, true);
}

void RewardIcon::draw(rt::Canvas& canvas) {
  const QSizeF s = size();
  const double side = std::min(s.width(), s.height());
  const QPointF c(s.width() / 2, s.height() / 2);
  _drew_preview = false;
  if (_kind == Kind::COIN) {
    Icons::draw(*this, canvas, QStringLiteral("coin"), c, side * 0.9, RewardChip::COIN_COLOR);
    return;
  }
  if (_kind == Kind::GEM) {
    draw_gem(canvas, c, side * 0.9, RewardChip::GEM_COLOR);
    return;
  }
  const QJsonObject item = _content ? _content->get_item(_item_id) : QJsonObject();
  if (!item.isEmpty()) {
    if (const auto ref = RemoteContent::preview_ref(item)) {
      const rt::Texture t = _content->load_preview(*ref);
      if (!t.is_null() && t.width() > 0 && t.height() > 0) {
        // Fitted whole inside the square.
        const double k = side / std::max(t.width(), t.height());
        // A 200 by 100 picture in a square of 50 gets k = 0.25 and is drawn 50 by 25.
        const QSizeF d(t.width() * k, t.height() * k);
        canvas.draw_texture_rect(t.image(), QRectF(c - QPointF(d.width() / 2, d.height() / 2), d));
        _drew_preview = true;
        return;
      }
    }
    // `_content` cannot be null here, since a non-empty item comes only from it.
    _content->download_thumbnail(item);
  }
  Icons::draw(*this, canvas, QStringLiteral("palette"), c, side * 0.7, RewardChip::ITEM_COLOR);
}

}  // namespace zbk::ui

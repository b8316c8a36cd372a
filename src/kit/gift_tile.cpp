/*
 * Paints a gift card from its stored id, name and price, and turns a button press into a signal
 * carrying the id. While in the tree it listens for arriving art and redraws, so a card first
 * painted with a substitute picks up its catalogue picture later. Whether the player can pay
 * affects only the painting: a press is reported either way.
 */
#include "kit/gift_tile.h"

#include <algorithm>

#include "runtime/canvas.h"
#include "runtime/color.h"
#include "kit/remote_art.h"
#include "kit/asset_warmup.h"
#include "kit/gift_art.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"

namespace zbk::ui {

namespace {
const QString GIFT = QString::fromLatin1(GiftArt::CATEGORY);
constexpr int NAME_SIZE = 20;
constexpr int PRICE_SIZE = 22;
}  // namespace

GiftTile::GiftTile(const QString& id, const QString& name, int64_t price, bool can_pay)
    : gift_id(id), gift_name(name), cost(price), affordable(can_pay) {
  set_custom_minimum_size(QSizeF(MIN_WIDTH, MIN_HEIGHT));
  set_mouse_filter(MouseFilter::STOP);
  QObject::connect(this, &BaseButton::pressed, this, [this] { emit picked(gift_id); });
  // The fill colour depends on the held state, so both edges of a press need a redraw.
  QObject::connect(this, &BaseButton::button_down, this, [this] { queue_redraw(); });
  QObject::connect(this, &BaseButton::button_up, this, [this] { queue_redraw(); });
}

void GiftTile::enter_tree() {
  BaseButton::enter_tree();
  RemoteArt* art = RemoteArt::instance();
  if (!art) return;
  const QJsonObject item = art->item(gift_id, GIFT);
  if (!item.isEmpty()) AssetWarmup::prepare(AssetWarmup::asset(item, QStringLiteral("main")), AssetWarmup::GIFT_EDGE);
  // The handler ignores which asset arrived, so any arrival redraws the tile. The test on `_ready`
  // prevents a second connection.
  if (!_ready) _ready = QObject::connect(art, &RemoteArt::asset_ready, this, [this] { queue_redraw(); });
}

void GiftTile::exit_tree() {
  // Paired with `enter_tree`: a tile outside the tree gets no redraws, and the cleared handle lets
  // the next entry connect again.
  QObject::disconnect(_ready);
  _ready = {};
  BaseButton::exit_tree();
}

void GiftTile::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const QSizeF sz = size();
  const QRectF whole(QPointF(0, 0), sz);
  // The card, a little lighter while held down.
  const QColor fill = is_held() ? rt::lightened(UIKit::PANEL_LIGHT, 0.1) : UIKit::PANEL_LIGHT;
  pen.box(*UIKit::box(fill, RADIUS, rt::rgba(1, 1, 1, 0.1), 2), whole);
  // The art: the catalogue still when there is one, else the gift drawn still.
  const QPointF c = art_center();
  const double r = art_radius();
  const QJsonObject item = AssetWarmup::displayed_item(*this, gift_id, GIFT);
  const QRectF square(c - QPointF(r, r), QSizeF(2 * r, 2 * r));
  // The final `false` turns off catalogue animation, so a grid full of tiles stays still.
  if (!AssetWarmup::thumbnail(*this, canvas, item, square)) GiftArt::draw(*this, canvas, gift_id, c, r, false);
  // The name, centred across the tile.
  pen.text(UIKit::bold_font(), QPointF(0, 0.74 * sz.height()), gift_name, rt::HAlign::CENTER, sz.width(), NAME_SIZE,
           UIKit::TEXT);
  // The price line: the coin, then the price, centred together.
  const QString price = QString::number(cost);
  const double baseline = price_baseline();
  const double tw = rt::Canvas::string_size(UIKit::bold_font(), price, PRICE_SIZE).width();
  // The 32 is the space kept for the coin before the digits. On a tile 160 wide with a price 48
  // wide, the line starts at 40, the coin is centred at 53 and the digits run from 72 to 120.
  const double start = sz.width() / 2 - (tw + 32) / 2;
  Icons::draw(*this, canvas, QStringLiteral("coin"), QPointF(start + 13, baseline - 7), 30, UIKit::GOLD);
  pen.text(UIKit::bold_font(), QPointF(start + 32, baseline), price, rt::HAlign::LEFT, -1, PRICE_SIZE,
           affordable ? UIKit::GOLD : UIKit::RED);
  // Painted last so that the veil dims the art, name and price together.
  if (!affordable) pen.box(*UIKit::box(rt::rgba(0, 0, 0, 0.35), RADIUS), whole);
}

}  // namespace zbk::ui

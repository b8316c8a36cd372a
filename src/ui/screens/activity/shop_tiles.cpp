/*
 * Draws and drives two pressable shop pieces, an item tile and a kit card. The tile repaints on
 * demand, when it is pressed or released or when the content service signals a change, whereas the
 * kit card repaints on each frame because its badge pulses. Both connect to the content service on
 * entering the tree and disconnect on leaving it. Prices and footers arrive as finished strings,
 * while names and contents are read from the JSON record at draw time. A full-size kit card also
 * times how long it has been in view and reports that once through a callback.
 */
#include "ui/screens/activity/shop_tiles.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "kit/icons.h"
#include "kit/lobby_style.h"
#include "kit/premium.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "services/i18n.h"
#include "services/remote_content.h"

namespace zbk::ui {

namespace {

constexpr double RADIUS = 22;
const QColor GOLD_RIM(0xd9, 0xa4, 0x41);
const QColor GOLD_RIM_LIT(0xff, 0xd5, 0x7a);
const QColor WELL(0x14, 0x10, 0x24, 0xe0);
const QColor TILE_FILL(0x2b, 0x22, 0x4e);
const QColor KIT_BLUE(0x1d, 0x3f, 0x8a);
const QColor LIGHT_BLUE(0x8f, 0xd3, 0xff);

// Without an I18n instance the text passes through unchanged, so the names still appear.
QString translated(const QString& text) {
  const I18n* i18n = I18n::instance();
  return i18n ? i18n->t(text) : text;
}

// The preview image of a catalogue record or asset reference; null while missing.
QImage image_of(RemoteContent* content, const std::optional<QJsonObject>& ref) {
  // A missing service, no reference and an empty reference all end in a null image, which both
  // draw methods answer with an icon.
  if (!content || !ref || ref->isEmpty()) return {};
  return content->load_preview(*ref).image();
}

// Scales by the smaller ratio, up or down, and centres the result. The size check also keeps the
// divisions below from meeting a zero.
void draw_fitted(WrappedPen& pen, const QImage& img, const QRectF& area) {
  if (img.isNull() || img.width() <= 0 || img.height() <= 0) return;
  const double k = std::min(area.width() / img.width(), area.height() / img.height());
  const QSizeF s(img.width() * k, img.height() * k);
  const QRectF r(area.center() - QPointF(s.width() / 2, s.height() / 2), s);
  pen.image_region(img, r, QRectF(0, 0, img.width(), img.height()));
}

}  // namespace

// --- ShopTile --------------------------------------------------------------

ShopTile::ShopTile(const QJsonObject& record, RemoteContent* c) : item(record), content(c) {
  set_custom_minimum_size(QSizeF(MIN_WIDTH, MIN_HEIGHT));
  set_mouse_filter(MouseFilter::STOP);
  set_focus_mode(FocusMode::ALL);
  set_name(QStringLiteral("ShopTile"));
  // The held look is worked out in draw, and the tile has no per-frame process, so press and
  // release must each ask for a repaint.
  QObject::connect(this, &BaseButton::button_down, this, [this] { queue_redraw(); });
  QObject::connect(this, &BaseButton::button_up, this, [this] { queue_redraw(); });
}

// Upper case is applied after translation, so the lookup sees the text as the record has it. The
// same string is measured, drawn and returned as the caption.
QString ShopTile::name_text() const {
  return translated(RemoteContent::text(item.value(QStringLiteral("name")))).toUpper();
}

// Steps down one size at a time until the text fits with 10 to spare on each side. On a tile 180
// wide the limit is 160. At size 12 the loop stops even if the name is still too wide.
int ShopTile::name_size(const QString& text, double width) {
  int size = NAME_SIZE;
  while (size > NAME_MIN_SIZE && rt::Canvas::string_size(UIKit::bold_font(), text, size).width() > width - 20) --size;
  return size;
}

void ShopTile::enter_tree() {
  BaseButton::enter_tree();
  // The handle check prevents a second pair of connections, which would queue every repaint twice.
  // Content has to be set before the tile enters the tree for the signals to be heard.
  if (content && !_ready) {
    _ready = QObject::connect(content, &RemoteContent::asset_ready, this, [this] { queue_redraw(); });
    _inventory = QObject::connect(content, &RemoteContent::inventory_changed, this, [this] { queue_redraw(); });
  }
}

void ShopTile::exit_tree() {
  QObject::disconnect(_ready);
  QObject::disconnect(_inventory);
  // Cleared handles let the next enter_tree connect again.
  _ready = {};
  _inventory = {};
  BaseButton::exit_tree();
}

void ShopTile::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const QSizeF sz = size();
  const QRectF whole(QPointF(0, 0), sz);
  const bool lit = !disabled() && (is_hovered() || is_held());
  pen.box(*UIKit::box(lit ? rt::lightened(TILE_FILL, 0.08) : TILE_FILL, RADIUS, lit ? GOLD_RIM_LIT : GOLD_RIM, 3),
          whole);
  // The focus ring lies 4 outside the tile's own bounds, so the surroundings need that much room.
  if (has_focus()) pen.box(*UIKit::box(Qt::transparent, RADIUS + 3, Qt::white, 2), whole.adjusted(-4, -4, 4, 4));
  // The name, shrunk to the tile's width.
  const QString name = name_text();
  // The size found here also positions the art below, so a long name in small type leaves more
  // height for the picture.
  const int ns = name_size(name, sz.width());
  pen.text(UIKit::bold_font(), QPointF(0, 16 + ns), name, rt::HAlign::CENTER, sz.width(), ns, LobbyStyle::CREAM);
  // The preview, aspect kept, between the name and the price well.
  const double well_h = 46;
  // The name size cancels out at the lower edge: the art always ends 4 above the price well. At
  // 180 × 242 with size 22 it covers y 52 to 182, and the well starts at 186.
  const QRectF art(14, 30 + ns, sz.width() - 28, sz.height() - well_h - 44 - ns);
  const QImage img = image_of(content, RemoteContent::preview_ref(item));
  if (!img.isNull()) {
    draw_fitted(pen, img, art);
  } else {
    Icons::draw(*this, canvas, QStringLiteral("palette"), art.center(), std::min(art.width(), art.height()) * 0.5,
                UIKit::GOLD);
  }
  // The price well.
  const QRectF well(10, sz.height() - well_h - 10, sz.width() - 20, well_h);
  pen.box(*UIKit::box(WELL, 14), well);
  pen.fitted_text(UIKit::bold_font(), QPointF(well.left(), well.center().y() + 8), price_line, rt::HAlign::CENTER,
                  well.width(), 22, UIKit::GOLD);
}

// --- BundleCard ------------------------------------------------------------

BundleCard::BundleCard(const QJsonObject& e, bool small, RemoteContent* c) : event(e), compact(small), content(c) {
  // The minimum height is chosen only here. Changing compact afterwards alters what is drawn and
  // timed, but not the space reserved.
  set_custom_minimum_size(QSizeF(0, compact ? COMPACT_HEIGHT : FULL_HEIGHT));
  set_mouse_filter(MouseFilter::STOP);
  set_name(QStringLiteral("BundleCard"));
  set_process(true);
}

QString BundleCard::name_text() const {
  return translated(RemoteContent::text(event.value(QStringLiteral("name"))));
}

// An entry may be an object with a name or a plain string. Items come first, then coins, then
// gems, so the cut at MAX_LINES drops from the end: three items with coins and gems make five
// lines, and the gems line is left out. Amounts of zero or less add no line.
QStringList BundleCard::lines_of(const QJsonObject& e) {
  const QJsonObject bundle = json::obj(e, QStringLiteral("bundle"));
  QStringList out;
  for (const QJsonValue& v : json::arr(bundle, QStringLiteral("items"))) {
    const QString name = v.isObject() ? RemoteContent::text(v.toObject().value(QStringLiteral("name"))) : v.toString();
    out << QStringLiteral("• ") + name;
  }
  const int64_t coins = json::i64(bundle, QStringLiteral("coins"));
  const int64_t gems = json::i64(bundle, QStringLiteral("gems"));
  if (coins > 0) out << QStringLiteral("• %1 moedas").arg(EconomyRulesConfig::format_coins(coins));
  if (gems > 0) out << QStringLiteral("• %1 gemas").arg(EconomyRulesConfig::format_coins(gems));
  return out.mid(0, MAX_LINES);
}

void BundleCard::enter_tree() {
  BaseButton::enter_tree();
  if (content && !_ready)
    _ready = QObject::connect(content, &RemoteContent::asset_ready, this, [this] { queue_redraw(); });
}

void BundleCard::exit_tree() {
  QObject::disconnect(_ready);
  _ready = {};
  BaseButton::exit_tree();
}

bool BundleCard::_visible_in_scroll() const {
  // Two conditions are needed: the card and its parents must be shown, and the card must lie in
  // the visible part of its scrolling list.
  return is_visible_in_tree() && TouchScroll::visible_in_scroll(this);
}

void BundleCard::process(double dt) {
  _clock += dt;
  queue_redraw();
  // The clock and the repaint come before this return because the badge pulses on compact cards
  // too, while only full cards are timed. Time in view adds up across visits and is not reset on
  // scrolling away.
  if (compact || seen_marked || !_visible_in_scroll()) return;
  visible_s += dt;
  if (visible_s > SEEN_AFTER_S) {
    // Set before the callback and regardless of whether there is one, so a callback assigned after
    // this moment is not called for the time already counted.
    seen_marked = true;
    if (on_seen) on_seen(event);
  }
}

void BundleCard::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const QSizeF sz = size();
  const QRectF whole(QPointF(0, 0), sz);
  const bool material = Premium::enabled();
  pen.box(*UIKit::box(KIT_BLUE, RADIUS, GOLD_RIM, 3, material ? 6 : 0), whole);
  const QJsonObject bundle = json::obj(event, QStringLiteral("bundle"));
  // The art, square, fitted to the height less 40.
  const double side = std::max(0.0, sz.height() - 40);
  const QRectF art(20, 20, side, side);
  const QJsonObject art_ref = json::obj(bundle, QStringLiteral("art"));
  const QImage img = image_of(content, art_ref.isEmpty() ? std::nullopt : std::optional<QJsonObject>(art_ref));
  if (!img.isNull()) {
    draw_fitted(pen, img, art);
  } else {
    Icons::draw(*this, canvas, QStringLiteral("star"), art.center(), side * 0.5, UIKit::GOLD);
  }
  // The name and the contents.
  const double x = art.right() + 20;
  const double w = std::max(0.0, sz.width() - x - 20);
  // The name gives up 120 of its width to leave space for the badge in the same corner.
  pen.fitted_text(UIKit::bold_font(), QPointF(x, 50), name_text(), rt::HAlign::LEFT, w - 120, 28, UIKit::GOLD);
  double y = 86;
  for (const QString& line : lines_of(event)) {
    pen.fitted_text(UIKit::body_font(), QPointF(x, y), line, rt::HAlign::LEFT, w, 20, UIKit::TEXT);
    y += 26;
  }
  // The badge, its width pulsing.
  const QString badge = RemoteContent::text(bundle.value(QStringLiteral("badge")));
  if (!badge.isEmpty()) {
    const double tw = rt::Canvas::string_size(UIKit::bold_font(), badge, 18).width() + 28;
    // The width swings 6 % either way, so a pill of 100 runs from 94 to 106. Its right edge stays
    // 14 from the card's edge and only the left one moves.
    const double pw = tw * (1.0 + 0.06 * std::sin(5.0 * _clock));
    const QRectF pill(sz.width() - pw - 14, 14, pw, 34);
    pen.box(*UIKit::box(UIKit::RED, 17), pill);
    pen.text(UIKit::bold_font(), QPointF(pill.left(), pill.center().y() + 7), badge, rt::HAlign::CENTER, pill.width(),
             18, Qt::white);
  }
  // Everything below belongs to the full card; price_line and footer_line have no effect on a
  // compact one.
  if (compact) return;
  // The price, the old price struck through, and the footer.
  const QJsonObject price = json::obj(bundle, QStringLiteral("price"));
  const bool gems = json::str(price, QStringLiteral("currency")) == QLatin1String("GEMS");
  const double py = sz.height() - 52;
  const int64_t was = json::i64(bundle, QStringLiteral("was_price"));
  // A previous price of zero or less means there is none to show.
  if (was > 0) {
    const QString old = EconomyRulesConfig::format_coins(was);
    const double ow = rt::Canvas::string_size(UIKit::body_font(), old, 18).width();
    // Placed by its measured width so that it ends 20 from the right, in line with the current
    // price. The strike line reaches 2 past it on both sides.
    pen.text(UIKit::body_font(), QPointF(sz.width() - 20 - ow, py - 30), old, rt::HAlign::LEFT, -1, 18, UIKit::MUTED);
    pen.rect(QRectF(sz.width() - 22 - ow, py - 37, ow + 4, 2), UIKit::RED);
  }
  pen.text(UIKit::bold_font(), QPointF(x, py), price_line, rt::HAlign::RIGHT, w, 28, gems ? LIGHT_BLUE : UIKit::GOLD);
  pen.fitted_text(UIKit::body_font(), QPointF(x, sz.height() - 18), footer_line, rt::HAlign::LEFT, w, 18, UIKit::MUTED);
}

}  // namespace zbk::ui

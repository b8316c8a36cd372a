/*
 * Shows the shop, the free page or the rewards page in one frame, depending on _activity_kind,
 * which must be set before the screen first enters the tree. That first entry builds the header,
 * balance line, shop tabs, page body and subscriptions once; _draw_content then clears and refills
 * the body alone. Catalogue, store and advert signals and purchase replies go through _schedule,
 * which folds them into one rebuild. Buying sends a request to the server or the store, and the
 * page reads ownership and prices again when it is rebuilt.
 */
#include "ui/screens/activity/activity_screen.h"

#include <QHash>
#include <algorithm>

#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/lobby_style.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "runtime/grid_container.h"
#include "services/app_shell.h"
#include "services/event_tracker.h"
#include "services/play_store.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/rewarded_ads.h"
#include "services/settings.h"
#include "ui/screens/activity/shop_tiles.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_ui.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

const QString GEMS = QStringLiteral("GEMS");
const QString COINS = QStringLiteral("COINS");
const QString MONEY = QStringLiteral("MONEY");
const QString BUNDLE = QStringLiteral("BUNDLE");

// Items without a "sort" value are ordered by their id. Keys compare as text, so "10" comes before
// "9".
QString sort_key(const QJsonObject& item) {
  const QString sort = json::str(item, QStringLiteral("sort"));
  return sort.isEmpty() ? json::str(item, field::ID) : sort;
}

}  // namespace

// --- Pure rules ------------------------------------------------------------

QList<ActivityScreen::Tab> ActivityScreen::tabs(bool gem_packs, bool kits) {
  // Each tab holds its caption, the value used as shop filter and catalogue category, and the
  // category name the collections screen takes. Gems and kits have no collection, so their last
  // field is empty.
  QList<Tab> out;
  if (gem_packs) out << Tab{QStringLiteral("Gemas"), GEMS, QString()};
  if (kits) out << Tab{QStringLiteral("Kits"), BUNDLE, QString()};
  out << Tab{QStringLiteral("Dados"), QStringLiteral("DICE_SKIN"), QStringLiteral("dice")}
      << Tab{QStringLiteral("Peças"), QStringLiteral("PIECE_SKIN"), QStringLiteral("piece")}
      << Tab{QStringLiteral("Tabuleiros"), QStringLiteral("BOARD_SKIN"), QStringLiteral("board")}
      << Tab{QStringLiteral("Avatares"), QStringLiteral("AVATAR"), QStringLiteral("avatar")}
      << Tab{QStringLiteral("Molduras"), QStringLiteral("PROFILE_FRAME"), QStringLiteral("frame")};
  return out;
}

// The result has to be a tab that tabs() returns for the same `kits` flag, or the row would start
// on a value it does not hold. The dice tab is there in both cases.
QString ActivityScreen::start_filter(bool kits) {
  return kits ? BUNDLE : QStringLiteral("DICE_SKIN");
}

QString ActivityScreen::balance_text(int64_t coins, int64_t gems) {
  return QString::fromUtf8(BALANCE_FORMAT)
      .arg(EconomyRulesConfig::format_coins(coins), EconomyRulesConfig::format_coins(gems));
}

int64_t ActivityScreen::kit_limit(const QJsonObject& kit) {
  // The server sells a kit without a limit once; reading it as unlimited here
  // would keep a button the server always refuses.
  const int64_t limit = json::i64(json::obj(kit, QStringLiteral("bundle")), QStringLiteral("limit"), 1);
  // A negative limit becomes 0, which kit_sold_out and the card's footer read as "no limit". So a
  // missing limit gives 1, 3 stays 3, and -2 gives 0.
  return std::max<int64_t>(0, limit);
}

bool ActivityScreen::kit_sold_out(const QJsonObject& kit, const QJsonObject& progress) {
  const int64_t limit = kit_limit(kit);
  if (limit <= 0) return false;
  // Purchases are counted in the progress record under the kit's id. With a limit of 3, two bought
  // leaves the kit on sale and three sells it out.
  const QJsonObject mine = json::obj(progress, json::str(kit, field::ID));
  return json::i64(mine, QStringLiteral("bought")) >= limit;
}

QString ActivityScreen::purchase_toast(bool ok, const QString& code) {
  if (ok) return QStringLiteral("Comprado! Já podes usar nas coleções.");
  // The table is built on the first refusal and kept. A code it does not hold gets the general
  // refusal text, so a new server code still produces a readable toast.
  static const QHash<QString, QString> texts = {
      {QStringLiteral("insufficient_gems"), QStringLiteral("Gemas insuficientes.")},
      {QStringLiteral("insufficient_coins"), QStringLiteral("Moedas insuficientes.")},
      {QStringLiteral("sold_out"), QStringLiteral("Esgotado.")},
      {QStringLiteral("already_owned"), QStringLiteral("Já tens este item.")},
  };
  return texts.value(code, QStringLiteral("Compra recusada. Verifica o saldo e a disponibilidade."));
}

// Kept apart from purchase_toast because the same code reads differently here: "already_owned"
// means everything in the kit, not one item.
QString ActivityScreen::bundle_toast(bool ok, const QString& code) {
  if (ok) return QStringLiteral("Kit comprado! Os itens já estão nas tuas coleções.");
  static const QHash<QString, QString> texts = {
      {QStringLiteral("insufficient_gems"), QStringLiteral("Gemas insuficientes.")},
      {QStringLiteral("insufficient_coins"), QStringLiteral("Moedas insuficientes.")},
      {QStringLiteral("limit_reached"), QStringLiteral("Já atingiste o limite deste kit.")},
      {QStringLiteral("already_owned"), QStringLiteral("Já tens tudo o que este kit traz.")},
      {QStringLiteral("not_available"), QStringLiteral("Este kit já não está disponível.")},
  };
  return texts.value(code, QStringLiteral("Compra recusada. Tenta outra vez."));
}

QString ActivityScreen::price_text(int64_t amount, bool gems) {
  return QStringLiteral("%1 %2").arg(EconomyRulesConfig::format_coins(amount),
                                     gems ? QStringLiteral("GEMAS") : QStringLiteral("MOEDAS"));
}

// --- Services --------------------------------------------------------------

ActivityScreen::ActivityScreen() {
  set_name(QStringLiteral("ActivityScreen"));
}

ActivityScreen::~ActivityScreen() = default;

// Takes the two keys that carried_fields writes; the names must match in both. A key that is
// absent leaves the current value alone, while one that is present but empty clears the rewards
// filter.
void ActivityScreen::take_fields(const QJsonObject& fields) {
  if (fields.contains(QStringLiteral("activity_kind")))
    set_activity_kind(fields.value(QStringLiteral("activity_kind")).toString());
  if (fields.contains(QStringLiteral("liveops_kind")))
    liveops_kind = fields.value(QStringLiteral("liveops_kind")).toString();
}

QJsonObject ActivityScreen::carried_fields() const {
  return QJsonObject{{QStringLiteral("activity_kind"), _activity_kind}, {QStringLiteral("liveops_kind"), liveops_kind}};
}

// A store set on the screen wins over the shared instance; _ads follows the same rule. Both may
// still return null, so callers test the result.
PlayStore* ActivityScreen::_store() const {
  return store ? store : PlayStore::instance();
}

RewardedAds* ActivityScreen::_ads() const {
  return ads ? ads : RewardedAds::instance();
}

// Services set in `liveops` come first, then the screen's own fill the gaps, and resolved() runs
// last on the result. The connection is taken from `services` directly, the same one that _online
// and _send use.
LiveOpsServices ActivityScreen::_liveops() const {
  LiveOpsServices s = liveops;
  const ui::ScreenServices r = resolved_services();
  if (!s.content) s.content = r.content;
  if (!s.settings) s.settings = r.settings;
  if (!s.connection) s.connection = services.connection;
  if (!s.ads) s.ads = _ads();
  return s.resolved();
}

QJsonObject ActivityScreen::_progress() const {
  RemoteContent* c = resolved_services().content;
  return c ? c->progress : QJsonObject();
}

bool ActivityScreen::_online() const {
  // A set online_check replaces the connection test entirely. Without it, a missing connection
  // counts as offline.
  if (online_check) return online_check();
  PlayerConnection* n = services.connection;
  return n && n->is_online();
}

// False without a connection, or whatever the connection's own send reports.
bool ActivityScreen::_send(const QJsonObject& m) {
  PlayerConnection* n = services.connection;
  return n && n->send(m);
}

void ActivityScreen::_toast(const QString& text, const QColor& color) {
  if (app) app->toast_in(text, color);
}

// The balance is the one kept in the settings, under "gems" or "coins". Without settings it reads
// 0, which leaves the buy button of anything with a positive price disabled.
int64_t ActivityScreen::_stored(bool gems) const {
  Settings* s = resolved_services().settings;
  if (!s) return 0;
  return json::to_i64(s->get_value(gems ? QStringLiteral("gems") : QStringLiteral("coins")), 0);
}

// --- Frame -----------------------------------------------------------------

void ActivityScreen::enter_tree() {
  ui::Screen::enter_tree();
  // The screen can enter the tree more than once; a second build would double the frame and the
  // signal connections. The base class still runs on each entry.
  if (_built) return;
  _built = true;
  _build();
}

void ActivityScreen::_build() {
  // 1.-2. Frame, backdrop and the header's title by page.
  QString title = QStringLiteral("LOJA");
  if (_activity_kind == QLatin1String("free")) {
    title = QStringLiteral("GRÁTIS");
  } else if (_activity_kind == QLatin1String("rewards")) {
    static const QHash<QString, QString> titles = {{QStringLiteral("EVENT"), QStringLiteral("EVENTOS")},
                                                   {QStringLiteral("PROMOTION"), QStringLiteral("PROMOÇÕES")},
                                                   {QStringLiteral("PASS"), QStringLiteral("PASSE")}};
    // An empty or unlisted rewards filter falls back to the general title.
    title = titles.value(liveops_kind, QStringLiteral("PRÉMIOS"));
  }
  rt::BoxContainer* column = build_frame(title);
  // 3. The balance line, where the coin and gem fly-in lands.
  auto line = UIKit::label(QString(), 24, UIKit::GOLD, UIKit::bold_font());
  line->set_name(QStringLiteral("ShopBalance"));
  line->set_auto_translate(false);
  line->set_meta(QStringLiteral("reward_target"), QStringLiteral("both"));
  _balance = column->add_child(std::move(line));
  _update_balance();
  // 4. The tab row of the shop, built once.
  if (_activity_kind == QLatin1String("shop")) {
    PlayStore* st = _store();
    RemoteContent* c = resolved_services().content;
    // Both flags are read once, and the start filter and the tab row must use the same `kits`
    // value. Later catalogue changes redraw the page body, not this row.
    const bool packs = st && !st->gem_packs().isEmpty();
    const bool kits = c && !c->active_of(BUNDLE).isEmpty();
    filter = start_filter(kits);
    QStringList captions;
    QVariantList values;
    for (const Tab& t : tabs(packs, kits)) {
      captions << t.caption;
      values << t.value;
    }
    _tab_captions = captions;
    auto row = UIKit::segmented(
        captions, values, filter,
        [this](const QVariant& v) {
          // A tab tap may redraw at once instead of scheduling: the row lies outside _page, so the
          // rebuild does not free the control whose handler is running.
          filter = v.toString();
          _draw_content();
        },
        TAB_HEIGHT);
    row->set_name(QStringLiteral("ShopTabs"));
    _tabs = column->add_child(std::move(row));
  }
  // 5. The page body and the bottom bar.
  auto page = UIKit::vbox(16);
  page->set_name(QStringLiteral("ActivityPage"));
  page->set_size_flags_vertical(SIZE_EXPAND_FILL);
  // From here on _draw_content has a body to fill; before this it stops at its null test.
  _page = column->add_child(std::move(page));
  if (rt::BoxContainer* outer = design_outer())
    ui::LobbyStyle::bottom_nav(
        this, outer, _activity_kind == QLatin1String("shop") ? QStringLiteral("Loja") : QStringLiteral("Prémios"));
  // 6. The subscriptions, the video status and the first page.
  const auto again = [this] { _schedule(); };
  // `this` is the context of each connection, so Qt drops them when the screen is destroyed.
  if (RemoteContent* c = resolved_services().content) {
    connect(c, &RemoteContent::catalog_applied, this, again);
    connect(c, &RemoteContent::inventory_changed, this, again);
  }
  // A settings change rewrites the balance line alone and causes no rebuild of the page.
  if (Settings* s = resolved_services().settings) connect(s, &Settings::changed, this, [this] { _update_balance(); });
  if (RewardedAds* a = _ads()) {
    connect(a, &RewardedAds::changed, this, again);
    connect(a, &RewardedAds::finished, this, [this](bool ok, const QString& m) { _on_ad_finished(ok, m); });
    // Refreshed only after connecting, so that a change it reports at once still reaches this
    // screen.
    a->refresh();
  }
  if (PlayStore* st = _store()) {
    connect(st, &PlayStore::changed, this, again);
    connect(st, &PlayStore::purchased, this, again);
  }
  if (PlayerConnection* n = services.connection) n->listen(this, [this](const QJsonObject& m) { _on_message(m); });
  // The first page is drawn directly, so the screen does not wait for a deferred call to show its
  // content.
  _draw_content();
}

void ActivityScreen::_update_balance() {
  if (_balance) _balance->set_text(balance_text(_stored(false), _stored(true)));
}

void ActivityScreen::_schedule() {
  // While one rebuild is waiting, further requests are dropped, since the waiting one will read
  // the newest state anyway.
  if (_refresh_pending) return;
  _refresh_pending = true;
  // At the end of the frame: several pushes rebuild once, and no tile is
  // freed inside its own tap handler.
  call_deferred([self = QPointer<ActivityScreen>(this)] {
    // The screen may be gone by then, hence the guarded pointer. A direct draw in the meantime,
    // from a tab tap for instance, clears the flag and makes this call do nothing.
    if (self && self->_refresh_pending) self->_draw_content();
  });
}

void ActivityScreen::_draw_content() {
  // Cleared before drawing, so a signal raised while the page is being built can still schedule
  // another rebuild.
  _refresh_pending = false;
  ++_draws;
  _update_balance();
  if (!_page) return;
  // queue_free does not delete at once, so the old children share the body with the new ones for a
  // moment; hiding them first takes them out of view. A child that is not a control has nothing to
  // hide.
  for (rt::Node* c : _page->children()) {
    if (auto* ctl = qobject_cast<rt::Control*>(c)) ctl->hide();
    c->queue_free();
  }
  if (_activity_kind == QLatin1String("shop"))
    _draw_shop();
  else if (_activity_kind == QLatin1String("free"))
    _draw_free();
  else if (_activity_kind == QLatin1String("rewards"))
    _draw_rewards();
}

void ActivityScreen::exit_tree() {
  ui::Screen::exit_tree();
  // Replies that arrive while the screen is out of the tree are ignored; _draw_free sets the flag
  // again.
  _free_replies = false;
}

void ActivityScreen::_on_message(const QJsonObject& m) {
  const QString type = json::str(m, field::TYPE);
  // These two types end here even when the free page is not taking replies, so they cannot reach
  // the purchase handling below.
  if (type == msg::SOCIAL_RESULT || type == msg::GIFT_CODE_RESULT) {
    if (_free_replies) _on_free_reply(m);
    return;
  }
  const bool purchase = type == msg::PURCHASE_RESULT;
  if (!purchase && type != msg::BUNDLE_RESULT) return;
  const bool ok = json::boolean(m, field::OK, false);
  const QString code = json::str(m, field::CODE);
  _toast(purchase ? purchase_toast(ok, code) : bundle_toast(ok, code), UIKit::GOLD);
  // A refusal redraws too: it may mean that stock, ownership or the limit differs from what the
  // page shows.
  _schedule();
}

void ActivityScreen::_on_ad_finished(bool ok, const QString& message) {
  // Without a message nothing is shown, whatever the result was.
  if (!message.isEmpty()) _toast(message, ok ? UIKit::GREEN : UIKit::RED);
}

// --- Shop page -------------------------------------------------------------

QJsonArray ActivityScreen::for_sale(const QString& category) const {
  RemoteContent* c = resolved_services().content;
  if (!c) return {};
  PlayStore* st = _store();
  QList<QJsonObject> list;
  for (const QJsonValue& v : c->items_of(category)) {
    const QJsonObject item = v.toObject();
    const QString obtain = json::str(item, QStringLiteral("obtain"));
    const int64_t price = json::i64(item, QStringLiteral("price"));
    // A coin or gem item needs a positive price, so one priced 0 is not sold. A money item needs a
    // product in the store, and without a store it drops out. Any other way of obtaining an item
    // keeps it off the shop.
    const bool sold =
        ((obtain == COINS || obtain == GEMS) && price > 0) ||
        (obtain == MONEY && st && !st->product_for(QStringLiteral("ITEM"), json::str(item, field::ID)).isEmpty());
    if (sold) list << item;
  }
  // The stable sort leaves items with equal keys in catalogue order, so tiles do not swap places
  // between rebuilds.
  std::stable_sort(list.begin(), list.end(),
                   [](const QJsonObject& a, const QJsonObject& b) { return sort_key(a) < sort_key(b); });
  QJsonArray out;
  for (const QJsonObject& item : list) out.append(item);
  return out;
}

// The part of for_sale the player does not own yet, in the same order. Comparing the two lists
// tells "everything owned" from "nothing sold".
QJsonArray ActivityScreen::on_sale(const QString& category) const {
  RemoteContent* c = resolved_services().content;
  QJsonArray out;
  for (const QJsonValue& v : for_sale(category)) {
    if (c && !c->is_owned(json::str(v.toObject(), field::ID))) out.append(v);
  }
  return out;
}

void ActivityScreen::_draw_shop() {
  // Bundles and gems have pages of their own; any other filter value is used as a catalogue
  // category.
  if (filter == BUNDLE) {
    _draw_kits(_page);
  } else if (filter == GEMS) {
    _draw_gems(_page);
  } else {
    _draw_items(_page);
  }
}

QString ActivityScreen::_item_price_line(const QJsonObject& item) const {
  RemoteContent* c = resolved_services().content;
  const QString id = json::str(item, field::ID);
  // Ownership is tested before the price, so an owned item reads as available however it was sold.
  if (c && c->is_owned(id)) return QStringLiteral("DISPONÍVEL");
  const QString obtain = json::str(item, QStringLiteral("obtain"));
  if (obtain == MONEY) {
    PlayStore* st = _store();
    return st ? st->price_label(st->product_for(QStringLiteral("ITEM"), id)) : QString();
  }
  return price_text(json::i64(item, QStringLiteral("price")), obtain == GEMS);
}

// The flag picks between two pairs of title and text: the player owns everything on offer, or
// there is nothing on offer yet.
void ActivityScreen::_empty_box(rt::BoxContainer* box, bool all_owned) {
  auto panel = UIKit::panel(UIKit::PANEL, 24, 28);
  panel->set_name(QStringLiteral("ShopEmpty"));
  auto col = UIKit::vbox(14);
  auto icon = UIKit::label(QStringLiteral("🪙"), 96, UIKit::GOLD, UIKit::emoji_font());
  icon->set_auto_translate(false);
  col->add_child(std::move(icon));
  col->add_child(UIKit::title(QString::fromUtf8(all_owned ? ALL_OWNED_TITLE : SOON_TITLE), 40));
  auto text = UIKit::label(QString::fromUtf8(all_owned ? ALL_OWNED_TEXT : SOON_TEXT), 22, UIKit::MUTED);
  text->set_autowrap(true);
  col->add_child(std::move(text));
  panel->add_child(std::move(col));
  box->add_child(std::move(panel));
}

void ActivityScreen::_draw_items(rt::BoxContainer* box) {
  QString category;
  // Looks up the collections name of the current filter for the offer dialog. Both flags are true
  // so that the lookup covers the full tab list, whatever is in stock.
  for (const Tab& t : tabs(true, true))
    if (t.value == filter) category = t.category;
  // 1. The hint; 2.-3. what is sold and what is still to buy.
  auto hint = UIKit::label(QString::fromUtf8(HINT), 20, UIKit::MUTED);
  hint->set_autowrap(true);
  rt::Label* hint_label = box->add_child(std::move(hint));
  const QJsonArray sold = for_sale(filter);
  const QJsonArray open = on_sale(filter);
  // 4. The empty box.
  if (open.isEmpty()) {
    // The hint has already been placed, so it is hidden rather than left out. Four items sold and
    // all four owned gives the "all owned" box; none sold gives the "soon" box.
    hint_label->hide();
    _empty_box(box, !sold.isEmpty());
    return;
  }
  // 5. The grid.
  RemoteContent* c = resolved_services().content;
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("ShopScroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto grid = std::make_unique<rt::GridContainer>();
  grid->set_columns(3);
  grid->add_theme_constant_override(QStringLiteral("h_separation"), 14);
  grid->add_theme_constant_override(QStringLiteral("v_separation"), 14);
  grid->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  for (const QJsonValue& v : open) {
    const QJsonObject item = v.toObject();
    if (c) c->download_thumbnail(item);
    auto tile = std::make_unique<ui::ShopTile>(item, c);
    tile->price_line = _item_price_line(item);
    tile->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // Item and category are captured by value, as the tile outlives this loop.
    connect(tile.get(), &rt::BaseButton::pressed, this, [this, item, category] { _offer(item, category); });
    grid->add_child(std::move(tile));
  }
  // Empty cells keep a short last row at a third of the width each.
  for (qsizetype i = open.size(); i % 3 != 0; ++i) {
    auto cell = std::make_unique<rt::Control>();
    // The fillers have nothing to press, so they ignore the pointer.
    cell->set_mouse_filter(MouseFilter::IGNORE);
    cell->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    grid->add_child(std::move(cell));
  }
  scroll->add_child(std::move(grid));
  box->add_child(std::move(scroll));
}

QString ActivityScreen::_kit_price_line(const QJsonObject& kit) const {
  const QJsonObject price = json::obj(json::obj(kit, QStringLiteral("bundle")), QStringLiteral("price"));
  const QString currency = json::str(price, QStringLiteral("currency"));
  const QString amount = EconomyRulesConfig::format_coins(json::i64(price, QStringLiteral("amount")));
  // Gems and money are matched by name and anything else is shown as coins; _offer_bundle splits
  // the currencies the same way, so card and dialog agree.
  if (currency == GEMS) return QStringLiteral("%1 gemas").arg(amount);
  if (currency == MONEY) {
    PlayStore* st = _store();
    return st ? st->price_label(st->product_for(BUNDLE, json::str(kit, field::ID))) : QString();
  }
  return QStringLiteral("%1 moedas").arg(amount);
}

QString ActivityScreen::_kit_footer(const QJsonObject& kit) const {
  QString out = LiveOpsUI::ends_in(kit, _liveops());
  const int64_t limit = kit_limit(kit);
  // A limit of 0 means none, and the footer then holds the remaining time alone. With a limit of 3
  // and one bought it ends in "Limite: 1/3".
  if (limit > 0) {
    const int64_t bought = json::i64(json::obj(_progress(), json::str(kit, field::ID)), QStringLiteral("bought"));
    out += QStringLiteral("   ·   Limite: %1/%2").arg(bought).arg(limit);
  }
  return out;
}

void ActivityScreen::_draw_kits(rt::BoxContainer* box) {
  RemoteContent* c = resolved_services().content;
  const QJsonArray kits = c ? c->active_of(BUNDLE) : QJsonArray();
  // The kits tab can still be selected after the last kit has ended, because the tab row is not
  // rebuilt; the "soon" box fills the page then.
  if (kits.isEmpty()) {
    _empty_box(box, false);
    return;
  }
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("KitScroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto list = UIKit::vbox(16);
  list->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  const LiveOpsServices lo = _liveops();
  for (const QJsonValue& v : kits) {
    const QJsonObject kit = v.toObject();
    auto card = std::make_unique<ui::BundleCard>(kit, false, c);
    card->price_line = _kit_price_line(kit);
    card->footer_line = _kit_footer(kit);
    // The callback keeps its own copy of the services, because the card calls it after this
    // function has returned.
    card->on_seen = [lo](const QJsonObject& e) { LiveOpsButtons::mark_seen(e, lo); };
    connect(card.get(), &rt::BaseButton::pressed, this, [this, kit] { _offer_bundle(kit); });
    list->add_child(std::move(card));
  }
  scroll->add_child(std::move(list));
  box->add_child(std::move(scroll));
}

void ActivityScreen::_draw_gems(rt::BoxContainer* box) {
  PlayStore* st = _store();
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("GemScroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto list = UIKit::vbox(14);
  list->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  auto head = UIKit::label(QString::fromUtf8(GEMS_HEAD), 20, UIKit::MUTED);
  head->set_autowrap(true);
  list->add_child(std::move(head));
  // Without a store the list is empty, so the loop body, which uses `st` untested, runs only when
  // a store exists.
  const QJsonArray packs = st ? st->gem_packs() : QJsonArray();
  for (const QJsonValue& v : packs) {
    const QJsonObject pack = v.toObject();
    const QString product = json::str(pack, QStringLiteral("product_id"));
    auto row = UIKit::panel(UIKit::PANEL, 20, 16);
    auto line = UIKit::hbox(16);
    auto icon = UIKit::label(QStringLiteral("💎"), 40, UIKit::TEXT, UIKit::emoji_font());
    icon->set_auto_translate(false);
    line->add_child(std::move(icon));
    auto gems = UIKit::label(
        QStringLiteral("%1 GEMAS").arg(EconomyRulesConfig::format_coins(json::i64(pack, QStringLiteral("gems")))), 28,
        UIKit::TEXT, UIKit::bold_font(), rt::HAlign::LEFT);
    gems->set_auto_translate(false);
    gems->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    line->add_child(std::move(gems));
    auto buy = UIKit::button(st->price_label(product), UIKit::GREEN, 72, 26);
    buy->set_custom_minimum_size(QSizeF(200, 0));
    // One store purchase at a time: the buttons are disabled while it is busy, and its changed
    // signal brings a rebuild that reads the state again.
    buy->set_disabled(st->busy);
    QPointer<PlayStore> shop = st;
    connect(buy.get(), &rt::BaseButton::pressed, this, [shop, product] {
      if (shop) shop->buy(product);
    });
    line->add_child(std::move(buy));
    row->add_child(std::move(line));
    list->add_child(std::move(row));
  }
  // The note comes after the packs and does not replace them, so known packs stay listed while the
  // store is unavailable.
  if (!st || !st->available()) {
    auto note = UIKit::label(QString::fromUtf8(STORE_NOTE), 20, UIKit::MUTED);
    note->set_autowrap(true);
    list->add_child(std::move(note));
  }
  scroll->add_child(std::move(list));
  box->add_child(std::move(scroll));
}

// --- Offers ----------------------------------------------------------------

void ActivityScreen::_offer(const QJsonObject& item, const QString& category) {
  const QString id = json::str(item, field::ID);
  if (EventTracker* t = resolved_services().analytics)
    t->track(QStringLiteral("item_viewed"), {{QStringLiteral("item_id"), id}, {QStringLiteral("category"), category}});
  RemoteContent* c = resolved_services().content;
  rt::Control* dim = ui::Dialogs::modal(this, RemoteContent::text(item.value(QStringLiteral("name"))), false);
  _dialog = dim;
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  auto tile = std::make_unique<ui::ShopTile>(item, c);
  tile->price_line = _item_price_line(item);
  // The tile serves as a picture here, so it takes no taps; the buttons below act.
  tile->set_disabled(true);
  tile->set_custom_minimum_size(QSizeF(ui::ShopTile::MIN_WIDTH, 260));
  tile->set_size_flags_horizontal(SIZE_SHRINK_CENTER);
  body->add_child(std::move(tile));
  // Ownership is read again as the dialog opens, since it can have changed after the tile was
  // drawn. It picks one of three forms: a store purchase, a link to the collections, or a purchase
  // in coins or gems.
  const bool owned = c && c->is_owned(id);
  const QString obtain = json::str(item, QStringLiteral("obtain"));
  const QPointer<rt::Control> dlg = dim;
  // The dialog can also be closed by other means, so each handler shares this guarded close.
  const auto close = [dlg] {
    if (dlg) ui::Dialogs::close(dlg);
  };
  if (obtain == MONEY && !owned) {
    PlayStore* st = _store();
    const QString product = st ? st->product_for(QStringLiteral("ITEM"), id) : QString();
    auto buy = UIKit::button(QStringLiteral("COMPRAR · %1").arg(st ? st->price_label(product) : QString()),
                             UIKit::GREEN, 80, 28);
    // No product, no store or a purchase already under way each disable the button; its caption
    // then simply has no price if the store is missing.
    buy->set_disabled(product.isEmpty() || !st || st->busy);
    QPointer<PlayStore> shop = st;
    connect(buy.get(), &rt::BaseButton::pressed, this, [close, shop, product] {
      close();
      if (shop) shop->buy(product);
    });
    body->add_child(std::move(buy));
    if (!st || !st->available()) {
      auto note = UIKit::label(QString::fromUtf8(OFFER_STORE_NOTE), 20, UIKit::MUTED);
      note->set_autowrap(true);
      body->add_child(std::move(note));
    }
  } else if (owned) {
    auto see = UIKit::button(QString::fromUtf8(TO_COLLECTIONS), UIKit::BLUE, 80, 28);
    // The item's name goes along as the search text, so the collections screen opens in the right
    // category with this item looked up.
    const QString search = RemoteContent::text(item.value(QStringLiteral("name")));
    connect(see.get(), &rt::BaseButton::pressed, this, [this, close, category, search] {
      close();
      if (app)
        app->open_screen(QStringLiteral("customize"),
                         {{QStringLiteral("active_category"), category}, {QStringLiteral("initial_search"), search}});
    });
    body->add_child(std::move(see));
  } else {
    const bool gems = obtain == GEMS;
    const int64_t price = json::i64(item, QStringLiteral("price"));
    auto buy = UIKit::button(QStringLiteral("COMPRAR · ") + price_text(price, gems), UIKit::GREEN, 80, 28,
                             gems ? QStringLiteral("diamond") : QStringLiteral("coin"));
    // Tested once, as the dialog opens. A price of 500 needs at least 500 stored: 499 disables the
    // button. The server still decides, and its PURCHASE_RESULT brings the toast and the redraw.
    buy->set_disabled(!_online() || _stored(gems) < price);
    connect(buy.get(), &rt::BaseButton::pressed, this, [this, close, id] {
      close();
      _send(protocol::BuyItemRequest{id}.to_json());
    });
    body->add_child(std::move(buy));
  }
  auto shut = UIKit::button(QString::fromUtf8(CLOSE), UIKit::PANEL_LIGHT, 72, 26);
  connect(shut.get(), &rt::BaseButton::pressed, this, close);
  body->add_child(std::move(shut));
  ui::Dialogs::fit(dim);
}

void ActivityScreen::_offer_bundle(const QJsonObject& kit) {
  const LiveOpsServices lo = _liveops();
  // Opening the offer counts as seeing the kit, in addition to the card's own on_seen callback.
  LiveOpsButtons::mark_seen(kit, lo);
  RemoteContent* c = resolved_services().content;
  const QString id = json::str(kit, field::ID);
  rt::Control* dim = ui::Dialogs::modal(this, RemoteContent::text(kit.value(QStringLiteral("name"))), false);
  _dialog = dim;
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  const QString eligibility = LiveOpsUI::eligibility_text(kit);
  if (!eligibility.isEmpty()) {
    auto e = UIKit::label(eligibility, 20, UIKit::MUTED);
    e->set_autowrap(true);
    body->add_child(std::move(e));
  }
  auto card = std::make_unique<ui::BundleCard>(kit, true, c);
  card->set_disabled(true);
  card->set_custom_minimum_size(QSizeF(560, ui::BundleCard::COMPACT_HEIGHT));
  body->add_child(std::move(card));
  // Read from the current progress, not from the card. A sold-out kit can still be opened, but its
  // button shows the sold-out text instead of a price and stays disabled.
  const bool sold_out = kit_sold_out(kit, _progress());
  const QJsonObject price = json::obj(json::obj(kit, QStringLiteral("bundle")), QStringLiteral("price"));
  const QString currency = json::str(price, QStringLiteral("currency"));
  const QPointer<rt::Control> dlg = dim;
  const auto close = [dlg] {
    if (dlg) ui::Dialogs::close(dlg);
  };
  // Declared before the branches because each builds its own button, while the placing below is
  // shared.
  std::unique_ptr<ui::IconButton> buy;
  if (currency == MONEY) {
    PlayStore* st = _store();
    const QString product = st ? st->product_for(BUNDLE, id) : QString();
    buy = UIKit::button(sold_out ? QString::fromUtf8(SOLD_OUT)
                                 : QStringLiteral("COMPRAR · %1").arg(st ? st->price_label(product) : QString()),
                        UIKit::GREEN, 80, 28);
    // As for a single item, a missing product or store or a running purchase disables the button,
    // and here a reached limit does too.
    buy->set_disabled(sold_out || product.isEmpty() || !st || st->busy);
    QPointer<PlayStore> shop = st;
    connect(buy.get(), &rt::BaseButton::pressed, this, [close, shop, product] {
      close();
      if (shop) shop->buy(product);
    });
  } else {
    const bool gems = currency == GEMS;
    const int64_t amount = json::i64(price, QStringLiteral("amount"));
    buy = UIKit::button(
        sold_out ? QString::fromUtf8(SOLD_OUT) : QStringLiteral("COMPRAR · ") + price_text(amount, gems), UIKit::GREEN,
        80, 28, sold_out ? QString() : (gems ? QStringLiteral("diamond") : QStringLiteral("coin")));
    // A kit priced in coins or gems needs a connection, enough balance and some limit left; `gems`
    // selects which stored balance is compared.
    buy->set_disabled(sold_out || !_online() || _stored(gems) < amount);
    connect(buy.get(), &rt::BaseButton::pressed, this, [this, close, id] {
      close();
      // Only the id is sent, not the price shown. The answer arrives as BUNDLE_RESULT in
      // _on_message, which shows the toast and schedules the redraw.
      _send(protocol::BuyBundleRequest{id}.to_json());
    });
  }
  body->add_child(std::move(buy));
  auto shut = UIKit::button(QString::fromUtf8(CLOSE), UIKit::PANEL_LIGHT, 72, 26);
  connect(shut.get(), &rt::BaseButton::pressed, this, close);
  body->add_child(std::move(shut));
  ui::Dialogs::fit(dim);
}

}  // namespace zbk

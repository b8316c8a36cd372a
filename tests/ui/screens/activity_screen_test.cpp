/*
 * Runs the shop screen against a catalogue, a store and a socket that the tests script, and checks
 * what it offers, sends and says. The ShopRules tests call static functions with no screen at all.
 * The ShopTest tests fill the shared catalogue, store and settings first, then call open_shop,
 * which wires them into a screen in the tree. From there a test offers an item or presses a
 * button, advances time with step or frame, and reads the shown text, the sent messages or the
 * recording shell. Data set after opening is seen only through a signal or a redraw.
 */
#include "ui/screens/activity/activity_screen.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include "core/json_util.h"
#include "kit/icon_button.h"
#include "services/app_shell.h"
#include "services/play_store.h"
#include "support/fake_remote_content.h"
#include "ui/screens/activity/shop_tiles.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/shell/control_lookup.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

// A shell that keeps its toasts and the screens asked of it.
struct RecordingShell : AppShell {
  void home() override {}
  void toast(const QString& text) override { toasts << text; }
  // Records its text in the same list as toast, so colors can be shorter than toasts and their
  // indexes need not match.
  void toast_in(const QString& text, const QColor& color) override {
    toasts << text;
    colors << color;
  }
  // Appends to both lists on each call, so opened and opened_fields share an index. Returning true
  // tells the caller that the screen was opened.
  bool open_screen(const QString& key, const QJsonObject& fields) override {
    opened << key;
    opened_fields << fields;
    return true;
  }
  QStringList toasts;
  QList<QColor> colors;
  QStringList opened;
  QList<QJsonObject> opened_fields;
};

// The shop over a catalogue the test writes, a scripted store (products set
// directly, no plugin), a connection on a scripted socket and a recording shell.
class ShopTest : public OnlineFixture {
 protected:
  void SetUp() override {
    OnlineFixture::SetUp();
    PlayStoreOptions po;
    // With no plugin the store cannot take a real payment, so products exist only where a test
    // calls product().
    po.plugin = nullptr;
    store = std::make_unique<PlayStore>(po);
  }
  void TearDown() override {
    // The free is only queued, so the step below must run while the base fixture is still up. The
    // check covers a test that has no screen open.
    if (screen) screen->queue_free();
    step();
    OnlineFixture::TearDown();
  }

  // An empty name falls back to the id, so a test that looks for a name on screen or in a search
  // has to pass one.
  static QJsonObject item(const QString& id, const QString& obtain, int price, const QString& cat = "DICE_SKIN",
                          const QString& name = QString()) {
    return {{"id", id}, {"name", name.isEmpty() ? id : name}, {"category", cat}, {"obtain", obtain}, {"price", price}};
  }
  // Builds a kit whose sale window is open now: it began 3600 seconds ago and ends 86400 seconds
  // ahead, so the test's running time cannot push it out of the window.
  static QJsonObject kit(const QString& id, QJsonObject bundle) {
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    return {
        {"id", id},        {"kind", "BUNDLE"}, {"name", "Kit " + id}, {"start_at", now - 3600}, {"end_at", now + 86400},
        {"bundle", bundle}};
  }
  // A kit holds its price as an object with currency and amount, unlike item(), where price is a
  // plain number beside obtain.
  static QJsonObject coin_price(int amount) {
    return {{"price", QJsonObject{{"currency", "COINS"}, {"amount", amount}}}};
  }
  // Fills the id list and the table together so that they agree. For an ITEM product, ref is the
  // id of the catalogue item it sells; gem packs leave ref empty and give gems instead.
  void product(const QString& id, const QString& kind, const QString& ref, int gems = 0) {
    store->product_ids << id;
    store->products.insert(
        id, QJsonObject{{"kind", kind}, {"ref", ref}, {"gems", gems}, {"price_micros", 4990000}, {"currency", "EUR"}});
  }
  // Writes both values each time, so balance(499) also puts gems back to 0.
  void balance(int coins, int gems = 0) {
    settings->set_value("coins", coins);
    settings->set_value("gems", gems);
  }

  // Sets every service before add_child, since the screen may use them as soon as it enters the
  // tree. The move hands ownership to the tree, and the pointer kept here is only borrowed. One
  // frame then runs so that callers find a built page.
  ActivityScreen* open_shop() {
    auto s = std::make_unique<ActivityScreen>();
    s->services.connection = net.get();
    s->services.content = &shop;
    s->services.settings = settings.get();
    s->services.analytics = &analytics;
    s->store = store.get();
    s->app = &shell;
    screen = tree.root()->add_child(std::move(s));
    frame();
    return screen;
  }
  QStringList tile_names() const {
    QStringList out;
    collect(screen ? screen->page() : nullptr, out);
    return out;
  }
  static void collect(rt::Node* n, QStringList& out) {
    // A redraw can leave old tiles in the tree until their queued deletion runs. Skipping such a
    // node with its whole subtree keeps replaced tiles out of the list.
    if (!n || n->is_queued_for_deletion()) return;
    if (auto* t = qobject_cast<ui::ShopTile*>(n)) out << json::str(t->item, "id");
    if (auto* b = qobject_cast<ui::BundleCard*>(n)) out << json::str(b->event, "id");
    for (rt::Node* c : n->children()) collect(c, out);
  }
  // A shown button of that caption, enabled or not.
  ui::IconButton* button(const QString& text) const { return find_button(tree.root(), text); }
  static ui::IconButton* find_button(rt::Node* n, const QString& text) {
    if (!n || n->is_queued_for_deletion()) return nullptr;
    // A hidden control ends the search below it, so a caption inside a closed or hidden panel does
    // not count as shown.
    if (auto* c = qobject_cast<rt::Control*>(n); c && !c->is_visible_in_tree()) return nullptr;
    // The disabled state is left to the caller, which lets a test tell a disabled button from an
    // absent one. The search is depth first and returns the first match, so two open dialogs with
    // the same caption would be ambiguous.
    if (auto* b = qobject_cast<ui::IconButton*>(n); b && b->text().trimmed() == text) return b;
    for (rt::Node* c : n->children())
      if (ui::IconButton* found = find_button(c, text)) return found;
    return nullptr;
  }

  testing::FakeRemoteContent shop;
  std::unique_ptr<PlayStore> store;
  RecordingShell shell;
  // Null until open_shop runs. A test that frees the screen itself must clear this, or TearDown
  // would use a dead pointer.
  ActivityScreen* screen = nullptr;
};

TEST(ShopRules, TabRowsAndStartTab) {
  // Joining the captions checks their order as well as their presence.
  const auto captions = [](bool packs, bool kits) {
    QStringList out;
    for (const auto& t : ActivityScreen::tabs(packs, kits)) out << t.caption;
    return out.join(", ");
  };
  EXPECT_EQ(captions(true, true), "Gemas, Kits, Dados, Peças, Tabuleiros, Avatares, Molduras");
  EXPECT_EQ(captions(true, false), "Gemas, Dados, Peças, Tabuleiros, Avatares, Molduras");
  EXPECT_EQ(captions(false, false), "Dados, Peças, Tabuleiros, Avatares, Molduras");
  EXPECT_EQ(ActivityScreen::start_filter(true), "BUNDLE");
  EXPECT_EQ(ActivityScreen::start_filter(false), "DICE_SKIN");
}

// A missing limit counts as 1, so one purchase sells the kit out. A limit of 0 or below means no
// limit: 50 bought with limit 0 or -3 is still on sale. Otherwise the kit is sold out once bought
// reaches the limit, as with 2 of 2 but not 1 of 2.
TEST(ShopRules, KitLimitAsTheServerReadsIt) {
  struct Case {
    QJsonObject bundle;
    int bought;
    bool sold_out;
  };
  const QList<Case> cases = {
      {QJsonObject{{"limit", 2}}, 2, true},
      {QJsonObject{{"limit", 2}}, 1, false},
      {QJsonObject{}, 1, true},
      {QJsonObject{}, 0, false},
      {QJsonObject{{"limit", 0}}, 50, false},
      {QJsonObject{{"limit", -3}}, 50, false},
  };
  for (const Case& c : cases) {
    const QJsonObject k{{"id", "k"}, {"bundle", c.bundle}};
    // Progress is keyed by kit id, so this key has to match the id given to the kit above.
    const QJsonObject progress{{"k", QJsonObject{{"bought", c.bought}}}};
    EXPECT_EQ(ActivityScreen::kit_sold_out(k, progress), c.sold_out)
        << QJsonDocument(c.bundle).toJson().constData() << " bought " << c.bought;
  }
}

// The same code can read differently for an item and a kit. For example, sold_out has its own text
// for an item but gives the general refusal for a kit, while limit_reached does the reverse.
// Unknown or empty codes of a refused item also end in the general refusal.
TEST(ShopRules, ReplyToasts) {
  struct Case {
    bool bundle;
    bool ok;
    QString code;
    QString text;
  };
  const QList<Case> cases = {
      {false, true, "", "Comprado! Já podes usar nas coleções."},
      {false, false, "insufficient_gems", "Gemas insuficientes."},
      {false, false, "insufficient_coins", "Moedas insuficientes."},
      {false, false, "sold_out", "Esgotado."},
      {false, false, "already_owned", "Já tens este item."},
      {false, false, "limit_reached", "Compra recusada. Verifica o saldo e a disponibilidade."},
      {false, false, "", "Compra recusada. Verifica o saldo e a disponibilidade."},
      {true, true, "", "Kit comprado! Os itens já estão nas tuas coleções."},
      {true, false, "insufficient_gems", "Gemas insuficientes."},
      {true, false, "insufficient_coins", "Moedas insuficientes."},
      {true, false, "limit_reached", "Já atingiste o limite deste kit."},
      {true, false, "already_owned", "Já tens tudo o que este kit traz."},
      {true, false, "not_available", "Este kit já não está disponível."},
      {true, false, "sold_out", "Compra recusada. Tenta outra vez."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bundle ? ActivityScreen::bundle_toast(c.ok, c.code) : ActivityScreen::purchase_toast(c.ok, c.code),
              c.text)
        << c.code.toStdString();
  }
}

TEST(ShopRules, BalanceLineAndNameSize) {
  // Thousands are shortened with a decimal comma, so 1500 becomes 1,5K, while 20 is printed as it
  // is.
  EXPECT_EQ(ActivityScreen::balance_text(1500, 20), "MOEDAS  1,5K    ·    GEMAS  20");
  // A short name keeps the full size of 22 in a width of 200. Longer ones shrink towards the floor
  // of 12, and the middle name below is held only to that range, not to an exact size.
  EXPECT_EQ(ui::ShopTile::name_size("DADO", 200), 22);
  const QString longer = "DADO DE UM NOME MUITO MUITO COMPRIDO QUE NUNCA CABE NUM AZULEJO";
  const int size = ui::ShopTile::name_size(longer, 200);
  EXPECT_EQ(size, 12) << "shrinks, and never below 12";
  const int mid = ui::ShopTile::name_size("DADO DO MAR ALTO", 200);
  EXPECT_LT(mid, 22);
  EXPECT_GE(mid, 12);
}

TEST_F(ShopTest, OpensOnKitsWhenThereAreKitsElseOnDiceWithPacks) {
  product("g1", "GEMS", "", 100);
  shop.events = QJsonArray{kit("k1", coin_price(100))};
  open_shop();
  EXPECT_EQ(screen->tab_captions().join(", "), "Gemas, Kits, Dados, Peças, Tabuleiros, Avatares, Molduras");
  EXPECT_EQ(screen->filter, "BUNDLE");
  EXPECT_EQ(tile_names(), QStringList{"k1"});
  // The first screen must be gone before the second opens. The pointer is cleared at once, and the
  // step carries out the queued deletion.
  screen->queue_free();
  screen = nullptr;
  step();
  shop.events = QJsonArray{};
  open_shop();
  EXPECT_EQ(screen->tab_captions().first(), "Gemas");
  // The gem pack is still in the store, so its tab comes first, yet without kits the shop starts
  // on dice and not on the first tab.
  EXPECT_EQ(screen->filter, "DICE_SKIN");
}

// An item is sellable with a coin or gem price above 0, or as MONEY with a store product that
// refers to it. That leaves b_coin, a_gems and money_product, hence 3 for sale. The tiles then
// drop a_gems because it is owned, so only two are drawn.
TEST_F(ShopTest, ListsOnlySellableItemsNotOwned) {
  shop.add(item("money_noproduct", "MONEY", 0), false);
  shop.add(item("coin_zero", "COINS", 0), false);
  shop.add(item("free", "FREE", 0), true);
  shop.add(item("b_coin", "COINS", 500), false);
  shop.add(item("a_gems", "GEMS", 50), true);
  shop.add(item("money_product", "MONEY", 0), false);
  product("p_item", "ITEM", "money_product");
  open_shop();
  EXPECT_EQ(screen->for_sale("DICE_SKIN").size(), 3);
  EXPECT_EQ(tile_names(), (QStringList{"b_coin", "money_product"}));
}

// The dice tab has one sellable item and it is owned, which gives the first message. The only
// piece has a price of 0, so nothing there is for sale and the second message appears instead.
TEST_F(ShopTest, EmptyBoxesTellAllOwnedFromNothingSold) {
  shop.add(item("d1", "COINS", 100), true);
  shop.add(item("p1", "COINS", 0, "PIECE_SKIN"), false);
  open_shop();
  EXPECT_TRUE(shows_text(screen, "JÁ TENS TUDO"));
  // Assigning the field redraws nothing by itself, so the test draws the content and then steps
  // before it reads the page.
  screen->filter = "PIECE_SKIN";
  screen->_draw_content();
  step();
  EXPECT_TRUE(shows_text(screen, "EM BREVE"));
  EXPECT_FALSE(shows_text(screen, "JÁ TENS TUDO"));
}

TEST_F(ShopTest, ExactBalanceBuysOneCoinLessDisables) {
  // A missing connection also disables the button, so the test goes online to leave the balance as
  // the only thing that decides.
  go_online();
  shop.add(item("d1", "COINS", 500), false);
  balance(500);
  open_shop();
  screen->_offer(shop.items_of("DICE_SKIN").first().toObject(), "dice");
  step();
  ASSERT_NE(button("COMPRAR · 500 MOEDAS"), nullptr);
  EXPECT_FALSE(button("COMPRAR · 500 MOEDAS")->disabled());
  EXPECT_EQ(analytics.names.last(), "item_viewed");
  // The event carries the short category passed as the second argument of _offer, not the
  // catalogue's DICE_SKIN.
  EXPECT_EQ(analytics.props_of.back().value("category").toString(), "dice");
  ASSERT_TRUE(press("COMPRAR · 500 MOEDAS"));
  frame();
  ASSERT_EQ(sent_of("buy_item").size(), 1);
  EXPECT_EQ(sent_of("buy_item").first().value("item_id").toString(), "d1");
  EXPECT_EQ(button("COMPRAR · 500 MOEDAS"), nullptr) << "the dialog closed before it sent";
  EXPECT_EQ(settings->get_value("coins").toInt(), 500) << "balances change only by the server's pushes";

  // One coin below the price of 500 is enough to disable the button. The first dialog has closed
  // by now, so the lookup can only find the new one.
  balance(499);
  screen->_offer(shop.items_of("DICE_SKIN").first().toObject(), "dice");
  step();
  ASSERT_NE(button("COMPRAR · 500 MOEDAS"), nullptr);
  EXPECT_TRUE(button("COMPRAR · 500 MOEDAS")->disabled());
}

TEST_F(ShopTest, OfflineDisablesAndOwnedOpensCollections) {
  shop.add(item("d1", "COINS", 100), false);
  shop.add(item("d2", "GEMS", 10, "DICE_SKIN", "Dado Azul"), true);
  // Both balances are well above the prices, so lack of funds cannot be what disables the button.
  balance(1000, 1000);
  open_shop();
  screen->_offer(shop.items_of("DICE_SKIN").first().toObject(), "dice");
  step();
  ASSERT_NE(button("COMPRAR · 100 MOEDAS"), nullptr);
  EXPECT_TRUE(button("COMPRAR · 100 MOEDAS")->disabled()) << "offline";
  // Closes the first dialog before the next offer, so that later lookups meet only one.
  ASSERT_TRUE(press("FECHAR"));
  screen->_offer(shop.items_of("DICE_SKIN").at(1).toObject(), "dice");
  step();
  ASSERT_TRUE(press("VER NAS COLEÇÕES"));
  // An owned item leads to the customize screen instead of a purchase, with the item's category
  // selected and its name already in the search.
  ASSERT_EQ(shell.opened, QStringList{"customize"});
  EXPECT_EQ(shell.opened_fields.first().value("active_category").toString(), "dice");
  EXPECT_EQ(shell.opened_fields.first().value("initial_search").toString(), "Dado Azul");
}

// Covers the three limit cases on screen: 2 bought of 2, 1 bought with no limit given, and 9
// bought with limit 0. Being online with 10000 coins leaves the limit as the only reason for a
// disabled button.
TEST_F(ShopTest, KitsSoldOutShowBoughtDisabled) {
  go_online();
  balance(10000);
  QJsonObject limited = coin_price(100);
  limited.insert("limit", 2);
  shop.events = QJsonArray{kit("two", limited), kit("once", coin_price(100)), kit("open", [] {
                             QJsonObject b = coin_price(100);
                             b.insert("limit", 0);
                             return b;
                           }())};
  shop.progress = QJsonObject{
      {"two", QJsonObject{{"bought", 2}}}, {"once", QJsonObject{{"bought", 1}}}, {"open", QJsonObject{{"bought", 9}}}};
  open_shop();
  for (const QString id : {"two", "once"}) {
    // The index relies on active_of keeping the order of shop.events: two, once, open.
    screen->_offer_bundle(shop.active_of("BUNDLE").at(id == "two" ? 0 : 1).toObject());
    step();
    ASSERT_NE(button("JÁ COMPRASTE"), nullptr) << id.toStdString();
    EXPECT_TRUE(button("JÁ COMPRASTE")->disabled());
    ASSERT_TRUE(press("FECHAR"));
  }
  screen->_offer_bundle(shop.active_of("BUNDLE").at(2).toObject());
  step();
  EXPECT_EQ(button("JÁ COMPRASTE"), nullptr);
  ASSERT_TRUE(press("COMPRAR · 100 MOEDAS"));
  frame();
  ASSERT_EQ(sent_of("buy_bundle").size(), 1);
  EXPECT_EQ(sent_of("buy_bundle").first().value("bundle_id").toString(), "open");
}

TEST_F(ShopTest, RepliesToastFromAnySenderAndPushesRebuildOncePerFrame) {
  go_online();
  open_shop();
  // Counts are compared with this starting value, because opening the shop has already drawn the
  // page.
  const int before = screen->draw_count();
  shop.inventory_changed();
  shop.inventory_changed();
  shop.inventory_changed();
  EXPECT_EQ(screen->draw_count(), before) << "deferred to the end of the frame";
  frame();
  EXPECT_EQ(screen->draw_count(), before + 1);
  // No purchase was started here, so the toasts depend only on the reply. The message type picks
  // the item or the kit wording, and the toasts are read before the next frame, so they are not
  // deferred as the redraw is.
  server(QJsonObject{{"type", "purchase_result"}, {"ok", false}, {"code", "sold_out"}});
  server(QJsonObject{{"type", "bundle_result"}, {"ok", true}});
  EXPECT_EQ(shell.toasts, (QStringList{"Esgotado.", "Kit comprado! Os itens já estão nas tuas coleções."}));
  frame();
  // Two replies in one frame add a single redraw, just as the three inventory signals did.
  EXPECT_EQ(screen->draw_count(), before + 2);
}

TEST_F(ShopTest, BalanceLineFollowsSettingsAndIsTheRewardTarget) {
  balance(1500, 20);
  open_shop();
  ASSERT_NE(screen->balance(), nullptr);
  EXPECT_EQ(screen->balance()->get_meta("reward_target").toString(), "both");
  EXPECT_EQ(screen->balance()->text(), "MOEDAS  1,5K    ·    GEMAS  20");
  // No frame runs between this change and the check, so the label has to follow the settings at
  // once.
  balance(7, 3);
  EXPECT_EQ(screen->balance()->text(), "MOEDAS  7    ·    GEMAS  3");
}

// The item's own price is 0 because a MONEY item is sold through its store product. With no
// plugin, both the item dialog and the gem tab show a note about where payment happens.
TEST_F(ShopTest, MoneyItemsAndPacksNeedTheStore) {
  shop.add(item("m1", "MONEY", 0, "DICE_SKIN", "Dado Ouro"), false);
  product("p_item", "ITEM", "m1");
  product("g_small", "GEMS", "", 100);
  open_shop();
  screen->_offer(shop.items_of("DICE_SKIN").first().toObject(), "dice");
  step();
  EXPECT_TRUE(shows_text(screen, "Pagamento pela Google Play (app Android)."));
  ASSERT_TRUE(press("FECHAR"));
  screen->filter = "GEMS";
  screen->_draw_content();
  step();
  EXPECT_TRUE(shows_text(screen, "100 GEMAS"));
  EXPECT_TRUE(shows_text(screen, "O pagamento é feito pela Google Play, na app Android."));
}

}  // namespace
}  // namespace zbk::test

namespace zbk::test {
namespace {

TEST_F(ShopTest, KitCardIsSeenAfterMoreThanSixTenthsVisible) {
  shop.events = QJsonArray{kit("k1", coin_price(100))};
  open_shop();
  // These services share the screen's content, settings and connection, so is_seen looks at the
  // same state that the card updates.
  LiveOpsServices lo;
  lo.content = &shop;
  lo.settings = settings.get();
  lo.connection = net.get();
  const QJsonObject k = shop.active_of("BUNDLE").first().toObject();
  EXPECT_FALSE(LiveOpsButtons::is_seen(k, lo));
  frames_for(0.5);
  EXPECT_FALSE(LiveOpsButtons::is_seen(k, lo)) << "not yet 0.6 s";
  // Brings the visible time to about 0.7 s, past the 0.6 s mark, while the check after 0.5 s stays
  // below it.
  frames_for(0.2);
  EXPECT_TRUE(LiveOpsButtons::is_seen(k, lo));
}

}  // namespace
}  // namespace zbk::test

// The collections screen over a content cache the test fills and a scripted
// connection: the filter tables, the search, plain and virtual grids, the card
// actions and dialogs, the coin purchase and its toasts, "USAR BÁSICO", the
// coalesced rebuild and the card fitting.
#include "ui/screens/customize/collections_screen.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "game/screen/customize_cards.h"
#include "kit/dialogs.h"
#include "kit/virtual_collection_grid.h"
#include "runtime/button.h"
#include "services/cosmetics_manager.h"
#include "support/fake_remote_content.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

using SkinCard = CustomizeScreen::SkinCard;

// Builds a catalogue record. The three named arguments are written last, so they replace the same
// keys in `more`; the name holds only a "pt" text. Fields such as rarity, obtain, price and tags
// stay absent unless the caller passes them.
QJsonObject item(const QString& id, const char* category, const QString& name, QJsonObject more = {}) {
  more.insert("id", id);
  more.insert("category", category);
  more.insert("name", QJsonObject{{"pt", name}});
  return more;
}

// A visible, live label or button under `root` reading `text`.
rt::Control* visible_text(rt::Node* root, const QString& text) {
  // Accepting null lets the search run on an optional node and simply find nothing.
  if (!root) return nullptr;
  if (auto* c = qobject_cast<rt::Control*>(root)) {
    // A hidden or dying control ends the search of its whole subtree, so a label inside a closing
    // dialog is not found even if the label itself is still marked visible.
    if (!c->is_visible_in_tree() || c->is_queued_for_deletion()) return nullptr;
    // The node's text is trimmed but `text` is not, so a caller must pass it without outer spaces.
    // The comparison is exact and case sensitive.
    if (auto* l = qobject_cast<rt::Label*>(c); l && l->text().trimmed() == text) return c;
    if (auto* b = qobject_cast<rt::Button*>(c); b && b->text().trimmed() == text) return c;
  }
  // Depth first in child order: with two matches, the one met first in the tree is returned.
  for (rt::Node* child : root->children())
    if (rt::Control* c = visible_text(child, text)) return c;
  return nullptr;
}

// A live node of that name or kind under `root`.
bool live_named(rt::Node* root, const QString& name) {
  // Unlike visible_text, this does not look at visibility: a hidden node counts as present, and
  // only a node queued for deletion is skipped together with its children.
  if (!root || root->is_queued_for_deletion()) return false;
  if (root->name() == name || root->kind() == name) return true;
  for (rt::Node* c : root->children())
    if (live_named(c, name)) return true;
  return false;
}

bool has_text(rt::Node* root, const QString& text) {
  return visible_text(root, text) != nullptr;
}

// Keeps the order of the cards and drops controls that are not a SkinCard, so the result may be
// shorter than the input.
QStringList titles(const std::vector<rt::Control*>& cards) {
  QStringList out;
  for (rt::Control* c : cards)
    if (auto* card = dynamic_cast<SkinCard*>(c)) out << card->title;
  return out;
}

// Runs the screen on a real CosmeticsManager that shares the base fixture's settings, config and
// connection, with only the content cache faked. Tests fill `content` first and then call open(),
// or change `content` later and emit its signals to make the screen follow.
class CollectionsTest : public OnlineFixture {
 protected:
  void SetUp() override {
    // Must come first: the manager's options below take raw pointers to the settings, config and
    // connection held by the base fixture.
    OnlineFixture::SetUp();
    content.catalog_trusted = true;
    RemoteContent::set_instance(&content);
    CosmeticsManagerOptions co;
    co.settings = settings.get();
    co.config = config.get();
    co.network = net.get();
    cosmetics = std::make_unique<CosmeticsManager>(co);
    CosmeticsManager::set_instance(cosmetics.get());
  }
  void TearDown() override {
    // The base fixture is torn down while the manager and the content still exist, since the App
    // options point at both. Each global instance is cleared before its object dies, so no
    // dangling pointer is left for the next test.
    OnlineFixture::TearDown();
    CosmeticsManager::set_instance(nullptr);
    cosmetics.reset();
    RemoteContent::set_instance(nullptr);
  }
  // Hands the screens the same content and manager objects that the test changes, on top of what
  // the base fixture sets.
  AppOptions options() {
    AppOptions o = OnlineFixture::options();
    o.screens.content = &content;
    o.screens.cosmetics = cosmetics.get();
    return o;
  }
  // Creates the App only when there is none, so a test that needs a connection calls start_app()
  // and go_online() before it. The result is null when the top screen is of another type, which is
  // why callers wrap the call in ASSERT_TRUE.
  CollectionsScreen* open(const QJsonObject& fields = {}) {
    if (!app) {
      app = tree.root()->add_child(std::make_unique<App>(options()));
      frame();
    }
    EXPECT_TRUE(app->open_screen("customize", fields));
    frame();
    frame();
    screen = qobject_cast<CollectionsScreen*>(app->top_screen());
    return screen;
  }
  // Looks only at the cards shown now, so a card removed by the filter or the search gives null.
  // It needs `screen` to be set by open().
  SkinCard* card_of(const QString& slot, const QString& title) const {
    for (rt::Control* c : screen->shown_cards(slot))
      if (auto* card = dynamic_cast<SkinCard*>(c); card && card->title == title) return card;
    return nullptr;
  }
  // Four dice of different rarity and without tags, so the rarity alone has to place each one
  // under a filter: COMMON under BÁSICO, RARE under EVENTO, EPIC under ESPECIAL, LEGENDARY under
  // ANIMADO.
  void dice_fixture() {
    content.add(item("d1", "DICE_SKIN", "Areia", {{"rarity", "COMMON"}, {"obtain", "FREE"}}));
    content.add(item("d2", "DICE_SKIN", "Zirkvo Azul", {{"rarity", "RARE"}, {"obtain", "FREE"}}));
    content.add(item("d3", "DICE_SKIN", "Ametista", {{"rarity", "EPIC"}, {"obtain", "FREE"}}));
    content.add(item("d4", "DICE_SKIN", QString::fromUtf8("Dourado á"), {{"rarity", "LEGENDARY"}, {"obtain", "FREE"}}));
  }

  testing::FakeRemoteContent content;
  std::unique_ptr<CosmeticsManager> cosmetics;
  // Not owned here. After a direct app->open_screen() it must be read again from top_screen(),
  // because it still points at the earlier screen.
  CollectionsScreen* screen = nullptr;
};

TEST_F(CollectionsTest, ItAnswersTheKeyAndTheNavigationNameAndFallsBackToDice) {
  // "emoji" is not one of the slots, so the screen is expected to fall back to dice.
  ASSERT_TRUE(open({{"active_category", "emoji"}}));
  EXPECT_EQ(screen->kind(), "CustomizeScreen");
  EXPECT_EQ(screen->active_category(), "dice");
  EXPECT_TRUE(screen->page("dice")->is_visible());
  EXPECT_FALSE(screen->page("piece")->is_visible());
  // The screen is only built, not opened; the unique_ptr owns it and the current screen stays on
  // top.
  std::unique_ptr<rt::Node> by_name = app->make_screen(QString::fromUtf8("Coleções"));
  EXPECT_TRUE(qobject_cast<CollectionsScreen*>(by_name.get()));
  // The shell carries the slot, the filter and the search text over.
  screen->set_search("abc");
  // These are the same kind of fields that open_screen() takes, so the result can be passed on to
  // a new screen.
  const QJsonObject carried = screen->carried_fields();
  EXPECT_EQ(carried.value("active_category").toString(), "dice");
  EXPECT_EQ(carried.value("initial_search").toString(), "abc");
}

TEST_F(CollectionsTest, EachSlotOffersItsFilterLabels) {
  // Added before the screen opens, because the frame row below expects ANIMADO among its labels.
  content.add(item("f_anim", "PROFILE_FRAME", "Chama", {{"tags", QJsonArray{"tab:ANIMATED"}}}));
  ASSERT_TRUE(open());
  struct Case {
    const char* slot;
    QStringList filters;
  } cases[] = {
      {"piece", {QString::fromUtf8("BÁSICO")}},
      {"board", {"EVENTO"}},
      {"dice", {"TODOS", QString::fromUtf8("BÁSICO"), "EVENTO", "ESPECIAL", "ANIMADO"}},
      {"avatar", {"TODOS", QString::fromUtf8("BÁSICO"), "ESPECIAL"}},
      {"frame", {"TODOS", QString::fromUtf8("BÁSICO"), "EVENTO", "ESPECIAL", "ANIMADO"}},
  };
  for (const Case& c : cases) {
    screen->select_slot(c.slot);
    EXPECT_EQ(screen->visible_filters(), c.filters) << c.slot;
  }
  // The lone label of the piece and board pages shows every built-in item.
  for (const char* slot : {"piece", "board"}) {
    screen->select_slot(slot);
    // native_visible() adds 0 or 1 for each built-in entry. The only catalogue item here is a
    // frame, so the piece and board pages must show exactly this many cards.
    int built_in = 0;
    for (const auto& e : CustomizeScreen::collection_catalog(slot))
      built_in += cosmetics->native_visible(slot, e.first);
    EXPECT_GT(built_in, 0) << slot;
    EXPECT_EQ(static_cast<int>(screen->shown_cards(slot).size()), built_in) << slot;
  }
}

TEST_F(CollectionsTest, FiltersAndSearchPickTheMatchingCards) {
  dice_fixture();
  ASSERT_TRUE(open());
  const QString basic = QString::fromUtf8("BÁSICO");
  // Filter and search must both match: "Zirkvo Azul" is RARE and so belongs to EVENTO, which
  // leaves ESPECIAL with "ZIRK" empty. The search ignores case and outer spaces.
  struct Case {
    QString filter, search;
    QStringList expected;  // catalogue titles shown
  } cases[] = {
      {"TODOS", "", {"Areia", "Zirkvo Azul", "Ametista", QString::fromUtf8("Dourado á")}},
      {basic, "", {"Areia"}},
      {"EVENTO", "", {"Zirkvo Azul"}},
      {"ESPECIAL", "", {"Ametista"}},
      {"ANIMADO", "", {QString::fromUtf8("Dourado á")}},
      {"TODOS", "ZIRK", {"Zirkvo Azul"}},
      {"TODOS", "  zirkvo  ", {"Zirkvo Azul"}},
      // An unaccented letter does not match an accented one.
      {"TODOS", QString::fromUtf8("á"), {QString::fromUtf8("Dourado á")}},
      {"ESPECIAL", "ZIRK", {}},
  };
  for (const Case& c : cases) {
    screen->set_filter(c.filter);
    screen->set_search(c.search);
    // Built-in dice share the grid, so only titles that also belong to a catalogue item are kept
    // for the comparison. A built-in with the same title as an item would be counted as that item,
    // so the fixture names must stay distinct.
    QStringList catalogue;
    for (const QString& t : titles(screen->shown_cards("dice")))
      for (const QJsonObject& i : content.applied)
        if (RemoteContent::text(i.value("name")) == t) catalogue << t;
    EXPECT_EQ(catalogue, c.expected) << c.filter.toStdString() << " / " << c.search.toStdString();
    // The empty label follows the whole grid, built-in cards included, and not the reduced
    // `catalogue` list.
    EXPECT_EQ(screen->empty_label("dice")->is_visible(), screen->shown_cards("dice").empty());
  }
  // "a" finds titles with a plain "a" only.
  EXPECT_FALSE(CollectionsScreen::record_matches("dice", QJsonObject{{"id", "x"}, {"title", QString::fromUtf8("Ás")}},
                                                 "TODOS", "a", ""));
}

TEST_F(CollectionsTest, SwitchingSlotResetsTheFilterAndARebuildKeepsEverything) {
  dice_fixture();
  ASSERT_TRUE(open());
  screen->set_filter("ESPECIAL");
  screen->select_slot("piece");
  EXPECT_EQ(screen->active_filter(), QString::fromUtf8("BÁSICO"));
  screen->select_slot("dice");
  EXPECT_EQ(screen->active_filter(), "TODOS");
  screen->set_filter("EVENTO");
  screen->set_search("zirk");
  const int before = screen->rebuilds();
  // A rebuild caused by a signal must not act like a slot switch: slot, filter and search text all
  // survive it.
  emit content.inventory_changed();
  frame();
  EXPECT_EQ(screen->rebuilds(), before + 1);
  EXPECT_EQ(screen->active_category(), "dice");
  EXPECT_EQ(screen->active_filter(), "EVENTO");
  EXPECT_EQ(screen->search_field()->text(), "zirk");
  EXPECT_EQ(titles(screen->shown_cards("dice")), QStringList{"Zirkvo Azul"});
}

TEST_F(CollectionsTest, ChangesInOneFrameGiveOneRebuild) {
  ASSERT_TRUE(open());
  const int before = screen->rebuilds();
  // Two different sources signal in the same frame, and together they may cost only one rebuild.
  emit content.catalog_applied(2);
  emit content.inventory_changed();
  emit config->config_applied("v2");
  EXPECT_EQ(screen->rebuilds(), before) << "nothing rebuilds inside the signal";
  frame();
  EXPECT_EQ(screen->rebuilds(), before + 1);
  // A further frame with no new signal shows that the pending request was cleared and does not
  // repeat.
  frame();
  EXPECT_EQ(screen->rebuilds(), before + 1);
  // Assets redraw once a frame too.
  const int scheduled = screen->scheduled_redraws();
  emit content.asset_ready("a");
  emit content.asset_ready("b");
  // The counter rises when a redraw is scheduled: "a" raises it by one, "b" finds one already
  // pending, and "c" raises it again after the frame has run.
  EXPECT_EQ(screen->scheduled_redraws(), scheduled + 1);
  frame();
  emit content.asset_ready("c");
  EXPECT_EQ(screen->scheduled_redraws(), scheduled + 2) << "the next frame schedules again";
}

TEST_F(CollectionsTest, SeventyThreeRecordsMakeAVirtualGrid) {
  int visible = 0;
  // Built-in pieces count towards the grid's size, so their number is measured instead of written
  // into the test.
  for (const auto& e : CustomizeScreen::collection_catalog("piece"))
    visible += cosmetics->native_visible("piece", e.first);
  // Both sides of the limit: 72 records still use the plain grid, 73 the virtual one.
  for (int n : {72, 73}) {
    content.applied.clear();
    content.owned_ids.clear();
    // Tops the built-in pieces up to exactly n records. With 10 visible built-ins, n = 72 would
    // add 62 items, p000 to p061. This needs no more than 72 visible built-ins, or the total could
    // not be met.
    for (int i = 0; visible + i < n; ++i)
      content.add(item(QStringLiteral("p%1").arg(i, 3, 10, QChar('0')), "PIECE_SKIN", QStringLiteral("P%1").arg(i)));
    // Only the first pass opens the screen; the second swaps the content under it and relies on
    // the direct build_contents() call, as no signal is emitted.
    if (!app) open({{"active_category", "piece"}});
    screen->build_contents();
    frame();
    EXPECT_EQ(screen->records_of("piece").size(), n);
    EXPECT_EQ(screen->virtual_grid("piece") != nullptr, n == 73) << n;
    ASSERT_TRUE(screen->grid("piece"));
  }
}

TEST_F(CollectionsTest, CardActionsByLockAndSlot) {
  // Not "Rubi": a built-in die has that name.
  content.add(item("ruby", "DICE_SKIN", "Rubi raro",
                   {{"rarity", "EPIC"}, {"obtain", "COINS"}, {"price", 300}, {"tags", QJsonArray{"tab:SPECIAL"}}}),
              false);
  content.add(
      item("moon", "BOARD_SKIN", "Lua", {{"obtain", "COINS"}, {"price", 500}, {"tags", QJsonArray{"tab:EVENT"}}}),
      false);
  ASSERT_TRUE(open());
  // A locked dice card: the dice preview, without a use action.
  SkinCard* ruby = card_of("dice", "Rubi raro");
  ASSERT_TRUE(ruby);
  // Emitting the signal calls the card's handler directly, without hit testing.
  emit ruby->pressed();
  frame();
  EXPECT_TRUE(live_named(tree.root(), "item_preview")) << "the dice preview opened";
  EXPECT_FALSE(live_named(tree.root(), "use_button"));
  // Owned, the same preview offers "USAR".
  content.owned_ids.insert("ruby");
  emit ruby->pressed();
  frame();
  EXPECT_TRUE(live_named(tree.root(), "use_button"));
  // A locked board card: the item dialog, then the offer.
  app->open_screen("customize", {{"active_category", "board"}});
  frame();
  // open_screen() was called without the open() helper, so the member has to be refreshed before
  // card_of() uses it.
  screen = qobject_cast<CollectionsScreen*>(app->top_screen());
  SkinCard* moon = card_of("board", "Lua");
  ASSERT_TRUE(moon);
  emit moon->pressed();
  frame();
  ASSERT_TRUE(has_text(screen, "VER COMO OBTER"));
  EXPECT_TRUE(has_text(screen, "FECHAR"));
  ASSERT_TRUE(press(QStringLiteral("VER COMO OBTER")));
  frame();
  // The item dialog has to give way to the offer; both would otherwise be found under the screen.
  EXPECT_FALSE(has_text(screen, "VER COMO OBTER"));
  EXPECT_TRUE(has_text(screen, QString::fromUtf8("COMPRAR · 500 MOEDAS")));
  // Offline: the coin button is disabled and says why.
  auto* buy = qobject_cast<rt::BaseButton*>(visible_text(screen, QString::fromUtf8("COMPRAR · 500 MOEDAS")));
  ASSERT_TRUE(buy);
  EXPECT_TRUE(buy->disabled());
  EXPECT_TRUE(has_text(screen, CollectionsScreen::OFFLINE_NOTE));
}

TEST_F(CollectionsTest, TheCoinButtonSendsBuyItemOnline) {
  content.add(
      item("moon", "BOARD_SKIN", "Lua", {{"obtain", "COINS"}, {"price", 500}, {"tags", QJsonArray{"tab:EVENT"}}}),
      false);
  // The connection is up before the screen opens; open() then reuses this App instead of creating
  // an offline one.
  start_app();
  go_online();
  ASSERT_TRUE(open({{"active_category", "board"}}));
  screen->open_offer(content.get_item("moon"));
  frame();
  auto* buy = qobject_cast<rt::BaseButton*>(visible_text(screen, QString::fromUtf8("COMPRAR · 500 MOEDAS")));
  ASSERT_TRUE(buy);
  EXPECT_FALSE(buy->disabled());
  EXPECT_FALSE(has_text(screen, CollectionsScreen::OFFLINE_NOTE));
  ASSERT_TRUE(press(QString::fromUtf8("COMPRAR · 500 MOEDAS")));
  frame();
  const QList<QJsonObject> sent = sent_of("buy_item");
  // Exactly one message for one press: a doubled handler would send the purchase twice.
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().value("item_id").toString(), "moon");
  EXPECT_FALSE(has_text(screen, QString::fromUtf8("COMPRAR · 500 MOEDAS"))) << "the dialog closed";
  // Another obtain shows its text only.
  screen->open_offer(item("gem", "BOARD_SKIN", "Gema", {{"obtain", "GEMS"}}));
  frame();
  EXPECT_TRUE(has_text(screen, QString::fromUtf8("Obtém-se em eventos e promoções.")));
}

TEST_F(CollectionsTest, EveryPurchaseResultHasItsToast) {
  start_app();
  go_online();
  ASSERT_TRUE(open());
  struct Case {
    bool ok;
    const char* code;
    QString toast;
  } cases[] = {
      {true, "", QString::fromUtf8("Comprado! Já podes usar.")},
      {false, "insufficient_coins", "Moedas insuficientes"},
      {false, "sold_out", "Esgotado"},
      {false, "not_available", QString::fromUtf8("Não disponível")},
      {false, "already_owned", QString::fromUtf8("Já é teu")},
      {false, "insufficient_gems", "Compra recusada"},
      {false, "storage_unavailable", "Compra recusada"},
  };
  for (const Case& c : cases) {
    // Counted as a difference because toasts may repeat: two of the rows expect "Compra recusada",
    // and mere presence would let the second pass without a new toast.
    const int before = toasts().count(c.toast);
    server({{"type", "purchase_result"}, {"ok", c.ok}, {"code", c.code}});
    frame();
    EXPECT_EQ(toasts().count(c.toast), before + 1) << c.code;
    // Checks the mapping on its own as well, so a failure tells a wrong text apart from a message
    // that never reached the screen.
    EXPECT_EQ(CollectionsScreen::purchase_toast(c.ok, c.code), c.toast);
  }
}

TEST_F(CollectionsTest, UseBasicOnFramesEquipsNoFrame) {
  ASSERT_TRUE(open({{"active_category", "frame"}}));
  settings->set_value("skin_frame", "gold");
  screen->use_basic();
  // The fallback "x" appears when the setting is missing or not a string, so the check passes only
  // on a value that is really stored.
  EXPECT_EQ(settings->get_value("skin_frame").toString("x"), "");
  screen->select_slot("dice");
  settings->set_value("skin_dice", "ruby");
  screen->use_basic();
  // Dice go back to a named basic skin, whereas frames have none to name.
  EXPECT_EQ(settings->get_value("skin_dice").toString(), "classic");
  EXPECT_EQ(screen->in_use_label()->text(), screen->in_use_name("dice"));
}

TEST_F(CollectionsTest, AccountPhotosComeInTheirStoredOrder) {
  // The file's order, which a QJsonObject would sort away.
  QFile f(settings->path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray text = f.readAll();
  f.close();
  // Inserted right after the first brace, with a trailing comma, so the file must already hold at
  // least one other key to stay valid JSON. "zeta_id" stands before "google" because sorted keys
  // would reverse them and fail the test.
  text.insert(text.indexOf('{') + 1, R"("account_photos": {"zeta_id": "z.png", "google": "g.png"},)");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  f.close();
  // Reads the edited file back into the running settings before the screen builds its records.
  settings->load_settings();
  ASSERT_TRUE(open({{"active_category", "avatar"}}));
  const QJsonArray records = screen->records_of("avatar");
  // Other avatars may follow, so only a minimum is required; the account photos must come first.
  ASSERT_GE(records.size(), 2);
  // The title is made from the key: "zeta_id" becomes "Zeta Id" after the word "Conta".
  EXPECT_EQ(records[0].toObject().value("title").toString(), "Conta Zeta Id");
  EXPECT_EQ(records[1].toObject().value("title").toString(), "Conta Google");
}

// With a gap of 18 and 3 columns, a width of 672 leaves (672 - 36) / 3 = 212, held at 180, while
// 400 leaves about 121.3 and is used as it is. A height of 800 with 3 rows gives (800 - 60) /
// 3.35, about 220.9; dice expect 210 there, and a role height of 240 wins over it.
TEST(CollectionsFit, CardsFitTheScrollArea) {
  struct Case {
    QSizeF scroll;
    int columns;
    double role_height;
    bool dice;
    bool fits;
    int rows;
    double height;
    double width;
  } cases[] = {
      {{672, 140}, 3, 0, false, false, 1, 0, 0},
      {{672, 800}, 3, 0, false, true, 3, (800 - 60) / 3.35, 180},
      {{672, 800}, 3, 0, true, true, 3, 210, 180},
      {{672, 200}, 3, 0, false, true, 1, 180, 180},
      {{672, 500}, 3, 0, false, true, 1, 280, 180},
      {{672, 2000}, 3, 0, false, true, 7, (2000 - 140) / 7.35, 180},
      {{672, 800}, 3, 240, false, true, 3, 240, 180},
      {{400, 800}, 3, 0, false, true, 3, (800 - 60) / 3.35, (400 - 36) / 3.0},
  };
  for (const Case& c : cases) {
    const CollectionsScreen::Fit f = CollectionsScreen::fit_cards(c.scroll, c.columns, 18, c.role_height, c.dice);
    EXPECT_EQ(f.fits, c.fits);
    // When nothing fits, the other fields carry no promise and the zeros in the table are not
    // compared.
    if (!c.fits) continue;
    EXPECT_EQ(f.rows, c.rows);
    EXPECT_NEAR(f.card_height, c.height, 1e-6);
    EXPECT_NEAR(f.min_size.width(), c.width, 1e-6);
  }
}

}  // namespace
}  // namespace zbk::test

namespace zbk::test {
namespace {

TEST_F(CollectionsTest, TapsReachTheButtonsAndCards) {
  content.add(
      item("moon", "BOARD_SKIN", "Lua", {{"obtain", "COINS"}, {"price", 500}, {"tags", QJsonArray{"tab:EVENT"}}}),
      false);
  ASSERT_TRUE(open());
  // "PROCURAR" shows the search field, through the tree's input.
  ASSERT_FALSE(screen->search_field()->is_visible());
  ASSERT_TRUE(press("PROCURAR"));
  frame();
  EXPECT_TRUE(screen->search_field()->is_visible());
  // A tab selects its slot; a tap on a locked board card opens its item dialog.
  ASSERT_TRUE(press("Tabuleiros"));
  frame();
  EXPECT_EQ(screen->active_category(), "board");
  SkinCard* moon = card_of("board", "Lua");
  ASSERT_TRUE(moon);
  // The centre is taken in global coordinates after a frame has run, so the tap lands on the card
  // where the layout placed it.
  const QPointF at = moon->global_rect().center();
  // Press and release at the same point make up the tap; this goes through the tree's hit testing,
  // unlike the tests that emit pressed() themselves.
  tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
  tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
  // Gives the tap several frames to take effect before the dialog is looked for.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_TRUE(has_text(screen, "VER COMO OBTER"));
}

}  // namespace
}  // namespace zbk::test

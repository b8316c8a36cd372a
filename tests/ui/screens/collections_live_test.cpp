// The collections screen against the real server process linked to a
// back-end stand-in that sells one coin board: the player buys it from the
// screen, the server's inventory and profile follow, the card becomes usable
// and the coin line shows the new balance; a second buy is refused as
// already owned. The client reads the same item as its published catalogue.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/economy_rules_config.h"
#include "game/screen/customize_cards.h"
#include "support/guest_connection.h"
#include "ui/screens/customize/collections_screen.h"
#include "ui/screens/live_client_fixture.h"

namespace zbk::test {
namespace {

QJsonObject moon() {
  return QJsonObject{{"id", "moon"},
                     {"category", "BOARD_SKIN"},
                     {"rarity", "EPIC"},
                     {"obtain", "COINS"},
                     {"status", "LIVE"},
                     {"price", 300},
                     {"tags", QJsonArray{"tab:EVENT"}},
                     {"name", QJsonObject{{"pt", "Lua"}}}};
}

class CollectionsLive : public LiveClientFixture {
 protected:
  void TearDown() override {
    peer.reset();
    LiveClientFixture::TearDown();
  }
  bool run_until(const std::function<bool()>& done, int ms) {
    return LiveClientFixture::run_until(done, ms, [this] {
      if (peer) peer->net->tick();
    });
  }
  void bring_up() {
    ASSERT_NO_FATAL_FAILURE(LiveClientFixture::bring_up(QJsonArray{moon()}, QJsonArray()));
    peer = std::make_unique<GuestConnection>(folders.filePath("peer"));
    peer->net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return peer->net->is_online(); }, 20000)) << server.output();
    // The server sells the item: another player buys it first.
    QElapsedTimer t;
    t.start();
    bool sold = false;
    while (!sold && t.elapsed() < 20000) {
      peer->inbox.clear();
      peer->net->send(QJsonObject{{"type", "buy_item"}, {"item_id", "moon"}});
      run_until([&] { return peer->count("purchase_result") > 0; }, 2000);
      sold = peer->last("purchase_result").value("ok").toBool();
    }
    ASSERT_TRUE(sold) << server.output();
  }

  std::unique_ptr<GuestConnection> peer;
};

TEST_F(CollectionsLive, ACoinItemBoughtFromTheScreenBecomesUsable) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  ASSERT_TRUE(app->open_screen("customize", {{"active_category", "board"}}));
  run_until([] { return false; }, 300);
  auto* screen = qobject_cast<CollectionsScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  ASSERT_FALSE(content->is_owned("moon"));
  const qint64 before = me->get_value("coins").toInteger();
  ASSERT_GE(before, 300) << "a new guest can pay for the board";
  // The locked card, its item dialog, the offer and the coin button.
  CustomizeScreen::SkinCard* card = nullptr;
  for (rt::Control* c : screen->shown_cards("board"))
    if (auto* s = dynamic_cast<CustomizeScreen::SkinCard*>(c); s && s->title == "Lua") card = s;
  ASSERT_TRUE(card) << QJsonDocument(screen->records_of("board")).toJson().toStdString();
  EXPECT_TRUE(card->locked());
  emit card->pressed();
  step();
  ASSERT_TRUE(press(QStringLiteral("VER COMO OBTER")));
  inbox.clear();
  ASSERT_TRUE(press(QString::fromUtf8("COMPRAR · 300 MOEDAS")));
  ASSERT_TRUE(run_until(
      [&] { return received("purchase_result") > 0 && received("inventory") > 0 && received("profile") > 0; }, 15000));
  EXPECT_TRUE(last_received("purchase_result").value("ok").toBool());
  EXPECT_TRUE(run_until([&] { return content->is_owned("moon"); }, 5000)) << "the server's inventory made it owned";
  run_until([] { return false; }, 200);
  EXPECT_EQ(me->get_value("coins").toInteger(), before - 300);
  EXPECT_EQ(screen->coin_label()->text(), "MOEDAS  " + EconomyRulesConfig::format_coins(before - 300));
  // The rebuilt page shows the board usable.
  CustomizeScreen::SkinCard* usable = nullptr;
  for (rt::Control* c : screen->shown_cards("board"))
    if (auto* s = dynamic_cast<CustomizeScreen::SkinCard*>(c); s && s->title == "Lua") usable = s;
  ASSERT_TRUE(usable);
  EXPECT_FALSE(usable->locked());
  // A second buy: already owned.
  inbox.clear();
  screen->open_offer(content->get_item("moon"));
  step();
  ASSERT_TRUE(press(QString::fromUtf8("COMPRAR · 300 MOEDAS")));
  ASSERT_TRUE(run_until([&] { return received("purchase_result") > 0; }, 15000));
  EXPECT_EQ(last_received("purchase_result").value("code").toString(), "already_owned");
  run_until([] { return false; }, 100);
  bool shown = false;
  if (app->toast_layer)
    for (rt::Node* t : app->toast_layer->children())
      shown = shown || t->get_meta("text").toString() == QString::fromUtf8("Já é teu");
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace zbk::test

// The shop's coin kit against the real server process linked to a back-end
// stand-in that publishes it: bought from the shop's kit card, paid on the
// server, and once the next inventory tells the client it was bought, the
// card's offer says so and no longer sells it.
#include <QDateTime>
#include <QJsonDocument>

#include "ui/screens/activity/activity_screen.h"
#include "ui/screens/activity/shop_tiles.h"
#include "ui/screens/live_client_fixture.h"

namespace zbk::test {
namespace {

// A kit of 250 coins for 100 coins, bought once (no limit given: one per player).
QJsonObject sea_kit() {
  const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
  return QJsonObject{
      {"id", "kit_sea"},
      {"kind", "BUNDLE"},
      {"status", "LIVE"},
      {"name", QJsonObject{{"pt", "Kit Mar"}}},
      {"start_at", now - 3600},
      {"end_at", now + 86400},
      {"bundle", QJsonObject{{"price", QJsonObject{{"currency", "COINS"}, {"amount", 100}}}, {"coins", 250}}}};
}

class ShopLive : public LiveClientFixture {
 protected:
  ui::BundleCard* kit_card() const {
    auto* screen = qobject_cast<ActivityScreen*>(app->top_screen());
    return screen ? find_card(screen->page()) : nullptr;
  }
  static ui::BundleCard* find_card(rt::Node* n) {
    if (!n || n->is_queued_for_deletion()) return nullptr;
    if (auto* b = qobject_cast<ui::BundleCard*>(n)) return b;
    for (rt::Node* c : n->children())
      if (ui::BundleCard* found = find_card(c)) return found;
    return nullptr;
  }
};

TEST_F(ShopLive, ACoinKitBoughtFromItsCardIsPaidAndThenShowsBought) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up(QJsonArray(), QJsonArray{sea_kit()}));
  ASSERT_TRUE(app->open_screen("activity", {{"activity_kind", "shop"}}));
  run_until([] { return false; }, 300);
  auto* screen = qobject_cast<ActivityScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->filter, "BUNDLE") << "an active kit opens the shop on its kits";
  ui::BundleCard* card = kit_card();
  ASSERT_TRUE(card);
  const qint64 before = me->get_value("coins").toInteger();
  ASSERT_GE(before, 100) << "a new guest can pay for the kit";

  emit card->pressed();
  step();
  inbox.clear();
  ASSERT_TRUE(press(QString::fromUtf8("COMPRAR · 100 MOEDAS")));
  ASSERT_TRUE(run_until(
      [&] { return received("bundle_result") > 0 && received("inventory") > 0 && received("profile") > 0; }, 15000))
      << server.output();
  EXPECT_TRUE(last_received("bundle_result").value("ok").toBool())
      << QJsonDocument(last_received("bundle_result")).toJson().toStdString();
  EXPECT_TRUE(run_until([&] { return me->get_value("coins").toInteger() == before - 100 + 250; }, 5000))
      << "paid 100, given 250: " << me->get_value("coins").toInteger();
  EXPECT_TRUE(run_until([&] { return ActivityScreen::kit_sold_out(sea_kit(), content->progress); }, 5000))
      << QJsonDocument(content->progress).toJson().toStdString();

  // The rebuilt page's card: its offer no longer sells the kit.
  ui::BundleCard* again = kit_card();
  ASSERT_TRUE(again);
  emit again->pressed();
  step();
  ui::IconButton* bought = shown_button(tree.root(), QString::fromUtf8(ActivityScreen::SOLD_OUT));
  ASSERT_TRUE(bought) << "the offer says the kit was bought";
  EXPECT_TRUE(bought->disabled());
  EXPECT_FALSE(shown_button(tree.root(), QString::fromUtf8("COMPRAR · 100 MOEDAS")));
}

}  // namespace
}  // namespace zbk::test

// The shop's coin kit against the real server process linked to a back-end
// stand-in that publishes it: bought from the shop's kit card, paid on the
// server, and once the next inventory tells the client it was bought, the
// card's offer says so and no longer sells it.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "kit/icon_button.h"
#include "net/network_manager.h"
#include "server/linked_server.h"
#include "services/remote_content.h"
#include "support/fake_backend.h"
#include "ui/screens/activity/activity_screen.h"
#include "ui/screens/activity/shop_tiles.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

constexpr char KEY[] = "shop-live-key-3e9";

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

class ShopLive : public ShellFixture {
 protected:
  void TearDown() override {
    ShellFixture::TearDown();
    app = nullptr;
    RemoteContent::set_instance(nullptr);
    net.reset();
    content.reset();
    me.reset();
  }
  bool run_until(const std::function<bool()>& done, int ms) {
    return pump_until(
        [&] {
          if (net) net->tick();
          step();
          return done();
        },
        ms);
  }
  int received(const QString& type) const {
    int n = 0;
    for (const QJsonObject& m : inbox) n += m.value("type").toString() == type;
    return n;
  }
  QJsonObject last_received(const QString& type) const {
    for (qsizetype i = inbox.size() - 1; i >= 0; --i)
      if (inbox[i].value("type").toString() == type) return inbox[i];
    return {};
  }
  void bring_up() {
    const QString key_file = folders.filePath("admin.key");
    ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
    backend.set_server_key(KEY);
    backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "shop-e2e"}, {"values", QJsonObject()}}},
                                        {"items", QJsonArray()},
                                        {"liveops", QJsonArray{sea_kit()}}});
    ASSERT_TRUE(server.start(folders.filePath("server"), backend.url(), key_file)) << server.output();
    ASSERT_TRUE(run_until([&] { return QFile::exists(folders.filePath("server/admin_sync_cache.json")); }, 20000))
        << server.output();
    // The client's published catalogue holds the same kit.
    const QString published = folders.filePath("catalog.json");
    ASSERT_TRUE(write_file_atomic(published,
                                  QJsonDocument(QJsonObject{{"catalog", QJsonObject{{"version", 1},
                                                                                    {"policy", "ADMIN_ONLY_V1"},
                                                                                    {"source", "test"},
                                                                                    {"items", QJsonArray()},
                                                                                    {"events", QJsonArray{sea_kit()}}}},
                                                            {"assets", QJsonObject()}})
                                      .toJson()));
    QDir().mkpath(folders.filePath("me"));
    SettingsOptions so;
    so.folder = folders.filePath("me");
    so.build = BuildInfo::development();
    me = std::make_unique<Settings>(so);
    me->load_settings();
    me->set_config(config.get());
    RemoteContentOptions ro;
    ro.folder = folders.filePath("content");
    ro.bundled_path = published;
    ro.settings = me.get();
    ro.config = config.get();
    ro.background_loading = false;
    content = std::make_unique<RemoteContent>(ro);
    RemoteContent::set_instance(content.get());
    content->start();
    NetworkManagerOptions o;
    o.settings = me.get();
    o.log = [](const QString&) {};
    o.services.content = content.get();
    net = std::make_unique<NetworkManager>(o);
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    AppOptions ao = options();
    ao.settings = me.get();
    ao.net = net.get();
    ao.screens.content = content.get();
    app = tree.root()->add_child(std::make_unique<App>(ao));
    net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return net->is_online() && received("inventory") > 0; }, 20000)) << server.output();
  }
  ui::BundleCard* kit_card() const {
    auto* screen = qobject_cast<ActivityScreen*>(app->top_screen());
    return screen ? find_card(screen->page()) : nullptr;
  }
  // A shown button of that caption, enabled or not.
  static ui::IconButton* shown_button(rt::Node* n, const QString& text) {
    if (!n || n->is_queued_for_deletion()) return nullptr;
    if (auto* c = qobject_cast<rt::Control*>(n); c && !c->is_visible_in_tree()) return nullptr;
    if (auto* b = qobject_cast<ui::IconButton*>(n); b && b->text().trimmed() == text) return b;
    for (rt::Node* c : n->children())
      if (ui::IconButton* found = shown_button(c, text)) return found;
    return nullptr;
  }
  static ui::BundleCard* find_card(rt::Node* n) {
    if (!n || n->is_queued_for_deletion()) return nullptr;
    if (auto* b = qobject_cast<ui::BundleCard*>(n)) return b;
    for (rt::Node* c : n->children())
      if (ui::BundleCard* found = find_card(c)) return found;
    return nullptr;
  }

  FakeBackend backend;
  LinkedServer server;
  QTemporaryDir folders;
  std::unique_ptr<Settings> me;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<NetworkManager> net;
  QList<QJsonObject> inbox;
};

TEST_F(ShopLive, ACoinKitBoughtFromItsCardIsPaidAndThenShowsBought) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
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

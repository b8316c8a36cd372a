// The collections screen against the real server process linked to a
// back-end stand-in that sells one coin board: the player buys it from the
// screen, the server's inventory and profile follow, the card becomes usable
// and the coin line shows the new balance; a second buy is refused as
// already owned. The client reads the same item as its published catalogue.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/economy_rules_config.h"
#include "game/screen/customize_cards.h"
#include "net/network_manager.h"
#include "server/linked_server.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "support/fake_backend.h"
#include "support/guest_connection.h"
#include "support/server_process.h"
#include "ui/screens/customize/collections_screen.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

constexpr char KEY[] = "collections-live-key-5c1";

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

class CollectionsLive : public ShellFixture {
 protected:
  void TearDown() override {
    ShellFixture::TearDown();
    app = nullptr;
    CosmeticsManager::set_instance(nullptr);
    RemoteContent::set_instance(nullptr);
    cosmetics.reset();
    net.reset();
    content.reset();
    peer.reset();
    me.reset();
  }
  bool run_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      spin_events(5);
      if (net) net->tick();
      if (peer) peer->net->tick();
      step();
      if (done()) return true;
    }
    return done();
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
  // The published catalogue the client starts from: the stand-in's item.
  QString write_catalogue() {
    const QJsonObject published{
        {"catalog",
         QJsonObject{{"version", 1}, {"policy", "ADMIN_ONLY_V1"}, {"source", "test"}, {"items", QJsonArray{moon()}}}},
        {"assets", QJsonObject()}};
    const QString path = folders.filePath("catalog.json");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(QJsonDocument(published).toJson());
    return path;
  }
  void bring_up() {
    const QString key_file = folders.filePath("admin.key");
    ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
    backend.set_server_key(KEY);
    backend.serve_bootstrap(
        QJsonObject{{"config", QJsonObject{{"version", "collections-e2e"}, {"values", QJsonObject()}}},
                    {"items", QJsonArray{moon()}},
                    {"liveops", QJsonArray()}});
    ASSERT_TRUE(server.start(folders.filePath("server"), backend.url(), key_file)) << server.output();
    // The client, a development build that may speak plain ws:// to the loopback server.
    QDir().mkpath(folders.filePath("me"));
    SettingsOptions so;
    so.folder = folders.filePath("me");
    so.build = BuildInfo::development();
    me = std::make_unique<Settings>(so);
    me->load_settings();
    me->set_config(config.get());
    // Its catalogue, the connection feeding it the inventory, the cosmetics.
    RemoteContentOptions ro;
    ro.folder = folders.filePath("content");
    ro.bundled_path = write_catalogue();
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
    CosmeticsManagerOptions co;
    co.settings = me.get();
    co.config = config.get();
    co.network = net.get();
    cosmetics = std::make_unique<CosmeticsManager>(co);
    CosmeticsManager::set_instance(cosmetics.get());
    AppOptions ao = options();
    ao.settings = me.get();
    ao.net = net.get();
    ao.screens.content = content.get();
    ao.screens.cosmetics = cosmetics.get();
    app = tree.root()->add_child(std::make_unique<App>(ao));
    net->connect_to_server(server.url());
    peer = std::make_unique<GuestConnection>(folders.filePath("peer"));
    peer->net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return net->is_online() && peer->net->is_online(); }, 20000))
        << net->is_online() << peer->net->is_online() << server.output();
    // The server sells the item once its first pull is in: another player buys it first.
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

  FakeBackend backend;
  LinkedServer server;
  QTemporaryDir folders;
  std::unique_ptr<Settings> me;
  std::unique_ptr<RemoteContent> content;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<CosmeticsManager> cosmetics;
  std::unique_ptr<GuestConnection> peer;
  QList<QJsonObject> inbox;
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

// Buying a season pass against the real server process, linked to a loopback
// back-end stand-in that defines two passes priced in coins: one the new
// guest can pay, one far above any balance. The pass screen's confirmation
// sends the purchase, "pass_result" answers ok and the "inventory" after it
// unlocks the paid side on screen; the dear pass is refused with
// "Moedas insuficientes" and its paid side stays locked.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>

#include "kit/reward_claim.h"
#include "net/network_manager.h"
#include "runtime/base_button.h"
#include "server/linked_server.h"
#include "services/remote_content.h"
#include "support/fake_backend.h"
#include "support/server_process.h"
#include "ui/screens/pass/pass_screen.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

// Both ends of the link get this key: the fake back end through set_server_key(), the server
// process through the file admin.key.
constexpr char KEY[] = "pass-key-41d0";

// The texts of the shell's toasts now showing.
QStringList toasts(App* app) {
  // Reads the text kept as metadata on each toast node. Without an App or a toast layer the list
  // is empty, so a failed start shows as a missing toast and not as a crash.
  QStringList out;
  if (!app || !app->toast_layer) return out;
  for (rt::Node* c : app->toast_layer->children()) out << c->get_meta("text").toString();
  return out;
}

// A pass of three tiers priced in coins, as the back end sends it to both
// sides: the server reads the price at the top, the client under "pass".
QJsonObject coin_pass(const QString& id, qint64 price) {
  // The pass started an hour ago and ends in a day, so it stays open for the whole test whatever
  // the clock says.
  const double now = std::floor(static_cast<double>(QDateTime::currentSecsSinceEpoch()));
  QJsonArray tiers;
  for (int i = 0; i < 3; ++i)
    tiers.append(QJsonObject{{"at", (i + 1) * 10},
                             {"reward", QJsonObject{{"coins", 1}}},
                             {"paid_reward", QJsonObject{{"coins", 100 * (i + 1)}}}});
  // One object fills both places, so the price shown and the price charged cannot differ.
  const QJsonObject cost{{"amount", price}, {"currency", "COINS"}};
  return {{"id", id},
          {"kind", "PASS"},
          {"name", QJsonObject{{"pt", "Passe"}}},
          {"start_at", now - 3600},
          {"end_at", now + 86400},
          {"condition", QJsonObject{{"type", "PLAY_MATCHES"}}},
          {"price", cost},
          {"pass", QJsonObject{{"tiers", tiers}, {"price", cost}, {"grand", QJsonObject{{"reward", QJsonObject{}}}}}}};
}

class PassLive : public ShellFixture {
 protected:
  void TearDown() override {
    // The order matters, as these objects hold plain pointers to one another. RewardClaim lets go
    // of the connection, settings and content first, then the shell goes, then the network
    // manager, and last the catalogue and settings it was using. The server stops when no client
    // is left.
    ui::RewardClaim::reset();
    ui::RewardClaim::install({});
    ShellFixture::TearDown();
    app = nullptr;
    net.reset();
    catalog.reset();
    me.reset();
    server.stop();
  }
  bool start_server() {
    const QString data = folders.path() + "/server";
    QDir().mkpath(data);
    QFile cfg(data + "/server_config.json");
    // Port 0 lets the system choose a free port, so runs side by side do not collide. The real
    // address is read from server.url() afterwards.
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write("{\"port\": 0}") < 0) return false;
    // Closed before the process starts, because the text may still sit in the buffer until then.
    // The same holds for the key file.
    cfg.close();
    QFile key(folders.path() + "/admin.key");
    if (!key.open(QIODevice::WriteOnly) || key.write(QByteArray(KEY) + "\n") < 0) return false;
    key.close();
    return server.start(data, backend.url(), folders.path() + "/admin.key");
  }
  // Keeps the client alive while waiting: each turn handles events, ticks the network manager once
  // it exists and steps the tree before asking `done`. A condition that is never true makes it a
  // plain timed wait.
  bool run_until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      spin_events(5);
      if (net) net->tick();
      step();
      if (done()) return true;
    }
    return done();
  }
  void bring_up() {
    // Key and passes must be in place before the server starts, since it fetches them on its own.
    backend.set_server_key(KEY);
    backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "e2e"}, {"values", QJsonObject{}}}},
                                        {"items", QJsonArray{}},
                                        {"liveops", QJsonArray{cheap, dear}}});
    ASSERT_TRUE(start_server()) << server.output();
    // The cache file shows that the server has synced with the back end. A client connecting
    // earlier could meet a server that does not know the passes yet.
    ASSERT_TRUE(run_until([&] { return QFile::exists(folders.path() + "/server/admin_sync_cache.json"); }))
        << server.output();
    QDir().mkpath(folders.path() + "/me");
    me = loaded_settings(folders.path() + "/me", nullptr, BuildInfo::development());
    RemoteContentOptions co;
    co.folder = folders.path() + "/content";
    co.settings = me.get();
    co.config = config.get();
    catalog = std::make_unique<RemoteContent>(co);
    NetworkManagerOptions o;
    o.settings = me.get();
    o.log = [](const QString&) {};
    o.app_version = QStringLiteral("1.2.0");
    o.services.content = catalog.get();
    o.services.reward_reveal = ui::RewardClaim::shown_balance();
    net = std::make_unique<NetworkManager>(o);
    // Keeps the messages in order of arrival, so a test can ask what came after what.
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    AppOptions ao = options();
    ao.settings = me.get();
    ao.net = net.get();
    ao.screens.content = catalog.get();
    app = tree.root()->add_child(std::make_unique<App>(ao));
    ui::RewardClaimServices rs;
    rs.connection = net.get();
    rs.settings = me.get();
    rs.content = catalog.get();
    ui::RewardClaim::reset();
    ui::RewardClaim::install(rs);
    // Connecting comes last, when the inbox, the App and RewardClaim are all in place, so the
    // first messages find their receivers.
    net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return net->is_online(); })) << server.output();
  }
  // A negative `from` gives -1, which lets calls be nested: looking for an inventory after a
  // pass_result that has not come is simply not found.
  qsizetype index_of(const QString& type, qsizetype from) const {
    if (from < 0) return -1;
    for (qsizetype i = from; i < inbox.size(); ++i)
      if (inbox[i].value("type").toString() == type) return i;
    return -1;
  }
  // Opens the pass screen on an event and presses CONFIRMAR in its dialog.
  PassScreen* buy(const QJsonObject& event) {
    EXPECT_TRUE(app->open_screen("pass", {{"event", event}}));
    step(3);
    auto* screen = qobject_cast<PassScreen*>(app->top_screen());
    if (!screen) return nullptr;
    EXPECT_TRUE(screen->purchasable());
    screen->confirm_buy();
    step();
    EXPECT_TRUE(screen->confirm_button() && !screen->confirm_button()->disabled());
    // EXPECT does not stop the function, so the pointer is tested again before it is used.
    if (screen->confirm_button()) emit screen->confirm_button()->pressed();
    return screen;
  }

  QJsonObject cheap = coin_pass("pass_cheap", 100);
  QJsonObject dear = coin_pass("pass_dear", 900000000);
  QTemporaryDir folders;
  FakeBackend backend;
  LinkedServer server;
  std::unique_ptr<Settings> me;
  std::unique_ptr<RemoteContent> catalog;
  std::unique_ptr<NetworkManager> net;
  QList<QJsonObject> inbox;
};

TEST_F(PassLive, BuyingUnlocksThePaidSideFromTheNextInventoryAndShortCoinsAreRefused) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  // An ASSERT inside bring_up() leaves just that function. This wrapper stops the test as well.
  ASSERT_NO_FATAL_FAILURE(bring_up());
  // Half a second for the messages that follow the login, so they do not mix with those of the
  // purchase.
  run_until([] { return false; }, 500);

  // 1. The pass the guest can pay.
  qsizetype from = inbox.size();
  PassScreen* screen = buy(cheap);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->tier_cards().first()->marker(1), TierCard::Marker::LOCK);
  // The inventory has to come after the result; one from the login would not count. Such an index
  // is at least 1, hence the comparison with 0.
  ASSERT_TRUE(run_until([&] { return index_of("inventory", index_of("pass_result", from)) > 0; })) << server.output();
  const qsizetype result = index_of("pass_result", from);
  EXPECT_TRUE(inbox[result].value("ok").toBool()) << inbox[result].value("code").toString().toStdString();
  // The message can be in the inbox before the screen shows it, so the screen's own progress gets
  // some more time.
  run_until([&] { return screen->progress().value("paid").toBool(); }, 5000);
  step(2);
  EXPECT_TRUE(screen->progress().value("paid").toBool());
  EXPECT_NE(screen->tier_cards().first()->marker(1), TierCard::Marker::LOCK) << "unlocked by the inventory";
  EXPECT_FALSE(screen->purchasable()) << "the button goes once the pass is active";
  EXPECT_TRUE(toasts(app).contains(QString::fromUtf8("Passe desbloqueado!"))) << toasts(app).join(" | ").toStdString();

  // 2. The pass no balance reaches.
  from = inbox.size();
  PassScreen* dear_screen = buy(dear);
  ASSERT_TRUE(dear_screen);
  // A refusal is complete with its result; no inventory is awaited here.
  ASSERT_TRUE(run_until([&] { return index_of("pass_result", from) >= 0; }));
  const QJsonObject refused = inbox[index_of("pass_result", from)];
  EXPECT_FALSE(refused.value("ok").toBool());
  EXPECT_EQ(refused.value("code").toString(), "insufficient_coins");
  step(2);
  EXPECT_TRUE(toasts(app).contains(QString::fromUtf8("Moedas insuficientes"))) << toasts(app).join(" | ").toStdString();
  EXPECT_EQ(dear_screen->tier_cards().first()->marker(1), TierCard::Marker::LOCK);
}

}  // namespace
}  // namespace zbk::test

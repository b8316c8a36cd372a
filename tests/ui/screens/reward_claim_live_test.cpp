// Claiming a reward against the real server process, linked to a loopback
// back-end stand-in that carries a one-use gift code: the code is redeemed,
// its inbox entry is claimed through RewardClaim::start, the answer, the
// inventory and the profile arrive in that order, the coins fly in to the
// server's balance, the entry leaves the open inbox list, and a second claim
// of it is refused as already collected.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include "kit/reward_claim.h"
#include "kit/reward_fly_layer.h"
#include "net/network_manager.h"
#include "runtime/label.h"
#include "server/linked_server.h"
#include "services/app_version.h"
#include "services/remote_content.h"
#include "support/fake_backend.h"
#include "support/server_process.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

constexpr char KEY[] = "reward-key-7c21";

template <class T>
void collect(rt::Node* n, std::vector<T*>& out) {
  if (auto* t = qobject_cast<T*>(n)) out.push_back(t);
  for (rt::Node* c : n->children()) collect(c, out);
}

bool shows_text(rt::Node* root, const QString& text) {
  std::vector<rt::Label*> labels;
  collect(root, labels);
  for (rt::Label* l : labels)
    if (l->is_visible_in_tree() && l->text() == text) return true;
  return false;
}

class RewardClaimLive : public ShellFixture {
 protected:
  void TearDown() override {
    ui::RewardClaim::reset();
    ui::RewardClaim::install({});
    ShellFixture::TearDown();
    app = nullptr;
    net.reset();
    catalog.reset();
    me.reset();
    server.stop();
  }
  // The server process linked to the stand-in; its port read from its start line.
  bool start_server() {
    const QString data = folders.path() + "/server";
    QDir().mkpath(data);
    QFile cfg(data + "/server_config.json");
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write("{\"port\": 0}") < 0) return false;
    cfg.close();
    QFile key(folders.path() + "/admin.key");
    if (!key.open(QIODevice::WriteOnly) || key.write(QByteArray(KEY) + "\n") < 0) return false;
    key.close();
    return server.start(data, backend.url(), folders.path() + "/admin.key");
  }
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
    backend.set_server_key(KEY);
    const QJsonObject launch{
        {"version", 1},
        {"gift_codes",
         QJsonArray{QJsonObject{{"id", "gift-1"}, {"code", "PRESENTE"}, {"coins", 300}, {"max_uses", 1}}}}};
    backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "e2e"}, {"values", QJsonObject{}}}},
                                        {"items", QJsonArray{}},
                                        {"launch", launch}});
    ASSERT_TRUE(start_server()) << server.output();
    // The back end's reply is in force once the server has cached it.
    ASSERT_TRUE(run_until([&] { return QFile::exists(folders.path() + "/server/admin_sync_cache.json"); }))
        << server.output();
    // A development build: it may connect to a loopback address.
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
    o.app_version = app_version();  // the build's own: the server keeps its rewards for claiming
    o.services.content = catalog.get();
    o.services.reward_reveal = ui::RewardClaim::shown_balance();
    net = std::make_unique<NetworkManager>(o);
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    AppOptions ao = options();
    ao.settings = me.get();
    ao.net = net.get();
    app = tree.root()->add_child(std::make_unique<App>(ao));
    ui::RewardClaimServices rs;
    rs.connection = net.get();
    rs.settings = me.get();
    rs.content = catalog.get();
    rs.random = std::make_shared<QRandomGenerator>(3);
    ui::RewardClaim::reset();
    ui::RewardClaim::install(rs);
    net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return net->is_online(); })) << server.output();
  }
  qsizetype index_of(const QString& type, qsizetype from) const {
    if (from < 0) return -1;
    for (qsizetype i = from; i < inbox.size(); ++i)
      if (inbox[i].value("type").toString() == type) return i;
    return -1;
  }

  QTemporaryDir folders;
  FakeBackend backend;
  LinkedServer server;
  std::unique_ptr<Settings> me;
  std::unique_ptr<RemoteContent> catalog;
  std::unique_ptr<NetworkManager> net;
  QList<QJsonObject> inbox;
};

TEST_F(RewardClaimLive, AGiftIsRedeemedClaimedFlownInAndRefusedTheSecondTime) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  run_until([] { return false; }, 500);
  const qint64 before = me->get_value("coins").toInteger();

  // 1. The code is redeemed; its prize waits in the inbox.
  net->send(QJsonObject{{"type", "gift_code"}, {"code", "PRESENTE"}});
  ASSERT_TRUE(run_until([&] { return index_of("gift_code_result", 0) >= 0; }));
  EXPECT_TRUE(inbox[index_of("gift_code_result", 0)].value("ok").toBool());
  // The answer carries no inventory: the redeeming screen asks for it.
  net->send(QJsonObject{{"type", "inventory_request"}});
  ASSERT_TRUE(run_until([&] { return !ui::RewardClaim::entry_by_id("gift:gift-1").isEmpty(); })) << [&] {
    QString types;
    for (const QJsonObject& m : inbox)
      types += QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)).left(300) + "\n";
    return types.toStdString();
  }();
  const QJsonObject entry = ui::RewardClaim::entry_by_id("gift:gift-1");
  EXPECT_EQ(entry.value("reward").toObject().value("coins").toInteger(), 300);
  rt::Control* list = ui::RewardClaim::open_list(app, "SEMANA PASSADA");
  step(2);
  EXPECT_FALSE(shows_text(list, QString::fromUtf8(ui::RewardClaim::ALL_DONE)));

  // 2. Claimed through the claim flow.
  const qsizetype from = inbox.size();
  ui::RewardClaim::start(entry);
  EXPECT_TRUE(ui::RewardClaim::is_busy("gift:gift-1"));
  ASSERT_TRUE(
      run_until([&] { return index_of("profile", index_of("inventory", index_of("reward_claimed", from))) > 0; }));
  const qsizetype claimed = index_of("reward_claimed", from);
  ASSERT_GE(claimed, 0);
  EXPECT_TRUE(inbox[claimed].value("ok").toBool());
  EXPECT_EQ(inbox[claimed].value("coins").toInteger(), 300);
  const qsizetype inventory = index_of("inventory", claimed);
  const qsizetype profile = index_of("profile", claimed);
  EXPECT_LT(claimed, inventory);
  EXPECT_LT(inventory, profile);
  EXPECT_FALSE(ui::RewardClaim::is_busy("gift:gift-1"));

  // 3. The shown balance waits for the coins to land, then shows the server's.
  EXPECT_EQ(me->get_value("coins").toInteger(), before) << "held until the coins land";
  ASSERT_TRUE(run_until([&] { return ui::RewardClaim::held_balance().isEmpty(); }, 10000));
  EXPECT_EQ(me->get_value("coins").toInteger(), before + 300);
  EXPECT_EQ(net->profile.value("coins").toInteger(), before + 300);

  // 4. The entry has left the inbox and the open list.
  EXPECT_TRUE(ui::RewardClaim::entry_by_id("gift:gift-1").isEmpty());
  step(2);
  EXPECT_TRUE(shows_text(list, QString::fromUtf8(ui::RewardClaim::ALL_DONE)));

  // 5. Claimed again (a stale button): refused as already collected.
  const qsizetype again = inbox.size();
  ui::RewardClaim::start(entry);
  ASSERT_TRUE(run_until([&] { return index_of("reward_claimed", again) >= 0; }));
  const QJsonObject refusal = inbox[index_of("reward_claimed", again)];
  EXPECT_FALSE(refusal.value("ok").toBool());
  EXPECT_EQ(refusal.value("code").toString(), "not_found");
  step(2);
  bool toasted = false;
  for (rt::Node* n : app->toast_layer->children())
    toasted = toasted || n->get_meta("text").toString() == QString::fromUtf8(ui::RewardClaim::ALREADY);
  EXPECT_TRUE(toasted);
  EXPECT_TRUE(ui::RewardClaim::held_balance().isEmpty());
  EXPECT_EQ(me->get_value("coins").toInteger(), before + 300);
}

}  // namespace
}  // namespace zbk::test

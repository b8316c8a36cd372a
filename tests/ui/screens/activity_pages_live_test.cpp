// The free and rewards pages against the real server process, linked to a
// loopback back-end stand-in whose launch record carries a one-use gift code
// and a social page: the code typed in lower case is accepted with the
// server's message in a green toast and its prize waits under "SEMANA
// PASSADA"; a second use is refused; a social visit pays once.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include "kit/icon_button.h"
#include "kit/reward_claim.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "server/linked_server.h"
#include "services/app_version.h"
#include "services/remote_content.h"
#include "services/url_opener.h"
#include "support/fake_backend.h"
#include "support/server_process.h"
#include "ui/screens/activity/activity_screen.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

// The same key goes to the back-end and, through a file, to the server process, so both sides must
// use this one constant.
constexpr char KEY[] = "pages-key-41d9";

// Walks depth first and adds parents before their children. A hidden control or a node queued for
// deletion is skipped with everything below it, so the lists hold what the player could see at
// that moment.
template <class T>
void collect(rt::Node* n, QList<T*>& out) {
  if (!n || n->is_queued_for_deletion()) return;
  if (auto* c = qobject_cast<rt::Control*>(n); c && !c->is_visible_in_tree()) return;
  if (auto* t = qobject_cast<T*>(n)) out << t;
  for (rt::Node* c : n->children()) collect(c, out);
}

// Records the addresses and reports success, so no browser opens during the test.
struct Opener : UrlOpener {
  bool open_url(const QUrl& url) override {
    urls << url.toString();
    return true;
  }
  QStringList urls;
};

class ActivityPagesLive : public ShellFixture {
 protected:
  // Takes things down from the users to what they use. RewardClaim lets go of its services first,
  // and the shell is torn down while the connection and settings still exist. Then net goes before
  // the catalogue and the settings it points to, and the server process stops last.
  void TearDown() override {
    ui::RewardClaim::reset();
    ui::RewardClaim::install({});
    UrlOpener::set_instance(previous_opener);
    ShellFixture::TearDown();
    // The tree owns the App, so this only drops the pointer.
    app = nullptr;
    RemoteContent::set_instance(previous_content);
    net.reset();
    catalog.reset();
    me.reset();
    server.stop();
  }
  bool start_server() {
    const QString data = folders.path() + "/server";
    QDir().mkpath(data);
    QFile cfg(data + "/server_config.json");
    // Port 0 lets the system pick a free port, so runs side by side do not collide. The client
    // later asks server.url() for the address.
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write("{\"port\": 0}") < 0) return false;
    // Closing writes the buffered text to disk before the server process reads it. The key file
    // below is closed for the same reason.
    cfg.close();
    QFile key(folders.path() + "/admin.key");
    if (!key.open(QIODevice::WriteOnly) || key.write(QByteArray(KEY) + "\n") < 0) return false;
    key.close();
    return server.start(data, backend.url(), folders.path() + "/admin.key");
  }
  // Nothing here advances on its own: each pass runs the event loop, the connection's tick and the
  // shell's frames, then asks the condition. A plain sleep would leave all three standing still.
  bool run_until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      spin_events(5);
      // The first wait in bring_up runs before the client's connection exists.
      if (net) net->tick();
      step();
      if (done()) return true;
    }
    // The condition gets a last check at the deadline, so a change made by the final pass still
    // counts.
    return done();
  }
  // The order matters: the back-end has its records before the server starts, the server has
  // written its sync cache before the client is built, and the client's services are in place
  // before it connects.
  void bring_up() {
    backend.set_server_key(KEY);
    // The same values go to the server and to the client's own configuration, so the page shows
    // the address and the coins that the server pays for.
    const QJsonObject values{{"launch.social.tiktok_url", "https://tiktok.invalid/zembrik"},
                             {"launch.social.visit_coins", 100}};
    // The code allows five uses, so the refusal of the second one cannot come from the code being
    // used up. It comes from the same player using it again.
    const QJsonObject launch{
        {"version", 1},
        {"values", values},
        {"gift_codes",
         QJsonArray{QJsonObject{{"id", "gift-7"}, {"code", "INVERNO25"}, {"coins", 250}, {"max_uses", 5}}}}};
    backend.serve_bootstrap(QJsonObject{
        {"config", QJsonObject{{"version", "e2e"}, {"values", values}}}, {"items", QJsonArray{}}, {"launch", launch}});
    ASSERT_TRUE(start_server()) << server.output();
    // The cache file is the sign from outside the process that the server has taken in the
    // back-end's data, gift code included.
    ASSERT_TRUE(run_until([&] { return QFile::exists(folders.path() + "/server/admin_sync_cache.json"); }))
        << server.output();
    // The client's own configuration shows the same social page.
    config->apply_override_set(values, "e2e", "test", "test");
    QDir().mkpath(folders.path() + "/me");
    me = loaded_settings(folders.path() + "/me", nullptr, BuildInfo::development());
    RemoteContentOptions co;
    co.folder = folders.path() + "/content";
    co.settings = me.get();
    co.config = config.get();
    catalog = std::make_unique<RemoteContent>(co);
    // The earlier instance is kept so that TearDown can put it back. The URL opener below is
    // handled the same way.
    previous_content = RemoteContent::instance();
    RemoteContent::set_instance(catalog.get());
    NetworkManagerOptions o;
    o.settings = me.get();
    o.log = [](const QString&) {};
    o.app_version = app_version();
    o.services.content = catalog.get();
    o.services.reward_reveal = ui::RewardClaim::shown_balance();
    net = std::make_unique<NetworkManager>(o);
    // Every message the manager emits is kept, so the tests can count replies by type. The manager
    // is also the context object, which ends the connection along with it.
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    AppOptions ao = options();
    ao.settings = me.get();
    ao.net = net.get();
    app = tree.root()->add_child(std::make_unique<App>(ao));
    ui::RewardClaimServices rs;
    rs.connection = net.get();
    rs.settings = me.get();
    rs.content = catalog.get();
    // A fixed seed makes the random choices the same in every run.
    rs.random = std::make_shared<QRandomGenerator>(3);
    ui::RewardClaim::reset();
    ui::RewardClaim::install(rs);
    previous_opener = UrlOpener::instance();
    UrlOpener::set_instance(&opener);
    net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return net->is_online(); })) << server.output();
  }
  ui::IconButton* button(const QString& text) {
    QList<ui::IconButton*> all;
    collect(app, all);
    for (ui::IconButton* b : all)
      if (b->text().trimmed() == text) return b;
    return nullptr;
  }
  // The toasts shown so far: text and colour.
  QList<QPair<QString, QColor>> toasts() const {
    QList<QPair<QString, QColor>> out;
    for (rt::Node* n : app->toast_layer->children())
      out.append({n->get_meta("text").toString(), n->get_meta("color").value<QColor>()});
    return out;
  }
  // Text and colour must match in the same toast. The right words in the wrong colour do not
  // count.
  bool toasted(const QString& text, const QColor& color) const {
    for (const auto& [t, c] : toasts())
      if (t == text && c == color) return true;
    return false;
  }
  int count(const QString& type) const {
    int n = 0;
    for (const QJsonObject& m : inbox) n += m.value("type").toString() == type;
    return n;
  }
  // Opens the gift dialog, fills in the code and presses the redeem button, but does not wait for
  // the reply. Callers wait on the count of gift_code_result. An ASSERT here leaves only this
  // function, so they wrap it in ASSERT_NO_FATAL_FAILURE.
  void redeem(const QString& typed) {
    ui::IconButton* open = button(QString::fromUtf8(ActivityScreen::GIFT_BUTTON));
    ASSERT_NE(open, nullptr);
    emit open->pressed();
    step(2);
    QList<rt::LineEdit*> fields;
    collect(app, fields);
    rt::LineEdit* code = nullptr;
    for (rt::LineEdit* f : fields)
      if (f->name() == "GiftCode") code = f;
    ASSERT_NE(code, nullptr);
    code->set_text(typed);
    ui::IconButton* go = button(QString::fromUtf8(ActivityScreen::GIFT_REDEEM));
    ASSERT_NE(go, nullptr);
    emit go->pressed();
  }

  // Declared first and so destroyed last, after the members whose files lie under it.
  QTemporaryDir folders;
  FakeBackend backend;
  LinkedServer server;
  std::unique_ptr<Settings> me;
  std::unique_ptr<RemoteContent> catalog;
  std::unique_ptr<NetworkManager> net;
  RemoteContent* previous_content = nullptr;
  UrlOpener* previous_opener = nullptr;
  Opener opener;
  QList<QJsonObject> inbox;
};

TEST_F(ActivityPagesLive, GiftCodeOnceThenRefusedAndASocialVisitPaysOnce) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  // The condition is never true, so this just keeps client and server running for half a second.
  // The false result is expected and ignored.
  run_until([] { return false; }, 500);
  ASSERT_TRUE(app->open_screen("activity", {{"activity_kind", "free"}}));
  step(3);

  // 1. The code typed in lower case, blanks around it: accepted, the server's words in green.
  ASSERT_NO_FATAL_FAILURE(redeem("  inverno25 "));
  ASSERT_TRUE(run_until([&] { return count("gift_code_result") == 1; })) << server.output();
  step(2);
  EXPECT_TRUE(toasted(QString::fromUtf8("Código aceite! O prémio está à tua espera para RECOLHER."), ui::UIKit::GREEN));
  // The entry's id is "gift:" followed by the id in the launch record, not the code the player
  // types.
  ASSERT_TRUE(run_until([&] { return !ui::RewardClaim::entry_by_id("gift:gift-7").isEmpty(); }));

  // 2. Its prize waits under "SEMANA PASSADA" on the rewards page.
  ASSERT_TRUE(app->open_screen("activity", {{"activity_kind", "rewards"}}));
  step(3);
  // The caption carries the number of prizes waiting, so finding it also checks that there is
  // exactly one.
  ui::IconButton* last_week = button(QString::fromUtf8("SEMANA PASSADA · 1 por recolher"));
  ASSERT_NE(last_week, nullptr) << QJsonDocument(ui::RewardClaim::entry_by_id("gift:gift-7")).toJson().constData();
  emit last_week->pressed();
  step(3);
  QList<rt::Control*> controls;
  collect(app, controls);
  int cards = 0;
  for (rt::Control* c : controls) cards += c->name() == "RewardCard";
  EXPECT_EQ(cards, 1);
  QList<rt::Label*> labels;
  collect(app, labels);
  bool named = false;
  for (rt::Label* l : labels) named = named || l->text().contains(QString::fromUtf8("Código de presente"));
  EXPECT_TRUE(named);
  app->back();  // the list is a dialog of the rewards page, which goes with it
  step(3);

  // 3. A second use is refused with the server's words, in red.
  ASSERT_NE(button(QString::fromUtf8(ActivityScreen::GIFT_BUTTON)), nullptr) << "back on the free page";
  ASSERT_NO_FATAL_FAILURE(redeem("INVERNO25"));
  // The inbox is not cleared between steps, so the second reply brings the count to 2.
  ASSERT_TRUE(run_until([&] { return count("gift_code_result") == 2; }));
  step(2);
  EXPECT_TRUE(toasted(QString::fromUtf8("Já usaste este código."), ui::UIKit::RED));

  // 4. A social visit pays once: the page opens each time, the coins come once.
  const qint64 before = net->profile.value("coins").toInteger();
  ui::IconButton* tiktok = button("TIKTOK");
  ASSERT_NE(tiktok, nullptr);
  emit tiktok->pressed();
  // The second tap waits for the first reply, so the server sees two separate visits.
  ASSERT_TRUE(run_until([&] { return count("social_result") == 1; }));
  emit tiktok->pressed();
  ASSERT_TRUE(run_until([&] { return count("social_result") == 2; }));
  step(2);
  EXPECT_EQ(opener.urls, (QStringList{"https://tiktok.invalid/zembrik", "https://tiktok.invalid/zembrik"}));
  int thanks = 0;
  for (const auto& [t, c] : toasts()) thanks += t == "Obrigado pela visita! +100 moedas";
  EXPECT_EQ(thanks, 1);
  // The profile is polled, because the new balance need not be there at the moment the reply
  // arrives.
  ASSERT_TRUE(run_until([&] { return net->profile.value("coins").toInteger() == before + 100; }, 5000))
      << net->profile.value("coins").toInteger();
}

}  // namespace
}  // namespace zbk::test

namespace zbk::test {
namespace {

using PremiosEntry = ShellFixture;

// The navigation uses Portuguese names, which make_screen turns into an activity kind. The reward
// page must come with an empty filter, or it would hide part of its entries.
TEST_F(PremiosEntry, TheNavigationNameOpensTheRewardsPageUnfiltered) {
  app = tree.root()->add_child(std::make_unique<App>(options()));
  step(2);
  // The screen is returned to the caller and not added to the tree, so this pointer destroys it at
  // the end of the test.
  std::unique_ptr<rt::Node> made = app->make_screen(QString::fromUtf8("Prémios"));
  auto* screen = qobject_cast<ActivityScreen*>(made.get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->activity_kind(), "rewards");
  EXPECT_EQ(screen->liveops_kind, "");
  std::unique_ptr<rt::Node> shop = app->make_screen("Loja");
  ASSERT_NE(qobject_cast<ActivityScreen*>(shop.get()), nullptr);
  EXPECT_EQ(qobject_cast<ActivityScreen*>(shop.get())->activity_kind(), "shop");
}

}  // namespace
}  // namespace zbk::test

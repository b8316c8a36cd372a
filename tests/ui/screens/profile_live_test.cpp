// The profile screen against the real server process: the competitive
// standing is asked for and answered, and a nickname typed into the field is
// what another player then reads from the server.
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>

#include "net/network_manager.h"
#include "runtime/line_edit.h"
#include "support/guest_connection.h"
#include "support/server_process.h"
#include "ui/screens/profile/profile_screen.h"
#include "ui/shell/shell_fixture.h"

namespace zbk::test {
namespace {

// Drives a whole client against a server started for the test. bring_up starts that server, builds
// the App around its own settings and connection, and joins a second guest player as the observer.
// Neither connection advances by itself here: run_until ticks both and steps the scene, so a wait
// has to go through it. What the first player receives piles up in inbox, which received and
// last_received search by type.
class ProfileLive : public ShellFixture {
 protected:
  // The App was handed raw pointers to net and me, so the base teardown runs while both still
  // exist. The connections go next, and me goes last with the fixture's members.
  void TearDown() override {
    ShellFixture::TearDown();
    app = nullptr;
    net.reset();
    peer.reset();
  }
  static std::unique_ptr<Settings> store(const QString& folder) {
    QDir().mkpath(folder);
    SettingsOptions so;
    so.folder = folder;
    so.build = BuildInfo::development();
    auto s = std::make_unique<Settings>(so);
    s->load_settings();
    return s;
  }
  // The condition is tested after each round and once more past the deadline, so even a wait of 0
  // ms evaluates it once. The null checks let it run before either connection exists.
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
  // A failed ASSERT leaves only this function, so a caller has to wrap the call in
  // ASSERT_NO_FATAL_FAILURE or it would go on with a half-built fixture.
  void bring_up() {
    const QString data = folders.path() + "/server";
    QDir().mkpath(data);
    ASSERT_TRUE(server.start(data));
    me = store(folders.path() + "/me");
    NetworkManagerOptions o;
    o.settings = me.get();
    o.log = [](const QString&) {};
    net = std::make_unique<NetworkManager>(o);
    // Connected before connect_to_server, so the first messages are recorded too. With net as the
    // context object the connection ends when net is destroyed.
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    AppOptions ao = options();
    ao.settings = me.get();
    ao.net = net.get();
    app = tree.root()->add_child(std::make_unique<App>(ao));
    net->connect_to_server(server.url());
    peer = std::make_unique<GuestConnection>(folders.path() + "/peer");
    peer->net->connect_to_server(server.url());
    ASSERT_TRUE(run_until([&] { return net->is_online() && peer->net->is_online(); }, 20000));
  }
  int received(const QString& type) const {
    int n = 0;
    for (const QJsonObject& m : inbox) n += m.value("type").toString() == type;
    return n;
  }
  // Searches from the newest message back. With no match it returns an empty object, on which a
  // chained value() yields undefined instead of failing.
  QJsonObject last_received(const QString& type) const {
    for (qsizetype i = inbox.size() - 1; i >= 0; --i)
      if (inbox[i].value("type").toString() == type) return inbox[i];
    return {};
  }

  ServerProcess server;
  QTemporaryDir folders;
  // Declared before net, which keeps a raw pointer to it: members are destroyed in reverse order.
  std::unique_ptr<Settings> me;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<GuestConnection> peer;
  QList<QJsonObject> inbox;
};

TEST_F(ProfileLive, ATypedNicknameReachesTheServerAndTheStandingIsAnswered) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_NO_FATAL_FAILURE(bring_up());
  ASSERT_TRUE(app->open_screen("profile"));
  auto* screen = qobject_cast<ProfileScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  // The standing: asked once at the build, answered with the player's record.
  ASSERT_TRUE(run_until([&] { return received("competitive_profile") > 0; }, 15000));
  const QJsonObject data = last_received("competitive_profile").value("data").toObject();
  EXPECT_TRUE(data.contains("rating")) << QJsonDocument(data).toJson().toStdString();
  EXPECT_TRUE(data.contains("progression"));

  // A nickname typed into the field, blanks around it.
  rt::LineEdit* field = screen->nickname_field();
  field->select_all();
  field->insert_text_at_caret(QString::fromUtf8("  Zé Tester "));
  EXPECT_EQ(me->get_value("nickname").toString(), QString::fromUtf8("Zé Tester"));
  // Another player reads it from the server's stored profile.
  const QString id = net->player_id;
  ASSERT_FALSE(id.isEmpty());
  QString seen;
  QElapsedTimer t;
  t.start();
  // The peer may read the profile before the new nickname is stored, so it asks again until the
  // name matches or 20 seconds pass.
  while (seen != QString::fromUtf8("Zé Tester") && t.elapsed() < 20000) {
    // Emptied before each request, so a count above zero means an answer to this round and not one
    // left from the round before.
    peer->inbox.clear();
    peer->net->send(QJsonObject{{"type", "player_info"}, {"player_id", id}});
    run_until([&] { return peer->count("player_info") > 0; }, 3000);
    seen = peer->last("player_info").value("nickname").toString();
  }
  EXPECT_EQ(seen, QString::fromUtf8("Zé Tester"));
}

}  // namespace
}  // namespace zbk::test

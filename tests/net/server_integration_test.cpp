// The connection against the real game server on a loopback port with a
// temporary data folder. The client's clock is stepped by hand; real time is
// only spent waiting for the two processes to talk.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "net/network_manager.h"
#include "services/settings.h"
#include "support/server_process.h"

namespace zbk::test {
namespace {

void spin(int ms) { spin_events(ms); }

class ServerIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "ZBK_SERVER_BIN is not set";
    ASSERT_TRUE(server_dir.isValid() && client_dir.isValid());
    ASSERT_TRUE(server.start(server_dir.path(), 0));
  }

  // A client process start: a settings store over the client folder and a
  // connection aimed at the server.
  void start_client() {
    net.reset();
    settings.reset();
    SettingsOptions so;
    so.folder = client_dir.path();
    so.build = BuildInfo::development();
    so.clock = &clock;
    settings = std::make_unique<Settings>(so);
    settings->load_settings();
    settings->set_value("server_url", server.url());
    NetworkManagerOptions o;
    o.settings = settings.get();
    o.clock = &clock;
    o.log = [this](const QString& l) { logs << l; };
    net = std::make_unique<NetworkManager>(o);
    QObject::connect(net.get(), &NetworkManager::message, [this](const QJsonObject& m) { messages << m; });
  }

  // Runs frames on a still clock until cond holds (false after 20 s of real time).
  bool pump_until(const std::function<bool()>& cond) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > 20000) return false;
      spin(2);
      net->tick(clock.monotonic_ms());
    }
    return true;
  }

  int count_errors(const QString& code) const {
    int n = 0;
    for (const QJsonObject& m : messages) n += m.value("type") == "error" && m.value("code") == code;
    return n;
  }

  QTemporaryDir server_dir, client_dir;
  ServerProcess server;
  ManualClock clock;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<NetworkManager> net;
  QStringList logs;
  QList<QJsonObject> messages;
};

TEST_F(ServerIntegration, AFreshClientBecomesAGuestAndSignsInAgainAfterARestart) {
  start_client();
  net->connect_to_server();
  ASSERT_TRUE(pump_until([&] { return net->is_online(); }));
  const QString id = net->player_id;
  EXPECT_TRUE(QRegularExpression("^P[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(net->token).hasMatch());
  EXPECT_EQ(settings->get_value("player_id").toString(), id);
  EXPECT_EQ(settings->get_value("token").toString(), net->token);
  EXPECT_EQ(net->profile.value("nickname").toString(), settings->get_value("nickname").toString());

  start_client();
  EXPECT_EQ(net->player_id, id);  // read back from the settings file
  net->connect_to_server();
  ASSERT_TRUE(pump_until([&] { return net->is_online(); }));
  EXPECT_EQ(net->player_id, id);
  EXPECT_EQ(count_errors("invalid_session"), 0);
}

TEST_F(ServerIntegration, AKilledAndRestartedServerIsReachedAgainWithinTheBackOff) {
  start_client();
  net->connect_to_server();
  ASSERT_TRUE(pump_until([&] { return net->is_online(); }));
  const QString id = net->player_id;
  const int port = server.port();

  server.kill();
  ASSERT_TRUE(pump_until([&] { return !net->is_online(); }));
  ASSERT_TRUE(server.start(server_dir.path(), port));

  int64_t waited = 0;
  while (!net->is_online() && waited < 15000) {  // 1 + 2 + 4 + 8 s of back-off
    clock.advance_ms(100);
    waited += 100;
    net->tick(clock.monotonic_ms());
    pump_until([&] { return net->is_online() || net->status() != NetworkManager::CONNECTING; });
  }
  EXPECT_TRUE(net->is_online()) << "after " << waited << " ms";
  EXPECT_EQ(net->player_id, id);
}

TEST_F(ServerIntegration, AStaleTokenGivesOneInvalidSessionNotice) {
  settings.reset();
  start_client();
  settings->store_value("player_id", "P0123456789abcdef0123456789abcdef");
  settings->set_value("token", "00000000000000000000000000000000");
  start_client();
  net->connect_to_server();
  ASSERT_TRUE(pump_until([&] {
    return count_errors("invalid_session") > 0 && !net->is_online() && net->status() == NetworkManager::OFFLINE;
  }));
  spin(50);
  net->tick(clock.monotonic_ms());
  EXPECT_EQ(count_errors("invalid_session"), 1);
  EXPECT_TRUE(net->want_connection);  // the shell decides what comes next
  for (const QString& l : logs) EXPECT_FALSE(l.contains("00000000000000000000000000000000"));
}

}  // namespace
}  // namespace zbk::test

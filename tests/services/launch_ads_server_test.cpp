// The launch service and the video flow against the real game server on a
// loopback port: the launch information comes back for the poll, and a video
// flow gets a ticket, loads with it and ends with the server's verdict. The
// ticket is sent back at once, younger than the server accepts, so the
// verdict is a refusal; no test waits for a ticket to age.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "net/network_manager.h"
#include "services/launch_manager.h"
#include "services/rewarded_ads.h"
#include "services/settings.h"
#include "support/fake_zbk_login.h"
#include "support/server_process.h"
#include "support/test_connection.h"

namespace zbk::test {
namespace {

struct Menu : AppShell {
  void home() override {}
  void toast(const QString&) override {}
  bool top_is_home_menu() const override { return true; }
};

class LaunchAdsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "ZBK_SERVER_BIN is not set";
    ASSERT_TRUE(server_dir.isValid() && client_dir.isValid());
    ASSERT_TRUE(server.start(server_dir.path()));
    // The launch record's server time is compared with this clock.
    clock.set_unix(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    settings = loaded_settings(client_dir.path(), &clock);  // a development build honours the loopback address
    settings->set_value("server_url", server.url());
    NetworkManagerOptions no;
    no.settings = settings.get();
    no.clock = &clock;
    no.log = [](const QString&) {};
    net = std::make_unique<NetworkManager>(no);
    LaunchManagerOptions lo;
    lo.build = BuildInfo::development();
    lo.settings = settings.get();
    lo.link = net.get();
    lo.shell = [this]() -> AppShell* { return &menu; };
    lo.base_url = [] { return QString(); };
    lo.plugin = &phone;
    lo.clock = &clock;
    launch = std::make_unique<LaunchManager>(lo);
    RewardedAdsOptions ro;
    ro.link = net.get();
    ro.player_id = [this] { return net->player_id; };
    ro.plugin = &phone;
    ro.clock = &clock;
    ro.log = [](const QString&) {};
    ads = std::make_unique<RewardedAds>(ro);
    phone.offered.remove("install_referrer");
  }
  void TearDown() override {
    ads.reset();
    launch.reset();
    net.reset();
  }

  // Runs frames on a still clock until cond holds (false after 20 s of real time).
  bool pump_until(const std::function<bool()>& cond) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > 20000) return false;
      spin_events(2);
      net->tick(clock.monotonic_ms());
    }
    return true;
  }

  QTemporaryDir server_dir, client_dir;
  ServerProcess server;
  ManualClock clock{1000, 0.0};
  testing::FakeZbkLogin phone{false};
  Menu menu;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<LaunchManager> launch;
  std::unique_ptr<RewardedAds> ads;
};

TEST_F(LaunchAdsServer, LaunchInfoAndAVideoFlow) {
  net->connect_to_server();
  ASSERT_TRUE(pump_until([&] { return net->status() == NetworkManager::ONLINE; }));

  launch->tick(1.0);  // the first poll
  ASSERT_TRUE(pump_until([&] { return launch->online >= 1; }));
  EXPECT_GT(launch->info.value("server_time").toDouble(), 0.0);
  EXPECT_FALSE(launch->info.value("country").toString().isEmpty());
  // Targeted cards read that record; they count only while its server time is fresh.
  launch->announcements = QJsonArray{
      QJsonObject{{"id", "returning"}, {"title", "t"}, {"body", "b"}, {"audience", "RETURNING"}},
      QJsonObject{{"id", "newcomer"}, {"title", "t"}, {"body", "b"}, {"eligibility", R"({"max_matches": 0})"}}};
  EXPECT_EQ(launch->announcement().value("id").toString(), "newcomer");

  ads->refresh();
  EXPECT_EQ(phone.count("ads_init"), 1);
  ASSERT_TRUE(pump_until([&] { return ads->enabled; }));
  EXPECT_GT(ads->daily_cap, 0);
  phone.fire({"ad_event", {"ready", "ok"}});
  QList<std::pair<bool, QString>> finished;
  QObject::connect(ads.get(), &RewardedAds::finished, [&](bool ok, const QString& m) { finished.append({ok, m}); });
  ads->watch();
  ASSERT_TRUE(pump_until([&] { return phone.count("ad_load") == 1; }));
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{24}$").match(ads->ticket()).hasMatch()) << ads->ticket().toStdString();
  phone.fire({"ad_event", {"loaded", ""}});
  EXPECT_EQ(phone.count("ad_show"), 1);
  phone.fire({"ad_event", {"reward", ""}});
  phone.fire({"ad_event", {"closed", ""}});
  ASSERT_TRUE(pump_until([&] { return !finished.isEmpty(); }));
  EXPECT_FALSE(finished[0].first);
  EXPECT_EQ(finished[0].second, RewardedAds::REJECTED_TEXT);
  EXPECT_FALSE(ads->busy);
}

}  // namespace
}  // namespace zbk::test

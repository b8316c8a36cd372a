// Analytics delivered to the real game server on a loopback port: records
// tracked while online are acknowledged and leave the outbox. The client's
// clock is stepped by hand; real time is only spent on the sockets.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "net/network_manager.h"
#include "services/analytics_manager.h"
#include "services/settings.h"
#include "support/server_process.h"
#include "support/test_connection.h"

namespace zbk::test {
namespace {

class AnalyticsServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "ZBK_SERVER_BIN is not set";
    ASSERT_TRUE(server_dir.isValid() && client_dir.isValid());
    ASSERT_TRUE(server.start(server_dir.path()));
    // The server checks record times against its own clock.
    clock.set_unix(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    settings = loaded_settings(client_dir.path(), &clock);  // a development build honours the loopback address
    settings->set_value("server_url", server.url());
    AnalyticsOptions ao;
    ao.folder = client_dir.path();
    ao.clock = &clock;
    ao.settings = settings.get();
    ao.arguments = [] { return QStringList{"zembrik"}; };
    analytics = std::make_unique<AnalyticsManager>(ao);
    NetworkManagerOptions no;
    no.settings = settings.get();
    no.clock = &clock;
    no.services.analytics = analytics.get();
    no.log = [](const QString&) {};
    net = std::make_unique<NetworkManager>(no);
    analytics->set_link(net.get());
    QObject::connect(net.get(), &NetworkManager::message, [this](const QJsonObject& m) { messages << m; });
    analytics->start();
  }
  void TearDown() override {
    net.reset();
    analytics.reset();
  }

  // Runs frames on a still clock until cond holds (false after 20 s of real time).
  bool pump_until(const std::function<bool()>& cond) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > 20000) return false;
      spin_events(2);
      net->tick(clock.monotonic_ms());
      analytics->tick(0.0);
    }
    return true;
  }
  // One flush period of play on the stepped clock.
  void flush() {
    clock.advance_ms(5000);
    net->tick(clock.monotonic_ms());
    analytics->tick(5.0);
  }
  QTemporaryDir server_dir, client_dir;
  ServerProcess server;
  ManualClock clock{1000, 0.0};
  std::unique_ptr<Settings> settings;
  std::unique_ptr<AnalyticsManager> analytics;
  std::unique_ptr<NetworkManager> net;
  QList<QJsonObject> messages;
};

TEST_F(AnalyticsServer, RecordsTrackedOnlineAreAcknowledgedAndLeaveTheOutbox) {
  net->connect_to_server();
  ASSERT_TRUE(pump_until([&] { return net->is_online(); }));
  analytics->track("mode_selected", QJsonObject{{"mode", "training"}});
  analytics->track("ai_match_started", QJsonObject{{"players", 2}});
  const int waiting = analytics->outbox().size();
  ASSERT_GE(waiting, 4);  // the opening records and these
  flush();
  const QString batch = analytics->pending_batch();
  ASSERT_FALSE(batch.isEmpty());
  ASSERT_TRUE(pump_until([&] { return analytics->pending_batch().isEmpty(); }));
  EXPECT_TRUE(analytics->outbox().isEmpty());
  bool acked = false;
  for (const QJsonObject& m : messages) acked |= m.value("type") == "analytics_ack" && m.value("batch_id") == batch;
  EXPECT_TRUE(acked);
  // The server filed them under the day of reception.
  QFile day(server_dir.path() + "/analytics/client_" + QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd") +
            ".jsonl");
  EXPECT_TRUE(pump_until([&] { return day.size() > 0; }));
  ASSERT_TRUE(day.open(QIODevice::ReadOnly));
  const QByteArray rows = day.readAll();
  EXPECT_TRUE(rows.contains("\"ai_match_started\"")) << rows.toStdString();
  EXPECT_TRUE(rows.contains("\"mode_selected\""));
}

}  // namespace
}  // namespace zbk::test

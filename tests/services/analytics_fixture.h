#pragma once
// Analytics over a real settings store and a real connection with scripted
// sockets, on a stepped clock, in a temporary data folder. start() is an app
// start; calling it again is a restart over the same folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <memory>

#include "core/clock.h"
#include "net/fake_socket.h"
#include "net/network_manager.h"
#include "services/analytics_manager.h"
#include "services/settings.h"
#include "services/shell_stand_in.h"

namespace zbk::test {

class AnalyticsFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void TearDown() override { stop(); }

  void start(const QStringList& args = {}) {
    stop();
    SettingsOptions so;
    so.folder = dir.path();
    so.clock = &clock;
    settings = std::make_unique<Settings>(so);
    settings->load_settings();
    AnalyticsOptions ao;
    ao.folder = dir.path();
    ao.clock = &clock;
    ao.settings = settings.get();
    ao.arguments = [args] { return args; };
    ao.platform = "Linux";
    ao.app_version = "1.2.3";
    ao.warn = [this](const QString& w) { warnings << w; };
    analytics = std::make_unique<AnalyticsManager>(ao);
    // The connection comes after analytics and reports into it.
    NetworkManagerOptions no;
    no.settings = settings.get();
    no.clock = &clock;
    no.sockets = &sockets;
    no.services.analytics = analytics.get();
    no.log = [](const QString&) {};
    net = std::make_unique<NetworkManager>(no);
    analytics->set_link(net.get());
    analytics->set_app(&shell);
    QObject::connect(analytics.get(), &AnalyticsManager::outbox_written, [this](int) { outbox_writes += 1; });
    analytics->start();
  }

  void stop() {
    net.reset();
    analytics.reset();
    settings.reset();
  }

  // Frames of `dt` seconds on the stepped clock, the connection first as in the client.
  void frames(int n, double dt = 0.05) {
    for (int i = 0; i < n; ++i) {
      clock.advance_ms(static_cast<int64_t>(dt * 1000.0));
      net->tick(clock.monotonic_ms());
      analytics->tick(dt);
    }
  }
  // Enough play for one flush (the flush period is 5 s).
  void flush() { frames(101); }

  void go_online() {
    net->connect_to_server("ws://127.0.0.1:9");
    sockets.last().open();
    net->tick(clock.monotonic_ms());
    sockets.last().push(QJsonObject{{"type", "welcome"},
                                    {"player_id", "P0123456789abcdef0123456789abcdef"},
                                    {"token", "fedcba9876543210fedcba9876543210"},
                                    {"profile", QJsonObject()}});
    net->tick(clock.monotonic_ms());
    ASSERT_TRUE(net->is_online());
  }
  FakeLine& line() { return sockets.last(); }
  QList<QJsonObject> sent_batches() const {
    QList<QJsonObject> out;
    for (const auto& l : sockets.lines)
      for (const QJsonObject& m : l->sent)
        if (m.value("type") == "analytics") out << m;
    return out;
  }

  QJsonObject outbox_file() const {
    QFile f(dir.filePath("analytics/outbox.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
  }
  // Every record of every daily file, in file order.
  QList<QJsonObject> daily_records() const {
    QList<QJsonObject> out;
    const QDir d(dir.filePath("analytics"));
    for (const QString& name : d.entryList({"events_*.jsonl"}, QDir::Files, QDir::Name)) {
      QFile f(d.filePath(name));
      if (!f.open(QIODevice::ReadOnly)) continue;
      for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
    }
    return out;
  }
  QStringList recent_events() const {
    QStringList out;
    for (const QJsonObject& r : analytics->recent()) out << r.value("event").toString();
    return out;
  }
  QJsonObject last_of(const QString& event) const {
    for (auto it = analytics->recent().rbegin(); it != analytics->recent().rend(); ++it)
      if (it->value("event") == event) return *it;
    return {};
  }

  QTemporaryDir dir;
  ManualClock clock;
  FakeFactory sockets;
  ShellStandIn shell;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<AnalyticsManager> analytics;
  std::unique_ptr<NetworkManager> net;
  QStringList warnings;
  int outbox_writes = 0;
};

}  // namespace zbk::test

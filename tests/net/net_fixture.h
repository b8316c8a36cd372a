/*
 * Drives a NetworkManager by hand: time is a ManualClock, the far end is a fake socket, and one
 * Neighbours object takes what the connection reports to the rest of the app. start() wires these
 * together and can be called again within a test. The usual path is to connect, open the socket
 * and push a welcome; the helpers tick after each change so that the connection reads it. Logs,
 * messages and statuses gather over the whole test, restarts included.
 */
#pragma once
// A connection on a stepped clock with scripted sockets and recording
// neighbours, over a real settings store in a temporary folder.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>

#include "core/clock.h"
#include "net/fake_socket.h"
#include "net/network_manager.h"
#include "services/settings.h"
#include "support/test_connection.h"

namespace zbk::test {

struct Neighbours : MetricRecorder,
                    EventTracker,
                    AppShell,
                    AccountSkins,
                    LanguageByCountry,
                    InventorySink,
                    ShownBalance {
  void record(const QString& kind, const QJsonObject& values) override { metrics.append({kind, values}); }
  void track(const QString& event, const QJsonObject& props) override { events.append({event, props}); }
  void home() override { homes += 1; }
  void toast(const QString& text) override { toasts << text; }
  void adopt_account_skins(const QJsonObject& s) override { adopted = s; }
  QJsonObject my_skins() const override { return skins; }
  void apply_country(const QString& c) override { languages << c; }
  void set_inventory(const QJsonObject& i, const QJsonObject& p, const QJsonArray& b) override {
    inventory = QJsonObject{{"items", i}, {"progress", p}, {"inbox", b}};
  }

  // A reward reveal that holds the balance it shows.
  void keep_shown_balance() override {
    // A negative hold means no balance is being shown, while 0 is a real balance and is written
    // back. The store stays null until serve() has run.
    if (held_coins >= 0 && store) store->store_value("coins", held_coins);
  }

  // Stands in for every service the connection reports to, over `settings`.
  void serve(NetworkManagerOptions& o, Settings* settings) {
    o.services.metrics = this;
    o.services.analytics = this;
    o.services.cosmetics = this;
    o.services.translation = this;
    o.services.content = this;
    o.services.reward_reveal = this;
    // A borrowed pointer, so serve() has to run again after each restart or it would dangle.
    store = settings;
  }

  QStringList metric_kinds() const {
    QStringList out;
    for (const auto& m : metrics) out << m.first;
    return out;
  }

  QList<QPair<QString, QJsonObject>> metrics, events;
  int homes = 0;
  QStringList toasts, languages;
  QJsonObject adopted, inventory;
  QJsonObject skins{{"piece", "remote:p1"}};
  qint64 held_coins = -1;
  Settings* store = nullptr;
};

inline const QString PID = QStringLiteral("P0123456789abcdef0123456789abcdef");
inline const QString TOKEN = QStringLiteral("fedcba9876543210fedcba9876543210");

inline QJsonObject welcome_msg(const QJsonObject& profile = {}, const QJsonArray& notices = {}) {
  return QJsonObject{
      {"type", "welcome"}, {"player_id", PID}, {"token", TOKEN}, {"profile", profile}, {"notices", notices}};
}

class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(BuildInfo::release()); }

  // A fresh settings store and connection over the same folder (an app restart).
  void start(const BuildInfo& build, const QString& version = QString()) {
    // The connection holds a raw pointer to the settings, so it goes first; the old store then
    // goes before the new one reads the folder.
    net.reset();
    settings.reset();
    settings = loaded_settings(dir.path(), &clock, build);
    NetworkManagerOptions o = quiet_connection(settings.get(), &clock, &sockets);
    nb.serve(o, settings.get());
    o.app_version = version;
    o.log = [this](const QString& line) { logs << line; };
    // Fixed at one hour ahead so that results do not hang on the machine's time zone.
    o.utc_offset_minutes = [] { return 60; };
    net = std::make_unique<NetworkManager>(o);
    net->app = &nb;
    // No context object is given, so these two links last until net is destroyed, and each start()
    // makes its own.
    QObject::connect(net.get(), &NetworkManager::message, [this](const QJsonObject& m) { messages << m; });
    QObject::connect(net.get(), &NetworkManager::status_changed, [this](int s) { statuses << s; });
  }

  void tick() { net->tick(clock.monotonic_ms()); }
  // One tick follows however large the jump: step(10000) is a single late frame, not many small
  // ones.
  void step(int64_t ms) {
    clock.advance_ms(ms);
    tick();
  }
  FakeLine& line() { return sockets.last(); }
  // Opens the current socket and lets the hello go out.
  void open_line() {
    line().open();
    tick();
  }
  void welcome(const QJsonObject& profile = {}, const QJsonArray& notices = {}) {
    line().push(welcome_msg(profile, notices));
    tick();
  }
  // A failed ASSERT in here returns from this helper only; the calling test runs on.
  void go_online(const QString& address = QString()) {
    net->connect_to_server(address);
    open_line();
    welcome();
    ASSERT_EQ(net->status(), NetworkManager::ONLINE);
  }
  QStringList message_types() const {
    QStringList out;
    for (const QJsonObject& m : messages) out << m.value("type").toString();
    return out;
  }

  QTemporaryDir dir;
  ManualClock clock;
  FakeFactory sockets;
  Neighbours nb;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<NetworkManager> net;
  QStringList logs;
  QList<QJsonObject> messages;
  QList<int> statuses;
};

}  // namespace zbk::test

#pragma once
// A live-ops module over a real store in a temporary folder, fed by a bootstrap
// applied to a real AdminSync, on a stepped clock. No hub: configuration
// values take their fallbacks and nothing is sent.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

namespace zbk::test {

// 2026-01-01 00:00:00 UTC.
constexpr double T0 = 1767225600.0;

class LiveOpsFixture : public ::testing::Test {
 protected:
  void SetUp() override { open_store(); }

  // `deferred`: writes are confirmed at a later pickup, as on the game server.
  void open_store(bool deferred = false) {
    live.reset();
    store.reset();
    server::ServerStore::Options options;
    options.deferred = deferred;
    store = std::make_unique<server::ServerStore>(dir.path(), &clock, options);
    ASSERT_TRUE(store->load_error().isEmpty());
  }
  // The collector serial counters as the module last wrote them.
  QJsonObject serials_file() {
    QByteArray b;
    QJsonObject o;
    read_file(dir.path() + "/serials.json", &b);
    json::parse_object(b, &o);
    return o;
  }
  // The module as a (re)started server makes it.
  void start() { live = std::make_unique<server::ServerLiveOps>(store.get(), &admin); }
  // A restart: everything saved, a new store read back from disk, a new module.
  void restart() {
    ASSERT_TRUE(store->save_now());
    open_store();
    start();
  }

  // Applies a bootstrap with these items, events and testers; `extra` keys go over it.
  void serve(const QJsonArray& items, const QJsonArray& events = {}, const QJsonObject& extra = {}) {
    QJsonObject reply{{"config", QJsonObject{{"version", "t"}, {"values", QJsonObject()}}},
                      {"items", items},
                      {"liveops", events},
                      {"testers", QJsonArray{"install-tester"}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) reply.insert(it.key(), it.value());
    ASSERT_TRUE(admin.apply(reply)) << admin.last_error().toStdString();
  }

  // A guest with `coins` coins and `gems` gems; `version` is the launch record's app version.
  QString player(qint64 coins = 5000, qint64 gems = 0, const QString& version = QString(),
                 const QString& install = QString()) {
    const QString inst = install.isEmpty() ? QStringLiteral("install-%1").arg(++_n) : install;
    const QJsonObject made = store->create_profile(inst, "Tester", 1, "PT");
    const QString id = made.value("player_id").toString();
    QJsonObject* p = &zbk::test::edited(*store, id);
    p->insert("coins", coins);
    p->insert("gems", gems);
    p->insert("launch", QJsonObject{{"app_version", version}});
    return id;
  }
  QJsonObject& profile(const QString& id) { return zbk::test::edited(*store, id); }

  // Requests that answer once their save is heard: the result, waiting for the writer as needed.
  QJsonObject heard(const std::function<void(server::ServerLiveOps::Done)>& ask) {
    QJsonObject out;
    bool told = false;
    ask([&](const QJsonObject& r) {
      out = r;
      told = true;
    });
    if (!told) store->wait_idle();
    EXPECT_TRUE(told) << "no answer once the writer was done";
    return out;
  }
  QJsonObject buy(const QString& pid, const QString& item) {
    return heard([&](server::ServerLiveOps::Done done) { live->buy(pid, item, std::move(done)); });
  }
  QJsonObject claim(const QString& pid, const QString& id) {
    return heard([&](server::ServerLiveOps::Done done) { live->claim(pid, id, std::move(done)); });
  }
  QJsonObject buy_pass(const QString& pid, const QString& id) {
    return heard([&](server::ServerLiveOps::Done done) { live->buy_pass(pid, id, std::move(done)); });
  }
  QJsonObject buy_bundle(const QString& pid, const QString& id) {
    return heard([&](server::ServerLiveOps::Done done) { live->buy_bundle(pid, id, std::move(done)); });
  }

  QTemporaryDir dir;
  ManualClock clock{1000, T0};
  server::AdminSync admin{&clock};
  std::unique_ptr<server::ServerStore> store;
  std::unique_ptr<server::ServerLiveOps> live;

 private:
  int _n = 0;
};

// Catalogue items.
inline QJsonObject sale_item(const QString& id, qint64 price, const QString& obtain = "COINS") {
  return QJsonObject{{"id", id}, {"obtain", obtain}, {"status", "LIVE"}, {"price", price}, {"category", "DICE_SKIN"}};
}

inline QJsonObject collector_item(const QString& id, qint64 limited, bool serials, qint64 price = 100) {
  QJsonObject item = sale_item(id, price);
  item.insert("collector",
              QJsonObject{{"is_collector", true}, {"serial_number_enabled", serials}, {"limited_quantity", limited}});
  return item;
}

// A simple event open over [start, end].
inline QJsonObject event(const QString& id, double start = T0 - 3600, double end = T0 + 86400) {
  return QJsonObject{{"id", id}, {"start_at", start}, {"end_at", end}, {"condition", QJsonObject{{"target", 3}}}};
}

// A pass of three tiers bought with 50 gems: each paid tier pays 100, 200, 300 coins and
// `paid_items`, and reaching the top pays `grand`.
inline QJsonObject pass_event(const QString& id, const QJsonObject& grand = QJsonObject{{"coins", 5000}},
                              const QJsonArray& paid_items = {}) {
  QJsonObject e = event(id);
  e.insert("kind", "PASS");
  e.insert("condition", QJsonObject{{"type", "PLAY_MATCHES"}});
  e.insert("price", QJsonObject{{"amount", 50}, {"currency", "GEMS"}});
  QJsonArray tiers;
  for (int i = 0; i < 3; ++i) {
    QJsonObject paid{{"coins", 100 * (i + 1)}};
    if (!paid_items.isEmpty()) paid.insert("item_ids", paid_items);
    tiers.append(QJsonObject{{"at", (i + 1) * 10}, {"reward", QJsonObject{{"coins", 1}}}, {"paid_reward", paid}});
  }
  e.insert("pass", QJsonObject{{"tiers", tiers}, {"grand", QJsonObject{{"reward", grand}}}});
  return e;
}

}  // namespace zbk::test

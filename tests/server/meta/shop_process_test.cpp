// The real server process linked to a loopback back end that offers a sale
// item and a collector item limited to two: guests buy, the collector serials
// run out and stay out after a restart, and the tutorial and country requests
// answer as they should.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "core/atomic_file.h"
#include "server/linked_server.h"
#include "server/server_harness.h"
#include "support/fake_backend.h"

namespace zbk::test {
namespace {

constexpr char KEY[] = "shop-process-key-2b7";

// A signed-in guest on its own socket.
struct Guest {
  Guest(const QString& url, const QString& install) : ws(url) {
    if (!pump_until([&] { return ws.open() || ws.closed; })) return;
    ws.send(hello(install));
    pump_until([&] { return ws.count("welcome") > 0 || ws.closed; });
    const QJsonObject w = ws.take("welcome");
    player_id = w.value("player_id").toString();
    coins = json::i64(w.value("profile").toObject(), "coins");
  }
  // Sends a request and returns the first reply of that type.
  QJsonObject ask(const QJsonObject& request, const QString& reply) {
    ws.inbox.clear();
    ws.send(request);
    pump_until([&] { return ws.count(reply) > 0 || ws.closed; });
    return ws.take(reply);
  }
  QString buy(const QString& item) {
    const QJsonObject r = ask(QJsonObject{{"type", "buy_item"}, {"item_id", item}}, "purchase_result");
    if (r.value("ok").toBool()) {
      pump_until([&] { return ws.count("profile") > 0; });
      inventory = ws.take("inventory");
      coins = json::i64(ws.take("profile").value("profile").toObject(), "coins");
      return "ok";
    }
    return r.value("code").toString("no answer");
  }
  qint64 serial(const QString& item) const {
    return json::i64(inventory.value("items").toObject().value(item).toObject(), "serial_number", -1);
  }

  WsClient ws;
  QString player_id;
  qint64 coins = 0;
  QJsonObject inventory;
};

QJsonObject item(const QString& id, qint64 price, const QString& obtain = "COINS") {
  return QJsonObject{{"id", id}, {"obtain", obtain}, {"status", "LIVE"}, {"price", price}, {"category", "DICE_SKIN"}};
}

TEST(ShopProcess, GuestsBuySerialsRunOutAndStayOutAfterARestart) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "ZBK_SERVER_BIN is not set";
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  const QString key_file = dir.path() + "/admin.key";
  ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
  FakeBackend backend;
  backend.set_server_key(KEY);
  QJsonObject crown = item("crown", 100);
  crown.insert("collector",
               QJsonObject{{"is_collector", true}, {"serial_number_enabled", true}, {"limited_quantity", 2}});
  QJsonObject beta = item("beta", 50);
  beta.insert("testing", true);
  backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "shop-e2e"}, {"values", QJsonObject()}}},
                                      {"items", QJsonArray{item("dice", 300), crown, beta, item("gem_hat", 5, "GEMS")}},
                                      {"liveops", QJsonArray()}});

  LinkedServer run;
  ASSERT_TRUE(run.start(data, backend.url(), key_file)) << run.output();
  Guest a(run.url(), "install-a");
  ASSERT_FALSE(a.player_id.isEmpty());
  // The catalogue arrives with the first pull.
  ASSERT_TRUE(pump_until([&] { return backend.count(FakeBackend::SERVER_BOOTSTRAP) > 0; }));
  QString first;
  pump_until([&] { return (first = a.buy("dice")) != "not_available"; }, 10000);
  const qint64 before = a.coins;
  EXPECT_EQ(first, "ok");
  EXPECT_EQ(a.buy("dice"), "already_owned");
  EXPECT_EQ(a.coins, before) << "the price was taken once";
  EXPECT_TRUE(a.inventory.value("items").toObject().contains("dice"));
  EXPECT_EQ(a.buy("nothing"), "not_available");
  EXPECT_EQ(a.buy("beta"), "not_available");
  EXPECT_EQ(a.buy("gem_hat"), "insufficient_gems");

  Guest b(run.url(), "install-b"), c(run.url(), "install-c");
  const qint64 dice_price_check = b.coins;
  EXPECT_EQ(a.buy("crown"), "ok");
  EXPECT_EQ(a.serial("crown"), 1);
  EXPECT_EQ(b.buy("crown"), "ok");
  EXPECT_EQ(b.serial("crown"), 2);
  EXPECT_EQ(b.coins, dice_price_check - 100);
  EXPECT_EQ(c.buy("crown"), "sold_out");

  run.stop();
  ASSERT_TRUE(run.start(data, backend.url(), key_file)) << run.output();
  Guest d(run.url(), "install-d");
  ASSERT_FALSE(d.player_id.isEmpty());
  QString after;
  pump_until([&] { return (after = d.buy("crown")) != "not_available"; }, 10000);
  EXPECT_EQ(after, "sold_out");

  // A new guest's tutorial pays once; the country is confirmed once.
  const QJsonObject paid = d.ask(QJsonObject{{"type", "tutorial_done"}}, "tutorial_reward");
  EXPECT_EQ(paid.value("coins").toInt(), 1000);
  EXPECT_EQ(json::i64(paid, "balance"), d.coins + 1000);
  EXPECT_EQ(d.ask(QJsonObject{{"type", "tutorial_done"}}, "tutorial_reward").value("coins").toInt(), 0);
  EXPECT_EQ(d.ask(QJsonObject{{"type", "confirm_country"}, {"country", "pt"}}, "country_confirmed")
                .value("country")
                .toString(),
            "PT");
  const QJsonObject locked = d.ask(QJsonObject{{"type", "confirm_country"}, {"country", "PT"}}, "error");
  EXPECT_EQ(locked.value("code").toString(), "country_locked");
}

}  // namespace
}  // namespace zbk::test

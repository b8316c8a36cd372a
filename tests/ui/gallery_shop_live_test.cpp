// The shop end to end through the whole headless client: one back-end
// stand-in publishes a coin die to the server's pull and to the client's
// bootstrap, a new guest opens the shop and buys it, and the server's stored
// profile owns it and holds its price less.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "server/linked_server.h"
#include "support/fake_backend.h"
#include "support/run_gallery.h"

namespace zbk::test {
namespace {

constexpr char KEY[] = "gallery-shop-key-7a2";

// Both catalogue replies use this one die, so client and server agree on its id and price. The
// price of 100 is repeated in the buy button's text and in the checks at the end; change them
// together.
QJsonObject sea_die() {
  return QJsonObject{{"id", "dice_sea"},
                     {"category", "DICE_SKIN"},
                     {"rarity", "RARE"},
                     {"obtain", "COINS"},
                     {"status", "LIVE"},
                     {"price", 100},
                     {"name", QJsonObject{{"pt", "Dado Mar"}}}};
}

// A file that won't open and one that isn't valid JSON both give an empty object, so the caller's
// isEmpty assertions are what report the failure.
QJsonObject read_json(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

TEST(GalleryShopLive, ANewGuestBuysACoinDieThatTheServerKeeps) {
  // A missing server binary skips the test, while a missing gallery binary fails it.
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  ASSERT_TRUE(QFile::exists(testing::gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir folders;
  const QString key_file = folders.filePath("admin.key");
  {
    // The inner scope destroys the QFile, which flushes and closes it before the server is given
    // its path.
    QFile k(key_file);
    ASSERT_TRUE(k.open(QIODevice::WriteOnly));
    k.write(QByteArray(KEY) + "\n");
  }
  FakeBackend backend;
  ASSERT_TRUE(backend.listening());
  backend.set_server_key(KEY);
  backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "shop-e2e"}, {"values", QJsonObject()}}},
                                      {"items", QJsonArray{sea_die()}},
                                      {"liveops", QJsonArray()}});
  backend.script("/api/client/bootstrap",
                 FakeBackend::Reply::json(QJsonObject{{"catalog", QJsonObject{{"version", 1},
                                                                              {"policy", "ADMIN_ONLY_V1"},
                                                                              {"source", "test"},
                                                                              {"items", QJsonArray{sea_die()}}}}}));
  const QString server_data = folders.filePath("server");
  QDir().mkpath(server_data);
  LinkedServer server;
  ASSERT_TRUE(server.start(server_data, backend.url(), key_file)) << server.output();
  ASSERT_TRUE(pump_until([&] { return !backend.requests_to(FakeBackend::SERVER_BOOTSTRAP).empty(); }))
      << "the server pulled the catalogue";

  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  // The steps match on-screen text, so the die is pressed as DADO MAR although the catalogue names
  // it Dado Mar. Setting ZBK_SHOP_SHOT keeps the picture; otherwise it goes with the temporary
  // folder.
  p.start(testing::gallery_bin(),
          {"--app", "--data=" + folders.filePath("client"), "--server-url=" + server.url(),
           "--content=" + backend.url(), "--step=press:JOGAR COMO VISITANTE", "--step=press:CONTINUAR COMO VISITANTE",
           "--step=press:Fechar", "--step=wait:4", "--step=open:shop", "--step=press:DADO MAR",
           QString::fromUtf8("--step=press:COMPRAR · 100 MOEDAS"), "--seconds=3",
           "--out=" + qEnvironmentVariable("ZBK_SHOP_SHOT", folders.filePath("after.png"))});
  ASSERT_TRUE(p.waitForStarted());
  // The stand-in and the server's output move while the client runs.
  ASSERT_TRUE(pump_until([&] { return p.state() == QProcess::NotRunning; }, 120000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains(QString::fromUtf8("step press:COMPRAR · 100 MOEDAS ok"))) << out.toStdString();
  EXPECT_FALSE(backend.requests_to("/api/client/bootstrap").empty()) << "the client fetched its bootstrap";

  const QString player = read_json(folders.filePath("client/settings.json")).value("player_id").toString();
  ASSERT_FALSE(player.isEmpty());
  server.stop();  // its last save on the way out
  const QJsonObject profile = read_json(server_data + "/profiles.json").value(player).toObject();
  ASSERT_FALSE(profile.isEmpty()) << "the guest's profile is stored";
  EXPECT_TRUE(profile.value("inventory").toObject().contains("dice_sea")) << "the server owns the die for the player\n"
                                                                          << out.toStdString() << server.output();
  // One purchase on the coin ledger, the balance its price lower than the starting one.
  const QJsonObject ledger = profile.value("economy_transactions").toObject();
  // If no starting_balance row is found, start stays 0 and the last check expects -100 coins.
  qint64 start = 0, spent = 0;
  int purchases = 0;
  for (const QJsonValue& v : ledger) {
    const QJsonObject row = v.toObject();
    if (row.value("reason") == "starting_balance") start = row.value("after").toInteger();
    // A purchase row has a negative delta, so subtracting it counts up: 0 - (-100) gives 100. The
    // comma keeps both updates under the if.
    if (row.value("item_id") == "dice_sea") spent -= row.value("delta").toInteger(), ++purchases;
  }
  EXPECT_EQ(purchases, 1);
  EXPECT_EQ(spent, 100);
  // With a starting balance of 500 this expects 400, so any other coin change in the session would
  // fail it.
  EXPECT_EQ(profile.value("coins").toInteger(), start - 100);
}

}  // namespace
}  // namespace zbk::test

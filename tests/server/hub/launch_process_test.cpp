// The real server process linked to a loopback back end that carries a
// creator, a one-use gift code and a social address: guests attribute the
// creator code, redeem and claim the gift, are paid a visit once, see their
// own code on the referral screen, and the back end hears the telemetry.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "core/atomic_file.h"
#include "server/linked_server.h"
#include "support/fake_backend.h"

namespace zbk::test {
namespace {

// Two guests talk JSON over WebSocket to one server process, while that server fetches its
// bootstrap from a FakeBackend and posts telemetry back to it; the test checks both ends. The key
// file must be written before the server starts, and the bootstrap must be cached before a code is
// tried. The steps share one data folder and build on each other: the coins read after the creator
// code are the base for the gift's balance, and the second guest is refused because the first used
// up the gift.
constexpr char KEY[] = "launch-key-5e1a";

class LaunchProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so neither the key file nor the test body is reached without
    // a server binary.
    if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "ZBK_SERVER_BIN is not set";
    // The file ends in a newline while the back end is given the bare key, so the two agree only
    // once the newline is dropped.
    ASSERT_TRUE(write_file_atomic(dir.path() + "/admin.key", QByteArray(KEY) + "\n"));
  }
  bool start(const QString& admin_url) {
    return server.start(dir.path() + "/data", admin_url, dir.path() + "/admin.key");
  }
  // Gives a signed-in client, or null when the connection or the welcome does not come in time.
  // The inbox is emptied at the end so that messages which arrived with the welcome cannot satisfy
  // a later wait.
  std::unique_ptr<WsClient> guest(const QString& install) {
    auto ws = std::make_unique<WsClient>(server.url());
    if (!pump_until([&] { return ws->open() || ws->closed; })) return nullptr;
    ws->send(hello(install));
    if (!pump_until([&] { return ws->count("welcome") > 0; })) return nullptr;
    ws->inbox.clear();
    return ws;
  }
  // Sends `msg` and waits for the reply of type `reply`.
  static QJsonObject ask(WsClient& ws, const QJsonObject& msg, const QString& reply) {
    ws.send(msg);
    // A message of this type already in the inbox ends the wait at once, so older ones must be
    // taken or cleared before asking again.
    pump_until([&] { return ws.count(reply) > 0; });
    return ws.take(reply);
  }

  // Declared before the server and therefore destroyed after it, so the folder outlives the
  // LinkedServer object that uses it.
  QTemporaryDir dir;
  LinkedServer server;
};

TEST_F(LaunchProcess, CreatorCodeGiftCodeVisitReferralStatusAndTelemetry) {
  FakeBackend backend;
  ASSERT_TRUE(backend.listening());
  backend.set_server_key(KEY);
  const QJsonObject launch{
      {"version", 1},
      {"values", QJsonObject{{"launch.social.instagram_url", "https://example.test/zembrik"}}},
      {"creators", QJsonArray{QJsonObject{{"id", "cr-9"}, {"referral_code", "CRIADOR9"}, {"campaign_id", "c9"}}}},
      {"gift_codes", QJsonArray{QJsonObject{{"id", "gift-1"}, {"code", "PRESENTE"}, {"coins", 300}, {"max_uses", 1}}}}};
  backend.serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "e2e"}, {"values", QJsonObject{}}}},
                                      {"items", QJsonArray{}},
                                      {"launch", launch}});
  ASSERT_TRUE(start(backend.url())) << server.output();
  // Shows only that the server has asked; the cache file awaited further down shows that the reply
  // was taken in.
  ASSERT_TRUE(pump_until([&] { return backend.count(FakeBackend::SERVER_BOOTSTRAP) > 0; }));

  auto a = guest("launch-a");
  auto b = guest("launch-b");
  ASSERT_TRUE(a && b);
  // The reply is applied once it is cached.
  ASSERT_TRUE(pump_until([&] { return QFile::exists(dir.path() + "/data/admin_sync_cache.json"); }));

  QJsonObject r = ask(*a, {{"type", "acquisition_code"}, {"code", "ABC"}}, "acquisition_result");
  EXPECT_FALSE(r.value("ok").toBool());
  EXPECT_EQ(r.value("message").toString(), "Código inválido.");
  ASSERT_TRUE(pump_until([&] { return a->count("profile") > 0; }));
  // Drops the profile seen so far, so that the next wait needs a new one and the coins are not
  // read from an old message.
  a->inbox.clear();
  // Spaces and lower case on purpose: " criador9 " must still match CRIADOR9.
  r = ask(*a, {{"type", "acquisition_code"}, {"code", " criador9 "}}, "acquisition_result");
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("message").toString(), "Código do criador registado.");
  ASSERT_TRUE(pump_until([&] { return a->count("profile") > 0; }));
  // Taken after the creator code was accepted, so that whatever this step did to the balance is
  // already in the base for the gift.
  const qint64 coins = a->take("profile").value("profile").toObject().value("coins").toInteger();
  // An account keeps its first origin; even the same valid code is refused the second time.
  r = ask(*a, {{"type", "acquisition_code"}, {"code", "CRIADOR9"}}, "acquisition_result");
  EXPECT_EQ(r.value("message").toString(), "Já existe uma origem atribuída a esta conta.");

  r = ask(*a, {{"type", "gift_code"}, {"code", "presente"}}, "gift_code_result");
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("message").toString(), "Código aceite! O prémio está à tua espera para RECOLHER.");
  // The reward's id is "gift:" followed by the back end's id for the code, here gift-1. The
  // balance must then be the base plus the gift's 300 coins, so redeeming and claiming together
  // pay once.
  r = ask(*a, {{"type", "claim_reward"}, {"id", "gift:gift-1"}}, "reward_claimed");
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("balance").toInteger(), coins + 300);
  // A different account, so the refusal comes from max_uses being 1 and not from a repeat by the
  // same guest.
  r = ask(*b, {{"type", "gift_code"}, {"code", "PRESENTE"}}, "gift_code_result");
  EXPECT_FALSE(r.value("ok").toBool());
  EXPECT_EQ(r.value("message").toString(), "Este código já esgotou.");

  r = ask(*a, {{"type", "social_visit"}, {"network", "instagram"}}, "social_result");
  EXPECT_EQ(r.value("coins").toInt(), 100);
  // A repeated visit is still ok but pays 0, after the 100 of the first.
  r = ask(*a, {{"type", "social_visit"}, {"network", "instagram"}}, "social_result");
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("coins").toInt(), 0);

  const QJsonObject info = ask(*a, {{"type", "launch_info"}}, "launch_info");
  // Counts both guests, so b has to stay connected although its own part is over.
  EXPECT_EQ(info.value("online").toInt(), 2);
  EXPECT_EQ(info.value("launch").toObject().value("source").toString(), "creator");
  const QString code = info.value("launch").toObject().value("referral_code").toString();
  EXPECT_EQ(code.size(), 13);
  const QJsonObject status = ask(*a, {{"type", "referral_status"}}, "referral_status");
  // Both messages must give the same code, and the link must end in it.
  EXPECT_EQ(status.value("code").toString(), code);
  EXPECT_TRUE(status.value("link").toString().endsWith("/c/" + code));
  EXPECT_EQ(status.value("ladder").toArray().size(), 3);

  // Two telemetry posts, the second at least 14 s after the first.
  ASSERT_TRUE(pump_until([&] { return backend.count(FakeBackend::SERVER_LAUNCH) >= 2; }, 45000));
  const auto posts = backend.requests_to(FakeBackend::SERVER_LAUNCH);
  // The times are in seconds; the limit checks that the server spaces its posts out.
  EXPECT_GE(posts[1].at - posts[0].at, 14.0);
  const QJsonObject body = QJsonDocument::fromJson(posts[1].body).object();
  EXPECT_EQ(body.value("version").toInt(), 1);
  for (const char* key :
       {"operations", "players", "presence", "in_match", "matches_active", "queues", "metrics", "errors"})
    EXPECT_TRUE(body.contains(key)) << key;
  // One entry for each of the two guests still connected.
  EXPECT_EQ(body.value("presence").toArray().size(), 2);
  // The metrics are searched whole, so the place of the event in the array does not matter.
  bool redeemed = false;
  for (const QJsonValue& m : body.value("metrics").toArray())
    redeemed = redeemed || m.toObject().value("event").toString() == "gift_code_redeemed";
  EXPECT_TRUE(redeemed);
}

}  // namespace
}  // namespace zbk::test

// Account linking against the real game server on a loopback port: the web
// back end's stand-in mints social tickets with the server's key, and the
// client connection carries them in its hello.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QMessageAuthenticationCode>

#include "account_fixture.h"
#include "support/server_process.h"

namespace zbk::test {
namespace {

// The same bytes go into the server's config file as admin_server_key and into mint(), so a ticket
// verifies only while both sides use this constant.
const QByteArray SERVER_KEY = "account-test-server-key-0123456789";

// A ticket as the web back end mints it: base64(claim) "." hex(HMAC-SHA256).
QString mint(const QString& player_id, const QByteArray& key, const QString& jti) {
  // The claim names the player the ticket is for and expires 120 seconds after minting, so a
  // ticket has to be used within the test that made it. The jti comes from the caller, which lets
  // each test give its ticket an id of its own.
  const QJsonObject claim{{"aud", "zbk-game"},
                          {"player_id", player_id},
                          {"exp", static_cast<double>(QDateTime::currentSecsSinceEpoch() + 120)},
                          {"provider", "email"},
                          {"identity", QString(64, 'e')},
                          {"jti", jti},
                          {"name", "Ana"}};
  // The HMAC is taken over the base64 text, not over the JSON beneath it. Signing the JSON would
  // give a different signature for the same claim.
  const QByteArray payload = QJsonDocument(claim).toJson(QJsonDocument::Compact).toBase64();
  return QString::fromLatin1(payload) + "." +
         QString::fromLatin1(QMessageAuthenticationCode::hash(payload, key, QCryptographicHash::Sha256).toHex());
}

// Starts a server process in its own folder, points the client at it and signs in as a guest, so
// each test begins online with a known guest_id.
class AccountServerTest : public AccountFixture {
 protected:
  void SetUp() override {
    // The skip comes first and leaves SetUp at once, so without a server binary no folder, process
    // or connection is prepared.
    if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "ZBK_SERVER_BIN is not set";
    AccountFixture::SetUp();
    ASSERT_TRUE(server_dir.isValid());
    QFile cfg(server_dir.path() + "/server_config.json");
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    // No fixed port is asked for; the tests read the real one back through server.url() and
    // server.port().
    cfg.write(QJsonDocument(QJsonObject{{"port", 0}, {"admin_server_key", QString::fromLatin1(SERVER_KEY)}}).toJson());
    // Closing flushes the buffered text to disk, which has to happen before the server process
    // starts and reads its folder.
    cfg.close();
    ASSERT_TRUE(server.start(server_dir.path(), 0));
    real_connection = true;
    make(false);
    // Connected before go_online(), so replies to the very first hello are collected too. Using
    // net as the context object ends the connection together with it.
    QObject::connect(net.get(), &NetworkManager::message, net.get(), [this](const QJsonObject& m) { inbox << m; });
    settings->set_value("server_url", server.url());
    go_online();
    // Kept because linking must not change the player: later checks compare net->player_id with
    // this value.
    guest_id = net->player_id;
    ASSERT_FALSE(guest_id.isEmpty());
  }

  // The error messages the server sent, for a failure's message.
  QString server_errors() const {
    QStringList out;
    for (const QJsonObject& m : inbox)
      if (m.value("type") == "error") out << m.value("code").toString() + ": " + m.value("message").toString();
    return out.join("; ");
  }

  // Declared before the server, so it is destroyed after it and the folder outlives the
  // ServerProcess object.
  QTemporaryDir server_dir;
  ServerProcess server;
  QString guest_id;
  QList<QJsonObject> inbox;
};

// Walks the whole path: the scripted back end accepts the address, then the code, and hands over a
// ticket that the real server has to accept.
TEST_F(AccountServerTest, AnEmailCodeLinksTheGuestProfile) {
  backend.script("/api/client/email/start", json({{"request_id", "req-1"}, {"resend_in", 45}}));
  const QJsonObject started = run_result(update->email_start("ana@example.pt"));
  ASSERT_EQ(started.value("request_id"), "req-1");
  // The request must name the current guest, since the ticket is minted for that player.
  EXPECT_EQ(body_of(backend.requests_to("/api/client/email/start")[0]).value("player_id"), guest_id);

  backend.script("/api/client/email/verify",
                 json({{"status", "ok"}, {"ticket", mint(guest_id, SERVER_KEY, QString(32, 'a'))}}));
  const QJsonObject verified = run_result(update->email_verify("req-1", "123456", sink()), 0.01);
  // Exact equality shows that the ticket from the back end's reply is not passed on in the result.
  EXPECT_EQ(verified, (QJsonObject{{"status", "ok"}}));
  EXPECT_EQ(reports.last(), (Report{"Conta ligada ao jogo.", true, true})) << server_errors().toStdString();
  EXPECT_EQ(net->player_id, guest_id);
  EXPECT_TRUE(net->profile.value("login_providers").toArray().contains("email"));
  EXPECT_TRUE(settings->get_value("account_linked").toBool());
  // The ticket is spent by the successful link and must not linger for a later hello.
  EXPECT_TRUE(net->social_ticket.isEmpty());
}

// The claim is well formed and names the right guest; the signing key is the one thing that
// differs from the successful case.
TEST_F(AccountServerTest, ATicketOfAnotherKeyFailsAndTheGuestSignsInAsBefore) {
  backend.script(
      "/api/client/email/verify",
      json({{"status", "ok"}, {"ticket", mint(guest_id, "some-other-key-0123456789abcdef", QString(32, 'b'))}}));
  const QJsonObject verified = run_result(update->email_verify("req-1", "123456", sink()), 0.01);
  // The back end answered "ok", yet the result is an error, because the outcome depends on the
  // game server accepting the ticket.
  EXPECT_EQ(verified, (QJsonObject{{"status", "error"}}));
  EXPECT_EQ(reports.last(), (Report{"Nao foi possivel ligar a conta. Tenta novamente.", true, false}));
  EXPECT_TRUE(net->social_ticket.isEmpty());
  EXPECT_FALSE(settings->get_value("account_linked").toBool());

  // With the refused ticket dropped, a plain connection must bring back the same guest rather than
  // a new player.
  net->connect_to_server();
  ASSERT_TRUE(run_until([&] { return net->is_online(); }, 0.01));
  EXPECT_EQ(net->player_id, guest_id);
}

TEST_F(AccountServerTest, TheConnectionTestReachesTheLiveServerAndNotADeadPort) {
  backend.script("/api/client/app", json({{"version", "1"}}));
  QList<std::pair<QString, bool>> lines;
  bool ended = false;
  update->run(update->connection_test([&lines](const QString& t, bool ok) {
    lines.append({t, ok});
  }),
              [&ended] { ended = true; });
  ASSERT_TRUE(run_until([&] { return ended; }, 0.01));
  // The third line is the one about the game server, which is why the checks below look at index
  // 2.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[2].first.startsWith(QString("Jogo 127.0.0.1:%1: LIGA (").arg(server.port())))
      << lines[2].first.toStdString();
  EXPECT_TRUE(lines[2].second);
  EXPECT_EQ(net->status(), NetworkManager::ONLINE);  // the client connection is left alone

  server.kill();
  // Both are reset because the callbacks append to and set the same locals; a stale "ended" would
  // stop the wait at once.
  lines.clear();
  ended = false;
  update->run(update->connection_test([&lines](const QString& t, bool ok) {
    lines.append({t, ok});
  }),
              [&ended] { ended = true; });
  ASSERT_TRUE(run_until([&] { return ended; }, 0.05));
  ASSERT_EQ(lines.size(), 3);
  const QString dead = lines[2].first;
  // A dead port may leave the attempt unanswered until the time limit or close it early, so either
  // wording passes.
  EXPECT_TRUE(dead.contains("sem resposta em 12 s") || dead.contains("fechou")) << dead.toStdString();
  EXPECT_FALSE(lines[2].second);
}

}  // namespace
}  // namespace zbk::test

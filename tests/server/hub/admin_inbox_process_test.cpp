// The real server process on loopback with a fresh data folder: operator
// command files written through a temporary name grant coins once, refuse a
// fraction and a file that is not JSON, deliver a team message, reserve a live
// table that only its two players can take and start it, close a banned
// player's socket, and a player's own deletion leaves its token useless.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "core/atomic_file.h"
#include "server/live_server.h"

namespace zbk::test {
namespace {

class InboxProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "ZBK_SERVER_BIN is not set";
    data = dir.path() + "/data";
    port = ServerHarness::free_port();
    ASSERT_TRUE(server.start(data, port));
  }
  void TearDown() override { server.stop(); }

  QString url() const { return QStringLiteral("ws://127.0.0.1:%1/").arg(port); }
  // As the operator tool writes it: a temporary name, then the rename.
  void drop(const QString& base, const QByteArray& text) {
    const QString inbox = data + "/admin_inbox/";
    ASSERT_TRUE(write_file_atomic(inbox + base + ".json.tmp", text));
    ASSERT_TRUE(QFile::rename(inbox + base + ".json.tmp", inbox + base + ".json"));
  }
  QJsonObject result(const QString& base) {
    const QString path = data + "/admin_done/" + base + ".result.json";
    QJsonObject out;
    wait_real([&] {
      QByteArray b;
      return read_file(path, &b) && json::parse_object(b, &out);
    });
    return out;
  }
  QJsonObject run(const QString& base, const QJsonObject& cmd) {
    drop(base, QJsonDocument(cmd).toJson());
    return result(base).value("result").toObject();
  }
  std::unique_ptr<Player> player(const QString& install) {
    auto p = std::make_unique<Player>(url(), install);
    if (!p->sign_in()) return nullptr;
    return p;
  }
  static QJsonObject next(Player& p, const QString& type) {
    wait_real([&] { return p.ws.count(type) > 0 || p.ws.closed; });
    return p.ws.take(type);
  }
  static QString public_id(Player& p) {
    p.ws.send({{"type", "profile"}});
    return next(p, "profile").value("profile").toObject().value("public_id").toString();
  }

  QTemporaryDir dir;
  QString data;
  int port = 0;
  LiveServer server;
};

TEST_F(InboxProcess, OperatorCommandsReachPlayersAndTables) {
  auto a = player("proc-a"), b = player("proc-b"), c = player("proc-c");
  ASSERT_TRUE(a && b && c);
  const QString pa = public_id(*a), pb = public_id(*b), pc = public_id(*c);
  ASSERT_FALSE(pa.isEmpty());
  a->ws.inbox.clear();

  // Coins, twice through the same command id: credited once, the player sees the balance.
  const QJsonObject grant{{"action", "grant_coins"}, {"player_id", a->player_id},
                          {"amount", 777},           {"command_id", QString(36, 'p')},
                          {"actor", "ops"},          {"reason", "teste"}};
  const QJsonObject first = run("grant-1", grant);
  ASSERT_TRUE(first.value("ok").toBool()) << json::compact(first).constData();
  const qint64 balance = first.value("balance").toInteger();
  EXPECT_EQ(next(*a, "profile").value("profile").toObject().value("coins").toInteger(), balance);
  EXPECT_EQ(run("grant-2", grant), first);
  EXPECT_EQ(next(*a, "profile").value("profile").toObject().value("coins").toInteger(), balance);
  QJsonObject fraction = grant;
  fraction.insert("amount", 10.5);
  fraction.insert("command_id", QString(36, 'q'));
  EXPECT_EQ(run("grant-3", fraction).value("error").toString(), "invalid_grant");
  drop("garbage", "this is not json");
  const QJsonObject garbage = result("garbage");
  EXPECT_TRUE(garbage.value("command").isNull());
  EXPECT_EQ(garbage.value("result").toObject().value("error").toString(), "unknown_action");
  EXPECT_FALSE(QFile::exists(data + "/admin_inbox/garbage.json"));

  // A team message arrives at once.
  const QJsonObject sent = run("tm", {{"action", "tester_message"},
                                      {"player_ids", QJsonArray{a->player_id}},
                                      {"title", "Equipa"},
                                      {"message", "Obrigado pelos testes!"}});
  EXPECT_EQ(sent.value("delivered_now").toInt(), 1);
  EXPECT_EQ(next(*a, "fair_play_notice").value("message").toString(), "Obrigado pelos testes!");

  // A live table for a and b: c is turned away, the chosen two start.
  const QJsonObject made = run("live-1", {{"action", "live_room_create"},
                                          {"public_ids", QJsonArray{pa, pb}},
                                          {"live_session", "show"},
                                          {"table_id", "mesa-1"}});
  ASSERT_TRUE(made.value("ok").toBool()) << json::compact(made).constData();
  const QString code = made.value("code").toString();
  EXPECT_EQ(next(*a, "friend_invite").value("code").toString(), code);
  c->ws.send({{"type", "room_join"}, {"code", code}});
  const QJsonObject refused = next(*c, "error");
  EXPECT_EQ(refused.value("code").toString(), "room_full");
  EXPECT_EQ(refused.value("message").toString(),
            QStringLiteral("Esta mesa está reservada aos jogadores escolhidos na TELINO LIVE."));
  a->ws.send({{"type", "room_join"}, {"code", code}});
  b->ws.send({{"type", "room_join"}, {"code", code}});
  // Each join is broadcast to the members so far: three updates once both sit.
  ASSERT_TRUE(wait_real([&] { return a->ws.count("room_update") + b->ws.count("room_update") >= 3; }));
  const QJsonObject started = run("live-2", {{"action", "live_room_start"}, {"code", code}});
  ASSERT_TRUE(started.value("ok").toBool()) << json::compact(started).constData();
  EXPECT_EQ(next(*a, "match_start").value("match_id"), started.value("match_id"));
  EXPECT_EQ(next(*b, "match_start").value("match_id"), started.value("match_id"));

  // A ban closes the seated player's socket.
  EXPECT_TRUE(run("ban", {{"action", "ban"}, {"player_id", b->player_id}, {"reason", "batota"}}).value("ok").toBool());
  ASSERT_TRUE(wait_real([&] { return b->ws.closed; }));
  EXPECT_EQ(b->ws.close_code, 1008);
  EXPECT_EQ(b->ws.close_reason, "account suspended");

  // c deletes its own account; its old secret signs in nobody.
  c->ws.send({{"type", "account_delete"}, {"confirm", "APAGAR"}});
  EXPECT_TRUE(next(*c, "account_delete_ok").value("ok").toBool());
  Player again(url(), "proc-c-2");
  again.sign_in(c->player_id, c->token);
  EXPECT_NE(again.player_id, c->player_id);
  (void)pc;
}

}  // namespace
}  // namespace zbk::test

// The table's social life against the real server process: an invitation by
// public number into a room, a match with chat, a gift and two spectators, one
// by friendship and one by the watch code, until spectators are switched off.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "server/server_harness.h"

namespace zbk::test {
namespace {

QJsonObject msg(const char* type, const QJsonObject& extra = {}) {
  QJsonObject m = extra;
  m.insert("type", type);
  return m;
}

// Waits in real time: the process runs its own clock.
bool wait_for(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    pump_events(2);
  }
  return true;
}

void pause_ms(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) pump_events(2);
}

struct Guest {
  std::unique_ptr<WsClient> ws;
  QString id;
  QString public_id;
  qint64 coins = 0;

  QJsonObject next(const QString& type, int ms = 15000) {
    wait_for([&] { return ws->count(type) > 0; }, ms);
    return ws->take(type);
  }
};

TEST(TableSocialProcess, InviteMatchChatGiftAndWatchAgainstTheRealServer) {
  const QString bin = qEnvironmentVariable("ZBK_SERVER_BIN");
  ASSERT_FALSE(bin.isEmpty());
  QTemporaryDir dir;
  const int port = ServerHarness::free_port();
  QProcess proc;
  proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proc.start(bin, {"--server", QStringLiteral("--port=%1").arg(port), "--data=" + dir.path() + "/data"});
  ASSERT_TRUE(proc.waitForStarted(10000));
  const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);

  Guest g[4];
  const char* names[] = {"Hugo", "Gil", "Clara", "Duarte"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(wait_for([&] {
      if (!g[i].ws || g[i].ws->closed) g[i].ws = std::make_unique<WsClient>(url);
      pump_events(5);
      return g[i].ws->open();
    })) << "the server never listened";
    QJsonObject hi = hello(QStringLiteral("e2e-install-%1").arg(i));
    hi.insert("nickname", names[i]);
    g[i].ws->send(hi);
    const QJsonObject w = g[i].next("welcome");
    ASSERT_FALSE(w.isEmpty()) << i;
    g[i].id = w.value("player_id").toString();
    g[i].public_id = w.value("profile").toObject().value("public_id").toString();
    g[i].coins = w.value("profile").toObject().value("coins").toInteger();
  }
  Guest &host = g[0], &guest = g[1], &pal = g[2], &stranger = g[3];

  // The host opens a room and invites the guest by public number; the guest joins by the code.
  host.ws->send(msg("room_create"));
  const QString code = host.next("room_update").value("room").toObject().value("code").toString();
  ASSERT_EQ(code.size(), 5);
  host.ws->send(msg("room_invite", {{"public_id", guest.public_id}}));
  EXPECT_EQ(host.next("room_invite_status").value("state").toString(), "pending");
  const QJsonObject card = guest.next("friend_invite");
  EXPECT_EQ(card.value("code").toString(), code);
  EXPECT_TRUE(card.value("by_id").toBool());
  guest.ws->send(msg("room_join", {{"code", card.value("code").toString()}}));
  EXPECT_EQ(host.next("room_invite_status").value("state").toString(), "accepted");

  host.ws->send(msg("room_start"));
  const QJsonObject start = host.next("match_start");
  ASSERT_FALSE(start.isEmpty());
  const QString match_id = start.value("match_id").toString();
  ASSERT_FALSE(guest.next("match_start").isEmpty());
  const int guest_arm = start.value("arm").toInt() == 0 ? 2 : 0;

  // A mutual friend of the host watches; a stranger is refused, then comes in by the code.
  pal.ws->send(msg("friend_request", {{"player_id", host.public_id}}));
  ASSERT_FALSE(pal.next("friends_list").isEmpty());
  host.ws->send(msg("friend_accept", {{"player_id", pal.id}}));
  ASSERT_EQ(host.next("friends_list").value("friends").toArray().size(), 1);
  pal.ws->send(msg("watch_join", {{"player_id", host.id}}));
  EXPECT_EQ(pal.next("watch_start").value("match_id").toString(), match_id);
  stranger.ws->send(msg("watch_join", {{"player_id", host.id}}));
  EXPECT_EQ(stranger.next("error").value("code").toString(), "watch_forbidden");
  host.ws->send(msg("spectators_request", {{"match_id", match_id}}));
  const QString watch_code = host.next("spectators").value("watch_code").toString();
  ASSERT_EQ(watch_code.size(), 8);
  stranger.ws->send(msg("watch_join", {{"code", watch_code.toLower()}}));
  const QJsonObject watching = stranger.next("watch_start");
  EXPECT_EQ(watching.value("match_id").toString(), match_id);
  EXPECT_TRUE(watching.value("spectating").toBool());

  // Free text on "all" stays with the players; on "spectators" everyone reads it.
  for (Guest& x : g) x.ws->inbox.clear();
  host.ws->send(msg("chat", {{"match_id", match_id}, {"kind", "text"}, {"id", "só nós"}, {"channel", "all"}}));
  EXPECT_EQ(guest.next("chat").value("id").toString(), "só nós");
  EXPECT_EQ(host.next("chat").value("id").toString(), "só nós");
  pause_ms(450);
  host.ws->send(
      msg("chat", {{"match_id", match_id}, {"kind", "text"}, {"id", "olá a todos"}, {"channel", "spectators"}}));
  for (Guest* x : {&host, &guest, &pal, &stranger}) {
    const QJsonObject line = x->next("chat");
    EXPECT_EQ(line.value("id").toString(), "olá a todos") << x->id.toStdString();
    EXPECT_EQ(line.value("channel").toString(), "spectators");
    EXPECT_EQ(line.value("name").toString(), "Hugo");
  }
  // The first line reached neither spectator: messages of a connection keep their order.
  EXPECT_EQ(pal.ws->count("chat") + stranger.ws->count("chat"), 0);

  // A built-in gift: fifty coins, the balance in the sender's copy only.
  host.ws->send(msg("gift", {{"match_id", match_id}, {"gift", "crown"}, {"to_arm", guest_arm}}));
  EXPECT_EQ(host.next("gift").value("balance").toInteger(), host.coins - 50);
  for (Guest* x : {&guest, &pal, &stranger}) {
    const QJsonObject copy = x->next("gift");
    EXPECT_EQ(copy.value("gift").toString(), "crown") << x->id.toStdString();
    EXPECT_FALSE(copy.contains("balance"));
  }

  // Switching spectators off ends both watches.
  host.ws->send(msg("spectators_toggle", {{"match_id", match_id}, {"allowed", false}}));
  for (Guest* x : {&pal, &stranger}) EXPECT_EQ(x->next("watch_ended").value("reason").toString(), "disabled");

  proc.terminate();
  EXPECT_TRUE(proc.waitForFinished(20000));
}

}  // namespace
}  // namespace zbk::test

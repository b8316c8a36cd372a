// Live ops end to end against the real server process on a free loopback
// port with a fresh data folder, fed by a loopback back end that defines an
// event, a pass and a bundle: two guests play a private match, hear of the
// event's reward held in their inbox, claim it once, buy the bundle twice and
// the pass once, and are paid a rewarded video only once its ticket is 4 s old.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "core/atomic_file.h"
#include "server/live_server.h"
#include "support/fake_backend.h"

using namespace zbk;
using namespace zbk::test;

namespace {

constexpr char KEY[] = "liveops-process-key-90af";

QJsonObject window(QJsonObject e) {
  const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
  e.insert("start_at", now - 3600);
  e.insert("end_at", now + 86400);
  return e;
}

QJsonObject definitions() {
  const QJsonObject play = window(QJsonObject{{"id", "play1"},
                                              {"name", QJsonObject{{"pt", "Primeira partida"}}},
                                              {"condition", QJsonObject{{"type", "PLAY_MATCHES"}, {"target", 1}}},
                                              {"reward", QJsonObject{{"coins", 50}}}});
  const QJsonObject pass = window(QJsonObject{
      {"id", "pass1"},
      {"kind", "PASS"},
      {"condition", QJsonObject{{"type", "PLAY_MATCHES"}}},
      {"price", QJsonObject{{"amount", 100}, {"currency", "COINS"}}},
      {"pass", QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 1},
                                                            {"reward", QJsonObject{{"coins", 10}}},
                                                            {"paid_reward", QJsonObject{{"coins", 20}}}},
                                                QJsonObject{{"at", 9}, {"reward", QJsonObject{{"coins", 10}}}}}}}}});
  const QJsonObject bundle = window(QJsonObject{
      {"id", "bnd"},
      {"kind", "BUNDLE"},
      {"bundle",
       QJsonObject{{"price", QJsonObject{{"amount", 30}, {"currency", "COINS"}}}, {"limit", 0}, {"coins", 5}}}});
  return QJsonObject{{"config", QJsonObject{{"version", "lo-e2e"}, {"values", QJsonObject()}}},
                     {"items", QJsonArray()},
                     {"liveops", QJsonArray{play, pass, bundle}}};
}

// A request refused by the per-second message limit (the match just played
// may have filled the window) is sent again once the window has passed.
QJsonObject ask(Player& p, const QJsonObject& request, const QString& reply) {
  p.take(reply);
  for (int attempt = 0; attempt < 3; ++attempt) {
    p.take("error");
    p.ws.send(request);
    QJsonObject got, error;
    wait_real([&] {
      got = p.take(reply);
      error = p.take("error");
      return !got.isEmpty() || error.value("code").toString() == "rate_limited";
    });
    if (!got.isEmpty()) return got;
    if (error.isEmpty()) break;
    wait_real([] { return false; }, 1100);
  }
  return {};
}

// The grant of `event` among what the player received.
QJsonObject grant_of(Player& p, const QString& event) {
  QJsonObject got;
  wait_real([&] {
    for (QJsonObject g = p.take("reward_granted"); !g.isEmpty(); g = p.take("reward_granted"))
      if (g.value("event").toString() == event) got = g;
    return !got.isEmpty();
  });
  return got;
}

}  // namespace

TEST(LiveOpsProcess, GuestsEarnClaimBuyAndWatchAgainstTheRealServer) {
  ASSERT_FALSE(qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty());
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  ensure_folder(data, 0700);
  const QString key_file = dir.path() + "/admin.key";
  ASSERT_TRUE(write_file_atomic(key_file, QByteArray(KEY) + "\n"));
  FakeBackend backend;
  ASSERT_TRUE(backend.listening());
  backend.set_server_key(KEY);
  backend.serve_bootstrap(definitions());
  const int port = ServerHarness::free_port();
  const QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);

  LiveServer run;
  ASSERT_TRUE(run.start(data, port, {"--admin-url=" + backend.url(), "--admin-key-file=" + key_file}))
      << run.out.toStdString();
  Player a(url, "proc-lo-a"), b(url, "proc-lo-b");
  ASSERT_TRUE(a.sign_in() && b.sign_in());
  // The events arrive with the first pull.
  ASSERT_TRUE(wait_real([&] {
    a.ws.send(QJsonObject{{"type", "inventory_request"}});
    return a.wait("inventory", 2000).value("progress").toObject().contains("play1");
  }));

  a.ws.send(QJsonObject{{"type", "room_create"}, {"entry", 0}, {"pieces", 3}, {"world_loop", false}});
  const QString room = a.wait("room_update").value("room").toObject().value("code").toString();
  ASSERT_EQ(room.size(), 5) << run.out.toStdString();
  b.ws.send(QJsonObject{{"type", "room_join"}, {"code", room}});
  ASSERT_FALSE(b.wait("room_update").isEmpty());
  a.ws.send(QJsonObject{{"type", "room_start"}});
  ASSERT_TRUE(play_out({&a, &b})) << run.out.toStdString();

  for (Player* p : {&a, &b}) {
    const QJsonObject g = grant_of(*p, "play1");
    EXPECT_EQ(g.value("rewards").toArray(), QJsonArray{"50 moedas"});
    EXPECT_TRUE(g.value("pending").toBool()) << "this client claims from its inbox";
    const QJsonObject inv = ask(*p, QJsonObject{{"type", "inventory_request"}}, "inventory");
    QStringList ids;
    for (const QJsonValue& e : inv.value("inbox").toArray()) ids.append(e.toObject().value("id").toString());
    EXPECT_TRUE(ids.contains("event:play1")) << ids.join(",").toStdString();

    const QJsonObject claimed = ask(*p, QJsonObject{{"type", "claim_reward"}, {"id", "event:play1"}}, "reward_claimed");
    EXPECT_TRUE(claimed.value("ok").toBool());
    EXPECT_EQ(claimed.value("coins").toInt(), 50);
    const qint64 balance = json::i64(claimed, "balance");
    const QJsonObject again = ask(*p, QJsonObject{{"type", "claim_reward"}, {"id", "event:play1"}}, "reward_claimed");
    EXPECT_EQ(again.value("code").toString(), "not_found");

    for (int n = 0; n < 2; ++n) {
      const QJsonObject r = ask(*p, QJsonObject{{"type", "buy_bundle"}, {"bundle_id", "bnd"}}, "bundle_result");
      EXPECT_TRUE(r.value("ok").toBool()) << r.value("code").toString().toStdString();
      EXPECT_EQ(r.value("rewards").toArray(), QJsonArray{"5 moedas"});
    }
    p->step();
    p->others.clear();
    const QJsonObject pass = ask(*p, QJsonObject{{"type", "buy_pass"}, {"event_id", "pass1"}}, "pass_result");
    EXPECT_EQ(pass, QJsonObject({{"type", "pass_result"}, {"event_id", "pass1"}, {"ok", true}, {"code", ""}}));
    // The paid track's tier already reached is held at once for the claim inbox. A bundle's own
    // inventory push may still come first: the pushes' last inbox counts.
    QStringList held;
    wait_real([&] {
      for (QJsonObject m; !(m = p->take("inventory")).isEmpty();) {
        held.clear();
        for (const QJsonValue& e : m.value("inbox").toArray()) held.append(e.toObject().value("id").toString());
      }
      return held.contains("pass_paid:pass1:0");
    });
    EXPECT_TRUE(held.contains("pass_paid:pass1:0")) << held.join(",").toStdString();
    // The bundles' own profile pushes may still be on their way: the balance the pushes settle on counts.
    const qint64 expected = balance - 2 * 30 + 2 * 5 - 100;
    qint64 after_buys = -1;
    wait_real([&] {
      for (QJsonObject m; !(m = p->take("profile")).isEmpty();)
        after_buys = json::i64(m.value("profile").toObject(), "coins");
      return after_buys == expected;
    });
    EXPECT_EQ(after_buys, expected);
    EXPECT_EQ(ask(*p, QJsonObject{{"type", "buy_pass"}, {"event_id", "pass1"}}, "pass_result").value("code").toString(),
              "already_owned");
  }

  // A rewarded video: the reward comes only once the ticket is 4 s old.
  QJsonObject t = ask(a, QJsonObject{{"type", "ad_start"}}, "ad_ticket");
  ASSERT_TRUE(t.value("ok").toBool());
  EXPECT_FALSE(
      ask(a, QJsonObject{{"type", "ad_reward"}, {"ticket", t.value("ticket")}}, "ad_result").value("ok").toBool());
  t = ask(a, QJsonObject{{"type", "ad_start"}}, "ad_ticket");
  ASSERT_TRUE(t.value("ok").toBool()) << QJsonDocument(t).toJson().toStdString();
  // The process keeps its own clock: the video's seconds pass for real.
  wait_real([] { return false; }, 4200);
  const QJsonObject paid = ask(a, QJsonObject{{"type", "ad_reward"}, {"ticket", t.value("ticket")}}, "ad_result");
  EXPECT_TRUE(paid.value("ok").toBool()) << json::compact(paid).toStdString();
  EXPECT_EQ(paid.value("coins").toInt(), 200);
  EXPECT_EQ(paid.value("video").toInt(), 1);
  run.stop();
}

// Event progress through real settlements on loopback: a settled private
// match advances a "PLAY_MATCHES" event and a pass, and the players hear of
// the grants before their inventory and profile; a settlement whose commit
// fails sends nothing, keeps the serial counters and pays on the retry, and
// one whose commit is lost at the writer gives its serials back only while
// no later grant has numbered after them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "core/atomic_file.h"
#include "server/compose/game_server.h"
#include "server/match_fixture.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/profile_edits.h"
#include "support/fake_backend.h"

namespace zbk::test {
namespace {

constexpr char KEY[] = "liveops-match-key-71c2";
constexpr double T0 = 1767225600.0;

// A match fixture whose hub pulls its catalogue and events from a back-end stand-in.
struct LiveMatch {
  explicit LiveMatch(const QJsonArray& items, const QJsonArray& events)
      : f({}, true, [this, items, events](ServerHarness& h) {
          backend = std::make_unique<FakeBackend>(&h.clock);
          backend->set_server_key(KEY);
          backend->serve_bootstrap(QJsonObject{{"config", QJsonObject{{"version", "lo"}, {"values", QJsonObject()}}},
                                               {"items", items},
                                               {"liveops", events}});
          const QString key_file = h.tmp.path() + "/admin.key";
          write_file_atomic(key_file, QByteArray(KEY) + "\n");
          return QStringList{"--admin-url=" + backend->url(), "--admin-key-file=" + key_file};
        }) {
    f.h.run_until([&] { return !f.h.server->admin().pull_in_flight(); }, 2000);
    f.h.step(1);
  }
  // A one-piece private match that one forced turn of seat 0 finishes.
  server::ServerMatch* start_private() {
    f.script->forced = {6, 6};
    server::ServerMatch* m = f.start(0, 1, "private");
    for (Seat& s : f.seats) s.ws->inbox.clear();
    return m;
  }
  QStringList types(int i) {
    QStringList out;
    for (const QJsonObject& m : f.seats[static_cast<size_t>(i)].ws->inbox) out.append(m.value("type").toString());
    return out;
  }
  QJsonObject state(int i, const QString& id) {
    return f.store().find(f.seats[static_cast<size_t>(i)].player_id)->value("liveops").toObject().value(id).toObject();
  }

  std::unique_ptr<FakeBackend> backend;
  MatchFixture f;
};

QJsonObject play_event(const QString& id, const QJsonObject& reward) {
  return QJsonObject{{"id", id},
                     {"name", QJsonObject{{"pt", "Joga uma"}}},
                     {"start_at", T0 - 3600},
                     {"end_at", T0 + 86400},
                     {"condition", QJsonObject{{"type", "PLAY_MATCHES"}, {"target", 1}}},
                     {"reward", reward}};
}

QJsonObject pass_event() {
  QJsonObject e = play_event("pass", {});
  e.insert("kind", "PASS");
  e.insert("pass", QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 1}, {"reward", QJsonObject{{"coins", 10}}}},
                                                    QJsonObject{{"at", 5}, {"reward", QJsonObject{{"coins", 20}}}}}}});
  return e;
}

TEST(LiveOpsMatch, SettledPrivateMatchAdvancesAnEventAndThePass) {
  LiveMatch lm({}, QJsonArray{play_event("play1", QJsonObject{{"coins", 50}}), pass_event()});
  ASSERT_TRUE(lm.f.ok);
  lm.f.join("lo-0", 1000);
  lm.f.join("lo-1", 1000);
  server::ServerMatch* m = lm.start_private();
  ASSERT_NE(m, nullptr);
  lm.f.play_turn(0, m->id);
  ASSERT_TRUE(m->finished);
  for (int i = 0; i < 2; ++i) {
    ASSERT_FALSE(lm.f.wait(i, "match_result").isEmpty());
    lm.f.until([&] { return lm.types(i).contains("profile"); });
    const QStringList t = lm.types(i);
    ASSERT_EQ(t.count("reward_granted"), 2) << t.join(",").toStdString();
    EXPECT_LT(t.lastIndexOf("reward_granted"), t.indexOf("inventory"));
    EXPECT_LT(t.indexOf("inventory"), t.lastIndexOf("profile"));
    const QJsonObject* p = lm.f.store().find(lm.f.seats[static_cast<size_t>(i)].player_id);
    const bool pending = server::ServerLiveOps::claims_enabled(*p);
    QJsonObject g = lm.f.seats[static_cast<size_t>(i)].ws->take("reward_granted");
    EXPECT_EQ(g, QJsonObject({{"type", "reward_granted"},
                              {"event", "play1"},
                              {"name", QJsonObject{{"pt", "Joga uma"}}},
                              {"rewards", QJsonArray{"50 moedas"}},
                              {"pending", pending}}));
    g = lm.f.seats[static_cast<size_t>(i)].ws->take("reward_granted");
    EXPECT_EQ(g.value("event").toString(), "pass");
    EXPECT_EQ(json::i64(lm.state(i, "play1"), "value"), 1);
    EXPECT_TRUE(json::boolean(lm.state(i, "play1"), "claimed"));
    EXPECT_EQ(json::i64(lm.state(i, "pass"), "value"), 1);
    EXPECT_EQ(lm.state(i, "pass").value("tiers").toArray(), QJsonArray{0});
    EXPECT_EQ(lm.state(i, "play1").value("matches").toArray(), QJsonArray{m->id});
  }
}

// A numbered collector item that events give.
QJsonObject star_item() {
  return QJsonObject{
      {"id", "star"},
      {"obtain", "EVENT"},
      {"status", "LIVE"},
      {"collector", QJsonObject{{"is_collector", true}, {"serial_number_enabled", true}, {"limited_quantity", 9}}}};
}

TEST(LiveOpsMatch, FailedSettlementCommitSendsNothingAndKeepsTheSerials) {
  LiveMatch lm(QJsonArray{star_item()}, QJsonArray{play_event("play1", QJsonObject{{"item_ids", QJsonArray{"star"}}})});
  ASSERT_TRUE(lm.f.ok);
  lm.f.join("lf-0", 1000);
  lm.f.join("lf-1", 1000);
  // Clients without the claim inbox: the item is granted at once, with its serial.
  for (const QString& pid : lm.f.ids()) {
    QJsonObject* p = &zbk::test::edited(lm.f.store(), pid);
    p->insert("launch", QJsonObject{{"app_version", "0.4.0"}});
  }
  server::ServerLiveOps* live = lm.f.h.server->liveops();
  server::ServerMatch* m = lm.start_private();
  ASSERT_NE(m, nullptr);
  const QHash<QString, qint64> serials = live->serials();
  const QJsonObject before0 = *lm.f.store().find(lm.f.seats[0].player_id);
  lm.f.store().set_commit_fault([] { return true; });
  lm.f.play_turn(0, m->id);
  EXPECT_FALSE(m->finished);
  for (int i = 0; i < 10; ++i) lm.f.h.step(17);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lm.types(i).count("reward_granted"), 0);
    EXPECT_EQ(lm.types(i).count("match_result"), 0);
  }
  EXPECT_EQ(live->serials(), serials);
  EXPECT_EQ(*lm.f.store().find(lm.f.seats[0].player_id), before0);

  lm.f.store().set_commit_fault({});
  lm.f.h.step(2100);
  ASSERT_TRUE(m->finished);
  for (int i = 0; i < 2; ++i) {
    const QJsonObject g = lm.f.wait(i, "reward_granted");
    EXPECT_EQ(g.value("rewards").toArray(), QJsonArray{"star"});
  }
  EXPECT_EQ(live->serials().value("star"), 2) << "one serial per player, none lost to the failed attempt";
}

TEST(LiveOpsMatch, ALostSettlementGivesItsSerialsBackOnlyWhileNoLaterGrantNumberedAfterThem) {
  struct Case {
    const char* what;
    bool meanwhile;  // a season grant of the item numbers after the settlement's before the loss is heard
    qint64 counter;  // once the loss is heard
  };
  const Case cases[] = {
      {"nothing after it", false, 0},
      {"after a later grant", true, 3},
  };
  for (const Case& c : cases) {
    LiveMatch lm(QJsonArray{star_item()},
                 QJsonArray{play_event("play1", QJsonObject{{"item_ids", QJsonArray{"star"}}})});
    ASSERT_TRUE(lm.f.ok);
    lm.f.join("ll-0", 1000);
    lm.f.join("ll-1", 1000);
    server::ServerStore& store = lm.f.store();
    // Clients without the claim inbox, and players outside the match: every grant is numbered at once.
    for (const QString& pid : lm.f.ids())
      zbk::test::edited(store, pid).insert("launch", QJsonObject{{"app_version", "0.4.0"}});
    const QString other = store.create_profile("ll-other", "Tester", 1, "PT").value("player_id").toString();
    const QString late = store.create_profile("ll-late", "Tester", 1, "PT").value("player_id").toString();
    server::ServerLiveOps* live = lm.f.h.server->liveops();
    const auto serial = [&](const QString& pid) {
      return json::i64(store.find(pid)->value("inventory").toObject().value("star").toObject(), "serial_number", -1);
    };
    server::ServerMatch* m = lm.start_private();
    ASSERT_NE(m, nullptr);

    // A file where the journals' folder should be: the settlement is taken in memory, then lost.
    const QString journals = lm.f.h.data + "/competitive_transactions";
    ASSERT_TRUE(QDir(journals).removeRecursively());
    ASSERT_TRUE(write_file_atomic(journals, "x"));
    lm.f.play_turn(0, m->id);
    ASSERT_TRUE(m->finished && m->settle_unconfirmed) << c.what << ": the settlement waits for its commit";
    EXPECT_EQ(live->serials().value("star"), 2) << c.what;
    if (c.meanwhile) live->season_grant(zbk::test::edited(store, other), "star", "season:s1");
    lm.f.h.step(1);
    EXPECT_FALSE(m->finished) << c.what << ": the loss is heard at the next frame";
    EXPECT_EQ(live->serials().value("star"), c.counter) << c.what;
    for (const QString& pid : lm.f.ids()) EXPECT_EQ(serial(pid), -1) << c.what << ": the lost grant is gone";

    // The disk is back: the retry numbers after everything held, and so does a later grant.
    ASSERT_TRUE(QFile::remove(journals));
    ASSERT_TRUE(QDir().mkpath(journals));
    lm.f.h.step(2100);
    ASSERT_TRUE(lm.f.until([&] { return m->finished && !m->settle_unconfirmed; })) << c.what;
    live->season_grant(zbk::test::edited(store, late), "star", "season:s1");
    EXPECT_EQ(serial(late), c.counter + 3) << c.what;
    QSet<qint64> held;
    for (const QString& pid : lm.f.ids() + QStringList{other, late}) {
      if (serial(pid) < 0) continue;
      EXPECT_FALSE(held.contains(serial(pid))) << c.what << ": serial " << serial(pid) << " held twice";
      held.insert(serial(pid));
    }
    EXPECT_EQ(held.size(), c.meanwhile ? 4 : 3) << c.what;
  }
}

}  // namespace
}  // namespace zbk::test

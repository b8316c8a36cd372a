// Event closing cut into steps: a pass taken a few profiles at a time pays and
// closes exactly what one whole pass does, the index it reads follows changed
// and removed profiles (and answers the ranking view as a scan would), and a
// server killed between two steps of a closing pays every participant once
// after its restart.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/killed_child.h"
#include "server/meta/liveops/liveops_campaigns.h"
#include "server/meta/liveops/liveops_index.h"
#include "server/meta/liveops/liveops_lifecycle.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

namespace zbk::test {
namespace {

using server::LiveOpsLifecycle;
using server::ServerLiveOps;
using server::ServerStore;

constexpr double T0 = 1767225600.0;
constexpr double END = T0 + 3600;
constexpr int PLAYERS = 90;

QJsonObject prize(int from, int to, qint64 coins) {
  return QJsonObject{{"from", from}, {"to", to}, {"reward", QJsonObject{{"coins", coins}}}};
}

// Ended: a competitive cup and a community drive; running: a community drive past one milestone.
QJsonArray events() {
  const QJsonArray milestones{QJsonObject{{"id", "a"}, {"at", 50}, {"reward", QJsonObject{{"coins", 7}}}},
                              QJsonObject{{"id", "b"}, {"at", 1000000}, {"reward", QJsonObject{{"coins", 9}}}}};
  const auto base = [](const QString& id, const QString& type, double end) {
    return QJsonObject{{"id", id},      {"event_type", type},         {"start_at", T0 - 86400},
                       {"end_at", end}, {"score_source", "CAPTURES"}, {"missions", QJsonArray()}};
  };
  QJsonObject cup = base("cup", "COMPETITIVE", END);
  // Ties on points broken by the id alone, not by the time they were reached.
  cup.insert("competition",
             QJsonObject{{"tie_break", "ID"}, {"prizes", QJsonArray{prize(1, 5, 100), prize(6, 40, 20)}}});
  QJsonObject crowd = base("crowd", "COMMUNITY", END);
  crowd.insert("milestones", milestones);
  crowd.insert("community", QJsonObject{{"min_contribution", 3}});
  QJsonObject drive = base("drive", "COMMUNITY", END + 86400);
  drive.insert("milestones", milestones);
  return QJsonArray{cup, crowd, drive};
}

QString pid(int k) {
  return QStringLiteral("P%1").arg(k, 4, 10, QLatin1Char('0'));
}

// Every player in two of the three events, with ties on points broken by time and by id.
void seed(ServerStore& store) {
  const QJsonArray defs = events();
  for (int k = 0; k < PLAYERS; ++k) {
    QJsonObject states;
    for (int j = 0; j < 2; ++j) {
      const QJsonObject e = defs[(k + j) % 3].toObject();
      states.insert(json::str(e, "id"), QJsonObject{{"value", 1 + (k * 37 + j) % 11},
                                                    {"points_at", T0 - (k % 4)},
                                                    {"schema_version", 2},
                                                    {"definition", e},
                                                    {"missions", QJsonObject()}});
    }
    QJsonObject p{{"player_id", pid(k)},
                  {"nickname", QStringLiteral("Jogador %1").arg(k)},
                  {"coins", 1000},
                  {"token", "t"},
                  {"stats", QJsonObject()}};
    if (k % 17 == 5) p.insert("test_account", true);
    p.insert("liveops", states);
    store.put_profile(pid(k), p);
  }
  ASSERT_TRUE(store.save_now());
}

struct World {
  explicit World(const QString& path, ServerStore::Options options = {}) {
    clock.set_unix(END + 60);
    store = std::make_unique<ServerStore>(path, &clock, options);
    admin.apply(QJsonObject{{"config", QJsonObject{{"version", "t"}, {"values", QJsonObject()}}},
                            {"items", QJsonArray()},
                            {"liveops", events()},
                            {"testers", QJsonArray()}});
    live = std::make_unique<ServerLiveOps>(store.get(), &admin);
  }
  // The pass a step of a few profiles at a time, as frames short of time take it.
  int in_steps() {
    server::ClosingPass& pass = live->closing();
    pass.start();
    int steps = 1;
    // A bound, so that a pass that never ends fails rather than hangs.
    while (!pass.step([] { return true; }) && steps < 100000) ++steps;
    return steps;
  }
  // What a closing leaves of a profile: the balance, its ledger and the event states.
  QString outcome(const QString& id) const {
    const QJsonObject* p = store->find(id);
    if (!p) return QStringLiteral("(none)");
    return QString::fromUtf8(json::compact(QJsonObject{
        {"coins", p->value("coins")}, {"ledger", p->value("economy_transactions")}, {"liveops", p->value("liveops")}}));
  }
  ManualClock clock{1000, T0};
  server::AdminSync admin{&clock};
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<ServerLiveOps> live;
};

TEST(LiveOpsClosingSteps, StepsPayAndCloseAsOneWholePass) {
  QTemporaryDir a_dir, b_dir;
  World a(a_dir.path()), b(b_dir.path());
  seed(*a.store);
  seed(*b.store);
  LiveOpsLifecycle::tick(*a.live);
  EXPECT_GT(b.in_steps(), 10) << "a pass of this size takes many short steps";
  const QJsonObject results = a.store->competitive_state().value("liveops_results").toObject();
  EXPECT_TRUE(results.contains("cup") && results.contains("crowd"));
  EXPECT_FALSE(results.contains("drive"));
  EXPECT_EQ(json::compact(results).toStdString(),
            json::compact(b.store->competitive_state().value("liveops_results").toObject()).toStdString());
  int paid = 0;
  for (int k = 0; k < PLAYERS; ++k) {
    EXPECT_EQ(a.outcome(pid(k)).toStdString(), b.outcome(pid(k)).toStdString()) << pid(k).toStdString();
    if (json::i64(*a.store->find(pid(k)), "coins") > 1000) ++paid;
  }
  EXPECT_GT(paid, 40);
  // A second pass, whole or in steps, finds nothing left to pay.
  const QString before = a.outcome(pid(1));
  LiveOpsLifecycle::tick(*a.live);
  b.in_steps();
  EXPECT_EQ(a.outcome(pid(1)).toStdString(), before.toStdString());
  EXPECT_EQ(b.outcome(pid(1)).toStdString(), before.toStdString());
}

TEST(LiveOpsClosingSteps, ChangesBetweenStepsReachTheIndex) {
  QTemporaryDir dir;
  World w(dir.path());
  seed(*w.store);
  w.clock.set_unix(T0);  // nothing ended yet
  LiveOpsLifecycle::tick(*w.live);
  // A late score moves the player to the top of the cup when it ends; a removed player takes no place.
  QJsonObject* p = &zbk::test::edited(*w.store, pid(0));
  QJsonObject states = p->value("liveops").toObject();
  QJsonObject st = states.value("cup").toObject();
  st.insert("value", 999);
  states.insert("cup", st);
  p->insert("liveops", states);
  w.store->remove_profile(pid(3));
  // The ranking view reads the index: the same rows, order, count and total as a scan of every
  // profile, in either tie-break.
  for (const auto& [id, tie] :
       {std::pair{"cup", "ID"}, std::pair{"crowd", "EARLIEST"}, std::pair{"drive", "EARLIEST"}}) {
    const QJsonObject reply = w.live->campaign_ranking(id, *w.store->find(pid(0)));
    const QJsonArray scan = server::LiveOpsCampaigns::ranking(
        [&](const server::LiveOpsCampaigns::ProfileVisitor& fn) { w.store->for_each(fn); }, id, tie);
    qint64 total = 0;
    for (const QJsonValue& r : scan) total += json::i64(r.toObject(), "points");
    EXPECT_EQ(json::compact(reply.value("rows").toArray()).toStdString(), json::compact(scan).toStdString()) << id;
    EXPECT_EQ(json::i64(reply, "participants"), scan.size()) << id;
    EXPECT_EQ(json::i64(reply, "total_points"), total) << id;
    EXPECT_GT(scan.size(), 20) << id;
  }
  w.clock.set_unix(END + 60);
  LiveOpsLifecycle::tick(*w.live);
  const QJsonArray rows =
      w.store->competitive_state().value("liveops_results").toObject().value("cup").toObject().value("rows").toArray();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(json::str(rows[0].toObject(), "player_id").toStdString(), pid(0).toStdString());
  for (const QJsonValue& r : rows) EXPECT_NE(json::str(r.toObject(), "player_id").toStdString(), pid(3).toStdString());
  EXPECT_EQ(json::i64(*w.store->find(pid(0)), "coins"), 1100);
}

// A ranking asked for right after a burst of changes (a closing touches every participant)
// takes in the viewer's own profile and a share of the rest, not the whole burst in its frame;
// the frames take in the rest, and the view then reads as a scan of every profile.
TEST(LiveOpsClosingSteps, ARankingAfterABurstIsFreshForItsViewerAndCatchesUpOverFrames) {
  QTemporaryDir dir;
  World w(dir.path());
  seed(*w.store);
  w.clock.set_unix(T0);  // nothing ended yet
  LiveOpsLifecycle::tick(*w.live);
  static_assert(PLAYERS > server::LiveOpsIndex::READ_MOST, "the burst must outgrow what a request takes in");
  const QString viewer = pid(1);  // holds the drive, ranked
  const auto set_drive = [&](const QString& id, qint64 value) {
    QJsonObject* p = &zbk::test::edited(*w.store, id);
    QJsonObject states = p->value("liveops").toObject();
    if (!states.contains("drive")) return;
    QJsonObject st = states.value("drive").toObject();
    st.insert("value", value);
    states.insert("drive", st);
    p->insert("liveops", states);
  };
  for (int k = 0; k < PLAYERS; ++k)
    if (pid(k) != viewer) set_drive(pid(k), 100 + k);
  set_drive(viewer, 999);
  const auto scan = [&] {
    return server::LiveOpsCampaigns::ranking(
        [&](const server::LiveOpsCampaigns::ProfileVisitor& fn) { w.store->for_each(fn); }, "drive", "EARLIEST");
  };
  const QJsonObject first = w.live->campaign_ranking("drive", *w.store->find(viewer));
  const QJsonArray rows = first.value("rows").toArray();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(json::str(rows[0].toObject(), "player_id").toStdString(), viewer.toStdString());
  EXPECT_EQ(json::i64(rows[0].toObject(), "points"), 999);
  EXPECT_NE(json::compact(rows).toStdString(), json::compact(scan()).toStdString())
      << "the request took in the whole burst";
  // Frames short of time take the rest a few at a time.
  for (int n = 0; n < PLAYERS && !w.live->closing().index().refresh([] { return true; }); ++n) {
  }
  const QJsonObject later = w.live->campaign_ranking("drive", *w.store->find(viewer));
  const QJsonArray all = scan();
  qint64 total = 0;
  for (const QJsonValue& r : all) total += json::i64(r.toObject(), "points");
  EXPECT_EQ(json::compact(later.value("rows").toArray()).toStdString(), json::compact(all).toStdString());
  EXPECT_EQ(json::i64(later, "participants"), all.size());
  EXPECT_EQ(json::i64(later, "total_points"), total);
}

TEST(LiveOpsClosingSteps, KilledBetweenStepsPaysEveryoneOnceAfterRestart) {
  QTemporaryDir ref_dir, dir;
  {
    World ref(ref_dir.path());
    seed(*ref.store);
    LiveOpsLifecycle::tick(*ref.live);
    ASSERT_TRUE(ref.store->save_now());
  }
  {
    World w(dir.path());
    seed(*w.store);
  }
  for (int nth : {1, 4}) {
    ASSERT_TRUE(killed_at("liveops_closing_slice", nth, [&](const ServerStore::Options& options) {
      World w(dir.path(), options);
      if (!w.store->load_error().isEmpty()) {
        fprintf(stderr, "load: %s\n", qPrintable(w.store->load_error()));
        return 3;
      }
      return w.in_steps() >= 100000 ? 4 : 0;
    }));
  }
  World restarted(dir.path());
  ASSERT_TRUE(restarted.store->load_error().isEmpty());
  LiveOpsLifecycle::tick(*restarted.live);
  World ref(ref_dir.path());
  for (int k = 0; k < PLAYERS; ++k) {
    const QJsonObject* p = restarted.store->find(pid(k));
    const QJsonObject* q = ref.store->find(pid(k));
    ASSERT_TRUE(p && q);
    EXPECT_EQ(json::i64(*p, "coins"), json::i64(*q, "coins")) << pid(k).toStdString();
    EXPECT_TRUE(p->value("economy_transactions").toObject().keys() ==
                q->value("economy_transactions").toObject().keys())
        << pid(k).toStdString();
    EXPECT_EQ(json::compact(p->value("liveops").toObject()).toStdString(),
              json::compact(q->value("liveops").toObject()).toStdString())
        << pid(k).toStdString();
  }
}

}  // namespace
}  // namespace zbk::test

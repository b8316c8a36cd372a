// Event closing and recovery over a real store on a stepped clock: prizes by
// final position, the minimum of participants, frozen results, community
// milestones by the common total, and a pass that waits for an open
// settlement or redoes everything after a failed commit, giving back the
// collector serials it numbered unless a later grant numbered after them.
#include "server/meta/liveops/liveops_lifecycle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "core/atomic_file.h"
#include "server/meta/liveops/liveops_index.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/liveops_fixture.h"
#include "server/server_harness.h"

namespace zbk::test {
namespace {

using server::LiveOpsLifecycle;

// Competitions and the community event here end one hour after the fixture's starting time, so a
// pass run before end_event() sees them still open.
constexpr double END = T0 + 3600;

// Progress is written straight into the profiles instead of being earned through matches, and
// LiveOpsLifecycle::tick is then called directly on the module. That skips the pacing of
// live->tick(), so each call is a full pass.
class LiveOpsClosing : public LiveOpsFixture {
 protected:
  // `n` players with points n, n-1, ... 1 in the event, reached in that order.
  QStringList ranked(const QJsonObject& e, int n) {
    // The order of the returned ids is the expected ranking: with n = 3 the points are 3, 2, 1, so
    // ids[i] should finish at position i + 1. Players start with 0 coins, which makes a later
    // balance equal to the prize paid.
    QStringList ids;
    for (int i = 0; i < n; ++i) {
      const QString pid = player(0);
      set_points(pid, e, n - i, T0 - 100 + i);
      ids.append(pid);
    }
    return ids;
  }
  // Qt's JSON objects are values, so each nested object is copied out, changed and inserted back
  // at its own level. Starting from the existing state keeps its other keys, such as marks of what
  // was already paid. The definition copy matters too: needs_recovery finds nothing due in a state
  // without one.
  void set_points(const QString& pid, const QJsonObject& e, qint64 points, double at) {
    QJsonObject states = profile(pid).value("liveops").toObject();
    QJsonObject st = states.value(json::str(e, "id")).toObject();
    st.insert("value", points);
    st.insert("points_at", at);
    st.insert("definition", e);
    states.insert(json::str(e, "id"), st);
    profile(pid).insert("liveops", states);
  }
  QJsonObject state(const QString& pid, const QString& id) {
    return profile(pid).value("liveops").toObject().value(id).toObject();
  }
  void end_event() { clock.set_unix(END + 1); }
};

// The window replaces the default one of event(), whose end a day later would keep the competition
// open after end_event().
QJsonObject competition(const QString& id, qint64 min_participants, const QJsonArray& prizes) {
  QJsonObject e = event(id, T0 - 3600, END);
  e.insert("event_type", "COMPETITIVE");
  e.insert("competition", QJsonObject{{"min_participants", min_participants}, {"prizes", prizes}});
  return e;
}

// Positions count from 1 and both ends are included: prize(1, 3, 100) covers the first three
// places.
QJsonObject prize(int from, int to, qint64 coins) {
  return QJsonObject{{"from", from}, {"to", to}, {"reward", QJsonObject{{"coins", coins}}}};
}

TEST_F(LiveOpsClosing, TooFewParticipantsCloseEveryStateWithoutPrize) {
  const QJsonObject e = competition("cup", 10, QJsonArray{prize(1, 3, 100)});
  serve({}, QJsonArray{e});
  start();
  // Seven entrants against a minimum of ten: the prize range would cover the first three, but the
  // minimum is what decides.
  const QStringList ids = ranked(e, 7);
  LiveOpsLifecycle::tick(*live);
  EXPECT_FALSE(json::boolean(state(ids[0], "cup"), "closed")) << "nothing closes before the end";
  end_event();
  LiveOpsLifecycle::tick(*live);
  for (const QString& pid : ids) {
    EXPECT_TRUE(json::boolean(state(pid, "cup"), "closed"));
    EXPECT_EQ(json::str(state(pid, "cup"), "close_reason"), "minimum_participants");
    EXPECT_EQ(json::i64(profile(pid), "coins"), 0);
  }
  // A result is recorded even when nobody is paid, so the event counts as settled.
  EXPECT_TRUE(store->competitive_state().value("liveops_results").toObject().contains("cup"));
}

TEST_F(LiveOpsClosing, OverlappingPrizeRangesPayAPositionOnceAndTheResultStaysFrozen) {
  // Positions 2 and 3 fall in both of the first two ranges, and the range for position 9 lies
  // beyond the six entrants.
  const QJsonObject e = competition("cup", 1, QJsonArray{prize(1, 3, 100), prize(2, 5, 40), prize(9, 9, 1)});
  serve({}, QJsonArray{e});
  start();
  const QStringList ids = ranked(e, 6);
  end_event();
  LiveOpsLifecycle::tick(*live);
  // The first range that holds a position wins and amounts are not added up: position 2 gets 100,
  // not 140. Positions 4 and 5 get 40 from the second range, and position 6 is in no range.
  const qint64 paid[] = {100, 100, 100, 40, 40, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(json::i64(profile(ids[i]), "coins"), paid[i]) << "position " << i + 1;
    EXPECT_TRUE(json::boolean(state(ids[i], "cup"), "closed"));
    EXPECT_EQ(json::i64(state(ids[i], "cup"), "final_position"), i + 1);
  }
  // Kept as a whole object so that the last check can show that a further pass rewrote nothing in
  // it.
  const QJsonObject frozen = store->competitive_state().value("liveops_results").toObject().value("cup").toObject();
  EXPECT_EQ(frozen.value("rows").toArray().size(), 6);

  // Points earned afterwards move neither the frozen ranking nor anybody's prize.
  set_points(ids[5], e, 1000, END + 2);
  LiveOpsLifecycle::tick(*live);
  EXPECT_EQ(json::i64(profile(ids[5]), "coins"), 0);
  // The ranking shown must come from the frozen rows. Were it built from the live profiles, ids[5]
  // would lead with 1000 points and the total would be 1020 instead of 21.
  const QJsonObject view = live->campaign_ranking("cup", profile(ids[0]));
  EXPECT_EQ(json::str(view.value("rows").toArray()[0].toObject(), "player_id"), ids[0]);
  EXPECT_EQ(json::i64(view, "total_points"), 6 + 5 + 4 + 3 + 2 + 1);
  EXPECT_EQ(store->competitive_state().value("liveops_results").toObject().value("cup").toObject(), frozen);
}

TEST_F(LiveOpsClosing, PrizeForAMissingItemKeepsTheStateOpenUntilItExists) {
  QJsonObject e = competition(
      "cup", 1,
      QJsonArray{QJsonObject{{"from", 1}, {"to", 1}, {"reward", QJsonObject{{"item_ids", QJsonArray{"crown"}}}}}});
  // The catalogue is empty, so the item "crown" named by the prize cannot be granted yet.
  serve({}, QJsonArray{e});
  start();
  const QStringList ids = ranked(e, 2);
  end_event();
  LiveOpsLifecycle::tick(*live);
  EXPECT_FALSE(json::boolean(state(ids[0], "cup"), "closed"));
  EXPECT_TRUE(json::boolean(state(ids[1], "cup"), "closed")) << "no prize range holds position 2";
  // The same event is served again, now with the item. The result was settled by the earlier pass,
  // and the state left open is what lets this one still deliver the prize.
  serve({sale_item("crown", 1)}, QJsonArray{e});
  LiveOpsLifecycle::tick(*live);
  EXPECT_TRUE(json::boolean(state(ids[0], "cup"), "closed"));
  EXPECT_TRUE(profile(ids[0]).value("inventory").toObject().contains("crown"));
}

TEST_F(LiveOpsClosing, CommunityMilestonePaysContributorsMidEvent) {
  QJsonObject e = event("together", T0 - 3600, END);
  e.insert("event_type", "COMMUNITY");
  // The minimum decides who is paid, not what is counted: the single point of the third player
  // still goes into the common total.
  e.insert("community", QJsonObject{{"min_contribution", 2}});
  e.insert("milestones", QJsonArray{QJsonObject{{"id", "m10"}, {"at", 10}, {"reward", QJsonObject{{"coins", 25}}}},
                                    QJsonObject{{"id", "m99"}, {"at", 99}, {"reward", QJsonObject{{"coins", 1000}}}}});
  serve({}, QJsonArray{e});
  start();
  const QStringList ids = ranked(e, 3);  // 3 + 2 + 1 = 6
  LiveOpsLifecycle::tick(*live);
  EXPECT_EQ(json::i64(profile(ids[0]), "coins"), 0);
  // The total lands exactly on the first milestone, which is enough to reach it; the one at 99
  // stays out of reach for the rest of the test.
  set_points(ids[0], e, 7, T0);  // 7 + 2 + 1 = 10
  LiveOpsLifecycle::tick(*live);
  EXPECT_EQ(json::i64(profile(ids[0]), "coins"), 25);
  EXPECT_EQ(json::i64(profile(ids[1]), "coins"), 25);
  EXPECT_EQ(json::i64(profile(ids[2]), "coins"), 0) << "below the minimum contribution";
  EXPECT_EQ(json::i64(state(ids[1], "together"), "community_total"), 10);
  EXPECT_FALSE(json::boolean(state(ids[1], "together"), "closed")) << "open until the end";
  LiveOpsLifecycle::tick(*live);
  EXPECT_EQ(json::i64(profile(ids[0]), "coins"), 25) << "paid once";
  end_event();
  LiveOpsLifecycle::tick(*live);
  for (const QString& pid : ids) EXPECT_TRUE(json::boolean(state(pid, "together"), "closed"));
}

TEST_F(LiveOpsClosing, OpenSettlementPostponesAndAFailedCommitIsRedoneWhole) {
  const QJsonObject e = competition("cup", 1, QJsonArray{prize(1, 1, 100)});
  serve({}, QJsonArray{e});
  start();
  const QStringList ids = ranked(e, 2);
  end_event();
  // An open settlement holds the store's transaction, so the pass must leave both the states and
  // the results alone until it is rolled back.
  ASSERT_TRUE(store->begin_settlement("m-open"));
  LiveOpsLifecycle::tick(*live);
  EXPECT_FALSE(json::boolean(state(ids[0], "cup"), "closed"));
  EXPECT_FALSE(store->competitive_state().contains("liveops_results"));
  store->rollback_settlement();

  // The whole profile is compared, not just the coins: a closed mark surviving the failed commit
  // would stop the next pass from paying the prize.
  const QJsonObject before = profile(ids[0]);
  store->set_commit_fault([] { return true; });
  LiveOpsLifecycle::tick(*live);
  EXPECT_EQ(profile(ids[0]), before);
  EXPECT_FALSE(store->competitive_state().contains("liveops_results"));
  store->set_commit_fault({});
  LiveOpsLifecycle::tick(*live);
  EXPECT_EQ(json::i64(profile(ids[0]), "coins"), 100);
  EXPECT_TRUE(json::boolean(state(ids[0], "cup"), "closed"));
}

TEST_F(LiveOpsClosing, ALostCloseGivesItsPrizeSerialsBackOnlyWhileNoLaterGrantNumberedAfterThem) {
  // Writes confirmed at a later pickup, as on the game server.
  open_store(true);
  // open_store() drops the module along with the old store, so a new one has to be made over the
  // deferred store.
  start();
  // The clock is past END before any event exists, so the first pass after each serve() closes
  // that case's event.
  end_event();
  const QString journals = dir.path() + "/competitive_transactions";
  struct Case {
    const char* what;
    bool at_writer;  // lost at the writer and heard at a later pickup, or refused at the commit call
    bool meanwhile;  // a season grant of the item numbers after the prize before the loss is heard
    qint64 counter;  // once the loss is heard
  };
  const Case cases[] = {
      {"refused at the commit", false, false, 0},
      {"lost at the writer, nothing after it", true, false, 0},
      {"lost at the writer after a later grant", true, true, 2},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case has its own item and event, so its serials start from zero and no earlier case's
    // grants count in it.
    const QString item = QStringLiteral("crown%1").arg(n);
    const QJsonObject e = competition(
        QStringLiteral("cup%1").arg(n++), 1,
        QJsonArray{QJsonObject{{"from", 1}, {"to", 1}, {"reward", QJsonObject{{"item_ids", QJsonArray{item}}}}}});
    serve({collector_item(item, 9, true)}, QJsonArray{e});
    const QString winner = ranked(e, 2)[0];
    const QString other = player(0), late = player(0);
    // Earlier writes are finished first, so that the fault set up below hits the prize's commit
    // and not the saving of the players.
    store->wait_idle();
    // Gives -1 when the player holds no numbered copy, which keeps a missing item apart from any
    // real serial.
    const auto serial = [&](const QString& pid) {
      return json::i64(profile(pid).value("inventory").toObject().value(item).toObject(), "serial_number", -1);
    };

    if (c.at_writer) {
      // A file where the journals' folder should be: the commit is taken in memory, then lost.
      ASSERT_TRUE(QDir(journals).removeRecursively());
      ASSERT_TRUE(write_file_atomic(journals, "x"));
    } else {
      store->set_commit_fault([] { return true; });
    }
    LiveOpsLifecycle::tick(*live);
    // The fault covers the one pass only; the later passes and grants of this case must be able to
    // commit.
    store->set_commit_fault({});
    if (c.at_writer) {
      EXPECT_EQ(serial(winner), 1) << c.what << ": the prize is held while its commit waits";
    }
    // This has to come before wait_idle(), where the loss is heard. The prize holds serial 1 in
    // memory, so this grant takes 2, and the counter can no longer go back without handing out 2
    // again.
    if (c.meanwhile) live->season_grant(profile(other), item, "season:s1");
    store->wait_idle();
    if (c.at_writer) {
      ASSERT_TRUE(QFile::remove(journals));
      ASSERT_TRUE(QDir().mkpath(journals));
    }
    EXPECT_EQ(serial(winner), -1) << c.what << ": the lost prize is gone";
    // With nothing numbered after the prize the counter returns to 0. After the season grant it
    // stays at 2, and serial 1 is left as a gap.
    EXPECT_EQ(live->serials().value(item), c.counter) << c.what;
    // Giving the serials back changes the counters, and their file is written in the background,
    // so the writer must finish before the file is read.
    store->wait_idle();
    QByteArray bytes;
    QJsonObject on_disk;
    ASSERT_TRUE(read_file(dir.path() + "/serials.json", &bytes) && json::parse_object(bytes, &on_disk)) << c.what;
    EXPECT_EQ(json::i64(on_disk, item), c.counter) << c.what << ": the file follows";

    // The next pass pays the prize anew, and a later grant numbers after everything held.
    LiveOpsLifecycle::tick(*live);
    store->wait_idle();
    live->season_grant(profile(late), item, "season:s1");
    // The prize paid anew takes 1 when the counter was rewound, or 3 when serial 2 is held by the
    // other player.
    EXPECT_EQ(serial(winner), c.counter + 1) << c.what;
    QSet<qint64> held;
    for (const QString& pid : {winner, other, late}) {
      if (serial(pid) < 0) continue;
      EXPECT_FALSE(held.contains(serial(pid))) << c.what << ": serial " << serial(pid) << " held twice";
      held.insert(serial(pid));
    }
    // The winner and the late player hold one each, and the other player only when the season
    // grant took place: serials 3, 2 and 4 in that case.
    EXPECT_EQ(held.size(), c.meanwhile ? 3 : 2) << c.what;
  }
}

TEST_F(LiveOpsClosing, ModuleTimerKeepsItsPaceWhenTheAdminClockMovesBack) {
  QJsonObject e = event("goal");
  e.insert("reward", QJsonObject{{"coins", 10}});
  serve({}, QJsonArray{e});
  start();
  const QString pid = player(0);
  // Starts the pace, so the next run is due a full TICK_PACE_MS later.
  live->tick();  // the first run
  // Earned and never given: the next run recovers it.
  profile(pid).insert("liveops",
                      QJsonObject{{"goal", QJsonObject{{"value", 3}, {"claimed", false}, {"definition", e}}}});
  // An hour back is exactly the event's start, so its window still holds and only the pacing is
  // under test. A pace measured on this clock would hold the next run back by that hour as well.
  clock.set_unix(T0 - 3600);
  // One millisecond short of the pace must do nothing; the single millisecond added below makes
  // the run due.
  clock.advance_ms(server::ServerLiveOps::TICK_PACE_MS - 1);
  live->tick();
  EXPECT_EQ(json::i64(profile(pid), "coins"), 0);
  clock.advance_ms(1);
  live->tick();
  EXPECT_EQ(json::i64(profile(pid), "coins"), 10) << "15 s of the hub's clock, whatever the admin clock did";
  EXPECT_TRUE(json::boolean(state(pid, "goal"), "claimed"));
}

// The rankings are filed before the server listens, as the weekly boards are: a ranking asked
// for before the frames had built them built the rest in its own frame.
TEST(LiveOpsStart, TheEventsRankingsAreFiledBeforeTheServerListens) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  // These profiles are saved and the server is torn down, so the second start is the one that has
  // stored players to file in the rankings.
  for (int i = 0; i < 40; ++i) h.server->store().create_profile(QStringLiteral("install-%1").arg(i), "Ana", 2, "PT");
  ASSERT_TRUE(h.server->store().save_now());
  h.server.reset();
  ASSERT_EQ(h.start(), server::StartResult::OK);
  // Out of time after every profile: an index still to be built would stop after the first.
  EXPECT_TRUE(h.server->liveops()->closing().index().refresh([] { return true; }));
}

// The check reads nothing but the state passed to it, definition copy included, so it needs no
// store, clock or module.
TEST(LiveOpsRecovery, NeedsRecoveryByKind) {
  const QJsonObject pass{
      {"id", "p"},
      {"kind", "PASS"},
      {"pass", QJsonObject{{"tiers", QJsonArray{QJsonObject{{"at", 10}}, QJsonObject{{"at", 20}}}}}}};
  const QJsonObject simple{{"id", "s"}, {"condition", QJsonObject{{"target", 3}}}};
  // The cases below with value 1 stay under the milestone at 5, so their outcome depends on the
  // mission alone.
  const QJsonObject camp{
      {"id", "c"},
      {"event_type", "COMPETITIVE"},
      {"missions",
       QJsonArray{QJsonObject{
           {"id", "m"}, {"repeat", "DAILY"}, {"limit", 3}, {"condition", QJsonObject{{"type", "PLAY_MATCHES"}}}}}},
      {"milestones", QJsonArray{QJsonObject{{"id", "x"}, {"at", 5}}}}};
  const QJsonObject done_counter{{"root", QJsonObject{{"value", 1}}}};
  struct Case {
    const char* name;
    QJsonObject st;
    bool due;
  };
  // A pass state lists the indexes of the tiers already given. Value 15 reaches only tier 0, and
  // 0.0 must match index 0; value 20 also reaches tier 1, which is missing from the list. A paid
  // pass is checked on its paid track too, even with the free tier given. The daily mission has
  // used 1 of its 3 completions, so it is the completed day matching last_day that holds it back,
  // not the limit.
  const Case cases[] = {
      {"no definition copy", {{"value", 99}}, false},
      {"pass tier reached, given as a real", {{"definition", pass}, {"value", 15}, {"tiers", QJsonArray{0.0}}}, false},
      {"pass tier reached, not given", {{"definition", pass}, {"value", 20}, {"tiers", QJsonArray{0}}}, true},
      {"paid tier missing", {{"definition", pass}, {"value", 10}, {"tiers", QJsonArray{0}}, {"paid", true}}, true},
      {"simple at target, unclaimed", {{"definition", simple}, {"value", 3}}, true},
      {"simple claimed", {{"definition", simple}, {"value", 3}, {"claimed", true}}, false},
      {"mission done by its counters",
       {{"definition", camp}, {"value", 1}, {"missions", QJsonObject{{"m", QJsonObject{{"counters", done_counter}}}}}},
       true},
      {"daily mission already completed that day",
       {{"definition", camp},
        {"value", 1},
        {"last_day", "7"},
        {"missions",
         QJsonObject{{"m", QJsonObject{{"counters", done_counter}, {"completed_day", "7"}, {"completions", 1}}}}}},
       false},
      {"milestone reached and not given", {{"definition", camp}, {"value", 5}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(LiveOpsLifecycle::needs_recovery(c.st), c.due) << c.name;
}

}  // namespace
}  // namespace zbk::test

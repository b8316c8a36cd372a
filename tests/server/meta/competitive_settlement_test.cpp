// Settlement, start records, seasons and fraud replay of the competitive layer
// on a real store in a temporary folder with a stepped clock.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/glicko2.h"
#include "core/json_util.h"
#include "server/competitive_beside.h"
#include "server/match/server_match.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::CompetitiveSystem;
using zbk::server::ServerStore;

namespace {

// One row of a match result. Keys in extra are inserted last, so they can add "draw" or "team" and
// would replace a base key of the same name.
QJsonObject entry(const QString& id, int rank, bool abandoned = false, const QJsonObject& extra = {}) {
  QJsonObject e{{"player_id", id}, {"rank", rank}, {"abandoned", abandoned}};
  for (auto it = extra.begin(); it != extra.end(); ++it) e.insert(it.key(), it.value());
  return e;
}

// A store and the competitive system on top of it, both on one temporary folder. Member order
// matters: destruction runs backwards, so the system goes before the store, and the store before
// the clock whose address it was given.
struct Fixture {
  QTemporaryDir tmp;
  ManualClock clock{1000, 1767225600.0};
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<CompetitiveSystem> competitive;

  Fixture() { open(); }
  // Opens the folder anew, which is how a test plays a restart. The system is dropped before the
  // store it was built on, and the old store is gone before a new one opens the same folder.
  // References taken from the old pair are dead afterwards.
  ServerStore& open() {
    competitive.reset();
    store.reset();
    store = std::make_unique<ServerStore>(tmp.path(), &clock);
    competitive = test::competitive_beside(*store);
    return *store;
  }
  CompetitiveSystem& cs() { return *competitive; }
  // Read from the state at each call, so it follows a rotation; a test that needs the old season
  // must keep its id beforehand. It is empty while the next season is still upcoming.
  QString season_id() { return cs().state().value("active_season").toString(); }
  // Profiles "A", "B", ... with 1000 coins.
  QStringList players(int n, const QString& country = "PT") {
    QStringList out;
    for (int i = 0; i < n; ++i) {
      // The ids run through the alphabet: n = 3 gives A, B, C and n = 14 ends at N, so n should
      // stay within 26.
      const QString id = QString(QChar('A' + i));
      QJsonObject p{
          {"player_id", id}, {"coins", 1000}, {"nickname", "N" + id}, {"country", country}, {"stats", QJsonObject{}}};
      // ensure works on the profile before it is stored, so that what it fills in is part of what
      // put_profile receives.
      cs().ensure(p);
      store->put_profile(id, p);
      out.append(id);
    }
    cs().invalidate();
    return out;
  }
  // Returns a copy, so a profile taken before a settlement can be compared with the one after it.
  // The id must belong to a stored profile.
  QJsonObject profile(const QString& id) { return *store->find(id); }
  // An empty season means the active one. After a rotation the old season's record is reached only
  // by passing its id.
  QJsonObject record(const QString& id, const QString& season = QString()) {
    return json::get_path(profile(id), {"competitive", "seasons", season.isEmpty() ? season_id() : season}).toObject();
  }
  void set_record(const QString& id, const QJsonObject& values) {
    QJsonObject* p = &zbk::test::edited(*store, id);
    // The given values are laid over the player's present rating, so a test names only the fields
    // it cares about. The result is written under the active season, and the boards are told
    // because no settlement did this change.
    QJsonObject d = cs().rating(*p);
    for (auto it = values.begin(); it != values.end(); ++it) d.insert(it.key(), it.value());
    json::set_path(*p, {"competitive", "seasons", season_id()}, d);
    cs().invalidate({id});
  }
  QJsonObject settle(const QString& id, const QJsonArray& entries, bool ranked = true) {
    return cs().settle(id, entries, ranked);
  }
  // The store refuses every commit while an older single-file journal lies in the folder.
  void block_commits(bool on) {
    const QString path = tmp.path() + "/competitive_transaction.json";
    if (on)
      write_file_atomic(path, "{}");
    else
      QFile::remove(path);
  }
  QByteArray bytes(const QString& id) { return QJsonDocument(profile(id)).toJson(QJsonDocument::Compact); }
  void activate_registration(const QString& match_id, bool ranked) {
    // Puts a running match straight into the state, with no seats and no stake. That is enough to
    // hold a season open without going through register_match.
    QJsonObject state = cs().state();
    QJsonObject active = state.value("active_matches").toObject();
    active.insert(match_id, QJsonObject{{"players", QJsonArray{}}, {"entry", 0}, {"ranked", ranked}});
    state.insert("active_matches", active);
    ASSERT_TRUE(store->commit_competitive({}, state, QJsonObject{{"id", "start-" + match_id}, {"kind", "start"}}));
  }
};

}  // namespace

// ---------------------------------------------------------------- settle

TEST(CompetitiveSettle, SecondSettlementReturnsTheFirstResultsAndChangesNothing) {
  Fixture f;
  f.players(2);
  const QJsonArray entries{entry("A", 1), entry("B", 2)};
  const QJsonObject first = f.settle("M1", entries);
  ASSERT_TRUE(first.value("ok").toBool()) << first.value("error").toString().toStdString();
  EXPECT_FALSE(first.value("duplicate").toBool());
  // Taken after the first settlement: the second must leave exactly these bytes, not those from
  // before the match.
  const QByteArray a = f.bytes("A");
  const QJsonObject state = f.cs().state();

  // With the clock a minute further on, a second settlement that wrote anything stamped with the
  // time would differ from the first.
  f.clock.advance_ms(60000);
  const QJsonObject second = f.settle("M1", entries);
  EXPECT_TRUE(second.value("ok").toBool());
  EXPECT_TRUE(second.value("duplicate").toBool());
  EXPECT_EQ(second.value("results"), first.value("results"));
  EXPECT_EQ(f.bytes("A"), a);
  EXPECT_EQ(f.cs().state(), state);
  EXPECT_EQ(json::i64(state.value("ranked_matches").toObject(), f.season_id()), 1);
}

TEST(CompetitiveSettle, CancelledMissingOrMalformedResultsAreRefused) {
  Fixture f;
  f.players(3);
  QJsonObject state = f.cs().state();
  // The rows for Mcut are valid, so only this recorded outcome can cause its refusal, and the
  // error is a conflict and not an invalid result.
  state.insert("economic_outcomes", QJsonObject{{"Mcut", "cancelled"}});
  ASSERT_TRUE(
      f.store->commit_competitive({}, state, QJsonObject{{"id", "cancel-x"}, {"kind", "server_restart_cancel"}}));
  const QByteArray before = f.bytes("A");

  struct Case {
    const char* name;
    QString id;
    QJsonArray entries;
    bool ranked;
    QString season;
    const char* error;
  };
  const QJsonArray two{entry("A", 1), entry("B", 2)};
  // Ranks must lie between 1 and the number of entries: with two players, 0 and 3 are both
  // refused. The season is checked for ranked results; an unranked one may name a season that is
  // not in the list, as a fraud test below does.
  const Case cases[] = {
      {"cancelled", "Mcut", two, true, "", "settlement_conflict"},
      {"empty id", "", two, true, "", "invalid_result"},
      {"one entry", "M", QJsonArray{entry("A", 1)}, true, "", "invalid_result"},
      {"five entries", "M", QJsonArray{entry("A", 1), entry("B", 2), entry("C", 3), entry("A", 4), entry("B", 5)}, true,
       "", "invalid_result"},
      {"repeated player", "M", QJsonArray{entry("A", 1), entry("A", 2)}, true, "", "invalid_result"},
      {"no profile", "M", QJsonArray{entry("A", 1), entry("Z", 2)}, true, "", "invalid_result"},
      {"rank 0", "M", QJsonArray{entry("A", 1), entry("B", 0)}, true, "", "invalid_result"},
      {"rank above the count", "M", QJsonArray{entry("A", 1), entry("B", 3)}, true, "", "invalid_result"},
      {"ranked into a missing season", "M", two, true, "Sgone", "invalid_season"},
  };
  for (const Case& c : cases) {
    const QJsonObject r = f.cs().settle(c.id, c.entries, c.ranked, c.season);
    EXPECT_FALSE(r.value("ok").toBool()) << c.name;
    EXPECT_EQ(r.value("error").toString(), c.error) << c.name;
  }
  EXPECT_EQ(f.bytes("A"), before);
  // The malformed cases share the id "M". A receipt left behind by one of them would make the
  // later ones look like repeats.
  EXPECT_TRUE(f.store->competitive_receipt("M").isEmpty());
}

TEST(CompetitiveSettle, AbandonerEarnsNoXpAndADrawResetsTheStreak) {
  Fixture f;
  f.players(3);
  // A best streak equal to the running one shows that the draw clears the first number and keeps
  // the second.
  f.set_record("C", {{"streak", 4}, {"best_streak", 4}});
  const QJsonObject r =
      f.settle("M1", QJsonArray{entry("A", 1), entry("B", 3, true), entry("C", 2, false, {{"draw", true}})});
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  const QJsonObject results = r.value("results").toObject();
  const qint64 xp_completed = f.cs().rules().whole("xp_completed");
  const qint64 xp_win = f.cs().rules().whole("xp_win");

  // A gets the XP for completing plus that for winning, C with its draw gets the completion part
  // alone, and B, who left, gets nothing.
  EXPECT_EQ(json::i64(results.value("A").toObject(), "xp_delta"), xp_completed + xp_win);
  EXPECT_EQ(json::i64(results.value("B").toObject(), "xp_delta"), 0);
  EXPECT_EQ(json::i64(results.value("C").toObject(), "xp_delta"), xp_completed);
  EXPECT_EQ(json::i64(f.profile("B").value("progression").toObject(), "total_xp"), 0);
  // Leaving counts as a loss as well as an abandon, and it does so both in the profile's general
  // statistics and in the season's record.
  for (const QJsonObject& block : {f.profile("B").value("general_stats").toObject(), f.record("B")}) {
    EXPECT_EQ(json::i64(block, "abandons"), 1);
    EXPECT_EQ(json::i64(block, "losses"), 1);
    EXPECT_EQ(json::i64(block, "wins"), 0);
  }
  const QJsonObject c = f.record("C");
  EXPECT_EQ(json::i64(c, "draws"), 1);
  EXPECT_EQ(json::i64(c, "streak"), 0);
  EXPECT_EQ(json::i64(c, "best_streak"), 4);
  // The result each player keeps is the one answered.
  EXPECT_EQ(json::get_path(f.profile("A"), {"competitive", "last_result"}).toObject(), results.value("A").toObject());
  EXPECT_EQ(json::get_path(results.value("A").toObject(), {"positions", "world"}).toInt(), 1);
  // A had played nothing, and one placement match is enough, so this settlement ends its
  // placement. Its league before the match is therefore still the unplaced one.
  EXPECT_TRUE(results.value("A").toObject().value("placement_completed").toBool());
  EXPECT_EQ(results.value("A").toObject().value("league_before").toString(), CompetitiveSystem::UNPLACED);
}

TEST(CompetitiveSettle, IdleDeviationIsWidenedBeforeTheUpdate) {
  Fixture f;
  f.players(2);
  const double period = f.cs().rules().real("inactivity_period_seconds");
  const double now = f.clock.unix_time();
  // A rated 3.5 periods ago, B never.
  f.set_record("A", {{"rating", 1600.0}, {"rd", 50.0}, {"volatility", 0.06}, {"last_rated_at", now - 3.5 * period}});
  f.set_record("B", {{"rating", 1500.0}, {"rd", 200.0}, {"volatility", 0.06}});
  // For 3.5 idle periods two steps of volatility squared are added, 2 x 0.0036. On the Glicko-2
  // scale that is 0.0828 + 0.0072 = 0.0900, whose root scaled back gives 52.13 in place of 50.
  const double widened = Glicko2::SCALE * std::sqrt(std::pow(50.0 / Glicko2::SCALE, 2) + 2 * 0.06 * 0.06);
  EXPECT_NEAR(widened, 52.13, 0.005);

  const QJsonObject r = f.settle("M1", QJsonArray{entry("A", 1), entry("B", 2)});
  ASSERT_TRUE(r.value("ok").toBool());
  // The expected values come from the same Glicko-2 code, fed with A's widened deviation and B's
  // untouched 200. The test thus pins what settle passes in, not the formula itself.
  const QJsonObject expected = Glicko2::pairwise(
      QJsonArray{
          QJsonObject{{"player_id", "A"}, {"rating", 1600.0}, {"rd", widened}, {"volatility", 0.06}, {"rank", 1}},
          QJsonObject{{"player_id", "B"}, {"rating", 1500.0}, {"rd", 200.0}, {"volatility", 0.06}, {"rank", 2}}},
      f.cs().rules().real("tau"), f.cs().rules().real("epsilon"));
  for (const char* id : {"A", "B"}) {
    EXPECT_DOUBLE_EQ(json::real(f.record(id), "rating"), json::real(expected.value(id).toObject(), "rating")) << id;
    EXPECT_DOUBLE_EQ(json::real(f.record(id), "rd"), json::real(expected.value(id).toObject(), "rd")) << id;
    // The match time becomes the new start of the idle count for both, including B, who had none
    // set.
    EXPECT_EQ(json::real(f.record(id), "last_rated_at"), now) << id;
  }
}

TEST(CompetitiveSettle, TeamMatchRatesEachPlayerAgainstTheOtherTeamOnly) {
  Fixture f;
  f.players(4);
  // The four ratings differ so that facing the wrong opponents would give another result.
  // Volatility is not set, and the expected updates below take it as 0.06.
  const double ratings[4] = {1500, 1700, 1450, 1300};
  for (int i = 0; i < 4; ++i) f.set_record(QString(QChar('A' + i)), {{"rating", ratings[i]}, {"rd", 120.0}});
  // A and C (team 0) won against B and D (team 1).
  const QJsonObject r =
      f.settle("M1", QJsonArray{entry("A", 1, false, {{"team", 0}}), entry("B", 2, false, {{"team", 1}}),
                                entry("C", 1, false, {{"team", 0}}), entry("D", 2, false, {{"team", 1}})});
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  // The score is seen from the player being rated: 1.0 for an opponent beaten, 0.0 for one lost
  // to. A meets indexes 1 and 3, which are B and D, and B meets 0 and 2; a teammate is in neither
  // list.
  auto opp = [&](int i, double score) { return QJsonObject{{"rating", ratings[i]}, {"rd", 120.0}, {"score", score}}; };
  const double tau = f.cs().rules().real("tau");
  const double eps = f.cs().rules().real("epsilon");
  const QJsonObject a = Glicko2::update(QJsonObject{{"rating", 1500.0}, {"rd", 120.0}, {"volatility", 0.06}},
                                        QJsonArray{opp(1, 1.0), opp(3, 1.0)}, tau, eps);
  const QJsonObject b = Glicko2::update(QJsonObject{{"rating", 1700.0}, {"rd", 120.0}, {"volatility", 0.06}},
                                        QJsonArray{opp(0, 0.0), opp(2, 0.0)}, tau, eps);
  EXPECT_DOUBLE_EQ(json::real(f.record("A"), "rating"), json::real(a, "rating"));
  EXPECT_DOUBLE_EQ(json::real(f.record("B"), "rating"), json::real(b, "rating"));
  // C and D are checked by direction only: the winner must rise and the loser fall, even from the
  // lowest rating of the four.
  EXPECT_GT(json::real(f.record("C"), "rating"), 1450.0);
  EXPECT_LT(json::real(f.record("D"), "rating"), 1300.0);
}

TEST(CompetitiveSettle, FailedCommitLeavesEveryProfileAndTheStateAsTheyWere) {
  Fixture f;
  f.players(2);
  const QByteArray a = f.bytes("A");
  const QByteArray b = f.bytes("B");
  const QJsonObject state = f.cs().state();
  // The block comes after the snapshots, so settle has a valid match to work on and fails only
  // when it commits.
  f.block_commits(true);
  const QJsonObject r = f.settle("M1", QJsonArray{entry("A", 1), entry("B", 2)});
  EXPECT_EQ(r.value("error").toString(), "storage_unavailable");
  EXPECT_EQ(f.bytes("A"), a);
  EXPECT_EQ(f.bytes("B"), b);
  EXPECT_EQ(f.cs().state(), state);
  // Rebuilding from the profiles shows that the boards took nothing from the failed match either:
  // both players still have no match, so the world board is empty.
  f.cs().rebuild();
  EXPECT_EQ(f.cs().world_size(), 0);
  f.block_commits(false);
  // The same id settles once commits work again. The failed try must therefore leave no receipt,
  // which would have made this a repeat.
  EXPECT_TRUE(f.settle("M1", QJsonArray{entry("A", 1), entry("B", 2)}).value("ok").toBool());
}

// ---------------------------------------------------------------- start records

TEST(CompetitiveRegister, RankedOnlyWhileASeasonIsOpenAndOncePerId) {
  Fixture f;
  f.players(2);
  // Seats 0 and 2 are the ones taken, so code reading the seats cannot assume that their keys run
  // without gaps.
  auto make = [](const QString& id) {
    server::ServerMatch m;
    m.id = id;
    m.entry = 100;
    m.seats.insert(0, server::SeatInfo{"A", "NA", 0, "PT"});
    m.seats.insert(2, server::SeatInfo{"B", "NB", 0, "PT"});
    return m;
  };
  server::ServerMatch open = make("M1");
  ASSERT_TRUE(f.cs().register_match(open, true));
  // register_match writes its decision into the match it is given: whether it is rated, and the
  // season it belongs to. The caller passes both back to settle later.
  EXPECT_TRUE(open.ranked);
  EXPECT_EQ(open.season_id, f.season_id());
  EXPECT_FALSE(f.cs().register_match(open, true)) << "an id registers once";

  // Past the season's end a staked match still starts, unrated, and settles.
  f.clock.advance_ms(static_cast<int64_t>(json::real(f.cs().season(), "end_at") - f.clock.unix_time() + 10) * 1000);
  server::ServerMatch late = make("M2");
  ASSERT_TRUE(f.cs().register_match(late, true));
  EXPECT_FALSE(late.ranked);
  // The fallback of true makes a missing "ranked" field fail, so the registration has to say false
  // outright.
  EXPECT_FALSE(f.cs().state().value("active_matches").toObject().value("M2").toObject().value("ranked").toBool(true));
  // M1 began while the season was open and still settles as rated into it, although the clock is
  // now past the season's end.
  ASSERT_TRUE(f.cs().settle("M1", QJsonArray{entry("A", 1), entry("B", 2)}, true, open.season_id).value("ok").toBool());
  // The expired season rotates once no rated match is left: the unrated one does not hold it.
  f.cs().tick();
  EXPECT_NE(f.season_id(), open.season_id);
  // The unrated match settles even after the season that was active at its start has been
  // replaced.
  const QJsonObject r = f.cs().settle("M2", QJsonArray{entry("A", 1), entry("B", 2)}, late.ranked, late.season_id);
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  EXPECT_FALSE(r.value("results").toObject().value("A").toObject().value("ranked").toBool(true));
}

TEST(CompetitiveRegister, RestartRefundsEachSeatOnceAndACancelledMatchNeverSettles) {
  Fixture f;
  f.players(3);
  // B sits in both matches and pays twice, from 1000 to 900 to 800, so its refunds show whether
  // each match is paid back on its own.
  for (const auto& [id, seats] : {std::pair<QString, QStringList>{"M1", {"A", "B"}}, {"M2", {"B", "C"}}}) {
    server::ServerMatch m;
    m.id = id;
    m.entry = 100;
    for (int i = 0; i < seats.size(); ++i) {
      QJsonObject* p = &zbk::test::edited(*f.store, seats[i]);
      const qint64 coins = json::i64(*p, "coins");
      p->insert("coins", coins - 100);
      // The ledger call takes the balance from before the stake, so it has to be read before coins
      // is changed.
      f.store->record_coins(*p, coins, "match_entry", "entry:" + id);
      m.seats.insert(i * 2, server::SeatInfo{seats[i], "", 0, "PT"});
    }
    ASSERT_TRUE(f.cs().register_match(m, true));
  }
  ASSERT_TRUE(f.cs().recover_cancelled_matches());
  for (const QString& id : QStringList{"A", "B", "C"}) {
    const QJsonObject p = f.profile(id);
    EXPECT_EQ(json::i64(p, "coins"), 1000) << id.toStdString();
    int refunds = 0;
    const QJsonObject ledger = p.value("economy_transactions").toObject();
    for (auto it = ledger.begin(); it != ledger.end(); ++it) {
      // The ledger also holds the stakes, under "entry:" keys. Only the refunds are counted: two
      // for B, one each for A and C.
      if (!it.key().startsWith("server_cancel:")) continue;
      ++refunds;
      EXPECT_EQ(it.value().toObject().value("reason").toString(), "server_cancel_refund");
    }
    EXPECT_EQ(refunds, id == "B" ? 2 : 1) << id.toStdString();
  }
  EXPECT_TRUE(f.cs().state().value("active_matches").toObject().isEmpty());
  EXPECT_EQ(f.cs().settle("M1", QJsonArray{entry("A", 1), entry("B", 2)}, true).value("error").toString(),
            "settlement_conflict");
  // Recovering again finds no active match, so it succeeds and pays nothing. A repeated refund
  // would lift B above 1000.
  EXPECT_TRUE(f.cs().recover_cancelled_matches());
  EXPECT_EQ(json::i64(f.profile("B"), "coins"), 1000);
}

// ---------------------------------------------------------------- seasons

TEST(CompetitiveSeasons, RotationWaitsForRankedMatchesAndTickRotatesAnExpiredSeasonOnce) {
  Fixture f;
  f.players(2);
  const QString first = f.season_id();
  f.activate_registration("Mrun", true);
  // A running rated match blocks both a rotation and a change of rules, so it is settled in the
  // season and under the rules it began with.
  EXPECT_EQ(f.cs().rotate().value("error").toString(), "ranked_matches_active");
  EXPECT_EQ(f.cs().configure(QJsonObject{{"xp_win", 40}}, "c1").value("error").toString(), "ranked_matches_active");

  // The cast drops any fraction of a second; the added second makes sure that the clock still
  // lands past the end.
  f.clock.advance_ms(static_cast<int64_t>(json::real(f.cs().season(), "end_at") - f.clock.unix_time() + 1) * 1000);
  f.cs().tick();
  EXPECT_EQ(f.season_id(), first) << "a running rated match holds the season";
  ASSERT_TRUE(f.cs().settle("Mrun", QJsonArray{entry("A", 1), entry("B", 2)}, true).value("ok").toBool());
  f.cs().tick();
  const QString second = f.season_id();
  ASSERT_NE(second, first);
  const QJsonObject ended = f.cs().season(first);
  EXPECT_EQ(ended.value("status").toString(), "ENDED");
  // The season's end is moved to the moment it was really rotated, and the planned end is kept
  // beside it. The running match delayed the rotation, so the planned one is earlier.
  EXPECT_EQ(json::real(ended, "end_at"), f.clock.unix_time());
  EXPECT_LT(json::real(ended, "scheduled_end_at"), f.clock.unix_time());
  const QJsonObject now_active = f.cs().season();
  EXPECT_EQ(now_active.value("name").toString(), "Temporada 2");
  EXPECT_EQ(json::real(now_active, "end_at") - json::real(now_active, "start_at"),
            f.cs().rules().whole("season_days") * 86400.0);
  // A further tick finds the new season well inside its dates and must not open a third.
  f.cs().tick();
  EXPECT_EQ(f.season_id(), second);
  EXPECT_EQ(f.cs().state().value("seasons").toArray().size(), 2);
  const QJsonArray history = json::get_path(f.profile("A"), {"competitive", "history"}).toArray();
  ASSERT_EQ(history.size(), 1);
  EXPECT_EQ(history[0].toObject().value("season_id").toString(), first);
  EXPECT_TRUE(history[0].toObject().value("placed").toBool());
  EXPECT_EQ(json::get_path(history[0].toObject(), {"positions", "world"}).toInt(), 1);
}

TEST(CompetitiveSeasons, WorldTopRewardReachesOnlyTheTopTenThatMeetTheLeague) {
  Fixture f;
  const QStringList ids = f.players(14);
  // A..L on the board, A highest; E below the league of index 5; M plays no match, N is a bot.
  for (int i = 0; i < 12; ++i) f.set_record(ids[i], {{"rating", i == 4 ? 1150.0 : 2000.0 - i * 10}, {"matches", 1}});
  // M and N have the highest ratings of all, but M has no match and N is a bot. If either were
  // counted, it would take a place in the top ten and push K out.
  f.set_record("M", {{"rating", 2500.0}, {"matches", 0}});
  f.set_record("N", {{"rating", 2600.0}, {"matches", 3}});
  zbk::test::edited(*f.store, "N").insert("ai_bot", true);
  // The second reward sets no limit on place or league, so the item's DRAFT status in the
  // catalogue is what keeps it from the players.
  ASSERT_TRUE(
      f.cs()
          .configure(
              QJsonObject{{"season_rewards",
                           QJsonArray{QJsonObject{{"item_id", "frame_top"}, {"world_top", 10}, {"min_league_index", 5}},
                                      QJsonObject{{"item_id", "not_live"}}}}},
              "rewards-1")
          .value("ok")
          .toBool());
  const CompetitiveSystem::Catalogue catalogue{
      {"frame_top", QJsonObject{{"id", "frame_top"}, {"category", "PROFILE_FRAME"}, {"status", "LIVE"}}},
      {"not_live", QJsonObject{{"id", "not_live"}, {"category", "AVATAR"}, {"status", "DRAFT"}}}};
  const QString season = f.season_id();
  const QJsonObject r = f.cs().rotate("Nova", 0, 0, catalogue);
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  EXPECT_EQ(r.value("season").toObject().value("name").toString(), "Nova");

  // E is on the board (last) but below the league; K is tenth once E is passed.
  const QStringList top{"A", "B", "C", "D", "F", "G", "H", "I", "J", "K"};
  // Ratings fall by 10 a player, from 2000 for A to 1900 for K and 1890 for L, with E at 1150.
  // Players below the league do not use up a place, so K takes the tenth and L is left out.
  for (const QString& id : ids) {
    const bool expected = top.contains(id);
    const QJsonObject inv = f.profile(id).value("inventory").toObject();
    EXPECT_EQ(inv.contains("frame_top"), expected) << id.toStdString();
    EXPECT_FALSE(inv.contains("not_live")) << id.toStdString();
    if (expected) {
      EXPECT_EQ(inv.value("frame_top").toObject().value("source").toString(), "season:" + season);
      const QJsonArray history = json::get_path(f.profile(id), {"competitive", "history"}).toArray();
      EXPECT_EQ(history.last().toObject().value("rewards").toArray(), QJsonArray{"frame_top"});
    }
  }
}

TEST(CompetitiveSeasons, AGrantCallbackTakesTheRewardAndTheHistoryEntryIsWrittenOnce) {
  Fixture f;
  f.players(1);
  f.set_record("A", {{"rating", 1800.0}, {"matches", 2}});
  const QString season = f.season_id();
  // An entry for this season already there (a rotation whose profile patch came back).
  QJsonObject* p = &zbk::test::edited(*f.store, "A");
  json::set_path(*p, {"competitive", "history"}, QJsonArray{QJsonObject{{"season_id", season}}});
  ASSERT_TRUE(f.cs()
                  .configure(QJsonObject{{"season_rewards", QJsonArray{QJsonObject{{"item_id", "dice_gold"}}}}}, "")
                  .value("ok")
                  .toBool());
  QStringList granted;
  // Given a callback, rotate hands over the profile, item and source and does not touch the
  // inventory itself. This callback only notes the call, which is why the inventory stays without
  // the item.
  const QJsonObject r =
      f.cs().rotate({}, 0, 0, {{"dice_gold", QJsonObject{{"category", "DICE_SKIN"}, {"status", "LIVE"}}}}, {},
                    [&](QJsonObject& profile, const QString& item, const QString& source) {
                      granted.append(profile.value("player_id").toString() + " " + item + " " + source);
                    });
  ASSERT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(granted, QStringList{"A dice_gold season:" + season});
  EXPECT_FALSE(f.profile("A").value("inventory").toObject().contains("dice_gold"));
  // The entry planted above has this season's id, so rotate does not append another. The reward is
  // still handed out, so the two steps are independent.
  EXPECT_EQ(json::get_path(f.profile("A"), {"competitive", "history"}).toArray().size(), 1);
}

TEST(CompetitiveSeasons, UpcomingSeasonActivatesWhenItsStartComes) {
  Fixture f;
  const double now = f.clock.unix_time();
  // An end 50 seconds before its start is refused, and the active season is left in place for the
  // next call to rotate.
  EXPECT_EQ(f.cs().rotate({}, now + 100, now + 50).value("error").toString(), "invalid_dates");
  // With a start in the future the old season ends now and the new one only waits. Until its start
  // there is no active season, so season_id is empty and season_open is false.
  const QJsonObject r = f.cs().rotate("Próxima", now + 100, now + 100 + 86400, {}, "rot-1");
  ASSERT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("season").toObject().value("status").toString(), "UPCOMING");
  EXPECT_EQ(f.season_id(), "");
  EXPECT_FALSE(f.cs().season_open());
  // The name and dates differ from the first call, yet the stored answer comes back: the command
  // id alone decides.
  EXPECT_EQ(f.cs().rotate("Outra", 0, 0, {}, "rot-1"), r) << "a known command answers again";
  f.cs().tick();
  EXPECT_EQ(f.season_id(), "");
  // This brings the clock exactly to the start, 100 seconds on, and the season opens at that
  // moment and not only after it.
  f.clock.advance_ms(100000);
  f.cs().tick();
  EXPECT_EQ(f.season_id(), r.value("season").toObject().value("id").toString());
  EXPECT_EQ(f.cs().season().value("status").toString(), "ACTIVE");
  EXPECT_TRUE(f.cs().season_open());
  // Activation is a commit of its own, with a receipt named after the season.
  EXPECT_FALSE(f.store->competitive_receipt("activate-" + f.season_id()).isEmpty());
}

TEST(CompetitiveSeasons, ConfigureReplaysAKnownCommandAndRefusesAnInvalidCandidate) {
  Fixture f;
  // Both refusals use the id "c0", and the second gets judged again. A value out of range and a
  // key the rules do not know are refused alike.
  EXPECT_EQ(f.cs().configure(QJsonObject{{"xp_win", -5}}, "c0").value("error").toString(),
            "invalid_competitive_config");
  EXPECT_EQ(f.cs().configure(QJsonObject{{"unknown_key", 1}}, "c0").value("error").toString(),
            "invalid_competitive_config");
  ASSERT_TRUE(f.cs().configure(QJsonObject{{"xp_win", 45}}, "c1").value("ok").toBool());
  EXPECT_EQ(f.cs().rules().whole("xp_win"), 45);
  // The change reaches the active season's own copy of the rules as well as the rules in use.
  EXPECT_EQ(json::i64(f.cs().season().value("config").toObject(), "xp_win"), 45);
  // The sequence number is read after the accepted change, so an equal number later proves that
  // the replay committed nothing.
  const qint64 sequence = f.store->competitive_sequence();
  // Replayed: no second commit, the first values stay.
  EXPECT_TRUE(f.cs().configure(QJsonObject{{"xp_win", 10}}, "c1").value("ok").toBool());
  EXPECT_EQ(f.store->competitive_sequence(), sequence);
  EXPECT_EQ(f.cs().rules().whole("xp_win"), 45);
  // Kept across a restart.
  f.open();
  EXPECT_EQ(f.cs().rules().whole("xp_win"), 45);
}

TEST(CompetitiveSeasons, SnapshotCountsTheBoardAndIsCachedPerRevision) {
  Fixture f;
  f.players(3);
  ASSERT_TRUE(f.settle("M1", QJsonArray{entry("A", 1), entry("B", 2)}).value("ok").toBool());
  const QJsonObject s = f.cs().admin_snapshot();
  // C has a profile but no match and is not counted. The one match gives two participations, one
  // per entry.
  EXPECT_EQ(s.value("ranked_players").toInt(), 2);
  EXPECT_EQ(s.value("ranked_matches").toInt(), 1);
  EXPECT_EQ(s.value("ranked_participations").toInt(), 2);
  EXPECT_EQ(s.value("top").toArray().size(), 2);
  EXPECT_EQ(s.value("top").toArray()[0].toObject().value("player_id").toString(), "A");
  EXPECT_EQ(s.value("countries").toObject().value("PT").toInt(), 2);
  // The two begin with equal ratings and deviations, so what A gains B loses, and the mean stays
  // at about 1500.
  EXPECT_NEAR(s.value("average_rating").toDouble(), 1500.0, 1.0);
  const int rebuilds = f.cs().rebuilds();
  f.clock.advance_ms(2000);
  const QJsonObject again = f.cs().admin_snapshot();
  EXPECT_EQ(f.cs().rebuilds(), rebuilds);
  // Only the time stamp is fresh in the second answer; the board behind it is not rebuilt, since
  // no result came in between.
  EXPECT_EQ(json::real(again, "updated_at"), f.clock.unix_time());
  EXPECT_EQ(again.value("top"), s.value("top"));
}

// ---------------------------------------------------------------- fraud replay

TEST(CompetitiveFraud, TakingOutTheMiddleMatchGivesTheRatingsOfTheOtherTwoAlone) {
  // The matches form a ring: M3 depends on C's rating, which M2 changed. Removing M2 therefore
  // means rating M3 again, not just undoing two rows.
  const QJsonArray m1{entry("A", 1), entry("B", 2)};
  const QJsonArray m2{entry("B", 1), entry("C", 2)};
  const QJsonArray m3{entry("C", 1), entry("A", 2)};
  Fixture all;
  all.players(3);
  Fixture without;
  without.players(3);
  // Both worlds step their clocks alike, also where M2 is left out, so M3 falls at the same time
  // in each and the missing match is the one difference.
  for (Fixture* f : {&all, &without}) {
    ASSERT_TRUE(f->settle("M1", m1).value("ok").toBool());
    f->clock.advance_ms(3600 * 1000);
    if (f == &all) {
      ASSERT_TRUE(f->settle("M2", m2).value("ok").toBool());
    }
    f->clock.advance_ms(3600 * 1000);
    ASSERT_TRUE(f->settle("M3", m3).value("ok").toBool());
  }
  const QJsonObject coins_before = all.profile("B");
  const QJsonObject rebuilt = all.cs().fraud_rebuild("M2");
  ASSERT_TRUE(rebuilt.value("ok").toBool()) << rebuilt.value("error").toString().toStdString();
  // Nothing live changed; the caller commits.
  EXPECT_EQ(all.profile("B"), coins_before);
  const QJsonObject patches = rebuilt.value("patches").toObject();
  // A did not play M2 and still gets a patch, because its M3 was rated against a C who had.
  EXPECT_EQ(patches.keys(), (QStringList{"A", "B", "C"}));
  const QString sid = all.season_id();
  for (const QString& id : QStringList{"A", "B", "C"}) {
    const QJsonObject patched =
        json::get_path(patches.value(id).toObject(), {"competitive", "seasons", sid}).toObject();
    // Each store has opened a season of its own, so the second world's record is read with that
    // world's season id.
    const QJsonObject alone = without.record(id, without.season_id());
    for (const char* k : {"rating", "rd", "volatility"})
      EXPECT_NEAR(json::real(patched, k), json::real(alone, k), 1e-9) << id.toStdString() << " " << k;
    EXPECT_EQ(json::i64(patched, "matches"), json::i64(alone, "matches"));
    EXPECT_EQ(json::get_path(patches.value(id).toObject(), {"competitive", "correction_notice"}).toString(),
              CompetitiveSystem::CORRECTION_NOTICE);
  }
  const QJsonObject state = rebuilt.value("state").toObject();
  EXPECT_TRUE(state.value("invalidated_matches").toObject().value("M2").toBool());
  // Three rated matches less the one taken out.
  EXPECT_EQ(json::i64(state.value("ranked_matches").toObject(), sid), 2);
}

TEST(CompetitiveFraud, ReplayIsRefusedForResultsItCannotRedo) {
  Fixture f;
  f.players(2);
  const QString first = f.season_id();
  ASSERT_TRUE(f.settle("M1", QJsonArray{entry("A", 1), entry("B", 2)}).value("ok").toBool());
  // An unrated match booked to another season follows it.
  ASSERT_TRUE(f.cs().settle("M2", QJsonArray{entry("B", 1), entry("A", 2)}, false, "Sother").value("ok").toBool());
  // M2 follows with the same players but belongs to another season, so the replay would have to
  // redo a result outside its reach and refuses M1.
  EXPECT_EQ(f.cs().fraud_rebuild("M1").value("error").toString(), "dependent_result_requires_review");
  EXPECT_EQ(f.cs().fraud_rebuild("Mnone").value("error").toString(), "legacy_result_requires_review");
  // M2 is booked to "Sother", which is not the active season, and a replay works on the active
  // one.
  EXPECT_EQ(f.cs().fraud_rebuild("M2").value("error").toString(), "closed_season_requires_review");
  f.clock.advance_ms(static_cast<int64_t>(json::real(f.cs().season(), "end_at") - f.clock.unix_time() + 1) * 1000);
  f.cs().tick();
  ASSERT_NE(f.season_id(), first);
  // The same M1 was refused for its dependent match before; with its season ended, that reason now
  // comes first.
  EXPECT_EQ(f.cs().fraud_rebuild("M1").value("error").toString(), "closed_season_requires_review");
}

TEST(CompetitiveFraud, TakingOutAnUnratedMatchLeavesTheRatedCount) {
  Fixture f;
  f.players(2);
  ASSERT_TRUE(f.settle("M1", QJsonArray{entry("A", 1), entry("B", 2)}).value("ok").toBool());
  // Unlike the unrated match in the test above, this one stays in the active season, so it can be
  // replayed.
  ASSERT_TRUE(f.settle("M2", QJsonArray{entry("B", 1), entry("A", 2)}, false).value("ok").toBool());
  const QJsonObject r = f.cs().fraud_rebuild("M2");
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  // M2 never entered the rated count, so taking it out must not lower the 1 that M1 left.
  EXPECT_EQ(json::i64(r.value("state").toObject().value("ranked_matches").toObject(), f.season_id()), 1);
  // The rating stays that of M1; only the statistics of M2 go.
  const QJsonObject a = r.value("patches").toObject().value("A").toObject();
  // Two matches were played and one remains in the general statistics, which count unrated matches
  // too.
  EXPECT_EQ(json::i64(a.value("general_stats").toObject(), "matches"), 1);
  EXPECT_DOUBLE_EQ(json::real(json::get_path(a, {"competitive", "seasons", f.season_id()}).toObject(), "rating"),
                   json::real(f.record("A"), "rating"));
}

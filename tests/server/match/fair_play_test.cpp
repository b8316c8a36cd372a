// Fair-play bookkeeping on a real store: review thresholds, speed strikes,
// disconnections per local day, reports, and the correction of a confirmed
// fraud in one journalled commit.
#include "server/match/fair_play.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <memory>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::FairPlayManager;
using zbk::server::ServerStore;

namespace {

// The members build on each other: the store needs the directory and the clock, competitive needs
// the store, and fair needs both. They are initialised in the order declared, so keep that order.
struct Fixture {
  QTemporaryDir tmp;
  ManualClock clock{1000, 1767225600.0};
  ServerStore store{tmp.path(), &clock};
  server::CompetitiveSystem competitive{&store};
  FairPlayManager fair{&store, &competitive};

  Fixture() {
    for (const QString& id : QStringList{"A", "B", "C"}) {
      // All three players start level, and the figures the tests expect are counted from these
      // values.
      QJsonObject p{{"player_id", id},
                    {"coins", 1000},
                    {"nickname", id},
                    {"country", "PT"},
                    {"stats", QJsonObject{{"points", 100}, {"wins", 3}, {"losses", 3}}}};
      competitive.ensure(p);
      store.put_profile(id, p);
    }
  }
  // Reads the file again on each call, so an array taken earlier does not show later rows. An
  // empty kind keeps every row.
  QJsonArray rows(const QString& file, const QString& kind = QString()) {
    QJsonArray out;
    for (const QJsonValue& v : store.read_jsonl(file))
      if (kind.isEmpty() || v.toObject().value("kind").toString() == kind) out.append(v);
    return out;
  }
  // A copy, so take a new one after each change. The id must have a profile, since find returns
  // null for an unknown player.
  QJsonObject p(const QString& id) { return *store.find(id); }
  // A settled two-player match M1 (A beat B) with its index row.
  void settled_match(qint64 a_delta = 500, qint64 b_delta = -500) {
    const QJsonArray entries{QJsonObject{{"player_id", "A"}, {"rank", 1}, {"abandoned", false}},
                             QJsonObject{{"player_id", "B"}, {"rank", 2}, {"abandoned", false}}};
    ASSERT_TRUE(competitive.settle("M1", entries, true).value("ok").toBool());
    // Coins are moved by hand here: with the defaults A ends on 1500 and B on 500. Points in stats
    // stay at 100, although the index row below lists changes of 20 and -12.
    for (const auto& [id, delta] : {std::pair<QString, qint64>{"A", a_delta}, {"B", b_delta}}) {
      QJsonObject* q = &zbk::test::edited(store, id);
      q->insert("coins", json::i64(*q, "coins") + delta);
    }
    store.append_jsonl(
        "matches/index.jsonl",
        QJsonObject{{"match_id", "M1"},
                    {"results",
                     QJsonObject{{"A", QJsonObject{{"rank", 1}, {"coins_delta", a_delta}, {"points_delta", 20}}},
                                 {"B", QJsonObject{{"rank", 0}, {"coins_delta", b_delta}, {"points_delta", -12}}}}}});
  }
};

}  // namespace

TEST(FairPlay, AMatchIsQueuedForReviewOnceWhenOnePlayersRiskReachesTwenty) {
  Fixture f;
  // Each of these incidents weighs 5, so the fourth brings A's risk in M1 to 4 x 5 = 20.
  for (int i = 0; i < 4; ++i) f.fair.incident("A", "impossible_move", "M1");
  EXPECT_EQ(f.rows("fairplay/review_queue.jsonl").size(), 1);
  const QJsonObject review = f.rows("fairplay/review_queue.jsonl")[0].toObject();
  EXPECT_EQ(review.value("source").toString(), "auto_detection");
  EXPECT_EQ(review.value("suspect").toString(), "A");
  EXPECT_EQ(review.value("details").toObject().value("match_risk").toInt(), 20);
  // A fifth incident still raises the player's score, to 25, but M1 is already queued and gets no
  // second row.
  f.fair.incident("A", "impossible_move", "M1");
  EXPECT_EQ(f.rows("fairplay/review_queue.jsonl").size(), 1);
  EXPECT_EQ(json::i64(f.p("A"), "risk_score"), 25);
  // Fifteen in the match and five outside it queue nothing.
  f.fair.incident("B", "dice_mismatch", "M2");
  f.fair.incident("B", "flood");
  // B's own score has reached 15 + 5 = 20 as well, so the threshold applies to the risk within one
  // match and not to the player's total.
  EXPECT_EQ(f.rows("fairplay/review_queue.jsonl").size(), 1);
}

TEST(FairPlay, EverySixthTooFastMoveIsAnIncident) {
  Fixture f;
  // incidents_after is the running total after the step, not what the step adds.
  struct Step {
    qint64 ms;
    int moves;
    int incidents_after;
  };
  // One fixture serves all the steps, so strikes carry over and the order matters: 5 + 1 = 6 gives
  // the first incident, 5 more make 11, and one more makes 12. The 120 and -5 steps neither add a
  // strike nor reset the count. A time of 0 counts, and 119 against 120 pins the limit.
  const Step steps[] = {
      {50, 5, 0},   // five strikes
      {120, 3, 0},  // 120 ms is human
      {-5, 2, 0},   // ignored
      {50, 1, 1},   // the sixth strike
      {0, 5, 1},    // strikes 7 to 11
      {119, 1, 2},  // the twelfth
  };
  for (const Step& s : steps) {
    for (int i = 0; i < s.moves; ++i) f.fair.check_speed("A", s.ms, "M1");
    EXPECT_EQ(f.rows("fairplay/incidents.jsonl", "impossible_speed").size(), s.incidents_after) << s.ms;
  }
  const QJsonArray speed = f.rows("fairplay/incidents.jsonl", "impossible_speed");
  // The row carries the time of the move that completed the six, not that of the zeros before it.
  EXPECT_EQ(speed[1].toObject().value("details").toObject().value("ms").toInt(), 119);
}

TEST(FairPlay, TheNinthDisconnectionOfADayIsAnIncidentAndTheNextDayCountsAgain) {
  Fixture f;
  for (int i = 0; i < 8; ++i) f.fair.register_disconnect("A", "M1");
  EXPECT_EQ(f.rows("fairplay/incidents.jsonl", "disconnect_abuse").size(), 0);
  f.fair.register_disconnect("A", "M1");
  const QJsonArray abuse = f.rows("fairplay/incidents.jsonl", "disconnect_abuse");
  ASSERT_EQ(abuse.size(), 1);
  EXPECT_EQ(abuse[0].toObject().value("details").toObject().value("today").toInt(), 9);
  EXPECT_EQ(abuse[0].toObject().value("match_id").toString(), "M1");
  // Compared before the clock moves, because local_day follows the clock.
  EXPECT_EQ(f.p("A").value("disconnect_day").toString(), f.store.local_day());
  f.clock.advance_ms(86400 * 1000);
  f.fair.register_disconnect("A", "M2");
  // The count starts again at 1 instead of going on to 10, so no second abuse row appears.
  EXPECT_EQ(json::i64(f.p("A"), "disconnects_today"), 1);
  EXPECT_EQ(f.rows("fairplay/incidents.jsonl", "disconnect_abuse").size(), 1);
  f.fair.register_disconnect("Znobody", "M2");  // no profile: nothing
  // The call must not create a profile for the unknown id either.
  EXPECT_EQ(f.store.find("Znobody"), nullptr);
}

TEST(FairPlay, AReportIsWrittenAndQueuedEveryTimeWithTheAccusedRisk) {
  Fixture f;
  // Puts B's risk in M1 at 20, which also queues the automatic review that comes first in the list
  // below.
  for (int i = 0; i < 4; ++i) f.fair.incident("B", "impossible_move", "M1");
  f.fair.report("A", "M1", "cheat", {"B", "C"});
  // The same report again on purpose: report itself does not merge repeats.
  f.fair.report("A", "M1", "cheat", {"B", "C"});
  EXPECT_EQ(f.rows("fairplay/reports.jsonl").size(), 2);
  const QJsonArray reviews = f.rows("fairplay/review_queue.jsonl");
  ASSERT_EQ(reviews.size(), 3);  // the automatic one, then both reports
  const QJsonObject r = reviews[2].toObject();
  EXPECT_EQ(r.value("source").toString(), "player_report");
  EXPECT_EQ(r.value("suspect").toString(), "B,C");
  // For a report match_risk is an object keyed by accused player, where the automatic review holds
  // a plain number. C has no incidents and is still listed, with 0.
  EXPECT_EQ(r.value("details").toObject().value("match_risk").toObject(), (QJsonObject{{"B", 20}, {"C", 0}}));
}

TEST(FairPlay, ConfirmedFraudBansByRiskOrSeverity) {
  struct Case {
    qint64 risk;
    int severity;
    bool banned;
  };
  // The scores after adding severity are 110, 60 and 100, and only the 60 escapes a ban. The last
  // case starts from no risk at all, so severity alone can be enough.
  for (const Case c : {Case{60, 50, true}, Case{10, 50, false}, Case{0, 100, true}}) {
    // Each case needs a fresh fixture, because M1 can be confirmed as fraud only once.
    Fixture f;
    f.settled_match();
    zbk::test::edited(f.store, "A").insert("risk_score", c.risk);
    const QJsonObject r = f.fair.confirm_fraud("M1", "A", c.severity);
    ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
    EXPECT_EQ(r.value("cheater_banned").toBool(), c.banned) << c.risk << "+" << c.severity;
    EXPECT_EQ(json::boolean(f.p("A"), "banned"), c.banned);
    // Severity is added to the score whether or not it leads to a ban.
    EXPECT_EQ(json::i64(f.p("A"), "risk_score"), c.risk + c.severity);
  }
}

TEST(FairPlay, ConfirmedFraudRestoresTheVictimAndTakesBackOnlyWhatTheCheaterStillHas) {
  Fixture f;
  f.settled_match();
  // The cheater spent most of his gain.
  zbk::test::edited(f.store, "A").insert("coins", 200);
  const QJsonObject r = f.fair.confirm_fraud("M1", "A");
  ASSERT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
  EXPECT_EQ(r.value("restored").toArray(), QJsonArray{"B"});
  const QJsonObject a = f.p("A");
  // A gained 500 but has 200 left, so 200 is taken and the balance stops at 0 instead of falling
  // to -300.
  EXPECT_EQ(json::i64(a, "coins"), 0);
  const QJsonObject row = zbk::test::ledger_rows(f.store, "A").value("fraud:M1").toObject();
  EXPECT_EQ(row.value("reason").toString(), "fraud_correction");
  // The ledger shows the amount really taken, not the 500 that was won.
  EXPECT_EQ(json::i64(row, "delta"), -200);
  // The index row's points change is undone, 100 - 20 = 80, and the win is removed.
  EXPECT_EQ(json::i64(a.value("stats").toObject(), "points"), 80);
  EXPECT_EQ(json::i64(a.value("stats").toObject(), "wins"), 2);
  EXPECT_TRUE(json::boolean(a, "reward_review_required"));

  const QJsonObject b = f.p("B");
  // B gets the whole loss back, 500 + 500 = 1000, although only 200 could be taken from A.
  EXPECT_EQ(json::i64(b, "coins"), 1000);
  // Undoing a change of -12 gives 100 + 12 = 112.
  EXPECT_EQ(json::i64(b.value("stats").toObject(), "points"), 112);
  EXPECT_EQ(json::i64(b.value("stats").toObject(), "losses"), 2);
  EXPECT_EQ(b.value("notices").toArray(), QJsonArray{FairPlayManager::PROTECTION_TEXT});
  EXPECT_EQ(json::get_path(b, {"competitive", "correction_notice"}).toString(), "Resultado revisto por Fair Play.");
  // Ratings as before the match, for both.
  const QString sid = f.competitive.state().value("active_season").toString();
  EXPECT_EQ(json::i64(json::get_path(b, {"competitive", "seasons", sid}).toObject(), "matches"), 0);
  EXPECT_TRUE(f.competitive.state().value("invalidated_matches").toObject().contains("M1"));
  EXPECT_EQ(f.rows("fairplay/invalidated.jsonl").size(), 1);

  // The match is now marked as invalidated, so a second confirmation cannot apply the correction
  // twice.
  EXPECT_EQ(f.fair.confirm_fraud("M1", "A").value("error").toString(), "already_invalidated");
}

TEST(FairPlay, AVictimWhoGainedKeepsItAndRefusalsChangeNothing) {
  Fixture f;
  f.settled_match(-500, 300);  // B, not the cheater, came out ahead
  // The whole profile as text, so the comparison after the refusals covers every field and not
  // just the coins.
  const QByteArray before_b = QJsonDocument(f.p("B")).toJson();
  EXPECT_EQ(f.fair.confirm_fraud("M9", "A").value("error").toString(), "match_not_found");
  // C has a profile but no result in M1, which is a different refusal from an unknown match.
  EXPECT_EQ(f.fair.confirm_fraud("M1", "C").value("error").toString(), "cheater_not_in_match");
  // A failed commit leaves profiles, state and files as they were.
  const QString legacy = f.tmp.path() + "/competitive_transaction.json";
  // While this file exists confirm_fraud answers storage_unavailable, which gives the test a
  // commit that fails on demand.
  ASSERT_TRUE(write_file_atomic(legacy, "{}"));
  const QJsonObject state = f.competitive.state();
  EXPECT_EQ(f.fair.confirm_fraud("M1", "A").value("error").toString(), "storage_unavailable");
  EXPECT_EQ(QJsonDocument(f.p("B")).toJson(), before_b);
  EXPECT_EQ(f.competitive.state(), state);
  EXPECT_TRUE(f.rows("fairplay/invalidated.jsonl").isEmpty());
  // With the file gone the same confirmation goes through below, so the failed attempt cannot have
  // marked M1 as invalidated.
  QFile::remove(legacy);

  ASSERT_TRUE(f.fair.confirm_fraud("M1", "A").value("ok").toBool());
  // B's balance after the match, 1000 + 300, is left alone and not cut back to 1000.
  EXPECT_EQ(json::i64(f.p("B"), "coins"), 1300);
  // B is told of the decision even with no coins to restore, and the failed attempt left no extra
  // notice.
  EXPECT_EQ(f.p("B").value("notices").toArray().size(), 1);
  EXPECT_EQ(json::i64(f.p("A"), "coins"), 500) << "a loss of the cheater is not given back";
}

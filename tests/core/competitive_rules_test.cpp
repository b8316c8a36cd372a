// Rule values and their check, leagues, levels, and the rating calculator
// against the method author's worked example.
#include "core/competitive_rules.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>

#include "core/atomic_file.h"
#include "core/glicko2.h"
#include "core/json_util.h"

using namespace zbk;

namespace {

// Keys as Glicko2::update reads them. The third value is the volatility, 0.06 unless a test is
// about it.
QJsonObject player(double rating, double rd, double vol = 0.06) {
  return QJsonObject{{"rating", rating}, {"rd", rd}, {"volatility", vol}};
}
// The score is seen from the rated player: 1 for a win over this opponent, 0.5 for a draw, 0 for a
// loss.
QJsonObject opponent(double rating, double rd, double score) {
  return QJsonObject{{"rating", rating}, {"rd", rd}, {"score", score}};
}
// One participant for Glicko2::pairwise: a player's rating fields plus an id, which becomes the
// key of the result, and a rank where 1 is best.
QJsonObject entry(const QString& id, int rank, double rating = 1500, double rd = 350) {
  QJsonObject e = player(rating, rd);
  e.insert("player_id", id);
  e.insert("rank", rank);
  return e;
}
// A missing key reads as 0 and counts as finite, so callers look at an empty result separately.
bool all_finite(const QJsonObject& r) {
  return std::isfinite(r.value("rating").toDouble()) && std::isfinite(r.value("rd").toDouble()) &&
         std::isfinite(r.value("volatility").toDouble());
}

}  // namespace

TEST(CompetitiveRules, PackagedFileHoldsEveryCheckedKeyAndPassesItsOwnCheck) {
  const CompetitiveRules rules;
  // Counts the packaged rules; a new rule has to be added here too.
  EXPECT_EQ(rules.values().size(), 24);
  // With no candidate keys the merged set is the packaged one: it must meet every bound.
  EXPECT_TRUE(rules.valid(QJsonObject{}));
  // Tries each packaged value alone as a candidate, so a key that is in the file but unknown to
  // the check is reported by name.
  for (auto it = rules.values().begin(); it != rules.values().end(); ++it)
    EXPECT_TRUE(rules.valid(QJsonObject{{it.key(), it.value()}})) << it.key().toStdString();
}

TEST(CompetitiveRules, ValidRefusesWhatBreaksABound) {
  const CompetitiveRules rules;
  // League minimums must rise strictly: 0 and 0 are refused, 0 and 1 are enough.
  const QJsonArray equal_mins{QJsonObject{{"name", "A"}, {"min", 0}}, QJsonObject{{"name", "B"}, {"min", 0}}};
  const QJsonArray rising{QJsonObject{{"name", "A"}, {"min", 0}}, QJsonObject{{"name", "B"}, {"min", 1}}};
  struct Case {
    const char* name;
    QJsonObject candidate;
    bool ok;
  };
  // A candidate is laid over the packaged values and the result is checked as a whole. Bounds that
  // tie two keys together are therefore tested with both keys given, such as page size against
  // maximum page size, or initial_rd against max_rd. Pairs such as tau 0.04 and 0.05, or epsilon
  // 1e-13 and 1e-12, show that the limit itself is allowed.
  const Case cases[] = {
      {"unknown key, sound value", {{"unknown_key", 1}}, false},
      {"page 20 of 50", {{"leaderboard_page_size", 20}, {"leaderboard_max_page_size", 50}}, true},
      {"maximum page 51", {{"leaderboard_max_page_size", 51}}, false},
      {"page equal to the maximum", {{"leaderboard_page_size", 30}, {"leaderboard_max_page_size", 30}}, true},
      {"page above the maximum", {{"leaderboard_page_size", 31}, {"leaderboard_max_page_size", 30}}, false},
      {"equal league minimums", {{"league_thresholds", equal_mins}}, false},
      {"rising league minimums", {{"league_thresholds", rising}}, true},
      {"no leagues", {{"league_thresholds", QJsonArray()}}, false},
      {"league without a name", {{"league_thresholds", QJsonArray{QJsonObject{{"min", 0}}}}}, false},
      {"fractional xp_win", {{"xp_win", 1.5}}, false},
      {"negative xp_completed", {{"xp_completed", -1}}, false},
      {"tau 0.04", {{"tau", 0.04}}, false},
      {"tau 0.05", {{"tau", 0.05}}, true},
      {"epsilon 1e-13", {{"epsilon", 1e-13}}, false},
      {"epsilon 1e-12", {{"epsilon", 1e-12}}, true},
      {"max_rd below initial_rd", {{"initial_rd", 300}, {"max_rd", 299}}, false},
      {"max_rd equal to initial_rd", {{"initial_rd", 300}, {"max_rd", 300}}, true},
      {"max_rd above 1000", {{"initial_rd", 300}, {"max_rd", 1001}}, false},
      {"initial_rd below 1", {{"initial_rd", 0.5}, {"max_rd", 300}}, false},
      {"placement 0", {{"placement_matches", 0}}, false},
      {"placement 1001", {{"placement_matches", 1001}}, false},
      {"fractional season days", {{"season_days", 2.5}}, false},
      {"soft reset factor 1.2", {{"soft_reset_factor", 1.2}}, false},
      {"max_xp 1e15", {{"max_xp", 1e15}}, false},
      {"volatility above 1", {{"initial_volatility", 1.5}}, false},
      {"number given as text", {{"tau", "0.5"}}, false},
      {"initial rating 0", {{"initial_rating", 0}}, false},
      {"reward", {{"season_rewards", QJsonArray{QJsonObject{{"item_id", "frame_gold"}, {"world_top", 10}}}}}, true},
      {"reward with another key",
       {{"season_rewards", QJsonArray{QJsonObject{{"item_id", "frame_gold"}, {"gems", 10}}}}},
       false},
      {"reward id of 81 characters",
       {{"season_rewards", QJsonArray{QJsonObject{{"item_id", QString(81, 'x')}}}}},
       false},
      {"reward limit fractional",
       {{"season_rewards", QJsonArray{QJsonObject{{"item_id", "x"}, {"country_top", 1.5}}}}},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(rules.valid(c.candidate), c.ok) << c.name;
}

TEST(CompetitiveRules, OperatorFileMergesOnlyWhenValid) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/competitive_config.json";
  ASSERT_TRUE(write_file_atomic(path, R"({"initial_rating": 1234, "season_days": 7})"));
  // The file is read when the object is constructed, so a new object is made after each rewrite.
  EXPECT_EQ(CompetitiveRules(path).real("initial_rating"), 1234.0);
  // One unknown key spoils the whole file: nothing of it is taken.
  ASSERT_TRUE(write_file_atomic(path, R"({"initial_rating": 1234, "surprise": 1})"));
  EXPECT_EQ(CompetitiveRules(path).real("initial_rating"), CompetitiveRules().real("initial_rating"));
  ASSERT_TRUE(write_file_atomic(path, "not json"));
  // A file that cannot be parsed leaves all the packaged values in force, with no error for the
  // caller to handle.
  EXPECT_EQ(CompetitiveRules(path).values(), CompetitiveRules().values());
}

TEST(CompetitiveRules, LeagueOfARating) {
  CompetitiveRules rules;
  // Replaces the packaged leagues so that the expected names and indexes do not depend on the
  // file. The minimums have to rise, or merge refuses them.
  ASSERT_TRUE(rules.merge({{"league_thresholds", QJsonArray{QJsonObject{{"name", "Bronze"}, {"min", 1000}},
                                                            QJsonObject{{"name", "Ouro II"}, {"min", 1500}},
                                                            QJsonObject{{"name", "Ouro I"}, {"min", 1600}}}}}));
  struct Case {
    double rating;
    const char* name;
    int index;
    const char* tier;
    const char* division;
  };
  // The league is the last one whose minimum the rating reaches. 1599.99 misses 1600 and stays at
  // index 1. The name splits at its blank into tier and division, and a name without a blank has
  // an empty division.
  const Case cases[] = {
      {1500.0, "Ouro II", 1, "Ouro", "II"},   // equal to a minimum: that league
      {1599.99, "Ouro II", 1, "Ouro", "II"},  //
      {1600.0, "Ouro I", 2, "Ouro", "I"},     //
      {999.0, "Bronze", 0, "Bronze", ""},     // below the first minimum: still the first
      {-1e9, "Bronze", 0, "Bronze", ""},      //
  };
  for (const Case& c : cases) {
    const QJsonObject l = rules.league(c.rating);
    EXPECT_EQ(l.value("name").toString(), c.name) << c.rating;
    EXPECT_EQ(l.value("index").toInt(), c.index) << c.rating;
    EXPECT_EQ(l.value("tier").toString(), c.tier) << c.rating;
    EXPECT_EQ(l.value("division").toString(), c.division) << c.rating;
  }
}

TEST(CompetitiveRules, ProgressionOfATotal) {
  struct Case {
    const char* name;
    qint64 base, growth, max_level, total;
    qint64 level, current, next;
    double progress;
    bool top;
  };
  // Reaching a level takes n = level - 1 steps and costs base * n + growth * n * (n - 1) / 2. With
  // 100 and 50, level 6 costs 500 + 50 * 10 = 1000, and its next step is 100 + 5 * 50 = 350. One
  // point less is level 5, which began at 700, so 299 of 300. At the top level next becomes 0, and
  // progress is 0 exactly at the threshold and 1 beyond it. A negative total counts as 0.
  const Case cases[] = {
      {"flat steps", 100, 0, 100, 250, 3, 50, 100, 0.5, false},
      {"growing steps", 100, 50, 100, 1000, 6, 0, 350, 0.0, false},
      {"one below a step", 100, 50, 100, 999, 5, 299, 300, 299.0 / 300.0, false},
      {"nothing yet", 100, 50, 100, 0, 1, 0, 100, 0.0, false},
      {"top level exactly", 100, 0, 3, 200, 3, 0, 0, 0.0, true},
      {"beyond the top level", 100, 0, 3, 250, 3, 50, 0, 1.0, true},
      {"negative total", 100, 0, 100, -5, 1, 0, 100, 0.0, false},
  };
  for (const Case& c : cases) {
    CompetitiveRules rules;
    // The three values differ per case, so a fresh object is used each time and nothing carries
    // over from the case before.
    ASSERT_TRUE(rules.merge({{"xp_level_base", c.base}, {"xp_level_growth", c.growth}, {"max_level", c.max_level}}))
        << c.name;
    const QJsonObject p = rules.progression(c.total);
    EXPECT_EQ(json::i64(p, "level"), c.level) << c.name;
    EXPECT_EQ(json::i64(p, "current_xp"), c.current) << c.name;
    EXPECT_EQ(json::i64(p, "next_level_xp"), c.next) << c.name;
    EXPECT_NEAR(p.value("progress").toDouble(), c.progress, 1e-12) << c.name;
    EXPECT_EQ(p.value("max_level").toBool(), c.top) << c.name;
  }
}

TEST(CompetitiveRules, LargestStepsStayInWholeNumbers) {
  CompetitiveRules rules;
  ASSERT_TRUE(rules.merge(
      {{"xp_level_base", 1000000}, {"xp_level_growth", 1000000}, {"max_level", 1000000}, {"max_xp", 1e14}}));
  // n = 999999: 999999e6 + 1e6 * 999999 * 999998 / 2, far above 2^32 and below 2^63.
  EXPECT_EQ(rules.xp_at_level(1000000), 999999LL * 1000000LL + 1000000LL * (999999LL * 999998LL / 2));
  EXPECT_EQ(rules.xp_at_level(5000000), rules.xp_at_level(1000000));  // clamped to the top
  // The level found must be the only one that fits: its threshold is at or below the total, and
  // the next one is above it. Even 1e14 is far below the top threshold of about 5e17, so level + 1
  // is not clamped and the second comparison holds.
  for (const qint64 total : {qint64(0), qint64(123456789), qint64(99999999999999), qint64(100000000000000)}) {
    const QJsonObject p = rules.progression(total);
    const qint64 level = json::i64(p, "level");
    EXPECT_LE(rules.xp_at_level(level), total) << total;
    EXPECT_GT(rules.xp_at_level(level + 1), total) << total;
    EXPECT_EQ(json::i64(p, "current_xp"), total - rules.xp_at_level(level)) << total;
  }
  // Ten times the limit is passed in, and the reported total is cut to max_xp as well, not only
  // the level.
  EXPECT_EQ(json::i64(rules.progression(1000000000000000LL), "total_xp"), 100000000000000LL);  // clamped to max_xp
}

TEST(Glicko2Update, WorkedExampleOfTheMethod) {
  const QJsonObject r =
      Glicko2::update(player(1500, 200, 0.06),
                      QJsonArray{opponent(1400, 30, 1), opponent(1550, 100, 0), opponent(1700, 300, 0)}, 0.5, 0.000001);
  EXPECT_NEAR(r.value("rating").toDouble(), 1464.05, 0.02);
  EXPECT_NEAR(r.value("rd").toDouble(), 151.52, 0.01);
  EXPECT_NEAR(r.value("volatility").toDouble(), 0.05999, 1e-5);
}

TEST(Glicko2Update, NoOpponentsOnlyWidensTheDeviation) {
  const QJsonObject r = Glicko2::update(player(1500, 200, 0.06), {});
  EXPECT_EQ(r.value("rating").toDouble(), 1500.0);
  // The deviation grows by the volatility on the rating scale: 0.06 * 173.7178 is about 10.42, and
  // sqrt(200^2 + 10.42^2) is 200.2714. Rating and volatility are returned unchanged, hence the
  // exact comparisons around this one.
  EXPECT_NEAR(r.value("rd").toDouble(), 200.2714, 0.0001);
  EXPECT_EQ(r.value("volatility").toDouble(), 0.06);
}

TEST(Glicko2Update, NonPositiveInputsFail) {
  // A sound opponent, so each failure below comes from the one input that is zero or negative:
  // deviation, volatility or tau. Failure is reported as an empty object, which callers have to
  // check before using the fields.
  const QJsonArray one{opponent(1500, 100, 1)};
  EXPECT_TRUE(Glicko2::update(player(1500, 0), one).isEmpty());
  EXPECT_TRUE(Glicko2::update(player(1500, -10), one).isEmpty());
  EXPECT_TRUE(Glicko2::update(player(1500, 200, 0), one).isEmpty());
  EXPECT_TRUE(Glicko2::update(player(1500, 200), one, 0.0).isEmpty());
  EXPECT_TRUE(Glicko2::update(player(1500, 200), one, -0.5).isEmpty());
}

TEST(Glicko2Update, ExtremeGapGivesNoNaN) {
  for (const double score : {0.0, 0.5, 1.0}) {
    // With such gaps the expected score rounds to 0 or 1, and the variance estimate divides by
    // their product, which tends to zero. Scores that contradict the gap are the hardest, for
    // example losing to a player a million points weaker.
    for (const double gap : {5000.0, 1e6, -1e6}) {
      const QJsonObject r = Glicko2::update(player(1500, 350), QJsonArray{opponent(1500 + gap, 30, score)});
      // Either a sound rating or a failed solve; never a NaN that would reach a profile.
      EXPECT_TRUE(r.isEmpty() || all_finite(r)) << gap << " " << score;
    }
  }
}

TEST(Glicko2Pairwise, RanksScoresAndTeams) {
  const QJsonObject duel = Glicko2::pairwise(QJsonArray{entry("P1", 1), entry("P2", 2)});
  // Equal starting values make the result symmetric: the winner gains about 162.31 and the loser
  // drops by the same amount.
  EXPECT_NEAR(duel.value("P1").toObject().value("rating").toDouble(), 1662.31, 0.01);
  EXPECT_NEAR(duel.value("P2").toObject().value("rating").toDouble(), 1337.69, 0.01);

  // Equal ranks count as a draw. Between equal ratings that is the expected result, so neither
  // rating moves.
  const QJsonObject draw = Glicko2::pairwise(QJsonArray{entry("P1", 1), entry("P2", 1)});
  EXPECT_NEAR(draw.value("P1").toObject().value("rating").toDouble(), 1500.0, 1e-9);
  EXPECT_NEAR(draw.value("P2").toObject().value("rating").toDouble(), 1500.0, 1e-9);

  // Two against two: each player is rated against the other team only.
  QJsonArray teams;
  const double ratings[] = {1500, 1600, 1450, 1700};
  // Even indexes form team 0 with rank 1, odd ones team 1 with rank 2. P0 and P2 therefore beat P1
  // and P3.
  for (int i = 0; i < 4; ++i) {
    QJsonObject e = entry(QStringLiteral("P%1").arg(i), i % 2 == 0 ? 1 : 2, ratings[i], 120);
    e.insert("team", i % 2);
    teams.append(e);
  }
  const QJsonObject r = Glicko2::pairwise(teams);
  // The expected values come from update itself, with the opponents in the order of the entries.
  // The sums are then formed in the same order, which is what allows an exact comparison of
  // doubles below. The further keys in the entry, such as rank and team, must not affect the
  // result.
  const QJsonObject expect0 =
      Glicko2::update(teams[0].toObject(), QJsonArray{opponent(1600, 120, 1), opponent(1700, 120, 1)});
  // P3 lost to both members of team 0. Its team-mate P1 must not appear among the opponents.
  const QJsonObject expect3 =
      Glicko2::update(teams[3].toObject(), QJsonArray{opponent(1500, 120, 0), opponent(1450, 120, 0)});
  EXPECT_EQ(r.value("P0").toObject(), expect0);
  EXPECT_EQ(r.value("P3").toObject(), expect3);

  // Alone against team-mates only: no opponents, the deviation grows.
  QJsonArray mates{entry("A", 1), entry("B", 2)};
  for (int i = 0; i < 2; ++i) {
    QJsonObject e = mates[i].toObject();
    e.insert("team", 0);
    // toObject returns a copy, so the changed entry has to be stored back into the array.
    mates[i] = e;
  }
  const QJsonObject alone = Glicko2::pairwise(mates);
  // The ranks differ, but within a team they are not compared, so the rating stays exactly as it
  // was.
  EXPECT_EQ(alone.value("A").toObject().value("rating").toDouble(), 1500.0);
  // Growth past the starting 350, to about 350.16, shows that pairwise does not cap the deviation
  // at that value.
  EXPECT_GT(alone.value("A").toObject().value("rd").toDouble(), 350.0);
}

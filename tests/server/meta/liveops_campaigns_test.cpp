// Condition trees and campaign progress on plain records: leaf counting for
// won, lost and abandoned matches, AND/OR completion, counter paths, daily
// and repeatable missions, rewards that wait for their item, milestones, and
// the event ranking with its tie-breaks.
#include "server/meta/liveops/liveops_campaigns.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include "core/json_util.h"
#include "server/meta/liveops/liveops_conditions.h"

namespace zbk::test {
namespace {

using server::LiveOpsCampaigns;
using server::LiveOpsConditions;

// The facts of one finished match, in the shape the condition and campaign code reads. The
// defaults carry the expected numbers of the tests below: 2 captures, stake 100, profit 150. The
// day is a text, so days are told apart as strings.
QJsonObject won(int captures = 2, qint64 stake = 100, qint64 profit = 150) {
  return QJsonObject{{"rank", 1},      {"abandoned", false}, {"captures", captures},
                     {"stake", stake}, {"profit", profit},   {"day", "20454"}};
}
QJsonObject lost(int captures = 2, qint64 stake = 100) {
  return QJsonObject{{"rank", 2},      {"abandoned", false}, {"captures", captures},
                     {"stake", stake}, {"profit", -100},     {"day", "20454"}};
}
// Starts from a lost match and overwrites two fields, so captures and stake stay in the facts. A
// leaf that ignored the abandoned flag would count them, and the zeros expected below would fail.
QJsonObject abandoned(int captures = 2, qint64 stake = 100) {
  QJsonObject f = lost(captures, stake);
  f.insert("abandoned", true);
  f.insert("rank", 4);
  return f;
}

// Runs one leaf as a whole tree over empty counters and reads what it stored. A leaf without a
// parent group keeps its counter under "root". The fallback of -1 tells a missing counter from one
// that stands at 0, so a case that expects 0 also needs the leaf to have written its counter.
qint64 counted(const QJsonObject& leaf, const QJsonObject& facts) {
  QJsonObject counters;
  LiveOpsConditions::advance(leaf, counters, facts);
  return json::i64(counters.value("root").toObject(), "value", -1);
}

TEST(LiveOpsConditions, EachLeafCountsOneMatch) {
  struct Case {
    QJsonObject leaf;
    // The count expected after one won, one lost and one abandoned match, each taken from fresh
    // counters.
    qint64 win, loss, quit;
  };
  // Several rows pin an edge. A minimum stake equal to the match's stake of 100 counts, while 101
  // does not. EARN_COINS takes the win's profit of 150, but the loss of 100 leaves the counter at
  // 0, not below it. PLACE_MATCHES without a position means first place. A type the code does not
  // know counts nothing.
  const Case cases[] = {
      {{{"type", "PLAY_MATCHES"}}, 1, 1, 0},
      {{{"type", "FINISH_MATCHES"}}, 1, 1, 0},
      {{{"type", "WIN_MATCHES"}}, 1, 0, 0},
      // An abandoning seat adds nothing to a mission leaf, its captures included.
      {{{"type", "CAPTURES"}}, 2, 2, 0},
      {{{"type", "PLAY_STAKE_MATCHES"}, {"min_stake", 100}}, 1, 1, 0},
      {{{"type", "PLAY_STAKE_MATCHES"}, {"min_stake", 101}}, 0, 0, 0},
      {{{"type", "WIN_STAKE_MATCHES"}, {"min_stake", 50}}, 1, 0, 0},
      {{{"type", "EARN_COINS"}}, 150, 0, 0},
      {{{"type", "PLACE_MATCHES"}, {"position", 2}}, 0, 1, 0},
      {{{"type", "PLACE_MATCHES"}}, 1, 0, 0},
      {{{"type", "PLAY_DAYS"}}, 1, 1, 0},
      {{{"type", "SOMETHING_NEW"}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string name = json::str(c.leaf, "type").toStdString();
    EXPECT_EQ(counted(c.leaf, won()), c.win) << name;
    EXPECT_EQ(counted(c.leaf, lost()), c.loss) << name;
    EXPECT_EQ(counted(c.leaf, abandoned()), c.quit) << name;
  }
  // A stake of 0 never counts as a staked match, whatever the minimum.
  EXPECT_EQ(counted({{"type", "PLAY_STAKE_MATCHES"}}, won(2, 0)), 0);
}

TEST(LiveOpsConditions, SetLeavesDistinctDaysAndTheCap) {
  QJsonObject counters;
  const QJsonObject days{{"type", "PLAY_DAYS"}, {"target", 2}};
  QJsonObject f = won();
  LiveOpsConditions::advance(days, counters, f);
  // The same facts again: the day "20454" is already held, so the counter stays at 1 of 2. Only a
  // different day moves it on.
  LiveOpsConditions::advance(days, counters, f);
  EXPECT_FALSE(LiveOpsConditions::done(days, counters)) << "one day twice is one day";
  f.insert("day", "20455");
  LiveOpsConditions::advance(days, counters, f);
  EXPECT_TRUE(LiveOpsConditions::done(days, counters));

  // "EVENT_POINTS" and "MISSION_COMPLETED" take the value from the facts.
  QJsonObject c2;
  // These leaves read fields that a plain match record lacks, so the facts are extended with a
  // points total and a map from mission id to completions.
  QJsonObject pf = won();
  pf.insert("points", 70);
  pf.insert("completed", QJsonObject{{"m1", 3}});
  LiveOpsConditions::advance({{"type", "EVENT_POINTS"}}, c2, pf);
  EXPECT_EQ(json::i64(c2.value("root").toObject(), "value"), 70);
  // A smaller value than before shows the difference: adding would give 75 and keeping the maximum
  // would give 70, but the leaf must show 5.
  pf.insert("points", 5);
  LiveOpsConditions::advance({{"type", "EVENT_POINTS"}}, c2, pf);
  EXPECT_EQ(json::i64(c2.value("root").toObject(), "value"), 5) << "set, not added";
  QJsonObject c3;
  // The leaf's mission_id picks the entry in the completed map, here m1 with 3.
  LiveOpsConditions::advance({{"type", "MISSION_COMPLETED"}, {"mission_id", "m1"}}, c3, pf);
  EXPECT_EQ(json::i64(c3.value("root").toObject(), "value"), 3);

  // A counter never passes a billion, however large the match.
  QJsonObject big{{"root", QJsonObject{{"value", 999999999}}}};
  // The counter starts one below the cap and the profit is far above what 32 bits hold, so this
  // covers both the clamp and the width of the sum.
  LiveOpsConditions::advance({{"type", "EARN_COINS"}}, big, won(0, 0, 4000000000000LL));
  EXPECT_EQ(json::i64(big.value("root").toObject(), "value"), LiveOpsConditions::COUNTER_CAP);
}

TEST(LiveOpsConditions, TreesKeepCountersByPathAndEmptyGroupsNeverComplete) {
  // AND(OR(win, captures>=5), play>=2): the OR's second child lives at root/0/1.
  const QJsonObject tree{
      {"type", "AND"},
      {"conditions",
       QJsonArray{QJsonObject{{"type", "OR"},
                              {"conditions", QJsonArray{QJsonObject{{"type", "WIN_MATCHES"}},
                                                        QJsonObject{{"type", "CAPTURES"}, {"target", 5}}}}},
                  QJsonObject{{"type", "PLAY_MATCHES"}, {"target", 2}}}}};
  QJsonObject counters;
  // One lost match with 3 captures leaves the win leaf at 0, the captures leaf at 3 of 5 and the
  // play leaf at 1 of 2, so neither side of the AND holds yet.
  LiveOpsConditions::advance(tree, counters, lost(3));
  const QStringList paths = counters.keys();
  // Exactly the three leaves have counters, the win leaf too although it counted nothing. The
  // groups at "root" and "root/0" store none. Since a path is built from child positions,
  // reordering the conditions would attach stored counters to other leaves.
  EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()), QSet<QString>({"root/0/0", "root/0/1", "root/1"}));
  EXPECT_EQ(json::i64(counters.value("root/0/1").toObject(), "value"), 3);
  EXPECT_FALSE(LiveOpsConditions::done(tree, counters));
  LiveOpsConditions::advance(tree, counters, lost(3));
  EXPECT_TRUE(LiveOpsConditions::done(tree, counters)) << "6 captures satisfy the OR, 2 matches the AND";

  // An AND over no children would be true by plain logic, which would complete a mission that has
  // no conditions. Both group types must therefore treat an empty list as not done.
  for (const char* type : {"AND", "OR"}) {
    const QJsonObject empty{{"type", type}, {"conditions", QJsonArray()}};
    QJsonObject none;
    LiveOpsConditions::advance(empty, none, won());
    EXPECT_FALSE(LiveOpsConditions::done(empty, none)) << type;
    EXPECT_TRUE(none.isEmpty()) << type << " keeps no counter of its own";
  }
  // The win leaf stays at 0 of 9, while the play leaf names no target and is done after a single
  // match.
  const QJsonObject any{{"type", "OR"},
                        {"conditions", QJsonArray{QJsonObject{{"type", "WIN_MATCHES"}, {"target", 9}},
                                                  QJsonObject{{"type", "PLAY_MATCHES"}}}}};
  QJsonObject c;
  LiveOpsConditions::advance(any, c, lost());
  EXPECT_TRUE(LiveOpsConditions::done(any, c)) << "one child is enough for OR";
}

// A reward gate on plain records: items of `catalogue` are valid; every given key is recorded.
struct Gate {
  // Tests add to this set midway to make a refused reward valid.
  QSet<QString> catalogue{"hat"};
  // Source keys in the order they were first given, which lets a test check both which rewards
  // were paid and how often.
  QStringList keys;
  // Both callbacks hold a pointer to this gate, so it must outlive the owner it returns. They read
  // the live catalogue and keys, so a fresh owner per call still shares one history.
  LiveOpsCampaigns::Owner owner() {
    LiveOpsCampaigns::Owner o;
    o.valid = [this](const QJsonObject& rw, const QJsonObject&) {
      for (const QJsonValue& v : rw.value("item_ids").toArray())
        if (!catalogue.contains(v.toString())) return false;
      return true;
    };
    // Returns the texts of what was given: a coin line when coins are above 0, then the item ids.
    // A reward with neither still records its key and returns an empty list.
    o.give = [this](QJsonObject&, const QString&, const QJsonObject& rw, const QString& source, const QJsonObject&) {
      // A source key pays once. A repeat gives an empty list, just as a reward without content
      // does, so tests look at the keys to tell them apart.
      if (keys.contains(source)) return QJsonArray();
      keys.append(source);
      QJsonArray t;
      if (json::i64(rw, "coins") > 0) t.append(QStringLiteral("%1 moedas").arg(json::i64(rw, "coins")));
      for (const QJsonValue& v : rw.value("item_ids").toArray()) t.append(v);
      return t;
    };
    return o;
  }
};

QJsonObject campaign(const QJsonArray& missions, const QJsonObject& extra = {}) {
  QJsonObject e{{"id", "c1"}, {"event_type", "COMPETITIVE"}, {"missions", missions}};
  // Extra fields go in last and replace a base field of the same name.
  for (auto it = extra.begin(); it != extra.end(); ++it) e.insert(it.key(), it.value());
  return e;
}

QJsonObject match(const QString& id, const QString& day = "20454", QJsonObject base = won()) {
  base.insert("match_id", id);
  base.insert("day", day);
  // The time grows with the length of the id, so "m1" is at 1002 and "m22" at 1003. A test that
  // needs later matches uses longer ids.
  base.insert("at", 1000.0 + id.size());
  return base;
}

qint64 completions(const QJsonObject& st, const QString& mission) {
  return json::i64(st.value("missions").toObject().value(mission).toObject(), "completions");
}

TEST(LiveOpsCampaigns, MatchCountsOnceAndMissionsFollowTheirRepeatRule) {
  Gate gate;
  QJsonObject p{{"player_id", "P1"}};
  const QJsonObject play{{"type", "PLAY_MATCHES"}};
  const QJsonObject e = campaign(QJsonArray{
      QJsonObject{{"id", "daily"},
                  {"limit", 3},
                  {"repeat", "DAILY"},
                  {"condition", play},
                  {"points", 10},
                  {"reward", QJsonObject{{"coins", 5}}}},
      QJsonObject{{"id", "once"}, {"limit", 2}, {"condition", play}, {"points", 1}},
      QJsonObject{{"id", "again"},
                  {"limit", 5},
                  {"repeat", "REPEAT"},
                  {"condition", QJsonObject{{"type", "PLAY_MATCHES"}, {"target", 2}}}},
  });
  QJsonObject st{{"value", 0}, {"claimed", false}};
  // The first match completes "daily" for 10 points and "once" for 1, which makes 11. "again"
  // stands at 1 of 2, and only "daily" carries a reward, hence the single text.
  EXPECT_EQ(LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m1")), QJsonArray{"5 moedas"});
  EXPECT_EQ(json::i64(st, "value"), 11) << "each completed mission adds its points";
  EXPECT_TRUE(LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m1")).isEmpty());
  EXPECT_EQ(json::i64(st, "value"), 11) << "a match counted once whatever calls again";

  // Same day: the daily mission waits; "ONCE" keeps its counters and completes again at limit 2.
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m2"));
  EXPECT_EQ(completions(st, "daily"), 1);
  EXPECT_EQ(completions(st, "once"), 2);
  EXPECT_EQ(completions(st, "again"), 1) << "2 matches for a target of 2";
  EXPECT_TRUE(st.value("missions").toObject().value("again").toObject().value("counters").toObject().isEmpty())
      << "a repeatable mission starts its counters again";

  // Next local days: the daily mission once per day with fresh counters, three times in all.
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m3", "20455"));
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m4", "20455"));
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m5", "20456"));
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m6", "20457"));
  EXPECT_EQ(completions(st, "daily"), 3);
  EXPECT_EQ(gate.keys.filter("mission:c1:daily:").size(), 3);
  // The stored day is that of the last completion, not of the last match, so m6 leaves it at
  // 20456.
  EXPECT_EQ(json::str(st.value("missions").toObject().value("daily").toObject(), "day"), "20456");
  EXPECT_EQ(json::i64(st.value("days").toObject(), "20455"), 2);
  // Six different ids were played; the repeated m1 was not recorded twice.
  EXPECT_EQ(st.value("matches").toArray().size(), 6);
}

TEST(LiveOpsCampaigns, RewardForAMissingItemWaitsAndIsGivenOnceTheItemExists) {
  Gate gate;
  QJsonObject p{{"player_id", "P1"}};
  const QJsonObject e = campaign(QJsonArray{QJsonObject{{"id", "m"},
                                                        {"condition", QJsonObject{{"type", "WIN_MATCHES"}}},
                                                        {"reward", QJsonObject{{"item_ids", QJsonArray{"crown"}}}}}});
  QJsonObject st;
  // The win completes the mission, but "crown" is not in the catalogue, so nothing is given and
  // the reward is stored as pending.
  EXPECT_TRUE(LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m1")).isEmpty());
  const QJsonArray waiting = st.value("missions").toObject().value("m").toObject().value("pending_rewards").toArray();
  ASSERT_EQ(waiting.size(), 1);
  // The completion number is kept with the waiting reward because it ends the source key,
  // "mission:c1:m:1" below. The late payment thus uses the key of the completion that earned it.
  EXPECT_EQ(json::i64(waiting[0].toObject(), "completion"), 1);

  gate.catalogue.insert("crown");
  // A recovery pass counts nothing, but gives what waits.
  const QJsonObject recovery{{"match_id", ""}, {"recovery", true}, {"day", "20454"}, {"at", 2000.0}};
  EXPECT_EQ(LiveOpsCampaigns::advance(gate.owner(), p, e, st, recovery), QJsonArray{"crown"});
  EXPECT_EQ(gate.keys, QStringList{"mission:c1:m:1"});
  EXPECT_TRUE(st.value("missions").toObject().value("m").toObject().value("pending_rewards").toArray().isEmpty());
  EXPECT_EQ(st.value("matches").toArray().size(), 1) << "recovery is not a match";
}

TEST(LiveOpsCampaigns, ScoreSourceMilestonesAndPointsTime) {
  Gate gate;
  QJsonObject p{{"player_id", "P1"}};
  const QJsonObject e = campaign(
      QJsonArray(),
      QJsonObject{{"score_source", "CAPTURES"},
                  {"score_min_stake", 50},
                  {"milestones", QJsonArray{QJsonObject{{"id", "a"}, {"at", 3}, {"reward", QJsonObject{{"coins", 7}}}},
                                            QJsonObject{{"id", "b"}, {"at", 100}}}}});
  QJsonObject st;
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m1", "20454", won(2)));
  EXPECT_EQ(json::i64(st, "value"), 2);
  // Taken after the first scoring match, so it is 1002 by the id length rule of the match helper.
  const double first_at = json::real(st, "points_at");
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m22", "20454", won(0, 100)));
  EXPECT_EQ(json::real(st, "points_at"), first_at) << "no new points, the time stays";
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m333", "20454", won(9, 10)));
  EXPECT_EQ(json::i64(st, "value"), 2) << "below the score's minimum stake";
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m4444", "20454", abandoned(9)));
  EXPECT_EQ(json::i64(st, "value"), 2) << "an abandoning seat scores nothing";
  // One more capture lifts the score from 2 to 3, which is exactly where milestone "a" lies, so
  // reaching the mark is enough. The match is at 1006, which moves the points time forward.
  LiveOpsCampaigns::advance(gate.owner(), p, e, st, match("m55555", "20454", lost(1)));
  EXPECT_EQ(json::i64(st, "value"), 3);
  EXPECT_EQ(gate.keys, QStringList{"milestone:c1:a"});
  EXPECT_EQ(st.value("milestones").toArray(), QJsonArray{"a"});
  EXPECT_FALSE(json::boolean(st, "claimed")) << "milestone b (empty reward) is still to come";
  EXPECT_GT(json::real(st, "points_at"), first_at);
}

TEST(LiveOpsCampaigns, RankingOrdersByPointsThenTieBreakThenId) {
  struct Row {
    const char* id;
    qint64 points;
    double at;
    QJsonObject flags;
  };
  // The rows are out of order so that the ranking has to sort them. P5 has no points, and P6 to P8
  // would lead with 90 but are flagged, so all four must be left out.
  const Row rows[] = {
      {"P3", 50, 30, {}},
      {"P1", 50, 20, {}},
      {"P2", 50, 10, {}},
      {"P4", 80, 99, {}},
      {"P5", 0, 1, {}},
      {"P6", 90, 1, {{"banned", true}}},
      {"P7", 90, 1, {{"test_account", true}}},
      {"P8", 90, 1, {{"ai_bot", true}}},
  };
  const LiveOpsCampaigns::ProfileWalk walk = [&](const LiveOpsCampaigns::ProfileVisitor& fn) {
    for (const Row& r : rows) {
      QJsonObject p = r.flags;
      p.insert("nickname", QString("n") + r.id);
      p.insert("liveops", QJsonObject{{"c1", QJsonObject{{"value", r.points}, {"points_at", r.at}}}});
      fn(r.id, p);
    }
    // A profile with progress in another event only must not appear in the ranking of c1.
    fn("P9", QJsonObject{{"liveops", QJsonObject{{"other", QJsonObject{{"value", 5}}}}}});
  };
  const auto order = [](const QJsonArray& a) {
    QStringList out;
    for (const QJsonValue& v : a) out.append(json::str(v.toObject(), "player_id"));
    return out;
  };
  // Without a tie-break argument the earlier points time wins: P2 at 10, P1 at 20, P3 at 30, all
  // behind P4 with 80.
  const QJsonArray earliest = LiveOpsCampaigns::ranking(walk, "c1");
  EXPECT_EQ(order(earliest), QStringList({"P4", "P2", "P1", "P3"}));
  EXPECT_EQ(json::i64(earliest[3].toObject(), "position"), 4) << "equal points never share a position";
  // Compares the whole row, so a field added to or dropped from it fails here.
  EXPECT_EQ(earliest[0].toObject(),
            QJsonObject({{"player_id", "P4"}, {"nickname", "nP4"}, {"points", 80}, {"at", 99.0}, {"position", 1}}));
  EXPECT_EQ(order(LiveOpsCampaigns::ranking(walk, "c1", "ID")), QStringList({"P4", "P1", "P2", "P3"}));
}

}  // namespace
}  // namespace zbk::test

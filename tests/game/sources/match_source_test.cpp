/*
 * Pins down what MatchSource answers by itself: its defaults, when a match counts as competitive,
 * when it emits a notice and which analytics records come out of rule events. Raw JSON events
 * built by a helper go through MatchSource::decode and then track_events, and a fake analytics
 * sink collects what is recorded. The mode, local arm and spectating flag are set on the source
 * before tracking, since the recorded properties and the decision to record at all depend on them.
 * The last test starts a local source through the shared fixture to show where its answers differ
 * from the base ones.
 */
#include "game/sources/match_source.h"

#include <gtest/gtest.h>

#include "game/sources/source_fixture.h"

namespace zbk::test {
namespace {

TEST(MatchSourceContract, BaseAnswers) {
  MatchSource s;
  EXPECT_EQ(s.get_state(), nullptr);
  EXPECT_FALSE(s.can_debug());
  // -1.0 stands for no deadline at all, which stays distinct from 0.0, a deadline that has run
  // out.
  EXPECT_EQ(s.turn_deadline_frac(), -1.0);
  EXPECT_TRUE(s.accepts_move(LegalMove{}));
  EXPECT_FALSE(s.is_auto(3)) << "an arm never set";
  EXPECT_EQ(s.local_arm, 0);
  EXPECT_EQ(s.mode, "training");
  EXPECT_TRUE(s.spectators_allowed);
}

// Both conditions must hold: the mode is "online" and the viewer has a seat. Watching an online
// match gives false, and so does a seat in any of the other modes listed.
TEST(MatchSourceContract, CompetitiveOnlyOnlineAndSeated) {
  struct Case {
    const char* mode;
    bool spectating;
    bool competitive;
  };
  const Case cases[] = {{"online", false, true},      {"online", true, false},    {"private", false, false},
                        {"tournament", false, false}, {"training", false, false}, {"sound_lab", false, false}};
  for (const Case& c : cases) {
    MatchSource s;
    s.mode = QString::fromLatin1(c.mode);
    s.spectating = c.spectating;
    EXPECT_EQ(s.is_competitive(), c.competitive) << c.mode << " spectating " << c.spectating;
  }
}

// Each call emits one notice, even when the value stays the same: switching arm 1 on twice gives
// two equal entries, and switching off arm 2, which was never on, still gives one.
TEST(MatchSourceContract, AutoModeNoticeEvenWithoutChange) {
  MatchSource s;
  QList<QJsonObject> seen;
  QObject::connect(&s, &MatchSource::notice, [&seen](const QString& kind, const QJsonObject& data) {
    EXPECT_EQ(kind, "auto_mode");
    seen << data;
  });
  s._set_auto_local(2, false);
  s._set_auto_local(1, true);
  s._set_auto_local(1, true);
  s._set_auto_local(1, false);
  EXPECT_EQ(seen, (QList<QJsonObject>{QJsonObject{{"arm", 2}, {"on", false}}, QJsonObject{{"arm", 1}, {"on", true}},
                                      QJsonObject{{"arm", 1}, {"on", true}}, QJsonObject{{"arm", 1}, {"on", false}}}));
  EXPECT_FALSE(s.is_auto(1));
}

QJsonObject ev(const char* type, int arm, QJsonObject extra = {}) {
  extra.insert("type", QString::fromLatin1(type));
  // A negative arm leaves the key out, for events that belong to no seat, such as MATCH_END.
  if (arm >= 0) extra.insert("arm", arm);
  return extra;
}

TEST(MatchSourceContract, RuleEventAnalytics) {
  struct Case {
    const char* name;
    QJsonObject event;
    QStringList records;
  };
  // One event can give several records, and their order counts: a double six gives roll,
  // double_roll, six_roll. A single six is enough for six_roll, and two sixes still add it once. A
  // MOVE event is recorded only for kind "MOVE"; entering and releasing are recorded from their
  // own events, PIECE_ENTERED and RELEASE. Third place records nothing.
  const Case cases[] = {
      {"double six",
       ev("ROLL_RESULT", 1, {{"values", QJsonArray{6, 6}}, {"double", true}}),
       {"roll", "double_roll", "six_roll"}},
      {"plain roll", ev("ROLL_RESULT", 1, {{"values", QJsonArray{2, 5}}, {"double", false}}), {"roll"}},
      {"one six", ev("ROLL_RESULT", 1, {{"values", QJsonArray{6, 1}}}), {"roll", "six_roll"}},
      {"double", ev("ROLL_RESULT", 1, {{"values", QJsonArray{3, 3}}, {"double", true}}), {"roll", "double_roll"}},
      {"move", ev("MOVE", 1, {{"kind", "MOVE"}, {"value", 4}}), {"piece_moved"}},
      {"entry", ev("MOVE", 1, {{"kind", "ENTER"}, {"value", 6}}), {}},
      {"release move", ev("MOVE", 1, {{"kind", "RELEASE"}}), {}},
      {"entered", ev("PIECE_ENTERED", 1), {"piece_entered"}},
      {"capture", ev("CAPTURE", 1), {"capture"}},
      {"prison", ev("PRISON", 1), {"prison"}},
      {"release", ev("RELEASE", 1), {"release"}},
      {"block", ev("BLOCK_CREATED", 1), {"block_created"}},
      {"crossed", ev("BLOCK_CROSSED", 1), {"block_crossed"}},
      {"loop", ev("WORLD_LOOP", 1, {{"laps", 2}}), {"world_loop"}},
      {"home", ev("HOME_ENTRY", 1), {"home_entry"}},
      {"finish", ev("FINISH", 1), {"piece_finished"}},
      {"first", ev("PLACEMENT", 1, {{"rank", 1}}), {"first_place"}},
      {"second", ev("PLACEMENT", 1, {{"rank", 2}}), {"second_place"}},
      {"third", ev("PLACEMENT", 1, {{"rank", 3}}), {}},
      {"turn", ev("TURN_STARTED", 1), {}},
      {"end", ev("MATCH_END", -1), {}},
  };
  for (const Case& c : cases) {
    FakeAnalytics analytics;
    MatchSourceServices services;
    services.analytics = &analytics;
    MatchSource s(services);
    s.mode = "online";
    // Matches the arm in the events, so "mine" must come out true on each record.
    s.local_arm = 1;
    s.track_events(MatchSource::decode(QJsonArray{c.event}));
    EXPECT_EQ(analytics.names(), c.records) << c.name;
    for (const auto& r : analytics.records) {
      EXPECT_EQ(r.props.value("mode"), "online") << c.name;
      EXPECT_EQ(r.props.value("arm"), 1) << c.name;
      EXPECT_EQ(r.props.value("mine"), true) << c.name;
    }
  }
}

TEST(MatchSourceContract, AnalyticsExtrasAndSpectating) {
  FakeAnalytics analytics;
  MatchSourceServices services;
  services.analytics = &analytics;
  MatchSource s(services);
  s.local_arm = 0;
  s.track_events(MatchSource::decode(QJsonArray{ev("ROLL_RESULT", 2, {{"values", QJsonArray{4, 1}}}),
                                                ev("MOVE", 2, {{"kind", "MOVE"}, {"value", 5}}),
                                                ev("WORLD_LOOP", 2, {{"laps", 3}})}));
  ASSERT_EQ(analytics.records.size(), 3u);
  // The whole object is compared, so a property added to roll records fails here. Arm 2 acted
  // while the local arm is 0, hence "mine" is false.
  EXPECT_EQ(analytics.records[0].props,
            (QJsonObject{{"mode", "training"}, {"arm", 2}, {"mine", false}, {"values", QJsonArray{4, 1}}}));
  EXPECT_EQ(analytics.records[1].props.value("value"), 5);
  EXPECT_EQ(analytics.records[2].props.value("laps"), 3);
  analytics.records.clear();
  // The same source goes silent once it is spectating, even for a double six on its local arm that
  // would otherwise give three records.
  s.spectating = true;
  s.track_events(
      MatchSource::decode(QJsonArray{ev("ROLL_RESULT", 0, {{"values", QJsonArray{6, 6}}, {"double", true}})}));
  EXPECT_TRUE(analytics.records.empty());
}

TEST_F(SourceFixture, LocalSourceIsNeverCompetitive) {
  LocalMatchSource* s = make_source();
  s->start(rules(), 2, Difficulty::NORMAL);
  EXPECT_EQ(s->mode, "training");
  EXPECT_FALSE(s->is_competitive());
  // The base source answers false here; a started local match allows debugging.
  EXPECT_TRUE(s->can_debug());
}

}  // namespace
}  // namespace zbk::test

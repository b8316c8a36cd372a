/*
 * Feeds hand-made rules events to a capture chain and compares the object it returns for each. The
 * chain keeps two memories: the captures of the current turn, cleared by a turn event, and who
 * last took from each side, cleared only by a new match. The order of the events is therefore part
 * of each test.
 */
#include "core/capture_chain.h"

#include <gtest/gtest.h>

using namespace zbk;

namespace {
// owner is the side that lost the piece, with -1 for none given. With streak 0 the chain counts
// for itself; a positive streak supplies the count.
RulesEvent capture(int arm, int piece, int owner = -1, int streak = 0) {
  RulesEvent e;
  e.type = EventType::CAPTURE;
  e.arm = arm;
  e.piece = piece;
  e.owner = owner;
  e.streak = streak;
  return e;
}
// Goes through the JSON parser so that a field can be truly absent, which the other two helpers
// cannot express.
RulesEvent typed(const QJsonObject& o) {
  RulesEvent e;
  EXPECT_TRUE(RulesEvent::from_json(o, &e));
  return e;
}
RulesEvent turn(int arm) {
  RulesEvent e;
  e.type = EventType::TURN_STARTED;
  e.arm = arm;
  return e;
}
// Results are compared as whole objects, so a missing or additional key fails as well as a wrong
// value.
QJsonObject counted(int arm, int count, const char* combo, bool revenge = false) {
  return {{"arm", arm}, {"count", count}, {"combo", combo}, {"revenge", revenge}};
}
}  // namespace

TEST(CaptureChain, CountsOneSidesCapturesWithinATurn) {
  CaptureChain c;
  c.consume(turn(1));
  EXPECT_EQ(c.consume(capture(1, 10)), counted(1, 1, ""));
  EXPECT_EQ(c.consume(capture(1, 11)), counted(1, 2, "CAPTURE_COMBO_2"));
  EXPECT_EQ(c.consume(capture(1, 11)), QJsonObject());     // the same piece again
  EXPECT_EQ(c.consume(capture(2, 4)), counted(2, 1, ""));  // another side starts a new chain
  // Side 1 took piece 10 earlier in this turn, yet it counts here: the change of side also cleared
  // the list of pieces already taken.
  EXPECT_EQ(c.consume(capture(2, 10)), counted(2, 2, "CAPTURE_COMBO_2"));
  c.consume(turn(2));
  EXPECT_EQ(c.consume(capture(2, 10)), counted(2, 1, ""));  // a new turn forgets the victims
}

TEST(CaptureChain, CombosStopGrowingAtFour) {
  CaptureChain c;
  c.consume(turn(0));
  const char* combos[] = {
      "", "CAPTURE_COMBO_2", "CAPTURE_COMBO_3", "CAPTURE_COMBO_4", "CAPTURE_COMBO_4", "CAPTURE_COMBO_4"};
  // The pieces 21 to 26 all differ, so none is dropped as a repeat. The count goes on to 6 while
  // the combo name stays at the fourth.
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(c.consume(capture(0, 20 + n)), counted(0, n, combos[n - 1])) << n;
}

TEST(CaptureChain, StreaksFromTheRulesAreTrusted) {
  CaptureChain c;
  c.consume(turn(3));
  EXPECT_EQ(c.consume(capture(3, 5, -1, 1)), counted(3, 1, ""));
  EXPECT_EQ(c.consume(capture(3, 5, -1, 1)), QJsonObject());  // already counted (an event seen twice)
  EXPECT_EQ(c.consume(capture(3, 5, -1, 3)), counted(3, 3, "CAPTURE_COMBO_3"));  // the same piece, a later capture
  // A streak has to exceed the count already reached. After 3, a streak of 2 is ignored even
  // though it names a new piece.
  EXPECT_EQ(c.consume(capture(3, 6, -1, 2)), QJsonObject());
}

TEST(CaptureChain, IgnoresWhatIsNotACountableCapture) {
  CaptureChain c;
  EXPECT_EQ(c.consume(typed({{"type", "MOVE"}, {"arm", 1}, {"piece", 2}})), QJsonObject());
  EXPECT_EQ(c.consume(typed({{"type", "CAPTURE"}, {"piece", 2}})), QJsonObject());
  EXPECT_EQ(c.consume(typed({{"type", "CAPTURE"}, {"arm", 1}})), QJsonObject());
  EXPECT_EQ(c.consume(turn(1)), QJsonObject());
  // Refused events must leave no trace in the count, not just return an empty object.
  EXPECT_EQ(c.count, 0);
}

TEST(CaptureChain, RevengeIsTakingFromTheLastSideThatTookFromYou) {
  CaptureChain c;
  c.consume(typed({{"type", "MATCH_STARTED"}}));
  c.consume(turn(2));
  // This records side 2 as the last to take from side 1, which makes side 1's capture from side 2
  // below a revenge.
  EXPECT_EQ(c.consume(capture(2, 3, 1)), counted(2, 1, ""));
  c.consume(turn(1));
  EXPECT_EQ(c.consume(capture(1, 9, 2)), counted(1, 1, "", true));
  EXPECT_EQ(CaptureChain::voice_line(1, true), "REVENGE");
  c.consume(turn(3));
  EXPECT_EQ(c.consume(capture(3, 1, 1)), counted(3, 1, ""));  // side 1 never took from side 3
  // Side 1 was last taken by 3, not by 2, now.
  c.consume(turn(1));
  // Only the latest taker is remembered for a side. Side 3's capture replaced side 2, so taking
  // from 2 is an ordinary capture and taking from 3 is the revenge.
  EXPECT_EQ(c.consume(capture(1, 8, 2)), counted(1, 1, ""));
  EXPECT_EQ(c.consume(capture(1, 12, 3)), counted(1, 2, "CAPTURE_COMBO_2", true));

  // A turn keeps the memory; a new match forgets it.
  c.consume(turn(2));
  // Would give side 1 a revenge on side 2, were it not for the new match that follows.
  c.consume(capture(2, 4, 1));
  c.consume(typed({{"type", "MATCH_STARTED"}}));
  c.consume(turn(1));
  EXPECT_EQ(c.consume(capture(1, 9, 2)), counted(1, 1, ""));
}

TEST(CaptureChain, VoiceLines) {
  struct Case {
    int n;
    bool revenge;
    const char* after_max;
    const char* want;
  };
  // The fourth capture still has a line of its own, so after_max matters from the fifth on: SILENT
  // gives no line, and another value repeats the fourth.
  const Case cases[] = {
      {0, false, "REPEAT_MAX", ""},
      {-1, true, "REPEAT_MAX", ""},
      {1, false, "REPEAT_MAX", "CAPTURE"},
      {1, true, "REPEAT_MAX", "REVENGE"},
      {2, true, "REPEAT_MAX", "MULTI_CAPTURE_2"},  // revenge names only the first capture
      {3, false, "REPEAT_MAX", "MULTI_CAPTURE_3"},
      {4, false, "SILENT", "MULTI_CAPTURE_4"},
      {5, false, "REPEAT_MAX", "MULTI_CAPTURE_4"},
      {5, false, "SILENT", ""},
      {9, false, "anything", "MULTI_CAPTURE_4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CaptureChain::voice_line(c.n, c.revenge, c.after_max), c.want) << c.n << " " << c.after_max;
}

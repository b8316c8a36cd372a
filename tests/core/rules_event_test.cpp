#include <gtest/gtest.h>

#include "rules_fixture.h"

using namespace zbk;
using namespace zbk::testing;

TEST(RulesEvent, EveryTypeHasItsNameAndExactFields) {
  for (int i = 0; i < EVENT_TYPE_COUNT; ++i) {
    const auto t = static_cast<EventType>(i);
    EventType back;
    ASSERT_TRUE(RulesEvent::type_from_name(RulesEvent::type_name(t), &back));
    EXPECT_EQ(back, t);
    RulesEvent e;
    e.type = t;
    EXPECT_EQ(e.to_json().value("type").toString(), RulesEvent::type_name(t));
  }
  EventType none;
  EXPECT_FALSE(RulesEvent::type_from_name("move", &none));

  auto make = [](EventType t, auto&& fill) {
    RulesEvent e;
    e.type = t;
    e.arm = 1;
    fill(e);
    return e.to_json();
  };
  struct Case {
    QJsonObject got, want;
  };
  const Case cases[] = {
      {make(EventType::ROLL_RESULT,
            [](RulesEvent& e) {
              e.list = {6, 6};
              e.is_double = e.is_double_six = true;
            }),
       {{"type", "ROLL_RESULT"}, {"arm", 1}, {"values", QJsonArray{6, 6}}, {"double", true}, {"double_six", true}}},
      {make(EventType::BONUS,
            [](RulesEvent& e) {
              e.kind = "SIX_REROLL";
              e.dice = 1;
            }),
       {{"type", "BONUS"}, {"arm", 1}, {"kind", "SIX_REROLL"}, {"dice", 1}}},
      {make(EventType::TURN_STARTED, [](RulesEvent& e) { e.turn = 7; }),
       {{"type", "TURN_STARTED"}, {"arm", 1}, {"turn", 7}}},
      {make(EventType::PIECE_ENTERED, [](RulesEvent& e) { e.piece = 5; }),
       {{"type", "PIECE_ENTERED"}, {"arm", 1}, {"piece", 5}}},
      {make(EventType::RELEASE, [](RulesEvent& e) { e.piece = 5; }), {{"type", "RELEASE"}, {"arm", 1}, {"piece", 5}}},
      {make(EventType::HOME_ENTRY, [](RulesEvent& e) { e.piece = 5; }),
       {{"type", "HOME_ENTRY"}, {"arm", 1}, {"piece", 5}}},
      {make(EventType::FINISH,
            [](RulesEvent& e) {
              e.piece = 5;
              e.finished = 2;
            }),
       {{"type", "FINISH"}, {"arm", 1}, {"piece", 5}, {"finished", 2}}},
      {make(EventType::PLACEMENT, [](RulesEvent& e) { e.rank = 2; }), {{"type", "PLACEMENT"}, {"arm", 1}, {"rank", 2}}},
      {make(EventType::PLAYER_DONE, [](RulesEvent&) {}), {{"type", "PLAYER_DONE"}, {"arm", 1}}},
      {make(EventType::PLAYER_STATUS, [](RulesEvent& e) { e.connection = DISCONNECTED; }),
       {{"type", "PLAYER_STATUS"}, {"arm", 1}, {"connection", 2}, {"status", "DISCONNECTED"}}},
      {make(EventType::CAPTURE,
            [](RulesEvent& e) {
              e.piece = 9;
              e.owner = 2;
              e.by = 4;
              e.at = CellKey::track(33);
              e.streak = 2;
            }),
       {{"type", "CAPTURE"}, {"arm", 1}, {"piece", 9}, {"owner", 2}, {"by", 4}, {"at", "T33"}, {"streak", 2}}},
      {make(EventType::MOVE,
            [](RulesEvent& e) {
              e.piece = 4;
              e.move_kind = MoveType::MOVE;
              e.die = 0;
              e.value = 2;
              e.from = CellKey::home(1, 8);
              e.to = CellKey::home(1, 10);
              e.path = {CellKey::home(1, 9), CellKey::home(1, 10)};
            }),
       {{"type", "MOVE"},
        {"arm", 1},
        {"piece", 4},
        {"kind", "MOVE"},
        {"die", 0},
        {"value", 2},
        {"from", "H1_8"},
        {"path", QJsonArray{"H1_9", "H1_10"}},
        {"to", "H1_10"},
        {"route", ""},
        {"captures", QJsonArray{}},
        {"die2", -1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.want.value("type").toString().toStdString();
}

TEST(CellKey, TextOfEveryKind) {
  EXPECT_EQ(CellKey::track(-1).text(), "T79");
  EXPECT_EQ(CellKey::home(3, 10).text(), "H3_10");
  EXPECT_EQ(CellKey::home(0, 1).text(), "H0_1");
  EXPECT_EQ(CellKey::outside(2).text(), "OUT2");
  EXPECT_EQ(CellKey::prison(1).text(), "PRISON1");
  EXPECT_EQ(CellKey().text(), "");
  EXPECT_FALSE(CellKey().valid());
}

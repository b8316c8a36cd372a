/*
 * Checks that rules events and cell keys survive being written out and read back. Single events
 * are first compared with their exact JSON, then events with every member filled are round-tripped
 * as text. Finally whole matches are played with fixed seeds, and the events collected from them
 * must come back equal. The last two checks differ in strictness: filled events carry members
 * their type does not write, so only their text can match, whereas real events must match member
 * by member.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "core/json_util.h"
#include "core/match_manager.h"
#include "rules_fixture.h"

using namespace zbk;
using namespace zbk::testing;

TEST(RulesEvent, EveryTypeHasItsNameAndExactFields) {
  // Running over the numeric values up to EVENT_TYPE_COUNT brings a newly added type under the
  // check without changing the test.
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
  // Names are matched with their case, so the lowercase form is unknown.
  EXPECT_FALSE(RulesEvent::type_from_name("move", &none));

  // Builds an event for arm 1, lets the caller set the members its type uses, and returns the
  // JSON.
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
  // Whole objects are compared, so an extra key fails just like a missing one. A status is written
  // twice, as the number 2 and as the name DISCONNECTED.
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
              // A streak of 2 shows up in the JSON; the capture with 0 is tried in the round trip
              // further down.
              e.streak = 2;
            }),
       {{"type", "CAPTURE"}, {"arm", 1}, {"piece", 9}, {"owner", 2}, {"by", 4}, {"at", "T33"}, {"streak", 2}}},
      {make(EventType::MOVE,
            [](RulesEvent& e) {
              // No captures and no second die are set, yet an ordinary move still writes them, as
              // an empty array and -1.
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
  // Track numbers wrap, so -1 is the last of the 80 cells.
  EXPECT_EQ(CellKey::track(-1).text(), "T79");
  EXPECT_EQ(CellKey::home(3, 10).text(), "H3_10");
  EXPECT_EQ(CellKey::home(0, 1).text(), "H0_1");
  EXPECT_EQ(CellKey::outside(2).text(), "OUT2");
  EXPECT_EQ(CellKey::prison(1).text(), "PRISON1");
  EXPECT_EQ(CellKey().text(), "");
  EXPECT_FALSE(CellKey().valid());
}

TEST(CellKey, EveryPlaceReadsBackFromItsText) {
  // The loop relies on valid codes running from 0 without a gap, since it ends at the first
  // invalid one.
  for (int code = 0; CellKey{code}.valid(); ++code) EXPECT_EQ(CellKey::from_text(CellKey{code}.text()).code, code);
  // Most of these miss by one detail: T80 is one past the track, H4 one past the last arm, home
  // cells begin at 1, OUT lacks its arm, and case and trailing spaces matter.
  for (const char* text : {"", "T80", "H4_1", "H0_0", "OUT", "t1", "PRISON1 "})
    EXPECT_FALSE(CellKey::from_text(text).valid()) << text;
}

namespace {
// Every member set to something other than its default.
RulesEvent filled(EventType t, MoveType kind = MoveType::MOVE) {
  RulesEvent e;
  e.type = t;
  e.arm = 1;
  e.piece = 6;
  e.owner = 2;
  e.by = 5;
  e.first = 4;
  e.at = CellKey::track(33);
  e.move_kind = kind;
  e.die = 1;
  // Here 0 is a real die index; the unset value is -1.
  e.die2 = 0;
  e.value = 9;
  e.from = CellKey::home(1, 2);
  e.to = CellKey::home(1, 10);
  e.route = Route::LOOP;
  e.path = {CellKey::home(1, 3), CellKey::home(1, 10)};
  e.turn = 7;
  e.dice = 2;
  e.laps = 3;
  e.finished = 2;
  e.rank = 2;
  e.team = 1;
  e.steps = 20;
  e.winner = 3;
  e.connection = RECONNECTING;
  e.streak = 2;
  e.is_double = true;
  e.is_double_six = true;
  e.kind = "CAPTURE";
  e.reason = "timeout";
  e.list = {3, 1};
  return e;
}
}  // namespace

// What the match messages carry is read back once on the client: the text it
// writes again must be the very text that came in, for every type.
TEST(RulesEvent, EveryTypeReadsBackToTheSameText) {
  std::vector<RulesEvent> events;
  // Covers each type with an ordinary MOVE, then adds the other two move kinds and a capture
  // without a streak, whose fields can differ from that form.
  for (int i = 0; i < EVENT_TYPE_COUNT; ++i) events.push_back(filled(static_cast<EventType>(i)));
  events.push_back(filled(EventType::MOVE, MoveType::ENTER));
  events.push_back(filled(EventType::MOVE, MoveType::RELEASE));
  RulesEvent no_streak = filled(EventType::CAPTURE);
  no_streak.streak = 0;
  events.push_back(no_streak);
  for (const RulesEvent& e : events) {
    const QJsonObject sent = e.to_json();
    RulesEvent back;
    ASSERT_TRUE(RulesEvent::from_json(sent, &back)) << json::compact(sent).toStdString();
    // The texts are compared because filled() also sets members the type leaves out; these are
    // lost on the way, so the events themselves would differ.
    EXPECT_EQ(json::compact(back.to_json()), json::compact(sent));
  }
  // A type that is unknown or absent makes the read fail, and the target must then be left as it
  // was.
  RulesEvent untouched = filled(EventType::MOVE);
  EXPECT_FALSE(RulesEvent::from_json(QJsonObject{{"type", "NO_SUCH_EVENT"}, {"arm", 1}}, &untouched));
  EXPECT_FALSE(RulesEvent::from_json(QJsonObject{{"arm", 1}}, &untouched));
  EXPECT_EQ(untouched, filled(EventType::MOVE));
  // A member of the wrong kind keeps its default.
  RulesEvent odd;
  // A known type is enough for the read to succeed. The arm given as a string stays -1, the
  // numeric cell stays invalid and the unknown kind stays MOVE.
  ASSERT_TRUE(RulesEvent::from_json(QJsonObject{{"type", "MOVE"}, {"arm", "1"}, {"to", 5}, {"kind", "FLY"}}, &odd));
  EXPECT_EQ(odd.arm, -1);
  EXPECT_FALSE(odd.to.valid());
  EXPECT_EQ(odd.move_kind, MoveType::MOVE);
}

// The rules set no member their dictionary form leaves out: a match played
// here and one mirrored from the server animate from the same typed events.
TEST(RulesEvent, AMatchsEventsReadBackToTheEventsTheRulesMade) {
  struct Case {
    int players;
    bool team;
    bool world_loop;
  };
  // Gathers the types from all four matches, so that the check at the end can tell whether the
  // important ones occurred.
  std::set<EventType> seen;
  for (const Case& c : {Case{2, false, false}, Case{3, false, true}, Case{4, true, false}, Case{4, false, true}}) {
    RulesConfig cfg;
    cfg.team_mode = c.team;
    cfg.world_loop_enabled = c.world_loop;
    QJsonArray seats;
    for (int arm = 0; arm < c.players; ++arm) seats.append(QJsonObject{{"arm", arm}, {"name", QString::number(arm)}});
    MatchManager m;
    std::vector<RulesEvent> all;
    RulesEvents batch;
    // The dice seed depends only on the number of players, so each setup rolls the same sequence
    // on every run.
    m.setup(cfg, seats, std::make_unique<DiceManager>(40 + c.players, true), QString(), &batch);
    all.insert(all.end(), batch.begin(), batch.end());
    // Chooses among the legal moves. The generator is fixed by its seed, but the standard leaves
    // the distribution's algorithm open, so another library may play a different match.
    std::mt19937 pick(c.players);
    // The limit keeps a match that never ends from hanging the test; the is_over() check after the
    // loop then reports it.
    for (int step = 0; step < 6000 && !m.is_over(); ++step) {
      const int arm = m.state.current_arm();
      // Adds a connection change to the events without using up the step: the arm goes on to roll
      // or move as usual.
      if (step == 90) {
        m.set_connection(arm, RECONNECTING, &batch);
        all.insert(all.end(), batch.begin(), batch.end());
      }
      // Lets the current turn time out at steps 50, 147, 244 and so on, in place of a normal
      // action.
      if (step % 97 == 50) {
        m.timeout_current(&batch);
        all.insert(all.end(), batch.begin(), batch.end());
        continue;
      }
      // 400 is not one of the timeout steps, so the abandon cannot be skipped by the branch above,
      // provided the match lasts that long.
      if (c.players == 3 && step == 400) {
        m.abandon(arm, "left", &batch);
        all.insert(all.end(), batch.begin(), batch.end());
        continue;
      }
      MatchManager::Result r;
      if (m.state.phase == AWAIT_ROLL) {
        r = m.roll(arm);
      } else {
        const MoveList& moves = m.legal_moves();
        // A match waiting for a move must have one to offer. Stopping here also protects the index
        // below, where size() - 1 would wrap around for an empty list.
        ASSERT_FALSE(moves.empty());
        r = m.move(arm, moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(pick)].spec());
      }
      ASSERT_TRUE(r.ok) << r.error.toStdString();
      all.insert(all.end(), r.events.begin(), r.events.end());
    }
    EXPECT_TRUE(m.is_over());
    for (const RulesEvent& e : all) {
      seen.insert(e.type);
      RulesEvent back;
      ASSERT_TRUE(RulesEvent::from_json(e.to_json(), &back));
      // Compares every member, so a rule that sets something its JSON form omits fails here even
      // though the text would look right.
      EXPECT_EQ(back, e) << json::compact(e.to_json()).toStdString();
    }
  }
  // Without this check the matches could pass while never producing the events of interest.
  // TEAM_WIN, for one, depends on the team setup.
  for (const EventType t :
       {EventType::MATCH_STARTED, EventType::ROLL_RESULT, EventType::MOVE, EventType::CAPTURE, EventType::PLAYER_STATUS,
        EventType::TURN_SKIPPED, EventType::PLAYER_ABANDONED, EventType::TEAM_WIN, EventType::MATCH_END})
    EXPECT_TRUE(seen.count(t)) << RulesEvent::type_name(t).toStdString();
}

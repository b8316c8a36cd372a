/*
 * Drives the rules engine through hand-made positions and checks the legal moves it offers, the
 * events it returns and the state it leaves. A test lays out pieces with position() and put(),
 * picks a move through legal_moves() or find_move(), and lets apply_move() change the GameState
 * and report what happened. Piece ids run four to an arm, so arm 1 owns 4 to 7. Progress is
 * counted from an arm's own start cell; the starts lie 20 cells apart on a track of 80, so the
 * same cell has a different progress for each arm.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "rules_fixture.h"

using namespace zbk;
using namespace zbk::testing;

namespace {
// Built on the first call and reused by later ones; the match itself is passed in as a GameState.
RulesEngine& engine() {
  static RulesEngine e;
  return e;
}

// Applies the first legal move the request names, failing the test when there is none.
RulesEvents play(GameState& s, const QJsonObject& spec) {
  MoveSpec ms;
  EXPECT_TRUE(MoveSpec::from_json(spec, &ms));
  const auto m = engine().find_move(s, ms);
  // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is only recorded
  // here and the check below keeps the empty optional from being dereferenced.
  EXPECT_TRUE(m.has_value()) << QJsonDocument(spec).toJson().toStdString();
  if (!m) return {};
  return engine().apply_move(s, *m);
}

// Applies a roll that must be accepted. The number of values has to match what the state expects,
// which drops to one after a bonus.
RulesEvents roll(GameState& s, const std::vector<int>& values) {
  RulesEvents ev;
  EXPECT_TRUE(engine().apply_roll(s, values, &ev));
  return ev;
}
}  // namespace

TEST(RulesEngine, DoubleFirstEntryBatch) {
  GameState s = GameState::create(config_with(), {0, 2});
  RulesEvents ev;
  engine().start_match(s, &ev);
  EXPECT_EQ(types(ev), (QStringList{"MATCH_STARTED", "TURN_STARTED"}));
  EXPECT_EQ(ev[0].to_json(), (QJsonObject{{"type", "MATCH_STARTED"}, {"arms", QJsonArray{0, 2}}}));

  // The 6 earns another roll of a single die, so the move phase begins only after the second call,
  // with dice 6, 3 and 3 as d0, d1 and d2.
  EXPECT_EQ(types(roll(s, {6, 3})), (QStringList{"ROLL_RESULT", "BONUS"}));
  EXPECT_EQ(s.roll_size, 1);
  EXPECT_EQ(types(roll(s, {3})), QStringList{"ROLL_RESULT"});
  ASSERT_EQ(s.phase, AWAIT_MOVE);

  // With all four pieces outside, neither 3 can move anything; the 6 is the only playable die. It
  // is the arm's first entry, so each choice brings in a second piece too.
  const MoveList moves = engine().legal_moves(s);
  EXPECT_EQ(describe(moves), (QStringList{"ENTER p0 d0", "ENTER p1 d0", "ENTER p2 d0", "ENTER p3 d0"}));
  for (const LegalMove& m : moves) EXPECT_TRUE(m.double_entry);
  EXPECT_EQ(moves[0].to_json(), (QJsonObject{{"type", "ENTER"},
                                             {"piece", 0},
                                             {"die", 0},
                                             {"value", 6},
                                             {"route", ""},
                                             {"from", "OUT0"},
                                             {"path", QJsonArray{"T0"}},
                                             {"to", "T0"},
                                             {"captures", QJsonArray{}},
                                             {"imprisons", QJsonArray{}},
                                             {"finishes", false},
                                             {"crosses_block", false},
                                             {"enters_home", false},
                                             {"loops", false},
                                             {"double", true}}));

  // One move enters two pieces. The first piece's MOVE and PIECE_ENTERED come before DOUBLE_ENTRY,
  // the companion's pair follows, and the block is reported once both stand on T0.
  ev = engine().apply_move(s, moves[0]);
  EXPECT_EQ(types(ev),
            (QStringList{"MOVE", "PIECE_ENTERED", "DOUBLE_ENTRY", "MOVE", "PIECE_ENTERED", "BLOCK_CREATED"}));
  EXPECT_EQ(ev[0].to_json(), (QJsonObject{{"type", "MOVE"},
                                          {"arm", 0},
                                          {"piece", 0},
                                          {"kind", "ENTER"},
                                          {"die", 0},
                                          {"value", 6},
                                          {"from", "OUT0"},
                                          {"path", QJsonArray{"T0"}},
                                          {"to", "T0"},
                                          {"route", ""}}));
  EXPECT_EQ(ev[2].to_json(), (QJsonObject{{"type", "DOUBLE_ENTRY"}, {"arm", 0}, {"piece", 1}, {"first", 0}}));
  // The companion enters without spending a die, hence the -1.
  EXPECT_EQ(ev[3].to_json().value("die").toInt(), -1);
  EXPECT_EQ(ev[3].to_json().value("path").toArray(), QJsonArray{"T0"});
  EXPECT_EQ(ev[5].to_json(), (QJsonObject{{"type", "BLOCK_CREATED"}, {"arm", 0}, {"at", "T0"}}));
  EXPECT_GT(s.piece(0)->arrived, s.piece(1)->arrived);  // the first piece is stamped again last
  EXPECT_EQ(s.entered_arms, std::vector<int>{0});
  // The 6 is spent, so each 3 can now move either entered piece. Moves are listed by die first and
  // then by piece.
  EXPECT_EQ(describe(engine().legal_moves(s)), (QStringList{"MOVE p0 d1", "MOVE p1 d1", "MOVE p0 d2", "MOVE p1 d2"}));
}

TEST(RulesEngine, EntryOntoOccupiedStartImprisonsInOrder) {
  GameState s = position(config_with(), {0, 1}, 0, {6});
  // Arm 1 starts on T20, so progress 60 is 20 + 60 = 80, which wraps to T0. The last argument is
  // what separates the two in the layout: piece 5 gets the lower value and is the one taken.
  put(s, 4, 60, 2);  // two of arm 1 on T0
  put(s, 5, 60, 1);
  for (const int id : {1, 2, 3}) put(s, id, 30 + id);
  const RulesEvents ev = play(s, {{"piece", 0}});
  // The prisoner is reported before the entering piece. Only the first three events are compared,
  // so whatever follows in the batch does not matter here.
  EXPECT_EQ(types(ev).mid(0, 3), (QStringList{"MOVE", "PRISON", "PIECE_ENTERED"}));
  EXPECT_EQ(ev[1].to_json(), (QJsonObject{{"type", "PRISON"}, {"arm", 0}, {"piece", 5}, {"owner", 1}, {"at", "T0"}}));
  EXPECT_EQ(s.piece(5)->state, PRISONER);
  EXPECT_EQ(s.piece(5)->captor, 0);
  // A prisoner's place is named after the captor's arm, not the owner's: piece 5 belongs to arm 1
  // but sits in PRISON0.
  EXPECT_EQ(s.location_key(*s.piece(5)), "PRISON0");
}

TEST(RulesEngine, BlockMustOpenOnSix) {
  for (const bool must_open : {true, false}) {
    GameState s =
        position(config_with([&](RulesConfig& r) { r.block_must_open_on_six = must_open; }), {0, 1}, 0, {6, 2, 1});
    // Pieces 0 and 1 together on T0 form the own block. When it must open, the 6 may only be
    // played by one of these two, and the 2 and the 1 are withheld as well; otherwise piece 2 and
    // all three dice are available.
    put(s, 0, 0);
    put(s, 1, 0);
    put(s, 2, 30);  // piece 3 waits in the base: its entry is refused by the own block
    const QStringList got = describe(engine().legal_moves(s));
    if (must_open) {
      EXPECT_EQ(got, (QStringList{"MOVE p0 d0", "MOVE p1 d0"}));
    } else {
      EXPECT_EQ(got, (QStringList{"MOVE p0 d0", "MOVE p1 d0", "MOVE p2 d0", "MOVE p0 d1", "MOVE p1 d1", "MOVE p2 d1",
                                  "MOVE p0 d2", "MOVE p1 d2", "MOVE p2 d2"}));
    }
  }
}

TEST(RulesEngine, ForcedSixVariants) {
  // base_piece tells whether piece 0 stays outside or is placed on the track. The other flags are
  // copied into the rules, and forced comes last with a default so that a single row has to spell
  // it out.
  struct Case {
    const char* name;
    bool base_piece;
    bool six_first, release_without_entry;
    QStringList want;
    bool forced = true;
  };
  // With six_first only the entry and the release are offered. Without it the smaller dice stay
  // playable, but the 6 is still reserved: p2 may use d1 and d2, not d0. When nothing can enter
  // and the release is not forced, RELEASE is just one option among the ordinary moves.
  const Case cases[] = {
      {"base and prison", true, true, true, {"ENTER p0 d0", "RELEASE p1 d0"}},
      {"nothing forced",
       true,
       true,
       true,
       {"ENTER p0 d0", "RELEASE p1 d0", "MOVE p2 d0", "MOVE p3 d0", "MOVE p2 d1", "MOVE p3 d1", "MOVE p2 d2",
        "MOVE p3 d2"},
       false},
      {"base and prison, others too",
       true,
       false,
       true,
       {"ENTER p0 d0", "RELEASE p1 d0", "MOVE p2 d1", "MOVE p3 d1", "MOVE p2 d2", "MOVE p3 d2"}},
      {"prison only", false, true, true, {"RELEASE p1 d0"}},
      {"prison only, release not forced",
       false,
       true,
       false,
       {"RELEASE p1 d0", "MOVE p0 d0", "MOVE p2 d0", "MOVE p3 d0", "MOVE p0 d1", "MOVE p2 d1", "MOVE p3 d1",
        "MOVE p0 d2", "MOVE p2 d2", "MOVE p3 d2"}},
  };
  for (const Case& c : cases) {
    GameState s = position(config_with([&](RulesConfig& r) {
                             r.forced_six_entry = c.forced;
                             r.forced_six_first = c.six_first;
                             r.release_forced_when_no_entry = c.release_without_entry;
                           }),
                           {0, 1}, 0, {6, 4, 1});
    if (!c.base_piece) put(s, 0, 50);
    // A prisoner needs both fields: the state says that it is held, the captor says where.
    s.piece(1)->state = PRISONER;
    s.piece(1)->captor = 1;
    put(s, 2, 30);
    put(s, 3, 40);
    // Arm 1's pieces stand on T64 to T67, beyond the reach of arm 0's pieces, so they cannot
    // affect the list.
    for (const int id : {4, 5, 6, 7}) put(s, id, 40 + id);
    EXPECT_EQ(describe(engine().legal_moves(s)), c.want) << c.name;
  }
  // The release move and its events.
  GameState s = position(config_with(), {0, 1}, 0, {6});
  s.piece(1)->state = PRISONER;
  s.piece(1)->captor = 1;
  for (const int id : {0, 2, 3}) put(s, id, 30 + id);
  // Nothing can enter, so the release is forced and heads the list.
  const LegalMove m = engine().legal_moves(s).front();
  EXPECT_EQ(m.from.text(), "PRISON1");
  // A release leads back to the arm's base, not onto the start cell, so the piece ends up OUTSIDE.
  EXPECT_EQ(m.to_json().value("path").toArray(), QJsonArray{"OUT0"});
  const RulesEvents ev = engine().apply_move(s, m);
  EXPECT_EQ(types(ev).mid(0, 2), (QStringList{"MOVE", "RELEASE"}));
  EXPECT_EQ(s.piece(1)->state, OUTSIDE);
}

TEST(RulesEngine, TwelveStepMoveCrossesABlock) {
  GameState s = position(config_with(), {0, 1}, 0, {6, 6});
  // No roll is applied here, so the test marks the two sixes as a double itself.
  s.roll_is_double = s.roll_is_double_six = true;
  put(s, 0, 15);  // arm 1's block is 5 cells ahead
  put(s, 4, 0);
  put(s, 5, 0);
  put(s, 1, 40);
  put(s, 2, 50);
  put(s, 3, 60);
  const MoveList moves = engine().legal_moves(s);
  // A single 6 would take piece 0 from 15 to 21, across the block on T20, so p0 appears with
  // neither die alone. Both dice played together carry it to 27.
  EXPECT_EQ(describe(moves), (QStringList{"MOVE p1 d0", "MOVE p2 d0", "MOVE p3 d0", "MOVE p1 d1", "MOVE p2 d1",
                                          "MOVE p3 d1", "MOVE p0 d0+1"}));
  EXPECT_EQ(moves.back().value, 12);
  EXPECT_EQ(moves.back().to_json().value("die2").toInt(), 1);
  EXPECT_FALSE(moves.front().to_json().contains("die2"));

  // A request without die2 never names the 12-step move.
  MoveSpec spec;
  spec.piece = 0;
  EXPECT_FALSE(engine().find_move(s, spec));
  // Even the exact total of 12 is not enough; the second die has to be named.
  spec.has_value = true;
  spec.value = 12;
  EXPECT_FALSE(engine().find_move(s, spec));
  spec.die2 = 1;
  ASSERT_TRUE(engine().find_move(s, spec));

  const RulesEvents ev = engine().apply_move(s, *engine().find_move(s, spec));
  EXPECT_EQ(types(ev).mid(0, 2), (QStringList{"MOVE", "BLOCK_CROSSED"}));
  EXPECT_EQ(ev[0].to_json().value("die2").toInt(), 1);
  // The path holds every cell from T16 to T27, so the crossed block on T20 is among them.
  EXPECT_EQ(ev[0].to_json().value("path").toArray().size(), 12);
  EXPECT_EQ(ev[1].to_json(),
            (QJsonObject{{"type", "BLOCK_CROSSED"}, {"arm", 0}, {"piece", 0}, {"at", "T20"}, {"owner", 1}}));
  EXPECT_EQ(s.piece(0)->progress, 27);
  // The joined move spends both dice at once.
  EXPECT_TRUE(s.dice[0].used && s.dice[1].used);
}

TEST(RulesEngine, StepBonusesForCapturesAndFinishes) {
  struct Case {
    const char* name;
    bool teams;
    int victim;  // piece standing on T13
    int victim_progress;
    bool expect_bonus;
  };
  // All three victims stand on T13: 20 + 73, 40 + 53 and 60 + 33 each make 93, less 80. In team
  // mode arms 0 and 2 are partners, and arm 3 is an opponent.
  const Case cases[] = {
      {"opponent", false, 4, 73, true}, {"team partner", true, 8, 53, false}, {"team opponent", true, 12, 33, true}};
  for (const Case& c : cases) {
    GameState s = position(config_with([&](RulesConfig& r) { r.team_mode = c.teams; }), {0, 1, 2, 3}, 0, {3});
    // The 3 takes piece 0 from 10 to T13.
    put(s, 0, 10);
    put(s, c.victim, c.victim_progress);
    for (const int id : {1, 2, 3}) put(s, id, 40 + id);
    const RulesEvents ev = play(s, {{"piece", 0}});
    // A partner's piece is sent out like any other; what the capture lacks is the bonus.
    ASSERT_EQ(s.piece(c.victim)->state, OUTSIDE) << c.name;
    const RulesEvent* capture = first_of(ev, EventType::CAPTURE);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(
        capture->to_json(),
        (QJsonObject{
            {"type", "CAPTURE"}, {"arm", 0}, {"piece", c.victim}, {"owner", c.victim / 4}, {"by", 0}, {"at", "T13"}}));
    EXPECT_EQ(ev[0].to_json().value("captures").toArray(), QJsonArray{c.victim});
    const RulesEvent* bonus = first_of(ev, EventType::STEP_BONUS);
    EXPECT_EQ(bonus != nullptr, c.expect_bonus) << c.name;
    if (bonus) {
      EXPECT_EQ(bonus->to_json(),
                (QJsonObject{{"type", "STEP_BONUS"}, {"arm", 0}, {"kind", "CAPTURE"}, {"steps", 20}, {"die", 1}}));
      // The bonus is added to the dice as an unused entry. The rolled 3 is die 0, so the bonus
      // becomes die 1.
      EXPECT_EQ(s.dice.back(), (DieRecord{20, false, true, false}));
      EXPECT_EQ(s.phase, AWAIT_MOVE);  // the bonus die is played next
    }
  }

  // A finish earns 10 unless it was the arm's last piece.
  for (const bool last : {false, true}) {
    // With three arms the match needs two placements, so arm 0 bringing its last piece home does
    // not settle it.
    GameState s = position(config_with(), {0, 1, 2}, 0, {2});
    // Home cell 8 plus the 2 reaches cell 10, the end of the home path.
    put_home(s, 0, 8);
    for (const int id : {1, 2, 3}) {
      if (last)
        put_home(s, id, 10);
      else
        put(s, id, 40 + id);
    }
    const RulesEvents ev = play(s, {{"piece", 0}});
    EXPECT_EQ(s.piece(0)->state, FINISHED);
    EXPECT_EQ(first_of(ev, EventType::FINISH)->finished, last ? 4 : 1);
    // With all four pieces finished, none is left to walk the bonus steps.
    EXPECT_EQ(first_of(ev, EventType::STEP_BONUS) != nullptr, !last);
    if (!last) {
      EXPECT_EQ(s.dice.back().value, 10);
    }
  }
}

TEST(RulesEngine, PassingAStartCellCostsTheDoubleEntry) {
  struct Case {
    int from, value;
    bool passes;
  };
  // Arm 1 starts on T20. From 17, a 5 goes over it and a 3 lands on it, and both count as passing;
  // a 2 stops at T19. A piece already on T20 that moves on does not pass it.
  const Case cases[] = {{17, 5, true}, {17, 3, true}, {17, 2, false}, {20, 3, false}};
  for (const Case& c : cases) {
    GameState s = position(config_with(), {0, 1}, 0, {c.value});
    // Arm 0 is marked as entered. Arm 1 is not, so its double entry is still open, which the check
    // before the move confirms.
    s.entered_arms = {0};
    put(s, 0, c.from);
    for (const int id : {1, 2, 3}) put(s, id, 40 + id);
    EXPECT_TRUE(s.double_entry_due(1));
    const RulesEvents ev = play(s, {{"piece", 0}});
    const RulesEvent* passed = first_of(ev, EventType::START_PASSED);
    EXPECT_EQ(passed != nullptr, c.passes) << c.from << "+" << c.value;
    if (passed) {
      EXPECT_EQ(passed->to_json(), (QJsonObject{{"type", "START_PASSED"}, {"arm", 0}, {"owner", 1}}));
    }
    // The right is lost by the passing alone, even though arm 1 has not moved at all.
    EXPECT_EQ(s.double_entry_due(1), !c.passes);
  }
}

TEST(RulesEngine, WorldLoopAndHomeEntryEvents) {
  GameState s = position(config_with(), {0, 1}, 0, {4, 3});
  // An arm turns off to its home path after progress 75. From 73 a 4 therefore either loops on to
  // 77 or takes two steps to 75 and two more to home cell 2.
  put(s, 0, 73);
  for (const int id : {1, 2, 3}) put(s, id, 40 + id);
  RulesEvents ev = play(s, {{"piece", 0}, {"die", 0}, {"route", "LOOP"}});
  EXPECT_EQ(types(ev).mid(0, 2), (QStringList{"MOVE", "WORLD_LOOP"}));
  EXPECT_EQ(ev[1].to_json(), (QJsonObject{{"type", "WORLD_LOOP"}, {"arm", 0}, {"piece", 0}, {"laps", 1}}));
  EXPECT_EQ(ev[0].to_json().value("route").toString(), "LOOP");
  EXPECT_EQ(s.piece(0)->progress, 77);

  // The first move changed s, so the other route starts from a fresh copy of the same position.
  GameState h = position(config_with(), {0, 1}, 0, {4, 3});
  put(h, 0, 73);
  for (const int id : {1, 2, 3}) put(h, id, 40 + id);
  ev = play(h, {{"piece", 0}, {"die", 0}});  // no route: entering home
  EXPECT_EQ(types(ev).mid(0, 2), (QStringList{"MOVE", "HOME_ENTRY"}));
  EXPECT_EQ(h.piece(0)->state, HOME_PATH);
  EXPECT_EQ(h.piece(0)->home_index, 2);
  EXPECT_EQ(h.piece(0)->progress, 73);  // unchanged when entering the home path
  EXPECT_EQ(h.location_key(*h.piece(0)), "H0_2");
}

TEST(RulesEngine, FindMovePrefersEnterForAnUnnamedRoute) {
  GameState s = position(config_with(), {0, 1}, 1, {2, 3});
  // At 75 the piece is on the last cell before its home path, so both dice offer both routes and
  // the request has to decide.
  put(s, 5, 75);
  for (const int id : {4, 6, 7}) put(s, id, 30 + id);
  // Turns a request into the text of the move found. "bad spec" means the request could not be
  // read; "none" means it was read but matches no legal move.
  auto find = [&](const QJsonObject& o) -> QString {
    MoveSpec spec;
    if (!MoveSpec::from_json(o, &spec)) return "bad spec";
    const auto m = engine().find_move(s, spec);
    if (!m) return "none";
    return describe({*m}).front();
  };
  EXPECT_EQ(find({{"piece", 5}}), "MOVE p5 d0 ENTER");
  EXPECT_EQ(find({{"piece", 5}, {"route", ""}}), "MOVE p5 d0 ENTER");
  EXPECT_EQ(find({{"piece", 5}, {"route", "LOOP"}}), "MOVE p5 d0 LOOP");
  EXPECT_EQ(find({{"piece", 5}, {"die", 1}, {"route", "LOOP"}}), "MOVE p5 d1 LOOP");
  // The value alone selects the die: 3 is d1.
  EXPECT_EQ(find({{"piece", 5}, {"value", 3}}), "MOVE p5 d1 ENTER");
  // A die of -1 leaves the choice open, and the value and target narrow it down: three steps past
  // 75 is H1_3.
  EXPECT_EQ(find({{"piece", 5}, {"die", -1}, {"value", 3}, {"target", "H1_3"}}), "MOVE p5 d1 ENTER");
  // As a type, ENTER means bringing in a piece from the base, which is not the route of the same
  // name.
  EXPECT_EQ(find({{"piece", 5}, {"type", "ENTER"}}), "none");
  // Piece 1 belongs to arm 0, and it is arm 1's turn.
  EXPECT_EQ(find({{"piece", 1}}), "none");
  // An unknown route makes the whole request unreadable, and so does a missing piece.
  EXPECT_EQ(find({{"piece", 5}, {"route", "SIDEWAYS"}}), "bad spec");
  EXPECT_EQ(find({{"die", 0}}), "bad spec");
}

TEST(RulesEngine, NoLegalMovesOutsideTheMovePhase) {
  GameState s = position(config_with(), {0, 1}, 0, {6});
  // The unused 6 stays in the state, so the empty move list is due to the phase and not to a lack
  // of dice.
  s.phase = AWAIT_ROLL;
  EXPECT_TRUE(engine().legal_moves(s).empty());
  EXPECT_TRUE(engine().can_roll(s, 0));
  EXPECT_FALSE(engine().can_roll(s, 1));
  EXPECT_FALSE(engine().apply_roll(s, {6}, nullptr));  // wrong number of dice: nothing changes
  EXPECT_TRUE(s.dice.size() == 1 && !s.dice[0].used);
}

TEST(RulesEngine, SharedBoardServesMatchesWithDifferentCapacities) {
  auto board = std::make_shared<BoardDefinition>();
  // Two engines share one board object while their matches follow different rules.
  RulesEngine a(board), b(board);
  // Match A: safe cells hold 3, so a third piece may land on T10.
  GameState sa = position(config_with([](RulesConfig& r) { r.ficha_capacity = 3; }), {0, 1, 2}, 0, {4});
  GameState sb = position(config_with(), {0, 1, 2}, 0, {4});
  for (GameState* s : {&sa, &sb}) {
    // The 4 would take piece 0 to T10, where two opponents already stand: 20 + 70 and 40 + 50 both
    // wrap to 10.
    put(*s, 0, 6);
    put(*s, 4, 70);
    put(*s, 8, 50);
    for (const int id : {1, 2, 3}) put(*s, id, 40 + id);
  }
  // There is only one die, so any move of piece 0 has to end on T10.
  auto lands_on_ficha = [](const MoveList& l) {
    return std::any_of(l.begin(), l.end(), [](const LegalMove& m) { return m.piece == 0; });
  };
  EXPECT_TRUE(lands_on_ficha(a.legal_moves(sa)));
  EXPECT_FALSE(lands_on_ficha(b.legal_moves(sb)));
  // Asked again after the other engine has worked on the same board: the default capacity used
  // there must not carry over to match A.
  EXPECT_TRUE(lands_on_ficha(a.legal_moves(sa)));
}

/*
 * Exercises dice, route choice, walking, landing and base entry as separate steps of a turn. A
 * route and a die value feed MovementResolver::walk, whose result goes to
 * CaptureManager::resolve_landing; entry from the base goes through PrisonManager::entry_check
 * instead. Progress counts from an arm's own start, and the ring cell is (20 * arm + progress) mod
 * 80, so arm 1 at progress 3 stands on T23. An arm turns off to its ten home cells after progress
 * 75. Most tests are tables of cases, each building a new GameState.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>

#include "core/capture_manager.h"
#include "core/dice_manager.h"
#include "core/movement_resolver.h"
#include "core/prison_manager.h"
#include "core/world_loop_manager.h"
#include "rules_fixture.h"

using namespace zbk;
using namespace zbk::testing;

namespace {
QStringList keys(const std::vector<CellKey>& path) {
  QStringList out;
  for (const CellKey& k : path) out << k.text();
  return out;
}
}  // namespace

TEST(Dice, ForcedValuesClampAndWait) {
  DiceManager d(5);
  // Forced values are pulled into 1 to 6, so 0 becomes 1 and 9 becomes 6.
  d.force({0, 9});
  EXPECT_EQ(d.roll(2), (std::vector<int>{1, 6}));
  // Three values are queued and a roll of two takes the first two; the 3 stays queued for the next
  // roll.
  d.force({6, 6, 3});
  EXPECT_EQ(d.roll(2), (std::vector<int>{6, 6}));
  EXPECT_EQ(d.forced().size(), 1u);
  EXPECT_EQ(d.roll(1), (std::vector<int>{3}));
}

TEST(Dice, CompetitiveRefusesForcedValues) {
  DiceManager d(5, false);
  // With the second constructor argument false the queue stays empty, so the 1200 values rolled
  // below are random and should show all six faces.
  d.force({1, 1, 1, 1, 1, 1, 1, 1});
  EXPECT_TRUE(d.forced().empty());
  std::set<int> seen;
  for (int i = 0; i < 600; ++i)
    for (const int v : d.roll(2)) {
      ASSERT_GE(v, 1);
      ASSERT_LE(v, 6);
      seen.insert(v);
    }
  EXPECT_EQ(seen.size(), 6u);
}

TEST(Dice, SeededSequenceRestoresFromText) {
  DiceManager a(-1234567890123LL);
  // Rolling first moves the state away from the seed's starting point, so restoring must bring
  // back the position in the sequence and not just the seed.
  a.roll(7);
  const QString seed = a.seed_text(), state = a.state_text();
  EXPECT_EQ(seed, "-1234567890123");
  const std::vector<int> next = a.roll(50);

  // b starts from another seed, so equal rolls can only come from the restored texts.
  DiceManager b(99);
  ASSERT_TRUE(b.set_seed_text(seed));
  ASSERT_TRUE(b.set_state_text(state));
  EXPECT_EQ(b.roll(50), next);
  // Malformed text is refused through the return value.
  EXPECT_FALSE(b.set_state_text("12x"));

  // Two fresh crypto-seeded managers differ; every face comes up.
  DiceManager c, e;
  EXPECT_NE(c.seed_text(), e.seed_text());
  // Faces index the vector directly, so slot 0 stays unused. Each face is expected about 1000
  // times in 6000 rolls, and the fixed seed makes the counts repeatable.
  std::vector<int> counts(7, 0);
  for (const int v : DiceManager(42).roll(6000)) ++counts[v];
  for (int f = 1; f <= 6; ++f) EXPECT_GT(counts[f], 850) << f;
}

TEST(Routes, OptionsAtTheHomeEntry) {
  auto cfg = config_with();
  PieceData p;
  p.state = ACTIVE;
  struct Case {
    int progress, value;
    bool loop;
    std::vector<Route> want;
  };
  // The choice arises when a move goes past progress 75, the last ring cell before home. 70+5
  // stops on it and has no choice, 70+6 goes beyond it and has two. A piece at 76 has already
  // passed, and its next chance comes a lap later at 75+80 = 155. With the loop switched off,
  // ENTER is the only route left.
  const Case cases[] = {
      {75, 1, true, {Route::ENTER, Route::LOOP}},
      {75, 6, true, {Route::ENTER, Route::LOOP}},
      {70, 5, true, {Route::NONE}},
      {70, 6, true, {Route::ENTER, Route::LOOP}},
      {70, 6, false, {Route::ENTER}},
      {155, 3, true, {Route::ENTER, Route::LOOP}},
      {76, 6, true, {Route::NONE}},
  };
  for (const Case& c : cases) {
    p.progress = c.progress;
    cfg->world_loop_enabled = c.loop;
    const RouteList r = WorldLoopManager::route_options(p, c.value, *cfg);
    EXPECT_EQ(std::vector<Route>(r.begin(), r.end()), c.want) << c.progress << "+" << c.value;
  }
  // A piece already on the home path has no route to choose, whatever the value.
  p.state = HOME_PATH;
  EXPECT_EQ(WorldLoopManager::route_options(p, 6, *cfg)[0], Route::NONE);
  p.state = ACTIVE;
  p.progress = 155;
  EXPECT_TRUE(WorldLoopManager::at_decision_point(p));
}

TEST(Walk, TrackHomeAndLoopTable) {
  struct Case {
    bool exact;
    bool on_home;
    int start;  // progress, or home index when on_home
    int value;
    Route route;
    bool ok;
    QString reason;
    QStringList path;
    int progress, home_index;
    bool finishes, enters_home, loops;
  };
  // From 73 a value of 5 uses two steps to reach T75 and spends three more on H0_1 to H0_3, so
  // progress stays 75 and the home index becomes 3. LOOP spends the same steps on the ring and
  // ends at 78. Progress keeps counting past a lap, so 79+2 gives 81 on T1. From home cell 8 a 3
  // would need cell 11: it is refused when exact rolls are required, otherwise the piece stops on
  // cell 10 and finishes.
  const Case cases[] = {
      {true, false, 73, 5, Route::ENTER, true, "", {"T74", "T75", "H0_1", "H0_2", "H0_3"}, 75, 3, false, true, false},
      {true, false, 73, 5, Route::LOOP, true, "", {"T74", "T75", "T76", "T77", "T78"}, 78, 0, false, false, true},
      {true, false, 70, 5, Route::NONE, true, "", {"T71", "T72", "T73", "T74", "T75"}, 75, 0, false, false, false},
      {true, false, 79, 2, Route::NONE, true, "", {"T0", "T1"}, 81, 0, false, false, false},
      {true, true, 8, 2, Route::NONE, true, "", {"H0_9", "H0_10"}, 0, 10, true, false, false},
      {true, true, 8, 3, Route::NONE, false, "exact_roll_required", {}, 0, 0, false, false, false},
      {false, true, 8, 3, Route::NONE, true, "", {"H0_9", "H0_10"}, 0, 10, true, false, false},
      {true,
       false,
       75,
       10,
       Route::ENTER,
       true,
       "",
       {"H0_1", "H0_2", "H0_3", "H0_4", "H0_5", "H0_6", "H0_7", "H0_8", "H0_9", "H0_10"},
       75,
       10,
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    GameState s = position(config_with([&](RulesConfig& r) { r.require_exact_home_roll = c.exact; }), {0, 1}, 0, {});
    if (c.on_home)
      put_home(s, 0, c.start);
    else
      put(s, 0, c.start);
    // The walk fills this with the cells stepped on, without the starting cell; a refused walk
    // leaves it empty.
    std::vector<CellKey> path;
    const WalkResult w = MovementResolver::walk(s, *s.piece(0), c.value, c.route, false, &path);
    const std::string at = std::to_string(c.start) + "+" + std::to_string(c.value);
    EXPECT_EQ(w.ok, c.ok) << at;
    EXPECT_EQ(WalkResult::reason_name(w.reason), c.reason) << at;
    EXPECT_EQ(keys(path), c.path) << at;
    // For a refused walk only the verdict, the reason and the path are compared; the other columns
    // are placeholders.
    if (!c.ok) continue;
    // Rows that start on the home path hold no expected progress, so it is compared just for ring
    // starts.
    if (!c.on_home) {
      EXPECT_EQ(w.progress, c.progress) << at;
    }
    EXPECT_EQ(w.home_index, c.home_index) << at;
    EXPECT_EQ(w.finishes, c.finishes) << at;
    EXPECT_EQ(w.enters_home, c.enters_home) << at;
    EXPECT_EQ(w.loops, c.loops) << at;

    // The path a legal move traces without the state is the walk's own.
    LegalMove m;
    m.owner = 0;
    m.value = c.value;
    m.route = c.route;
    // The move must carry where the piece stood before the walk, because path() is given no state
    // to look it up in.
    m.from_home = c.on_home;
    m.from_progress = s.piece(0)->progress;
    m.from_home_index = s.piece(0)->home_index;
    EXPECT_EQ(keys(m.path()), c.path) << at;
  }
  // No piece has been placed, so piece 0 is still in the base and cannot walk.
  GameState s = position(config_with(), {0, 1}, 0, {});
  EXPECT_EQ(WalkResult::reason_name(MovementResolver::walk(s, *s.piece(0), 3, Route::NONE, false).reason),
            "not_on_board");
}

TEST(Walk, StartBlocksStopAllButTheFullTwelve) {
  struct Case {
    bool full_twelve, needs_double_six, block_enabled, double_six;
    int value;
    bool ok;
  };
  // Arm 1's block stands on T20; arm 0's piece walks from progress 15.
  const Case cases[] = {
      {true, true, true, true, 6, false},  {true, true, true, true, 12, true},   {true, true, true, false, 12, false},
      {false, true, true, true, 6, true},  {false, true, true, false, 6, false}, {true, false, true, true, 12, false},
      {true, true, false, false, 6, true}, {true, true, true, false, 5, true},  // ends on the block: landing decides
  };
  for (const Case& c : cases) {
    GameState s = position(config_with([&](RulesConfig& r) {
                             r.block_cross_requires_full_twelve = c.full_twelve;
                             r.block_cross_requires_double_six = c.needs_double_six;
                             r.start_block_enabled = c.block_enabled;
                           }),
                           {0, 1}, 0, {});
    put(s, 0, 15);
    // Pieces 4 and 5 belong to arm 1, and progress 0 is its start cell T20. Two pieces there form
    // the block.
    put(s, 4, 0);
    put(s, 5, 0);
    EXPECT_EQ(MovementResolver::has_block(s, 1), c.block_enabled);
    const WalkResult w = MovementResolver::walk(s, *s.piece(0), c.value, Route::NONE, c.double_six);
    EXPECT_EQ(w.ok, c.ok) << c.value << " twelve=" << c.full_twelve << " d6=" << c.double_six;
    if (w.ok && w.crosses_block) {
      // The block is reported as a ring cell, not as arm 0's progress.
      EXPECT_EQ(w.block_at, 20);
    }
    if (!w.ok) {
      EXPECT_EQ(WalkResult::reason_name(w.reason), "blocked");
    }
  }
  // The own start cell never blocks its owner.
  GameState s = position(config_with(), {0, 1}, 0, {});
  // 78+4 passes progress 80, which is arm 0's start cell T0 one lap on, where its own pieces 1 and
  // 2 stand.
  put(s, 0, 78);
  put(s, 1, 80);
  put(s, 2, 80);
  EXPECT_TRUE(MovementResolver::walk(s, *s.piece(0), 4, Route::NONE, false).ok);
  // The second argument is the ring cell and the third is the arm asking, so the same pair blocks
  // arm 1 but not arm 0.
  EXPECT_FALSE(MovementResolver::is_blocked_for(s, 0, 0));
  EXPECT_TRUE(MovementResolver::is_blocked_for(s, 0, 1));
  EXPECT_EQ(MovementResolver::block_count(s, 0, 0), 2);
}

TEST(Landing, CapturesSafeCellsAndHomeStacking) {
  BoardDefinition board;
  struct Occupant {
    int id, progress;
  };
  struct Case {
    const char* name;
    std::vector<Occupant> others;  // arm 0 owns ids 0-3, arm 1 4-7, arm 2 8-11
    int target;                    // progress of arm 0's walk (from 1)
    bool ok;
    QString reason;
    std::vector<int> captures;
  };
  // Occupants meet arm 0 through their own progress: piece 4 at 3 is on T23, while piece 4 at 70
  // and piece 8 at 50 are both on T10. T10 is a safe cell, so one opponent there shares it and two
  // fill it.
  const Case cases[] = {
      {"one opponent on a normal cell", {{4, 3}}, 23, true, "", {4}},
      {"own piece on a normal cell", {{1, 23}}, 23, false, "own_piece", {}},
      {"own and opponent", {{1, 23}, {4, 3}}, 23, false, "own_piece", {}},
      {"full safe cell", {{4, 70}, {8, 50}}, 10, false, "ficha_full", {}},
      {"half full safe cell", {{4, 70}}, 10, true, "", {}},
      {"empty", {}, 7, true, "", {}},
  };
  for (const Case& c : cases) {
    GameState s = position(config_with(), {0, 1, 2}, 0, {});
    put(s, 0, 1);
    for (const Occupant& o : c.others) put(s, o.id, o.progress);
    const WalkResult w = MovementResolver::walk(s, *s.piece(0), c.target - 1, Route::NONE, false);
    // The walk succeeds in each row, so a refusal below comes from the landing rules alone.
    ASSERT_TRUE(w.ok) << c.name;
    // One board serves all rows, so it takes on the rules of each state before it is consulted.
    board.apply_config(*s.config);
    const LandingResult r = CaptureManager::resolve_landing(s, *s.piece(0), w, board);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(LandingResult::reason_name(r.reason), c.reason) << c.name;
    EXPECT_EQ(r.captures.to_vector(), c.captures) << c.name;
  }
  // Home path stacking.
  for (const bool stacking : {true, false}) {
    GameState s = position(config_with([&](RulesConfig& r) { r.home_path_stacking = stacking; }), {0, 1}, 0, {});
    put_home(s, 1, 4);
    // Two steps reach T75 and the other four lead to home cell 4, where piece 1 already stands.
    put(s, 0, 73);
    const WalkResult w = MovementResolver::walk(s, *s.piece(0), 6, Route::ENTER, false);
    ASSERT_EQ(w.home_index, 4);
    const LandingResult r = CaptureManager::resolve_landing(s, *s.piece(0), w, board);
    EXPECT_EQ(r.ok, stacking);
    if (!stacking) {
      EXPECT_EQ(LandingResult::reason_name(r.reason), "home_cell_occupied");
    }
  }
}

TEST(Entry, ImprisonsEarliestArrivalsAndRefusals) {
  BoardDefinition board;
  struct Case {
    const char* name;
    std::function<void(RulesConfig&)> cfg;
    std::vector<std::array<int, 3>> occupants;  // id, progress, stamp; arm 1 enters on T20
    bool ok;
    QString reason;
    std::vector<int> imprisons;
  };
  // T20 is progress 20 for arm 0, 0 for arm 1 and 60 for arm 2. A start cell holds two pieces by
  // default; when it is full, one opponent goes to prison, the one with the lowest stamp, so 4
  // goes before 7. Equal stamps fall back to the smaller id. Own pieces are never taken, so a cell
  // full of them refuses the entry.
  const Case cases[] = {
      {"room left", {}, {{0, 20, 1}}, true, "", {}},
      {"two opponents, earlier stamp first", {}, {{0, 20, 7}, {8, 60, 4}}, true, "", {8}},
      {"equal stamps, smaller id", {}, {{9, 60, 3}, {1, 20, 3}}, true, "", {1}},
      {"own and opponent", {}, {{4, 0, 1}, {0, 20, 9}}, true, "", {0}},
      {"own only", {}, {{4, 0, 1}, {5, 0, 2}}, false, "start_full_own", {}},
      {"prison off",
       [](RulesConfig& r) { r.prison_enabled = false; },
       {{0, 20, 1}, {8, 60, 2}},
       false,
       "start_full",
       {}},
      {"two opponents refused",
       [](RulesConfig& r) { r.start_entry_blocked_by_two_opponents = true; },
       {{0, 20, 1}, {8, 60, 2}},
       false,
       "start_full_opponents",
       {}},
      {"own and opponent still allowed with that switch",
       [](RulesConfig& r) { r.start_entry_blocked_by_two_opponents = true; },
       {{4, 0, 1}, {0, 20, 2}},
       true,
       "",
       {0}},
      {"capacity three, three opponents",
       [](RulesConfig& r) { r.start_capacity = 3; },
       {{0, 20, 5}, {8, 60, 2}, {9, 60, 8}},
       true,
       "",
       {8}},
  };
  for (const Case& c : cases) {
    GameState s = position(config_with(c.cfg), {0, 1, 2}, 1, {});
    for (const auto& o : c.occupants) put(s, o[0], o[1], o[2]);
    board.apply_config(*s.config);
    const EntryResult r = PrisonManager::entry_check(s, 1, board);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(EntryResult::reason_name(r.reason), c.reason) << c.name;
    EXPECT_EQ(std::vector<int>(r.imprisons.begin(), r.imprisons.end()), c.imprisons) << c.name;
  }
}

TEST(Entry, ChangesOfPlaceKeepTheStamp) {
  PieceData p;
  p.state = ACTIVE;
  p.progress = 33;
  p.world_laps = 2;
  p.arrived = 9;
  PrisonManager::imprison(p, 3);
  // Prison clears progress and laps; the last two values are the captor and the arrival stamp,
  // which stays 9.
  EXPECT_EQ(p, (PieceData{0, 0, 0, PRISONER, 0, 0, 0, 3, 9}));
  PrisonManager::release(p);
  // Release sends the piece to the base and sets the captor back to -1, meaning none.
  EXPECT_EQ(p, (PieceData{0, 0, 0, OUTSIDE, 0, 0, 0, -1, 9}));
  PrisonManager::enter(p);
  EXPECT_EQ(p.state, ACTIVE);
  p.progress = 12;
  p.home_index = 0;
  CaptureManager::apply_capture(p);
  EXPECT_EQ(p, (PieceData{0, 0, 0, OUTSIDE, 0, 0, 0, -1, 9}));
}

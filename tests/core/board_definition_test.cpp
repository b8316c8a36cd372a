/*
 * Checks the board model from plain index arithmetic up to built cells, screen geometry and
 * capacities. The static functions turn an arm and a progress into positions and keys, while a
 * board object stores cells laid out from the shared width. That width is static state, so a
 * change reaches every later layout, but an existing board moves its cells only on relayout.
 * Capacities likewise change only when a rules configuration is applied.
 */
#include "core/board_definition.h"

#include <gtest/gtest.h>

#include <set>

#include "core/rules_config.h"

using namespace zbk;
using B = BoardDefinition;

namespace {
// Geometry is process-wide; every test that changes it puts it back.
struct HomeWidthGuard {
  // 2.2 is the width the expected numbers elsewhere rest on, such as the half size 2.1 in
  // ViewPlacements. Being a destructor, it also runs when a failed ASSERT leaves the test early.
  ~HomeWidthGuard() { B::set_home_width(2.2); }
};
}  // namespace

TEST(BoardIndex, ArithmeticTable) {
  struct Case {
    int arm, progress, global;
  };
  // Each arm starts 20 cells after the one before, and the sum wraps at 80 in both directions. Arm
  // 3 at progress 75 gives 60 + 75 = 135, which is cell 55; arm 0 at -81 gives 79.
  const Case cases[] = {{3, 75, 55}, {0, 80, 0}, {1, -1, 19},  {0, 0, 0},
                        {2, 19, 59}, {3, 20, 0}, {1, 155, 15}, {0, -81, 79}};
  for (const Case& c : cases) EXPECT_EQ(B::global_index(c.arm, c.progress), c.global) << c.arm << "," << c.progress;

  // Entry points repeat once per lap: 75, 75 + 80 and 75 + 160. Negative progress does not count,
  // although -5 lies on the same cell as 75.
  for (const int p : {75, 155, 235}) EXPECT_TRUE(B::is_entry_point(p)) << p;
  for (const int p : {0, 74, 76, 95, -5}) EXPECT_FALSE(B::is_entry_point(p)) << p;

  EXPECT_EQ(B::start_owner(40), 2);
  EXPECT_EQ(B::start_owner(0), 0);
  // Unlike global_index, start_owner does not wrap: 80 yields -1 and not the owner of cell 0.
  EXPECT_EQ(B::start_owner(41), -1);
  EXPECT_EQ(B::start_owner(80), -1);
  EXPECT_EQ(B::start_global(3), 60);
}

TEST(BoardIndex, KeysWrapAndFormat) {
  EXPECT_EQ(B::track_key(20), "T20");
  // Keys are built from the wrapped index, but a lookup by name is literal: further down, asking a
  // board for T80 finds nothing.
  EXPECT_EQ(B::track_key(-1), "T79");
  EXPECT_EQ(B::track_key(80), "T0");
  EXPECT_EQ(B::home_key(2, 10), "H2_10");
  EXPECT_EQ(B::outside_key(3), "OUT3");
  EXPECT_EQ(B::prison_key(1), "PRISON1");
}

TEST(BoardCells, EveryPlaceBuiltOnceAndLinked) {
  B board;
  // 80 track cells plus ten home cells for each of four arms. Outside areas and prisons have keys
  // but no cells.
  EXPECT_EQ(board.cells().size(), 120u);
  std::set<int> globals;
  for (const BoardCell& c : board.cells())
    if (c.global_path_index >= 0) globals.insert(c.global_path_index);
  // The set drops duplicates, so 80 entries prove that no track index was built twice or left out.
  EXPECT_EQ(globals.size(), 80u);

  // Arm-by-arm order: the first 30 cells are drawn in arm 0's frame.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(board.cells()[i].visual_arm, 0) << i;
  EXPECT_EQ(board.cells()[30].visual_arm, 1);

  const BoardCell* fin = board.cell("H0_10");
  ASSERT_NE(fin, nullptr);
  EXPECT_EQ(fin->type, BoardCell::HOME);
  EXPECT_EQ(fin->label, "X");
  EXPECT_EQ(fin->next_cell, "");
  EXPECT_EQ(fin->previous_cell, "H0_9");
  EXPECT_EQ(board.cell("T80"), nullptr);
  EXPECT_EQ(board.cell("OUT0"), nullptr);
  EXPECT_EQ(board.cell("PRISON0"), nullptr);

  // Home entry of arm 1 is arm 0's FICHA_15 cell (progress 75).
  EXPECT_EQ(board.cell("H1_1")->previous_cell, "T15");
  // Arm 1 enters from 20 + 75 = 95, wrapped to 15; arm 0 needs no wrap and enters from 75.
  EXPECT_EQ(board.cell("H0_1")->previous_cell, "T75");
  EXPECT_EQ(board.cell("H3_4")->label, "IV");
  EXPECT_EQ(board.cell("T79")->next_cell, "T0");
  EXPECT_EQ(board.cell("T0")->previous_cell, "T79");

  struct Kind {
    int g, type, capacity;
    const char* label;
  };
  // Kinds and labels repeat every 20 cells, so 7 and 47 are both plain cells labelled 7, and 60 is
  // a start like 0.
  const Kind kinds[] = {{0, BoardCell::START_FICHA, 2, ""},    {10, BoardCell::FICHA_10, 2, "F"},
                        {15, BoardCell::FICHA_15, 2, "FICHA"}, {7, BoardCell::NORMAL, 1, "7"},
                        {47, BoardCell::NORMAL, 1, "7"},       {60, BoardCell::START_FICHA, 2, ""}};
  for (const Kind& k : kinds) {
    const BoardCell& c = board.track_cell(k.g);
    EXPECT_EQ(c.type, k.type) << k.g;
    EXPECT_EQ(c.capacity, k.capacity) << k.g;
    EXPECT_EQ(c.label, k.label) << k.g;
    // A full lap is added to show that this lookup wraps its index.
    EXPECT_EQ(board.type_of_global(k.g + 80), k.type);
    EXPECT_EQ(c.is_ficha(), k.type != BoardCell::NORMAL);
  }
  EXPECT_EQ(BoardCell::type_name(BoardCell::FICHA_15), "FICHA_15");
}

TEST(BoardCells, CellFramesFollowTheLanes) {
  B board;
  // Centres of the side lanes: half the middle lane plus half of a cell one unit wide. Row 1 has
  // its centre at HALF - 0.5, and each further row adds 1.
  const double lx = -(B::MID_W / 2 + 0.5), rx = B::MID_W / 2 + 0.5;
  // Cell 5 is row 1 of arm 0's left lane (arm 0 is not rotated).
  const BoardCell& c5 = board.track_cell(5);
  EXPECT_EQ(c5.visual_arm, 0);
  EXPECT_DOUBLE_EQ(c5.position.x(), lx);
  EXPECT_DOUBLE_EQ(c5.position.y(), B::HALF - 0.5);
  // Cell 6 belongs to arm 0 but is drawn in arm 1's frame, right lane, row 2.
  const BoardCell& c6 = board.track_cell(6);
  EXPECT_EQ(c6.owner, 0);
  EXPECT_EQ(c6.visual_arm, 1);
  const QPointF frame6 = B::rotate_arm(QPointF(rx, B::HALF - 0.5 + 1), 1);
  EXPECT_DOUBLE_EQ(c6.position.x(), frame6.x());
  EXPECT_DOUBLE_EQ(c6.position.y(), frame6.y());
  // Odd arms swap width and height of the wide centre cells.
  const BoardCell& h = *board.cell("H1_3");
  // Arm 1 is turned by a quarter, so a centre cell that is MID_W wide and 1 high in its own frame
  // becomes 1 wide and MID_W high on the board.
  EXPECT_DOUBLE_EQ(h.size.x(), 1.0);
  EXPECT_DOUBLE_EQ(h.size.y(), B::MID_W);
  EXPECT_DOUBLE_EQ(board.track_cell(15).size.x(), 1.0);  // arm 0's FICHA_15 sits in arm 1's centre lane
  EXPECT_DOUBLE_EQ(board.track_cell(15).rotation, M_PI / 2);
  // Arm 0 points down, arm 1 left.
  EXPECT_GT(board.track_cell(0).position.y(), 0);
  EXPECT_LT(board.track_cell(20).position.x(), 0);
}

TEST(BoardGeometry, HomeWidthClampsAndRelayoutMovesCells) {
  HomeWidthGuard guard;
  struct Case {
    double w, mid, half, extent;
  };
  // The width is held between 1.4 and 2.8. HALF is 1 plus half the width and EXTENT is HALF plus
  // 9, so asking for 5 gives 2.8, then 2.4, then 11.4.
  const Case cases[] = {{5, 2.8, 2.4, 11.4}, {1, 1.4, 1.7, 10.7}, {2.2, 2.2, 2.1, 11.1}};
  for (const Case& c : cases) {
    B::set_home_width(c.w);
    EXPECT_DOUBLE_EQ(B::MID_W, c.mid);
    EXPECT_DOUBLE_EQ(B::HALF, c.half);
    EXPECT_DOUBLE_EQ(B::EXTENT, c.extent);
  }
  B board;
  const QPointF before = board.track_cell(5).position;
  B::set_home_width(2.8);
  EXPECT_EQ(board.track_cell(5).position, before);  // kept until relayout
  board.relayout();
  EXPECT_DOUBLE_EQ(board.track_cell(5).position.x(), -(2.8 / 2 + 0.5));
  // The last home cell is narrower than its lane, at 0.6 of the width. Arm 2 is even, so width and
  // height are not swapped.
  EXPECT_DOUBLE_EQ(board.cell("H2_10")->size.x(), 0.6 * 2.8);
  EXPECT_EQ(board.track_cell(5).id, "T5");
}

TEST(BoardGeometry, ViewPlacements) {
  const QPointF base0 = B::outside_area_center(0);
  // Arm 0's outside area lies to the lower left, 4.5 beyond HALF on both axes; y grows downwards.
  EXPECT_DOUBLE_EQ(base0.x(), -(2.1 + 4.5));
  EXPECT_DOUBLE_EQ(base0.y(), 2.1 + 4.5);
  const QPointF s0 = B::outside_slot(0, 0, 4) - base0;
  EXPECT_NEAR(s0.x(), -0.9375, 1e-12);
  EXPECT_NEAR(s0.y(), -0.9375, 1e-12);
  const QPointF t = B::outside_slot(0, 3, 3) - base0;  // slot wraps modulo the three offsets
  EXPECT_NEAR(t.y(), -1.25, 1e-12);

  EXPECT_DOUBLE_EQ(B::prison_step_angle(1), 1.1 / 3.45);
  // Ten prisoners have nine gaps sharing an arc of 2.3 radians, about 0.256 each. That is tighter
  // than the 0.319 used for one prisoner, so a full row still fits.
  EXPECT_DOUBLE_EQ(B::prison_step_angle(10), 2.3 / 9);
  EXPECT_DOUBLE_EQ(B::prison_seat_radius(1), 0.5);
  // A single prisoner sits on the corner direction.
  const QPointF p = B::prison_slot(0, 0, 1) - base0;
  // The corner direction is diagonal, so the seat distance of 3.45 splits into 3.45 / sqrt(2) on
  // each axis.
  EXPECT_NEAR(p.x(), -3.45 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(p.y(), 3.45 / std::sqrt(2.0), 1e-12);
  const QRectF r = B::prison_area_rect(0);
  EXPECT_TRUE(r.contains(B::prison_slot(0, 0, 1)));
  // Sampled at nine angles, the outer arc reaches almost its full radius leftwards.
  EXPECT_LT(r.left(), base0.x() - 3.9);
  EXPECT_GE(r.left(), base0.x() - 4.0);

  // Finished pieces: rows of three, later rows towards the centre.
  EXPECT_EQ(B::finish_cell(0, 4), QPointF(-1, 0));
  // Of four pieces, the first three fill a row at x -1, 0 and 1. The fourth is alone in the next
  // row and therefore centred at x 0.
  EXPECT_EQ(B::finish_cell(3, 4), QPointF(0, -1));
  EXPECT_GE(B::finish_radius(10.0), 0.08);
  EXPECT_LE(B::finish_radius(10.0), 0.6);
  // The radius is clamped from below, so pieces stay visible at tiny scales.
  EXPECT_DOUBLE_EQ(B::finish_radius(0.01), 0.08);
  EXPECT_EQ(B::stack_offset(0, 1), QPointF(0, 0));
  EXPECT_NEAR(B::stack_offset(0, 2).x(), -0.176, 1e-12);
  EXPECT_NEAR(B::stack_offset(1, 2).y(), -0.066, 1e-12);
}

TEST(BoardCapacity, ApplyConfigWritesTrackCellsByKind) {
  B board;
  RulesConfig rules;
  rules.normal_capacity = 2;
  rules.ficha_capacity = 3;
  rules.start_capacity = 4;
  board.apply_config(rules);
  EXPECT_EQ(board.capacity_of_global(0), 4);
  EXPECT_EQ(board.capacity_of_global(10), 3);
  // 35 is 15 places after the start at 20, hence a FICHA_15 cell. In the same way -60 wraps to 20,
  // a start cell.
  EXPECT_EQ(board.capacity_of_global(35), 3);
  EXPECT_EQ(board.capacity_of_global(1), 2);
  EXPECT_EQ(board.capacity_of_global(-60), 4);
  EXPECT_EQ(board.track_cell(1).capacity, 2);
  for (const BoardCell& c : board.cells()) {
    if (c.global_path_index < 0) {
      // Home cells have no track index, and apply_config must leave their capacity at 0.
      EXPECT_EQ(c.capacity, 0) << c.id.toStdString();
    }
  }
  // A second match's switches replace the first's.
  board.apply_config(RulesConfig());
  EXPECT_EQ(board.capacity_of_global(0), 2);
  EXPECT_EQ(board.capacity_of_global(1), 1);
}

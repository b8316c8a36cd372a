// The first-state set-up and the sync of every view to a batch's state.
#include "core/board_definition.h"
#include "game/screen/screen_fixture.h"

namespace zbk::test {
namespace {

using Sync = ScreenFixture;

// Returns a reference into the given state, so a test can edit the piece in place before sending
// the state in a batch. `k` is not checked and must be a valid index among the arm's pieces.
PieceData& piece_of(GameState& s, int arm, int k) {
  return *s.pieces_of(arm)[k];
}

TEST_F(Sync, OnlyARunningFirstBatchSwitchesTheAmbienceOn) {
  struct Case {
    const char* name;
    int phase;
    bool ambience;
  };
  for (const Case& c : {Case{"running", AWAIT_ROLL, true}, Case{"already over", MATCH_OVER, false}}) {
    SCOPED_TRACE(c.name);
    ScriptedSource* src = open_scripted();
    GameState s = table();
    s.phase = c.phase;
    // The batch carries no events, so whatever happens on the screen comes from the state alone.
    src->batch({}, s);
    step();
    // One entry that is on is enough; the test does not depend on which one it is.
    const bool on = std::find(screen->ambience.begin(), screen->ambience.end(), true) != screen->ambience.end();
    EXPECT_EQ(on, c.ambience);
    // Takes the screen out so that the next case starts with its own first batch.
    tree.root()->remove_child(screen);
  }
}

TEST_F(Sync, APlacedLocalPlayerGetsOneReLayoutAndOneFinishOffer) {
  ScriptedSource* src = open_scripted();
  GameState s = table({0, 1, 2, 3});
  // The turn is another player's, so the later changes on the screen come from the local player's
  // placement and not from a turn of its own.
  s.current = 1;
  src->batch({}, s);
  step(2);
  // Before the placement the player may not leave, which makes the later change to true
  // meaningful.
  ASSERT_FALSE(screen->cards[0]->can_leave);
  const int before = screen->layouts;
  s.players[0].rank = 1;
  s.placements = {0};
  src->batch({}, s);
  step(2);
  EXPECT_TRUE(screen->cards[0]->can_leave);
  EXPECT_EQ(screen->layouts, before + 1);
  EXPECT_EQ(screen->finish_offers, std::vector<int>{1});
  // The same state once more: the player is still placed, but this is no longer news, so neither
  // the layout nor the offer may be repeated.
  src->batch({}, s);
  step(2);
  EXPECT_EQ(screen->layouts, before + 1);
  EXPECT_EQ(screen->finish_offers, std::vector<int>{1});
}

TEST_F(Sync, NoFinishOfferWhereThePlayerMayNotLeave) {
  struct Case {
    const char* name;
    std::vector<int> arms;
    bool teams;
    int phase;
  };
  // Each case has one reason to withhold the offer: only two players, a team match, or a match
  // that has ended with three players.
  for (const Case& c : {Case{"two players", {0, 2}, false, AWAIT_ROLL}, Case{"teams", {0, 1, 2, 3}, true, AWAIT_ROLL},
                        Case{"match over", {0, 1, 2}, false, MATCH_OVER}}) {
    SCOPED_TRACE(c.name);
    ScriptedSource* src = open_scripted();
    GameState s = table(c.arms, 4, c.teams);
    // The local player is placed first in every case, so a missing offer cannot be put down to a
    // missing placement.
    s.players[0].rank = 1;
    s.placements = {0};
    s.phase = c.phase;
    src->batch({}, s);
    step(2);
    EXPECT_FALSE(screen->cards[0]->can_leave);
    EXPECT_TRUE(screen->finish_offers.empty());
    tree.root()->remove_child(screen);
  }
}

TEST_F(Sync, TeamCardsShowThePlacementPositionWithoutARankOfTheirOwn) {
  ScriptedSource* src = open_scripted();
  GameState s = table({0, 1, 2, 3}, 4, true);
  s.players[1].rank = 0;  // placed second
  s.players[2].rank = 3;  // a rank of its own wins
  // Player 3 was placed first and player 1 second, so their cards show 1 and 2 although player 1's
  // own rank is 0. Player 2 shows its own 3, and player 0, with neither, shows 0.
  s.placements = {3, 1};
  src->batch({}, s);
  step();
  EXPECT_EQ(screen->cards[0]->rank, 0);
  EXPECT_EQ(screen->cards[1]->rank, 2);
  EXPECT_EQ(screen->cards[2]->rank, 3);
  EXPECT_EQ(screen->cards[3]->rank, 1);
  EXPECT_EQ(screen->cards[2]->team_number, 1);
  EXPECT_EQ(screen->cards[1]->team_number, 2);
}

TEST_F(Sync, PiecesGoToTheirPlaces) {
  ScriptedSource* src = open_scripted();
  GameState s = table({0, 1, 2});
  s.players[1].abandoned = true;
  // Two of arm 0 on one track cell.
  for (int k : {0, 1}) {
    // The same progress on the same arm puts both pieces on one cell, so they have to be drawn as
    // a stack of two.
    piece_of(s, 0, k).state = ACTIVE;
    piece_of(s, 0, k).progress = 3;
  }
  // Three prisoners of arm 0, taken from arm 2.
  for (int k : {0, 1, 2}) {
    piece_of(s, 2, k).state = PRISONER;
    piece_of(s, 2, k).captor = 0;
  }
  src->batch({}, s);
  step();
  BoardView* b = screen->board_view;
  const double u = b->unit;
  for (const PieceData* p : s.pieces_of(1)) EXPECT_FALSE(screen->pieces[p->id]->is_visible()) << p->id;
  for (const PieceData* p : s.pieces_of(0)) EXPECT_TRUE(screen->pieces[p->id]->is_visible()) << p->id;
  // Both pieces share this key, so the centre of the cell is the same and only the stack offset
  // sets them apart.
  const QString key = s.location_key(piece_of(s, 0, 0));
  for (int k : {0, 1}) {
    // The offset is given in board units, so it is scaled by the current unit before being added
    // to the centre in pixels.
    const QPointF want = b->cell_center(key) + BoardDefinition::stack_offset(k, 2) * u;
    const QPointF got = screen->pieces[piece_of(s, 0, k).id]->rest_pos();
    EXPECT_NEAR(got.x(), want.x(), 0.01) << k;
    EXPECT_NEAR(got.y(), want.y(), 0.01) << k;
  }
  // Without this check the loop above would also pass if both pieces were drawn exactly on top of
  // each other.
  EXPECT_NE(BoardDefinition::stack_offset(0, 2), BoardDefinition::stack_offset(1, 2));
  const QPointF third = screen->pieces[piece_of(s, 2, 2).id]->rest_pos();
  // The slot is that of captor arm 0, index 2 of 3 prisoners.
  EXPECT_EQ(third, b->prison_slot(0, 2, 3));
  EXPECT_EQ(b->prison_counts()[0], 3);
  EXPECT_TRUE(screen->pieces[piece_of(s, 2, 2).id]->prisoner());
}

TEST_F(Sync, AnOpponentsDiceShowOnItsCardAndTheTrayStaysEmpty) {
  ScriptedSource* src = open_scripted();
  GameState s = table();
  s.current = 1;  // arm 2
  s.phase = AWAIT_MOVE;
  // The second field marks a die as used, so the 5 must appear in the pool as spent while the 3 is
  // still free.
  s.dice = {DieRecord{3, false, false, false}, DieRecord{5, true, false, false}};
  src->batch({}, s);
  step();
  EXPECT_EQ(screen->cards[2]->pool_values(), (std::vector<int>{3, 5}));
  EXPECT_EQ(screen->cards[2]->pool_used(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(screen->tray->pool_values().empty());
  // The screen keeps the values itself, whether a card or the tray is showing them.
  EXPECT_EQ(screen->_pool_vals, (std::vector<int>{3, 5}));
  // The local player's turn: on the tray, none on the cards.
  s.current = 0;
  src->batch({}, s);
  step();
  EXPECT_EQ(screen->tray->pool_values(), (std::vector<int>{3, 5}));
  EXPECT_TRUE(screen->cards[2]->pool_values().empty());
}

TEST_F(Sync, AnAnimatedSyncGlidesButALayoutDrivenOneJumps) {
  ScriptedSource* src = open_scripted();
  GameState s = table();
  src->batch({}, s);
  step();
  PieceView* pv = screen->pieces[piece_of(s, 0, 0).id];
  const QPointF home = pv->position();
  piece_of(s, 0, 0).state = ACTIVE;
  piece_of(s, 0, 0).progress = 5;
  src->batch({}, s);  // animated: still on its way after one frame
  step();
  EXPECT_NE(pv->position(), pv->rest_pos());
  // One second is enough for the glide to end exactly at the resting place.
  run(1.0);
  EXPECT_EQ(pv->position(), pv->rest_pos());
  // A re-layout at another size: the piece is at its new place at once.
  screen->set_size(QSizeF(600, 1100));
  // Called directly and with no frame after it, so a piece that glided here would still be at its
  // old place in the next check.
  screen->_layout();
  EXPECT_EQ(pv->position(), pv->rest_pos());
  // Rules out that the piece merely went back to where it began.
  EXPECT_NE(pv->position(), home);
}

}  // namespace
}  // namespace zbk::test

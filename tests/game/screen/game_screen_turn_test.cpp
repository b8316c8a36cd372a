// The local turn on a scripted source: what a refresh decides, automatic and
// planned moves, self-play, the roll request and its retry.
#include "game/screen/turn_fixture.h"
#include "game/view/dice_choice_bubble.h"
#include "game/view/die_view.h"
#include "kit/icon_button.h"
#include "runtime/label.h"

namespace zbk::test {
namespace {

using zbk::testing::put;

using Turn = TurnFixture;

TEST_F(Turn, ADoubleThreeWithOneMovablePieceIsPlayedMoveByMoveAfterTheDelay) {
  start();
  GameState s = duel({3, 3});
  // Piece 0 stands on square 2 and is the only one that a 3 can move, so there is nothing for the
  // player to choose.
  put(s, 0, 2);
  show(s);
  EXPECT_TRUE(scripted->moves.empty()) << "not before the delay";
  // The pending token equals the current interaction token while an automatic move is scheduled
  // for this very refresh. A later refresh changes the match and so drops the move.
  EXPECT_EQ(screen->_forced_pending_token, screen->_interact_token);
  run(0.25);
  ASSERT_EQ(scripted->moves.size(), 1u);
  EXPECT_EQ(scripted->moves[0].piece, 0);
  EXPECT_EQ(scripted->moves[0].die, 0);
  EXPECT_TRUE(screen->waiting_reply);
  // The second 3 waits for the reply to the first. With die 0 spent, the next move must name die
  // 1.
  answer();
  run(0.25);
  ASSERT_EQ(scripted->moves.size(), 2u);
  EXPECT_EQ(scripted->moves[1].die, 1);
}

TEST_F(Turn, TheRequestCarriesEveryKeyOfTheMove) {
  start();
  GameState s = duel({3, 3});
  put(s, 0, 2);
  show(s);
  run(0.25);
  ASSERT_EQ(scripted->moves.size(), 1u);
  // Square 2 plus the value 3 gives the target T5, and a move with a single die carries -1 as
  // `die2`. Comparing the whole object catches an extra key as well as a missing one.
  const QJsonObject spec = scripted->moves[0].to_json();
  EXPECT_EQ(
      spec,
      (QJsonObject{
          {"piece", 0}, {"die", 0}, {"die2", -1}, {"route", ""}, {"type", "MOVE"}, {"value", 3}, {"target", "T5"}}));
}

// A 6 beside a piece in the base: the entry goes first although the 6 or
// the other die could move the piece on the track.
TEST_F(Turn, ASixEntersAPieceByItselfUnlessAReleaseCompetesWithTheSwitchOff) {
  // Only the last row leaves a choice: a prisoner makes a release possible with the 6, and the
  // switch no longer forces the entry. Without a prisoner the entry is sent whatever the switch
  // says.
  struct Case {
    const char* name;
    bool forced_six_entry;
    bool prisoner;
    bool entered;
  };
  for (const Case& c : std::vector<Case>{{"no prisoner, switch on", true, false, true},
                                         {"no prisoner, switch off", false, false, true},
                                         {"prisoner, switch on", true, true, true},
                                         {"prisoner, switch off", false, true, false}}) {
    SCOPED_TRACE(c.name);
    start();
    GameState s = duel({6, 3}, [&](RulesConfig& r) { r.forced_six_entry = c.forced_six_entry; });
    put(s, 0, 2);
    if (c.prisoner) {
      // Piece 1 becomes a prisoner of arm 2, which gives the 6 a second use beside the entry.
      PieceData* p = s.piece(1);
      p->state = PRISONER;
      p->captor = 2;
    }
    show(s);
    run(0.25);
    if (c.entered) {
      ASSERT_EQ(scripted->moves.size(), 1u);
      EXPECT_EQ(scripted->moves[0].type, MoveType::ENTER);
    } else {
      EXPECT_TRUE(scripted->moves.empty());
      EXPECT_EQ(choice_bar_texts(), (QStringList{"LIBERTAR", "ENTRAR PEÇA"}));
      EXPECT_TRUE(screen->pieces.value(0)->selectable()) << "the pieces stay selectable beside the buttons";
      // Picking a type sends its move at once, with no delay to run. The bar is looked at only
      // after a short run.
      screen->_pick_type(MoveType::RELEASE);
      ASSERT_EQ(scripted->moves.size(), 1u);
      EXPECT_EQ(scripted->moves[0].type, MoveType::RELEASE);
      run(0.1);
      EXPECT_TRUE(choice_bar_texts().isEmpty()) << "sending clears the bar";
    }
    tree.root()->remove_child(screen);  // the next case on a fresh screen
  }
}

TEST_F(Turn, ExactlyOneMovablePieceOpensItsBubbleByItself) {
  start();
  GameState s = duel({3});
  // The 20 is added by hand as a bonus beside the 3. Piece 0 is still the only one to move, but
  // which die to spend is open, so the bubble asks.
  s.dice.push_back(DieRecord{20, false, true, false});
  put(s, 0, 2);
  show(s);
  run(0.3);
  EXPECT_TRUE(scripted->moves.empty()) << "a bonus beside another die is the player's to spend";
  ASSERT_TRUE(screen->_dice_bubble);
  EXPECT_EQ(screen->_bubble_piece, 0);
  EXPECT_TRUE(screen->pieces.value(0)->selected());
  // One popup and one selection event show that the bubble was opened once and not again by a
  // later refresh.
  EXPECT_EQ(screen->popup_count(), 1);
  EXPECT_EQ(feel->count(QStringLiteral("PIECE_SELECTED")), 1);
}

TEST_F(Turn, AutomaticModeSwitchedOnDuringTheDelaySendsNothing) {
  start();
  GameState s = duel({3, 3});
  put(s, 0, 2);
  show(s);
  // The mode is switched on after `show` has scheduled the move, so it has to be checked again
  // when the delay ends. Half a second is twice the time in which the other tests see the move
  // sent.
  scripted->auto_arms.insert(0);
  run(0.5);
  EXPECT_TRUE(scripted->moves.empty());
}

TEST_F(Turn, AMoveTheSourceRefusesIsNeverPlayedByItself) {
  start();
  // Set before `show`, because the first refresh already asks the source whether it accepts the
  // move.
  scripted->accepts = [](const LegalMove&) { return false; };
  GameState s = duel({3, 3});
  put(s, 0, 2);
  show(s);
  run(0.5);
  EXPECT_TRUE(scripted->moves.empty());
  EXPECT_TRUE(screen->_dice_bubble) << "asked instead";
}

TEST_F(Turn, ARefreshDuringAPlanSendsTheNextPlannedMoveBeforeAnyEntry) {
  start();
  // With the entry rule off the 6 may walk the piece as well as enter one.
  GameState s = duel({6, 3}, [](RulesConfig& r) { r.forced_six_entry = false; });
  put(s, 0, 2);
  show(s);
  // The entry would be played; a plan for piece 0 goes first.
  screen->_refresh_interaction();  // drops the pending entry
  // The plan uses both dice on piece 0, the 3 first and then the 6.
  const MoveList plan = screen->_rapid_plan(0);
  ASSERT_EQ(plan.size(), 2u);
  // Piece and moves are set together, as if a plan were already running. The next refresh must
  // send its first move immediately, without the delay of an automatic move.
  screen->_rapid_piece = 0;
  screen->_rapid_moves = plan;
  screen->_refresh_interaction();
  ASSERT_EQ(scripted->moves.size(), 1u);
  EXPECT_EQ(scripted->moves[0].piece, 0);
  EXPECT_EQ(scripted->moves[0].type, MoveType::MOVE);
  EXPECT_EQ(scripted->moves[0].value, 3);
  // The reply brings the next refresh, which sends the second planned move. The run after it is
  // longer than the automatic delay, so a leftover entry would show as a third move.
  answer();
  ASSERT_EQ(scripted->moves.size(), 2u);
  EXPECT_EQ(scripted->moves[1].value, 6);
  run(0.3);
  EXPECT_EQ(scripted->moves.size(), 2u) << "nothing else was sent meanwhile";
}

TEST_F(Turn, SelfPlayNeitherEntersNorTapsByItselfAndTheTrayShowsTheSelectedDie) {
  start();
  // Switched on before `show`, so that the first refresh already leaves the seat to self-play.
  screen->autoplay = true;
  GameState s = duel({6, 3});
  put(s, 0, 2);
  show(s);
  EXPECT_FALSE(screen->_forced_pending_token == screen->_interact_token) << "no automatic move pending";
  EXPECT_FALSE(screen->_dice_bubble);
  EXPECT_EQ(screen->selected_die, 0);
  // Stays -1 if no visible chip is selected, which the check below then reports.
  int selected = -1;
  for (DieView* d : screen->tray->chips)
    if (d->is_visible() && d->selected) selected = d->die_index;
  EXPECT_EQ(selected, 0);
  // The step itself plays the seat: a move is sent after its wait.
  screen->_autoplay_step();
  run(0.2);
  EXPECT_EQ(scripted->moves.size(), 1u);
}

TEST_F(Turn, TheRollIsOfferedWithItsLabelAndRefusedWhileARequestIsPending) {
  start();
  GameState s = rolling();
  show(s);
  EXPECT_FALSE(screen->roll_btn->disabled());
  EXPECT_TRUE(screen->roll_btn->pulse());
  EXPECT_EQ(screen->roll_btn->text(), QStringLiteral("      GIRAR"));
  EXPECT_TRUE(screen->tray->roll_ready);
  // With a roll size of 1 the label carries the number; the state before it shows the plain word.
  s.roll_size = 1;
  show(s);
  EXPECT_EQ(screen->roll_btn->text(), QStringLiteral("      GIRAR 1"));
  screen->_on_roll_pressed();
  // The second press comes while the first request is still unanswered and must be ignored, so the
  // count stays at 1.
  screen->_on_roll_pressed();
  EXPECT_EQ(scripted->roll_requests, 1);
  EXPECT_TRUE(screen->roll_btn->disabled());
  EXPECT_FALSE(screen->tray->roll_ready);
}

TEST_F(Turn, NotTheLocalTurnOffersNothing) {
  start();
  GameState s = rolling();
  // `current` is an index into the players and not an arm: index 1 is the player at arm 2.
  s.current = 1;  // arm 2
  show(s);
  EXPECT_TRUE(screen->roll_btn->disabled());
  // Calls the handler directly, past the disabled button, so the handler itself must refuse a roll
  // out of turn.
  screen->_on_roll_pressed();
  EXPECT_EQ(scripted->roll_requests, 0);
}

// ---- The online roll on the stepped clock ----

const QString NO_REPLY = QStringLiteral("Sem resposta do servidor. Toca nos dados outra vez.");

TEST_F(Turn, AnOnlineRollSpinsBeforeItIsRequested) {
  start(true);
  bool spinning_at_request = false;
  // The hook runs inside the request and notes the tray's state at that moment. A check after the
  // press could not tell whether the spin or the request came first.
  scripted->on_roll = [&] { spinning_at_request = screen->tray->prespinning(); };
  show(rolling());
  screen->_on_roll_pressed();
  EXPECT_TRUE(spinning_at_request);
}

TEST_F(Turn, AnUnansweredRollIsOfferedAgainAfterTheSpinAndFiveSeconds) {
  start(true);
  show(rolling());
  screen->_on_roll_pressed();
  // The spin lasts 2.5 s and the retry waits 5 s more, so the limit is 7.5 s. At 7.3 s the request
  // is still pending, and at 7.7 s the roll is on offer again.
  run(2.5 + 4.8);
  EXPECT_TRUE(screen->waiting_reply);
  EXPECT_FALSE(has_label(screen, NO_REPLY));
  run(0.4);
  EXPECT_FALSE(screen->waiting_reply);
  EXPECT_FALSE(screen->roll_btn->disabled());
  EXPECT_TRUE(screen->tray->roll_ready);
  EXPECT_TRUE(has_label(screen, NO_REPLY));
  EXPECT_EQ(scripted->roll_requests, 1) << "nothing is resent by itself";
}

TEST_F(Turn, ALateAnswerIsAnimatedAndNoRetryFollows) {
  start(true);
  GameState s = rolling();
  show(s);
  screen->_on_roll_pressed();
  // At 3.0 s the spin is over, but the retry at 7.5 s has not come yet.
  run(3.0);  // the spin timed out; the retry waits
  GameState rolled = s;
  rolled.phase = AWAIT_MOVE;
  rolled.dice = {DieRecord{2, false, false, false}, DieRecord{3, false, false, false}};
  scripted->batch({ev("ROLL_RESULT", {{"arm", 0}, {"values", QJsonArray{2, 3}}})}, rolled);
  // Runs on to 9.0 s, well past the moment when the retry message would have appeared had the
  // answer not cancelled it.
  run(6.0);
  EXPECT_TRUE(screen->played.contains(QStringLiteral("ROLL_RESULT")));
  EXPECT_FALSE(has_label(screen, NO_REPLY));
  EXPECT_FALSE(screen->waiting_reply);
}

TEST_F(Turn, AnErrorNoticeClearsThePendingRequest) {
  start(true);
  show(rolling());
  screen->_on_roll_pressed();
  ASSERT_TRUE(screen->waiting_reply);
  // The refusal takes effect within the notice itself: waiting flag, spin and button are checked
  // without a step in between.
  emit scripted->notice(QStringLiteral("error"), {{"code", "not_your_turn"}});
  EXPECT_FALSE(screen->waiting_reply);
  EXPECT_FALSE(screen->tray->prespinning());
  EXPECT_FALSE(screen->roll_btn->disabled()) << "the roll is offered again";
}

}  // namespace
}  // namespace zbk::test

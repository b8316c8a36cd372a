// Taps on the match screen: which piece a board tap means, the chooser, the
// dice bubble's options and its reopening, the route question and the
// popup registry.
#include "game/screen/match_dialogs.h"
#include "game/screen/turn_fixture.h"
#include "game/view/dice_choice_bubble.h"
#include "kit/closable.h"
#include "runtime/label.h"

namespace zbk::test {
namespace {

using zbk::testing::put;

using Taps = TurnFixture;

// Two pieces with moves and dice whose order matters, so nothing is played
// by itself and no bubble opens by itself.
GameState two_pieces(int a, int b, const std::vector<int>& dice = {3, 5}) {
  // `a` and `b` are the progress of pieces 0 and 1 of the player whose turn it is. The other
  // pieces stay where the helper put them.
  GameState s = zbk::testing::position(zbk::testing::config_with(), {0, 2}, 0, dice);
  put(s, 0, a);
  put(s, 1, b);
  return s;
}

TEST_F(Taps, StackedPiecesWithTheSameMovesNeverOpenTheChooser) {
  start();
  show(two_pieces(4, 4));
  ASSERT_FALSE(screen->_dice_bubble);
  // Slightly off the centre, as a real tap would be; the two pieces lie on the same spot, so the
  // distance cannot tell them apart.
  screen->_on_board_tap(QString(), at(0) + QPointF(0.1 * u(), 0));
  EXPECT_FALSE(screen->_piece_selector);
  ASSERT_TRUE(screen->_dice_bubble);
  // The moves are the same for both pieces, so either one is a correct choice.
  EXPECT_TRUE(screen->_bubble_piece == 0 || screen->_bubble_piece == 1);
}

TEST_F(Taps, TwoDifferentPiecesAboutAsNearOpenTheChooserMostAdvancedFirst) {
  start();
  show(two_pieces(4, 5));
  // Exactly halfway between the two, so neither piece is nearer and the screen has to ask.
  const QPointF middle = (at(0) + at(1)) / 2;
  screen->_on_board_tap(QString(), middle);
  ASSERT_TRUE(screen->_piece_selector);
  EXPECT_FALSE(screen->_dice_bubble);
  EXPECT_EQ(analytics.names().count(QStringLiteral("ambiguous_piece_selector_used")), 1);
  QStringList labels;
  QList<int> ids;
  // Collects the choices in tree order, which is the order being tested. The piece is read from
  // the button's meta value, so the label and the piece can be checked separately.
  std::function<void(rt::Node*)> walk = [&](rt::Node* n) {
    if (n->name().startsWith(QLatin1String("piece_choice_"))) {
      labels << qobject_cast<rt::Button*>(n)->text();
      ids << n->get_meta(QStringLiteral("piece_id")).toInt();
    }
    for (rt::Node* c : n->children()) walk(c);
  };
  walk(screen->_piece_selector);
  EXPECT_EQ(labels, (QStringList{"À frente", "Mais atrás"}));
  // Piece 1 has progress 5 and piece 0 has 4, so piece 1 is listed first although its id is
  // higher.
  EXPECT_EQ(ids, (QList<int>{1, 0}));
  EXPECT_EQ(screen->popup_count(), 1);
}

TEST_F(Taps, AMissPlaysDeniedAndATapOutsideTheTurnDoesNothing) {
  start();
  show(two_pieces(4, 30));
  // Three units from piece 0 is too far to count as a tap on it, and piece 1 is far ahead at 30.
  screen->_on_board_tap(QString(), at(0) + QPointF(0, 3 * u()));
  EXPECT_FALSE(screen->_dice_bubble);
  EXPECT_FALSE(screen->_piece_selector);
  GameState s = two_pieces(4, 30);
  s.current = 1;
  show(s);
  // This tap hits the piece exactly, so only the turn can be the reason that nothing opens.
  screen->_on_board_tap(QString(), at(0));
  EXPECT_FALSE(screen->_dice_bubble);
}

TEST_F(Taps, TheOpenBubblesPieceReopensItAndATapElsewhereResolvesTheNewTap) {
  start();
  show(two_pieces(4, 30));
  screen->_on_board_tap(QString(), at(0));
  ASSERT_TRUE(screen->_dice_bubble);
  // A QPointer turns null if the old bubble is deleted, so the later checks work whether that
  // bubble is already gone or still closing.
  QPointer<DiceChoiceBubble> first = screen->_dice_bubble;
  screen->_on_board_tap(QString(), at(0));
  ASSERT_TRUE(screen->_dice_bubble);
  EXPECT_NE(screen->_dice_bubble.data(), first.data()) << "opened anew";
  EXPECT_EQ(screen->_bubble_piece, 0);
  EXPECT_TRUE(first.isNull() || first->closing());
  screen->_on_board_tap(QString(), at(1));
  ASSERT_TRUE(screen->_dice_bubble);
  EXPECT_EQ(screen->_bubble_piece, 1);
  // Moving on to another piece must also take the selection off the first one.
  EXPECT_FALSE(screen->pieces.value(0)->selected());
  // The replaced bubbles no longer count, even if one of them is still closing.
  EXPECT_EQ(screen->popup_count(), 1);
}

TEST_F(Taps, ValueOptionsGroupPlainThenBonusThenTheTwoSixes) {
  start();
  GameState s = two_pieces(4, 30, {2, 5, 20, 6, 6});
  // The moves built below set no bonus flag, so the 20 can be recognised as a bonus only through
  // this die, to which its move points by index 2.
  s.dice[2].bonus = true;
  show(s);
  // Builds a move of piece 0 from the index of a die and a value. The default of -1 for the second
  // index stands for a move that uses one die.
  const auto move = [](int die, int value, int die2 = -1) {
    LegalMove m;
    m.piece = 0;
    m.die = die;
    m.die2 = die2;
    m.value = value;
    return m;
  };
  struct Case {
    const char* name;
    MoveList moves;
    QList<std::tuple<int, bool, bool, int>> options;  // value, bonus, twelve, count
  };
  // The first case lists its moves in the reverse of the expected order, so the grouping has to
  // come from the function. Its 12 uses dice 3 and 4, the two sixes. The other cases show that the
  // count is of different dice: indices 0 and 1 give 2, index 0 twice gives 1.
  const std::vector<Case> cases = {
      {"2, 5, +20, 12",
       {move(3, 12, 4), move(2, 20), move(1, 5), move(0, 2)},
       {{2, false, false, 1}, {5, false, false, 1}, {20, true, false, 1}, {12, false, true, 1}}},
      {"a double 4 is one option of two dice", {move(0, 4), move(1, 4)}, {{4, false, false, 2}}},
      {"one die reached twice is counted once", {move(0, 4), move(0, 4)}, {{4, false, false, 1}}},
  };
  for (const Case& c : cases) {
    QList<std::tuple<int, bool, bool, int>> got;
    for (const GameScreen::DiceOption& o : screen->_value_options(c.moves))
      got << std::tuple(o.value, o.bonus, o.twelve, o.count);
    EXPECT_EQ(got, c.options) << c.name;
  }
}

TEST_F(Taps, TheBubbleOffersTheWholePlanFirstWithTwoDiceLeft) {
  start();
  show(two_pieces(4, 30));
  screen->_on_piece_tapped(0);
  ASSERT_TRUE(screen->_dice_bubble);
  const QJsonArray options = screen->_dice_bubble->options;
  // With dice 3 and 5 there is one option for playing both and one for each value.
  ASSERT_EQ(options.size(), 3);
  EXPECT_TRUE(options[0].toObject().value(QStringLiteral("run")).toBool());
  EXPECT_EQ(options[1].toObject().value(QStringLiteral("value")).toInt(), 3);
  EXPECT_EQ(options[2].toObject().value(QStringLiteral("value")).toInt(), 5);
  EXPECT_GE(screen->_dice_bubble->die_px, 60.0);
  // Running it sends the first planned move and keeps the rest.
  emit screen->_dice_bubble->picked(0);
  ASSERT_EQ(scripted->moves.size(), 1u);
  EXPECT_EQ(screen->_rapid_piece, 0);
  EXPECT_EQ(screen->_rapid_moves.size(), 1u);
}

TEST_F(Taps, AValueAtTheHomeEntryAsksTheRouteOnlyWithTheWorldLoop) {
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "loop on" : "loop off");
    start();
    GameState s = zbk::testing::position(
        zbk::testing::config_with([&](RulesConfig& r) { r.world_loop_enabled = loop; }), {0, 2}, 0, {2, 5});
    // From 73 the 5 leads to 78, beyond the entry at 75, so the piece could either turn in or go
    // on around.
    put(s, 0, 73);
    put(s, 1, 30);
    show(s);
    screen->_on_piece_tapped(0);
    ASSERT_TRUE(screen->_dice_bubble);
    // The 5 passes the entry at 75.
    int five = -1;
    // Looks the option up by its value and skips the run, because a run may stand before the
    // single values and shift their indices.
    for (int i = 0; i < screen->_dice_bubble->options.size(); ++i) {
      const QJsonObject o = screen->_dice_bubble->options[i].toObject();
      if (!o.value(QStringLiteral("run")).toBool() && o.value(QStringLiteral("value")).toInt() == 5) five = i;
    }
    ASSERT_GE(five, 0);
    emit screen->_dice_bubble->picked(five);
    if (loop) {
      ASSERT_TRUE(screen->_route_dlg);
      // Nothing may be sent while the question is open, since the route is not yet decided.
      EXPECT_TRUE(scripted->moves.empty());
      EXPECT_EQ(screen->_route_dlg->get_meta(QStringLiteral("design_element")).toString(),
                QStringLiteral("dialog_a_tua_peca_chegou_a_entrada"));
      EXPECT_TRUE(
          has_label(screen->_route_dlg, QStringLiteral("Entrar no corredor I–X ou dar mais uma volta ao tabuleiro?")));
    } else {
      EXPECT_FALSE(screen->_route_dlg);
      // Without the loop there is only one way to go, so the pick is sent straight away.
      ASSERT_EQ(scripted->moves.size(), 1u);
      EXPECT_EQ(scripted->moves[0].value, 5);
    }
    // Each round opens its own screen, so this one is taken out first.
    tree.root()->remove_child(screen);
  }
}

TEST_F(Taps, ADieChipTapDoesNothing) {
  start();
  show(two_pieces(4, 30));
  const int token = screen->_interact_token;
  emit screen->tray->die_tapped(0);
  EXPECT_TRUE(scripted->moves.empty());
  // An unchanged token shows that the tap did not make the screen ask for the turn again.
  EXPECT_EQ(screen->_interact_token, token);
  EXPECT_EQ(screen->popup_count(), 0);
}

TEST_F(Taps, EntriesAndReleasesAreSentAtOnceWithoutABubble) {
  start();
  GameState s = two_pieces(4, 30, {6, 3});
  s.config->forced_six_entry = false;
  PieceData* p = s.piece(2);
  // Only piece 2 is a prisoner. Piece 3, tapped below, is still in the base, so its move has to be
  // an entry and not a release.
  p->state = PRISONER;
  p->captor = 2;
  show(s);
  screen->_on_piece_tapped(3);  // in the base
  ASSERT_EQ(scripted->moves.size(), 1u);
  EXPECT_EQ(scripted->moves[0].type, MoveType::ENTER);
  EXPECT_FALSE(screen->_dice_bubble);
}

// ---- The popup registry ----

struct FadingPanel : rt::Control, ui::Closable {
  // Only raises the flag and stays in the tree, as a panel does while it fades out, so a test can
  // tell closing from deletion.
  void close() override { _closing = true; }
  bool closing() const override { return _closing; }
  bool _closing = false;
};

TEST_F(Taps, ClosingPopupsSparesTheResultsAndDropsTagsAtOnce) {
  start();
  show(rolling());
  rt::Control* results = screen->overlay->add_child(std::make_unique<rt::Control>());
  // The member has to point at the panel, because that is what sets it apart from the other popups
  // when they are closed. Registering hands back the control it was given.
  screen->results_panel = screen->_register_popup(results);
  auto* chat = screen->overlay->add_child(std::make_unique<FadingPanel>());
  screen->_register_popup(chat);
  rt::Control* menu = screen->_register_popup(MatchDialogs::modal(screen->overlay, QStringLiteral("PARTIDA")));
  EXPECT_EQ(menu->z_index(), GameScreen::POPUP_Z);
  EXPECT_FALSE(menu->z_as_relative());
  EXPECT_EQ(screen->overlay->children().back(), menu) << "the newest is drawn and hit first";
  EXPECT_EQ(screen->popup_count(), 3);
  // Null is accepted and comes back as null.
  EXPECT_EQ(screen->_register_popup(nullptr), nullptr);

  screen->_close_popups();
  // The menu is only queued for deletion, so it can still be read here although it has already
  // left the group.
  EXPECT_FALSE(menu->is_in_group(QStringLiteral("game_popup"))) << "the tag goes at once";
  EXPECT_TRUE(menu->is_queued_for_deletion());
  EXPECT_TRUE(chat->closing()) << "a closable closes itself";
  EXPECT_FALSE(chat->is_queued_for_deletion());
  EXPECT_TRUE(results->is_in_group(QStringLiteral("game_popup")));
  // The menu has lost its tag and the chat is closing, so neither counts any more even though both
  // still exist.
  EXPECT_EQ(screen->popup_count(), 1) << "only the results are left";
}

TEST_F(Taps, AClosingPanelIsNotCounted) {
  start();
  show(rolling());
  auto* chat = screen->overlay->add_child(std::make_unique<FadingPanel>());
  screen->_register_popup(chat);
  EXPECT_EQ(screen->popup_count(), 1);
  // The panel stays in the overlay and nothing unregisters it, so its closing state alone must
  // take it out of the count.
  chat->close();
  EXPECT_EQ(screen->popup_count(), 0);
}

TEST_F(Taps, ClosingTheRouteQuestionEndsThePlanAndAsksTheTurnOnceLater) {
  start();
  show(two_pieces(4, 30));
  screen->_rapid_piece = 0;
  // Sets up a running plan by hand, as if the player had picked the run, so that closing the
  // question has something to end.
  screen->_rapid_moves = screen->_rapid_plan(0);
  screen->_ask_route(0, {});
  ASSERT_TRUE(screen->_route_dlg);
  const int token = screen->_interact_token;
  screen->_close_popups();
  EXPECT_EQ(screen->_rapid_piece, -1);
  EXPECT_TRUE(screen->_rapid_moves.empty());
  EXPECT_FALSE(screen->_route_dlg);
  EXPECT_EQ(screen->_interact_token, token) << "deferred, not at once";
  // The deferred request runs in this frame. The token rising by exactly 1 shows that closing the
  // popups led to a single request.
  step();
  EXPECT_EQ(screen->_interact_token, token + 1) << "asked once";
  // No question is open this time, so closing again must not ask for the turn a second time.
  screen->_close_popups();
  step();
  EXPECT_EQ(screen->_interact_token, token + 1);
}

}  // namespace
}  // namespace zbk::test

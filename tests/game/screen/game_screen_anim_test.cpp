// Event animations of the match screen with a feedback service that records:
// timings under the speed multiplier, walks, slams, finishes, prisoners,
// outcomes, the banner's fit and the dice bonuses.
#include <functional>

#include "core/board_definition.h"
#include "game/screen/screen_fixture.h"
#include "runtime/label.h"

namespace zbk::test {
namespace {

// Fixture that drives one match screen on a virtual clock: show() puts a state on screen without
// animation, play() sends one batch of events and measures how long the screen takes to go idle.
// The tests then compare that time, the piece views and the order of events recorded by the
// feedback service. show() has to run before play(), view() or texts(), because it opens the table
// they work on.
class Anim : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // Short, distinct times so that every step can be told apart.
    set_keys({{"animation.piece.step_duration", 0.1},
              {"animation.piece.step_pause", 0.0},
              {"animation.piece.long_move_factor", 0.5},
              {"animation.piece.long_move_cells", 6},
              {"animation.piece.slam_duration", 0.1},
              {"animation.piece.slam_pause", 0.1},
              {"animation.piece.finish_duration", 0.1},
              {"animation.piece.finish_pause", 0.1},
              {"animation.piece.finish_zoom_in", 0.1},
              {"animation.piece.finish_zoom_out", 0.1},
              {"animation.piece.prison_duration", 0.2},
              {"animation.piece.capture_duration", 0.2},
              {"animation.piece.capture_shake", 0.1},
              {"animation.piece.respawn_pop", 0.2},
              {"animation.flow.shake_duration", 0.2},
              {"animation.dice.reveal_hold", 0.0},
              {"animation.speed.normal", 1.0},
              {"animation.speed.very_fast", 2.6}});
    // NORMAL maps to a multiplier of 1.0 above, so a test that leaves the speed alone can use the
    // times as they are written.
    settings->set_value("anim_speed", "NORMAL");
  }

  void set_keys(QJsonObject more) {
    // Values pile up in `keys` and the whole set is applied again, so a test that adds its own
    // times hands over the short ones from SetUp() with them. A key given twice takes the later
    // value.
    for (auto it = more.begin(); it != more.end(); ++it) keys.insert(it.key(), it.value());
    config->apply_override_set(keys, "t", "t", "test");
  }

  // Opens a scripted two-player table (arms 0 and 2) showing `before`.
  void show(const GameState& before) {
    src = open_scripted();
    src->batch({}, before);
    step();
    // Drops whatever was recorded while the table opened, so counts and order checks start with
    // the batch under test.
    feel->events.clear();
  }
  // Plays one batch and returns its virtual seconds.
  double play(const QJsonArray& events, const GameState& after, double limit = 10.0) {
    const double t0 = tree.clock().now();
    // Read before the batch is sent, so that any idle call after this point ends the wait. A batch
    // that never goes idle ends it at `limit` instead, and the result is then about `limit`
    // seconds, not an error.
    const int idle = src->idle_calls;
    src->batch(events, after);
    while (src->idle_calls == idle && tree.clock().now() - t0 < limit) step();
    return tree.clock().now() - t0;
  }
  // Counts the floating texts now in the screen's tree, at any depth. The lambda calls itself
  // through the reference it captures, which is why it is a std::function and not auto.
  int texts() const {
    int n = 0;
    std::function<void(rt::Node*)> walk = [&](rt::Node* node) {
      if (node->kind() == QLatin1String("FxText")) n += 1;
      for (rt::Node* c : node->children()) walk(c);
    };
    walk(screen);
    return n;
  }
  // `k` is the position among the arm's pieces, not a piece id; the state serves only to translate
  // one into the other, so `before` and `after` are interchangeable here.
  PieceView* view(const GameState& s, int arm, int k) const { return screen->pieces[s.pieces_of(arm)[k]->id]; }
  // Returns a reference into `s`, so assigning to its fields edits that state.
  static PieceData& pd(GameState& s, int arm, int k) { return *s.pieces_of(arm)[k]; }
  // Progress is counted from each arm's own start, so two arms name the same cell by different
  // numbers: arm 2 at 46 and arm 0 at 6 both give the key of global cell 6.
  static QString track(int arm, int progress) {
    return BoardDefinition::track_key(BoardDefinition::global_index(arm, progress));
  }
  // Leaves out the starting cell and includes the target: from 3 to 6 gives the keys of 4, 5 and
  // 6. The result is empty if `to` is not past `from`.
  static QJsonArray walk_path(int arm, int from, int to) {
    QJsonArray out;
    for (int p = from + 1; p <= to; ++p) out.append(track(arm, p));
    return out;
  }

  QJsonObject keys;
  // Null until show() runs, then the source of the table opened last.
  ScriptedSource* src = nullptr;
};

TEST_F(Anim, DividedTimesShrinkWithTheMultiplierWhileBannerEntrancesKeepTheirs) {
  set_keys({{"animation.flow.no_moves_pause", 1.3},
            {"animation.flow.placement_pause", 2.6},
            {"animation.flow.banner_placement", 2.6},
            {"animation.flow.banner_in", 0.5},
            {"animation.flow.banner_out", 0.4}});
  struct Case {
    const char* speed;
    double m;
  };
  for (const Case& c : {Case{"NORMAL", 1.0}, Case{"VERY_FAST", 2.6}}) {
    SCOPED_TRACE(c.speed);
    settings->set_value("anim_speed", c.speed);
    GameState s = table();
    show(s);
    // At VERY_FAST 1.3 / 2.6 leaves 0.5 s. The tolerance of 0.08 absorbs the clock's advancing in
    // whole steps.
    EXPECT_NEAR(play({ev("NO_MOVES", {{"arm", 0}})}, s), 1.3 / c.m, 0.08);
    EXPECT_NEAR(play({ev("START_PASSED", {{"arm", 0}, {"owner", 2}})}, s), 0.35 / c.m, 0.08);
    // An opponent's placement: banner and pause.
    const double t0 = tree.clock().now();
    // Sent by hand and not through play(), because the banner has to be looked at while the batch
    // is still running.
    src->batch({ev("PLACEMENT", {{"arm", 2}, {"rank", 1}})}, s);
    run(0.55);  // the entrance is not divided
    EXPECT_NEAR(screen->banner->scale().width(), 1.0, 0.02);
    EXPECT_NEAR(screen->banner->modulate().alphaF(), 1.0, 0.02);
    while (!screen->is_idle()) step();
    // The batch goes idle when the divided pause ends, 1.0 s at VERY_FAST, although the banner
    // stays up until 1.9 s: the flow does not wait for the banner to leave.
    EXPECT_NEAR(tree.clock().now() - t0, 2.6 / c.m, 0.08);
    // Hold divided, fade not: hidden at 0.5 + 2.6 / m + 0.4.
    const double gone = 0.5 + 2.6 / c.m + 0.4;
    // Looks 0.15 s before and 0.15 s after the expected end. At VERY_FAST that end is 0.5 + 1.0 +
    // 0.4 = 1.9 s, so the banner must still show at 1.75 s and be hidden at 2.05 s. Dividing all
    // three parts would hide it at about 1.35 s and fail the first look.
    run(gone - (tree.clock().now() - t0) - 0.15);
    EXPECT_TRUE(screen->banner->is_visible());
    run(0.3);
    EXPECT_FALSE(screen->banner->is_visible());
    // Takes this screen off the tree before the next round opens its own, so that only one runs on
    // the clock.
    tree.root()->remove_child(screen);
  }
}

TEST_F(Anim, ACaptureOnTheLastCellSlamsThenPopsTheVictimUpWithoutACaptureBurst) {
  GameState before = table();
  pd(before, 0, 0).state = ACTIVE;
  pd(before, 0, 0).progress = 3;
  pd(before, 2, 0).state = ACTIVE;
  pd(before, 2, 0).progress = 46;  // global 6, arm 0's progress 6
  show(before);
  GameState after = before;
  pd(after, 0, 0).progress = 6;
  pd(after, 2, 0).state = OUTSIDE;
  pd(after, 2, 0).progress = 0;
  PieceView* mover = view(before, 0, 0);
  PieceView* victim = view(before, 2, 0);
  std::vector<int> hops;
  // The mover is also the connection's context object, so the connection ends with it. The handler
  // writes to a local vector, which must outlive the steps below.
  QObject::connect(mover, &PieceView::hop_landed, mover, [&](int i) { hops.push_back(i); });
  const int mover_id = mover->piece_id(), victim_id = victim->piece_id();
  // The slam needs both events: MOVE names its victims in `captures`, which turns the last cell
  // into a leap, and the CAPTURE that follows brings the shattered piece back at its base.
  src->batch({ev("MOVE", {{"arm", 0},
                          {"piece", mover_id},
                          {"kind", "MOVE"},
                          {"path", walk_path(0, 3, 6)},
                          {"to", track(0, 6)},
                          {"captures", QJsonArray{victim_id}}}),
              ev("CAPTURE", {{"arm", 0}, {"piece", victim_id}, {"by", mover_id}, {"owner", 2}})},
             after);
  // Hops over all but the last cell, leaps, shatters the victim and waits.
  while (feel->count("PIECE_CAPTURED") == 0) step();
  // The path has three cells, 4, 5 and 6. Hops 0 and 1 land on 4 and 5; cell 6 is reached by the
  // leap, which reports no hop.
  EXPECT_EQ(hops, (std::vector<int>{0, 1}));
  EXPECT_FALSE(victim->is_visible());
  // The victim's id stays in this set between the slam and its own CAPTURE event, and has to be
  // gone once that event has popped the piece up.
  EXPECT_TRUE(screen->_destroyed.contains(victim_id));
  EXPECT_EQ(texts(), 1);  // "ESMAGADA!"
  EXPECT_GT(screen->_shake_t, 0.0);
  // The mover is exactly on the cell in the step that sounds the capture, so the burst does not
  // run ahead of the landing.
  EXPECT_EQ(mover->position(), screen->board_view->cell_center(track(0, 6)));
  // The CAPTURE event pops it up at its base: no second capture, text or shake.
  while (feel->count("PIECE_SPAWN") == 0) step();
  EXPECT_TRUE(victim->is_visible());
  EXPECT_TRUE(screen->_destroyed.isEmpty());
  EXPECT_LT(victim->scale().width(), 1.0);  // popping up from 0.1
  EXPECT_EQ(victim->position(), screen->board_view->outside_slot(2, 0, 4));
  EXPECT_EQ(feel->count("PIECE_CAPTURED"), 1);
  EXPECT_EQ(texts(), 1);
  const QJsonObject spawn = feel->contexts[static_cast<size_t>(feel->events.indexOf("PIECE_SPAWN"))];
  // The return after a slam is a quiet echo of the capture: reduced volume and no vibration.
  EXPECT_EQ(spawn.value("volume").toDouble(), 0.4);
  EXPECT_TRUE(spawn.value("no_haptic").toBool());
  // Nothing may be sounded between the leap and the impact.
  EXPECT_EQ(feel->events.indexOf("PIECE_CAPTURE_LEAP"), feel->events.indexOf("PIECE_CAPTURED") - 1);
  while (!screen->is_idle()) step();
  // The pop and the shakes are set to 0.2 s at most, so half a second more is enough for the scale
  // and the board to come to rest even if they outlast the batch.
  run(0.5);
  EXPECT_NEAR(victim->scale().width(), 1.0, 1e-6);
  EXPECT_EQ(screen->board_view->position(), screen->_board_base);
}

TEST_F(Anim, TwoVictimsOfOneSlamPopUpEachAtItsOwnBase) {
  GameState before = table();
  pd(before, 0, 0).state = ACTIVE;
  pd(before, 0, 0).progress = 3;
  // Pieces 1 and 3, not 0 and 1, so that a seat picked by the order of capture would differ from
  // the piece's own seat.
  for (int k : {1, 3}) {
    pd(before, 2, k).state = ACTIVE;
    pd(before, 2, k).progress = 45;  // global 5
  }
  show(before);
  GameState after = before;
  pd(after, 0, 0).progress = 5;
  // Only the state changes and progress stays at 45, yet the bases are expected below: an OUTSIDE
  // piece is not placed by its progress.
  for (int k : {1, 3}) pd(after, 2, k).state = OUTSIDE;
  const int a = view(before, 2, 1)->piece_id(), b = view(before, 2, 3)->piece_id();
  play({ev("MOVE", {{"arm", 0},
                    {"piece", view(before, 0, 0)->piece_id()},
                    {"kind", "MOVE"},
                    {"path", walk_path(0, 3, 5)},
                    {"to", track(0, 5)},
                    {"captures", QJsonArray{a, b}}}),
        ev("CAPTURE", {{"arm", 0}, {"piece", a}}), ev("CAPTURE", {{"arm", 0}, {"piece", b}})},
       after);
  // rest_pos() is the seat a piece belongs to, so the check holds even while the pop is still
  // running.
  EXPECT_EQ(view(before, 2, 1)->rest_pos(), screen->board_view->outside_slot(2, 1, 4));
  EXPECT_EQ(view(before, 2, 3)->rest_pos(), screen->board_view->outside_slot(2, 3, 4));
  EXPECT_EQ(feel->count("PIECE_SPAWN"), 2);
  // One impact for the whole slam, however many pieces it hits, against one spawn for each victim.
  EXPECT_EQ(feel->count("PIECE_CAPTURED"), 1);
}

TEST_F(Anim, ASecondCaptureInATurnSoundsItsComboWithoutVoice) {
  GameState before = table();
  for (int k : {0, 1}) {
    pd(before, 2, k).state = ACTIVE;
    pd(before, 2, k).progress = 10 + k;
  }
  show(before);
  GameState after = before;
  for (int k : {0, 1}) pd(after, 2, k).state = OUTSIDE;
  // There is no MOVE in this batch, so neither victim was shattered beforehand and each CAPTURE
  // plays in full. Both follow a single TURN_STARTED, which makes the second one a combo.
  play({ev("TURN_STARTED", {{"arm", 0}}),
        ev("CAPTURE", {{"arm", 0}, {"piece", view(before, 2, 0)->piece_id()}, {"owner", 2}}),
        ev("CAPTURE", {{"arm", 0}, {"piece", view(before, 2, 1)->piece_id()}, {"owner", 2}})},
       after);
  // An assertion that stops the test, because the next line uses the event's index: a missing
  // event would give -1 and read outside the contexts.
  ASSERT_EQ(feel->count("CAPTURE_COMBO_2"), 1);
  const QJsonObject combo = feel->contexts[static_cast<size_t>(feel->events.indexOf("CAPTURE_COMBO_2"))];
  EXPECT_TRUE(combo.value("no_voice").toBool());
  // Shown without a slam: each flies home after its own burst and shake.
  EXPECT_EQ(feel->count("PIECE_CAPTURED"), 2);
  EXPECT_EQ(view(before, 2, 1)->position(), screen->board_view->outside_slot(2, 1, 4));
}

TEST_F(Anim, AWalkLongerThanTheThresholdHopsFaster) {
  struct Case {
    int cells;
    double at_least, below;
  };
  // Six cells are still at the threshold: 6 x 0.1 = 0.6 s. Seven are past it and each hop takes
  // half the time: 7 x 0.05 = 0.35 s, where full-length hops would need 0.7 s and miss the upper
  // bound of 0.5.
  for (const Case& c : {Case{6, 0.6, 0.8}, Case{7, 0.35, 0.5}}) {
    SCOPED_TRACE(c.cells);
    GameState before = table();
    pd(before, 0, 0).state = ACTIVE;
    pd(before, 0, 0).progress = 2;
    show(before);
    GameState after = before;
    pd(after, 0, 0).progress = 2 + c.cells;
    const double t = play({ev("MOVE", {{"arm", 0},
                                       {"piece", view(before, 0, 0)->piece_id()},
                                       {"kind", "MOVE"},
                                       {"path", walk_path(0, 2, 2 + c.cells)},
                                       {"to", track(0, 2 + c.cells)}})},
                          after);
    EXPECT_GE(t, c.at_least);
    EXPECT_LT(t, c.below);
    // A walk sounds one landing at its end, not one for each cell.
    EXPECT_EQ(feel->count("PIECE_LANDED"), 1);
    tree.root()->remove_child(screen);
  }
}

TEST_F(Anim, AOneCellFinishingWalkLeapsAtOnce) {
  GameState before = table();
  pd(before, 0, 0).state = HOME_PATH;
  pd(before, 0, 0).home_index = 9;
  show(before);
  GameState after = before;
  pd(after, 0, 0).state = FINISHED;
  PieceView* pv = view(before, 0, 0);
  int hops = 0;
  QObject::connect(pv, &PieceView::hop_landed, pv, [&](int) { hops += 1; });
  const QString last = BoardDefinition::home_key(0, BoardDefinition::HOME_LEN);
  const QPointF target = screen->board_view->cell_center(last);
  // The path holds just the finishing cell. The last cell is leapt to, so no cell is left to hop
  // over and hop_landed must stay silent.
  src->batch(
      {ev("MOVE", {{"arm", 0}, {"piece", pv->piece_id()}, {"kind", "MOVE"}, {"path", QJsonArray{last}}, {"to", last}})},
      after);
  while (feel->count("PIECE_FINISHED") == 0) step();
  EXPECT_EQ(hops, 0);
  EXPECT_EQ(pv->position(), target);
  EXPECT_GT(screen->board_view->scale().width(), 1.0);  // zoomed onto the finish
  while (!screen->is_idle()) step();
  // The zoom has to be undone completely before the screen calls itself idle, hence the exact
  // comparison.
  EXPECT_EQ(screen->board_view->scale(), QSizeF(1, 1));
  // mid() gives an empty list if nothing was recorded, so that case fails the comparison instead
  // of reading past the end.
  EXPECT_EQ(feel->events.mid(0, 1), QStringList{"PIECE_MOVE_START"});
}

TEST_F(Anim, AThirdPrisonerMovesTheFirstTwoToTheSlotsOfThree) {
  GameState before = table();
  for (int k : {0, 1}) {
    pd(before, 2, k).state = PRISONER;
    pd(before, 2, k).captor = 0;
  }
  pd(before, 2, 2).state = ACTIVE;
  pd(before, 2, 2).progress = 10;
  show(before);
  BoardView* b = screen->board_view;
  // Pins the seating for two first; without it the move to the seats of three would prove nothing.
  // The slot's arguments are the captor's arm, the seat and the number of prisoners.
  ASSERT_EQ(view(before, 2, 1)->rest_pos(), b->prison_slot(0, 1, 2));
  GameState after = before;
  pd(after, 2, 2).state = PRISONER;
  pd(after, 2, 2).captor = 0;
  src->batch({ev("PRISON", {{"arm", 0}, {"piece", view(before, 2, 2)->piece_id()}, {"owner", 2}})}, after);
  step();
  // Before the new prisoner lands, the others already head for their new seats.
  EXPECT_EQ(view(before, 2, 0)->rest_pos(), b->prison_slot(0, 0, 3));
  EXPECT_EQ(view(before, 2, 1)->rest_pos(), b->prison_slot(0, 1, 3));
  // The count already includes the prisoner still on its way, since the seats are shared out for
  // three from the start of the flight.
  EXPECT_EQ(b->prison_counts()[0], 3);
  EXPECT_NE(view(before, 2, 2)->position(), b->prison_slot(0, 2, 3));
  while (!screen->is_idle()) step();
  EXPECT_EQ(view(before, 2, 2)->position(), b->prison_slot(0, 2, 3));
  EXPECT_EQ(feel->count("PIECE_PRISONED"), 1);
}

TEST_F(Anim, OneOutcomePerMatch) {
  const QStringList outcomes{"MATCH_WON", "PLACE_SECOND", "MATCH_LOST"};
  struct Case {
    const char* name;
    std::vector<int> arms;
    bool teams;
    int my_rank;
    QJsonArray events;
    QStringList fired;
  };
  // Each case ends a match in its own way and lists every outcome that may sound. Where PLACEMENT
  // already announced the local result, the MATCH_END after it must stay silent. The winning team
  // is given as 2, 0, so the local arm has to be found wherever it stands in the list.
  const Case cases[] = {
      {"two players, the loser at the end",
       {0, 2},
       false,
       0,
       {ev("PLACEMENT", {{"arm", 2}, {"rank", 1}}), ev("MATCH_END", {{"winner", 2}})},
       {"MATCH_LOST"}},
      {"two players, the winner at its placement only",
       {0, 2},
       false,
       1,
       {ev("PLACEMENT", {{"arm", 0}, {"rank", 1}}), ev("MATCH_END", {{"winner", 0}})},
       {"MATCH_WON"}},
      {"second of four",
       {0, 1, 2, 3},
       false,
       2,
       {ev("PLACEMENT", {{"arm", 0}, {"rank", 2}}), ev("MATCH_END", {{"winner", 1}})},
       {"PLACE_SECOND"}},
      {"the losing team", {0, 1, 2, 3}, true, 0, {ev("TEAM_WIN", {{"arms", QJsonArray{1, 3}}})}, {"MATCH_LOST"}},
      {"the winning team", {0, 1, 2, 3}, true, 0, {ev("TEAM_WIN", {{"arms", QJsonArray{2, 0}}})}, {"MATCH_WON"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameState s = table(c.arms, 4, c.teams);
    show(s);
    // Set only after show(), so the rank and the finished phase reach the screen together with the
    // closing events.
    s.players[0].rank = c.my_rank;
    s.phase = MATCH_OVER;
    play(c.events, s);
    QStringList fired;
    for (const QString& e : feel->events)
      if (outcomes.contains(e)) fired << e;
    EXPECT_EQ(fired, c.fired);
    // Works out to true for four of the five cases: both team results, the winner, and the loser
    // of two. Only second of four, with rank 2 and PLACE_SECOND, expects no victory music.
    const bool victory = c.teams || c.my_rank == 1 || c.fired == QStringList{"MATCH_LOST"};
    EXPECT_EQ(screen->music.contains("victory"), victory);
    tree.root()->remove_child(screen);
  }
}

TEST_F(Anim, TheBannerShrinksToFitTwoLinesInPortrait) {
  show(table());
  // A short text keeps the full portrait size of 32; the sizes below come from shrinking that.
  EXPECT_EQ(screen->_banner_font_size(QStringLiteral("SUA VEZ!")), 32);
  const QString longer = QStringLiteral("%1 TERMINOU!").arg(QString(40, QLatin1Char('W')));
  const int shrunk = screen->_banner_font_size(longer);
  EXPECT_LT(shrunk, 32);
  EXPECT_GE(shrunk, 12);
  // Far too long for two lines, but the size stops at 12 and goes no lower.
  EXPECT_EQ(screen->_banner_font_size(QString(400, QLatin1Char('W'))), 12);
  // The banner shows what it was given in the fitted size.
  screen->_show_banner(longer, QColor(Qt::yellow), 1.0);
  EXPECT_EQ(screen->banner->text(), longer);
  EXPECT_EQ(screen->banner->theme_font_size(), shrunk);
  // The text wraps in 16 px less than the label's width, so the lines are counted at that width.
  EXPECT_LE(screen->banner->lines_for_width(screen->banner->size().width() - 16).size(), 2);
}

TEST_F(Anim, BonusKindsKeepOrClearTheDiceAndUnknownTypesDoNothing) {
  struct Case {
    const char* kind;
    bool keeps;
  };
  for (const Case& c : {Case{"REROLL_ACCUMULATE", true}, Case{"DOUBLE_ROLL_BONUS", false}, Case{"SIX_REROLL", false}}) {
    SCOPED_TRACE(c.kind);
    GameState s = table();
    s.phase = AWAIT_MOVE;
    s.dice = {DieRecord{6, false, false, false}, DieRecord{6, false, false, false}};
    show(s);
    ASSERT_EQ(screen->_pool_vals.size(), 2u);
    // Shows that the hook ran. If BONUS never reached it, the expectations inside would be skipped
    // without a failure.
    bool seen = false;
    // The pools are read just as BONUS has been handled and not after play(), because the state
    // that closes the batch still lists both dice.
    screen->after_event = [&](const QString& type) {
      if (type != QLatin1String("BONUS")) return;
      seen = true;
      EXPECT_EQ(screen->_pool_vals.empty(), !c.keeps);
      EXPECT_EQ(screen->tray->pool_values().empty(), !c.keeps);
    };
    play({ev("BONUS", {{"arm", 0}, {"kind", c.kind}, {"dice", 2}})}, s);
    EXPECT_TRUE(seen);
    EXPECT_EQ(feel->events, QStringList{"REROLL"});
    tree.root()->remove_child(screen);
  }
  // Three event types in one batch that must pass without a pause, a sound, a banner or a text, so
  // the screen is idle again almost at once.
  GameState s = table();
  show(s);
  const double t =
      play({ev("PIECE_ENTERED", {{"arm", 0}, {"piece", 0}}), ev("NO_SUCH_EVENT", {{"arm", 0}}), ev("DEBUG_SYNC")}, s);
  EXPECT_LT(t, 0.2);
  EXPECT_TRUE(feel->events.isEmpty());
  EXPECT_FALSE(screen->banner->is_visible());
  EXPECT_EQ(texts(), 0);
}

}  // namespace
}  // namespace zbk::test

/*
 * Drives the tutorial guide frame by frame on a real match screen and a tutorial source, and
 * checks its static helpers directly. The step builders make short lessons, open_guide lays the
 * guide over a started screen with them, and each test then waits until a step is waiting, acts
 * through the source or a pushed touch, and steps on. The guide is judged by its step index, its
 * remaining hold, its panels and which points it takes, while the source's hold_auto and require
 * show what it asks of the game. Frames advance only through step, so the timing checks are
 * counted in frames.
 */
#include "game/screen/tutorial_guide.h"

#include <QRandomGenerator>

#include "game/screen/screen_fixture.h"
#include "game/sources/tutorial_match_source.h"
#include "runtime/base_button.h"
#include "runtime/check_box.h"
#include "runtime/input_event.h"

namespace zbk::test {
namespace {

using TMS = TutorialMatchSource;

// The title is what shown_title reads back, so a test gives each card its own and never an empty
// one, since an empty string there means no card is up.
TutorialStep card_step(const QString& title) {
  TutorialStep s;
  s.kind = "card";
  s.title = title;
  s.text = "t";
  return s;
}
TutorialStep roll_step() {
  TutorialStep s;
  s.kind = "roll";
  s.text = "roll";
  return s;
}
// `until` is the step's own end condition. `point` names piece 0 for every kind, so a move step
// has a piece to highlight; `target` stays empty unless a test asks for a named control.
TutorialStep until_step(const QString& kind, std::function<bool(TutorialGuide&)> until, const QString& target = {}) {
  TutorialStep s;
  s.kind = kind;
  s.text = kind;
  s.until = std::move(until);
  s.target = target;
  s.point = [](TutorialGuide&) { return QList<int>{0}; };
  return s;
}

// `src` and `guide` are borrowed pointers: ownership moves into the screen's set-up when they are
// added, so neither may be used once close_screen has run, until open_guide assigns them again.
class TutorialGuideTest : public ScreenFixture {
 protected:
  // A screen on a started tutorial with the guide laid over it; `lessons`
  // replaces the fifteen before the first set-up.
  TutorialGuide* open_guide(std::vector<TutorialLesson> lessons = {}) {
    // A fixed seed makes runs repeatable. The options hold only a raw pointer to the generator, so
    // it has to be a member that outlives this call, not a local.
    random = std::make_unique<QRandomGenerator>(3);
    LocalMatchSourceOptions o;
    o.services.settings = settings.get();
    o.services.config = config.get();
    o.random = random.get();
    o.data_folder = dir.path();
    auto made = std::make_unique<TMS>(o);
    // Taken before the source is moved into `open`, which leaves `made` empty.
    src = made.get();
    src->start_tutorial();
    open(std::move(made));
    guide = screen->add_child(std::make_unique<TutorialGuide>(screen, src));
    // No frame is stepped between adding the guide and this swap, so its first set-up already uses
    // the test's lessons. An empty argument keeps the guide's own.
    if (!lessons.empty()) guide->lessons = std::move(lessons);
    // Connected before settle steps any frame, so a finish during those frames would be counted
    // too.
    QObject::connect(guide, &TutorialGuide::finished, guide, [this] { finished += 1; });
    settle();
    return guide;
  }
  // Stops at the first idle frame or after max_frames, then runs two more. It does not report a
  // screen that never became idle; the caller's next wait has to catch that.
  void settle(int max_frames = 400) {
    for (int i = 0; i < max_frames && !screen->is_idle(); ++i) step();
    step(2);
  }
  // Frames until `pred` holds; false when it never did.
  bool until(const std::function<bool()>& pred, int max_frames = 400) {
    // The condition is tested before each step, so one that already holds costs no frame and the
    // guide is seen exactly as it was when it became true. The check after the loop covers the
    // last step: a limit of 20 means 20 steps and up to 21 checks.
    for (int i = 0; i < max_frames; ++i) {
      if (pred()) return true;
      step();
    }
    return pred();
  }
  // A press and release at the centre of the visible button `name` under `root`.
  bool press(rt::Node* root, const QString& name) {
    auto* b = root ? qobject_cast<rt::BaseButton*>(root->find_child(name, true)) : nullptr;
    // A missing root, a missing button and a hidden one all give false, so asserting on the result
    // also proves that the button was on show.
    if (!b || !b->is_visible_in_tree()) return false;
    rt::InputEvent e;
    e.kind = rt::InputKind::MOUSE_BUTTON;
    e.button = Qt::LeftButton;
    e.buttons = Qt::LeftButton;
    // The event enters at the tree, not at the button, so it takes the normal touch route and
    // needs the position in global coordinates.
    e.position = b->global_rect().center();
    e.pressed = true;
    tree.push_input(e);
    e.pressed = false;
    e.buttons = Qt::NoButton;
    tree.push_input(e);
    return true;
  }
  void configure_flags(bool gifts) {
    config->apply_override_set(QJsonObject{{"flags.show_gifts", gifts}}, "t", "t", "test");
  }
  // The screen and its guide go; the next open_guide starts afresh.
  void close_screen() {
    tree.root()->remove_child(screen);
    screen = nullptr;
    guide = nullptr;
  }
  // Empty when no card is up, which lets the tests use "" to say that the card has not appeared
  // yet.
  QString shown_title() const {
    if (!guide->card_panel()) return {};
    auto* t = qobject_cast<rt::Label*>(guide->card_panel()->find_child("card_title", true));
    return t ? t->text() : QString();
  }

  std::unique_ptr<QRandomGenerator> random;
  TMS* src = nullptr;
  TutorialGuide* guide = nullptr;
  // Counts over the whole test; neither open_guide nor close_screen resets it.
  int finished = 0;
};

// ---- The lessons ----

TEST_F(TutorialGuideTest, FifteenLessonsWithTheirCardsAndHints) {
  const std::vector<TutorialLesson> lessons = TutorialGuide::build_lessons();
  ASSERT_EQ(lessons.size(), 15u);
  QStringList titles;
  // Counts each step that is not a card, whether roll, move or wait.
  int hints = 0;
  for (const TutorialLesson& l : lessons)
    for (const TutorialStep& s : l.steps) {
      if (s.kind == QLatin1String("card")) {
        titles << s.title;
        EXPECT_FALSE(s.text.isEmpty()) << s.title.toStdString();
      } else {
        hints += 1;
        EXPECT_FALSE(s.text.isEmpty());
        // Roll steps may leave `until` empty because the guide ends them itself, on a roll result
        // or when the turn has left the roll. The other kinds would have nothing to end them.
        if (s.kind != QLatin1String("roll")) {
          EXPECT_TRUE(s.until);
        }
      }
    }
  EXPECT_EQ(titles, (QStringList{"BEM-VINDO!",   "DOIS DADOS",     "SAIU UM 6!",
                                 "ENTRAR COM 6", "NÚMEROS IGUAIS", "CAPTURAR",
                                 "+20 CASAS!",   "CASAS FICHA",    "NINGUÉM FOI CAPTURADO",
                                 "FICHA CHEIA",  "BLOQUEIO",       "ABRIR O BLOQUEIO",
                                 "PRISÃO",       "PRESO!",         "LIBERTAR",
                                 "CORREDOR E X", "+10 CASAS!",     "GIRAR O MUNDO",
                                 "TEMPO",        "PRESENTES",      "QUEM GANHA",
                                 "PRONTO!"}));
  EXPECT_EQ(hints, 41);
  // One inner list per roll, in order: first 6 and 3 together, then a single 2. Indices start at
  // zero, so lessons[1] is the second lesson.
  EXPECT_EQ(lessons[1].rolls, (std::vector<std::vector<int>>{{6, 3}, {2}}));
  EXPECT_TRUE(lessons[11].world_loop);
  EXPECT_EQ(lessons[12].turn, 8.0);
}

TEST_F(TutorialGuideTest, LessonSetUpsPlaceThePieces) {
  const std::vector<TutorialLesson> lessons = TutorialGuide::build_lessons();
  GameState s = table({0, 1, 2, 3});
  // Lesson 4: the player's piece five cells behind arm 1's on global cell 9.
  lessons[3].setup(s);
  // Progress 5 is global cell 5 for arm 0, and 5 + 4 = 9 is where arm 1's first piece stands.
  EXPECT_EQ(s.piece(0)->progress, 5);
  EXPECT_EQ(s.global_of(*s.piece(0)) + 4, s.global_of(*s.piece(4)));
  EXPECT_EQ(s.global_of(*s.piece(4)), 9);
  // Lesson 6: two of arm 2's pieces fill Ficha 15.
  GameState six = table({0, 1, 2, 3});
  // A fresh table for each lesson keeps the pieces placed by one set-up out of the next. With four
  // pieces to an arm, arm 2's first two are 2 × 4 = 8 and 9.
  lessons[5].setup(six);
  EXPECT_EQ(six.global_of(*six.piece(8)), 15);
  EXPECT_EQ(six.global_of(*six.piece(9)), 15);
  // Lesson 10: the player's piece in arm 1's prison.
  GameState ten = table({0, 1, 2, 3});
  lessons[9].setup(ten);
  EXPECT_EQ(ten.piece(0)->state, PRISONER);
  EXPECT_EQ(ten.piece(0)->captor, 1);
}

// ---- Steps and holds ----

TEST_F(TutorialGuideTest, PausesBeforeACardByTheKindOfTheFinishedStep) {
  struct Case {
    QString kind;
    double hold;
  };
  for (const Case& c : {Case{"roll", TutorialGuide::HOLD_AFTER_ROLL}, Case{"move", TutorialGuide::HOLD_AFTER_MOVE},
                        Case{"wait", 0.0}}) {
    SCOPED_TRACE(c.kind.toStdString());
    TutorialLesson l;
    l.rolls = {{4, 2}};
    // The move and wait steps end on the same roll result as the roll step, so the three cases
    // differ only in the kind of the finished step.
    l.steps = {
        c.kind == "roll" ? roll_step() : until_step(c.kind, [](TutorialGuide& g) { return g.seen("ROLL_RESULT"); }),
        card_step("NEXT")};
    open_guide({l});
    ASSERT_TRUE(until([&] { return guide->step_index() == 0 && guide->waiting(); }));
    src->request_roll();
    ASSERT_TRUE(until([&] { return !guide->waiting(); }));
    if (c.hold == 0.0) {
      EXPECT_EQ(shown_title(), "NEXT");
    } else {
      // The wait above returned without stepping again, so the pause still has its full length
      // here.
      EXPECT_DOUBLE_EQ(guide->hold(), c.hold);
      EXPECT_TRUE(src->hold_auto);
      EXPECT_FALSE(guide->hint_panel()->is_visible());
      // Nothing is drawn and no touch passes during the pause.
      EXPECT_TRUE(guide->has_point(QPointF(360, 1200)));
      // The small subtraction guards against rounding: a quotient that should be 12 but comes out
      // as 12.0000000001 would otherwise become 13 frames.
      const int frames = static_cast<int>(std::ceil(c.hold / FRAME - 1e-9));
      // One frame short of the pause the card must still be absent. The two steps that follow
      // leave one frame of slack for it to appear.
      step(frames - 1);
      EXPECT_EQ(shown_title(), "");
      step(2);
      EXPECT_EQ(shown_title(), "NEXT");
    }
    // The next case opens a new screen, so the old one and its guide have to go first.
    close_screen();
  }
}

TEST_F(TutorialGuideTest, APauseEndingWhileTheScreenIsBusyWaitsInSmallSteps) {
  TutorialLesson l;
  l.rolls = {{4, 2}};
  l.steps = {roll_step(), card_step("NEXT")};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  src->request_roll();
  ASSERT_TRUE(until([&] { return guide->hold() > 0; }));
  // A reply is awaited when the pause runs out.
  screen->waiting_reply = true;
  // Waits for the long pause to run down to the short one; the three steps after it give that
  // short pause time to run out as well.
  ASSERT_TRUE(until([&] { return guide->hold() <= TutorialGuide::REWAIT + 1e-9; }, 40));
  step(3);
  EXPECT_EQ(shown_title(), "");
  // A pause that runs out on a busy screen is set to REWAIT again, so it reads that value instead
  // of zero and the card stays away until the reply has come.
  EXPECT_NEAR(guide->hold(), TutorialGuide::REWAIT, 1e-9);
  screen->waiting_reply = false;
  step(2);
  EXPECT_EQ(shown_title(), "NEXT");
}

TEST_F(TutorialGuideTest, AMoveStepWhoseEventWasSeenEarlierEndsAtOnce) {
  TutorialLesson l;
  l.rolls = {{4, 2}};
  // The roll result was already seen during step 0, so this condition is true before the move step
  // begins. The last step never ends, which keeps the index at 2 for the check instead of letting
  // the lesson finish.
  l.steps = {roll_step(), until_step("move", [](TutorialGuide& g) { return g.seen("ROLL_RESULT"); }),
             until_step("wait", [](TutorialGuide&) { return false; })};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  src->request_roll();
  // Roll, then the move step, done on its first idle frame, then the wait step.
  ASSERT_TRUE(until([&] { return guide->step_index() == 2; }, 200));
  EXPECT_TRUE(guide->waiting());
}

TEST_F(TutorialGuideTest, RollStepIsAlsoDoneWhenThePhaseLeftTheRoll) {
  TutorialLesson l;
  l.steps = {roll_step(), until_step("wait", [](TutorialGuide&) { return false; })};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  // No new roll result: the turn simply passed.
  src->mm->mutable_state().current = src->mm->state.seat_of_arm(1);
  ASSERT_TRUE(until([&] { return guide->step_index() == 1; }, 20));
}

TEST_F(TutorialGuideTest, MoveStepsLiftTheHoldAndSetTheRequirement) {
  TutorialLesson l;
  l.rolls = {{6, 3}, {2}};
  TutorialStep enter = until_step("move", [](TutorialGuide& g) { return g.seen("PIECE_ENTERED"); });
  // Restricts the move step to an entry. The check at the end that `require` is empty shows that
  // the restriction goes away with its step.
  enter.require = QJsonObject{{"type", "ENTER"}};
  l.steps = {roll_step(), roll_step(), enter, until_step("wait", [](TutorialGuide&) { return false; })};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  EXPECT_TRUE(src->hold_auto);
  src->request_roll();
  // Both parts matter: the index shows that the first roll was taken as done, and waiting shows
  // that the second roll step is open before the next request is sent.
  ASSERT_TRUE(until([&] { return guide->step_index() == 1 && guide->waiting(); }));
  src->request_roll();
  // The entry is forced: the screen plays it by itself once the step lifts the hold.
  ASSERT_TRUE(until([&] { return guide->step_index() == 3; }, 400));
  EXPECT_TRUE(src->seen.contains("PIECE_ENTERED"));
  EXPECT_TRUE(src->require.isEmpty());
}

TEST_F(TutorialGuideTest, ACardDimsLightlyAndContinuesWithItsGoldButton) {
  TutorialLesson l;
  l.steps = {card_step("FIRST"), card_step("SECOND")};
  open_guide({l});
  step(6);
  rt::PanelContainer* card = guide->card_panel();
  ASSERT_TRUE(card);
  EXPECT_EQ(shown_title(), "FIRST");
  // 40 + 640 leaves another 40 on the right of a 720 wide screen, so the card is centred.
  EXPECT_DOUBLE_EQ(card->size().width(), 640);
  EXPECT_DOUBLE_EQ(card->position().x(), 40);
  EXPECT_EQ(card->scale(), QSizeF(1, 1)) << "the pop is over";
  auto* button = qobject_cast<rt::BaseButton*>(card->find_child("tutorial_continue", true));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->get_meta("design_role").toString(), "reward_button");
  EXPECT_GE(button->size().height(), 76);
  // No hole and no arrow while a card is up; the hint is hidden.
  EXPECT_TRUE(guide->hole().isEmpty());
  EXPECT_TRUE(guide->hint_panel() == nullptr || !guide->hint_panel()->is_visible());
  ASSERT_TRUE(press(card, "tutorial_continue"));
  step(3);
  EXPECT_EQ(shown_title(), "SECOND");
}

TEST_F(TutorialGuideTest, FinishesOnceAfterTheLastLesson) {
  TutorialLesson l;
  l.steps = {card_step("ONLY")};
  open_guide({l});
  ASSERT_EQ(shown_title(), "ONLY");
  ASSERT_TRUE(press(guide->card_panel(), "tutorial_continue"));
  step(3);
  EXPECT_TRUE(guide->done());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(guide->card_panel(), nullptr);
  EXPECT_EQ(guide->hint_panel(), nullptr);
  EXPECT_FALSE(guide->has_point(QPointF(10, 10)));
  // A second call must not emit again. The frames after it would also let a delayed signal reach
  // the counter.
  guide->finish();
  step(2);
  EXPECT_EQ(finished, 1);
}

// ---- Focus and touches ----

TEST_F(TutorialGuideTest, TouchRouting) {
  TutorialLesson l;
  l.steps = {roll_step(), card_step("C")};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  // The hole follows its target frame by frame, so one step is run before it is read.
  step();
  const QRectF hole = guide->hole();
  ASSERT_FALSE(hole.isEmpty());
  EXPECT_EQ(guide->openings(), QList<QRectF>{hole});
  const QPointF in_hole = hole.center();
  const QPointF outside(20, 20);
  // An opening lets its touches through; the rest is taken.
  EXPECT_FALSE(guide->has_point(in_hole));
  EXPECT_TRUE(guide->has_point(outside));
  // Any shown popup of the screen lets every touch through.
  rt::Control* popup = screen->overlay->add_child(std::make_unique<rt::Control>());
  screen->_register_popup(popup);
  EXPECT_FALSE(guide->has_point(outside));
  popup->hide();
  EXPECT_TRUE(guide->has_point(outside));
  // A card takes them all, the opening's too.
  guide->show_card("C", "text");
  step();
  EXPECT_TRUE(guide->has_point(in_hole));
  EXPECT_TRUE(guide->hole().isEmpty());
  // The card outranks the popup: the same shown popup let this very point through before the card
  // was up.
  popup->show();
  EXPECT_TRUE(guide->has_point(outside));
}

TEST_F(TutorialGuideTest, RollHoleIsTheTrayBoxGrownByTen) {
  TutorialLesson l;
  l.steps = {roll_step()};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  step();
  // The box is given in the tray's own coordinates and the hole in global ones, so it is mapped
  // before the two are compared.
  const QRectF box = screen->tray->global_transform().mapRect(screen->tray->box_rect());
  EXPECT_NEAR(guide->hole().left(), box.left() - 10, 0.5);
  EXPECT_NEAR(guide->hole().bottom(), box.bottom() + 10, 0.5);
}

TEST_F(TutorialGuideTest, AutoHoleOnlyWhileTheBoxIsShown) {
  TutorialLesson l;
  l.steps = {until_step(
      "wait", [](TutorialGuide&) { return false; }, "auto")};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  screen->auto_check->hide();
  step();
  EXPECT_TRUE(guide->hole().isEmpty());
  EXPECT_TRUE(guide->openings().isEmpty());
  // With the box hidden there is no opening, so even a touch where it would be is taken by the
  // guide.
  EXPECT_TRUE(guide->has_point(screen->auto_check->global_rect().center()));
  screen->auto_check->show();
  step();
  const QRectF box = screen->auto_check->global_rect();
  // The hole is 8 px larger on each side, hence 16 in width.
  EXPECT_NEAR(guide->hole().width(), box.width() + 16, 0.5);
  EXPECT_FALSE(guide->has_point(box.center()));
}

TEST_F(TutorialGuideTest, MoveStepsOpenTheWholeBoard) {
  TutorialLesson l;
  l.setup = [](GameState& s) { TMS::place(s, 0, 0, "track", 5); };
  l.steps = {until_step("move", [](TutorialGuide&) { return false; })};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  step();
  ASSERT_EQ(guide->openings().size(), 1);
  // The opening decides which touches pass and the hole what is highlighted. They are the same
  // rectangle for a roll step, but here the hole is only a part of the opening.
  const QRectF board = guide->openings().first();
  EXPECT_TRUE(board.contains(guide->hole()));
  // A tap anywhere on the board passes, not only on the highlighted piece.
  EXPECT_FALSE(guide->has_point(board.topLeft() + QPointF(5, 5)));
}

TEST_F(TutorialGuideTest, TheGiftWaitIsDoneAtOnceWithoutGiftSlots) {
  TutorialLesson l;
  l.steps = {until_step(
                 "wait", [](TutorialGuide& g) { return g.gift_done(); }, "gift"),
             card_step("AFTER")};
  open_guide({l});
  step(20);
  EXPECT_EQ(shown_title(), "");
  EXPECT_FALSE(guide->gift_done());
  close_screen();
  // Has to come before open_guide, so that the new screen is built without gift slots.
  configure_flags(false);
  open_guide({l});
  ASSERT_TRUE(until([&] { return shown_title() == "AFTER"; }, 20));
}

TEST_F(TutorialGuideTest, TheHintShakesOnARefusalAndComesBack) {
  TutorialLesson l;
  l.steps = {roll_step()};
  open_guide({l});
  ASSERT_TRUE(until([&] { return guide->waiting(); }));
  step(2);
  rt::PanelContainer* hint = guide->hint_panel();
  ASSERT_TRUE(hint && hint->is_visible());
  // Read after two frames, when the hint has been placed; the shake is measured from here and has
  // to end exactly here.
  const QPointF home = hint->position();
  emit src->notice("tutorial_hint", QJsonObject());
  double widest = 0;
  for (int i = 0; i < 10; ++i) {
    step();
    // The absolute value counts swings to either side. The ten frames outlast the shake, since the
    // position is back at its start after them.
    widest = std::max(widest, std::abs(hint->position().x() - home.x()));
    EXPECT_DOUBLE_EQ(hint->position().y(), home.y());
  }
  EXPECT_NEAR(widest, 12, 0.5);
  EXPECT_EQ(hint->position(), home);
  // A hidden hint does not shake.
  guide->hide_hint();
  emit src->notice("tutorial_hint", QJsonObject());
  step();
  EXPECT_EQ(hint->position(), home);
}

// ---- Drawing and placement ----

TEST_F(TutorialGuideTest, ArrowSitsBelowAHoleNearTheTop) {
  struct Case {
    double top;
    bool up;
  };
  // 149 and 150 bracket the limit. With the top at 149 the hole ends at 229, so the tip is at 243
  // and the tail at 315, pointing up from below; at 150 the tip is at 136 and the tail at 64.
  for (const Case& c : {Case{40, true}, Case{149, true}, Case{150, false}, Case{600, false}}) {
    const QRectF hole(300, c.top, 120, 80);
    const std::vector<QPointF> pts = TutorialGuide::arrow_points(hole, 0.0);
    ASSERT_EQ(pts.size(), 7u);
    const QPointF tip = pts[0];
    EXPECT_DOUBLE_EQ(tip.x(), hole.center().x());
    if (c.up) {
      EXPECT_DOUBLE_EQ(tip.y(), hole.bottom() + 14);
      EXPECT_DOUBLE_EQ(pts[3].y(), tip.y() + 72);
    } else {
      EXPECT_DOUBLE_EQ(tip.y(), hole.top() - 14);
      EXPECT_DOUBLE_EQ(pts[3].y(), tip.y() - 72);
    }
    // The head is 60 wide.
    EXPECT_DOUBLE_EQ(pts[6].x() - pts[1].x(), 60);
  }
  // It bobs by up to 10 px on a 0.9 s period.
  const QRectF hole(300, 600, 120, 80);
  // 0.225 s is a quarter of the period, the peak of the swing: the tip is 14 + 10 = 24 px above
  // the hole, at 576.
  EXPECT_NEAR(TutorialGuide::arrow_points(hole, 0.225)[0].y(), hole.top() - 24, 1e-9);
}

TEST_F(TutorialGuideTest, FreeSpotTable) {
  const QSizeF area(720, 1280);
  const QRectF board(0, 300, 720, 720);
  const QSizeF box(600, 200);
  const double top = 0.075 * 1280;  // 96
  struct Case {
    const char* what;
    QList<QRectF> avoid;
    bool card;
    double y;
  };
  // The bottom spot is 1280 - 200 - 24 = 1056 and the one under the board 1020 + 12 = 1032. The
  // sliver covers 2.5 × 16 = 40 px² of the bottom spot, which still wins the tie; at 2.5625 × 16 =
  // 41 the choice moves to 1032.
  const Case cases[] = {
      // Nothing to avoid: the first candidate ("above": max(top, 300 - 200 - 12)).
      {"free card", {}, true, top},
      {"free hint", {}, false, top},
      // Above and top covered; a sliver of 40 px² under the bottom spot makes
      // it cost what the later "under the board" costs: the earlier stays.
      {"equal cost", {QRectF(0, 0, 720, 400), QRectF(100, 1240, 2.5, 16)}, true, 1056},
      {"one more", {QRectF(0, 0, 720, 400), QRectF(100, 1240, 2.5625, 16)}, true, 1032},
      // Covered above and at the top: the card's third candidate is the bottom.
      {"card bottom", {QRectF(0, 0, 720, 320)}, true, 1280 - 200 - 24},
      // The hint's second candidate is under the board.
      {"hint under", {QRectF(0, 0, 720, 320)}, false, 1032},
  };
  for (const Case& c : cases) {
    const QPointF at = TutorialGuide::free_spot(box, area, board, c.avoid, c.card);
    // The box is centred in the area for every candidate: (720 - 600) / 2 = 60.
    EXPECT_DOUBLE_EQ(at.x(), 60) << c.what;
    EXPECT_DOUBLE_EQ(at.y(), c.y) << c.what;
  }
  // A box taller than the area stays at 12.
  EXPECT_DOUBLE_EQ(TutorialGuide::free_spot(QSizeF(600, 1300), area, board, {}, true).y(), 12);
}

TEST_F(TutorialGuideTest, SpotlightLosesItsHoleWithItsTarget) {
  auto* target = tree.root()->add_child(std::make_unique<rt::Control>());
  target->set_position(QPointF(100, 200));
  target->set_size(QSizeF(50, 40));
  auto* spot = tree.root()->add_child(std::make_unique<TutorialGuide::Spotlight>(target));
  spot->set_size(QSizeF(720, 1280));
  step();
  EXPECT_EQ(spot->z_index(), 2900);
  // The target's rectangle grown by 8 on each side: 100 - 8 = 92 and 50 + 16 = 66.
  EXPECT_EQ(spot->hole(), QRectF(92, 192, 66, 56));
  EXPECT_FALSE(spot->has_point(QPointF(120, 210)));
  EXPECT_TRUE(spot->has_point(QPointF(10, 10)));
  target->hide();
  // No step runs after hiding, so the hole has to be worked out from the target's present state,
  // not from the last frame.
  EXPECT_TRUE(spot->hole().isEmpty());
  EXPECT_TRUE(spot->has_point(QPointF(120, 210)));
  // Shown again before it is freed, so an empty hole afterwards can only come from the target
  // being gone. The step carries out the queued deletion, and `target` must not be used after it.
  target->show();
  target->queue_free();
  step();
  EXPECT_TRUE(spot->hole().isEmpty());
}

}  // namespace
}  // namespace zbk::test

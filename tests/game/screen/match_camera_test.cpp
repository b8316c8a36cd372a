// The board zoom and the match camera: the choice of mode, the phone test,
// the framing, the pinch and pan by synthetic touches, and the dynamic
// camera's states on a stepped clock.
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>

#include "game/screen/match_camera_controller.h"
#include "game/screen/turn_fixture.h"
#include "game/view/dice_choice_bubble.h"
#include "kit/icon_button.h"
#include "runtime/input_event.h"
#include "runtime/label.h"
#include "services/build_info.h"

namespace zbk::test {
namespace {

using zbk::testing::put;
using State = MatchCameraController::State;

// Two pieces with moves and dice whose order matters, so nothing is played
// by itself and no bubble opens by itself.
GameState two_pieces(int a = 4, int b = 30, const std::vector<int>& dice = {3, 5}) {
  // Seats 0 and 2 are in play and seat 0 is to move. Pieces 0 and 1 both belong to the side to
  // move, which is why the tests select 0 and use 1 as the other own piece.
  GameState s = zbk::testing::position(zbk::testing::config_with(), {0, 2}, 0, dice);
  put(s, 0, a);
  put(s, 1, b);
  return s;
}

// The pieces and dice stay as in two_pieces(); only the side to move differs, so a change in the
// camera between the two states comes from the turn alone.
GameState opponents_turn() {
  GameState s = two_pieces();
  s.current = 1;
  return s;
}

// ---- Pure parts ----

TEST(CameraMode, ResolvesDynamicOnlyForTheFirstVersionWithTheCameraEnabled) {
  // The table also fixes the defaults: with the version or the enabled flag left out, "dynamic"
  // still resolves to dynamic. Version 0 falls back to classic just like version 2, so the version
  // has to match exactly and is not an upper limit.
  const struct {
    QJsonObject values;
    const char* mode;
  } cases[] = {
      {{}, "classic"},
      {{{"camera.mode", "classic"}}, "classic"},
      {{{"camera.mode", "dynamic"}}, "dynamic"},
      {{{"camera.mode", "dynamic"}, {"camera.config_version", 1}}, "dynamic"},
      {{{"camera.mode", "dynamic"}, {"camera.config_version", 2}}, "classic"},
      {{{"camera.mode", "dynamic"}, {"camera.config_version", 0}}, "classic"},
      {{{"camera.mode", "dynamic"}, {"camera.dynamic_enabled", false}}, "classic"},
      {{{"camera.mode", "dynamic"}, {"camera.dynamic_enabled", true}}, "dynamic"},
  };
  for (const auto& c : cases) {
    // The settings of a failing case are printed as compact JSON, since the cases have no names.
    EXPECT_EQ(MatchCameraController::resolve_mode(c.values), QLatin1String(c.mode))
        << QJsonDocument(c.values).toJson(QJsonDocument::Compact).toStdString();
  }
}

TEST(CameraFit, FramesThePointsWithTheMarginAndClampsTheZoom) {
  const QSizeF view(600, 600);
  // Nothing to frame, or nowhere to frame it: the whole board.
  for (const auto& [points, viewport] :
       std::vector<std::pair<QList<QPointF>, QSizeF>>{{{}, view}, {{QPointF(10, 10)}, QSizeF(0, 0)}}) {
    // Without points or without a view there is no ratio to compute, so the result is the neutral
    // frame: zoom 1, no offset and empty bounds.
    const auto fr = MatchCameraController::fit(points, viewport, 20, 2.2);
    EXPECT_DOUBLE_EQ(fr.zoom, 1.0);
    EXPECT_EQ(fr.offset, QPointF());
    EXPECT_TRUE(fr.bounds.isEmpty());
  }
  // The spread set, worked through: the points span 100..400 by 100..300, and the margin of 50
  // makes that 400 x 300 from (50, 50). The view allows 600/400 = 1.5 across and 600/300 = 2 down,
  // and the smaller one wins. The centre (250, 200) then goes to the middle of the view: 300 - 1.5
  // * 250 = -75 and 300 - 1.5 * 200 = 0. For the corner point the same sum gives 300 - 2 * 10 =
  // 280, which is held at 0.
  const struct {
    const char* name;
    QList<QPointF> points;
    double margin;
    double max_zoom;
    double zoom;
    QPointF offset;
    QRectF bounds;
  } cases[] = {
      // One point without margin: bounds taken as 1 x 1, so the limit decides.
      {"one point", {QPointF(300, 300)}, 0, 2.2, 2.2, QPointF(-360, -360), QRectF(300, 300, 0, 0)},
      // Near the corner the board may not uncover its area.
      {"one point at the corner", {QPointF(10, 10)}, 0, 2.0, 2.0, QPointF(0, 0), QRectF(10, 10, 0, 0)},
      {"a spread set",
       {QPointF(100, 100), QPointF(400, 300), QPointF(250, 120)},
       50,
       2.2,
       1.5,
       QPointF(-75, 0),
       QRectF(50, 50, 400, 300)},
      // Wider than the view: never below the whole board.
      {"wider than the view",
       {QPointF(-100, 0), QPointF(900, 500)},
       10,
       2.2,
       1.0,
       QPointF(0, 0),
       QRectF(-110, -10, 1020, 520)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fr = MatchCameraController::fit(c.points, view, c.margin, c.max_zoom);
    EXPECT_NEAR(fr.zoom, c.zoom, 1e-9);
    EXPECT_NEAR(fr.offset.x(), c.offset.x(), 1e-9);
    EXPECT_NEAR(fr.offset.y(), c.offset.y(), 1e-9);
    // The bounds are reported as measured: a single point keeps its 0 x 0 rectangle, and the wide
    // set keeps its 1020 x 520 although the zoom was held at 1.
    EXPECT_EQ(fr.bounds, c.bounds);
  }
}

// ---- On the screen ----

class CameraFixture : public TurnFixture {
 protected:
  // The build info and the metrics hook are static and outlive a test. Without this reset, a phone
  // set up in one test would still be a phone in the next.
  void TearDown() override {
    GameScreen::display_metrics() = nullptr;
    BuildInfo::set_current(BuildInfo::release());
    TurnFixture::TearDown();
  }
  // Call it before start() when the screen itself is under test, because the zoom permission is
  // settled while the screen is set up. The hook captures the values by copy, as it is called long
  // after this function has returned.
  static void device(bool mobile, QSizeF pixels, double dpi) {
    BuildInfo b;
    b.mobile = mobile;
    BuildInfo::set_current(b);
    GameScreen::display_metrics() = [pixels, dpi] { return GameScreen::DisplayMetrics{pixels, dpi}; };
  }
  // A 6-inch phone.
  static void phone() { device(true, QSizeF(1080, 1920), 367); }
  void configure(const QJsonObject& values) {
    config->apply_override_set(values, QStringLiteral("t"), QStringLiteral("t"), QStringLiteral("test"));
  }
  // The mode is inserted last, so it wins over a "camera.mode" already present in the extra
  // values.
  void dynamic(QJsonObject more = {}) {
    more.insert(QStringLiteral("camera.mode"), QStringLiteral("dynamic"));
    configure(more);
  }
  // Asked for anew each time and never cached: a set-up or a new match replaces the controller,
  // and an old pointer would then refer to a camera on its way out.
  MatchCameraController* cam() const { return screen->match_camera; }

  // Window points of the board's area.
  QRectF area() const { return screen->board_clip->global_rect(); }
  // Takes fractions of the clip, not of board_view, whose scale and position carry the zoom. The
  // same fractions therefore give the same window point however far the board is zoomed.
  QPointF area_point(double fx, double fy) const {
    const QRectF a = area();
    return a.topLeft() + QPointF(a.width() * fx, a.height() * fy);
  }
  // Goes through the piece's full transform, so the result includes the current zoom and offset.
  // Ask again after each change of the view, as an earlier point may no longer lie on the piece.
  QPointF window_of_piece(int id) const { return screen->pieces.value(id)->global_transform().map(QPointF()); }

  void touch(int finger, QPointF at, bool down) { tree.dispatch_input(rt::InputEvent::touch(finger, at, down)); }
  void drag(int finger, QPointF to) { tree.dispatch_input(rt::InputEvent::drag(finger, to, QPointF())); }
  // Two fingers set down `from` apart around `centre` and moved to `to` apart.
  void pinch(QPointF centre, double from, double to, bool lift = true) {
    // The distance changes in four equal steps; from 100 to 400 it passes 175, 250, 325 and 400.
    // The fingers move one after the other, so the midpoint is off centre between the two drags of
    // a step and back on it after the second.
    touch(0, centre - QPointF(from / 2, 0), true);
    touch(1, centre + QPointF(from / 2, 0), true);
    for (int k = 1; k <= 4; ++k) {
      const double d = from + (to - from) * k / 4;
      drag(0, centre - QPointF(d / 2, 0));
      drag(1, centre + QPointF(d / 2, 0));
    }
    // With lift false both fingers stay down, which lets a test look at the touches the screen is
    // tracking in the middle of a gesture.
    if (lift) {
      touch(1, centre + QPointF(to / 2, 0), false);
      touch(0, centre - QPointF(to / 2, 0), false);
    }
  }
  // Returns a copy, so the list stays usable after the screen's own legal moves change. It is
  // empty for a piece that has no move in the state now shown.
  MoveList moves_of(int id) const {
    MoveList out;
    for (const LegalMove& m : screen->legal)
      if (m.piece == id) out.push_back(m);
    return out;
  }
  // The zoom is compared exactly, not within a tolerance: an ease home has to land on 1.0, and
  // merely coming close to it does not count.
  bool at_home() const { return screen->_zoom == 1.0 && screen->_zoom_off == QPointF(); }
};

using BoardZoom = CameraFixture;
using MatchCamera = CameraFixture;

TEST_F(BoardZoom, APhoneIsAMobileDisplayUnderSevenPointTwoInches) {
  // The size is the diagonal in pixels over the density. 1080 x 1920 is about 2203 px, and at 367
  // that makes 6.0 inches; 1600 x 2560 is about 3019 px, and at 377 that makes 8.0. 1728 x 2304 is
  // exactly 2880 px, so 400 gives 7.2, which is no longer a phone: the limit itself is excluded. A
  // mobile device with density 0 has no size to compute and counts as a phone.
  const struct {
    const char* name;
    bool mobile;
    QSizeF pixels;
    double dpi;
    bool phone;
  } cases[] = {
      {"desktop", false, QSizeF(1080, 1920), 367, false},
      {"6-inch mobile", true, QSizeF(1080, 1920), 367, true},
      {"8-inch mobile", true, QSizeF(1600, 2560), 377, false},
      {"exactly 7.2 inches", true, QSizeF(1728, 2304), 400, false},
      {"no density reported", true, QSizeF(1600, 2560), 0, true},
  };
  for (const auto& c : cases) {
    // No start() is needed here: _is_phone() is static and reads what device() has just put in
    // place.
    device(c.mobile, c.pixels, c.dpi);
    EXPECT_EQ(GameScreen::_is_phone(), c.phone) << c.name;
  }
}

TEST_F(BoardZoom, APinchIsClampedToTheWholeBoardAndTheLimitAndKeepsThePointUnderTheFingers) {
  phone();
  configure({{"ui.board.max_zoom", 2.0}});
  start();
  show(rolling());
  ASSERT_TRUE(screen->zoom_enabled);
  // The side is all the offsets below depend on. At zoom z the offset must stay within side - side
  // * z and 0 on both axes; for a side of 720 at zoom 2 that is -720 to 0, and keeping the board
  // centre in place gives -360.
  const double side = area().width();
  // Spread four times: the limit.
  pinch(area_point(0.5, 0.5), 100, 400);
  EXPECT_DOUBLE_EQ(screen->_zoom, 2.0);
  // The board centre stays under the fingers' midpoint.
  EXPECT_NEAR(screen->_zoom_off.x(), side / 2 - side / 2 * 2.0, 1e-6);
  EXPECT_NEAR(screen->_zoom_off.y(), side / 2 - side / 2 * 2.0, 1e-6);
  EXPECT_EQ(screen->board_view->scale(), QSizeF(2.0, 2.0));
  EXPECT_EQ(screen->board_view->position(), screen->_zoom_off);
  EXPECT_EQ(screen->_board_base, screen->_zoom_off) << "the shake rests where the zoom put the board";
  // Pinched far in: the whole board again, at its place.
  pinch(area_point(0.3, 0.6), 400, 20);
  // The fingers close to a twentieth of their distance, which would take zoom 2 down to 0.1. It
  // stops at 1, where the only offset that leaves nothing uncovered is zero.
  EXPECT_DOUBLE_EQ(screen->_zoom, 1.0);
  EXPECT_EQ(screen->_zoom_off, QPointF());
  // A pinch near a corner zooms about it without uncovering the area.
  pinch(area_point(0.1, 0.5), 100, 200);
  // Twice the distance from zoom 1 gives exactly the limit of 2. The checks below test the
  // permitted range of the offset, not one fixed value.
  EXPECT_DOUBLE_EQ(screen->_zoom, 2.0);
  EXPECT_GE(screen->_zoom_off.x(), side - side * 2.0);
  EXPECT_LE(screen->_zoom_off.x(), 0.0);
  EXPECT_LE(screen->_zoom_off.y(), 0.0);
}

TEST_F(BoardZoom, PansNeverUncoverTheBoardsArea) {
  phone();
  start();
  show(rolling());
  const double side = area().width();
  // The lowest offset at zoom 2, where the far edge of the board meets the far edge of its area.
  // For a side of 720 it is -720.
  const double low = side - side * 2.0;
  const struct {
    QPointF by;
    QPointF offset;
  } cases[] = {
      {QPointF(100, -50), QPointF(low / 2 + 100, low / 2 - 50)},
      {QPointF(2000, 2000), QPointF(0, 0)},
      {QPointF(-2000, -2000), QPointF(low, low)},
      {QPointF(-2000, 30), QPointF(low, low / 2 + 30)},
  };
  for (const auto& c : cases) {
    // Each case starts from the middle of the range, leaving half a side of room both ways. With a
    // side of 720 the first case goes from -360 to -260 across and to -410 down, untouched by the
    // limits. The last one shows that the axes are limited separately: x stops at the edge while y
    // still moves by 30.
    screen->_zoom = 2.0;
    screen->_zoom_off = QPointF(low / 2, low / 2);
    // Setting the two fields does not move the board by itself; _apply_zoom() carries them over to
    // board_view. Window points are therefore taken after this call.
    screen->_apply_zoom();
    const QPointF from = area_point(0.5, 0.5);
    touch(0, from, true);
    // The first half of the way is already past the slop, and the expected offsets contain the
    // whole distance: the pixels spent on passing the slop are not lost.
    drag(0, from + c.by / 2);
    drag(0, from + c.by);
    touch(0, from + c.by, false);
    EXPECT_NEAR(screen->_zoom_off.x(), c.offset.x(), 1e-6) << c.by.x() << "," << c.by.y();
    EXPECT_NEAR(screen->_zoom_off.y(), c.offset.y(), 1e-6) << c.by.x() << "," << c.by.y();
  }
}

TEST_F(BoardZoom, ADragPansOnlyWhenZoomedAndPastTheSlopAndTheTapEndingItSelectsNothing) {
  phone();
  start();
  show(two_pieces());
  const QPointF piece = window_of_piece(0);
  // At zoom 1 a drag does nothing.
  touch(0, piece, true);
  // 40 px is well past the slop, so it is the zoom of 1 alone that prevents the pan. The touch has
  // not gestured and its release may count as a tap, which is why the dice bubble is closed before
  // the next part.
  drag(0, piece + QPointF(40, 0));
  EXPECT_EQ(screen->_zoom_off, QPointF());
  EXPECT_FALSE(screen->_gesture_used);
  touch(0, piece + QPointF(40, 0), false);
  screen->_close_dice_bubble();
  step();

  // At zoom 2: nothing within 14 px, then the board follows the finger.
  screen->_zoom = 2.0;
  screen->_zoom_off = QPointF(-100, -100);
  screen->_apply_zoom();
  // The piece has moved in the window with the zoom, so its point is read again.
  const QPointF start_at = window_of_piece(0);
  touch(0, start_at, true);
  drag(0, start_at + QPointF(10, 0));
  EXPECT_EQ(screen->_zoom_off, QPointF(-100, -100));
  drag(0, start_at + QPointF(30, 0));
  // The board moves by the full 30 px, from -100 to -70, and not by the 16 px beyond the slop.
  EXPECT_EQ(screen->_zoom_off, QPointF(-70, -100));
  // Back near the start the pan goes on: this touch has gestured already.
  drag(0, start_at + QPointF(5, 0));
  // The offset follows the distance from the start of the touch: -100 + 5 = -95. The slop is not
  // asked for a second time once it has been passed.
  EXPECT_EQ(screen->_zoom_off, QPointF(-95, -100));
  touch(0, start_at + QPointF(5, 0), false);
  step();
  // The flag outlasts the release, because that is when a tap would be acted on. It is cleared by
  // the next finger put down, as checked below.
  EXPECT_TRUE(screen->_gesture_used);
  EXPECT_FALSE(screen->_dice_bubble) << "the tap that ends a pan selects nothing";
  EXPECT_TRUE(scripted->moves.empty());
  // The next touch is a tap again.
  touch(0, window_of_piece(0), true);
  EXPECT_FALSE(screen->_gesture_used);
  touch(0, window_of_piece(0), false);
  step();
  EXPECT_TRUE(screen->_dice_bubble);
}

TEST_F(BoardZoom, APinchStartingOnTheRollBoxOrAnAvatarIsNoZoom) {
  phone();
  start();
  show(rolling());
  // Makes sure the roll box is in its ready state, so that the first case really stands for a
  // control waiting for a press.
  ASSERT_TRUE(screen->tray->roll_ready);
  PlayerCard* other = screen->cards.value(2);
  ASSERT_TRUE(other);
  const struct {
    const char* name;
    QPointF first;
    bool zooms;
  } cases[] = {
      {"roll box", screen->tray->global_transform().map(screen->tray->box_rect().center()), false},
      {"avatar", other->global_transform().map(other->avatar_center()), false},
      {"board", area_point(0.4, 0.5), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(screen->_zoom_touch_allowed(c.first), c.zooms);
    // The second finger on the board; the one on the control is not tracked.
    const QPointF board = area_point(0.6, 0.5);
    // Finger 0 goes down on the board and finger 1 on the point under test; then both move apart
    // along the line joining them. At k = 1.2, 1.6 and 2.0 the distance is 1.4, 2.2 and 3 times
    // the first one, so a pair that is tracked zooms far beyond the 1.01 checked below.
    touch(0, board, true);
    touch(1, c.first, true);
    for (double k : {1.2, 1.6, 2.0}) {
      drag(0, board + (board - c.first) * (k - 1));
      drag(1, c.first - (board - c.first) * (k - 1));
    }
    touch(1, c.first, false);
    touch(0, board, false);
    EXPECT_EQ(screen->_zoom > 1.01, c.zooms);
    // Back to the whole board, otherwise the zoom of one case would count for the next.
    screen->_zoom = 1.0;
    screen->_zoom_off = QPointF();
    screen->_apply_zoom();
  }
}

TEST_F(BoardZoom, TheLoneDiceBubbleLetsThePinchThroughAndClosesAnyOtherPopupDropsTouches) {
  phone();
  start();
  show(two_pieces());
  screen->_on_board_tap(QString(), at(0));
  ASSERT_TRUE(screen->_dice_bubble);
  ASSERT_EQ(screen->popup_count(), 1);
  // Fingers clear of the bubble.
  const QPointF piece = window_of_piece(0);
  // Takes the half of the board away from the piece, since the bubble belongs to that piece and a
  // finger landing on it would test something else.
  const QPointF centre = area_point(piece.x() < area().center().x() ? 0.75 : 0.25, 0.5);
  // The pinch ends 200 px wide, so the fingers reach 100 px to either side of the centre. The 120
  // px across leave 20 to spare.
  ASSERT_FALSE(screen->_dice_bubble->global_rect().adjusted(-120, -20, 120, 20).contains(centre));
  pinch(centre, 100, 200);
  EXPECT_GT(screen->_zoom, 1.5);
  // Either outcome is accepted, because a bubble that closes may still exist for some frames.
  EXPECT_TRUE(!screen->_dice_bubble || screen->_dice_bubble->closing()) << "the pinch closes the bubble";

  step();
  screen->_zoom = 1.0;
  screen->_zoom_off = QPointF();
  screen->_apply_zoom();
  // A bare control serves as the other popup. The overlay takes ownership and the test keeps a
  // plain pointer, just to register it.
  auto* panel = screen->overlay->add_child(std::make_unique<rt::Control>());
  panel->set_size(QSizeF(10, 10));
  screen->_register_popup(panel);
  ASSERT_EQ(screen->popup_count(), 1);
  // The fingers stay down here. After a release the list of touches would be empty in any case;
  // while they are held, an empty list shows that the screen never took them in.
  pinch(centre, 100, 200, false);
  EXPECT_DOUBLE_EQ(screen->_zoom, 1.0);
  EXPECT_TRUE(screen->_touches.isEmpty());
  EXPECT_FALSE(screen->_pinch);
}

TEST_F(BoardZoom, TheClassicModeOnADesktopOrATabletHasNoPinchOrPan) {
  for (const bool tablet : {false, true}) {
    SCOPED_TRACE(tablet ? "tablet" : "desktop");
    if (tablet) device(true, QSizeF(1600, 2560), 377);
    start();
    show(rolling());
    EXPECT_FALSE(screen->zoom_enabled);
    EXPECT_FALSE(screen->camera_recenter) << "no recenter button in the classic mode";
    pinch(area_point(0.5, 0.5), 100, 300);
    EXPECT_DOUBLE_EQ(screen->_zoom, 1.0);
    screen->_zoom = 2.0;
    screen->_apply_zoom();
    const QPointF from = area_point(0.5, 0.5);
    touch(0, from, true);
    drag(0, from + QPointF(60, 60));
    touch(0, from + QPointF(60, 60), false);
    EXPECT_EQ(screen->_zoom_off, QPointF());
    // The screen is taken out and a frame is run before the next start(), so each pass has a
    // screen of its own, set up for its own device.
    tree.root()->remove_child(screen);
    step();
  }
}

TEST_F(BoardZoom, TheClassicResetEasesHomeInAQuarterSecondAndTheDynamicCameraIgnoresIt) {
  start();
  show(rolling());
  screen->_zoom = 2.0;
  screen->_zoom_off = QPointF(-200, -300);
  screen->_apply_zoom();
  screen->reset_zoom(true);
  step(2);  // 0.1 s of a quadratic ease-out: more than 40 % of the way
  // Worked out: 0.1 s of 0.25 s is 0.4 of the time, and a quadratic ease-out has then covered 1 -
  // 0.6 * 0.6 = 0.64 of the way. The zoom is about 1.36 on its way from 2 to 1.
  EXPECT_LT(screen->_zoom, 1.6);
  EXPECT_GT(screen->_zoom, 1.0);
  run(0.2);
  EXPECT_TRUE(at_home());
  EXPECT_EQ(screen->board_view->scale(), QSizeF(1, 1));

  // Sending a move eases the pinched board home.
  show(two_pieces());
  screen->_zoom = 1.8;
  screen->_zoom_off = QPointF(-100, -50);
  screen->_apply_zoom();
  // No reset is asked for here; sending the move has to start it. The list has a front because the
  // state just shown gives piece 0 moves.
  screen->_send_move(moves_of(0).front());
  EXPECT_EQ(scripted->moves.size(), 1u);
  run(0.3);
  EXPECT_TRUE(at_home());

  // With the dynamic camera the camera alone brings the board back.
  tree.root()->remove_child(screen);
  step();
  dynamic();
  start();
  show(rolling());
  screen->_zoom = 2.0;
  screen->_apply_zoom();
  screen->reset_zoom(false);
  // Checked straight after the call with no frame in between, so the camera's own easing cannot
  // blur the result.
  EXPECT_DOUBLE_EQ(screen->_zoom, 2.0);
}

// ---- The dynamic camera ----

TEST_F(MatchCamera, SetUpTracksTheModeAddsTheRecenterButtonAndANewMatchStartsAfresh) {
  // The settings come before start(), because the mode is resolved when the camera is set up.
  dynamic();
  start();
  EXPECT_EQ(analytics.names().count(QStringLiteral("camera_mode_used")), 1);
  ASSERT_TRUE(cam());
  EXPECT_TRUE(cam()->dynamic());
  EXPECT_TRUE(screen->zoom_enabled) << "pinch allowed by the dynamic camera even on a desktop";
  ASSERT_TRUE(screen->camera_recenter);
  EXPECT_EQ(screen->camera_recenter->tooltip_text(),
            QStringLiteral("Repor vista: voltar a mostrar o tabuleiro completo"));
  EXPECT_EQ(screen->mode_badge->custom_minimum_size().width(), 40);
  EXPECT_FALSE(cam()->debug_label) << "the overlay is for debug builds";

  show(two_pieces());
  pinch(area_point(0.5, 0.5), 100, 200);
  ASSERT_GT(screen->_zoom, 1.5);
  // QPointer turns null when its object is destroyed, so the old camera and button can be checked
  // after the exchange without touching freed memory.
  QPointer<MatchCameraController> old = cam();
  QPointer<ui::IconButton> old_button = screen->camera_recenter;
  screen->_on_notice(QStringLiteral("new_match"), {});
  EXPECT_NE(cam(), old.data());
  EXPECT_TRUE(at_home());
  EXPECT_EQ(cam()->camera_state, State::OVERVIEW);
  // The new camera is in place as soon as the notice has been handled, but the old objects may
  // live until the frame has run, so their end is checked only after it.
  step();
  EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(old_button.isNull());
  EXPECT_TRUE(screen->camera_recenter);
  // The event is counted per set-up, not per screen: once at the start and once for the new match.
  EXPECT_EQ(analytics.names().count(QStringLiteral("camera_mode_used")), 2);

  // The manual zoom is no longer allowed once the next set-up reads so.
  dynamic({{"camera.dynamic.manual_zoom_enabled", false}});
  screen->_setup_match_camera();
  EXPECT_FALSE(screen->zoom_enabled);
}

TEST_F(MatchCamera, SelectingAPieceZoomsOnItWithGoldMarksOnItsDestinations) {
  dynamic();
  start();
  show(two_pieces());
  screen->_on_board_tap(QString(), at(0));
  ASSERT_TRUE(screen->_dice_bubble);
  EXPECT_EQ(cam()->camera_state, State::PIECE_SELECTED);
  EXPECT_EQ(cam()->selected_piece_id, 0);
  // The target is set at once, whereas the screen's own zoom reaches it over the following frames.
  // That is why one is checked here and the other only after run().
  EXPECT_DOUBLE_EQ(cam()->target_zoom, 1.5);
  EXPECT_EQ(cam()->target_name, QStringLiteral("0"));
  // Sets, because neither the order of the marks matters nor whether two moves end on the same
  // cell.
  QSet<QString> expected;
  for (const LegalMove& m : moves_of(0)) expected << m.to.text();
  QSet<QString> marked;
  for (const QJsonValue& v : screen->board_view->camera_highlights) {
    const QJsonObject mark = v.toObject();
    marked << mark.value("id").toString();
    EXPECT_EQ(mark.value("color").toArray(), (QJsonArray{1.0, 0.84, 0.25, 0.65}));
  }
  EXPECT_FALSE(expected.isEmpty());
  EXPECT_EQ(marked, expected);
  run(3.0);
  // An exact comparison after 3 s: the smoothing has to settle on the target and not just approach
  // it for ever.
  EXPECT_DOUBLE_EQ(screen->_zoom, 1.5);
  // The piece is in the middle of the view unless the board's edge holds it back.
  const QPointF on_screen = at(0) * 1.5 + screen->_zoom_off;
  const double side = area().width();
  // With a side of 720 at zoom 1.5 the offset lies between -360 and 0. Centring a piece at x needs
  // 360 - 1.5 * x, so a piece left of 240 is held at 0 and one right of 480 at -360. Such a piece
  // cannot be in the middle.
  const bool clamped = screen->_zoom_off.x() == 0 || screen->_zoom_off.x() == side - 1.5 * side ||
                       screen->_zoom_off.y() == 0 || screen->_zoom_off.y() == side - 1.5 * side;
  if (!clamped) {
    EXPECT_NEAR((on_screen - QPointF(side / 2, side / 2)).manhattanLength(), 0, 2);
  }
  // Another player's piece is no selection.
  cam()->select_piece(4, {});
  EXPECT_EQ(cam()->selected_piece_id, 0);
}

TEST_F(MatchCamera, FollowingThenAnEventHeldOnlyAfterTheScreenIsIdleThenTheContext) {
  dynamic();
  start();
  show(two_pieces());
  screen->_on_board_tap(QString(), at(0));
  run(2.0);
  PieceView* pv = screen->pieces.value(0);
  // Another piece is not followed.
  cam()->follow(screen->pieces.value(1));
  EXPECT_EQ(cam()->camera_state, State::PIECE_SELECTED);
  cam()->follow(pv);
  EXPECT_EQ(cam()->camera_state, State::FOLLOW_PIECE);
  EXPECT_EQ(cam()->tracked, pv);
  // The walking piece is pulled back only once it leaves the central zone.
  const QPointF rest = pv->position();
  const double side = area().width();
  // The view is moved by setting the piece's position directly, which stands for a walk without
  // having to play a move.
  pv->set_position(screen->board_view->cell_center(QStringLiteral("T40")));
  run(2.0);
  const QPointF seen = at(0) * screen->_zoom + screen->_zoom_off;
  // The central zone reaches 0.18 of the side from the middle, about 130 px for a side of 720. The
  // view moves just far enough to bring the piece to the zone's border, not to the centre, hence
  // the check for a distance equal to r.
  const double r = side * 0.18;
  // The board's edge may hold the view back on one axis.
  const auto at_edge = [&](double off) { return std::abs(off) < 0.5 || std::abs(off - (side - side * 1.5)) < 0.5; };
  if (!at_edge(screen->_zoom_off.x())) {
    EXPECT_NEAR(std::abs(seen.x() - side / 2), r, 1);
  }
  if (!at_edge(screen->_zoom_off.y())) {
    EXPECT_NEAR(std::abs(seen.y() - side / 2), r, 1);
  }
  // A small step back into the zone moves nothing.
  const QPointF still = screen->_zoom_off;
  // Two pixels towards the middle as seen on the screen. The division by the zoom turns them into
  // board units, in which the piece's position is set.
  const QPointF inward(seen.x() > side / 2 ? -2 : 2, seen.y() > side / 2 ? -2 : 2);
  pv->set_position(pv->position() + inward / screen->_zoom);
  step(3);
  EXPECT_NEAR((screen->_zoom_off - still).manhattanLength(), 0, 1e-3);
  pv->set_position(rest);

  // An event frame, held while the screen plays, then 0.4 s more.
  cam()->event_focus({at(0), screen->board_view->cell_center(QStringLiteral("T20"))}, QStringLiteral("CAPTURE"));
  EXPECT_EQ(cam()->camera_state, State::EVENT_FOCUS);
  EXPECT_EQ(cam()->target_name, QStringLiteral("CAPTURE"));
  // Only an upper limit: how far the two points lie apart may call for less zoom than that.
  EXPECT_LE(cam()->target_zoom, 1.55);
  // The hold counts from the moment the screen is idle, not from the start of the event. One
  // second of being busy does not end it; afterwards 0.3 s is still short of the 0.4, and 0.45 s
  // is past it.
  screen->busy = true;
  run(1.0);
  EXPECT_EQ(cam()->camera_state, State::EVENT_FOCUS);
  screen->busy = false;
  run(0.3);
  EXPECT_EQ(cam()->camera_state, State::EVENT_FOCUS);
  run(0.15);
  EXPECT_EQ(cam()->camera_state, State::PIECE_SELECTED) << "the selected piece still has moves";
}

TEST_F(MatchCamera, TheMoveDoneEasesBackToTheWholeBoardAndEndsInOverview) {
  dynamic();
  start();
  show(two_pieces());
  screen->_on_board_tap(QString(), at(0));
  run(2.0);
  ASSERT_DOUBLE_EQ(screen->_zoom, 1.5);
  cam()->movement_completed();
  EXPECT_EQ(cam()->camera_state, State::RETURNING);
  // The marks go at once, while the view is still on its way back.
  EXPECT_TRUE(screen->board_view->camera_highlights.isEmpty());
  run(0.2);
  // Strictly between the two ends after 0.2 s, which tells an ease from a jump.
  EXPECT_GT(screen->_zoom, 1.0);
  EXPECT_LT(screen->_zoom, 1.5);
  run(3.0);
  EXPECT_EQ(cam()->camera_state, State::OVERVIEW);
  EXPECT_TRUE(at_home());
  EXPECT_EQ(screen->board_view->scale(), QSizeF(1, 1));
}

TEST_F(MatchCamera, AfterAPinchARefreshKeepsTheViewAndTurnMoveTapOrRecenterBringItBack) {
  dynamic();
  start();
  // The actions are stored and run later inside the loop, so they read the screen as it is then.
  // "recenter" has to stay last, because the selection checked after the loop is the one it leaves
  // behind.
  const struct {
    const char* name;
    std::function<void()> act;
    State state;
    double zoom;
  } cases[] = {
      {"turn change", [&] { show(opponents_turn()); }, State::OVERVIEW, 1.0},
      {"move done", [&] { cam()->movement_completed(); }, State::OVERVIEW, 1.0},
      {"piece tap",
       [&] {
         // Taps piece 1, as piece 0 is already selected. Its window point is worked out at the
         // time of the tap, when the pinch has moved the board.
         touch(0, window_of_piece(1), true);
         touch(0, window_of_piece(1), false);
       },
       State::PIECE_SELECTED, 1.5},
      {"recenter", [&] { screen->camera_recenter->pressed(); }, State::OVERVIEW, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is brought back to the same start: own turn, piece 0 selected, view settled, then
    // a pinch that puts the camera under the player's control.
    show(two_pieces());
    screen->_on_board_tap(QString(), at(0));
    run(2.0);
    pinch(area_point(0.5, 0.5), 100, 150);
    ASSERT_EQ(cam()->camera_state, State::MANUAL_INSPECTION);
    const double zoom = screen->_zoom;
    const QPointF off = screen->_zoom_off;
    screen->_refresh_interaction();
    run(1.0);
    EXPECT_DOUBLE_EQ(screen->_zoom, zoom) << "a refresh leaves the player's view";
    EXPECT_EQ(screen->_zoom_off, off);
    c.act();
    run(3.0);
    EXPECT_EQ(cam()->camera_state, c.state);
    EXPECT_DOUBLE_EQ(screen->_zoom, c.zoom);
    // An open bubble would still be a popup when the next case begins.
    screen->_close_dice_bubble();
  }
  // All four cases pinch, but the same camera serves them all and reports the manual zoom a single
  // time.
  EXPECT_EQ(analytics.names().count(QStringLiteral("manual_zoom_used")), 1) << "once per camera";
  EXPECT_EQ(analytics.names().count(QStringLiteral("camera_recenter_used")), 1);
  EXPECT_EQ(cam()->selected_piece_id, -1) << "recenter forgets the selection";
}

TEST_F(MatchCamera, AnOpponentsTurnEasesHomeAndStaysInOverviewWhenAlreadyThere) {
  dynamic();
  start();
  show(two_pieces());
  screen->_on_board_tap(QString(), at(0));
  run(2.0);
  show(opponents_turn());
  // Zoomed in, the way home takes time, so the state passes through RETURNING; the selection is
  // dropped at once.
  EXPECT_EQ(cam()->camera_state, State::RETURNING);
  EXPECT_EQ(cam()->selected_piece_id, -1);
  run(3.0);
  EXPECT_EQ(cam()->camera_state, State::OVERVIEW);
  EXPECT_TRUE(at_home());
  // Already home: the opponent's turn needs no easing at all.
  show(two_pieces());
  run(1.0);
  scripted->batch({}, opponents_turn());
  // A step of no length takes in the batch without letting time pass, so an ease started by it
  // would still show here as RETURNING.
  tree.step(0.0);
  EXPECT_EQ(cam()->camera_state, State::OVERVIEW);
  // Requests of the opponent's turn change nothing.
  cam()->select_piece(0, moves_of(0));
  cam()->event_focus({at(0)}, QStringLiteral("CAPTURE"));
  EXPECT_EQ(cam()->camera_state, State::OVERVIEW);
  EXPECT_DOUBLE_EQ(cam()->target_zoom, 1.0);
}

TEST_F(MatchCamera, TheSameSecondOfSmoothingEndsAtTheSameZoomAt30And120Hertz) {
  dynamic();
  start();
  show(two_pieces());
  screen->_on_board_tap(QString(), at(0));
  screen->_close_dice_bubble();
  const MoveList mine = moves_of(0);
  // Both rates start from the whole board and select the same piece, so the frame length is the
  // only difference. A smoothing with a fixed share per frame would take 30 shares at one rate and
  // 120 at the other, and end in different places.
  const auto ease = [&](int hz, double seconds) {
    screen->_zoom = 1.0;
    screen->_zoom_off = QPointF();
    screen->_apply_zoom();
    cam()->select_piece(0, mine);
    // Frames are whole: a quarter second at 30 Hz is 7.5 frames and becomes 8, about 0.267 s,
    // while 120 Hz gives exactly 30. The tolerance of one per cent has to cover this too.
    const int frames = static_cast<int>(std::lround(hz * seconds));
    for (int i = 0; i < frames; ++i) tree.step(1.0 / hz);
    return screen->_zoom;
  };
  for (double seconds : {0.25, 1.0}) {
    const double slow = ease(30, seconds);
    const double fast = ease(120, seconds);
    // Without this check two cameras that never left zoom 1 would pass as equal.
    EXPECT_GT(slow, 1.0);
    EXPECT_NEAR(slow, fast, 0.01 * slow) << seconds << " s";
  }
}

TEST_F(MatchCamera, ASettledCameraWritesNothingMore) {
  dynamic();
  start();
  show(two_pieces());
  screen->_on_board_tap(QString(), at(0));
  run(3.0);
  ASSERT_DOUBLE_EQ(screen->_zoom, 1.5);
  // The counter catches what the comparison of scale and position cannot: writing the same values
  // again in every frame.
  const int writes = cam()->writes();
  const QSizeF scale = screen->board_view->scale();
  const QPointF pos = screen->board_view->position();
  step(60);
  EXPECT_EQ(cam()->writes(), writes);
  EXPECT_EQ(screen->board_view->scale(), scale);
  EXPECT_EQ(screen->board_view->position(), pos);
  // The same at rest on the whole board.
  cam()->recenter();
  run(3.0);
  const int home_writes = cam()->writes();
  step(60);
  EXPECT_EQ(cam()->writes(), home_writes);
}

TEST_F(MatchCamera, TheDeveloperOverlayOnlyInDebugBuildsWithTheDebugKey) {
  for (const bool debug_build : {false, true}) {
    SCOPED_TRACE(debug_build ? "debug build" : "release build");
    // Both passes turn the debug key on, so the build alone decides whether the label exists. It
    // is set before start(), since the label is made with the camera.
    BuildInfo b;
    b.debug_build = debug_build;
    BuildInfo::set_current(b);
    dynamic({{"camera.debug", true}});
    start();
    show(two_pieces());
    EXPECT_EQ(bool(cam()->debug_label), debug_build);
    if (debug_build) {
      screen->_on_board_tap(QString(), at(0));
      run(2.0);
      const QStringList lines = cam()->debug_label->text().split('\n');
      // Stops the test here if a line is absent, as the indexing below relies on all three.
      ASSERT_EQ(lines.size(), 3);
      EXPECT_EQ(lines[0], QStringLiteral("CAMERA dynamic · PIECE_SELECTED"));
      // The zoom with two decimals, then the name of the target, which for a selected piece is its
      // id.
      EXPECT_EQ(lines[1], QStringLiteral("ZOOM 1.50 · 0"));
      EXPECT_TRUE(lines[2].startsWith(QStringLiteral("SAFE 720x720 · BOUNDS ("))) << lines[2].toStdString();
      EXPECT_EQ(cam()->debug_label->position(), screen->board_clip->position() + QPointF(8, 8));
      // A new set-up frees the old camera's overlay with it.
      QPointer<rt::Label> old = cam()->debug_label;
      screen->_setup_match_camera();
      step(2);
      EXPECT_TRUE(old.isNull());
    }
    tree.root()->remove_child(screen);
    step();
  }
}

}  // namespace
}  // namespace zbk::test

// The match screen's layout: device profiles, the portrait and landscape
// places worked out by hand, the per-profile overrides, the hot-seat tray,
// the passes that let the avatar settle, and what the cards and the tray are
// told through their metadata.
#include <QJsonDocument>
#include <QtMath>
#include <cmath>

#include "game/screen/screen_fixture.h"
#include "kit/icon_button.h"
#include "runtime/box_container.h"
#include "runtime/check_box.h"
#include "runtime/label.h"
#include "services/safe_area.h"

namespace zbk::test {
namespace {

class Layout : public ScreenFixture {
 protected:
  // A four-seat table (arms 0-3, the local seat at arm 0) laid out at w x h.
  void open_table(double w, double h, std::vector<int> arms = {0, 1, 2, 3}) {
    ScriptedSource* src = open_scripted();
    src->batch({}, table(arms));
    resize(w, h);
  }
  void resize(double w, double h) {
    tree.set_viewport_size(QSizeF(w, h));
    screen->set_size(QSizeF(w, h));
    step();
  }
  void set_config(const QJsonObject& values) {
    config->apply_override_set(values, QStringLiteral("t"), QStringLiteral("t"), QStringLiteral("test"));
    screen->_layout();
  }
  static QRectF rect_of(const rt::Control* c) { return QRectF(c->position(), c->size()); }
  PlayerCard* card(int arm) const { return screen->cards.value(arm); }
};

void expect_rect(const QRectF& got, const QRectF& want, const char* what) {
  EXPECT_NEAR(got.x(), want.x(), 0.01) << what;
  EXPECT_NEAR(got.y(), want.y(), 0.01) << what;
  EXPECT_NEAR(got.width(), want.width(), 0.01) << what;
  EXPECT_NEAR(got.height(), want.height(), 0.01) << what;
}

TEST(LayoutProfile, ChosenByOrientationAndRatio) {
  struct Case {
    double w, h;
    const char* profile;
  } cases[] = {
      {0, 100, "TABLET"},           {-10, 100, "TABLET"},      {105, 100, "TABLET"},        {106, 100, "TABLET"},
      {100, 144.9, "TABLET"},       {100, 145, "PHONE_SMALL"}, {100, 189.9, "PHONE_SMALL"}, {100, 190, "PHONE_NORMAL"},
      {100, 214.9, "PHONE_NORMAL"}, {100, 215, "PHONE_LARGE"}, {1080, 2340, "PHONE_LARGE"}, {1920, 1080, "TABLET"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameScreen::profile_for(c.w, c.h), QLatin1String(c.profile)) << c.w << " x " << c.h;
}

TEST_F(Layout, PortraitPlacesForATallPhone) {
  open_table(1080, 2340);
  EXPECT_EQ(screen->layout_profile, QStringLiteral("PHONE_LARGE"));
  // Margin 12, top 58, board 1080 from y 630, cards 220 x 198, HUD 300 high from y 1722.
  expect_rect(rect_of(screen->top_bar), {12, 58, 1056, 64}, "top bar");
  expect_rect(rect_of(screen->board_clip), {0, 630, 1080, 1080}, "board");
  expect_rect(rect_of(card(1)), {12, 420, 220, 198}, "seat 1");
  expect_rect(rect_of(card(2)), {848, 420, 220, 198}, "seat 2");
  expect_rect(rect_of(card(3)), {848, 1722, 220, 198}, "seat 3");
  expect_rect(rect_of(card(0)), {12, 1722, 220, 256}, "own card");
  expect_rect(screen->layout_rects.value("AUTO_CHECK"), {12, 1978, 220, 44}, "check box");
  expect_rect(rect_of(screen->tray), {244, 1722, 592, 234}, "tray");
  expect_rect(screen->layout_rects.value("ROLL_BUTTON"), {244, 1962, 592, 60}, "roll button");
  expect_rect(rect_of(screen->status_label), {12, 2034, 1056, 44}, "status");
  expect_rect(rect_of(screen->choice_bar), {12, 2034, 1056, 54}, "choice bar");
  expect_rect(rect_of(screen->banner), {12, 354, 1056, 54}, "banner above the upper cards");
  EXPECT_TRUE(card(0)->vertical && card(1)->vertical && card(3)->vertical);
  EXPECT_EQ(card(0)->chat_btn_px, 56);
}

TEST_F(Layout, LandscapePlacesForAWideScreen) {
  open_table(1920, 1080);
  EXPECT_EQ(screen->layout_profile, QStringLiteral("TABLET"));
  // Margin 16; board side 974 centred in the left 1152 px; column from x 1107, 797 wide.
  expect_rect(rect_of(screen->top_bar), {16, 14, 1888, 64}, "top bar");
  expect_rect(rect_of(screen->board_clip), {105, 90, 974, 974}, "board");
  expect_rect(rect_of(screen->banner), {105, 527, 974, 100}, "banner across the board");
  expect_rect(rect_of(screen->status_label), {1107, 688, 797, 48}, "status");
  expect_rect(rect_of(screen->choice_bar), {1107, 684, 797, 54}, "choice bar");
  expect_rect(rect_of(card(0)), {1107, 744, 199.25, 276}, "own card");
  expect_rect(screen->layout_rects.value("AUTO_CHECK"), {1107, 1020, 199.25, 44}, "check box");
  // The roll button is hidden: the tray runs to the column's right edge.
  expect_rect(rect_of(screen->tray), {1316.25, 744, 587.75, 314}, "tray");
  EXPECT_DOUBLE_EQ(screen->tray->position().x() + screen->tray->size().width(), 1920 - 16);
  // The other seats are stacked flat, their height following the own avatar;
  // the passes stop once the radius they used is within 1 of the card's.
  const double r = card(0)->avatar_radius();
  ASSERT_GT(r, 40);
  const double ch = card(1)->size().height();
  EXPECT_NEAR(ch, 2 * r + 8, 2);
  expect_rect(rect_of(card(1)), {1107, 90, 640, ch}, "seat 1");
  expect_rect(rect_of(card(2)), {1107, 90 + ch + 12, 640, ch}, "seat 2");
  expect_rect(rect_of(card(3)), {1107, 90 + 2 * (ch + 12), 640, ch}, "seat 3");
  EXPECT_FALSE(card(1)->vertical);
  EXPECT_TRUE(card(0)->vertical);
  EXPECT_DOUBLE_EQ(screen->_my_avatar_r, r);
  EXPECT_DOUBLE_EQ(card(1)->avatar_r, r);
  EXPECT_LT(screen->layout_passes, 8) << "a radius that settles ends the passes early";
}

TEST_F(Layout, ExactlyOnePointOhFiveTimesTheHeightIsStillPortrait) {
  open_table(1050, 1000);
  EXPECT_DOUBLE_EQ(screen->top_bar->position().y(), 58) << "portrait top";
  resize(1051, 1000);
  EXPECT_DOUBLE_EQ(screen->top_bar->position().y(), 14) << "landscape top";
}

TEST_F(Layout, TheTopIsPushedDownByADeviceSafeArea) {
  BuildInfo mobile = BuildInfo::release();
  mobile.mobile = true;
  SafeArea area(mobile);
  // A 100 px notch in a window of half the screen's units: 200 units.
  area.set_display(QSize(540, 1170), QRect(0, 100, 540, 1070));
  SafeArea::set_instance(&area);
  open_table(1080, 2340);
  EXPECT_DOUBLE_EQ(screen->_safe_top(), 200);
  EXPECT_DOUBLE_EQ(screen->top_bar->position().y(), 214);
  SafeArea::set_instance(nullptr);
  screen->_layout();
  EXPECT_DOUBLE_EQ(screen->_safe_top(), 0);
  EXPECT_DOUBLE_EQ(screen->top_bar->position().y(), 58);
}

TEST_F(Layout, BoardScaleIsClampedAndKeepsTheBoardCentred) {
  open_table(1080, 2340);
  struct Case {
    double scale, side;
  } cases[] = {{2.0, 1080 * 1.15}, {0.5, 1080 * 0.7}, {1.1, 1080 * 1.1}};
  for (const Case& c : cases) {
    set_config({{"layout.PHONE_LARGE.BOARD.scale", c.scale}});
    const QRectF r = rect_of(screen->board_clip);
    EXPECT_NEAR(r.width(), c.side, 0.01) << c.scale;
    EXPECT_NEAR(r.height(), c.side, 0.01) << c.scale;
    EXPECT_NEAR(r.center().x(), 540, 0.01) << c.scale;
    EXPECT_NEAR(r.center().y(), 630 + 540, 0.01) << c.scale;
    EXPECT_NEAR(screen->board_view->size().width(), c.side, 0.01) << c.scale;
  }
  // x and y shift it by shares of the screen; a width override is not the board's to take.
  set_config(
      {{"layout.PHONE_LARGE.BOARD.x", 10}, {"layout.PHONE_LARGE.BOARD.y", -5}, {"layout.PHONE_LARGE.BOARD.width", 50}});
  expect_rect(rect_of(screen->board_clip), {108, 630 - 117, 1080, 1080}, "shifted board");
}

TEST_F(Layout, PlaceOverridesResizeAboutTheCentreAndShiftByScreenShares) {
  open_table(1080, 2340);
  struct Case {
    QJsonObject values;
    QRectF bar;
  } cases[] = {
      {{{"layout.PHONE_LARGE.TOP_BAR.width", 50}}, {276, 58, 528, 64}},
      {{{"layout.PHONE_LARGE.TOP_BAR.x", 10}}, {120, 58, 1056, 64}},
      {{{"layout.PHONE_LARGE.TOP_BAR.width", 50}, {"layout.PHONE_LARGE.TOP_BAR.x", 10}}, {384, 58, 528, 64}},
      {{{"layout.PHONE_LARGE.TOP_BAR.height", 200}, {"layout.PHONE_LARGE.TOP_BAR.y", 1}}, {12, 26 + 23.4, 1056, 128}},
      // An unchecked value is held to the schema's limits (width at most 400 %).
      {{{"layout.PHONE_LARGE.TOP_BAR.width", 1000}}, {12 - 1584, 58, 4224, 64}},
      // Another profile's keys do not apply here.
      {{{"layout.PHONE_NORMAL.TOP_BAR.width", 50}}, {12, 58, 1056, 64}},
  };
  for (const Case& c : cases) {
    set_config(c.values);
    expect_rect(screen->layout_rects.value("TOP_BAR"), c.bar, qPrintable(QJsonDocument(c.values).toJson()));
    expect_rect(rect_of(screen->top_bar), c.bar, "as set on the bar");
  }
}

TEST_F(Layout, TheBannerFallsAcrossTheBoardOnAShortScreen) {
  open_table(1000, 1050);
  // Board from y 25; the banner above the cards would sit at -173, above top + 76.
  expect_rect(rect_of(screen->banner), {12, 25 + 500 - 27, 976, 54}, "banner");
  EXPECT_DOUBLE_EQ(screen->banner->pivot_offset().x(), 488);
  EXPECT_DOUBLE_EQ(screen->banner->pivot_offset().y(), 27);
  // The banner's own overrides apply to its final place.
  set_config({{"layout.TABLET.BANNER.width", 50}});
  expect_rect(rect_of(screen->banner), {256, 498, 488, 54}, "narrowed banner");
}

TEST_F(Layout, TheHotSeatTrayFollowsTheSeatOnTurn) {
  open_table(1080, 2340);
  screen->seat_arm = 0;
  const QRectF hud_tray(244, 1722, 592, 234);
  const QRectF upper_tray(244, 420, 592, 198);  // between the upper cards, above the board
  struct Case {
    int arm_on_turn;
    bool box_right, chips_side;
    QRectF rect;
  } cases[] = {
      {1, false, true, upper_tray},
      {2, true, true, upper_tray},
      {3, true, false, hud_tray},
      {0, false, false, hud_tray},  // back on the owner's turn
  };
  for (const Case& c : cases) {
    screen->local_arm = c.arm_on_turn;
    screen->_layout();
    EXPECT_EQ(screen->tray->has_meta("box_right"), c.box_right) << c.arm_on_turn;
    EXPECT_EQ(screen->tray->has_meta("chips_side"), c.chips_side) << c.arm_on_turn;
    expect_rect(rect_of(screen->tray), c.rect, "tray");
    // Up there the roll box takes the tray's whole height.
    if (c.chips_side) {
      EXPECT_DOUBLE_EQ(screen->tray->get_meta("roll_box_height").toDouble(), 198);
    }
  }
  // Landscape never moves the tray and leaves neither key.
  screen->local_arm = 2;
  resize(1920, 1080);
  EXPECT_FALSE(screen->tray->has_meta("box_right"));
  EXPECT_FALSE(screen->tray->has_meta("chips_side"));
}

TEST_F(Layout, MetadataKeysAreSetPerModeAndRemovedOtherwise) {
  open_table(1080, 2340);
  for (int arm = 0; arm < 4; ++arm) EXPECT_DOUBLE_EQ(card(arm)->get_meta("avatar_limit").toDouble(), 54) << arm;
  EXPECT_FALSE(card(0)->has_meta("dice_pool_bottom"));
  // Upper cards stop above the board holder, the lower one above the screen's foot.
  EXPECT_DOUBLE_EQ(card(1)->get_meta("dice_pool_bottom").toDouble(), 630 - 2 - 420);
  EXPECT_DOUBLE_EQ(card(3)->get_meta("dice_pool_bottom").toDouble(), 2340 - 16 - 1722);
  EXPECT_DOUBLE_EQ(card(1)->get_meta("upper_dice_width").toDouble(), 516);
  EXPECT_DOUBLE_EQ(card(1)->get_meta("upper_dice_left").toDouble(), 0);
  EXPECT_DOUBLE_EQ(card(2)->get_meta("upper_dice_left").toDouble(), 552 - 848);
  EXPECT_FALSE(card(3)->has_meta("upper_dice_width"));
  // The roll box reaches down to the own card's chat buttons.
  const double chat_bottom = 1722 + card(0)->chat_button_rect("emoji").bottom();
  EXPECT_DOUBLE_EQ(screen->tray->get_meta("roll_box_height").toDouble(), chat_bottom - 1722);

  resize(1920, 1080);
  for (int arm = 0; arm < 4; ++arm) {
    EXPECT_FALSE(card(arm)->has_meta("avatar_limit")) << arm;
    EXPECT_FALSE(card(arm)->has_meta("upper_dice_width")) << arm;
    EXPECT_FALSE(card(arm)->has_meta("upper_dice_left")) << arm;
  }
  EXPECT_FALSE(screen->tray->has_meta("roll_box_height"));
  EXPECT_DOUBLE_EQ(card(2)->get_meta("dice_pool_bottom").toDouble(), 90 - 2 - card(2)->position().y());

  resize(1080, 2340);
  EXPECT_TRUE(card(1)->has_meta("avatar_limit"));
  EXPECT_TRUE(card(2)->has_meta("upper_dice_width"));
  EXPECT_TRUE(screen->tray->has_meta("roll_box_height"));
}

TEST_F(Layout, ScaledCardsAreToldTheirLimitsInTheirOwnUnscaledUnits) {
  open_table(1080, 2340);
  set_config({{"layout.PHONE_LARGE.OPPONENT_CARDS.scale", 0.5}});
  // A point of the card at local y lands at top + h/2 + (y - h/2) * s on screen.
  PlayerCard* c = card(1);
  const auto screen_y = [c](double local) {
    return c->position().y() + c->size().height() / 2 + (local - c->size().height() / 2) * 0.5;
  };
  const auto screen_x = [c](double local) {
    return c->position().x() + c->size().width() / 2 + (local - c->size().width() / 2) * 0.5;
  };
  EXPECT_NEAR(screen_y(c->get_meta("dice_pool_bottom").toDouble()), 628, 1e-9);
  EXPECT_NEAR(screen_x(c->get_meta("upper_dice_left").toDouble()), 12, 1e-9);
  EXPECT_NEAR(c->get_meta("upper_dice_width").toDouble() * 0.5, 516, 1e-9);
}

TEST_F(Layout, OpponentsAreGivenAvatarsAndDiceThatLookThePlayersSize) {
  open_table(1080, 2340);
  const double r = card(0)->avatar_radius();
  ASSERT_GT(r, 0);
  struct Case {
    double opponents, mine, dice;
    double avatar_k, dice_px;
  } cases[] = {
      {1, 1, 1, 1, 56},
      {0.5, 1, 1, 2, 112},
      {1, 1.5, 0.5, 1.5, 28},
      {2, 1, 1, 0.5, 28},
  };
  for (const Case& c : cases) {
    set_config({{"layout.PHONE_LARGE.OPPONENT_CARDS.scale", c.opponents},
                {"layout.PHONE_LARGE.MY_CARD.scale", c.mine},
                {"layout.PHONE_LARGE.DICE_CONTAINER.scale", c.dice}});
    for (int arm = 1; arm < 4; ++arm) {
      EXPECT_DOUBLE_EQ(card(arm)->avatar_r, r * c.avatar_k) << c.opponents << " " << c.mine;
      EXPECT_DOUBLE_EQ(card(arm)->dice_px, c.dice_px) << c.opponents << " " << c.dice;
      EXPECT_DOUBLE_EQ(card(arm)->scale().width(), c.opponents);
    }
    EXPECT_DOUBLE_EQ(card(0)->scale().width(), c.mine);
    EXPECT_DOUBLE_EQ(screen->tray->scale().width(), c.dice);
  }
}

TEST_F(Layout, VisualOverridesTurnFadeAndEnlargeAboutTheCentre) {
  open_table(1080, 2340);
  set_config({{"layout.PHONE_LARGE.TOP_BAR.rotation", 90},
              {"layout.PHONE_LARGE.TOP_BAR.opacity", 0.25},
              {"layout.PHONE_LARGE.TOP_BAR.scale", 1.5},
              {"layout.PHONE_LARGE.STATUS_LABEL.font_scale", 1.33},
              {"layout.PHONE_LARGE.AUTO_CHECK.font_scale", 1.25},
              {"layout.PHONE_LARGE.ROLL_BUTTON.font_scale", 0.5},
              {"layout.PHONE_LARGE.BANNER.font_scale", 1.5},
              {"layout.PHONE_LARGE.BANNER.scale", 0.8}});
  EXPECT_NEAR(screen->top_bar->rotation(), M_PI / 2, 1e-12);
  EXPECT_NEAR(screen->top_bar->modulate().alphaF(), 0.25, 1e-3);
  EXPECT_DOUBLE_EQ(screen->top_bar->scale().width(), 1.5);
  EXPECT_EQ(screen->top_bar->pivot_offset(), QPointF(528, 32));
  // The place overrides are before scale: the placed rectangle is unchanged.
  expect_rect(screen->layout_rects.value("TOP_BAR"), {12, 58, 1056, 64}, "top bar");
  // Whole font sizes: 30 x 1.33 = 39.9 is 39.
  EXPECT_EQ(screen->status_label->theme_font_size(), 39);
  EXPECT_EQ(screen->auto_check->theme_font_size(), 25);
  EXPECT_EQ(screen->roll_btn->base_font_size(), 20);
  EXPECT_EQ(screen->banner->theme_font_size(), 48) << "portrait banner at most 32 before its scale";
  EXPECT_DOUBLE_EQ(screen->_banner_scale, 0.8);
  // Untouched elements keep the defaults.
  EXPECT_DOUBLE_EQ(screen->tray->rotation(), 0);
  EXPECT_NEAR(screen->tray->modulate().alphaF(), 1.0, 1e-6);
  set_config({{"layout.TABLET.BANNER.font_scale", 1.5}});
  resize(1920, 1080);
  EXPECT_EQ(screen->banner->theme_font_size(), 96);
  EXPECT_DOUBLE_EQ(screen->top_bar->rotation(), 0) << "the tablet profile has no rotation";
}

TEST_F(Layout, TheShownBannerTakesItsOverriddenOpacity) {
  open_table(1080, 2340);
  set_config({{"layout.PHONE_LARGE.BANNER.opacity", 0.5}});
  screen->_show_banner(QStringLiteral("SUA VEZ!"), Qt::yellow, 3.0);
  run(1.0);
  ASSERT_TRUE(screen->banner->is_visible());
  EXPECT_NEAR(screen->banner->modulate().alphaF(), 0.5, 0.01);
}

// A card radius that never settles: it swings between 10 and 100 at every call.
class RestlessScreen : public GameScreen {
 public:
  using GameScreen::GameScreen;
  int calls = 0;
  double _apply_card_sizes() override {
    GameScreen::_apply_card_sizes();
    calls += 1;
    return calls % 2 ? 10.0 : 100.0;
  }
};

TEST_F(Layout, TheLayoutStopsAfterEightPassesWhenTheAvatarNeverSettles) {
  auto made = std::make_unique<RestlessScreen>(services());
  auto src = std::make_unique<ScriptedSource>();
  ScriptedSource* s = src.get();
  made->setup(std::move(src));
  RestlessScreen* restless = tree.root()->add_child(std::move(made));
  tree.set_viewport_size(QSizeF(1920, 1080));
  restless->set_size(QSizeF(1920, 1080));
  s->batch({}, table({0, 1, 2, 3}));
  step();
  restless->calls = 0;
  restless->_my_avatar_r = 0;
  restless->_layout();
  EXPECT_EQ(restless->layout_passes, 8);
  EXPECT_EQ(restless->calls, 8 + 2) << "eight passes, then sized once more and again";
}

TEST_F(Layout, AResizeLaysTheScreenOutAgain) {
  open_table(1080, 2340);
  const int before = screen->layouts;
  resize(1920, 1080);
  EXPECT_GT(screen->layouts, before);
  EXPECT_EQ(screen->layout_profile, QStringLiteral("TABLET"));
}

}  // namespace
}  // namespace zbk::test

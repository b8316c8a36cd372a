// The seat card: its geometry tables, texts, pixels of the water and the
// crown, touches through the scene tree, the gift's life, the dice pool and
// an opponent's roll on a stepped clock, and the redraw throttle.
#include "game/screen/player_card.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>

#include "core/game_state.h"
#include "game/view/die_view.h"
#include "game/view/skin_sources.h"
#include "game/view/view_random.h"
#include "game/view_stage.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"
#include "support/fake_remote_art.h"

namespace zbk {
namespace {

namespace geo = player_card_geometry;

// What lies under the cards: takes every press that reaches it.
class Board : public rt::Control {
 public:
  // Releases are left alone, so one press() of the fixture, which sends both, adds one and not
  // two.
  void gui_input(rt::InputEvent& event) override {
    if (event.pressed) {
      ++presses;
      event.accept();
    }
  }
  int presses = 0;
};

// Puts cards on a stepped clock and looks at them in three ways: recorded draw commands, rendered
// pixels and signals from dispatched input. The tree owns what card() and board() add, so their
// pointers hold until free() or the end of the test. A test that wants the board beneath a card
// adds the board first.
class PlayerCardTest : public test::ViewStage {
 protected:
  void SetUp() override {
    ViewStage::SetUp();
    // As large as the board, so wherever a test presses off a card's live parts the board is there
    // to take it.
    tree.set_viewport_size(QSizeF(600, 600));
  }
  PlayerCard* card(QSizeF size = QSizeF(220, 320), bool vertical = true) {
    auto* c = tree.root()->add_child(std::make_unique<PlayerCard>(std::make_shared<ViewRandom>(7)));
    c->set_size(size);
    c->vertical = vertical;
    return c;
  }
  Board* board() {
    auto* b = tree.root()->add_child(std::make_unique<Board>());
    b->set_size(QSizeF(600, 600));
    return b;
  }
  void press(QPointF at) {
    tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
    tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
  }
  QImage render() {
    // A queued redraw is recorded during a frame, so one must pass before the picture is taken.
    frame();
    return tree.render_image(nullptr, Qt::black);
  }
  struct Drawn {
    QString text;
    QColor color;
    QPointF at;
  };
  // The texts of the card's last draw pass.
  static std::vector<Drawn> texts(const PlayerCard* c) {
    std::vector<Drawn> out;
    // Reads the recorded commands instead of pixels, which gives exact strings, colours and places
    // without depending on how the font is painted.
    for (const auto& cmd : c->recorded().commands()) {
      if (const auto* t = std::get_if<rt::cmd::Text>(&cmd.params)) out.push_back({t->text, t->color, t->at});
    }
    return out;
  }
  static int drawn(const PlayerCard* c, const QString& text) {
    int n = 0;
    // Whole strings only: a name with a star or suffix is not counted as the bare name.
    for (const Drawn& d : texts(c)) n += d.text == text;
    return n;
  }
  static int batches(const PlayerCard* c, size_t* points = nullptr) {
    int n = 0;
    for (const auto& cmd : c->recorded().commands()) {
      if (const auto* t = std::get_if<rt::cmd::Triangles>(&cmd.params)) {
        ++n;
        // Each batch overwrites the number, so it holds the last batch's points and says something
        // about the ring only when the count is 1.
        if (points) *points = t->points.size();
      }
    }
    return n;
  }
  // Stands for the screen awaiting an opponent's roll.
  rt::Task<> await_roll(PlayerCard* c, std::vector<int> values, std::vector<int> existing, int* resumed) {
    co_await c->roll_dice(std::move(values), std::move(existing));
    // Reached only once the await is over, so the counter tells both that the waiting coroutine
    // went on and that it did so just once.
    ++*resumed;
  }
};

// ---- geometry ----

TEST(PlayerCardGeometry, LayoutsTable) {
  // `ar` is the avatar's radius and `ac` its centre; the gift and crown places and `gift_r` are
  // all derived from these two, so a wrong radius shows in several columns.
  struct Case {
    const char* name;
    PlayerCardShape s;
    double ar;
    QPointF ac, gift, crown;
    double gift_r;
  };
  const auto shape = [](double w, double h, bool vertical) {
    PlayerCardShape s;
    s.w = w;
    s.h = h;
    s.vertical = vertical;
    return s;
  };
  PlayerCardShape own = shape(220, 320, true);
  own.own_with_chat = true;
  PlayerCardShape own_short = shape(220, 260, true);
  own_short.own_with_chat = true;
  own_short.can_leave = true;
  PlayerCardShape limited = shape(220, 320, true);
  limited.avatar_limit = 40;
  PlayerCardShape tiny = shape(220, 320, true);
  tiny.avatar_limit = 15;  // the crown keeps clear of the gift: the second term wins
  PlayerCardShape mirrored = shape(440, 110, false);
  mirrored.align_right = true;
  PlayerCardShape imposed = shape(440, 110, false);
  imposed.avatar_r = 30;
  // How a row is worked out, with the first as example: the centre lies 8 + 79.2 = 87.2 down, the
  // gift at 110 + 79.2, the crown at 110 - 79.2, both at 87.2 - 0.84 x 79.2 = 20.672. The gift's
  // radius is 0.65 x 79.2 = 51.48 and never below 26, which the rows with small avatars reach.
  // Horizontal cards take 0.48 of the height as radius and place the centre 10 px plus that radius
  // from the edge. The small avatar's crown moves from 95 to 87.8.
  const Case cases[] = {
      // 0.36 w = 79.2 beats half of 320 - 64.
      {"vertical other", shape(220, 320, true), 79.2, {110, 87.2}, {189.2, 20.672}, {30.8, 20.672}, 51.48},
      // Chat buttons take 2 x 26 + 8 of the height, still room for 79.2.
      {"vertical own", own, 79.2, {110, 87.2}, {189.2, 20.672}, {30.8, 20.672}, 51.48},
      // (260 - 64 - 26 - 60) / 2.
      {"vertical own can_leave", own_short, 55, {110, 63}, {165, 16.8}, {55, 16.8}, 35.75},
      {"vertical avatar_limit", limited, 40, {110, 48}, {150, 14.4}, {70, 14.4}, 26},
      {"vertical small avatar", tiny, 15, {110, 23}, {125, 10.4}, {87.8, 10.4}, 26},
      {"horizontal", shape(440, 110, false), 52.8, {62.8, 55}, {115.6, 10.648}, {10, 10.648}, 34.32},
      {"horizontal align_right", mirrored, 52.8, {377.2, 55}, {324.4, 10.648}, {430, 10.648}, 34.32},
      {"horizontal avatar_r", imposed, 30, {40, 55}, {70, 29.8}, {10, 29.8}, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(geo::avatar_radius(c.s), c.ar, 1e-9);
    EXPECT_NEAR(geo::avatar_center(c.s).x(), c.ac.x(), 1e-9);
    EXPECT_NEAR(geo::avatar_center(c.s).y(), c.ac.y(), 1e-9);
    EXPECT_NEAR(geo::gift_button_center(c.s).x(), c.gift.x(), 1e-9);
    EXPECT_NEAR(geo::gift_button_center(c.s).y(), c.gift.y(), 1e-9);
    EXPECT_NEAR(geo::gift_radius(c.s), c.gift_r, 1e-9);
    EXPECT_NEAR(geo::crown_center(c.s).x(), c.crown.x(), 1e-9);
    EXPECT_NEAR(geo::crown_center(c.s).y(), c.crown.y(), 1e-9);
  }
}

TEST(PlayerCardGeometry, ChatButtonsAndShortCards) {
  PlayerCardShape s;
  s.w = 220;
  s.h = 320;
  s.vertical = true;
  s.own_with_chat = true;
  // y = 87.2 + 79.2 + 14 + 0.8 x 24 + 10 + 26; half-gap d = (102 + 8) / 2.
  EXPECT_NEAR(geo::chat_button_center(s, "emoji").x(), 55, 1e-9);
  EXPECT_NEAR(geo::chat_button_center(s, "phrase").x(), 165, 1e-9);
  EXPECT_NEAR(geo::chat_button_center(s, "phrase").y(), 235.6, 1e-9);
  // Two buttons of 102 with a gap of 8 make 212, leaving 4 px on each side of a 220 px card.
  const QRectF r = geo::chat_button_rect(s, "phrase");
  EXPECT_NEAR(r.width(), 102, 1e-9);
  EXPECT_NEAR(r.height(), 52, 1e-9);
  EXPECT_NEAR(r.center().y(), 235.6, 1e-9);
  // can_leave moves the buttons down by the hint's line.
  s.can_leave = true;
  EXPECT_NEAR(geo::chat_button_center(s, "emoji").y(), 235.6 + 26, 1e-9);
  // An imposed button height: radius max(22, px / 2).
  s.chat_btn_px = 30;
  EXPECT_DOUBLE_EQ(geo::chat_button_radius(s), 22);
  s.chat_btn_px = 60;
  EXPECT_DOUBLE_EQ(geo::chat_button_radius(s), 30);
  // Too short for the avatar: none at all, never a negative radius.
  s.h = 100;
  EXPECT_DOUBLE_EQ(geo::avatar_radius(s), 0);
  // The gift button keeps its smallest radius of 20 even when the avatar has shrunk to nothing:
  // 100 - 64 - 26 - 68 is already below zero.
  EXPECT_DOUBLE_EQ(geo::gift_button_radius(s), 20);
}

TEST(PlayerCardGeometry, DiceSizeTable) {
  const auto shape = [](double w, double h, bool vertical) {
    PlayerCardShape s;
    s.w = w;
    s.h = h;
    s.vertical = vertical;
    return s;
  };
  PlayerCardShape bot = shape(440, 110, false);
  bot.is_bot = true;
  PlayerCardShape narrow = shape(100, 110, false);  // room below zero: the low bound wins
  PlayerCardShape pool = shape(220, 320, true);
  pool.dice_pool_bottom = 300;  // top = 87.2 + 79.2 + 14 + 0.8 x 24 + 4 = 203.6
  PlayerCardShape low_pool = pool;
  low_pool.dice_pool_bottom = 260;
  PlayerCardShape strip = pool;
  strip.upper_dice_width = 120;
  PlayerCardShape wanted = shape(440, 110, false);
  wanted.dice_px = 20;
  struct Case {
    const char* name;
    PlayerCardShape s;
    int n;
    double size;
  };
  // Vertical cards without a pool bottom share w - 20 among the dice at 1.08 each: 200 / 3.24 is
  // 61.7, cut to 56, while 80 / 3.24 is 24.7, raised to 44. Horizontal cards have 440 - 115.6 - 20
  // = 304.4 at 1.18 a die, and a bot's badge takes another 0.25 x 52.8 = 13.2 of it.
  const Case cases[] = {
      {"vertical, no bottom: 56 at least", shape(220, 320, true), 3, 56},
      {"vertical, no bottom: width-bound", shape(180, 320, true), 3, 160 / (3 * 1.08)},
      {"vertical, one die: 56 wanted", shape(220, 320, true), 1, 56},
      {"vertical, no bottom, narrow: 44 floor", shape(100, 320, true), 3, 44},
      {"vertical pool: 0.3 h wanted", pool, 3, 34},
      {"vertical pool: two rows, height-bound", low_pool, 4, 56.4 / (2 * 1.08)},
      {"vertical strip: 6 columns, width-bound", strip, 6, 20},
      {"horizontal: 0.3 h", shape(440, 110, false), 2, 33},
      {"horizontal bot: 3 dice fit", bot, 3, 33},
      {"horizontal: 8 dice", shape(440, 110, false), 8, 304.4 / (8 * 1.18)},
      {"horizontal bot: 8 dice, less room", bot, 8, 291.2 / (8 * 1.18)},
      {"horizontal dice_px", wanted, 2, 20},
      {"horizontal narrow", narrow, 2, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(geo::dice_size(c.s, c.n), c.size, 1e-9);
  }
  // A bot's badge widens the gap before the horizontal pool.
  const double ds = 33;
  // The first centre is half a die past the gap: 115.6 + 10 + 16.5 = 142.1.
  EXPECT_NEAR(geo::dice_slot(shape(440, 110, false), 0, 3, ds).x(), 62.8 + 52.8 + 10 + 16.5, 1e-9);
  // The badge moves the row by 13.2, and the second die is one step of 38.94 further, at 194.24.
  EXPECT_NEAR(geo::dice_slot(bot, 1, 3, ds).x(), 62.8 + 52.8 + 10 + 0.25 * 52.8 + 16.5 + 1.18 * 33, 1e-9);
  PlayerCardShape mirrored = shape(440, 110, false);
  mirrored.align_right = true;
  // Measured back from the mirrored avatar's left edge: 324.4 - 10 - 16.5 = 297.9.
  EXPECT_NEAR(geo::dice_slot(mirrored, 0, 3, ds).x(), 377.2 - 52.8 - 10 - 16.5, 1e-9);
  // The strip's centre clamps with lo above hi on a strip narrower than the row.
  strip.upper_dice_width = 60;
  strip.upper_dice_left = 40;
  // Six dice of 30 need 90 on each side of the centre, so lo is 40 + 90 = 130 and hi 40 + 60 - 90
  // = 10. The centre takes lo, and the first die sits at 130 - 75 = 55.
  EXPECT_NEAR(geo::dice_slot(strip, 0, 6, 30).x(), 40 + 90 - 2.5 * 30, 1e-9);
}

// ---- texts and pixels ----

TEST_F(PlayerCardTest, StatusPrecedenceAndNameTable) {
  struct Case {
    bool abandoned;
    int connection;
    bool auto_mode;
    const char* status;
    bool gold;
  };
  // The rows overlap on purpose: abandonment wins over a lost connection, and that wins over
  // automatic play, which alone is shown in gold.
  const Case cases[] = {
      {false, CONNECTED, false, "", false},
      {false, CONNECTED, true, "AUTO", true},
      {false, RECONNECTING, true, "A RECONECTAR...", false},
      {false, DISCONNECTED, false, "A RECONECTAR...", false},
      {true, RECONNECTING, true, "DESISTIU", false},
      {true, CONNECTED, false, "DESISTIU", false},
  };
  PlayerCard* c = card();
  for (const Case& k : cases) {
    c->abandoned = k.abandoned;
    c->connection = k.connection;
    c->auto_mode = k.auto_mode;
    EXPECT_EQ(c->status_text(), QString(k.status)) << k.abandoned << k.connection << k.auto_mode;
    EXPECT_EQ(c->status_gold(), k.gold) << k.status;
  }
  c->player_name = "Ana";
  EXPECT_EQ(c->display_name(), "Ana");
  c->is_me = true;
  EXPECT_EQ(c->display_name(), "Ana");  // vertical: no suffix
  // The suffix that marks the own player belongs to the horizontal form only; there the star and
  // the suffix surround the name together.
  c->vertical = false;
  c->player_badges = QJsonArray{"founder"};
  EXPECT_EQ(c->display_name(), QString::fromUtf8("★ Ana (tu)"));
}

TEST_F(PlayerCardTest, UnreadBadgeOnThePhraseButton) {
  PlayerCard* c = card();
  // Set before the button's rectangle is read, since the chat buttons belong to the own card.
  c->is_me = true;
  const QRectF phrase = c->chat_button_rect("phrase");
  // Inside the disc, below its number.
  const QPoint badge = (QPointF(phrase.right() - 4, phrase.top() + 4) + QPointF(0, 7)).toPoint();
  // Nothing at 0, the number itself at 7, and 9+ once it needs two digits, as at 12.
  for (const auto& [unread, text] : {std::pair{0, ""}, std::pair{7, "7"}, std::pair{12, "9+"}}) {
    c->unread = unread;
    c->queue_redraw();
    EXPECT_EQ(c->unread_text(), QString(text));
    const QColor px = render().pixelColor(badge);
    if (unread == 0) {
      // Red minus blue tells the disc from the button beneath without fixing the exact colour of
      // either.
      EXPECT_LT(px.red() - px.blue(), 60) << "no red disc at 0";
    } else {
      EXPECT_GT(px.red() - px.blue(), 100) << unread;
    }
  }
}

TEST_F(PlayerCardTest, CrownColourPerRank) {
  PlayerCard* c = card();
  c->set_position(QPointF(0, 40));  // the crown sits above the card's top
  const QPointF mc = c->crown_center() + QPointF(0, 40);
  const double rr = c->avatar_radius() * 0.48;
  // The crown's radius is 0.48 of the avatar's, about 38 px here, so the probe lies some 28 px
  // left and 15 px below its centre, on the crown's flat colour.
  const QPoint probe = (mc + QPointF(-0.75 * rr, 0.4 * rr)).toPoint();
  const QImage none = [&] {
    c->rank = 0;
    c->queue_redraw();
    return render();
  }();
  EXPECT_FALSE(PlayerCard::medal_color(0).isValid());
  // From fourth place on the colour stays the same, so ranks 4 and 5 share the last value.
  const char* medals[] = {"#ffd54a", "#cfd8dc", "#d7a26c", "#90a4ae", "#90a4ae"};
  for (int rank = 1; rank <= 5; ++rank) {
    c->rank = rank;
    c->queue_redraw();
    const QColor want(medals[rank - 1]);
    EXPECT_EQ(PlayerCard::medal_color(rank), want);
    const QColor px = render().pixelColor(probe);
    // Within 3 a channel, enough for rounding in the blend but far less than the distance between
    // two medals.
    EXPECT_NEAR(px.red(), want.red(), 3) << rank;
    EXPECT_NEAR(px.green(), want.green(), 3) << rank;
    EXPECT_NEAR(px.blue(), want.blue(), 3) << rank;
  }
  // Without a crown the probe must not already show the last colour, otherwise those ranks would
  // pass with nothing drawn.
  EXPECT_NE(none.pixelColor(probe), QColor("#90a4ae"));
}

TEST_F(PlayerCardTest, WaterDrawnOnlyWhileTimingAndRedWhenLow) {
  PlayerCard* c = card();
  const QPointF ac = c->avatar_center();
  const double ar = c->avatar_radius();
  // Below the centre and between the bubble columns, under the surface at 0.2.
  const QPoint probe = (ac + QPointF(0.15 * ar, 0.8 * ar)).toPoint();
  const auto sample = [&](bool active, double frac) {
    c->active = active;
    c->timer_frac = frac;
    c->queue_redraw();
    return render().pixelColor(probe);
  };
  // The same pixel without water is the measure for every row, so the avatar's own colour drops
  // out of the comparison.
  const QColor dry = sample(false, -1);
  struct Case {
    bool active;
    double frac;
    int tint;  // 0 none, 1 red, 2 blue
  };
  // The edge is tested from both sides: 0.29 is red, 0.3 is already blue. Neither an inactive card
  // with time left nor an active one with -1 shows water.
  for (const Case& k : {Case{false, 0.8, 0}, Case{true, -1, 0}, Case{false, 0.2, 0}, Case{true, 0.2, 1},
                        Case{true, 0.29, 1}, Case{true, 0.3, 2}, Case{true, 0.8, 2}}) {
    const QColor px = sample(k.active, k.frac);
    const int dr = px.red() - dry.red(), db = px.blue() - dry.blue();
    SCOPED_TRACE(::testing::Message() << k.active << " " << k.frac);
    if (k.tint == 0) {
      // Exact equality also covers the active card without a timer: its ring runs, but does not
      // touch this spot inside the avatar.
      EXPECT_EQ(px, dry);
    } else if (k.tint == 1) {
      // The changes of red and blue are compared with each other, as a tint over the avatar may
      // brighten or darken both channels.
      EXPECT_GT(dr - db, 10);
    } else {
      EXPECT_GT(db - dr, 60);
    }
  }
}

TEST_F(PlayerCardTest, FlatCardDrawsNothing) {
  PlayerCard* c = card(QSizeF(220, 9), false);
  c->rank = 1;
  c->active = true;
  c->timer_frac = 0.5;
  c->queue_redraw();
  const QImage img = render();
  // Goes well below the 9 px of the card, because crown, ring and avatar are not held to its
  // rectangle. The picture starts black, so any other grey means something was drawn.
  for (int y = 0; y < 60; y += 3) {
    for (int x = 0; x < 220; x += 3) ASSERT_EQ(qGray(img.pixel(x, y)), 0) << x << "," << y;
  }
}

TEST_F(PlayerCardTest, DrawnTextsTable) {
  struct Case {
    const char* name;
    bool vertical, abandoned, auto_mode, can_leave, dice;
    int connection;
    std::vector<std::pair<const char*, int>> counts;  // text, times drawn
  };
  // A count of 0 is as much a claim as a count of 1: it shows that the losing status is not
  // painted somewhere else on the card.
  const Case cases[] = {
      {"vertical: no status line, the word above the avatar",
       true,
       true,
       true,
       false,
       false,
       RECONNECTING,
       {{"DESISTIU", 1}, {"AUTO", 0}, {"A RECONECTAR...", 0}}},
      {"horizontal: abandonment wins, drawn in the line and above",
       false,
       true,
       true,
       false,
       false,
       RECONNECTING,
       {{"DESISTIU", 2}, {"A RECONECTAR...", 0}}},
      {"horizontal reconnecting",
       false,
       false,
       true,
       false,
       false,
       DISCONNECTED,
       {{"A RECONECTAR...", 1}, {"AUTO", 0}}},
      {"horizontal: pool dice take the status line",
       false,
       false,
       true,
       false,
       true,
       RECONNECTING,
       {{"A RECONECTAR...", 0}}},
      {"placed: the hint", true, false, false, true, false, CONNECTED, {{"Podes sair ou assistir", 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    PlayerCard* c = card(k.vertical ? QSizeF(220, 320) : QSizeF(440, 110), k.vertical);
    c->player_name = "<b>Zé</b>";
    c->abandoned = k.abandoned;
    c->auto_mode = k.auto_mode;
    c->can_leave = k.can_leave;
    c->connection = k.connection;
    // Dice in the pool take the place of the status line, which the row with RECONNECTING then
    // expects to be missing.
    if (k.dice) c->show_dice({2, 5});
    c->queue_redraw();
    frame();
    for (const auto& [text, times] : k.counts) EXPECT_EQ(drawn(c, text), times) << text;
    // A peer's name goes to the canvas as it came.
    EXPECT_EQ(drawn(c, "<b>Zé</b>"), 1);
    // Ends the row's card before the next is added, so cards do not pile up in the same tree.
    c->free();
  }
}

TEST_F(PlayerCardTest, StatusColoursAndHorizontalNameStart) {
  PlayerCard* c = card(QSizeF(440, 110), false);
  c->player_name = "Rui";
  c->auto_mode = true;
  c->queue_redraw();
  frame();
  const double ar = c->avatar_radius(), ax = c->avatar_center().x();
  // Starts at a value no text can have, so a name that is never drawn fails the check after the
  // loop.
  double name_x = -1;
  for (const Drawn& d : texts(c)) {
    if (d.text == "AUTO") {
      EXPECT_EQ(d.color, QColor(0xf6, 0xc4, 0x45));
    }
    if (d.text == "Rui") name_x = d.at.x();
  }
  // The avatar ends at 115.6; 14 px and 0.7 x 52.8 for the gift slot put the name at 166.56. With
  // gifts off the last part goes and it starts at 129.6.
  EXPECT_NEAR(name_x, ax + ar + 14 + 0.7 * ar, 1e-6);
  // Without gifts the name starts right after the avatar.
  configure({{"flags.show_gifts", false}});
  c->abandoned = true;
  c->queue_redraw();
  frame();
  for (const Drawn& d : texts(c)) {
    if (d.text == "Rui") {
      EXPECT_NEAR(d.at.x(), ax + ar + 14, 1e-6);
    }
    if (d.text == "DESISTIU") {
      EXPECT_EQ(d.color, QColor(0xe5, 0x48, 0x4d));
    }
  }
}

TEST_F(PlayerCardTest, TurnRingIsOneBatchWithSparksByQuality) {
  QTemporaryDir settings_dir;
  SettingsOptions so;
  so.folder = settings_dir.path();
  Settings settings(so);
  Settings::set_instance(&settings);
  PlayerCard* c = card();
  c->queue_redraw();
  frame();
  EXPECT_EQ(batches(c), 0);  // not active: no ring
  c->active = true;
  std::vector<size_t> points;
  for (const char* q : {"LOW", "MEDIUM", "HIGH"}) {
    settings.set_value("effects_quality", q);
    // A changed setting shows only in a new recording, so each quality queues one.
    c->queue_redraw();
    frame();
    size_t n = 0;
    // The sparks go into the ring's own batch, so a higher quality adds points but no further draw
    // call.
    EXPECT_EQ(batches(c, &n), 1) << q;
    points.push_back(n);
  }
  // Four more sparks from each step to the next, the rest unchanged.
  EXPECT_GT(points[1], points[0]);
  EXPECT_EQ(points[2] - points[1], points[1] - points[0]);
  // Cleared while the local settings still exist, so that no later test finds an instance pointing
  // at a dead object.
  Settings::set_instance(nullptr);
}

// ---- input ----

TEST_F(PlayerCardTest, PressesReachTheBoardOffTheLiveParts) {
  Board* b = board();
  PlayerCard* c = card();
  // Leaves 100 px above the card, where part of the gift's ring lies and has to take a press as
  // well.
  const QPointF at(50, 100);
  c->set_position(at);
  c->arm = 2;
  int gifts = 0, avatars = 0;
  // Adds the arm rather than 1, so a press on this card with arm 2 gives 2, a second one 4, and a
  // signal with another arm would show.
  QObject::connect(c, &PlayerCard::gift_pressed, [&](int arm) { gifts += arm; });
  QObject::connect(c, &PlayerCard::avatar_pressed, [&](int arm) { avatars += arm; });
  frame();
  // Inside the card's rectangle, away from avatar, slot and buttons.
  press(at + QPointF(10, 300));
  EXPECT_EQ(b->presses, 1);
  press(at + c->avatar_center());
  EXPECT_EQ(avatars, 2);
  press(at + c->gift_button_center());
  EXPECT_EQ(gifts, 2);
  // Still 1: presses the avatar and the gift took did not go on to the board.
  EXPECT_EQ(b->presses, 1);
  // The gift's ring reaches 1.5 x the slot radius, above the card's top.
  press(at + c->gift_button_center() + QPointF(0, -1.45 * c->gift_button_radius()));
  EXPECT_EQ(gifts, 4);
  // No gifts: the slot is neither a target nor a hole in the board.
  configure({{"flags.show_gifts", false}});
  press(at + c->gift_button_center());
  EXPECT_EQ(gifts, 4);
  // The same point now belongs to what lies beneath, so the board's count rises while the gift's
  // stays at 4.
  EXPECT_EQ(b->presses, 2);
}

TEST_F(PlayerCardTest, ChatButtonsOnlyOnTheOwnVerticalCard) {
  Board* b = board();
  PlayerCard* c = card();
  c->avatar_r = 20;  // keeps the horizontal avatar off the button spots
  QStringList kinds;
  QObject::connect(c, &PlayerCard::chat_pressed, [&](const QString& k) { kinds << k; });
  struct Case {
    bool is_me, vertical, chat_buttons, show_chat;
    bool takes;
  };
  // The first row meets all four conditions and each of the others turns off exactly one, so no
  // single condition can be dropped unnoticed.
  const Case cases[] = {
      {true, true, true, true, true},   {false, true, true, true, false}, {true, false, true, true, false},
      {true, true, false, true, false}, {true, true, true, false, false},
  };
  int board_presses = 0;
  for (const Case& k : cases) {
    c->is_me = k.is_me;
    c->vertical = k.vertical;
    c->chat_buttons = k.chat_buttons;
    configure({{"flags.show_chat", k.show_chat}});
    // Where the buttons sit on the own vertical card of this size.
    PlayerCardShape s = c->shape();
    s.vertical = true;
    s.own_with_chat = true;
    const QPointF emoji = geo::chat_button_center(s, "emoji");
    const QPointF phrase = geo::chat_button_center(s, "phrase");
    frame();
    kinds.clear();
    press(emoji);
    press(phrase);
    if (k.takes) {
      EXPECT_EQ(kinds, (QStringList{"emoji", "phrase"}));
    } else {
      EXPECT_TRUE(kinds.isEmpty()) << k.is_me << k.vertical << k.chat_buttons << k.show_chat;
      // Both presses fall through in such a row, and the board's counter runs on over all rows, so
      // the expected number is summed up too.
      board_presses += 2;
    }
    EXPECT_EQ(b->presses, board_presses);
  }
}

// ---- gift ----

TEST_F(PlayerCardTest, AGiftShownWarmsItsArtAheadOfOtherDownloads) {
  zbk::testing::FakeRemoteArt art;
  QJsonObject item = art.add_item("GIFT", "heart");
  item["assets"] = QJsonObject{{"main", QJsonObject{{"id", "m1"}}}, {"animation", QJsonObject{{"id", "s1"}}}};
  item["params"] = QJsonObject{{"animation_columns", 4}, {"animation_rows", 2}};
  // `item` is a copy of the stored object, so the assets and parameters added to it count only
  // once it is put back.
  art.items.insert(zbk::testing::FakeRemoteArt::key("GIFT", "heart"), item);
  card()->set_gift("heart", true);
  ASSERT_EQ(art.prepared.size(), 2);
  // The still picture is asked for first and at the smaller edge, the animation sheet second, both
  // with priority.
  EXPECT_EQ(art.prepared[0].asset_id, "m1");
  EXPECT_EQ(art.prepared[0].edge, 128);
  EXPECT_EQ(art.prepared[1].asset_id, "s1");
  EXPECT_EQ(art.prepared[1].edge, 512);
  EXPECT_TRUE(art.prepared[0].priority && art.prepared[1].priority);
}

TEST_F(PlayerCardTest, GiftLifeTable) {
  PlayerCard* c = card();
  // An id the catalogue does not know empties the slot.
  c->set_gift("heart", false);
  EXPECT_TRUE(c->gift_live());
  c->set_gift("no_such_gift", true);
  EXPECT_EQ(c->gift, "");
  EXPECT_FALSE(c->gift_live());

  c->set_gift("heart", false);
  // A mark left on the card, there to show that the gift's expiry removes it as well.
  c->set_meta("displayed_social_GIFT", 1);
  run(60);
  EXPECT_TRUE(c->gift_live());
  EXPECT_NEAR(c->gift_seconds_left, 60, 0.05);
  // 60 and 60.1 s together just pass the 120 s of a gift's life.
  run(60.1);
  EXPECT_TRUE(c->gift_expired);
  EXPECT_DOUBLE_EQ(c->gift_seconds_left, 0);
  EXPECT_FALSE(c->has_meta("displayed_social_GIFT"));
  // The same gift again without animation keeps the empty box ...
  c->set_gift("heart", false);
  EXPECT_TRUE(c->gift_expired);
  EXPECT_FALSE(c->gift_live());
  // ... with animation it lives another 120 s, squashed and glowing at first.
  c->set_gift("heart", true);
  EXPECT_TRUE(c->gift_live());
  EXPECT_DOUBLE_EQ(c->gift_seconds_left, 120);
  // The landing starts wide and flat, 1.35 by 0.65, and has to be back at 1 by 1 half a second
  // later.
  EXPECT_EQ(c->gift_squash, QSizeF(1.35, 0.65));
  EXPECT_DOUBLE_EQ(c->gift_glow, 1);
  run(0.5);
  EXPECT_NEAR(c->gift_squash.width(), 1, 1e-6);
  EXPECT_NEAR(c->gift_squash.height(), 1, 1e-6);
  // The glow outlasts the squash: still above 0.4 after half a second, gone after one and a half.
  EXPECT_GT(c->gift_glow, 0.4);
  run(1.0);
  EXPECT_NEAR(c->gift_glow, 0, 1e-6);
  // A different gift restarts the life without animation too.
  run(10);
  c->set_gift("rose", false);
  // Ten seconds of the old gift had passed, so a full 120 shows a restart and not a life carried
  // on.
  EXPECT_DOUBLE_EQ(c->gift_seconds_left, 120);
}

TEST_F(PlayerCardTest, LowEffectsHoldTheGiftStill) {
  QTemporaryDir settings_dir;
  SettingsOptions so;
  so.folder = settings_dir.path();
  Settings settings(so);
  Settings::set_instance(&settings);
  PlayerCard* c = card();
  c->set_gift("heart", false);
  // Where each call of a pass lands: the gift's bob and sway move them.
  const auto pass_at = [&](double t) {
    run(t);
    c->queue_redraw();
    frame();
    std::vector<QRectF> out;
    for (const auto& cmd : c->recorded().commands()) out.push_back(cmd.local.mapRect(cmd.bounds));
    return out;
  };
  for (const char* q : {"LOW", "HIGH"}) {
    SCOPED_TRACE(q);
    settings.set_value("effects_quality", q);
    // The two passes are 0.4 s of the same gift's life apart; equal places mean that neither bob
    // nor sway ran.
    const auto a = pass_at(0.7), b = pass_at(0.4);
    if (QString(q) == "LOW") {
      EXPECT_EQ(a, b);
    } else {
      EXPECT_NE(a, b);
    }
  }
  Settings::set_instance(nullptr);
}

// ---- dice pool ----

TEST_F(PlayerCardTest, SyncDuringARollKeepsTheSpinningDice) {
  configure({{"animation.dice.spin_duration", 0.5}});
  Board* screen = board();
  PlayerCard* c = card(QSizeF(440, 110), false);
  int resumed = 0;
  // The waiting coroutine belongs to the board, as it would to a screen, and the card only
  // supplies what is awaited.
  screen->start(await_roll(c, {4, 2}, {}, &resumed));
  EXPECT_TRUE(c->dice_rolling());
  EXPECT_EQ(count("DICE_THROWN"), 1);
  run(0.2);
  // Both calls come 0.2 s into a spin of 0.5 s and must leave the values and the rolling views as
  // they are.
  c->show_dice({1, 1, 1});
  c->clear_dice();
  EXPECT_EQ(c->pool_values(), (std::vector<int>{4, 2}));
  ASSERT_EQ(c->shown_dice().size(), 2u);
  EXPECT_TRUE(c->shown_dice()[0]->rolling);
  EXPECT_NE(c->shown_dice()[0]->angle, 0);
  // 0.6 s in all, past the end of the spin: the await resumes, the result is announced once, and
  // each die lies flat on the value it was rolled for.
  run(0.4);
  EXPECT_EQ(resumed, 1);
  EXPECT_FALSE(c->dice_rolling());
  EXPECT_EQ(count("DICE_RESULT"), 1);
  ASSERT_EQ(c->shown_dice().size(), 2u);
  EXPECT_EQ(c->shown_dice()[0]->value, 4);
  EXPECT_EQ(c->shown_dice()[1]->value, 2);
  for (DieView* d : c->shown_dice()) {
    EXPECT_FALSE(d->rolling);
    EXPECT_DOUBLE_EQ(d->angle, 0);
  }
  // Settled: syncs apply again.
  c->show_dice({5});
  EXPECT_EQ(c->pool_values(), (std::vector<int>{5}));
}

TEST_F(PlayerCardTest, UsedDieHidesAndTheRestSlide) {
  PlayerCard* c = card(QSizeF(440, 110), false);
  c->show_dice({3, 5, 6});
  ASSERT_EQ(c->pool_views().size(), 3u);
  // Both places are read before the die is used, as the slide starts from one and ends at the
  // other.
  const QPointF slot1 = c->pool_views()[1]->position();
  const QPointF from = c->pool_views()[2]->position();
  c->use_die(1);
  EXPECT_FALSE(c->pool_views()[1]->is_visible());
  EXPECT_TRUE(c->pool_views()[0]->is_visible());
  EXPECT_TRUE(c->pool_views()[2]->is_visible());
  run(0.09);
  const double mid = c->pool_views()[2]->position().x();
  // 0.09 s in, the third die must be more than 1 px from both ends, which rules out a jump as well
  // as a late start.
  EXPECT_LT(mid, from.x() - 1);
  EXPECT_GT(mid, slot1.x() + 1);
  run(0.12);
  EXPECT_NEAR(c->pool_views()[2]->position().x(), slot1.x(), 1e-6);
  // Views are kept, hidden, for the next larger pool.
  c->show_dice({1});
  // The pool never shrank: three views exist, but only the one in use counts as shown.
  EXPECT_EQ(c->pool_views().size(), 3u);
  EXPECT_EQ(c->shown_dice().size(), 1u);
  // Another seat's dice draw that seat's skin.
  EXPECT_EQ(c->pool_views()[0]->get_meta("player_skin").toString(), "classic");
  // A new size moves the pool to its new slots.
  c->set_size(QSizeF(440, 160));
  // Half the new height of 160, plus 0.42 of an avatar radius that has grown with the card.
  EXPECT_NEAR(c->shown_dice()[0]->position().y(), 80 + 0.42 * c->avatar_radius(), 1e-9);
}

TEST_F(PlayerCardTest, SecondRollSpinsOnlyTheNewDice) {
  configure({{"animation.dice.spin_duration", 0.3}});
  PlayerCard* c = card(QSizeF(440, 110), false);
  c->start(c->roll_dice({4, 2}));
  run(0.5);
  ASSERT_FALSE(c->dice_rolling());
  // The second argument holds the dice already on the card. They keep the first slots, and the new
  // one joins behind them, giving 4, 2, 6.
  c->start(c->roll_dice({6}, {4, 2}));
  run(0.05);
  ASSERT_EQ(c->shown_dice().size(), 3u);
  // Looked at 0.05 s into the roll, while the third die must be spinning: the settled ones neither
  // turn nor lose their value.
  EXPECT_FALSE(c->pool_views()[0]->rolling);
  EXPECT_FALSE(c->pool_views()[1]->rolling);
  EXPECT_DOUBLE_EQ(c->pool_views()[0]->angle, 0);
  EXPECT_EQ(c->pool_views()[0]->value, 4);
  EXPECT_EQ(c->pool_views()[1]->value, 2);
  EXPECT_TRUE(c->pool_views()[2]->rolling);
  run(0.5);
  EXPECT_EQ(c->pool_values(), (std::vector<int>{4, 2, 6}));
  EXPECT_EQ(c->pool_views()[2]->value, 6);
  EXPECT_EQ(count("DICE_THROWN"), 2);
}

// An opponent's dice skin with a sound of its own: the seat card plays that
// sound, resolved by the skin source, not the default throw.
TEST_F(PlayerCardTest, AnOpponentsDiceSkinPlaysItsOwnRollSound) {
  configure({{"animation.dice.spin_duration", 0.3}});
  test::DiceSkinStub skins;
  CosmeticsManager::set_instance(&skins);
  test::OwnDiceSound sources("thunder.ogg");
  SkinSources::set_instance(&sources);
  AudioManagerOptions ao;
  // The voices still report what they are playing, which is all the test asks, while nothing is
  // heard.
  ao.output = AudioOutput::SILENT;
  AudioManager audio(ao);
  AudioManager::set_instance(&audio);
  const auto playing = [&]() -> const AudioPlayer* {
    // Looks for the very sound the skin source holds, so a default throw on some other voice does
    // not count.
    for (int i = 0; i < AudioManager::VOICES; ++i)
      if (audio.voice(i)->playing() && audio.voice(i)->sound() == sources.sound) return audio.voice(i);
    return nullptr;
  };
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own sound" : "no sound of its own");
    skins.skin.sound = own ? "thunder.ogg" : "";
    skins.skin.audio_profile = "stone";
    // A voice still busy from the first pass would otherwise look like a sound of the second.
    for (int i = 0; i < AudioManager::VOICES; ++i) audio.voice(i)->stop();
    // Events and contexts are parallel lists, so both are emptied; the index found in one is then
    // right for the other.
    feel.events.clear();
    feel.contexts.clear();
    PlayerCard* c = card(QSizeF(440, 110), false);
    c->skins = QJsonObject{{"dice", "storm"}};
    c->start(c->roll_dice({4, 2}));
    const AudioPlayer* voice = playing();
    if (own) {
      ASSERT_NE(voice, nullptr);
      EXPECT_EQ(voice->bus(), "Dice");
      // With a sound of its own the skin replaces the default throw, so that event must be missing
      // and not merely come in addition.
      EXPECT_EQ(count("DICE_THROWN"), 0);
    } else {
      EXPECT_EQ(voice, nullptr);
      ASSERT_EQ(count("DICE_THROWN"), 1);
      // Without one the default event is sent, carrying the skin's audio profile so that the
      // material can still be heard.
      EXPECT_EQ(feel.contexts[feel.events.indexOf("DICE_THROWN")].value("profile").toString(), "stone");
    }
    EXPECT_TRUE(skins.asked.contains("storm")) << "the seat's own skin";
    run(0.5);
    c->free();
    run(0.05);
  }
  // All three instances are locals of this test and are unset before they go out of scope.
  AudioManager::set_instance(nullptr);
  SkinSources::set_instance(nullptr);
  CosmeticsManager::set_instance(nullptr);
}

TEST_F(PlayerCardTest, CardFreedMidRollEndsTheAwait) {
  configure({{"animation.dice.spin_duration", 1.0}});
  Board* screen = board();
  PlayerCard* c = card(QSizeF(440, 110), false);
  int resumed = 0;
  // Started on the board, so freeing the card does not take the waiting coroutine with it.
  screen->start(await_roll(c, {3, 3}, {}, &resumed));
  run(0.2);
  c->free();  // a board reset during the opponent's roll
  // free() itself resumes nothing; the await ends within the next 0.1 s of frames.
  EXPECT_EQ(resumed, 0);
  run(0.1);
  EXPECT_EQ(resumed, 1);
  // A roll cut short has no result to announce.
  EXPECT_EQ(count("DICE_RESULT"), 0);
  run(1.0);
  // Run past the moment the spin would have ended: the coroutine must not be resumed a second
  // time.
  EXPECT_EQ(resumed, 1);
}

TEST_F(PlayerCardTest, SpinDurationHasAFloorAndFollowsTheSpeed) {
  configure({{"animation.dice.spin_duration", 0.0}});
  PlayerCard* c = card(QSizeF(440, 110), false);
  c->start(c->roll_dice({1}));
  // A duration of 0 would otherwise be over by now; 0.1 s is below the 0.15 s floor and 0.2 s
  // above it.
  run(0.1);
  EXPECT_TRUE(c->dice_rolling());  // 0.15 s at the least
  run(0.1);
  EXPECT_FALSE(c->dice_rolling());
}

// ---- redraws ----

TEST_F(PlayerCardTest, RedrawsThrottledWhileActiveAndNoneAtRest) {
  PlayerCard* active = card();
  active->active = true;
  active->timer_frac = 0.5;
  PlayerCard* rest = card();
  rest->set_position(QPointF(300, 0));
  // Lets both cards make their first recordings before the counts are taken.
  run(0.1);
  const int a0 = active->draw_count(), r0 = rest->draw_count();
  run(2.0);
  // 2 s at 30 a second are 60 redraws; the lower bound keeps the ring from passing by standing
  // still.
  EXPECT_LE(active->draw_count() - a0, 61);
  EXPECT_GE(active->draw_count() - a0, 55);
  EXPECT_EQ(rest->draw_count() - r0, 0);
  // A live gift keeps a card at rest moving too.
  rest->set_gift("heart", false);
  run(1.0);
  // `r0` can still be used, as the card added nothing at rest: one second of a live gift gives
  // about 30.
  EXPECT_GE(rest->draw_count() - r0, 28);
}

}  // namespace
}  // namespace zbk

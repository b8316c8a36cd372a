// Scenes of the match screen's seat cards: eight portrait cards (placement
// crowns, the water timer full and nearly empty, the own card with its chat
// buttons and a live gift) and a column of landscape cards.
#include <QJsonArray>
#include <memory>

#include "core/game_state.h"
#include "game/screen/player_card.h"
#include "game/view/view_random.h"
#include "runtime/color_rect.h"
#include "runtime/control.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// Places one card at a fixed position and size. Each card has its own ViewRandom made with the
// same value, so what one card draws from it does not shift the others. The tree owns the card;
// the returned pointer is for setting its fields.
PlayerCard* card_at(SceneTree& tree, QPointF at, QSizeF size) {
  auto* c = tree.root()->add_child(std::make_unique<PlayerCard>(std::make_shared<ViewRandom>(35)));
  c->set_position(at);
  c->set_size(size);
  return c;
}

void build_seat_cards(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(QColor(0, 0, 0)));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  const QStringList names{"Rita", "Duarte", "Inês", "Tomás", "Marta", "Vasco", "Leonor", "Eu"};
  for (int i = 0; i < 8; ++i) {
    // A grid of four columns and two rows: i % 4 picks the column and i / 4 the row. Card 6 lands
    // at (510, 390). The last column ends at 755 + 220 = 975 and the second row at 390 + 320 =
    // 710, inside the 1000 by 760 picture.
    PlayerCard* c = card_at(tree, QPointF(20 + 245 * (i % 4), 20 + 370 * (i / 4)), QSizeF(220, 320));
    c->vertical = true;
    c->player_name = names[i];
    if (i < 4) c->rank = i + 1;
    // Cards 4 and 5 are active, with little and much time left. Card 6 also gets 0.8 but is not
    // active, which shows a timer value on an idle seat.
    if (i == 4 || i == 5) c->active = true;
    if (i == 4) c->timer_frac = 0.2;
    if (i == 5 || i == 6) c->timer_frac = 0.8;
    if (i == 7) {
      c->is_me = true;
      c->chat_buttons = true;
      c->unread = 12;
      c->set_gift(QStringLiteral("heart"), false);
    }
    // A still at clock 0: the cards' own clocks do not run in this scene.
    c->set_process(false);
    // The fields are assigned directly, so the redraw is requested once they are all in place.
    c->queue_redraw();
  }
}

void build_seat_cards_horizontal(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(QColor(0, 0, 0)));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  const QSizeF size(440, 110);
  // Two columns of 440 wide cards: the left one spans 20 to 460 and the right one 540 to 980. The
  // second row ends at 160 + 110 = 270, within the 300 high picture.
  PlayerCard* left = card_at(tree, QPointF(20, 20), size);
  left->team_number = 1;
  left->arm = 1;
  left->player_name = QStringLiteral("Duarte");
  left->avatar = 3;
  left->rank = 2;
  PlayerCard* right = card_at(tree, QPointF(540, 20), size);
  right->arm = 2;
  right->align_right = true;
  right->player_name = QStringLiteral("Leonor");
  right->player_badges = QJsonArray{QStringLiteral("founder")};
  right->auto_mode = true;
  right->avatar = 5;
  PlayerCard* bot = card_at(tree, QPointF(20, 160), size);
  bot->arm = 3;
  bot->is_bot = true;
  bot->player_name = QStringLiteral("Robô Zé");
  bot->avatar = 7;
  bot->active = true;
  bot->timer_frac = 0.6;
  bot->show_dice({6, 3, 5});
  PlayerCard* away = card_at(tree, QPointF(540, 160), size);
  away->align_right = true;
  away->player_name = QStringLiteral("Marta");
  away->connection = RECONNECTING;
  away->avatar = 9;
  // Processing is turned off before any frame runs, so the timer and the dice are drawn as they
  // were set.
  for (PlayerCard* c : {left, right, bot, away}) {
    c->set_process(false);
    c->queue_redraw();
  }
}

// Unlike the other two scenes, this one leaves processing on, so the cards go on running their own
// clocks when frames are stepped.
void build_seat_card_states(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(QColor(0, 0, 0)));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  const QSizeF size(220, 320);
  PlayerCard* ours = card_at(tree, QPointF(20, 40), size);
  ours->vertical = true;
  ours->player_name = QStringLiteral("Rita");
  ours->team_number = 1;
  ours->rank = 1;
  PlayerCard* theirs = card_at(tree, QPointF(265, 40), size);
  theirs->vertical = true;
  theirs->arm = 1;
  theirs->player_name = QStringLiteral("Duarte");
  theirs->team_number = 2;
  theirs->abandoned = true;
  PlayerCard* bot = card_at(tree, QPointF(510, 40), size);
  bot->vertical = true;
  bot->arm = 2;
  bot->is_bot = true;
  // A name too wide for a 220 wide card, to show how the portrait layout deals with the excess.
  bot->player_name = QStringLiteral("Um nome comprido demais para caber");
  bot->set_meta(QStringLiteral("dice_pool_bottom"), 310.0);
  // The two flag lists run parallel to the four dice, one flag per die: the first list is all
  // false and the second marks the last die alone.
  bot->show_dice({1, 2, 3, 4}, {false, false, false, false}, {false, false, false, true});
  PlayerCard* me = card_at(tree, QPointF(755, 40), size);
  me->vertical = true;
  me->arm = 3;
  me->is_me = true;
  me->can_leave = true;
  me->unread = 7;
  me->player_name = QStringLiteral("Eu");
  // The second argument is true here and false for the heart in build_seat_cards, so the two
  // scenes cover both ways of setting a gift.
  me->set_gift(QStringLiteral("rose"), true);
  for (PlayerCard* c : {ours, theirs, bot, me}) c->queue_redraw();
}

}  // namespace

// The sizes are tied to the positions in the builders: a card moved or added there may need a
// larger picture here.
void register_seat_card_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"seat_cards",
                 "eight portrait seat cards: crowns of ranks 1-4, water at 20 % and 80 %, an idle card, the own card",
                 QSizeF(1000, 760), build_seat_cards});
  out.push_back({"seat_cards_horizontal",
                 "landscape seat cards: plain, mirrored with AUTO, a robot with three pool dice, reconnecting",
                 QSizeF(1000, 300), build_seat_cards_horizontal});
  out.push_back({"seat_card_states",
                 "team badges, a gave-up seat, a robot's portrait pool with a long name, a placed own card with "
                 "a new gift",
                 QSizeF(1000, 400), build_seat_card_states});
}

}  // namespace zbk::gallery

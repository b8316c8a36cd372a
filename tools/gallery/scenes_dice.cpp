// Scenes of the match view's dice: the six faces of the classic die, and the
// looks a die takes (bonus chips, the "RUN" die, spent, selected, several),
// a roll-ready tray and the die-choice bubble over a piece.
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "game/view/dice_choice_bubble.h"
#include "game/view/dice_tray.h"
#include "game/view/die_view.h"
#include "game/view/piece_view.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/control.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// Call it before adding anything else: the rectangle covers the whole window and has to lie
// beneath the dice added after it.
void black(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(QColor(0, 0, 0)));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
}

// Each die gets its own ViewRandom built with the same 34, so what one die draws from it cannot
// change another. The tree owns the die; the returned pointer is for setting its look before it is
// drawn.
DieView* die_at(SceneTree& tree, QPointF at, int value, double size) {
  auto* d = tree.root()->add_child(std::make_unique<DieView>(std::make_shared<ViewRandom>(34)));
  d->set_position(at);
  d->value = value;
  d->size_px = size;
  return d;
}

void build_dice_faces(SceneTree& tree) {
  black(tree);
  // The positions run 70, 210 and so on to 770. A step of 140 leaves 20 between faces of size 120.
  for (int k = 0; k < 6; ++k) die_at(tree, QPointF(70 + 140 * k, 100), k + 1, 120);
}

void build_dice_looks(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(parse_color("#17213d")));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  // Slots 0 to 6 run from x 60 to 780, leaving 46 between dice of size 74. The chips take 0 to 2
  // and the other looks 3 to 6.
  const auto at = [](int i) { return QPointF(60 + 120 * i, 100); };
  const int chips[] = {20, 10, 12};
  for (int i = 0; i < 3; ++i) {
    DieView* c = die_at(tree, at(i), chips[i], 74);
    c->is_bonus = true;
    // Chips 20 and 10 keep the prefix and read +20 and +10. Without it this one reads plain 12.
    if (chips[i] == 12) c->bonus_prefix.clear();
  }
  die_at(tree, at(3), 1, 74)->display_label = QStringLiteral("RUN");
  die_at(tree, at(4), 3, 74)->used = true;
  die_at(tree, at(5), 5, 74)->selected = true;
  die_at(tree, at(6), 6, 74)->quantity = 3;
}

void build_dice_tray(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(parse_color("#17213d")));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  auto* tray = tree.root()->add_child(std::make_unique<DiceTray>(std::make_shared<ViewRandom>(34)));
  tray->set_size(QSizeF(400, 420));
  tray->show_values({3, 5, 1, 6});
  tray->add_bonus_chip(20, 4);
  tray->set_roll_ready(true);
  // Thirty steps of 1/60 make half a second of simulated time, run after the chip is added so that
  // its animation is over before the scene is first shown.
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);  // past the chip's pop
}

void build_dice_bubble(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(parse_color("#17213d")));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  auto* piece = tree.root()->add_child(std::make_unique<PieceView>(std::make_shared<ViewRandom>(34)));
  piece->set_radius(16);
  // The piece rests at half of the window's 480 width and just 70 from the top, which leaves the
  // bubble too little room above it.
  piece->set_rest(QPointF(240, 70), false);
  piece->set_selected(true);
  // Entries with just a value are ordinary dice. The extra flag tells the +20, the 12 and the RUN
  // option apart from a die of the same value.
  const QJsonArray options{QJsonObject{{"value", 2}}, QJsonObject{{"value", 5}},
                           QJsonObject{{"value", 20}, {"bonus", true}}, QJsonObject{{"value", 12}, {"twelve", true}},
                           QJsonObject{{"value", 1}, {"run", true}}};
  // The bubble takes the piece's position as it is now, so the piece must be placed by set_rest
  // first. The 16 repeats the radius given to the piece and has to change with it.
  auto* bubble = tree.root()->add_child(
      std::make_unique<DiceChoiceBubble>(options, piece->position(), 16, parse_color("#2680d9")));
  bubble->anchor = piece;
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);  // past the pop-in
}

}  // namespace

void register_dice_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"dice_faces", "the classic die's faces 1 to 6 at rest, size 120", QSizeF(840, 200), build_dice_faces});
  out.push_back({"dice_looks", "chips +20, +10 and 12, a RUN die, a spent die, a selected die and a badge of 3",
                 QSizeF(840, 200), build_dice_looks});
  out.push_back(
      {"dice_tray", "a roll-ready 400 x 420 tray with chips 3, 5, 1, 6 and +20", QSizeF(400, 420), build_dice_tray});
  out.push_back({"dice_bubble", "options 2, 5, +20, 12 and RUN over a piece near the top: the bubble opens below",
                 QSizeF(480, 400), build_dice_bubble});
}

}  // namespace zbk::gallery

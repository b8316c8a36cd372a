// Scenes of the match board: one board view filling a square viewport, in the
// built-in board skin and without the render cache, so what is seen is the
// draw pass itself.
#include <QJsonObject>
#include <QMap>
#include <functional>
#include <memory>

#include "game/view/board_view.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "scenes.h"
#include "services/game_config.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF SQUARE(720, 720);

// Lays `values` over the configuration in force (the --config set included).
void configure(const QJsonObject& values) {
  // Rebuilds the current overrides by keeping the values that differ from their defaults, then
  // adds the new ones last so they win. With defaults a=1, b=2, current values a=1, b=5 and new
  // value a=9, the set becomes b=5, a=9. A key without a default counts as different and is
  // carried over too.
  GameConfig* config = context().config;
  if (!config) return;
  QJsonObject set;
  const QJsonObject& now = config->values();
  const QJsonObject& defaults = config->defaults();
  for (auto it = now.begin(); it != now.end(); ++it) {
    if (defaults.value(it.key()) != it.value()) set.insert(it.key(), it.value());
  }
  for (auto it = values.begin(); it != values.end(); ++it) set.insert(it.key(), it.value());
  config->apply_override_set(set, "gallery", "gallery", "gallery");
}

SceneEntry board_scene(const QString& name, const QString& description, std::function<void(BoardView&)> setup,
                       QJsonObject config = {}) {
  // setup and config are captured by copy because the lambda runs long after board_scene() has
  // returned. The configuration is laid down before the BoardView is made, so the board is created
  // with the overrides in force.
  return SceneEntry{name, description, SQUARE, [setup, config](SceneTree& tree) {
                      if (!config.isEmpty()) configure(config);
                      auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(parse_color("#17213d")));
                      bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
                      auto* board = tree.root()->add_child(std::make_unique<BoardView>());
                      board->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
                      // Scenes that need no setup pass nullptr, and calling an empty std::function
                      // would throw. Setup runs once the board is in the tree with its anchors
                      // set.
                      if (setup) setup(*board);
                    }};
}

}  // namespace

void register_board_scenes(std::vector<SceneEntry>& out) {
  out.push_back(board_scene("board_default", "the match board, view arm 0, every arm in play", nullptr));
  out.push_back(board_scene("board_arm1", "the match board seen from arm 1", [](BoardView& b) { b.set_view_arm(1); }));
  out.push_back(board_scene("board_flat", "the flat board (ui.board.premium off)", nullptr,
                            QJsonObject{{"ui.board.premium", false}}));
  out.push_back(board_scene("board_prisoners", "prison seats: arm 1 holds 5, arm 3 holds 2", [](BoardView& b) {
    b.set_prison_counts({{1, 5}, {3, 2}});
  }));
  out.push_back(board_scene("board_inactive", "arms 1 and 3 out of play, greyed", [](BoardView& b) {
    // The list names the arms that stay in play, 0 and 2; arms 1 and 3 are out because they are
    // left off it.
    b.set_active_arms({0, 2});
  }));
  out.push_back(board_scene("board_debug", "the cell debug overlay", [](BoardView& b) { b.set_debug_view(true); }));
}

}  // namespace zbk::gallery

// Scenes of a match's end on the match screen (720 x 1280, seed 1): the
// results of a four-player training match with two placed players and its
// settled rewards, the online rematch waiting for the others, the finish
// offer, the exit confirmation, and a hot-seat match handed over to the
// next person.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/view/fx.h"
#include "kit/icon_button.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF PORTRAIT(720, 1280);

// A started match on the screen, stepped until its first state is shown and
// then closed, so no computer player moves under the dialog.
GameScreen* open_still(SceneTree& tree, int players, const std::function<void(LocalMatchSource&)>& prepare = {}) {
  MatchWorld& w = match_world(QStringLiteral("match_end"));
  w.settings->set_value(QStringLiteral("nickname"), QStringLiteral("Marta"));
  LocalMatchSourceOptions o = w.begin_match();
  auto src = std::make_unique<LocalMatchSource>(o);
  LocalMatchSource* source = src.get();
  if (prepare) prepare(*source);
  RulesConfig rules;
  if (source->hotseat) rules.turn_time_seconds = 0;
  source->start(rules, players, Difficulty::NORMAL);
  GameScreen* screen = add_match_screen(tree, w.screen_services(), std::move(src));
  for (int i = 0; i < 20 && !screen->state; ++i) tree.step(1.0 / 60.0);
  if (!source->hotseat) source->leave();
  return screen;
}

void finish(GameState& s, int arm, int count) {
  for (PieceData* p : s.pieces_of(arm)) {
    if (count-- <= 0) break;
    p->state = FINISHED;
  }
}

// Arms 1 and 3 placed; arm 2 with three pieces at the home path's first cell
// (303) ahead of the local arm 0 with one finished piece (200).
GameState four_over(const GameState& from) {
  GameState s = from;
  for (PieceData& p : s.pieces) {
    p.state = OUTSIDE;
    p.progress = 0;
  }
  finish(s, 1, 4);
  finish(s, 3, 4);
  s.placements = {1, 3};
  s.player_by_arm(1)->rank = 1;
  s.player_by_arm(3)->rank = 2;
  s.winner_arm = 1;
  int k = 3;
  for (PieceData* p : s.pieces_of(2)) {
    if (k-- <= 0) break;
    p->state = HOME_PATH;
    p->home_index = 1;
  }
  finish(s, 0, 1);
  s.phase = MATCH_OVER;
  s.dice.clear();
  return s;
}

void show_results(GameScreen* screen) {
  if (!screen->state) return;
  const GameState s = four_over(*screen->state);
  screen->_sync(s, false);
  screen->note_pending_reward(QStringLiteral("Baú de ouro"));
  screen->_show_results(s);
  screen->_on_notice(QStringLiteral("match_result"), {{"coins_delta", 150}, {"balance", 1500}});
}

// Lets a dialog's entrance finish.
void settle(SceneTree& tree, double seconds = 1.0) {
  for (int i = 0; i < static_cast<int>(seconds * 60); ++i) tree.step(1.0 / 60.0);
}

void build_match_results(SceneTree& tree) {
  show_results(open_still(tree, 4));
  settle(tree);
}

void build_match_results_waiting(SceneTree& tree) {
  GameScreen* screen = open_still(tree, 4);
  screen->source->mode = QStringLiteral("online");
  show_results(screen);
  // What a press of "REVANCHE" leaves on show while the others decide.
  if (auto* b = qobject_cast<ui::IconButton*>(screen->results_panel->find_child(QStringLiteral("rematch"), true)))
    GameScreen::_rematch_waiting(b);
  settle(tree);
}

void build_match_finish_offer(SceneTree& tree) {
  GameScreen* screen = open_still(tree, 4);
  if (!screen->state) return;
  GameState s = *screen->state;
  finish(s, 0, 4);
  s.placements = {0};
  s.player_by_arm(0)->rank = 1;
  screen->_sync(s, false);
  screen->GameScreen::_open_finish_offer(1);
  settle(tree, 2.8);
}

void build_match_exit(SceneTree& tree) {
  GameScreen* screen = open_still(tree, 4);
  // The exit asks only while the match runs.
  if (screen->state) screen->state->phase = AWAIT_ROLL;
  screen->_confirm_exit();
  settle(tree);
}

void build_match_hotseat(SceneTree& tree) {
  GameScreen* screen = open_still(tree, 4, [](LocalMatchSource& src) {
    src.hotseat = true;
    src.hotseat_names = {QStringLiteral("Azul"), QStringLiteral("Rosa"), QStringLiteral("Verde"),
                         QStringLiteral("Lima")};
    src.owner_arm = 0;
    src.local_arm = 0;
  });
  if (!screen->state || screen->state->players.size() < 2) return;
  // The second person's turn comes: the table is handed to them.
  GameState s = *screen->state;
  const int next = s.players[1].arm;
  s.current = s.seat_of_arm(next);
  s.phase = AWAIT_ROLL;
  s.dice.clear();
  screen->_sync(s, false);
  screen->_set_active(next);
  screen->set_view_arm(next);
  settle(tree);
}

}  // namespace

void register_match_end_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"match_results",
                 "the results of a four-player training match with two placed players, the rest by progress; "
                 "the rewards line with a coins line and a pending reward",
                 PORTRAIT, build_match_results});
  out.push_back({"match_results_waiting",
                 "the same results online after \"REVANCHE\" was pressed: the button waits for the others", PORTRAIT,
                 build_match_results_waiting});
  out.push_back({"match_finish_offer", "a placed player of four is offered to leave with the prize kept", PORTRAIT,
                 build_match_finish_offer});
  out.push_back({"match_exit", "the exit confirmation of a running training match", PORTRAIT, build_match_exit});
  out.push_back({"match_hotseat",
                 "a hot-seat match of four after the hand-over to the second person: the owner's seat stays at the "
                 "bottom, the tray moves beside the seat to play",
                 PORTRAIT, build_match_hotseat});
}

}  // namespace zbk::gallery

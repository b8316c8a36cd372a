// Scenes of the match screen's top-bar dialogs (720 x 1280): the match menu
// of an online table, the in-match settings, the scoreboard of a four-player
// match under way and the prize information of a team table. The tables are
// server tables begun from a fixed start message without a connection, so
// nothing moves under the dialogs.
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "core/game_state.h"
#include "game/screen/game_screen.h"
#include "game/sources/net_match_source.h"
#include "protocol/messages.h"
#include "runtime/scroll_container.h"
#include "scenes.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF PORTRAIT(720, 1280);

GameState four_players(bool teams) {
  auto cfg = std::make_shared<RulesConfig>();
  cfg->team_mode = teams;
  GameState s = GameState::create(cfg, {0, 1, 2, 3},
                                  {QStringLiteral("Marta"), QStringLiteral("Rui"), QStringLiteral("Inês"),
                                   QStringLiteral("Tiago Figueiredo dos Santos Magalhães Pereira da Costa")},
                                  {false, true, false, true});
  s.phase = AWAIT_ROLL;
  s.turn_number = 12;
  return s;
}

// Arm 0 with 2 finished and 2 in the base; arm 1 with a piece held by arm 3
// and one on the track; arm 2 with a piece on the home path; arm 3 on the track.
GameState under_way() {
  GameState s = four_players(false);
  const auto put = [&s](int arm, int index, int state, int progress = 0, int home_index = 0, int captor = -1) {
    PieceData* p = s.pieces_of(arm)[index];
    p->state = state;
    p->progress = progress;
    p->home_index = home_index;
    p->captor = captor;
  };
  put(0, 0, FINISHED);
  put(0, 1, FINISHED);
  put(1, 0, PRISONER, 0, 0, 3);
  put(1, 1, ACTIVE, 22);
  put(2, 0, HOME_PATH, 0, 3);
  put(2, 1, ACTIVE, 51);
  put(3, 0, ACTIVE, 9);
  s.current = 2;
  return s;
}

// The screen on a server table begun from `state`, stepped until it shows it.
GameScreen* open_table(SceneTree& tree, const GameState& state, const QJsonObject& extra = {}) {
  MatchWorld& w = match_world(QStringLiteral("match_menu"));
  w.settings->set_value(QStringLiteral("nickname"), QStringLiteral("Marta"));
  QJsonObject msg{{protocol::field::TYPE, protocol::msg::MATCH_START},
                  {protocol::field::MATCH_ID, "gallery"},
                  {"arm", 0},
                  {"mode", "online"},
                  {"state", state.to_dict()}};
  for (auto it = extra.begin(); it != extra.end(); ++it) msg.insert(it.key(), it.value());
  NetMatchSourceOptions o;
  o.services.settings = w.settings.get();
  o.services.config = context().config;
  auto src = std::make_unique<NetMatchSource>(o);
  src->begin(msg);
  GameScreen* screen = add_match_screen(tree, w.screen_services(), std::move(src));
  for (int i = 0; i < 20 && !screen->state; ++i) tree.step(1.0 / 60.0);
  return screen;
}

// Lets the dialog's size and centring settle; --param scroll=end then shows
// the end of a body taller than its frame.
void settle(SceneTree& tree, GameScreen* screen) {
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
  if (context().param(QStringLiteral("scroll")) != QLatin1String("end") || !screen->overlay) return;
  for (Node* n : screen->overlay->children()) {
    if (auto* scroll = qobject_cast<ScrollContainer*>(n->get_meta(QStringLiteral("scroll")).value<QObject*>()))
      scroll->set_scroll_vertical(1e6);
  }
  for (int i = 0; i < 5; ++i) tree.step(1.0 / 60.0);
}

void build_match_menu(SceneTree& tree) {
  GameScreen* screen = open_table(tree, four_players(true), {{"entry", 500}});
  screen->_open_match_menu();
  settle(tree, screen);
}

void build_match_settings(SceneTree& tree) {
  // Stored values of a player who turned the voice off and the effects down.
  Settings& st = *match_world(QStringLiteral("match_menu")).settings;
  st.set_value(QStringLiteral("voice"), false);
  st.set_value(QStringLiteral("sfx_volume"), 0.45);
  st.set_value(QStringLiteral("effects_quality"), QStringLiteral("MEDIUM"));
  GameScreen* screen = open_table(tree, four_players(false));
  screen->_open_match_settings();
  settle(tree, screen);
}

void build_match_scoreboard(SceneTree& tree) {
  GameScreen* screen = open_table(tree, under_way(), {{"entry", 1000}});
  screen->_open_scoreboard();
  settle(tree, screen);
}

void build_match_prize(SceneTree& tree) {
  GameScreen* screen = open_table(tree, four_players(true), {{"entry", 500}, {"prizes", QJsonObject{{"first", 1000}}}});
  screen->_open_prize_info();
  settle(tree, screen);
}

}  // namespace

void register_match_menu_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"match_menu",
                 "the match menu of a four-player online team table: rules, house rules, the ways out and the "
                 "report entry",
                 PORTRAIT, build_match_menu});
  out.push_back({"match_settings",
                 "the in-match settings with the voice off, the effects volume at 0.45 and medium effects quality",
                 PORTRAIT, build_match_settings});
  out.push_back({"match_scoreboard",
                 "the scoreboard of four players: 2 finished and 2 in the base, a prisoner held by another, a piece "
                 "on the home path, a long name cut",
                 PORTRAIT, build_match_scoreboard});
  out.push_back({"match_prize", "the prize of a four-player team table with a stake of 500 and a server first of 1000",
                 PORTRAIT, build_match_prize});
}

}  // namespace zbk::gallery

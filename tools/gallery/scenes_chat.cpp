// Scenes of the match screen's chat and gifts, over a four-player training
// match (the local seat at arm 0, seed 1): the text chat panel with five
// messages and a draft, and a gift half-way on its arc to a seat.
#include <QRandomGenerator>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/screen/gift_flyer.h"
#include "game/sources/local_match_source.h"
#include "game/view/fx.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF PORTRAIT(720, 1280);
constexpr double FRAME = 1.0 / 60.0;

// A four-player training match whose first state has made the seat cards.
GameScreen* open_table(SceneTree& tree) {
  MatchWorld& w = match_world(QStringLiteral("chat"));
  LocalMatchSourceOptions o = w.begin_match();
  auto src = std::make_unique<LocalMatchSource>(o);
  src->start(RulesConfig{}, 4, Difficulty::NORMAL);
  GameScreen* screen = add_match_screen(tree, w.screen_services(), std::move(src));
  for (int i = 0; i < 30 && !screen->state; ++i) tree.step(FRAME);
  // The opening banner has gone.
  for (int i = 0; i < 120; ++i) tree.step(FRAME);
  return screen;
}

void build_chat_panel(SceneTree& tree) {
  GameScreen* screen = open_table(tree);
  if (!screen->state) return;
  const int me = screen->local_arm;
  QList<int> others;
  for (const PlayerData& p : screen->state->players)
    if (p.arm != me) others << p.arm;
  const QString all = QStringLiteral("all");
  screen->_log_chat(others.value(0), QStringLiteral("Boa sorte a todos!"), all);
  screen->_log_chat(me, QStringLiteral("Obrigado, igualmente"), all);
  screen->_log_chat(others.value(1),
                    QStringLiteral("Esta jogada foi incrível, nunca pensei que conseguisses sair da prisão com "
                                   "um seis logo à primeira"),
                    all);
  screen->_log_chat(others.value(2), QStringLiteral("ahah"), all);
  screen->_log_chat(others.value(0), QStringLiteral("Que partida renhida"), all);
  screen->_chat_draft = QStringLiteral("Vou apanhar-te na próxima");
  screen->_open_chat(QStringLiteral("phrase"));
  for (int i = 0; i < 20; ++i) tree.step(FRAME);
}

void build_gift_flight(SceneTree& tree) {
  GameScreen* screen = open_table(tree);
  if (!screen->state) return;
  int to = -1;
  for (const PlayerData& p : screen->state->players)
    if (p.arm != screen->local_arm) to = p.arm;
  const GameConfig* cfg = context().config;
  const double arc = 0.8 * (cfg ? cfg->f(QStringLiteral("animation.flow.gift_flight"), 0.0) : 0.0);
  screen->_animate_gift(screen->local_arm, to, QStringLiteral("crown"));
  // The launch, then half the arc.
  const int frames = static_cast<int>((0.22 + arc / 2) / FRAME + 0.5);
  for (int i = 0; i < frames; ++i) tree.step(FRAME);
}

}  // namespace

void register_chat_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"chat_panel",
                 "the text chat panel over a four-player training match: five messages (one the player's own, "
                 "one long and wrapped) and a draft in the field",
                 PORTRAIT, build_chat_panel});
  out.push_back({"gift_flight",
                 "a crown flying from the player's avatar to another seat, half-way on its arc with "
                 "its trail",
                 PORTRAIT, build_gift_flight});
}

}  // namespace zbk::gallery

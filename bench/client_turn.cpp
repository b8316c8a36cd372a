// The worst refresh of the local turn: on a crowded four-player table one
// piece of the local seat holds eight dice, so the dice-order search spends
// its whole budget and fails, and the bubble that then opens by itself runs
// the use-all-dice plan to its budget without finding one. The goal is well
// under one 16 ms frame.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "core/game_state.h"
#include "game/screen/game_screen.h"
#include "game/screen/turn_advisor.h"
#include "game/sources/match_source.h"
#include "game/view/dice_choice_bubble.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace {

using namespace zbk;

class StillSource : public MatchSource {
 public:
  void send(const GameState& s) { emit events_received({}, s.to_dict(), {}); }
};

// Twelve pieces of the other seats spread over the track; of the local seat
// three are home and one stands on the first cell of its home path.
GameState crowded() {
  auto rules = std::make_shared<RulesConfig>();
  GameState s = GameState::create(rules, {0, 1, 2, 3}, {"A", "B", "C", "D"}, {false, true, true, true});
  s.phase = AWAIT_MOVE;
  s.current = 0;
  s.turn_number = 9;
  s.entered_arms = {0, 1, 2, 3};
  for (PieceData& p : s.pieces) {
    if (p.owner == 0) {
      p.state = p.index == 0 ? HOME_PATH : FINISHED;
      p.progress = 75;
      p.home_index = p.index == 0 ? 1 : 10;
    } else {
      p.state = ACTIVE;
      p.progress = 7 + 13 * p.index + 3 * p.owner;
    }
  }
  for (int i = 0; i < 7; ++i) s.dice.push_back(DieRecord{1, false, false, false});
  s.dice.push_back(DieRecord{6, false, false, false});
  return s;
}

void BM_TurnSearches(benchmark::State& state) {
  RulesEngine engine;
  TurnAdvisor advisor(engine, 0);
  const GameState s = crowded();
  const MoveList moves = engine.legal_moves(s);
  int examined = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(advisor.forced_move(s, moves));
    examined = advisor.examined();
    benchmark::DoNotOptimize(advisor.rapid_plan(s, 0));
    examined += advisor.examined();
  }
  state.counters["states"] = examined;
}
BENCHMARK(BM_TurnSearches)->Unit(benchmark::kMillisecond);

void BM_WorstRefresh(benchmark::State& state) {
  QTemporaryDir dir;
  GameConfigOptions go;
  go.folder = dir.path();
  GameConfig config(go);
  SettingsOptions so;
  so.folder = dir.path();
  Settings settings(so);
  settings.set_config(&config);
  GameConfig::set_instance(&config);
  {
    rt::SceneTree tree;
    tree.set_viewport_size(QSizeF(1080, 1920));
    GameScreenServices services;
    services.config = &config;
    services.settings = &settings;
    services.log = [](const QString&) {};
    auto made = std::make_unique<GameScreen>(services);
    auto src = std::make_unique<StillSource>();
    StillSource* source = src.get();
    made->setup(std::move(src));
    GameScreen* screen = tree.root()->add_child(std::move(made));
    for (int i = 0; i < 5; ++i) tree.step(1.0 / 60.0);
    source->send(crowded());
    for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
    for (auto _ : state) {
      screen->_refresh_interaction();
      state.PauseTiming();
      tree.step(1.0 / 60.0);  // the closed bubbles go
      state.ResumeTiming();
    }
    state.counters["bubble"] = screen->_dice_bubble ? 1 : 0;
    state.counters["legal"] = static_cast<double>(screen->legal.size());
  }
  GameConfig::set_instance(nullptr);
}
BENCHMARK(BM_WorstRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

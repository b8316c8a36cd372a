// One frame of the match screen at 1080 x 1920, stepped and painted, with
// all 16 pieces of a four-player table hopping and an effect burst running;
// the goal is a frame under 8 ms of the process's CPU (the thread it paints on
// and any Qt's raster engine fans out to count; main_thread_ms is the frame
// thread's own share, the step and the wait for the paint).
// It reports the draw commands re-recorded a frame.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <QTemporaryDir>
#include <ctime>
#include <functional>
#include <map>

#include "core/board_definition.h"
#include "core/game_state.h"
#include "game/screen/game_screen.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/fx.h"
#include "game/view/piece_view.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace {

using namespace zbk;

// Hands the screen one four-player state and nothing more.
class StillSource : public MatchSource {
 public:
  void send(const GameState& s) { emit events_received({}, s.to_dict(), {}); }
};

// Draw commands recorded again since the last call (elements whose drawing changed).
struct Recordings {
  std::map<const rt::CanvasItem*, int> seen;
  long long take(const rt::Node* root) {
    long long ops = 0;
    std::function<void(const rt::Node*)> walk = [&](const rt::Node* n) {
      if (auto* c = qobject_cast<const rt::CanvasItem*>(n)) {
        int& last = seen[c];
        if (last != c->draw_count()) ops += c->recorded().op_count();
        last = c->draw_count();
      }
      for (const rt::Node* k : n->children()) walk(k);
    };
    walk(root);
    return ops;
  }
};

void BM_MatchScreenFrame(benchmark::State& state) {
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
    tree.set_paint_thread(!(state.range(0) & 4));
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
    auto rules = std::make_shared<RulesConfig>();
    GameState s = GameState::create(rules, {0, 1, 2, 3}, {"A", "B", "C", "D"}, {false, true, true, true});
    s.phase = AWAIT_ROLL;
    source->send(s);
    for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);

    // Every piece walks the whole track from its own start.
    BoardView* board = screen->board_view;
    for (PieceView* pv : screen->pieces) {
      std::vector<QPointF> path;
      for (int k = 1; k <= 400; ++k)
        path.push_back(board->cell_center(BoardDefinition::track_key(pv->arm() * 20 + pv->piece_id() * 3 + k)));
      pv->start(pv->hop_along(path, 0.2, 0.0));
    }
    QImage frame(1080, 1920, QImage::Format_ARGB32_Premultiplied);
    {
      QPainter painter(&frame);
      tree.render(painter);
    }
    Recordings recordings;
    recordings.take(tree.root());
    long long recorded = 0;
    int n = 0;
    const auto thread_seconds = [] {
      timespec t{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const double thread_start = thread_seconds();
    for (auto _ : state) {
      if (n++ % 40 == 0) {
        Fx::burst(board->fx_layer, board->board_rect().center(), {QColor(Qt::white), QColor(0xf6, 0xc4, 0x45)}, 22, 280,
                  8);
      }
      if (state.range(0) & 1) tree.step(1.0 / 60.0);
      state.PauseTiming();
      recorded += recordings.take(tree.root());
      state.ResumeTiming();
      if (state.range(0) & 2) {
        QPainter painter(&frame);
        tree.render(painter);
      }
      benchmark::ClobberMemory();
    }
    state.counters["pieces"] = static_cast<double>(screen->pieces.size());
    state.counters["board_cached"] = board->cache_ready() ? 1 : 0;
    state.counters["items"] = tree.render_stats().items_drawn;
    state.counters["commands"] = tree.render_stats().commands_drawn;
    state.counters["images_made"] = tree.render_stats().images_made;
    state.counters["recorded_per_frame"] = static_cast<double>(recorded) / std::max(1, n);
    state.counters["main_thread_ms"] = (thread_seconds() - thread_start) * 1000.0 / std::max(1, n);
  }
  GameConfig::set_instance(nullptr);
}

// 3: step and paint (the frame); 1: the step alone; 2: the paint alone; 7: the
// frame painted on the frame thread, Qt's raster engine fanning fills out.
BENCHMARK(BM_MatchScreenFrame)->Arg(3)->Arg(1)->Arg(2)->Arg(7)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

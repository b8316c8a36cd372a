// The match board at 1080 x 1080: one paint of the board drawn directly (its
// draw pass recorded and painted), one paint of the board shown from its
// render cache, and one render of the cache itself. The figures are in the
// closing note.
#include <benchmark/benchmark.h>

#include <QImage>
#include <memory>

#include "game/view/board_view.h"
#include "runtime/render_target.h"
#include "runtime/scene_tree.h"

namespace {

using namespace zbk;

struct Stage {
  rt::SceneTree tree;
  BoardView* board = nullptr;
  explicit Stage(bool cache) {
    tree.set_viewport_size(QSizeF(1080, 1080));
    auto b = std::make_unique<BoardView>();
    b->cache_static = cache;
    board = tree.root()->add_child(std::move(b));
    board->set_size(QSizeF(1080, 1080));
    for (int i = 0; i < 3; ++i) tree.step(1.0 / 60);
  }
};

// The draw pass and its paint, as on every redraw of an uncached board.
void BM_BoardDirectPaint(benchmark::State& state) {
  Stage s(false);
  for (auto _ : state) {
    s.board->set_prison_counts({{0, s.board->prison_counts()[0] == 0 ? 1 : 0}});
    benchmark::DoNotOptimize(s.tree.render_image());
  }
}
BENCHMARK(BM_BoardDirectPaint)->Unit(benchmark::kMillisecond);

// A frame of a cached board whose board did not change: one image painted.
void BM_BoardCachedPaint(benchmark::State& state) {
  Stage s(true);
  if (!s.board->cache_ready()) state.SkipWithError("the cache did not come ready");
  for (auto _ : state) benchmark::DoNotOptimize(s.tree.render_image());
}
BENCHMARK(BM_BoardCachedPaint)->Unit(benchmark::kMillisecond);

// One render of the cache: the painter's draw pass into the off-screen image.
void BM_BoardCacheRender(benchmark::State& state) {
  Stage s(true);
  for (auto _ : state) {
    s.board->_render_cache();
    s.tree.step(1.0 / 60);
  }
  state.counters["side_px"] = s.board->cache_target()->size().width();
}
BENCHMARK(BM_BoardCacheRender)->Unit(benchmark::kMillisecond);

}  // namespace

// The touch pieces per frame: one update of a virtual grid of 1000 records in
// 4 columns while its list scrolls (rows found in the card cache, and rows made
// new), and one fling frame of a touch list of 200 rows. Each figure is the
// whole frame step (timers, processing, layout and redraw of what changed).
// The figures are in the closing note.
#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/button.h"
#include "runtime/color_rect.h"
#include "runtime/scene_tree.h"
#include "runtime/v_box_container.h"
#include "kit/touch_scroll.h"
#include "kit/virtual_collection_grid.h"

namespace {

using namespace zbk;

struct GridSetup {
  rt::SceneTree tree;
  ui::TouchScroll* list = nullptr;
  ui::VirtualCollectionGrid* grid = nullptr;

  GridSetup() {
    tree.set_viewport_size(QSizeF(400, 600));
    list = tree.root()->add_child(std::make_unique<ui::TouchScroll>());
    list->set_size(QSizeF(400, 600));
    grid = list->add_child(std::make_unique<ui::VirtualCollectionGrid>());
    grid->set_columns(4);
    grid->card_height = 200;
    grid->add_theme_constant_override("v_separation", 0);
    grid->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    QVariantList records;
    for (int i = 0; i < 1000; ++i) records << i;
    grid->configure(records, [](const QVariant& r) {
      auto card = std::make_unique<rt::ColorRect>(QColor::fromHsv(r.toInt() % 360, 160, 220));
      card->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
      return card;
    });
    tree.step(1.0 / 60);
  }
  // Scrolls by code and runs the frame in which the grid's check sees it.
  void update_at(double y) {
    list->set_scroll_vertical(y);
    tree.step(ui::VirtualCollectionGrid::CHECK_SECONDS);
  }
};

// Back and forth between two places whose cards all stay cached.
void BM_GridUpdateCached(benchmark::State& state) {
  GridSetup s;
  bool far = false;
  for (auto _ : state) {
    far = !far;
    s.update_at(far ? 4000 : 0);
  }
}

// Down the whole list 4 rows a time: each update makes a row of new cards and
// trims the cache.
void BM_GridUpdateNewRows(benchmark::State& state) {
  GridSetup s;
  double y = 0;
  for (auto _ : state) {
    y += 800;
    if (y > 49400) y = 0;
    s.update_at(y);
  }
}

void BM_FlingFrame200Rows(benchmark::State& state) {
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(400, 800));
  auto* list = tree.root()->add_child(std::make_unique<ui::TouchScroll>());
  list->set_size(QSizeF(400, 800));
  auto* column = list->add_child(std::make_unique<rt::VBoxContainer>());
  column->set_separation(0);
  column->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  for (int i = 0; i < 200; ++i) {
    auto* row = column->add_child(std::make_unique<rt::Button>(QStringLiteral("linha %1").arg(i)));
    row->set_custom_minimum_size(QSizeF(0, 100));
  }
  tree.step(1.0 / 60);
  for (auto _ : state) {
    state.PauseTiming();
    list->set_scroll_vertical(8000);
    list->position_float = QPointF(0, 8000);
    list->velocity = QPointF(0, 1500);
    state.ResumeTiming();
    tree.step(1.0 / 60);
  }
}

BENCHMARK(BM_GridUpdateCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridUpdateNewRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlingFrame200Rows)->Unit(benchmark::kMicrosecond);

}  // namespace


// Figures. RelWithDebInfo without sanitizers, on a shared 15-core machine
// (load about 16 while it ran), mean of 3 repetitions, one frame step each:
//   grid update, 1000 records in 4 columns, rows from the cache     70 us
//   grid update, 1000 records in 4 columns, 4 new rows a step       60 us
//   fling frame, touch list of 200 button rows                      62 us

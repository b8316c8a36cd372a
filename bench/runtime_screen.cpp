// Cost of a large screen on the client runtime: layout from scratch, layout after
// a window resize, one frame step, and painting the whole tree.
#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/button.h"
#include "runtime/h_box_container.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/v_box_container.h"

namespace {

using namespace zbk::rt;

// About 1300 controls: a scrolled list of 100 cards, each with three columns of
// a label, a button and a wrapped label (about 10 in view).
void build(SceneTree& tree, int rows = 100) {
  tree.set_viewport_size(QSizeF(720, 1280));
  auto* scroll = tree.root()->add_child(std::make_unique<ScrollContainer>());
  scroll->set_anchors_preset(Control::Preset::FULL_RECT);
  auto* list = scroll->add_child(std::make_unique<VBoxContainer>());
  list->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  for (int i = 0; i < rows; ++i) {
    auto* row = list->add_child(std::make_unique<PanelContainer>())->add_child(std::make_unique<HBoxContainer>());
    for (int j = 0; j < 3; ++j) {
      auto* col = row->add_child(std::make_unique<VBoxContainer>());
      col->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
      col->add_child(std::make_unique<Label>("Partida online"));
      col->add_child(std::make_unique<Button>("Jogar"));
      col->add_child(std::make_unique<Label>("Um texto que quebra em várias linhas quando a coluna é estreita"))
          ->set_autowrap(true);
    }
  }
}

void BM_LayoutFromScratch(benchmark::State& state) {
  std::unique_ptr<SceneTree> tree;
  for (auto _ : state) {
    state.PauseTiming();  // building and freeing the tree are not counted
    tree = std::make_unique<SceneTree>();
    build(*tree);
    state.ResumeTiming();
    tree->update_layout();
  }
}
BENCHMARK(BM_LayoutFromScratch)->Unit(benchmark::kMillisecond);

void BM_LayoutAfterResize(benchmark::State& state) {
  SceneTree tree;
  build(tree);
  tree.update_layout();
  bool wide = false;
  for (auto _ : state) {
    wide = !wide;
    tree.set_viewport_size(QSizeF(wide ? 800 : 720, 1280));
    tree.update_layout();
  }
}
BENCHMARK(BM_LayoutAfterResize)->Unit(benchmark::kMillisecond);

void BM_FrameStep(benchmark::State& state) {
  SceneTree tree;
  build(tree);
  tree.step(0.016);
  for (auto _ : state) tree.step(0.016);
}
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMicrosecond);

// Painting costs what is in view: 100 rows cost about what the 10 in view do.
void BM_PaintWholeTree(benchmark::State& state) {
  SceneTree tree;
  build(tree, static_cast<int>(state.range(0)));
  tree.step(0.016);
  for (auto _ : state) benchmark::DoNotOptimize(tree.render_image());
}
BENCHMARK(BM_PaintWholeTree)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace


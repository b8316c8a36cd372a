// The live preview's inventory of a 500-element screen (columns of labels and
// kit buttons, drawn once so their parts are registered), built and written
// as the "zbk-inspector" text the admin page receives. The figure is in the
// closing note.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>

#include "runtime/control.h"
#include "runtime/scene_tree.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/visual_editor.h"
#include "kit/ui_kit.h"

namespace {

using namespace zbk;

class Screen : public rt::Control, public ScreenElement {
 public:
  QString kind() const override { return QStringLiteral("MainMenu"); }
  Family screen_family() const override { return Family::SCREEN; }
};

struct Setup {
  QTemporaryDir dir;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<VisualEditor> editor;
  rt::SceneTree tree;

  Setup() {
    GameConfigOptions o;
    o.folder = dir.path();
    o.preview = true;
    config = std::make_unique<GameConfig>(o);
    GameConfig::set_instance(config.get());
    editor = std::make_unique<VisualEditor>(config.get());
    VisualEditor::set_instance(editor.get());
    tree.set_viewport_size(QSizeF(720, 1280));
    editor->attach_tree(&tree);
    auto* screen = tree.root()->add_child(std::make_unique<Screen>());
    screen->set_size(tree.viewport_size());
    // 10 columns of 24 labels and 25 buttons, plus the columns: 500 elements.
    for (int c = 0; c < 10; ++c) {
      auto column = ui::UIKit::vbox(2);
      column->set_position(QPointF(c * 72, 0));
      column->set_size(QSizeF(70, 1280));
      for (int i = 0; i < 24; ++i) column->add_child(ui::UIKit::label(QStringLiteral("Linha %1").arg(i), 12));
      for (int i = 0; i < 25; ++i)
        column->add_child(ui::UIKit::button(QStringLiteral("B%1").arg(i), ui::UIKit::GOLD, 20, 12));
      screen->add_child(std::move(column));
    }
    for (int i = 0; i < 3; ++i) tree.step(1.0 / 60.0);
    tree.render_image();
  }
  ~Setup() {
    VisualEditor::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
  }
};

void BM_InventoryOf500Elements(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    const QByteArray text = s.editor->inspector_message();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["records"] = static_cast<double>(s.editor->inventory().size());
}
BENCHMARK(BM_InventoryOf500Elements)->Unit(benchmark::kMillisecond);

}  // namespace

// The override layer's per-frame pass over 2000 tracked elements that have no
// overrides (the common case: each costs a couple of branches), and one
// restyle of a 300-widget screen by its design roles with the element
// overrides after it. The figures are in the closing note.
#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "runtime/control.h"
#include "runtime/scene_tree.h"
#include "services/design_assets.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "services/visual_editor.h"
#include "kit/role_styles.h"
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
  PackagedDesignAssets assets;
  std::unique_ptr<InterfaceDesign> design;
  std::unique_ptr<VisualEditor> editor;
  rt::SceneTree tree;
  Screen* screen = nullptr;

  Setup() {
    GameConfigOptions o;
    o.folder = dir.path();
    config = std::make_unique<GameConfig>(o);
    // One entry for an element the screens below do not have: the store is
    // not empty, so nothing takes the empty-store shortcut.
    const QJsonObject map{{"menu/MainMenu:0/Label:9999", QJsonObject{{"x", 4}}}};
    config->apply_override_set(
        {{"design.elements.overrides", QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact))},
         {"design.system.uniform", false},
         {"design.buttons.enabled", true},
         {"design.buttons.background", "#3060c0ff"},
         {"design.panels.enabled", true},
         {"design.text.enabled", true},
         {"design.text.scale", 1.2}},
        "bench", "bench", "bench");
    GameConfig::set_instance(config.get());
    design = std::make_unique<InterfaceDesign>(config.get(), &assets);
    ui::RoleStyles::install(*design);
    editor = std::make_unique<VisualEditor>(config.get(), nullptr, design.get());
    design->set_editor(editor.get());
    VisualEditor::set_instance(editor.get());
    tree.set_viewport_size(QSizeF(720, 1280));
    screen = tree.root()->add_child(std::make_unique<Screen>());
  }
  ~Setup() {
    VisualEditor::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
  }
};

void BM_FramePassWithoutValues(benchmark::State& state) {
  Setup s;
  for (int i = 0; i < 2000; ++i) s.screen->add_child(std::make_unique<rt::Control>());
  s.editor->apply_tree(s.screen);
  if (s.editor->tracked_count() < 2000) state.SkipWithError("elements not tracked");
  for (auto _ : state) s.editor->update_tracked();
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_FramePassWithoutValues);

void BM_RestyleScreenOf300(benchmark::State& state) {
  Setup s;
  for (int i = 0; i < 100; ++i) {
    s.screen->add_child(ui::UIKit::label(QStringLiteral("Texto %1").arg(i)));
    s.screen->add_child(ui::UIKit::button(QStringLiteral("Botao %1").arg(i), ui::UIKit::PANEL_LIGHT));
    s.screen->add_child(ui::UIKit::panel());
  }
  for (auto _ : state) s.design->apply_tree(s.screen);
  state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_RestyleScreenOf300);

}  // namespace

// One 720 x 1280 frame of the lobby: backdrop, two mode cards over frosted
// glass, bubbles and the navigation bar, stepped and painted into a QImage.
// The frame the cards and bubbles animate in is what a phone pays 60 times a
// second; the glass's off-screen render only when the backdrop changed.
#include <benchmark/benchmark.h>

#include <QPainter>
#include <QRandomGenerator>
#include <memory>

#include "runtime/scene_tree.h"
#include "kit/ambient_bubbles.h"
#include "kit/lobby_style.h"
#include "kit/mode_card.h"
#include "kit/screen.h"
#include "kit/ui_kit.h"

namespace {

using namespace zbk;

class Menu : public ui::Screen {
 public:
  QString kind() const override { return QStringLiteral("MainMenu"); }
};

void build(rt::SceneTree& tree) {
  tree.set_viewport_size(QSizeF(720, 1280));
  auto* screen = tree.root()->add_child(std::make_unique<Menu>());
  screen->set_theme(ui::UIKit::theme());
  rt::BoxContainer* outer = ui::LobbyStyle::frame(screen);
  rt::BoxContainer* body = ui::LobbyStyle::scroll_body(screen, outer);
  auto* cards = body->add_child(ui::UIKit::hbox(8));
  cards->set_custom_minimum_size(QSizeF(0, 380));
  for (int players : {2, 4}) {
    auto card =
        std::make_unique<ui::ModeCard>(QStringLiteral("Treino %1").arg(players), QStringLiteral("Offline"), players);
    card->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    cards->add_child(std::move(card));
  }
  auto filler = std::make_unique<rt::Control>();
  filler->set_size_flags_vertical(rt::Control::SIZE_EXPAND_FILL);
  outer->add_child(std::move(filler));
  ui::LobbyStyle::bottom_nav(screen, outer, QStringLiteral("Início"));
  auto gen = std::make_shared<QRandomGenerator>(3);
  ui::AmbientBubbles::under(screen, outer->parent(), [gen] { return gen->generateDouble(); });
  for (int i = 0; i < 10; ++i) tree.step(1.0 / 60);
}

void BM_LobbyFrame(benchmark::State& state) {
  rt::SceneTree tree;
  build(tree);
  QImage target(720, 1280, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    tree.step(1.0 / 60);
    target.fill(Qt::black);
    QPainter p(&target);
    tree.render(p);
  }
}
BENCHMARK(BM_LobbyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

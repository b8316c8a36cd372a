// The seat card's draw pass, which runs up to 30 times a second per card
// while a seat has the turn: an active card (water, turn ring, live gift)
// recorded, and the same pass rendered to pixels; and a table of four cards
// stepped for a frame, one active.
#include <benchmark/benchmark.h>

#include <QImage>

#include "game/screen/player_card.h"
#include "game/view/view_random.h"
#include "runtime/scene_tree.h"

namespace {

using namespace zbk;

PlayerCard* seat(rt::SceneTree& tree, QPointF at, bool active) {
  auto* c = tree.root()->add_child(std::make_unique<PlayerCard>(std::make_shared<ViewRandom>(3)));
  c->set_position(at);
  c->set_size(QSizeF(220, 320));
  c->vertical = true;
  c->player_name = QStringLiteral("Leonor Vasconcelos");
  c->active = active;
  c->timer_frac = active ? 0.6 : -1;
  c->rank = active ? 0 : 2;
  return c;
}

void BM_ActiveCardPassRecorded(benchmark::State& state) {
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(260, 360));
  PlayerCard* c = seat(tree, QPointF(20, 20), true);
  c->set_gift(QStringLiteral("heart"), false);
  for (int i = 0; i < 10; ++i) tree.step(1.0 / 60.0);
  for (auto _ : state) {
    c->update_drawing();
    benchmark::DoNotOptimize(c->recorded().commands().size());
  }
  state.counters["commands"] = static_cast<double>(c->recorded().commands().size());
}

void BM_ActiveCardRendered(benchmark::State& state) {
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(260, 360));
  PlayerCard* c = seat(tree, QPointF(20, 20), true);
  c->set_gift(QStringLiteral("heart"), false);
  tree.step(1.0 / 60.0);
  for (auto _ : state) {
    c->update_drawing();
    const QImage img = tree.render_image(nullptr, Qt::black);
    benchmark::DoNotOptimize(img.constBits());
  }
}

void BM_FourCardsFrame(benchmark::State& state) {
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(1000, 360));
  for (int i = 0; i < 4; ++i) seat(tree, QPointF(20 + 245 * i, 20), i == 0);
  for (int i = 0; i < 10; ++i) tree.step(1.0 / 60.0);
  for (auto _ : state) {
    tree.step(1.0 / 60.0);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_ActiveCardPassRecorded);
BENCHMARK(BM_ActiveCardRendered);
BENCHMARK(BM_FourCardsFrame);

}  // namespace

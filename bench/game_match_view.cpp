// The match view's per-frame costs: a skin-effect node at its particle cap
// stepped and drawn, a board's worth of 16 pieces drawn, and one recolouring
// of a 256 x 256 piece image (the cache emptied each time, so every pass reads
// the pixels).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include "game/view/piece_tint.h"
#include "game/view/piece_view.h"
#include "game/view/skin_effects.h"
#include "runtime/scene_tree.h"
#include "services/builtin_skins.h"

namespace {

using namespace zbk;

void BM_BusyFireFrame(benchmark::State& state) {
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(400, 400));
  auto* node = tree.root()->add_child(std::make_unique<SkinEffects>(std::make_shared<ViewRandom>(1)));
  node->setup(SkinEffects::sanitize(QJsonArray{QJsonObject{
                  {"type", "FIRE"}, {"trigger", "ALWAYS"}, {"params", QJsonObject{{"count", 48}, {"speed", 4}}}}}),
              false);
  node->set_position(QPointF(200, 200));
  // Sixty steps of 1/60 s run one simulated second before timing starts, so the timed loop does
  // not include the first second, when the node has only just begun to emit.
  for (int i = 0; i < 60; ++i) tree.step(1.0 / 60.0);
  for (auto _ : state) {
    tree.step(1.0 / 60.0);
    benchmark::DoNotOptimize(node->particle_count());
  }
  // Read once after the loop, so the report shows how many particles the last timed step left
  // alive.
  state.counters["particles"] = node->particle_count();
}

void BM_SixteenPiecesDrawn(benchmark::State& state) {
  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(480, 480));
  std::vector<PieceView*> pieces;
  static const char* STYLES[] = {"classic", "wood", "neon", "crystal"};
  for (int i = 0; i < 16; ++i) {
    auto* p = tree.root()->add_child(std::make_unique<PieceView>(std::make_shared<ViewRandom>(i)));
    // The remainder picks the style and the quotient the colour, so the 16 pieces cover each style
    // and colour pair once. Piece 6 is "neon" in colour 1 and rests at (280, 170).
    p->set_meta("player_skin", STYLES[i % 4]);
    p->set_color(BuiltinSkins::color_of(i / 4));
    p->set_radius(20);
    p->set_rest(QPointF(60 + (i % 4) * 110, 60 + (i / 4) * 110), false);
    pieces.push_back(p);
  }
  for (auto _ : state) {
    // Nothing else changes a piece between iterations, so the redraw is requested for each one
    // before the step.
    for (PieceView* p : pieces) p->queue_redraw();
    tree.step(1.0 / 60.0);
    benchmark::ClobberMemory();
  }
}

void BM_TintOf256Image(benchmark::State& state) {
  QImage img(256, 256, QImage::Format_RGBA8888);
  for (int y = 0; y < 256; ++y) {
    // Grey follows x and alpha follows y, so the 65,536 pixels hold each pairing of grey level and
    // alpha once, from fully transparent in row 0 to opaque in row 255.
    for (int x = 0; x < 256; ++x) img.setPixelColor(x, y, QColor(x, x, x, y));
  }
  const QColor blue(0x1e, 0x88, 0xe5);
  for (auto _ : state) {
    PieceTint::clear();
    benchmark::DoNotOptimize(PieceTint::texture(img, blue).constBits());
  }
}

BENCHMARK(BM_BusyFireFrame);
BENCHMARK(BM_SixteenPiecesDrawn);
BENCHMARK(BM_TintOf256Image);

}  // namespace

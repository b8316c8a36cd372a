// The material look: what one texture costs to compute (once per key and
// process) against a call that finds it cached and only makes a style box.
#include <benchmark/benchmark.h>

#include "kit/design_tokens.h"
#include "kit/premium.h"

namespace {

using zbk::ui::DesignTokens;
using zbk::ui::Premium;

void BM_CandyImage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Premium::candy_image(DesignTokens::RED, 18, Qt::transparent, false));
}
BENCHMARK(BM_CandyImage)->Unit(benchmark::kMicrosecond);

void BM_LuxuryImage(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Premium::luxury_image(DesignTokens::GOLD, 18, Qt::transparent, false, false));
}
BENCHMARK(BM_LuxuryImage)->Unit(benchmark::kMicrosecond);

// The largest glass: 120 by 120.
void BM_GlassImage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Premium::glass_image(DesignTokens::PANEL, 40, Qt::white));
}
BENCHMARK(BM_GlassImage)->Unit(benchmark::kMicrosecond);

void BM_CandyCached(benchmark::State& state) {
  Premium::candy(DesignTokens::RED);
  for (auto _ : state) benchmark::DoNotOptimize(Premium::candy(DesignTokens::RED));
}
BENCHMARK(BM_CandyCached);

}  // namespace

BENCHMARK_MAIN();

// The particle runtime's fixed steps: one emitter full at 10 000 particles
// stepped through 10 s of effect time (1200 steps), and a reset that prewarms
// 64 emitters for the longest allowed 60 s. Nothing is drawn.
#include <benchmark/benchmark.h>

#include "services/ordered_json.h"
#include "vfx_studio/vfx_particle_runtime.h"

namespace {

using zbk::VfxParticleRuntime;
using Json = zbk::ordered_json::Json;

Json effect(int emitters, int max_particles, double rate, double prewarm) {
  Json list = Json::array();
  for (int i = 0; i < emitters; ++i) {
    list.push_back({{"shape", "circle"},
                    {"emission_rate", rate},
                    {"max_particles", max_particles},
                    {"lifetime", 2.0},
                    {"speed", 150},
                    {"spread", 120},
                    {"gravity_y", 180},
                    {"drag", 0.3},
                    {"angular_velocity", 90},
                    {"seed_offset", i}});
  }
  Json j = Json::object();
  j["format"] = "vfxstudio.particles";
  j["formatVersion"] = 1;
  j["name"] = "bench";
  j["durationMs"] = 10000;
  j["prewarm"] = prewarm;
  j["canvas"] = Json::array({512, 512});
  j["emitters"] = list;
  return j;
}

// 10 000 slots, 6000 spawns a second for 2 s lives: full after the first
// 1.7 s, then every spawn is refused (and still draws its nine numbers).
void BM_TenThousandParticlesForTenSeconds(benchmark::State& state) {
  VfxParticleRuntime r;
  r.set_effect(effect(1, 10000, 6000, 0), QString());
  for (auto _ : state) {
    r.reset();
    r.advance_to(10.0);
    benchmark::DoNotOptimize(r.alive_count());
  }
  state.counters["steps"] = 1200;
  state.counters["alive"] = r.alive_count();
}
BENCHMARK(BM_TenThousandParticlesForTenSeconds)->Unit(benchmark::kMillisecond);

// 64 emitters of 200 particles at 100 a second, prewarmed for 60 s (7200 steps).
void BM_SixtySecondPrewarmOf64Emitters(benchmark::State& state) {
  VfxParticleRuntime r;
  r.set_effect(effect(64, 200, 100, 60), QString());
  for (auto _ : state) {
    r.reset();
    benchmark::DoNotOptimize(r.alive_count());
  }
  state.counters["alive"] = r.alive_count();
}
BENCHMARK(BM_SixtySecondPrewarmOf64Emitters)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

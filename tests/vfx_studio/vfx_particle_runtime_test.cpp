// The particle runtime's determinism: fixed steps whatever the calls, resets
// on earlier times, the rate accumulator, bursts and their cycle wrap, the
// nine draws per spawn, prewarm and the seed anchor.
#include "vfx_studio/vfx_particle_runtime.h"

#include <gtest/gtest.h>

#include "export_fixture.h"

namespace zbk::testing {
namespace {

using R = VfxParticleRuntime;

// Wraps one emitter as an effect. `extra` is for keys of the effect itself, such as `prewarm`, not
// of the emitter.
Json effect(Json emitter, double duration_ms = 3000, Json extra = Json::object()) {
  Json j = ExportFolder::particles("t", Json::array({std::move(emitter)}), duration_ms);
  for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
  return j;
}

// Every live particle's position, in slot order.
std::vector<std::pair<double, double>> positions(const R& r, int emitter = 0) {
  // Dead slots are skipped but slot order is kept, so two runs compare equal only if their
  // particles also sit in the same order. The doubles are compared exactly, without tolerance.
  std::vector<std::pair<double, double>> out;
  const R::EmitterState& s = r.state(emitter);
  for (size_t k = 0; k < s.alive.size(); ++k)
    if (s.alive[k]) out.emplace_back(s.x[k], s.y[k]);
  return out;
}

// Mixes random spawns with gravity and drag, so a difference in step or draw shows in the
// positions. The rate is 45 / 120 = 0.375 of a particle a step, which makes the accumulator carry
// a fraction between steps.
const Json SPRAY = {{"emission_rate", 45}, {"max_particles", 500}, {"speed", 140},     {"spread", 90},
                    {"gravity_y", 200},    {"drag", 0.4},          {"shape", "circle"}};

TEST(ParticleRuntime, TheSeedAnchorAndTheGenerator) {
  EXPECT_EQ(R::hash_seed(0, 1), 301794027u);
  R r;
  r.set_effect(effect(Json::object()), QString());
  // An effect without a seed counts as seed 0, and emitter 0 is hashed with 1, hence the same
  // number as above.
  EXPECT_EQ(r.emitter_seed(0), 301794027u);
  // Seeds go through int64 and the mask: a negative offset wraps, it never saturates.
  EXPECT_EQ(R::hash_seed(-1, 1), R::hash_seed(4294967295LL, 1));
  // Only the low 32 bits count, so 2^32 + 5 hashes like 5.
  EXPECT_EQ(R::hash_seed(4294967296LL + 5, 1), R::hash_seed(5, 1));
  EXPECT_EQ(R::whole(3.9), 3);
  // A double this large does not fit an int64, and casting it directly would be undefined, so it
  // is held at a limit first.
  EXPECT_EQ(R::whole(1e300), 9000000000000000000LL);
  // mulberry32 from state 0: its first outputs.
  R::Rng g;
  EXPECT_EQ(g.next(), 1144304738u);
  EXPECT_EQ(g.next(), 1416247u);
}

TEST(ParticleRuntime, OneCallOrManyGiveTheSameState) {
  R once, stepped;
  once.set_effect(effect(SPRAY), QString());
  stepped.set_effect(effect(SPRAY), QString());
  once.advance_to(1.0);
  // Each time is divided out and not summed, so no rounding error builds up over the 120 steps of
  // a second.
  for (int i = 1; i <= 120; ++i) stepped.advance_to(i / 120.0);
  // Without live particles the comparisons below would pass on two empty lists.
  ASSERT_GT(once.alive_count(), 30);
  EXPECT_EQ(positions(once), positions(stepped));
  // Frames that do not fall on steps end on the same state too.
  R odd;
  odd.set_effect(effect(SPRAY), QString());
  // 0.0371 s is about 4.45 steps, so most calls end between two steps. Only whole steps are
  // simulated, and the last call brings the run to the same 1.0.
  for (double t = 0; t < 1.0; t += 0.0371) odd.advance_to(t);
  odd.advance_to(1.0);
  EXPECT_EQ(positions(once), positions(odd));
}

TEST(ParticleRuntime, AnEarlierTimeStartsAgainFromTheReset) {
  R back, fresh;
  back.set_effect(effect(SPRAY), QString());
  fresh.set_effect(effect(SPRAY), QString());
  back.advance_to(0.8);
  // The state cannot be run backwards: an earlier time resets the emitter and simulates again from
  // 0 to 0.5.
  back.advance_to(0.5);
  fresh.advance_to(0.5);
  EXPECT_DOUBLE_EQ(back.time(), fresh.time());
  EXPECT_EQ(positions(back), positions(fresh));
  // The generator must have started over too. With equal positions but a different state, the next
  // spawn would differ.
  EXPECT_EQ(back.state(0).rng.state, fresh.state(0).rng.state);
}

TEST(ParticleRuntime, TheRateAccumulatorAndTheStartDelay) {
  // 30 a second at 120 steps is a quarter of a particle a step: three steps hold 0.75 and spawn
  // nothing, the fourth reaches 1. The fixed lifetime of 5 s outlasts the test, so the live count
  // equals the spawns.
  const Json steady = {{"emission_rate", 30}, {"lifetime", 5}, {"lifetime_random", 0}};
  R r;
  r.set_effect(effect(steady), QString());
  r.advance_to(3.0 / 120);
  EXPECT_EQ(r.alive_count(), 0);
  r.advance_to(4.0 / 120);  // one every fourth step
  EXPECT_EQ(r.alive_count(), 1);
  r.advance_to(1.0);
  EXPECT_EQ(r.alive_count(), 30);

  Json delayed = steady;
  // The delay takes 30 steps and the accumulator starts only after it: nothing at step 33, the
  // first particle at step 34.
  delayed["start_delay"] = 0.25;
  R d;
  d.set_effect(effect(delayed), QString());
  d.advance_to(0.25 + 1.0 / 30 - 1.0 / 120);
  EXPECT_EQ(d.alive_count(), 0);
  d.advance_to(0.25 + 1.0 / 30);
  EXPECT_EQ(d.alive_count(), 1);
}

TEST(ParticleRuntime, ANonLoopingEmitterStopsAfterItsCycle) {
  R r;
  // 60 a second for half a second is 30. They live 10 s, so any spawned after the cycle would
  // still be counted at 2 s.
  r.set_effect(effect({{"emission_rate", 60}, {"lifetime", 10}, {"loop", false}, {"duration", 0.5}}), QString());
  r.advance_to(2.0);
  EXPECT_EQ(r.alive_count(), 30);
}

TEST(ParticleRuntime, AFullEmitterStillDrawsNineNumbersPerRefusedSpawn) {
  const auto run = [](int max) {
    R r;
    // One spawn a step, 60 in all. With room for one, the first is kept and 59 are refused.
    r.set_effect(effect({{"emission_rate", 120}, {"max_particles", max}, {"lifetime", 10}, {"spread", 180}}),
                 QString());
    r.advance_to(0.5);
    return std::make_pair(positions(r), r.state(0).rng.state);
  };
  const auto one = run(1);
  const auto many = run(100);
  ASSERT_EQ(one.first.size(), 1u);
  EXPECT_EQ(many.first.size(), 60u);
  EXPECT_EQ(one.first[0], many.first[0]);
  // A refused spawn uses up its draws, so changing `max_particles` does not alter the random
  // values of later particles. Skipping the draws would shift the whole stream.
  EXPECT_EQ(one.second, many.second);
  // 60 spawns of nine draws each.
  R::Rng g;
  g.state = R::hash_seed(0, 1);
  for (int i = 0; i < 60 * 9; ++i) g.next();
  EXPECT_EQ(one.second, g.state);
}

TEST(ParticleRuntime, ALoopingBurstFiresAgainAtEachCycle) {
  const Json burst = {{"emission_rate", 0},
                      {"lifetime", 10},
                      {"duration", 1.0},
                      {"bursts", Json::array({{{"time", 0.0}, {"count", 5}}})}};
  R r;
  r.set_effect(effect(burst), QString());
  r.advance_to(1.0 / 120);
  EXPECT_EQ(r.alive_count(), 5);
  // The second burst belongs to the step that begins at 1.0, so exactly at 1.0 the count is still
  // 5; one step later it is 10.
  r.advance_to(1.0);
  EXPECT_EQ(r.alive_count(), 5);
  r.advance_to(1.0 + 1.0 / 120);
  EXPECT_EQ(r.alive_count(), 10);
  r.advance_to(2.0 + 1.0 / 120);
  EXPECT_EQ(r.alive_count(), 15);
  // Repeats at an interval within the cycle; those at or past its end are skipped.
  R rep;
  rep.set_effect(effect({{"emission_rate", 0},
                         {"lifetime", 10},
                         {"duration", 1.0},
                         {"bursts", Json::array({{{"time", 0.2}, {"count", 2}, {"cycles", 4}, {"interval", 0.3}}})}}),
                 QString());
  rep.advance_to(0.99);
  EXPECT_EQ(rep.alive_count(), 6);  // 0.2, 0.5, 0.8; 1.1 lies past the cycle
}

TEST(ParticleRuntime, ABurstParticleIsNotMovedInItsFirstStep) {
  // At 120 units a second a particle moves one unit a step, so its position counts the steps it
  // was moved. Spawned in step 1, it has moved 59 units after 60 steps and 119 after 120.
  const Json right = {{"emission_rate", 0},
                      {"speed", 120},
                      {"speed_random", 0},
                      {"direction", 0},
                      {"spread", 0},
                      {"lifetime", 5},
                      {"bursts", Json::array({{{"count", 30}}})}};
  R r;
  r.set_effect(effect(right), QString());
  r.advance_to(1.0 / 120);
  ASSERT_EQ(r.alive_count(), 30);
  EXPECT_DOUBLE_EQ(positions(r)[0].first, 0.0);
  r.advance_to(0.5);
  EXPECT_NEAR(positions(r)[29].first, 59.0, 1e-9);
  r.advance_to(1.0);
  EXPECT_NEAR(positions(r)[0].first, 119.0, 1e-9);
}

TEST(ParticleRuntime, PrewarmStartsWithHalfASecondOfParticles) {
  R warm, plain;
  warm.set_effect(effect(SPRAY, 3000, {{"prewarm", 0.5}}), QString());
  plain.set_effect(effect(SPRAY), QString());
  plain.advance_to(0.5);
  // The half second is simulated before time 0, so the clock still reads 0 while the particles are
  // already spread out.
  EXPECT_DOUBLE_EQ(warm.time(), 0.0);
  EXPECT_EQ(warm.alive_count(), plain.alive_count());
  EXPECT_EQ(positions(warm), positions(plain));
  // Later steps continue the timeline from there.
  warm.advance_to(0.25);
  plain.advance_to(0.75);
  EXPECT_EQ(positions(warm), positions(plain));
}

TEST(ParticleRuntime, EmittersAreCompletedFromTheDefaults) {
  R r;
  // Values out of range are brought in, not refused: 3.7 becomes 3 particles, a lifetime of 0.001
  // becomes 0.01 and 50000 particles become 10000.
  Json list = Json::array({{{"max_particles", 3.7},
                            {"lifetime", 0.001},
                            {"color_start", "#ff0000"},
                            {"color_end", Json::array({0, 0.5, 1})},
                            {"custom", "kept"}},
                           {{"enabled", false}, {"max_particles", 50000}}});
  r.set_effect(ExportFolder::particles("t", list), QString());
  ASSERT_EQ(r.emitter_count(), 2);
  EXPECT_EQ(r.emitter(0).max_particles, 3);
  EXPECT_EQ(r.state(0).alive.size(), 3u);
  EXPECT_DOUBLE_EQ(r.emitter(0).lifetime, 0.01);
  EXPECT_EQ(r.emitter(1).max_particles, 10000);
  const Json& e = r.effect()["emitters"][0];
  // Each default key is present, and the one extra is the unknown `custom`, which is kept.
  EXPECT_EQ(e.size(), R::DEFAULTS().size() + 1);
  EXPECT_EQ(R::DEFAULTS().size(), 47u);
  // Hex text and three-number arrays both end as four numbers with an alpha of 1, so later code
  // has one form to read.
  EXPECT_EQ(e["color_start"], Json::array({1.0, 0.0, 0.0, 1.0}));
  EXPECT_EQ(e["color_end"], Json::array({0.0, 0.5, 1.0, 1.0}));
  EXPECT_EQ(e["custom"], "kept");
  EXPECT_EQ(e["shape"], "point");
  // A disabled emitter neither simulates nor draws.
  r.advance_to(1.0);
  EXPECT_EQ(r.state(1).alive_count, 0);
  EXPECT_EQ(r.duration(), 1.0);
}

TEST(ParticleRuntime, ShapesPlaceTheirSpawnPoints) {
  struct Case {
    const char* name;
    Json keys;
    std::function<bool(double, double)> inside;
  };
  // Shapes are centred on the emitter, so the checks use half sizes: a box of 40 by 10 allows 20
  // and 5 to each side, and a line of 50 turned by 90 degrees allows 25 up or down with x at 0. An
  // unknown shape spawns at the centre.
  const std::vector<Case> cases = {
      {"circle rim",
       {{"shape", "circle"}, {"shape_radius", 20}, {"emit_from_edge", true}},
       [](double x, double y) { return std::abs(std::hypot(x, y) - 20) < 1e-9; }},
      {"disc", {{"shape", "circle"}, {"shape_radius", 20}}, [](double x, double y) { return std::hypot(x, y) <= 20; }},
      {"box",
       {{"shape", "box"}, {"shape_width", 40}, {"shape_height", 10}},
       [](double x, double y) { return std::abs(x) <= 20 && std::abs(y) <= 5; }},
      {"box outline",
       {{"shape", "box"}, {"shape_width", 40}, {"shape_height", 10}, {"emit_from_edge", true}},
       [](double x, double y) {
         return (std::abs(std::abs(x) - 20) < 1e-9 && std::abs(y) <= 5) ||
                (std::abs(std::abs(y) - 5) < 1e-9 && std::abs(x) <= 20);
       }},
      {"line",
       {{"shape", "line"}, {"line_length", 50}, {"line_angle", 90}},
       [](double x, double y) { return std::abs(x) < 1e-9 && std::abs(y) <= 25; }},
      {"unknown", {{"shape", "star"}}, [](double x, double y) { return x == 0 && y == 0; }},
  };
  for (const Case& c : cases) {
    Json keys = c.keys;
    // With no rate and no speed, the 50 particles come from the burst alone and stay where they
    // were spawned, so their positions are the spawn points.
    keys["emission_rate"] = 0;
    keys["speed"] = 0;
    keys["lifetime"] = 10;
    keys["bursts"] = Json::array({{{"count", 50}}});
    R r;
    r.set_effect(effect(keys), QString());
    r.advance_to(1.0 / 120);
    ASSERT_EQ(r.alive_count(), 50) << c.name;
    for (const auto& [x, y] : positions(r)) EXPECT_TRUE(c.inside(x, y)) << c.name << " " << x << "," << y;
  }
}

TEST(ParticleRuntime, DyingSlotsAreReusedFirstAndTheArraysNeverGrow) {
  R r;
  // One spawn a step and a life of 0.02 s, or 2.4 steps: over 240 steps the four slots have to be
  // used again and again.
  r.set_effect(effect({{"emission_rate", 120}, {"max_particles", 4}, {"lifetime", 0.02}, {"lifetime_random", 0}}),
               QString());
  // The address of the array's storage; if the vector had to reallocate while running, it would
  // change.
  const double* x = r.state(0).x.data();
  r.advance_to(2.0);
  EXPECT_EQ(r.state(0).x.data(), x);
  EXPECT_LE(r.state(0).free_stack.capacity(), 4u);
  EXPECT_LE(r.alive_count(), 4);
}

TEST(ParticleRuntime, StandAlonePlayLoadsAFileAndFinishesOnce) {
  ExportFolder folder;
  const QString file = folder.write(
      "once.json", ExportFolder::particles("once", Json::array({{{"lifetime", 0.2}, {"loop", false}}}), 300));
  R r;
  QStringList logged;
  r.log = [&](const QString& line) { logged << line; };
  // A file that cannot be read gives false and one log line, so `log` is set before the first
  // load.
  EXPECT_FALSE(r.load_effect(folder.path("absent.json")));
  EXPECT_EQ(logged, QStringList({"VFX particle runtime: could not read " + folder.path("absent.json")}));
  ASSERT_TRUE(r.load_effect(file));
  // This is the runtime's own loop, apart from the emitter's `loop` in the file; with it off,
  // playing ends at the effect's 300 ms.
  r.loop = false;
  int finished = 0;
  QObject::connect(&r, &R::finished, [&] { ++finished; });
  r.play();
  // Two seconds of frames, far past the end, so a `finished` repeated in later frames would be
  // counted.
  for (int i = 0; i < 120; ++i) r.process(1.0 / 60);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(r.is_playing());
}

}  // namespace
}  // namespace zbk::testing

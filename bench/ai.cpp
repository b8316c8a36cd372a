// Speed of the computer player on a fixed corpus of positions from seeded
// self-play, with hand-made worst cases: static evaluation, the scoring
// choosers, the turn planner (with and without its deadline) and the slices
// of the awaitable choice.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ai/ai_manager.h"

using namespace zbk;

namespace {

using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Takes the vector by value so that sorting leaves the caller's samples in order. The rank is
// rounded to the nearest index: with 5 samples and q = 0.5, 0.5 * 4 + 0.5 = 2.5 is cut to index 2,
// the median. With q = 1.0 it gives the largest sample. The empty check must come first, because
// size() - 1 would wrap around on an empty vector.
double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5));
  return v[i];
}
double mean(const std::vector<double>& v) {
  double sum = 0;
  for (const double x : v) sum += x;
  return v.empty() ? 0 : sum / v.size();
}

// Plays one match on its own copy of the state and appends each position where a move is due. One
// seed drives both the dice and the player, so the match follows from the seed and the starting
// state.
void play(RulesEngine& engine, GameState s, uint64_t seed, std::vector<GameState>& out) {
  AIRandom dice(seed);
  AIManager ai(&engine, Difficulty::NORMAL, seed);
  engine.start_match(s, nullptr);
  // Each pass is one roll or one move, so the guard ends a match that has not finished after 4000
  // of them.
  for (int guard = 0; guard < 4000 && s.phase != MATCH_OVER; ++guard) {
    if (s.phase == AWAIT_ROLL) {
      std::vector<int> values;
      for (int i = 0; i < s.roll_size; ++i) values.push_back(1 + dice.below(6));
      engine.apply_roll(s, values, nullptr);
    } else if (s.phase == AWAIT_MOVE) {
      // Stored before the choice, because apply_move() changes s; a position for which no move
      // comes back is therefore kept too.
      out.push_back(s);
      const auto m = ai.choose_move(s);
      if (!m) break;
      engine.apply_move(s, *m, nullptr);
    } else {
      break;
    }
  }
}

GameState crowded(bool teams, bool near_entries) {
  auto rules = std::make_shared<RulesConfig>();
  rules->team_mode = teams;
  GameState s = GameState::create(rules, {0, 1, 2, 3});
  // Sixteen different normal cells, or the last cells before each home entry.
  const int spots[4] = {3, 27, 52, 66};
  for (PieceData& p : s.pieces) {
    p.state = ACTIVE;
    // Near the entries, owners 0 and 2 get progress 70 to 73 for indices 0 to 3, and owners 1 and
    // 3 get 71 to 74. Otherwise the index selects a spot, so it must stay below 4, the length of
    // spots.
    p.progress = near_entries ? 70 + p.index + (p.owner % 2) : spots[p.index];
    p.arrived = p.id + 1;
  }
  s.phase = AWAIT_MOVE;
  s.turn_number = 30;
  s.entered_arms = {0, 1, 2, 3};
  // With the 20 added below, the state holds seven dice, and four equal ones among them.
  for (const int v : {6, 6, 6, 6, 3, 2}) s.dice.push_back(DieRecord{v});
  s.dice.push_back(DieRecord{20, false, true});
  s.roll_is_double = true;
  s.roll_is_double_six = true;
  return s;
}

// Built on the first call and shared by the benchmarks from then on. Each of them calls this
// before its timed loop, so the self-play is not in the figures. The order is fixed, which lets a
// position's index double as the seed of its player.
const std::vector<GameState>& corpus() {
  static const std::vector<GameState> positions = [] {
    RulesEngine engine;
    std::vector<GameState> all;
    struct Setup {
      std::vector<int> arms;
      bool teams, loop;
      int pieces;
    };
    const Setup setups[] = {{{0, 2}, false, true, 4},
                            {{0, 1, 2, 3}, false, true, 4},
                            {{0, 1, 2, 3}, true, true, 4},
                            {{0, 1, 2, 3}, false, false, 4},
                            {{0, 1, 3}, false, true, 3}};
    // The seed runs on across the setups: five setups with four matches each use seeds 1 to 20,
    // none of them twice.
    uint64_t seed = 1;
    for (const Setup& su : setups) {
      for (int k = 0; k < 4; ++k) {
        auto rules = std::make_shared<RulesConfig>();
        rules->team_mode = su.teams;
        rules->world_loop_enabled = su.loop;
        rules->pieces_per_player = su.pieces;
        play(engine, GameState::create(rules, su.arms), seed++, all);
      }
    }
    std::vector<GameState> picked;
    // Spreads the sample over all the matches. The division rounds down, so 1000 positions give
    // stride 2 and 500 picks, while 799 give stride 1 and are all kept. The lower bound of 1 keeps
    // the loop below from standing still when there are fewer than 400.
    const size_t stride = std::max<size_t>(1, all.size() / 400);
    for (size_t i = 0; i < all.size(); i += stride) picked.push_back(all[i]);
    // The positions with the most dice left to play.
    std::stable_sort(all.begin(), all.end(), [](const GameState& a, const GameState& b) {
      // Positions with equally many dice keep their order of play, since the sort is stable, so
      // the ten taken next do not depend on the sort's implementation.
      return a.unused_dice().size() > b.unused_dice().size();
    });
    // Must follow the stride sampling, as the sort has reordered the list. A position sampled
    // there can be picked again here and then counts twice.
    for (size_t i = 0; i < 10 && i < all.size(); ++i) picked.push_back(all[i]);
    // These three also keep the corpus from ever being empty, which the modulo and the divisions
    // by c.size() rely on.
    picked.push_back(crowded(false, false));
    picked.push_back(crowded(true, false));
    picked.push_back(crowded(false, true));
    return picked;
  }();
  return positions;
}

void BM_Evaluate(benchmark::State& st) {
  const auto& c = corpus();
  AIManager ai(nullptr, Difficulty::HARD, 1);
  size_t i = 0;
  for (auto _ : st) {
    // Cycles through the corpus, so the reported time is an average over positions rather than the
    // cost of one.
    const GameState& s = c[i++ % c.size()];
    benchmark::DoNotOptimize(ai.evaluate(s, s.moving_arm()));
  }
  st.counters["positions"] = c.size();
}
BENCHMARK(BM_Evaluate);

void choose_bench(benchmark::State& st, Difficulty d) {
  const auto& c = corpus();
  std::vector<double> times;
  for (auto _ : st) {
    times.clear();
    RulesEngine engine;
    for (size_t i = 0; i < c.size(); ++i) {
      // A new player for each position, seeded by its index, keeps one choice from affecting the
      // next and gives both difficulties the same seeds. Its construction stays outside the
      // samples, though the benchmark's own time includes it.
      AIManager ai(&engine, d, i + 1);
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(ai.choose_move(c[i]));
      times.push_back(us_since(t0));
    }
  }
  st.counters["mean_us"] = mean(times);
  st.counters["p99_us"] = percentile(times, 0.99);
  st.counters["max_us"] = percentile(times, 1.0);
}
void BM_ChooseMoveNormal(benchmark::State& st) {
  choose_bench(st, Difficulty::NORMAL);
}
void BM_ChooseMoveHard(benchmark::State& st) {
  choose_bench(st, Difficulty::HARD);
}
// One iteration is already a pass over the whole corpus; the counters come from the samples of
// that pass.
BENCHMARK(BM_ChooseMoveNormal)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseMoveHard)->Iterations(1)->Unit(benchmark::kMillisecond);

void plan_bench(benchmark::State& st, int plan_ms) {
  const auto& c = corpus();
  std::vector<double> times, nodes;
  int on_budget = 0, on_deadline = 0, lookups = 0, hits = 0;
  for (auto _ : st) {
    times.clear();
    nodes.clear();
    // The tallies start again with the samples, so the shares below, divided by one corpus size,
    // stay correct if more iterations are ever run.
    on_budget = on_deadline = lookups = hits = 0;
    RulesEngine engine;
    for (size_t i = 0; i < c.size(); ++i) {
      auto ai = AIManager::online_player(&engine, i + 1);
      ai->tuning().plan_ms = plan_ms;
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(ai->plan_turn(c[i]));
      times.push_back(us_since(t0));
      const PlanStats& ps = ai->last_plan_stats();
      nodes.push_back(ps.moves_tried);
      on_budget += ps.budget_ran_out;
      on_deadline += ps.deadline_passed;
      lookups += ps.memo_lookups;
      hits += ps.memo_hits;
    }
  }
  st.counters["p50_us"] = percentile(times, 0.5);
  st.counters["p99_us"] = percentile(times, 0.99);
  st.counters["max_us"] = percentile(times, 1.0);
  st.counters["nodes_p50"] = percentile(nodes, 0.5);
  st.counters["nodes_p99"] = percentile(nodes, 0.99);
  st.counters["nodes_max"] = percentile(nodes, 1.0);
  st.counters["budget_share"] = static_cast<double>(on_budget) / c.size();
  st.counters["deadline_share"] = static_cast<double>(on_deadline) / c.size();
  // The cast avoids integer division, which would turn 30 hits in 40 lookups into 0 instead of
  // 0.75. Without lookups the rate is reported as 0.
  st.counters["memo_hit_rate"] = lookups ? static_cast<double>(hits) / lookups : 0;
}
void BM_PlanTurn(benchmark::State& st) {
  plan_bench(st, 250);
}
void BM_PlanTurnNoDeadline(benchmark::State& st) {
  plan_bench(st, 0);
}
BENCHMARK(BM_PlanTurn)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanTurnNoDeadline)->Iterations(1)->Unit(benchmark::kMillisecond);

// The work done in each slice of the awaitable choice: the first part runs
// in the call, every later part inside one frame.
void async_bench(benchmark::State& st, Difficulty d) {
  const auto& c = corpus();
  std::vector<double> slices;
  double frames_total = 0;
  for (auto _ : st) {
    slices.clear();
    frames_total = 0;
    RulesEngine engine;
    FrameSource frames;
    for (size_t i = 0; i < c.size(); ++i) {
      // Declared before the task and so destroyed after it; the task never outlives the player
      // that made it.
      AIManager ai(&engine, d, i + 1);
      auto t0 = Clock::now();
      AIChoice task = ai.choose_move_async(c[i], frames);
      slices.push_back(us_since(t0));
      // A choice that finishes within the call adds one slice and no frames. Otherwise each step
      // adds one of both, so a choice needing three frames leaves four slices.
      while (!task.done()) {
        t0 = Clock::now();
        frames.step();
        slices.push_back(us_since(t0));
        ++frames_total;
      }
    }
  }
  st.counters["slice_p50_us"] = percentile(slices, 0.5);
  st.counters["slice_p99_us"] = percentile(slices, 0.99);
  st.counters["slice_max_us"] = percentile(slices, 1.0);
  st.counters["frames_per_choice"] = frames_total / c.size();
}
void BM_AsyncSlicesNormal(benchmark::State& st) {
  async_bench(st, Difficulty::NORMAL);
}
void BM_AsyncSlicesHard(benchmark::State& st) {
  async_bench(st, Difficulty::HARD);
}
BENCHMARK(BM_AsyncSlicesNormal)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsyncSlicesHard)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Speed of the rules core on a small corpus of positions: legal moves, clones
// and applying moves with and without rule events.
#include <benchmark/benchmark.h>

#include "core/dice_manager.h"
#include "core/rules_engine.h"

using namespace zbk;

namespace {
GameState busy(bool teams, bool world_loop) {
  auto cfg = std::make_shared<RulesConfig>();
  cfg->team_mode = teams;
  cfg->world_loop_enabled = world_loop;
  GameState s = GameState::create(cfg, {0, 1, 2, 3});
  s.phase = AWAIT_MOVE;
  s.turn_number = 9;
  s.entered_arms = {0, 1, 2, 3};
  s.roll_is_double_six = true;
  // Every piece on the track, spread so that walks meet captures, safe cells and the home entry.
  const int spots[16] = {3, 17, 41, 70, 9, 22, 48, 66, 1, 30, 55, 73, 12, 26, 44, 61};
  for (PieceData& p : s.pieces) {
    p.state = ACTIVE;
    p.progress = spots[p.id];
    p.arrived = p.id + 1;
  }
  for (const int v : {6, 6, 3, 6, 6, 4}) s.dice.push_back(DieRecord{v, false, false, false});
  return s;
}

// The corpus: 4 players all active with six unused dice (world loop on and
// off), and a team match whose finished arm moves for its partner.
std::vector<GameState> corpus() {
  std::vector<GameState> out{busy(false, true), busy(false, false), busy(true, true)};
  GameState& team = out.back();
  for (PieceData* p : team.pieces_of(0)) {
    p->state = FINISHED;
    p->home_index = 10;
  }
  team.placements = {0};
  return out;
}

void BM_LegalMoves(benchmark::State& st) {
  RulesEngine engine;
  const GameState s = corpus()[st.range(0)];
  MoveList moves;
  for (auto _ : st) {
    engine.legal_moves(s, moves);
    benchmark::DoNotOptimize(moves.data());
  }
  st.counters["moves"] = static_cast<double>(moves.size());
}
BENCHMARK(BM_LegalMoves)->Arg(0)->Arg(1)->Arg(2);

void BM_Clone(benchmark::State& st) {
  const GameState s = corpus()[0];
  for (auto _ : st) {
    GameState c = s.clone();
    benchmark::DoNotOptimize(c.pieces.data());
  }
}
BENCHMARK(BM_Clone);

void BM_StateHash(benchmark::State& st) {
  const GameState s = corpus()[0];
  for (auto _ : st) benchmark::DoNotOptimize(s.state_hash());
}
BENCHMARK(BM_StateHash);

// Clone and apply every legal move of the position in turn.
void BM_ApplyMove(benchmark::State& st) {
  RulesEngine engine;
  const GameState s = corpus()[st.range(0)];
  const bool with_events = st.range(1) != 0;
  const MoveList moves = engine.legal_moves(s);
  size_t i = 0;
  RulesEvents ev;
  for (auto _ : st) {
    GameState c = s.clone();
    ev.clear();
    engine.apply_move(c, moves[i++ % moves.size()], with_events ? &ev : nullptr);
    benchmark::DoNotOptimize(c.pieces.data());
  }
  st.SetLabel(with_events ? "events" : "no events");
}
BENCHMARK(BM_ApplyMove)->Args({0, 0})->Args({0, 1})->Args({2, 0})->Args({2, 1});

// A whole random 4-player match on the engine alone, without events, taking
// the move list that each roll or move leaves behind.
void BM_RandomMatchEngine(benchmark::State& st) {
  RulesEngine engine;
  int64_t seed = 1;
  MoveList moves;
  for (auto _ : st) {
    GameState s = GameState::create(std::make_shared<RulesConfig>(), {0, 1, 2, 3});
    DiceManager dice(seed);
    SeededRandom pick(seed++);
    engine.track(&s);  // as a match's live state: its occupancy kept by the engine
    engine.start_match(s, nullptr);
    while (s.phase != MATCH_OVER) {
      if (s.phase == AWAIT_ROLL) {
        engine.apply_roll(s, dice.roll(s.roll_size), nullptr);
      } else {
        if (!engine.take_final_moves(s, moves)) engine.legal_moves(s, moves);
        engine.apply_move(s, moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)], nullptr);
      }
    }
    engine.track(nullptr);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RandomMatchEngine)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();

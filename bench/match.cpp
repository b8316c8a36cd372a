// Whole random 4-player matches through the match manager, with rule events
// and the match log on, and with recording off (simulation). A recording run
// also reports the heap a finished match holds (its state and log) beside the
// size of its log's text.
#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/match_manager.h"

using namespace zbk;

namespace {
size_t heap_in_use() {
#if defined(__GLIBC__)
  const struct mallinfo2 m = ::mallinfo2();
  return m.uordblks + m.hblkhd;  // small chunks and mapped blocks
#else
  return 0;
#endif
}

const QJsonArray SEATS{QJsonObject{{"arm", 0}}, QJsonObject{{"arm", 1}}, QJsonObject{{"arm", 2}},
                       QJsonObject{{"arm", 3}}};

void BM_RandomMatch(benchmark::State& st) {
  const bool recording = st.range(0) != 0;
  const auto board = std::make_shared<BoardDefinition>();  // one board serves every match, as on the server
  int64_t seed = 1;
  size_t actions = 0;
  double held = 0.0;
  double log_bytes = 0.0;
  for (auto _ : st) {
    const size_t heap_before = heap_in_use();
    MatchManager m(board);
    m.set_recording(recording);
    m.setup(RulesConfig(), SEATS, std::make_unique<DiceManager>(seed, true), QStringLiteral("B1"));
    SeededRandom pick(seed++);
    MoveSpec spec;
    while (!m.is_over()) {
      const int arm = m.state.current_arm();
      ++actions;
      if (m.state.phase == AWAIT_ROLL) {
        m.roll(arm);
        continue;
      }
      const MoveList& moves = m.legal_moves();  // the manager's own list, as a server reads it
      const LegalMove& chosen = moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)];
      spec.piece = chosen.piece;
      spec.die = chosen.die;
      spec.die2 = chosen.die2;
      spec.route = chosen.route;
      spec.has_type = true;
      spec.type = chosen.type;
      m.move(arm, spec);
    }
    benchmark::DoNotOptimize(m.state_hash());
    held += static_cast<double>(heap_in_use()) - static_cast<double>(heap_before);
    log_bytes += static_cast<double>(m.match_log().to_jsonl().size());
  }
  st.SetItemsProcessed(st.iterations());
  const double n = static_cast<double>(st.iterations());
  st.counters["actions_per_match"] = static_cast<double>(actions) / n;
  if (recording) {
    st.counters["heap_held_bytes"] = held / n;
    st.counters["log_text_bytes"] = log_bytes / n;
  }
  st.SetLabel(recording ? "events and log" : "recording off");
}
BENCHMARK(BM_RandomMatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Writing and reading back the log of one whole match, then replaying it.
void BM_LogRoundTripAndReplay(benchmark::State& st) {
  MatchManager m;
  m.setup(RulesConfig(), SEATS, std::make_unique<DiceManager>(3, true), QStringLiteral("B2"));
  SeededRandom pick(3);
  while (!m.is_over()) {
    const int arm = m.state.current_arm();
    if (m.state.phase == AWAIT_ROLL) {
      m.roll(arm);
      continue;
    }
    const MoveList moves = m.legal_moves();
    m.request_move(arm, moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)].identity());
  }
  for (auto _ : st) {
    const MatchLog back = MatchLog::from_jsonl(m.match_log().to_jsonl());
    const auto state = MatchLog::replay(back);
    benchmark::DoNotOptimize(state->phase);
  }
  st.counters["entries"] = static_cast<double>(m.match_log().size());
}
BENCHMARK(BM_LogRoundTripAndReplay)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();

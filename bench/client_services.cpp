// Costs of the client services on their busy paths: track() into an outbox
// that is already full (the record still reaches the daily file's queue), and
// the memory budget's admit() over 2000 registered resources.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "services/analytics_manager.h"
#include "services/resource_budget.h"

namespace {

using namespace zbk;

void BM_TrackIntoAFullOutbox(benchmark::State& state) {
  QTemporaryDir dir;
  ManualClock clock;
  AnalyticsOptions o;
  o.folder = dir.path();
  o.clock = &clock;
  o.arguments = [] { return QStringList{"zbk_bench"}; };
  o.warn = [](const QString&) {};
  AnalyticsManager analytics(o);
  analytics.start();
  const QJsonObject props{{"arm", 2}, {"steps", 7}, {"mode", "training"}};
  while (analytics.outbox().size() < AnalyticsManager::OUTBOX_LIMIT) analytics.track("piece_moved", props);
  int64_t n = 0;
  for (auto _ : state) {
    analytics.track("piece_moved", props);
    if (++n % 4096 == 0) {  // the daily file takes the queue, as a flush does
      state.PauseTiming();
      clock.advance_ms(5000);
      analytics.tick(5.0);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackIntoAFullOutbox)->Unit(benchmark::kMicrosecond);

struct Registry {
  explicit Registry(ResourceBudget& b) : budget(b) {}
  void fill(int count, int64_t bytes) {
    for (int i = 0; i < count; ++i) {
      const QString key = QStringLiteral("remote:%1").arg(i);
      auto res = std::make_shared<int>(i);
      held.push_back(res);
      const size_t slot = held.size() - 1;
      budget.track(key, res, bytes, [this, slot] { held[slot].reset(); });
    }
  }
  ResourceBudget& budget;
  std::vector<std::shared_ptr<int>> held;
};

// 2000 records all in use: admit() walks them and releases nothing.
void BM_AdmitOverRecentRecords(benchmark::State& state) {
  ManualClock clock;
  ResourceBudgetOptions o;
  o.clock = &clock;
  ResourceBudget budget(o);
  Registry reg(budget);
  reg.fill(2000, 48 * 1024);  // 94 MiB in all
  for (auto _ : state) benchmark::DoNotOptimize(budget.admit(4 * ResourceBudget::MIB));
}
BENCHMARK(BM_AdmitOverRecentRecords)->Unit(benchmark::kMicrosecond);

// 2000 old records over the limit: admit() releases the oldest half.
void BM_AdmitReleasingHalf(benchmark::State& state) {
  ManualClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    ResourceBudgetOptions o;
    o.clock = &clock;
    auto budget = std::make_unique<ResourceBudget>(o);
    Registry reg(*budget);
    reg.fill(2000, 96 * 1024);  // 187.5 MiB
    clock.advance_ms(5000);
    state.ResumeTiming();
    benchmark::DoNotOptimize(budget->admit(0));
  }
}
BENCHMARK(BM_AdmitReleasingHalf)->Unit(benchmark::kMicrosecond);

}  // namespace

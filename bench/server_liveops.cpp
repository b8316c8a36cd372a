// Live ops at a growing number of profiles with 10 campaign events running
// (5 competitive, 5 community; each profile takes part in 3): one
// event-closing pass of the module's timer while the events run (it scans
// every profile for rewards to recover and ranks the community events over
// all of them), the same pass at the end of the events (all 10 ranked and
// frozen, one commit of every closed state), and one ranking view.
//
//   zbk_bench_liveops [--profiles=10000,50000] [benchmark flags]
#include "server/meta/liveops/server_liveops.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/meta/liveops/liveops_lifecycle.h"
#include "server/store/server_store.h"

using zbk::ManualClock;
using zbk::server::AdminSync;
using zbk::server::LiveOpsLifecycle;
using zbk::server::ServerLiveOps;
using zbk::server::ServerStore;

namespace {

constexpr double T0 = 1767225600.0;
constexpr int EVENTS = 10;

QJsonObject campaign(int i) {
  return QJsonObject{
      {"id", QStringLiteral("cup%1").arg(i)},
      {"event_type", i % 2 ? "COMMUNITY" : "COMPETITIVE"},
      {"start_at", T0 - 86400},
      {"end_at", T0 + 3600},
      {"score_source", "CAPTURES"},
      {"missions",
       QJsonArray{QJsonObject{{"id", "win"}, {"condition", QJsonObject{{"type", "WIN_MATCHES"}, {"target", 3}}}}}},
      {"milestones",
       QJsonArray{QJsonObject{{"id", "m"}, {"at", 1000000000000LL}, {"reward", QJsonObject{{"coins", 5}}}}}},
      {"competition", QJsonObject{{"prizes", QJsonArray{QJsonObject{
                                                 {"from", 1}, {"to", 10}, {"reward", QJsonObject{{"coins", 100}}}}}}}}};
}

// A module over `n` profiles, each taking part in 3 of the 10 events.
struct World {
  explicit World(int n) {
    store = std::make_unique<ServerStore>(dir.path(), &clock);
    QJsonArray events;
    for (int i = 0; i < EVENTS; ++i) events.append(campaign(i));
    admin.apply(QJsonObject{{"config", QJsonObject{{"version", "b"}, {"values", QJsonObject()}}},
                            {"items", QJsonArray()},
                            {"liveops", events},
                            {"testers", QJsonArray()}});
    const QJsonObject missions{
        {"win", QJsonObject{{"completions", 0}, {"counters", QJsonObject{{"root", QJsonObject{{"value", 1}}}}}}}};
    for (int k = 0; k < n; ++k) {
      const QString id = QStringLiteral("P%1").arg(k, 8, 10, QLatin1Char('0'));
      QJsonObject states;
      for (int j = 0; j < 3; ++j) {
        const int e = (k + j * 3) % EVENTS;
        states.insert(QStringLiteral("cup%1").arg(e), QJsonObject{{"value", 1 + (k * 7919 + j) % 500},
                                                                  {"points_at", T0 - k},
                                                                  {"claimed", false},
                                                                  {"schema_version", 2},
                                                                  {"definition", campaign(e)},
                                                                  {"missions", missions}});
      }
      store->put_profile(id, QJsonObject{{"player_id", id},
                                         {"nickname", QStringLiteral("Jogador %1").arg(k)},
                                         {"coins", 1000},
                                         {"liveops", states}});
    }
    live = std::make_unique<ServerLiveOps>(store.get(), &admin);
  }
  QTemporaryDir dir;
  ManualClock clock{1000, T0};
  AdminSync admin{&clock};
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<ServerLiveOps> live;
};

void BM_LifecycleTickRunning(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  for (auto _ : state) LiveOpsLifecycle::tick(*w.live);
  state.SetLabel("none ended: scan, recovery test, the 5 community rankings");
}

void BM_LifecycleTickClosing(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<World>(static_cast<int>(state.range(0)));
    w->clock.set_unix(T0 + 7200);
    state.ResumeTiming();
    LiveOpsLifecycle::tick(*w->live);
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.SetLabel("all 10 ended: frozen results and one commit of every state");
}

void BM_CampaignRanking(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  const QJsonObject viewer = *w.store->find(QStringLiteral("P00000000"));
  for (auto _ : state) benchmark::DoNotOptimize(w.live->campaign_ranking(QStringLiteral("cup0"), viewer));
}

std::vector<int> list_arg(int* argc, char** argv, const std::string& name, std::vector<int> def) {
  const std::string prefix = "--" + name + "=";
  for (int i = 1; i < *argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind(prefix, 0) != 0) continue;
    std::vector<int> out;
    for (const QString& part : QString::fromStdString(a.substr(prefix.size())).split(',', Qt::SkipEmptyParts))
      out.push_back(part.toInt());
    for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
    --*argc;
    return out;
  }
  return def;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::vector<int> profiles = list_arg(&argc, argv, "profiles", {10000, 50000});
  auto* running = benchmark::RegisterBenchmark("BM_LifecycleTickRunning", BM_LifecycleTickRunning);
  auto* closing = benchmark::RegisterBenchmark("BM_LifecycleTickClosing", BM_LifecycleTickClosing);
  auto* ranking = benchmark::RegisterBenchmark("BM_CampaignRanking", BM_CampaignRanking);
  for (int n : profiles) {
    running->Arg(n);
    closing->Arg(n);
    ranking->Arg(n);
  }
  for (auto* b : {running, closing, ranking}) b->Unit(benchmark::kMillisecond);
  closing->Iterations(2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

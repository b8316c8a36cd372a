// Leaderboards at scale: a full rebuild (as at a start), a one-player update (binary-search
// removal and insertion, no sort) and a page read, at 10,000 and 100,000
// eligible profiles.
#include <benchmark/benchmark.h>

#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::CompetitiveSystem;
using zbk::server::ServerStore;

namespace {

struct Boards {
  QTemporaryDir tmp;
  ManualClock clock;
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<CompetitiveSystem> competitive;  // as the server builds it beside the store
  QStringList ids;

  explicit Boards(int n) {
    store = std::make_unique<ServerStore>(tmp.path(), &clock);
    competitive = std::make_unique<CompetitiveSystem>(store.get());
    CompetitiveSystem& cs = *competitive;
    // The ratings have to be filed under the active season, so its id is read before any profile
    // is made.
    const QString season = cs.state().value("active_season").toString();
    const char* countries[] = {"PT", "BR", "FR", "AO", "MZ"};
    QRandomGenerator rng(8102);
    for (int i = 0; i < n; ++i) {
      // The number is padded to 32 hexadecimal digits, so all ids have the same length: 255
      // becomes P, thirty zeros and ff.
      const QString id = QStringLiteral("P%1").arg(i, 32, 16, QLatin1Char('0'));
      QJsonObject p{{"player_id", id},
                    {"coins", 1000},
                    {"token", "x"},
                    {"stats", QJsonObject{}},
                    {"nickname", QStringLiteral("Jogador %1").arg(i)},
                    {"country", countries[i % 5]}};
      cs.ensure(p);
      QJsonObject d = cs.initial();
      // Ratings lie from 1000 up to just under 2500 and matches from 1 to 50, so no profile is
      // left without a match. The fixed generator seed makes both repeatable.
      d.insert("rating", 1000.0 + rng.bounded(1500.0));
      d.insert("matches", 1 + rng.bounded(50));
      json::set_path(p, {"competitive", "seasons", season}, d);
      store->put_profile(id, p);
      ids.append(id);
    }
    // One rebuild after the last profile, instead of one for each profile stored.
    cs.rebuild_all();
  }
  CompetitiveSystem& cs() { return *competitive; }
};

// Each table is built on first use and kept, since filling it is slow. Only two sizes are told
// apart: whatever exceeds 10000 shares the large table, whose row count is set by the first such
// call.
Boards& boards(int n) {
  static std::unique_ptr<Boards> small;
  static std::unique_ptr<Boards> large;
  std::unique_ptr<Boards>& b = n <= 10000 ? small : large;
  if (!b) b = std::make_unique<Boards>(n);
  return *b;
}

void BM_FullRebuild(benchmark::State& state) {
  Boards& b = boards(static_cast<int>(state.range(0)));
  for (auto _ : state) b.cs().rebuild_all();
  state.counters["rows"] = b.cs().world_size();
}
BENCHMARK(BM_FullRebuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OnePlayerUpdate(benchmark::State& state) {
  Boards& b = boards(static_cast<int>(state.range(0)));
  const QString season = b.cs().state().value("active_season").toString();
  QRandomGenerator rng(1);
  int i = 0;
  for (auto _ : state) {
    const QString& id = b.ids[i++ % b.ids.size()];
    // The order matters: the edit is committed, the id is marked as stale, and only then does
    // rebuild() run, so it reads the new rating. The store's edit is part of the timed work, and
    // the changed ratings stay in the shared table for later benchmarks.
    zbk::server::ProfileEdit p = b.store->change(id);
    json::set_path(*p, {"competitive", "seasons", season, "rating"}, 1000.0 + rng.bounded(1500.0));
    p.commit();
    b.cs().invalidate({id});
    b.cs().rebuild();
  }
  state.counters["rows_built"] = b.cs().rows_built();
}
BENCHMARK(BM_OnePlayerUpdate)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_LeaderboardPage(benchmark::State& state) {
  Boards& b = boards(static_cast<int>(state.range(0)));
  const QString viewer = b.ids[12345 % b.ids.size()];
  // The first page is read untimed for its cursor, so the loop times the page after it.
  const QString cursor = b.cs().leaderboard(viewer, "global").value("next_cursor").toString();
  // Taken after that first read, so a rebuild it may have caused is not counted; the counter shows
  // only those made during the loop.
  const int rebuilds = b.cs().rebuilds();
  for (auto _ : state) benchmark::DoNotOptimize(b.cs().leaderboard(viewer, "global", cursor));
  // Pages at the same revision are read from the cache.
  state.counters["rebuilds"] = b.cs().rebuilds() - rebuilds;
}
BENCHMARK(BM_LeaderboardPage)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

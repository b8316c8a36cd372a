// ServerStore at 1,000, 10,000 and 50,000 realistic profiles: the periodic save
// (a few profiles changed), the journalled commit of a match, and start-up load.
#include "server/store/server_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "core/clock.h"
#include "core/json_util.h"

using zbk::ManualClock;
using zbk::server::ServerStore;

namespace {

// A profile as it looks after a few weeks of play: ledger rows, skins, stats, friends.
QJsonObject realistic_profile(const QString& id, int n, double now) {
  QJsonObject ledger;
  for (int i = 0; i < 24; ++i) {
    const QString tid = (i == 0 ? QStringLiteral("initial:") + id : QStringLiteral("entry:M%1_%2").arg(n).arg(i));
    ledger.insert(tid, QJsonObject{{"transaction_id", tid},
                                   {"player_id", id},
                                   {"currency", "VIRTUAL_COINS"},
                                   {"before", 1000 + i * 10},
                                   {"delta", -100},
                                   {"after", 900 + i * 10},
                                   {"reason", "match_entry"},
                                   {"timestamp", now - i * 3600.0},
                                   {"source", "authoritative_game_server"},
                                   {"match_id", QStringLiteral("M%1_%2").arg(n).arg(i)}});
  }
  QJsonArray friends;
  for (int i = 0; i < 6; ++i) friends.append(QStringLiteral("P%1").arg((n + i) * 7919, 32, 16, QLatin1Char('0')));
  return QJsonObject{
      {"player_id", id},
      {"token", ServerStore::token_digest(id)},
      {"install_id", QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0'))},
      {"nickname", QStringLiteral("Jogador %1").arg(n)},
      {"avatar", n % 12},
      {"country", "PT"},
      {"coins", 1000 + n},
      {"gems", n % 50},
      {"stats", QJsonObject{{"matches", 120},
                            {"wins", 50},
                            {"seconds", 20},
                            {"losses", 50},
                            {"streak", 2},
                            {"best_streak", 7},
                            {"points", 380},
                            {"abandons", 1}}},
      {"skins", QJsonObject{{"piece", "classic"}, {"dice", "classic"}, {"frame", "gold"}}},
      {"friends", friends},
      {"public_id", QString::number(10000000 + n)},
      {"last_seen", static_cast<qint64>(now)},
      {"created", now - 86400.0 * 30},
      {"economy_transactions", ledger},
  };
}

struct Fixture {
  QTemporaryDir tmp;
  ManualClock clock;
  std::unique_ptr<ServerStore> store;
  explicit Fixture(int n) {
    store = std::make_unique<ServerStore>(tmp.path(), &clock);
    for (int i = 0; i < n; ++i) {
      const QString id = QStringLiteral("P%1").arg(i, 32, 16, QLatin1Char('0'));
      store->put_profile(id, realistic_profile(id, i, clock.unix_time()));
    }
    store->save_now();
  }
};

Fixture& fixture(int n) {
  static std::map<int, std::unique_ptr<Fixture>> all;
  auto& f = all[n];
  if (!f) f = std::make_unique<Fixture>(n);
  return *f;
}

void BM_SaveNowTenChanged(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  const QStringList ids = f.store->player_ids();
  int k = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      QJsonObject* p = f.store->edit(ids[(k++ * 997) % ids.size()]);
      p->insert("coins", static_cast<qint64>(zbk::json::i64(*p, "coins") + 1));
    }
    f.store->mark_dirty();
    benchmark::DoNotOptimize(f.store->save_now());
  }
  state.counters["file_MB"] = static_cast<double>(QFileInfo(f.tmp.path() + "/profiles.json").size()) / 1e6;
}

void BM_CommitCompetitiveMatch(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  const QStringList ids = f.store->player_ids();
  int k = 0;
  for (auto _ : state) {
    QJsonObject patches;
    for (int i = 0; i < 2; ++i) {
      const QString id = ids[(k * 31 + i) % ids.size()];
      QJsonObject p = *f.store->find(id);
      p.insert("coins", static_cast<qint64>(zbk::json::i64(p, "coins") + (i ? -50 : 50)));
      patches.insert(id, p);
    }
    QJsonObject st = f.store->competitive_state();
    benchmark::DoNotOptimize(f.store->commit_competitive(
        patches, st,
        QJsonObject{{"id", QStringLiteral("bench-%1-%2").arg(state.range(0)).arg(k++)}, {"kind", "match"}}));
    state.PauseTiming();
    if (f.store->pending_journal_count() > 64) f.store->save_now();
    state.ResumeTiming();
  }
  f.store->save_now();
}

void BM_StartupLoad(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  f.store->save_now();
  for (auto _ : state) {
    ServerStore loaded(f.tmp.path(), &f.clock);
    benchmark::DoNotOptimize(loaded.profile_count());
  }
}

}  // namespace

BENCHMARK(BM_SaveNowTenChanged)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitCompetitiveMatch)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupLoad)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// ServerStore at a growing number of realistic profiles and settled matches:
// what a frame pays for the periodic save (ten profiles changed), for 500
// settlements committed in one frame and for one commit with a long history
// behind it, with the writer's disk time beside it; and the waiting forms
// (save_now, a durable commit) and start-up load; and what one profile costs in its typed form
// against the JSON form the store keeps.
//
//   zbk_bench_server_store [--profiles=1000,10000,50000] [--settled=0,100000] [benchmark flags]
#include "server/store/server_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/store/store_writer.h"
#include "support/bench_args.h"

using zbk::ManualClock;
using zbk::server::Currency;
using zbk::server::ProfileEdit;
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

QString profile_id(int i) {
  return QStringLiteral("P%1").arg(i, 32, 16, QLatin1Char('0'));
}

struct Fixture {
  QTemporaryDir tmp;
  ManualClock clock;
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<zbk::server::CompetitiveSystem> competitive;  // as the server builds it beside the store
  // `settled`: matches already settled before the measured work, as a long-running server has them.
  Fixture(int n, int settled, bool deferred) {
    if (settled > 0) {
      // The history as a long-running server's folder holds it: each settled match has its
      // receipt, and a state file written by the build before keeps every outcome.
      QJsonObject outcomes;
      QDir().mkpath(tmp.path() + "/competitive_receipts");
      for (int m = 0; m < settled; ++m) {
        const QString id = QStringLiteral("history-%1").arg(m);
        outcomes.insert(id, "settled");
        QFile r(tmp.path() + "/competitive_receipts/" +
                QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex()) +
                ".json");
        if (r.open(QIODevice::WriteOnly))
          r.write(QJsonDocument(QJsonObject{{"id", id}, {"kind", "match"}, {"sequence", m + 1}})
                      .toJson(QJsonDocument::Compact));
      }
      QJsonObject state = zbk::server::CompetitiveSystem::empty_state();
      state.insert("sequence", settled);
      state.insert("economic_outcomes", outcomes);
      zbk::write_file_atomic(tmp.path() + "/competitive_state.json",
                             QJsonDocument(state).toJson(QJsonDocument::Compact));
      // The one-time migration of that older build is done.
      zbk::write_file_atomic(tmp.path() + "/competitive_migration_v1.json", R"({"version":1,"at":0})");
    }
    ServerStore::Options o;
    o.deferred = deferred;
    store = std::make_unique<ServerStore>(tmp.path(), &clock, o);
    competitive = std::make_unique<zbk::server::CompetitiveSystem>(store.get());
    for (int i = 0; i < n; ++i)
      store->put_profile(profile_id(i), realistic_profile(profile_id(i), i, clock.unix_time()));
    // The first saves move the settled outcomes to their archive, as a running server's do.
    store->save_now();
    store->save_now();
    if (!store->load_error().isEmpty()) std::fprintf(stderr, "store: %s\n", qPrintable(store->load_error()));
    if (settled > 0) outcomes_kept = static_cast<int>(store->economic_outcomes().size());
  }
  int outcomes_kept = 0;
  int next_match = 0;  // match ids stay unique across repetitions
};

Fixture& fixture(int n, int settled = 0, bool deferred = false) {
  static std::map<std::tuple<int, int, bool>, std::unique_ptr<Fixture>> all;
  auto& f = all[{n, settled, deferred}];
  if (!f) f = std::make_unique<Fixture>(n, settled, deferred);
  return *f;
}

// The writer's share, reported beside the frame's: drains and picks up outside the timing.
void drain(benchmark::State& state, ServerStore& store, double* disk_ms) {
  state.PauseTiming();
  store.drain_writer();
  store.pickup();
  *disk_ms += store.writer_stats().last_write_ms;
  state.ResumeTiming();
}

// Frame-thread cost of the periodic save: ten profiles changed, the 2 s timer fires, the frame hands
// the save to the writer.
void BM_FramePeriodicSaveTenChanged(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)), 0, true);
  const int n = f.store->profile_count();
  int k = 0;
  double disk_ms = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      ProfileEdit p = f.store->change(profile_id((k++ * 997) % n));
      p->insert("coins", static_cast<qint64>(zbk::json::i64(*p, "coins") + 1));
      p.commit();
    }
    f.store->tick(2.1);
    f.store->publish();
    drain(state, *f.store, &disk_ms);
  }
  state.counters["writer_ms"] = disk_ms / static_cast<double>(state.iterations());
  state.counters["file_MB"] = static_cast<double>(QFileInfo(f.tmp.path() + "/profiles.json").size()) / 1e6;
}

// The writer's own cost of the periodic save with `changed` profiles changed since the last one:
// the time of each iteration is the writer's time on the save (the frame's is above), with the
// bytes it wrote; saves that rewrite the whole profiles file come now and then, and count.
void BM_WriterSaveChanged(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)), 0, true);
  const int n = f.store->profile_count();
  const int changed = static_cast<int>(state.range(1));
  int k = 0;
  double max_ms = 0.0;
  const quint64 bytes_before = f.store->writer_stats().bytes_written;
  for (auto _ : state) {
    for (int i = 0; i < changed; ++i) {
      zbk::server::ProfileEdit p = f.store->change(profile_id((k++ * 997) % n));
      p->insert("coins", static_cast<qint64>(zbk::json::i64(*p, "coins") + 1));
      p.commit();
    }
    f.store->tick(2.1);
    f.store->publish();
    f.store->drain_writer();
    f.store->pickup();
    const double ms = f.store->writer_stats().last_write_ms;
    max_ms = std::max(max_ms, ms);
    state.SetIterationTime(ms / 1000.0);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["written_MB"] =
      static_cast<double>(f.store->writer_stats().bytes_written - bytes_before) / 1e6 / iterations;
  state.counters["max_writer_ms"] = max_ms;
  state.counters["file_MB"] = static_cast<double>(QFileInfo(f.tmp.path() + "/profiles.json").size()) / 1e6;
}

// Frame-thread cost of 500 match settlements committed in one frame (two seats each), one batch for
// the writer. The ids are made outside the timing, as a table has its match and seat ids long before
// it settles; they never repeat across repetitions, or every later one would time refused commits.
void BM_FrameFiveHundredSettlements(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
  const int n = f.store->profile_count();
  constexpr int SETTLEMENTS = 500;
  struct Seats {
    QString match;
    QString payout;
    QString ids[2];
  };
  std::vector<Seats> frame(SETTLEMENTS);
  double disk_ms = 0.0;
  int refused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (Seats& s : frame) {
      const int k = f.next_match++;
      s.match = QStringLiteral("frame-%1").arg(k);
      s.payout = "payout:" + s.match;
      for (int i = 0; i < 2; ++i) s.ids[i] = profile_id((k * 2 + i) % n);
    }
    state.ResumeTiming();
    // Keys as the server's own code holds them, made once.
    static const QString K_ID = QStringLiteral("id");
    static const QString K_KIND = QStringLiteral("kind");
    static const QString MATCH = QStringLiteral("match");
    static const QString PAYOUT = QStringLiteral("match_payout");
    for (const Seats& s : frame) {
      if (!f.store->begin_settlement(s.match)) {
        ++refused;
        continue;
      }
      QJsonObject patches;
      for (int i = 0; i < 2; ++i) {
        ProfileEdit p = f.store->change(s.ids[i]);
        if (i)
          p.debit(Currency::COINS, 50, PAYOUT, s.payout);
        else
          p.credit(Currency::COINS, 50, PAYOUT, s.payout);
        patches.insert(s.ids[i], *p);
        p.commit();
      }
      QJsonObject st = f.store->competitive_state();
      if (!f.store->commit_competitive(patches, st, QJsonObject{{K_ID, s.match}, {K_KIND, MATCH}})) {
        ++refused;
        f.store->rollback_settlement();
      }
      f.store->after_commit([](bool) {});
    }
    f.store->publish();
    drain(state, *f.store, &disk_ms);
    state.PauseTiming();
    f.store->save_now();
    state.ResumeTiming();
  }
  if (refused > 0) state.SkipWithError("settlements refused: the figure would not measure commits");
  state.counters["writer_ms"] = disk_ms / static_cast<double>(state.iterations());
}

// Frame-thread cost of one match commit with `settled` matches behind it.
void BM_FrameCommitWithHistory(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
  const int n = f.store->profile_count();
  double disk_ms = 0.0;
  for (auto _ : state) {
    const int k = ++f.next_match;
    const QString match = QStringLiteral("one-%1").arg(k);
    QJsonObject patches;
    for (int i = 0; i < 2; ++i) {
      const QString id = profile_id((k * 31 + i) % n);
      QJsonObject p = *f.store->find(id);
      p.insert("coins", static_cast<qint64>(zbk::json::i64(p, "coins") + (i ? -50 : 50)));
      patches.insert(id, p);
    }
    QJsonObject st = f.store->competitive_state();
    benchmark::DoNotOptimize(f.store->commit_competitive(patches, st, QJsonObject{{"id", match}, {"kind", "match"}}));
    f.store->publish();
    drain(state, *f.store, &disk_ms);
    if (f.store->pending_journal_count() > 64) {
      state.PauseTiming();
      f.store->save_now();
      state.ResumeTiming();
    }
  }
  state.counters["writer_ms"] = disk_ms / static_cast<double>(state.iterations());
  state.counters["outcomes_in_state"] = f.outcomes_kept;
}

void BM_SaveNowTenChanged(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  const QStringList ids = f.store->player_ids();
  int k = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      ProfileEdit p = f.store->change(ids[(k++ * 997) % ids.size()]);
      p->insert("coins", static_cast<qint64>(zbk::json::i64(*p, "coins") + 1));
      p.commit();
    }
    benchmark::DoNotOptimize(f.store->save_now());
  }
  state.counters["file_MB"] = static_cast<double>(QFileInfo(f.tmp.path() + "/profiles.json").size()) / 1e6;
}

void BM_CommitCompetitiveMatch(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  const QStringList ids = f.store->player_ids();
  for (auto _ : state) {
    const int k = f.next_match++;
    QJsonObject patches;
    for (int i = 0; i < 2; ++i) {
      const QString id = ids[(k * 31 + i) % ids.size()];
      QJsonObject p = *f.store->find(id);
      p.insert("coins", static_cast<qint64>(zbk::json::i64(p, "coins") + (i ? -50 : 50)));
      patches.insert(id, p);
    }
    QJsonObject st = f.store->competitive_state();
    benchmark::DoNotOptimize(f.store->commit_competitive(
        patches, st, QJsonObject{{"id", QStringLiteral("bench-%1-%2").arg(state.range(0)).arg(k)}, {"kind", "match"}}));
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

// Frame-thread cost of the pickup that hears of a periodic save of `changed` profiles and of 300
// match commits confirmed in the same batch, as a writer running behind confirms them; the writer's
// copies of the saved profiles are its last (each changed again meanwhile). A save of many
// changes rewrites the whole profiles file and hands every profile's bytes back.
void BM_FramePickupAfterSave(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)), 0, true);
  const int n = f.store->profile_count();
  const int changed = static_cast<int>(state.range(1));
  int k = 0;
  double max_ms = 0.0;
  const auto change_some = [&] {
    for (int i = 0; i < changed; ++i) {
      ProfileEdit p = f.store->change(profile_id((k++ * 997) % n));
      p->insert("coins", static_cast<qint64>(zbk::json::i64(*p, "coins") + 1));
      p.commit();
    }
  };
  for (auto _ : state) {
    change_some();
    f.store->tick(2.1);
    for (int m = 0; m < 300; ++m) {
      const int match = ++f.next_match;
      QJsonObject patches;
      for (int i = 0; i < 2; ++i) {
        const QString id = profile_id((match * 31 + i) % n);
        QJsonObject p = *f.store->find(id);
        p.insert("coins", static_cast<qint64>(zbk::json::i64(p, "coins") + (i ? -50 : 50)));
        patches.insert(id, p);
      }
      QJsonObject st = f.store->competitive_state();
      f.store->commit_competitive(patches, st,
                                  QJsonObject{{"id", QStringLiteral("pickup-%1").arg(match)}, {"kind", "match"}});
    }
    f.store->publish();
    f.store->drain_writer();
    change_some();
    QElapsedTimer t;
    t.start();
    f.store->pickup(f.clock.monotonic_ms() + 6);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    max_ms = std::max(max_ms, ms);
    state.SetIterationTime(ms / 1000.0);
    state.PauseTiming();
    f.store->wait_idle();
    if (f.store->pending_journal_count() > 64) f.store->save_now();
    state.ResumeTiming();
  }
  state.counters["max_ms"] = max_ms;
}

// A match's journal while `range(0)` matches run: the state key of every running match rides
// in it, with one entry more than the journal before. Whole: serialised as it stands;
// sharing: as the writer does, copying the entries it wrote for the journal before.
QJsonObject running_match(int i) {
  return QJsonObject{{"players", QJsonArray{QStringLiteral("P%1a").arg(i), QStringLiteral("P%1b").arg(i),
                                            QStringLiteral("P%1c").arg(i), QStringLiteral("P%1d").arg(i)}},
                     {"entry", 100},
                     {"ranked", true},
                     {"season_id", "S2944fb5f3f"},
                     {"started_at", 1.7e12 + i}};
}

template <bool Sharing>
void BM_JournalWithRunningMatches(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QJsonObject active;
  for (int i = 0; i < n; ++i) active.insert(QStringLiteral("M%1").arg(i, 32, 16, QLatin1Char('0')), running_match(i));
  int next = n;
  qint64 bytes = 0;
  for (auto _ : state) {
    active.insert(QStringLiteral("M%1").arg(next, 32, 16, QLatin1Char('0')), running_match(next));
    active.remove(QStringLiteral("M%1").arg(next - n, 32, 16, QLatin1Char('0')));
    ++next;
    const QJsonObject journal{{"version", 4},
                              {"sequence", next},
                              {"set", QJsonObject{{"active_matches", active}}},
                              {"receipt", QJsonObject{{"id", "start-M"}, {"kind", "start"}}}};
    const QByteArray b = Sharing ? zbk::server::StoreWriter::serialise_sharing(journal)
                                 : QJsonDocument(journal).toJson(QJsonDocument::Compact);
    bytes += b.size();
    benchmark::DoNotOptimize(b.constData());
  }
  state.SetBytesProcessed(bytes);
}

}  // namespace


// What a profile of the settlements' shape costs in its typed form, against its JSON form as the
// store keeps it: the typed form read from the JSON and written back (a journal carries the whole
// profile, byte for byte), and one settlement's change (a working copy, its balance and one ledger
// row) made in each form.
enum class ProfileWork { READ_TYPED, WRITE_TYPED, CHANGE_TYPED, CHANGE_JSON };

void BM_ProfileForms(benchmark::State& state) {
  const QJsonObject o = realistic_profile(profile_id(7), 7, 1.8e9);
  const auto work = static_cast<ProfileWork>(state.range(0));
  const zbk::server::Profile typed = zbk::server::Profile::from_json(o);
  static const QString K_COINS = QStringLiteral("coins");
  static const QString K_LEDGER = QStringLiteral("economy_transactions");
  int k = 0;
  for (auto _ : state) {
    const QString tid = QStringLiteral("payout:frame-%1").arg(++k);
    switch (work) {
      case ProfileWork::READ_TYPED:
        benchmark::DoNotOptimize(zbk::server::Profile::from_json(o));
        break;
      case ProfileWork::WRITE_TYPED:
        benchmark::DoNotOptimize(typed.to_json());
        break;
      case ProfileWork::CHANGE_TYPED: {
        zbk::server::Profile copy = typed;
        zbk::server::LedgerRow row;
        row.id = tid;
        row.transaction_id = tid;
        row.player_id = copy.identity.player_id;
        row.before = copy.wallet.coins;
        row.delta = 50;
        copy.wallet.coins = *copy.wallet.coins + 50;
        row.after = copy.wallet.coins;
        copy.coin_ledger->insert(std::move(row));
        benchmark::DoNotOptimize(copy);
        break;
      }
      case ProfileWork::CHANGE_JSON: {
        QJsonObject copy = o;
        const qint64 before = copy.value(K_COINS).toInteger();
        copy.insert(K_COINS, before + 50);
        QJsonObject ledger = copy.take(K_LEDGER).toObject();
        ledger.insert(tid, QJsonObject{{"transaction_id", tid},
                                       {"player_id", copy.value("player_id")},
                                       {"before", before},
                                       {"delta", 50},
                                       {"after", before + 50}});
        copy.insert(K_LEDGER, ledger);
        benchmark::DoNotOptimize(copy);
        break;
      }
    }
  }
}

int main(int argc, char** argv) {
  using zbk::bench::list_arg;
  zbk::bench::allocate_as_the_server();
  QCoreApplication app(argc, argv);
  const std::vector<int> profiles = list_arg(&argc, argv, "profiles", {1000, 10000, 50000});
  const std::vector<int> settled = list_arg(&argc, argv, "settled", {0, 100000});
  auto* save = benchmark::RegisterBenchmark("BM_FramePeriodicSaveTenChanged", BM_FramePeriodicSaveTenChanged);
  auto* batch = benchmark::RegisterBenchmark("BM_FrameFiveHundredSettlements", BM_FrameFiveHundredSettlements);
  auto* one = benchmark::RegisterBenchmark("BM_FrameCommitWithHistory", BM_FrameCommitWithHistory);
  auto* sync_save = benchmark::RegisterBenchmark("BM_SaveNowTenChanged", BM_SaveNowTenChanged);
  auto* sync_commit = benchmark::RegisterBenchmark("BM_CommitCompetitiveMatch", BM_CommitCompetitiveMatch);
  auto* load = benchmark::RegisterBenchmark("BM_StartupLoad", BM_StartupLoad);
  auto* writer_save = benchmark::RegisterBenchmark("BM_WriterSaveChanged", BM_WriterSaveChanged);
  for (int n : profiles) {
    save->Arg(n);
    for (int changed : {10, 1000}) writer_save->Args({n, changed});
    sync_save->Arg(n);
    sync_commit->Arg(n);
    load->Arg(n);
  }
  // The settlement curves grow with the history at the smallest profile count.
  for (int s : settled) {
    batch->Args({profiles.front(), s});
    one->Args({profiles.front(), s});
  }
  for (auto* b : {save, batch, one, sync_save, sync_commit}) b->Unit(benchmark::kMillisecond)->UseRealTime();
  batch->Iterations(5);
  writer_save->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
  load->Unit(benchmark::kMillisecond)->Iterations(3);
  auto* pickup = benchmark::RegisterBenchmark("BM_FramePickupAfterSave", BM_FramePickupAfterSave);
  for (int n : profiles)
    for (int changed : {1000, 20000}) pickup->Args({n, changed});
  pickup->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
  auto* whole = benchmark::RegisterBenchmark("BM_JournalWithRunningMatchesWhole", BM_JournalWithRunningMatches<false>);
  auto* sharing =
      benchmark::RegisterBenchmark("BM_JournalWithRunningMatchesSharing", BM_JournalWithRunningMatches<true>);
  for (auto* b : {whole, sharing}) b->Arg(100)->Arg(2500)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ProfileForms", BM_ProfileForms)
      ->ArgName("work")
      ->DenseRange(0, static_cast<int>(ProfileWork::CHANGE_JSON))
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

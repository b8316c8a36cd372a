// Live ops at a growing number of profiles with 10 campaign events running
// (5 competitive, 5 community; each profile takes part in 3). One iteration of
// the lifecycle benchmarks is one frame of the module as the server runs it:
// a step of the closing pass, cut once its share of the frame is spent, or
// (between passes) the index kept up with the store, and then its keys of
// profiles kept up, as the server's frame has them. While the events run a
// pass follows another; at their end one pass ranks and freezes all 10 and
// pays every participant. `max_frame_ms` is the worst frame (`max_frame_cpu_ms`
// the frame thread's own time in its worst one), `frames_over_2ms` how many
// frames took 2 ms or more, `passes` the passes finished. Then one ranking view.
//
//   zbk_bench_liveops [--profiles=10000,50000] [benchmark flags]
#include "server/meta/liveops/server_liveops.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/compose/game_server.h"
#include "server/hub/admin_sync.h"
#include "server/meta/clubs/server_clubs.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/liveops/liveops_lifecycle.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/store/server_store.h"
#include "support/bench_args.h"
#include "support/bench_peer.h"

using zbk::ManualClock;
using zbk::server::AdminSync;
using zbk::server::LiveOpsLifecycle;
using zbk::server::ServerLiveOps;
using zbk::server::ServerStore;
using zbk::server::ServerWeekly;

namespace {

constexpr double T0 = 1767225600.0;
constexpr int EVENTS = 10;
constexpr double FRAME_S = 0.017;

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
    // Deferred writes, as on the game server: a commit is queued, not waited for.
    ServerStore::Options options;
    options.deferred = true;
    store = std::make_unique<ServerStore>(dir.path(), &clock, options);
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
    // On disk, as on a server up before: the saves during the frames carry only what they change.
    store->save_now();
    store->pickup();
    live = std::make_unique<ServerLiveOps>(store.get(), &admin);
  }
  QTemporaryDir dir;
  ManualClock clock{1000, T0};
  AdminSync admin{&clock};
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<ServerLiveOps> live;
};

// One frame of the module, timed alone; a pass that ends starts the next (`again`) at once.
struct Frames {
  double max_ms = 0;
  double max_cpu_ms = 0;
  int slow = 0;
  int passes = 0;
  int frames = 0;
  static double thread_cpu_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  void frame(ServerLiveOps& live, bool again) {
    if (!live.closing().running() && (again || passes == 0)) live.closing().start();
    const bool was = live.closing().running();
    const double c0 = thread_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    live.frame();
    live.keep_up_keys();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    max_ms = std::max(max_ms, ms);
    max_cpu_ms = std::max(max_cpu_ms, thread_cpu_ms() - c0);
    if (ms >= 2.0) ++slow;
    ++frames;
    if (was && !live.closing().running()) ++passes;
    // The frame's own periodic save, hand-over to the writer and confirmations, not the module's,
    // at the server's pace of frames.
    live.store()->tick(FRAME_S);
    live.store()->publish();
    live.store()->pickup();
  }
  void report(benchmark::State& state) const {
    state.counters["max_frame_ms"] = max_ms;
    // The frame thread's own time in its worst frame: what is left of max_frame_ms is time spent
    // waiting (for a core on a loaded machine, or for a lock the writer's threads hold).
    state.counters["max_frame_cpu_ms"] = max_cpu_ms;
    state.counters["frames_over_2ms"] = slow;
    state.counters["passes"] = passes;
    state.counters["frames"] = frames;
  }
};

void BM_LifecycleTickRunning(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  // The index is built first, as on a server up for a while.
  while (!w.live->closing().index().refresh()) {
  }
  Frames f;
  for (auto _ : state) f.frame(*w.live, true);
  f.report(state);
  state.SetLabel("none ended: passes back to back");
}

void BM_LifecycleTickClosing(benchmark::State& state) {
  auto w = std::make_unique<World>(static_cast<int>(state.range(0)));
  // The index is built while the events run, as on a server up before they end.
  while (!w->live->closing().index().refresh()) {
  }
  w->clock.set_unix(T0 + 7200);
  Frames f;
  for (auto _ : state) f.frame(*w->live, false);
  f.report(state);
  state.SetLabel("all 10 ended: one closing, frame by frame");
}

void BM_CampaignRanking(benchmark::State& state) {
  World w(static_cast<int>(state.range(0)));
  const QJsonObject viewer = *w.store->find(QStringLiteral("P00000000"));
  for (auto _ : state) benchmark::DoNotOptimize(w.live->campaign_ranking(QStringLiteral("cup0"), viewer));
}

// A started server of `n` profiles, and beside it `n / 10` clubs over the same store.
struct Boards {
  explicit Boards(int n) {
    server.set_log_to_stdout(false);
    server.set_listener_factory(
        [](const zbk::server::TransportLimits&) { return std::make_unique<zbk::bench::BenchListener>(); });
    ok = server.start(1, dir.path()) == zbk::server::StartResult::OK;
    if (!ok) return;
    ServerStore& store = server.store();
    const QString season = server.competitive()->season().value("id").toString();
    const int week = ServerWeekly::week_of(T0, server.weekly().offset());
    static const char* countries[] = {"PT", "BR", "AO", "MZ", "CV"};
    for (int k = 0; k < n; ++k) {
      QJsonArray friends;
      for (int j = 1; j <= 5; ++j) friends.append(id(static_cast<int>((k + j * 977LL) % n)));
      store.put_profile(
          id(k),
          QJsonObject{{"player_id", id(k)},
                      {"nickname", QStringLiteral("Jogador %1").arg(k % 20000)},
                      {"country", countries[k % 5]},
                      {"coins", 1000},
                      {"avatar", k % 12},
                      {"stats", QJsonObject{{"matches", 20 + k % 50}}},
                      {"friends", friends},
                      {"weekly", QJsonObject{{"week", week}, {"earnings", 1 + (k * 7919LL) % 5000}}},
                      {"competitive", QJsonObject{{"seasons", QJsonObject{{season, QJsonObject{
                                                                                       {"rating", 800 + k % 1500},
                                                                                       {"matches", 20},
                                                                                       {"wins", k % 20},
                                                                                   }}}}}}});
    }
    server.competitive()->invalidate();
    QJsonObject all;
    for (int c = 0; c < n / 10; ++c) {
      QJsonArray members;
      for (int m = 0; m < 10; ++m) members.append(id(c * 10 + m));
      all.insert(code(c), QJsonObject{{"name", QStringLiteral("Clube %1").arg(c)},
                                      {"owner", id(c * 10)},
                                      {"members", members},
                                      {"created_at", T0},
                                      {"public", true}});
    }
    QFile f(clubs_dir.filePath(zbk::server::ServerClubs::FILE_NAME));
    ok = f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(all).toJson(QJsonDocument::Compact)) > 0;
    f.close();
    clubs = std::make_unique<zbk::server::ServerClubs>(clubs_dir.path(), &clock);
    clubs->weekly_of = [week](const QJsonObject& p) { return ServerWeekly::earnings(p, week); };
    clubs->watch(
        &store.feed(), [week] { return week; },
        [](const QJsonObject& p) {
          const auto [w, earned] = ServerWeekly::record_of(p);
          return zbk::server::ServerClubs::Earned{w, earned};
        });
    profiles = [&store](const QString& pid) { return store.find(pid); };
    // Seeded after the start filed the boards: a running server takes those in over its frames.
    for (int f = 0; f <= n / 128; ++f) server.weekly().tick(FRAME_S);
  }
  static QString id(int k) { return QStringLiteral("P%1").arg(k, 8, 10, QLatin1Char('0')); }
  static QString code(int c) { return QStringLiteral("C%1").arg(c, 5, 10, QLatin1Char('0')); }

  QTemporaryDir dir;
  QTemporaryDir clubs_dir;
  ManualClock clock{1000, T0};
  zbk::server::GameServer server{&clock};
  bool ok = false;
  std::unique_ptr<zbk::server::ServerClubs> clubs;
  zbk::server::ServerClubs::Profiles profiles;
};

// One world per size, shared by the four board benchmarks.
Boards* boards(benchmark::State& state) {
  return zbk::bench::sized_world<Boards>(state, "the boards' server did not start");
}

// A results stream between requests: one earner's week moves, so a request also pays for
// taking what changed since the last.
void BM_WeeklyBoardRequest(benchmark::State& state) {
  Boards* b = boards(state);
  if (!b) return;
  const QString viewer = Boards::id(12345 % static_cast<int>(state.range(0)));
  int k = 0;
  for (auto _ : state) {
    b->server.weekly().record(Boards::id(k++ % static_cast<int>(state.range(0))), 10, {viewer}, T0);
    benchmark::DoNotOptimize(b->server.weekly().board(viewer, QStringLiteral("global"), T0));
  }
  state.SetLabel("global scope, one result recorded before each request");
}

void BM_LeaderboardRequest(benchmark::State& state) {
  Boards* b = boards(state);
  if (!b) return;
  const QString viewer = Boards::id(12345 % static_cast<int>(state.range(0)));
  zbk::server::CompetitiveSystem* cs = b->server.competitive();
  // The world was seeded after the boards were filed: a running server takes those changes in over
  // its frames before anyone asks.
  cs->rebuild();
  for (auto _ : state) benchmark::DoNotOptimize(cs->leaderboard(viewer, QStringLiteral("global"), QString(), 0));
  state.SetLabel("global scope, first page");
}

void BM_ClubListRequest(benchmark::State& state) {
  Boards* b = boards(state);
  if (!b) return;
  const QString viewer = Boards::id(1);
  const QJsonObject m{{"action", "list"}};
  int k = 0;
  for (auto _ : state) {
    b->server.weekly().record(Boards::id(k++ % static_cast<int>(state.range(0))), 10, {viewer}, T0);
    benchmark::DoNotOptimize(b->clubs->request(viewer, m, b->profiles));
  }
  state.SetLabel("one result recorded before each request");
  state.counters["clubs"] = static_cast<double>(state.range(0) / 10);
}

void BM_ClubBoardRequest(benchmark::State& state) {
  Boards* b = boards(state);
  if (!b) return;
  const QString viewer = Boards::id(1);
  const QJsonObject m{{"action", "detail"}, {"code", Boards::code(42)}};
  int k = 0;
  for (auto _ : state) {
    b->server.weekly().record(Boards::id(k++ % static_cast<int>(state.range(0))), 10, {viewer}, T0);
    benchmark::DoNotOptimize(b->clubs->request(viewer, m, b->profiles));
  }
  state.SetLabel("one result recorded before each request");
  state.counters["clubs"] = static_cast<double>(state.range(0) / 10);
}

// A request that changes a club (a player leaves a public club, then joins it again), with the
// whole-file write handed over at once (on the server it goes to the store's writer): what the
// frame spends on the change, the file's bytes and the reply.
void BM_ClubChangeRequest(benchmark::State& state) {
  Boards* b = boards(state);
  if (!b) return;
  const auto write = b->clubs->write;
  // The file's parts are joined by the store's writer, off the frame.
  b->clubs->write = [](const QString&, const zbk::server::ServerClubs::FileBytes&,
                       zbk::server::ServerClubs::Written done) { done(true); };
  const QString player = Boards::id(427);
  const QJsonObject leave{{"action", "leave"}};
  const QJsonObject join{{"action", "join"}, {"code", Boards::code(42)}};
  bool in = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(b->clubs->request(player, in ? leave : join, b->profiles));
    in = !in;
  }
  if (!in) b->clubs->request(player, join, b->profiles);
  b->clubs->write = write;
  state.SetLabel("leave and join in turn");
  state.counters["clubs"] = static_cast<double>(state.range(0) / 10);
}

// A server across the end of its week (or a change of the league thresholds): frame by frame,
// each with two results recorded and one request of the five kinds in turn (global and league
// board, club list, club detail, country board), with the weekly module's and the clubs' own
// share of the frame. `max_frame_ms` is the worst frame (`max_frame_cpu_ms` the frame thread's
// own time in its worst one), `turn_frame_ms` the worst of the frames from the turn on.
struct Turn : Boards {
  explicit Turn(int n) : Boards(n) {
    if (!ok) return;
    clubs->set_hub(&server);
    clubs->weekly_of = [this](const QJsonObject& p) { return server.weekly().earnings_now(p); };
    clubs->watch(
        &server.store().feed(), [this] { return server.weekly().week_of(server.admin_now()); },
        [](const QJsonObject& p) {
          const auto [w, earned] = ServerWeekly::record_of(p);
          return zbk::server::ServerClubs::Earned{w, earned};
        });
    clubs->file_totals(profiles);
    // Asked for before the frames, as on a server up for a while.
    for (const char* scope : {"global", "league", "country"})
      server.weekly().board(id(12345 % n), QString::fromLatin1(scope), server.admin_now());
  }
};

template <bool RULES>
void turn_frames(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Turn t(n);
  if (!t.ok) {
    state.SkipWithError("the boards' server did not start");
    return;
  }
  ServerWeekly& weekly = t.server.weekly();
  const double end = static_cast<double>(weekly.week_end_unix(T0));
  // A second before the week ends; the turn comes some 60 frames in.
  double now = RULES ? T0 : end - 1.0;
  t.clock.set_unix(now);
  const QString viewer = Boards::id(12345 % n);
  const QJsonObject list{{"action", "list"}};
  const QJsonObject detail{{"action", "detail"}, {"code", Boards::code(42)}};
  double max_ms = 0;
  double max_cpu_ms = 0;
  double turn_ms = 0;
  int frame = 0;
  bool turned = false;
  for (auto _ : state) {
    now += FRAME_S;
    t.clock.set_unix(now);
    if (RULES && frame == 60)
      t.server.competitive()->rules().merge(
          QJsonObject{{"league_thresholds", QJsonArray{QJsonObject{{"name", "Todos"}, {"min", 0}}}}});
    turned = turned || (RULES ? frame >= 60 : now > end);
    const double c0 = Frames::thread_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 2; ++r)
      weekly.record(Boards::id((frame * 2 + r) * 7919 % n), 1000, {viewer}, t.server.admin_now());
    switch (frame % 5) {
      case 0:
        benchmark::DoNotOptimize(weekly.board(viewer, QStringLiteral("global"), t.server.admin_now()));
        break;
      case 1:
        benchmark::DoNotOptimize(weekly.board(viewer, QStringLiteral("league"), t.server.admin_now()));
        break;
      case 2:
        benchmark::DoNotOptimize(t.clubs->request(viewer, list, t.profiles));
        break;
      case 3:
        benchmark::DoNotOptimize(t.clubs->request(viewer, detail, t.profiles));
        break;
      default:
        benchmark::DoNotOptimize(weekly.board(viewer, QStringLiteral("country"), t.server.admin_now()));
    }
    weekly.tick(FRAME_S);
    t.clubs->tick(FRAME_S);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    max_ms = std::max(max_ms, ms);
    max_cpu_ms = std::max(max_cpu_ms, Frames::thread_cpu_ms() - c0);
    if (turned) turn_ms = std::max(turn_ms, ms);
    ++frame;
  }
  state.counters["max_frame_ms"] = max_ms;
  state.counters["max_frame_cpu_ms"] = max_cpu_ms;
  state.counters["turn_frame_ms"] = turn_ms;
  state.counters["frames"] = frame;
  // Earners still to be placed in their league at the end: 0 once the walk is done.
  state.counters["leagues_behind"] = static_cast<double>(weekly.leagues_behind());
  state.SetLabel(RULES ? "league thresholds changed at frame 60, requests every frame"
                       : "the week ends about frame 60, requests every frame");
}

void BM_WeekTurnFrames(benchmark::State& state) {
  turn_frames<false>(state);
}

void BM_LeagueRulesFrames(benchmark::State& state) {
  turn_frames<true>(state);
}

}  // namespace

int main(int argc, char** argv) {
  using zbk::bench::list_arg;
  zbk::bench::allocate_as_the_server();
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
  using Board = void (*)(benchmark::State&);
  const std::pair<const char*, Board> board_benches[] = {{"BM_WeeklyBoardRequest", BM_WeeklyBoardRequest},
                                                         {"BM_LeaderboardRequest", BM_LeaderboardRequest},
                                                         {"BM_ClubListRequest", BM_ClubListRequest},
                                                         {"BM_ClubBoardRequest", BM_ClubBoardRequest},
                                                         {"BM_ClubChangeRequest", BM_ClubChangeRequest}};
  for (const auto& [name, fn] : board_benches) {
    auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMicrosecond);
    for (int n : profiles) b->Arg(n);
  }
  for (auto* b : {benchmark::RegisterBenchmark("BM_WeekTurnFrames", BM_WeekTurnFrames),
                  benchmark::RegisterBenchmark("BM_LeagueRulesFrames", BM_LeagueRulesFrames)}) {
    b->Unit(benchmark::kMillisecond)->Iterations(600);
    for (int n : profiles) b->Arg(n);
  }
  // Enough frames for the whole closing at 50,000 profiles, and the index taking in what it changed.
  closing->Iterations(16000);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zbk::bench::sized_worlds<Boards>().clear();
  return 0;
}

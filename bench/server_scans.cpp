// What the server's requests and timers cost while they read every profile,
// on a started server of a growing number of profiles with plausible data:
// launch records (codes, referrers, a used gift code), installations, friends,
// linked social accounts for a third, held rewards for one in fifty, season
// records, weekly earnings, 40 bots and 5 test accounts. One iteration is one
// request, one timer's run or one admin command, as the frame runs it.
//
//   zbk_bench_server_scans [--profiles=10000,50000] [benchmark flags]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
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
#include "server/compose/admin_inbox.h"
#include "server/compose/game_server.h"
#include "server/hub/admin_sync.h"
#include "server/meta/bots/server_ai_fill.h"
#include "server/meta/bots/server_fleet.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/launch/server_launch.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/store/server_store.h"
#include "server/store/social_ticket.h"
#include "support/bench_args.h"
#include "support/bench_peer.h"

using zbk::ManualClock;
using zbk::server::ServerLaunch;
using zbk::server::ServerStore;
using zbk::server::ServerWeekly;

namespace {

constexpr double T0 = 1767225600.0;
constexpr int BOTS = 40;
constexpr int TESTERS = 5;

QString id(int k) {
  return QStringLiteral("P%1").arg(k, 8, 10, QLatin1Char('0'));
}
QString referral_code(int k) {
  return QStringLiteral("P%1").arg(k, 12, 16, QLatin1Char('0')).toUpper();
}

struct World {
  explicit World(int n) : n(n) {
    server.set_log_to_stdout(false);
    server.set_listener_factory(
        [](const zbk::server::TransportLimits&) { return std::make_unique<zbk::bench::BenchListener>(); });
    ok = server.start(1, dir.path()) == zbk::server::StartResult::OK;
    if (!ok) return;
    ServerStore& store = server.store();
    const QJsonObject bundle{{"id", "pack"},
                             {"kind", "BUNDLE"},
                             {"start_at", T0 - 86400},
                             {"end_at", T0 + 30 * 86400},
                             {"bundle", QJsonObject{{"price", QJsonObject{{"amount", 5000000}, {"currency", "COINS"}}},
                                                    {"limit", 1},
                                                    {"total_limit", 500},
                                                    {"coins", 100}}}};
    const QJsonObject cup{{"id", "cup"},
                          {"event_type", "COMPETITIVE"},
                          {"start_at", T0 - 86400},
                          {"end_at", T0 + 30 * 86400},
                          {"score_source", "CAPTURES"},
                          {"competition", QJsonObject{{"tie_break", "PLAYER_ID"}}}};
    season = server.competitive()->season().value("id").toString();
    week = ServerWeekly::week_of(T0, server.weekly().offset());
    // A whole default profile, as a sign-up makes it, for the keys every profile carries.
    const QJsonObject base = store.create_profile("template", "Modelo", 0, "PT");
    store.remove_profile(base.value("player_id").toString());
    static const char* countries[] = {"PT", "BR", "AO", "MZ", "CV"};
    for (int k = 0; k < n; ++k) {
      QJsonObject p = base;
      const bool bot = k >= n - BOTS;
      const bool tester = !bot && k >= n - BOTS - TESTERS;
      QJsonArray friends;
      for (int j = 1; j <= 5; ++j) friends.append(id(static_cast<int>((k + j * 977LL) % n)));
      QJsonObject launch{{"first_seen_at", T0 - 2 * 86400},
                         {"activity_days", QJsonArray{"2025-12-30", "2025-12-31"}},
                         {"completed_matches", k % 12},
                         {"matches_by_day", QJsonObject{{"2025-12-31", k % 12}}},
                         {"source", "unknown"},
                         {"seen_matches", QJsonObject()},
                         {"opponents", QJsonObject()},
                         {"reward_transactions", QJsonObject()},
                         {"badges", QJsonArray()},
                         {"fraud_risk_score", 0},
                         {"review_status", "CLEAR"},
                         {"referral_code", referral_code(k)},
                         {"app_version", "0.5.0"}};
      // One in four came through a friend's code, four invitees to each inviter.
      if (k % 4 == 1 && k >= 4) {
        launch.insert("referrer_id", id(k / 4));
        launch.insert("source", "player_referral");
        launch.insert("referred_at", T0 - 86400);
        if (k % 8 == 1) launch.insert("qualified_at", T0 - 3600);
      }
      if (k == 7) launch.insert("gift_codes", QJsonObject{{"G1", T0 - 100}});
      p.insert("player_id", id(k));
      p.insert("nickname", bot ? QStringLiteral("Bot %1").arg(k) : QStringLiteral("Jogador %1").arg(k));
      p.insert("country", countries[k % 5]);
      p.insert("avatar", k % 12);
      p.insert("coins", 1000);
      // Two accounts on one phone now and then.
      p.insert("install_id", QStringLiteral("inst-%1").arg(k % 25 == 0 && k > 0 ? k - 1 : k));
      p.insert("last_seen", static_cast<qint64>(T0) - (k % 48) * 3600);
      p.insert("friends", friends);
      if (k % 4 == 0) p.insert("friend_requests", QJsonArray{id((k + 13) % n)});
      if (k % 3 == 0) p.insert("social_accounts", QJsonObject{{"google", QStringLiteral("g-%1").arg(k)}});
      if (k % 50 == 0)
        p.insert("reward_inbox",
                 QJsonObject{{"gift:x", QJsonObject{{"expires_at", T0 + 30 * 86400}, {"coins", 10}, {"gems", 0}}}});
      p.insert("launch", launch);
      p.insert("weekly", QJsonObject{{"week", week}, {"earnings", k % 2 ? 0 : 1 + (k * 7919LL) % 5000}});
      if (k % 5 != 0)
        p.insert("competitive", QJsonObject{{"seasons", QJsonObject{{season, QJsonObject{{"rating", 800 + k % 1500},
                                                                                         {"matches", 20},
                                                                                         {"wins", k % 20}}}}}});
      if (k % 7 == 0)
        p.insert("liveops", QJsonObject{{"cup", QJsonObject{{"value", 1 + k % 300}, {"points_at", T0 - k}}}});
      if (bot) p.insert("ai_bot", true), p.insert("ai_last_used", static_cast<qint64>(T0) - k);
      if (tester) p.insert("test_account", true);
      store.put_profile(id(k), p);
    }
    // Started again on what it saved, as a server comes up on its folder: what it files at a
    // start is filed then.
    server.stop();
    ok = server.start(1, dir.path()) == zbk::server::StartResult::OK;
    if (!ok) return;
    server.competitive()->invalidate();
    // The back end's reply, as the admin link brings it after a start.
    ok = server.admin().apply(QJsonObject{
        {"config", QJsonObject{{"version", "b"}, {"values", QJsonObject()}}},
        {"items", QJsonArray()},
        {"liveops", QJsonArray{bundle, cup}},
        {"testers", QJsonArray()},
        {"launch",
         QJsonObject{{"version", 1},
                     {"values", QJsonObject{{"launch.player_referrals_enabled", true}}},
                     {"gift_codes",
                      QJsonArray{QJsonObject{{"id", "G1"}, {"code", "PRESENTE"}, {"coins", 50}, {"max_uses", 1}}}}}}});
  }
  QJsonObject profile(int k) { return *server.store().find(id(k)); }

  int n;
  QTemporaryDir dir;
  ManualClock clock{1000, T0};
  zbk::server::GameServer server{&clock};
  bool ok = false;
  QString season;
  int week = 0;
};

// One world per size, shared by every benchmark (they leave it as they found it, or nearly).
World* world(benchmark::State& state) {
  return zbk::bench::sized_world<World>(state, "the server did not start");
}

// Runs `fn` once outside the timed part and reports how long it took: an index filed at its first
// question pays its one walk there.
template <typename Fn>
void first_call(benchmark::State& state, Fn fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  state.counters["first_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The frame's hand-over to the writer and its confirmations, outside the timed part.
void settle(World& w) {
  w.server.store().publish();
  w.server.store().pickup();
}

// ---------------------------------------------------------------- launch

// A code nobody has: the request looks for its owner among all profiles.
void BM_LaunchCodeRequest(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  const QJsonObject p = w->profile(2);
  for (auto _ : state) {
    QJsonObject copy = p;
    benchmark::DoNotOptimize(w->server.launch().attribute(copy, "PZZZZ0000"));
  }
  state.SetLabel("per request: an unknown code");
}

// A four-seat online match settled: each counted seat asks whether another account shares its phone.
void BM_LaunchMatchCompleted(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  int m = 0;
  for (auto _ : state) {
    ServerLaunch::Finished f;
    f.id = QStringLiteral("bench-match-%1").arg(m);
    f.mode = "online";
    f.created_unix = T0 - 600;
    f.entry = 100;
    for (int s = 0; s < 4; ++s) f.seats.push_back({id((m * 4 + s) % (w->n - BOTS - TESTERS)), false, s == 0 ? 300 : 0});
    ++m;
    w->server.launch().completed(f);
    state.PauseTiming();
    settle(*w);
    state.ResumeTiming();
  }
  state.SetLabel("per settled match: four seats");
}

void BM_LaunchReferralStatus(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  const QJsonObject p = w->profile(100);
  for (auto _ : state) {
    QJsonObject copy = p;
    benchmark::DoNotOptimize(w->server.launch().referral_status(copy));
  }
  state.SetLabel("per request: an inviter of four");
}

// A code with one use, already used: its uses are counted before the refusal.
void BM_LaunchGiftCode(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  const QJsonObject p = w->profile(2);
  for (auto _ : state) {
    QJsonObject copy = p;
    benchmark::DoNotOptimize(w->server.launch().gift_code(copy, "PRESENTE"));
  }
  state.SetLabel("per request: a code used up");
}

// What the admin link posts every 15 s, made at once: the snapshot and its text.
void BM_LaunchSnapshotPost(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  for (auto _ : state) benchmark::DoNotOptimize(zbk::json::compact(w->server.launch().snapshot()));
  state.SetLabel("the whole text in one frame");
}

// The same text made a slice a frame, as the admin link asks for it: one iteration is one frame.
void BM_LaunchSnapshotPostFrame(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  QByteArray text;
  double max_ms = 0;
  int posts = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    posts += w->server.launch().snapshot_step(&text, ServerLaunch::POST_STEP_NS);
    max_ms = std::max(max_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["max_frame_ms"] = max_ms;
  state.counters["frames_per_post"] = posts > 0 ? static_cast<double>(state.iterations()) / posts : 0.0;
  state.SetLabel("every 15 s with an admin link, a slice a frame");
}

// ---------------------------------------------------------------- live ops

// A bundle never sold yet, too dear for the buyer: the sales are counted over the profiles first.
void BM_LiveOpsBundleRequest(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  zbk::server::ServerLiveOps* live = w->server.liveops();
  QJsonObject answer;
  for (auto _ : state) live->buy_bundle(id(3), "pack", [&](const QJsonObject& r) { answer = r; });
  state.SetLabel(QStringLiteral("per request: refused (%1)").arg(answer.value("code").toString()).toStdString());
}

// The held rewards' expiry, run every 60 s; none is due.
void BM_LiveOpsInboxExpiry(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  zbk::server::ServerLiveOps* live = w->server.liveops();
  for (auto _ : state) {
    state.PauseTiming();
    // The monotonic clock paces it; the calendar stays, so no reward comes due.
    w->clock.advance_ms(zbk::server::ServerLiveOps::INBOX_PACE_MS);
    w->clock.set_unix(T0);
    state.ResumeTiming();
    live->_tick_inbox();
  }
  state.SetLabel("every 60 s: one profile in 50 holds a reward");
}

// A live-ops ranking of an event ranked by player id on equal points.
void BM_LiveOpsRankingById(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  const QJsonObject viewer = w->profile(0);
  for (auto _ : state) benchmark::DoNotOptimize(w->server.liveops()->campaign_ranking("cup", viewer));
  state.SetLabel("per request: one in seven takes part");
}

// ---------------------------------------------------------------- bots, guests, deletion

// A queue waiting for a bot: one free bot picked from a full pool.
void BM_AiFillPickBot(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  for (auto _ : state) benchmark::DoNotOptimize(w->server.ai_fill()->_free_bots(1));
  state.SetLabel("per bot joining a queue");
}

void BM_AiFillNewBot(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  QStringList made;
  for (auto _ : state) made.append(w->server.ai_fill()->_new_bot());
  for (const QString& bot : made) w->server.store().remove_profile(bot);
  state.SetLabel("per bot made while the pool is short");
}

void BM_FleetTestAccounts(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  for (auto _ : state) benchmark::DoNotOptimize(w->server.fleet()->accounts());
  state.SetLabel("at start");
}

// Nobody has been away three days: the sweep looks at everyone and expires none.
void BM_SweepInactiveGuests(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  first_call(state, [&] { w->server.sweep_inactive_guests(static_cast<qint64>(T0)); });
  for (auto _ : state) benchmark::DoNotOptimize(w->server.sweep_inactive_guests(static_cast<qint64>(T0)));
  state.SetLabel("every hour");
}

// A player deleting its account: its traces are looked for in every friend list. The one save
// for it goes through the writer and is heard outside the timed part.
void BM_DeleteAccount(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  int k = 0;
  first_call(state, [&] {
    w->server.delete_player_then(id(10 + 2 * k++), [](const QJsonObject&) {});
    settle(*w);
    w->server.store().wait_idle();
    settle(*w);
  });
  for (auto _ : state) {
    w->server.delete_player_then(id(10 + 2 * k++), [](const QJsonObject&) {});
    state.PauseTiming();
    settle(*w);
    w->server.store().wait_idle();
    settle(*w);
    state.ResumeTiming();
  }
  state.SetLabel("per request: friends and requests looked for");
}

// The save a deletion asks for, alone: what of the deletion's cost is the save's, not a search's.
void BM_SaveForDeletion(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  const auto save = [&] {
    zbk::server::ProfileEdit e = w->server.store().change(id(11));
    e->insert("bench_touch", e->value("bench_touch").toInt() + 1);
    e.commit();
    w->server.store().save_then([](bool) {});
  };
  first_call(state, [&] {
    save();
    settle(*w);
    w->server.store().wait_idle();
    settle(*w);
  });
  for (auto _ : state) {
    zbk::server::ProfileEdit e = w->server.store().change(id(11));
    e->insert("bench_touch", e->value("bench_touch").toInt() + 1);
    e.commit();
    w->server.store().save_then([](bool) {});
    state.PauseTiming();
    settle(*w);
    w->server.store().wait_idle();
    settle(*w);
    state.ResumeTiming();
  }
  state.SetLabel("one profile changed, then the save through the writer");
}

// A sign-in with a social account: the account holding that identity is looked for.
void BM_SocialSignIn(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  const int last = (w->n - BOTS - TESTERS - 1) / 3 * 3;
  zbk::server::SocialTicketClaim claim;
  claim.provider = "google";
  claim.identity = QStringLiteral("g-%1").arg(last);
  claim.name = "Jogador";
  for (auto _ : state) benchmark::DoNotOptimize(w->server.store().social_account(id(1), claim));
  state.SetLabel("per sign-in: the identity's account last in the store");
}

// ---------------------------------------------------------------- competitive and weekly

// The frame thread's own time: what a frame's wall time has beyond it is waiting (for a core on a
// loaded machine, or for a lock the writer's threads hold).
double thread_cpu_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The housekeeping's snapshot every 2 s, once a settlement moved one rating: one iteration is that
// frame's competitive part (the boards kept up, the snapshot made).
void BM_CompetitiveAdminSnapshot(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  zbk::server::CompetitiveSystem* cs = w->server.competitive();
  cs->leaderboard(id(0), "global");
  // The walk the world's start asked for is shown by BM_CompetitiveFullRebuild.
  while (cs->sweeping()) cs->keep_up();
  int k = 1;
  double max_ms = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    zbk::server::ProfileEdit p = w->server.store().change(id(k));
    zbk::json::set_path(*p, {"competitive", "seasons", w->season, "rating"}, 900.0 + (k * 37) % 1400);
    p.commit();
    cs->invalidate_player(id(k));
    // Only players of the season: every fifth has no record.
    k = (k + 1) % w->n;
    if (k % 5 == 0) ++k;
    cs->keep_up();
    benchmark::DoNotOptimize(cs->admin_snapshot());
    max_ms = std::max(max_ms, ms_since(t0));
  }
  state.counters["max_frame_ms"] = max_ms;
  state.SetLabel("every 2 s while ranked matches settle");
}

// The boards walked again from every profile after an invalidation (a lost commit, new rules, an
// empty server): one iteration is one frame, which keeps the boards up and reads a page.
void BM_CompetitiveFullRebuild(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  zbk::server::CompetitiveSystem* cs = w->server.competitive();
  double max_ms = 0;
  int walks = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!cs->sweeping()) {
      cs->invalidate();
      ++walks;
    }
    cs->keep_up();
    benchmark::DoNotOptimize(cs->leaderboard(id(0), "global"));
    max_ms = std::max(max_ms, ms_since(t0));
  }
  state.counters["max_frame_ms"] = max_ms;
  state.counters["frames_per_walk"] = walks > 0 ? static_cast<double>(state.iterations()) / walks : 0.0;
  state.SetLabel("after a lost commit, new rules or an empty server, a slice a frame");
}

// The same walk done at once, as a start does it before the server listens.
void BM_CompetitiveRebuildAll(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  zbk::server::CompetitiveSystem* cs = w->server.competitive();
  for (auto _ : state) cs->rebuild_all();
  state.counters["rows"] = cs->world_size();
  state.SetLabel("at start, before the server listens");
}

// The weekly prizes: hourly, acting once a week. One iteration is the frame that pays a week
// with half the players among its earners (ties among them), as the hourly run meets it: the
// week's results were recorded, taken in and saved by the frames before.
void BM_WeeklyPayout(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  ServerWeekly& weekly = w->server.weekly();
  const int n = static_cast<int>(state.range(0));
  int k = 1;  // the week paid is the k-th after the seeded one's start
  int winners = 0;
  double max_ms = 0;
  // The store's save the payout queues is timed apart: once the changes beside profiles.json
  // outgrow it, whichever save comes next (this one or the periodic one) rewrites it whole.
  double save_ms = 0;
  double max_save_ms = 0;
  double max_own_ms = 0;
  const auto save = weekly.save;
  weekly.save = [&](std::function<void(bool)> done) {
    const auto t0 = std::chrono::steady_clock::now();
    save(std::move(done));
    save_ms = ms_since(t0);
  };
  for (auto _ : state) {
    state.PauseTiming();
    for (int j = 0; j < n; j += 2)
      weekly.record(id(j), 1 + (j * 7919LL + k) % 5000, {id(j + 1)}, T0 + 7 * 86400.0 * (k - 1));
    // The frames that took them in.
    for (int t = 0; t < n / 100 + 10; ++t) weekly.tick(0);
    w->server.store().save_then({});
    settle(*w);
    w->server.store().wait_idle();
    settle(*w);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    save_ms = 0;
    weekly.pay_last_week(T0 + 7 * 86400.0 * k++, [&winners](const QJsonArray& paid) { winners = paid.size(); });
    const double frame_ms = ms_since(t0);
    max_ms = std::max(max_ms, frame_ms);
    max_save_ms = std::max(max_save_ms, save_ms);
    max_own_ms = std::max(max_own_ms, frame_ms - save_ms);
    state.PauseTiming();
    settle(*w);
    w->server.store().wait_idle();
    settle(*w);
    w->server.store().wait_idle();
    settle(*w);
    state.ResumeTiming();
  }
  state.counters["earners"] = n / 2;
  state.counters["winners"] = winners;
  state.counters["max_frame_ms"] = max_ms;
  state.counters["max_save_ms"] = max_save_ms;
  state.counters["max_payout_ms"] = max_own_ms;
  weekly.save = save;
  state.SetLabel("once a week");
}

// The season's end, at its date or by an operator: every player of the season is given its entry.
// One iteration is the whole end, frame by frame as the server runs them (the server's frame step
// with its clock standing still, and a page read), until the new season's boards have walked every
// profile; `max_frame_ms` is the worst of those frames, the one that began it included, and the
// closing_* counters are those of the frames while its slices were committed.
void BM_CompetitiveSeasonEnd(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  zbk::server::CompetitiveSystem* cs = w->server.competitive();
  ServerStore& store = w->server.store();
  double max_ms = 0;
  double start_ms = 0;
  double max_cpu_ms = 0;
  int frames = 0;
  int over_2ms = 0;
  std::vector<double> closing_ms;
  std::vector<double> closing_cpu_ms;
  // The walk the world's start asked for is shown by BM_CompetitiveFullRebuild.
  do w->server.frame();
  while (cs->sweeping());
  settle(*w);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    bool answered = false;
    cs->rotate_then("Temporada seguinte", 0, 0, w->server.content().items(), QString(), w->server.season_grant(),
                    [&answered](const QJsonObject& r) { answered = zbk::json::boolean(r, "ok"); });
    store.publish();
    start_ms = ms_since(t0);
    max_ms = start_ms;
    do {
      t0 = std::chrono::steady_clock::now();
      const bool was_closing = cs->closing();
      const double c0 = thread_cpu_ms();
      w->server.frame();
      benchmark::DoNotOptimize(cs->leaderboard(id(0), "global"));
      const double ms = ms_since(t0);
      const double cpu = thread_cpu_ms() - c0;
      max_cpu_ms = std::max(max_cpu_ms, cpu);
      max_ms = std::max(max_ms, ms);
      ++frames;
      if (ms >= 2.0) ++over_2ms;
      if (was_closing) {
        closing_ms.push_back(ms);
        closing_cpu_ms.push_back(cpu);
      }
    } while (cs->closing() || cs->sweeping());
    if (!answered) state.SkipWithError("the season did not end");
    state.PauseTiming();
    store.wait_idle();
    settle(*w);
    state.ResumeTiming();
  }
  state.counters["max_frame_ms"] = max_ms;
  state.counters["max_frame_cpu_ms"] = max_cpu_ms;
  state.counters["start_frame_ms"] = start_ms;
  const auto at = [](std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
  };
  state.counters["closing_p50_frame_ms"] = at(closing_ms, 0.5);
  state.counters["closing_p99_frame_ms"] = at(closing_ms, 0.99);
  state.counters["closing_max_frame_ms"] = at(closing_ms, 1.0);
  state.counters["closing_p50_frame_cpu_ms"] = at(closing_cpu_ms, 0.5);
  state.counters["closing_p99_frame_cpu_ms"] = at(closing_cpu_ms, 0.99);
  state.counters["closing_frames"] = static_cast<double>(closing_ms.size());
  state.counters["frames"] = frames;
  state.counters["frames_over_2ms"] = over_2ms;
  state.SetLabel("once a season, or per admin command");
}

// The live-ops module made at a start: its serial counters read from every inventory, its keys filed.
void BM_LiveOpsModuleStart(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        std::make_unique<zbk::server::ServerLiveOps>(&w->server.store(), &w->server.admin(), &w->server));
  state.SetLabel("at start");
}

// The first operator grant after a start gathers every stored grant once.
void BM_AdminFirstGrant(benchmark::State& state) {
  World* w = world(state);
  if (!w) return;
  for (auto _ : state) {
    w->server.inbox().run_admin(QJsonObject{{"action", "grant_coins"},
                                            {"player_id", id(5)},
                                            {"amount", 10},
                                            {"command_id", QString(36, QLatin1Char('a'))}},
                                [](const QJsonObject&) {});
  }
  state.SetLabel("per admin command, once per start");
}

}  // namespace

int main(int argc, char** argv) {
  using zbk::bench::list_arg;
  zbk::bench::allocate_as_the_server();
  QCoreApplication app(argc, argv);
  const std::vector<int> profiles = list_arg(&argc, argv, "profiles", {10000, 50000});
  using Bench = void (*)(benchmark::State&);
  // Those that change the world least first; the first grant must come before any other grant.
  const std::pair<const char*, Bench> benches[] = {{"BM_AdminFirstGrant", BM_AdminFirstGrant},
                                                   {"BM_LaunchCodeRequest", BM_LaunchCodeRequest},
                                                   {"BM_LaunchReferralStatus", BM_LaunchReferralStatus},
                                                   {"BM_LaunchGiftCode", BM_LaunchGiftCode},
                                                   {"BM_LaunchSnapshotPost", BM_LaunchSnapshotPost},
                                                   {"BM_LaunchSnapshotPostFrame", BM_LaunchSnapshotPostFrame},
                                                   {"BM_LiveOpsBundleRequest", BM_LiveOpsBundleRequest},
                                                   {"BM_LiveOpsInboxExpiry", BM_LiveOpsInboxExpiry},
                                                   {"BM_LiveOpsRankingById", BM_LiveOpsRankingById},
                                                   {"BM_AiFillPickBot", BM_AiFillPickBot},
                                                   {"BM_AiFillNewBot", BM_AiFillNewBot},
                                                   {"BM_FleetTestAccounts", BM_FleetTestAccounts},
                                                   {"BM_SweepInactiveGuests", BM_SweepInactiveGuests},
                                                   {"BM_SocialSignIn", BM_SocialSignIn},
                                                   {"BM_CompetitiveAdminSnapshot", BM_CompetitiveAdminSnapshot},
                                                   {"BM_CompetitiveFullRebuild", BM_CompetitiveFullRebuild},
                                                   {"BM_CompetitiveRebuildAll", BM_CompetitiveRebuildAll},
                                                   {"BM_LaunchMatchCompleted", BM_LaunchMatchCompleted},
                                                   {"BM_SaveForDeletion", BM_SaveForDeletion},
                                                   {"BM_DeleteAccount", BM_DeleteAccount},
                                                   {"BM_WeeklyPayout", BM_WeeklyPayout},
                                                   {"BM_LiveOpsModuleStart", BM_LiveOpsModuleStart},
                                                   {"BM_CompetitiveSeasonEnd", BM_CompetitiveSeasonEnd}};
  for (const auto& [name, fn] : benches) {
    auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
    for (int n : profiles) b->Arg(n);
    if (fn == BM_AdminFirstGrant || fn == BM_CompetitiveSeasonEnd) b->Iterations(1);
    if (fn == BM_LiveOpsModuleStart || fn == BM_CompetitiveRebuildAll) b->Iterations(3);
    // Several whole walks.
    if (fn == BM_CompetitiveFullRebuild) b->Iterations(1000);
    // Several whole posts at 50,000 profiles.
    if (fn == BM_LaunchSnapshotPostFrame) b->Iterations(2000);
    // Each iteration leaves a little behind (a deleted account, a paid week, a settled match).
    if (fn == BM_DeleteAccount || fn == BM_SaveForDeletion || fn == BM_AiFillNewBot) b->Iterations(20);
    // Each iteration records a week of results first.
    if (fn == BM_WeeklyPayout) b->Iterations(5);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  zbk::bench::sized_worlds<World>().clear();
  return 0;
}

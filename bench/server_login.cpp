// A crowd of stored accounts signing in with their tokens at once, through the
// hub's frame steps on peers without a network: every hello, its journalled
// commit and, once the writer has it on disk, its welcome. Times the frame
// thread only (its CPU time); the writer is waited for between steps, untimed,
// so the disk does not count. The time shown is the crowd's frame-thread CPU. Reports the frame-thread cost per
// sign-in, the costliest step and how many steps the crowd took.
//   zbk_bench_server_login [--benchmark_filter=...]   (the argument is the crowd's size)
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <ctime>
#include <deque>

#include "core/clock.h"
#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/compose/game_server.h"
#include "server/store/server_store.h"
#include "support/bench_peer.h"

using namespace zbk;
using namespace zbk::server;
namespace field = zbk::protocol::field;
namespace msg = zbk::protocol::msg;

namespace {
using bench::BenchListener;
using bench::BenchPeer;

double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Stored accounts, as zbk_load seed makes them: {player_id, token, install_id}.
QJsonArray seed(const QString& dir, int n) {
  ServerStore store(dir, SystemClock::instance());
  zbk::server::CompetitiveSystem competitive(&store);  // as the server builds it beside the store
  QJsonArray creds;
  for (int i = 0; i < n; ++i) {
    QString token;
    const QString install = QStringLiteral("bench-%1").arg(i);
    const QJsonObject p = store.create_profile(install, QStringLiteral("Banco %1").arg(i), i % 12, "PT", &token);
    creds.append(QJsonObject{{"player_id", p.value("player_id")}, {"token", token}, {"install_id", install}});
  }
  store.save_now();
  return creds;
}

void BM_TokenSignInCrowd(benchmark::State& st) {
  const int crowd = static_cast<int>(st.range(0));
  double cpu = 0.0, worst = 0.0;
  int64_t steps = 0, signed_in = 0;
  for (auto _ : st) {
    QTemporaryDir tmp;
    const QJsonArray creds = seed(tmp.path(), crowd);
    ManualClock clock;
    GameServer server(&clock);
    server.set_log_to_stdout(false);
    BenchListener* listener = nullptr;
    server.set_listener_factory([&listener](const TransportLimits&) {
      auto l = std::make_unique<BenchListener>();
      listener = l.get();
      return l;
    });
    if (server.start(1, tmp.path()) != StartResult::OK) {
      st.SkipWithError("the hub did not start");
      return;
    }
    std::vector<BenchPeer*> peers;
    for (const QJsonValue& v : creds) {
      const QJsonObject c = v.toObject();
      auto peer = std::make_unique<BenchPeer>();
      peer->watch_welcome = true;
      peer->frames.push_back(json::compact(QJsonObject{{field::TYPE, msg::HELLO},
                                                       {field::V, protocol::VERSION},
                                                       {field::CLIENT_VERSION, "1.0.0"},
                                                       {field::INSTALL_ID, c.value("install_id")},
                                                       {field::PLAYER_ID, c.value("player_id")},
                                                       {field::TOKEN, c.value("token")}}));
      peers.push_back(peer.get());
      listener->pending.push_back(std::move(peer));
    }
    const double cpu0 = cpu;
    int welcomed = 0;
    for (int step = 0; step < 100000 && welcomed < crowd; ++step) {
      clock.advance_ms(16);
      const double t0 = thread_seconds();
      server.frame();
      const double took = thread_seconds() - t0;
      cpu += took;
      worst = std::max(worst, took);
      ++steps;
      server.store().drain_writer();  // the writer keeps up: its disk time is not the frame's
      welcomed = static_cast<int>(std::count_if(peers.begin(), peers.end(), [](BenchPeer* p) { return p->welcomed; }));
    }
    signed_in += welcomed;
    if (welcomed < crowd) {
      st.SkipWithError("not every hello was welcomed");
      return;
    }
    st.SetIterationTime(cpu - cpu0);
  }
  st.counters["frame_us_per_sign_in"] = 1e6 * cpu / static_cast<double>(std::max<int64_t>(signed_in, 1));
  st.counters["worst_step_ms"] = 1e3 * worst;
  st.counters["steps_per_crowd"] = static_cast<double>(steps) / static_cast<double>(st.iterations());
}
BENCHMARK(BM_TokenSignInCrowd)->Arg(2000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

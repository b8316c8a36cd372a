// What the social requests cost a frame on a full server: the "clubs" list
// (every club's weekly total over its members, then the ranked rows) and the
// weekly boards (every profile scanned per request), at 5,000 clubs and 50,000
// profiles on a real hub. No budget is set; the figures say whether a cache is
// wanted.
//
//   zbk_bench_social [benchmark flags]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/compose/game_server.h"
#include "server/meta/clubs/server_clubs.h"
#include "server/meta/weekly/server_weekly.h"
#include "server/store/server_store.h"

using zbk::ManualClock;
using zbk::server::GameServer;
using zbk::server::ServerStore;

namespace {

constexpr int PROFILES = 50000;
constexpr int CLUBS = 5000;
constexpr int MEMBERS = 10;  // 50,000 members: every profile in a club
constexpr double NOW = 1767225600.0;

QString pid(int n) {
  return QStringLiteral("P%1").arg(n, 32, 16, QLatin1Char('0'));
}

struct Server {
  Server() : clock(1000, NOW) {
    const QString data = dir.path();
    // The clubs are on disk before the start, as after a restart.
    QJsonObject clubs;
    for (int c = 0; c < CLUBS; ++c) {
      QJsonArray members;
      for (int m = 0; m < MEMBERS; ++m) members.append(pid(c * MEMBERS + m));
      clubs.insert(QStringLiteral("%1").arg(c, 12, 16, QLatin1Char('0')).toUpper(),
                   QJsonObject{{"name", QStringLiteral("Clube %1").arg(c)},
                               {"owner", members.first()},
                               {"members", members},
                               {"created_at", NOW},
                               {"public", c % 2 == 0}});
    }
    zbk::write_file_atomic(data + "/clubs.json", zbk::json::compact(clubs));
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    server = std::make_unique<GameServer>(&clock);
    server->set_log_to_stdout(false);
    ok = server->start(port, data) == zbk::server::StartResult::OK;
    if (!ok) return;
    const int week = server->weekly().week_of(NOW);
    QJsonArray friends;
    for (int i = 1; i <= 40; ++i) friends.append(pid(i * 97));
    for (int n = 0; n < PROFILES; ++n) {
      QJsonObject p{{"player_id", pid(n)},
                    {"token", ServerStore::token_digest(pid(n))},
                    {"nickname", QStringLiteral("Jogador %1").arg(n)},
                    {"avatar", n % 12},
                    {"country", n % 3 == 0 ? "BR" : "PT"},
                    {"coins", 1000 + n},
                    {"skins", QJsonObject{{"piece", "classic"}, {"dice", "wood"}}},
                    {"stats", QJsonObject{{"matches", n % 200}, {"wins", n % 90}}}};
      // Six in ten played a staked match this week.
      if (n % 5 < 3)
        p.insert("weekly",
                 QJsonObject{{"week", week}, {"earnings", (n * 7919) % 250000 + 1}, {"opponents", QJsonObject()}});
      if (n == 0) p.insert("friends", friends);
      server->store().put_profile(pid(n), p);
    }
  }
  QTemporaryDir dir;
  ManualClock clock;
  std::unique_ptr<GameServer> server;
  bool ok = false;
};

// Made on first use, gone before the application object.
std::unique_ptr<Server> g_server;

Server& server() {
  if (!g_server) g_server = std::make_unique<Server>();
  return *g_server;
}

void BM_ClubsList(benchmark::State& state) {
  Server& s = server();
  if (!s.ok) {
    state.SkipWithError("server did not start");
    return;
  }
  const ServerStore& store = s.server->store();
  const auto profiles = [&store](const QString& id) { return store.find(id); };
  const QJsonObject list{{"type", "clubs"}, {"action", "list"}, {"query", state.range(0) ? "clube 12" : ""}};
  for (auto _ : state) benchmark::DoNotOptimize(s.server->clubs().request(pid(0), list, profiles));
  state.counters["clubs"] = static_cast<double>(s.server->clubs().clubs().size());
}
BENCHMARK(BM_ClubsList)->Arg(0)->Arg(1)->ArgName("query")->Unit(benchmark::kMillisecond);

void BM_WeeklyBoard(benchmark::State& state) {
  Server& s = server();
  if (!s.ok) {
    state.SkipWithError("server did not start");
    return;
  }
  static const char* scopes[] = {"global", "country", "friends", "league"};
  const QString scope = QLatin1String(scopes[state.range(0)]);
  int total = 0;
  for (auto _ : state) {
    const QJsonObject board = s.server->weekly().board(pid(1), scope, NOW);
    total = board.value("total").toInt();
    benchmark::DoNotOptimize(board);
  }
  state.SetLabel(scope.toStdString());
  state.counters["pool"] = total;
}
BENCHMARK(BM_WeeklyBoard)->DenseRange(0, 3)->ArgName("scope")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_server.reset();
  return 0;
}

// One move request through the match host's handler, from the parsed message
// to the events text the table receives, on the real rules with four seats.
// Requests are what a client sends: a random legal move with its target and
// the hash of the state it sees. Counts the legal-move lists the server builds
// per request (the rules engine's generation counter).
#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <ctime>
#include <deque>
#include <random>

#include "core/clock.h"
#include "core/json_util.h"
#include "core/rules_engine.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/compose/game_server.h"
#include "server/match/match_host.h"
#include "support/bench_peer.h"

using namespace zbk;
using namespace zbk::server;
namespace field = zbk::protocol::field;
namespace msg = zbk::protocol::msg;

namespace {
using bench::BenchListener;
using bench::BenchPeer;

// Settlement writes files and syncs them: the match-ending request would time
// the disk, not the move. A receipt makes every match count as settled before.
class NoSettlement final : public MatchHooks {
 public:
  using MatchHooks::MatchHooks;
  QJsonObject receipt(const QString&) override { return QJsonObject{{"settled", true}}; }
};

// A hub with four signed-in seats on bench peers.
struct Table {
  QTemporaryDir tmp;
  ManualClock clock;
  GameServer server{&clock};
  BenchListener* listener = nullptr;
  std::vector<BenchPeer*> peers;
  QStringList ids;
  QString match_id;

  bool open() {
    server.set_log_to_stdout(false);
    server.set_listener_factory([this](const TransportLimits&) {
      auto l = std::make_unique<BenchListener>();
      listener = l.get();
      return l;
    });
    if (server.start(1, tmp.path()) != StartResult::OK) return false;
    for (int i = 0; i < 4; ++i) {
      auto peer = std::make_unique<BenchPeer>();
      BenchPeer* raw = peer.get();
      raw->keep_texts = true;
      raw->frames.push_back(json::compact(QJsonObject{{field::TYPE, msg::HELLO},
                                                      {field::V, protocol::VERSION},
                                                      {field::CLIENT_VERSION, "1.0.0"},
                                                      {field::INSTALL_ID, QStringLiteral("bench-%1").arg(i)},
                                                      {field::NICKNAME, QStringLiteral("Banco %1").arg(i)},
                                                      {field::AVATAR, i},
                                                      {field::COUNTRY, "PT"}}));
      listener->pending.push_back(std::move(peer));
      // The welcome waits for the sign-in's commit to reach the disk: the writer is waited for.
      for (int f = 0; f < 4 && raw->sent == 0; ++f) {
        clock.advance_ms(1);
        server.frame();
        server.store().drain_writer();
      }
      QJsonObject welcome;
      if (raw->texts.empty() || !json::parse_object(raw->texts.front(), &welcome) ||
          welcome.value(field::TYPE).toString() != msg::WELCOME)
        return false;
      peers.push_back(raw);
      ids.append(welcome.value("player_id").toString());
    }
    server.matches().set_test_seed(7);
    server.matches().set_hooks(std::make_unique<NoSettlement>(&server.store()));
    return true;
  }
  bool start_match() {
    const QJsonObject settings{{"players", 4}, {"pieces", 4}, {"world_loop", false}, {"team", false}};
    const ServerMatch* m = server.matches().start_match(ids, settings, QStringLiteral("online"), 0, QString(), true);
    match_id = m ? m->id : QString();
    return m != nullptr;
  }
  ServerMatch* match() { return server.matches().match(match_id); }
  server::Conn& conn_of(const QString& player_id) { return *server.connection_of(player_id); }
};

// The thread's CPU time: on a shared machine, time the thread waits does not count.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_MoveRequest(benchmark::State& st) {
  Table t;
  if (!t.open() || !t.start_match()) {
    st.SkipWithError("the hub did not start");
    return;
  }
  RulesEngine client_rules;  // the client's own copy of the rules picks its moves
  std::mt19937 rng(11);
  uint64_t generations = 0;
  int64_t requests = 0;
  for (auto _ : st) {
    // Untimed: roll until a seat waits for a move, starting a new match when one ends.
    ServerMatch* m = t.match();
    while (!m || m->finished || m->mm->state().phase != AWAIT_MOVE) {
      if (!m || m->finished || m->mm->state().phase == MATCH_OVER) {
        // The last move ended the match and freed its seats.
        if (!t.start_match()) {
          st.SkipWithError("no new match");
          return;
        }
      } else {
        const int arm = m->mm->state().current_arm();
        t.server.matches().handle(t.conn_of(m->player_of(arm)),
                                  QJsonObject{{field::TYPE, msg::ROLL_REQUEST}, {field::MATCH_ID, t.match_id}});
      }
      m = t.match();
    }
    const GameState& s = m->mm->state();
    const int arm = s.current_arm();
    const MoveList moves = client_rules.legal_moves(s);
    const LegalMove& mv = moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)];
    const QJsonObject request{{field::TYPE, msg::MOVE_REQUEST},
                              {field::MATCH_ID, t.match_id},
                              {field::PIECE_ID, mv.piece},
                              {field::DIE_INDEX, mv.die},
                              {field::DIE2, mv.die2},
                              {field::DICE_VALUE, 0},
                              {field::ROUTE, route_name(mv.route)},
                              {field::KIND, move_type_name(mv.type)},
                              {field::TARGET, mv.to.text()},
                              {field::STATE_HASH, s.state_hash()}};
    BenchPeer* peer = t.peers[static_cast<size_t>(t.ids.indexOf(m->player_of(arm)))];
    peer->texts.clear();
    server::Conn& c = t.conn_of(m->player_of(arm));

    const uint64_t g0 = RulesEngine::generations();
    const double t0 = thread_seconds();
    t.server.matches().handle(c, request);
    const double t1 = thread_seconds();
    generations += RulesEngine::generations() - g0;
    ++requests;
    st.SetIterationTime(t1 - t0);

    if (peer->texts.empty() || !peer->texts.front().contains("\"type\":\"" + msg::EVENTS.toLatin1() + '"')) {
      st.SkipWithError("the move was not answered with events");
      return;
    }
    for (BenchPeer* p : t.peers) p->texts.clear();
  }
  st.counters["generations_per_request"] = static_cast<double>(generations) / static_cast<double>(requests);
}
BENCHMARK(BM_MoveRequest)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

// The hub with its sockets on network threads of their own, as the server
// process runs it: replies in order per connection, the close codes, the
// outbound limit, leaves and the stop's close frames. The threads run on real
// time, so each wait steps the hub and polls with a bound.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "server/compose/game_server.h"
#include "server/raw_ws_client.h"
#include "server/server_harness.h"

using namespace zbk;
using namespace zbk::test;

namespace {

QByteArray ping_of_size(int total_bytes) {
  const QByteArray head = R"({"type":"ping","t":")";
  const QByteArray tail = R"("})";
  return head + QByteArray(total_bytes - head.size() - tail.size(), 'a') + tail;
}

class Threaded {
 public:
  explicit Threaded(const QJsonObject& config = {}) {
    h.config(config);
    h.server = std::make_unique<server::GameServer>(&h.clock);
    h.server->set_log_to_stdout(false);
    h.server->set_listener_factory([](server::TransportLimits limits) {
      limits.network_threads = 2;
      return server::make_websocket_listener(limits);
    });
    ok = h.server->start(0, h.data) == server::StartResult::OK;
  }
  // Steps frames of `ms` stepped time until `done`, for at most 20 s of real time.
  bool until(const std::function<bool()>& done, int64_t ms = 1) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      if (done()) return true;
      pause(ms);
    }
    return done();
  }
  // One frame, then a millisecond for the network threads.
  void pause(int64_t ms = 1) {
    h.step(ms);
    QEventLoop loop;
    QTimer::singleShot(1, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const server::Conn* socket_conn() const {
    for (const auto& [id, c] : h.server->conns())
      if (!c->is_virtual) return c.get();
    return nullptr;
  }
  std::unique_ptr<WsClient> connect() {
    auto c = std::make_unique<WsClient>(h.url());
    WsClient* raw = c.get();
    until([raw] { return raw->open() || raw->closed; });
    return c;
  }
  std::unique_ptr<WsClient> login(const QString& install) {
    auto c = connect();
    c->send(hello(install));
    WsClient* raw = c.get();
    until([raw] { return raw->count("welcome") > 0 || raw->closed; });
    return c;
  }

  ServerHarness h;
  bool ok = false;
};

}  // namespace

TEST(ServerNetworkThreads, EachConnectionsRepliesComeInTheOrderOfItsRequests) {
  Threaded t;
  ASSERT_TRUE(t.ok);
  // More connections than threads, so that both carry some and their sends interleave.
  std::vector<std::unique_ptr<WsClient>> clients;
  for (int i = 0; i < 6; ++i) {
    clients.push_back(t.login(QStringLiteral("install-order-%1").arg(i)));
    ASSERT_FALSE(clients.back()->take("welcome").value("player_id").toString().isEmpty()) << i;
  }
  constexpr int PINGS = 20;  // more than a frame reads of one connection, fewer than the rate limit
  for (int n = 0; n < PINGS; ++n)
    for (size_t i = 0; i < clients.size(); ++i)
      clients[i]->send(QJsonObject{{"type", "ping"}, {"t", static_cast<int>(i * 1000 + n)}});
  ASSERT_TRUE(t.until(
      [&] {
        for (const auto& c : clients)
          if (c->count("pong") < PINGS) return false;
        return true;
      },
      100));
  for (size_t i = 0; i < clients.size(); ++i) {
    for (int n = 0; n < PINGS; ++n)
      ASSERT_EQ(clients[i]->take("pong").value("t").toInt(), static_cast<int>(i * 1000 + n)) << i << " " << n;
    EXPECT_TRUE(clients[i]->open());
  }
}

TEST(ServerNetworkThreads, FrameChecksAndDeadlinesCloseWithTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(Threaded&, WsClient&)> act;
    int code;
    const char* reason;  // null: the WebSocket library's own
  };
  const Case cases[] = {
      {"array", [](Threaded&, WsClient& c) { c.send_raw("[]"); }, 1003, "invalid message"},
      {"not json", [](Threaded&, WsClient& c) { c.send_raw("hello?"); }, 1003, "invalid message"},
      {"65537 bytes", [](Threaded&, WsClient& c) { c.send_raw(ping_of_size(65537)); }, 1009, nullptr},
      {"flood beyond the inbound queue",
       [](Threaded&, WsClient& c) {
         for (int i = 0; i < 400; ++i) c.send(QJsonObject{{"type", "ping"}});
       },
       1000, nullptr},
      {"no hello before the deadline", [](Threaded& t, WsClient&) { t.h.clock.advance_ms(16000); }, 4001, nullptr},
  };
  for (const Case& c : cases) {
    Threaded t;
    ASSERT_TRUE(t.ok);
    auto client = t.connect();
    ASSERT_TRUE(client->open()) << c.name;
    c.act(t, *client);
    // The flood fills the queue on its network thread before any frame reads it.
    if (c.code == 1000) {
      const server::Conn* conn = t.socket_conn();
      ASSERT_NE(conn, nullptr);
      QElapsedTimer wait;
      wait.start();
      while (wait.elapsed() < 20000 && !conn->ws->overflowed()) pump_events(1);
    }
    ASSERT_TRUE(t.until([&] { return client->closed; }, 0)) << c.name;
    EXPECT_EQ(client->close_code, c.code) << c.name;
    if (c.reason) {
      EXPECT_EQ(client->close_reason, QString::fromLatin1(c.reason)) << c.name;
    }
    ASSERT_TRUE(t.until([&] { return t.h.server->conns().empty(); }, 0)) << c.name;
  }
}

TEST(ServerNetworkThreads, APeerThatStopsReadingIsClosedAsSlowOnceItsBufferIsFull) {
  Threaded t;
  ASSERT_TRUE(t.ok);
  RawWsClient raw(t.h.server->listening_port(), 4096, [&] { t.pause(); });
  ASSERT_TRUE(raw.upgraded);
  raw.send_text(json::compact(hello("install-slow")));
  ASSERT_TRUE(t.until([&] { return !t.h.server->conn_of_player().isEmpty(); }));
  const QString pid = t.h.server->conn_of_player().begin().key();
  const int id = t.h.server->conn_of_player().begin().value();
  auto closing = [&] { return !t.h.server->conn(id) || t.h.server->conn(id)->close_requested_ms >= 0; };
  // Pushes never pass the hub's backlog check: the bytes the network threads have not yet
  // handed to the network, and those the socket holds, bound them.
  const QJsonObject push{{"type", "room_update"}, {"pad", QString(4000, 'x')}};
  qint64 peak = 0;
  int sent = 0;
  for (; sent < 4000 && !closing(); ++sent) {
    t.h.server->send_to(pid, push);
    if (const server::Conn* c = t.h.server->conn(id)) peak = std::max(peak, c->ws->bytes_to_write());
    if (sent % 100 == 99) t.pause(0);
  }
  EXPECT_LT(sent, 4000) << "a push that does not fit closes the peer";
  EXPECT_LE(peak, 1048576 + 4) << "the buffer's size, and the header of the frame that filled it";
  QByteArray got;
  int code = 0;
  QByteArray reason;
  bool alive = true;
  QElapsedTimer wait;
  wait.start();
  while (alive && wait.elapsed() < 20000 && !RawWsClient::find_close(got, &code, &reason)) {
    alive = raw.drain(&got);
    t.pause(0);
  }
  ASSERT_TRUE(RawWsClient::find_close(got, &code, &reason)) << got.size();
  EXPECT_EQ(code, 1013);
  EXPECT_EQ(reason, "slow connection");
}

TEST(ServerNetworkThreads, ALeavingClientIsForgottenAndTheStopClosesTheRestNormally) {
  Threaded t;
  ASSERT_TRUE(t.ok);
  auto leaving = t.login("install-leaving");
  auto staying = t.login("install-staying");
  ASSERT_EQ(t.h.server->conn_of_player().size(), 2);
  const QString gone = leaving->take("welcome").value("player_id").toString();
  leaving->ws.close();
  ASSERT_TRUE(t.until([&] { return !t.h.server->conn_of_player().contains(gone); }));
  EXPECT_EQ(t.h.server->conns().size(), 1u);
  EXPECT_EQ(t.h.server->operations().value("disconnects_total"), 1);
  EXPECT_TRUE(staying->open());

  t.h.server->stop();
  WsClient* raw = staying.get();
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 20000 && !raw->closed) pump_events(1);
  EXPECT_TRUE(raw->closed);
  EXPECT_EQ(raw->close_code, 1000);
}

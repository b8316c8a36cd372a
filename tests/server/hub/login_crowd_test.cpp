// A crowd signing in at once, on peers without a network so each frame step is
// seen on its own: the hellos spread over steps, every one is welcomed once,
// and a signed-in player is not held back by the crowd.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <deque>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/hub/game_server.h"
#include "server/server_harness.h"

using namespace zbk;
using namespace zbk::server;

namespace {

// Stands in for a socket on both sides: the test queues the client's messages in frames and reads
// the server's replies from sent. Nothing moves between the two except inside a server call.
class CrowdPeer final : public Peer {
 public:
  PeerState state() const override { return _state; }
  bool has_frame() const override { return !frames.empty(); }
  // Needs a queued frame, since front() on an empty deque is undefined; has_frame() tells the
  // caller whether there is one.
  QByteArray take_frame() override {
    QByteArray f = frames.front();
    frames.pop_front();
    return f;
  }
  bool overflowed() const override { return false; }
  // Reports success even for text that is not a JSON object, which is then missing from sent and
  // from count().
  bool send_text(const QByteArray& utf8) override {
    QJsonObject o;
    if (json::parse_object(utf8, &o)) sent.push_back(o);
    return true;
  }
  qint64 bytes_to_write() const override { return 0; }
  // Takes effect at once, with no closing handshake, so a peer still OPEN at the end of the test
  // was not closed by the server.
  void close(int, const QString&) override { _state = PeerState::CLOSED; }
  void abort() override { _state = PeerState::CLOSED; }
  QString peer_address() const override { return QStringLiteral("127.0.0.1"); }
  QString request_query() const override { return QString(); }

  int count(const QString& type) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(),
                                          [&](const QJsonObject& o) { return o.value("type").toString() == type; }));
  }

  std::deque<QByteArray> frames;
  std::vector<QJsonObject> sent;

 private:
  PeerState _state = PeerState::OPEN;
};

class CrowdListener final : public Listener {
 public:
  bool listen(quint16, QString*) override { return true; }
  bool is_listening() const override { return true; }
  quint16 port() const override { return 1; }
  bool has_pending() const override { return !pending.empty(); }
  // The pointer is moved out before pop_front(), which would otherwise destroy the peer along with
  // its slot.
  std::unique_ptr<Peer> accept_next() override {
    std::unique_ptr<Peer> p = std::move(pending.front());
    pending.pop_front();
    return p;
  }
  void refuse_next() override { pending.pop_front(); }
  void close() override {}

  std::deque<std::unique_ptr<Peer>> pending;
};

// The server keeps a pointer to clock and uses the folder, so it is declared after both and
// destroyed before them.
struct Crowd {
  QTemporaryDir tmp;
  ManualClock clock;
  GameServer server{&clock};
  // Not owned: the factory sets it while the server starts, so arrive() may be called only after
  // start().
  CrowdListener* listener = nullptr;

  bool start() {
    server.set_log_to_stdout(false);
    server.set_listener_factory([this](const TransportLimits&) {
      auto l = std::make_unique<CrowdListener>();
      listener = l.get();
      return l;
    });
    return server.start(1, tmp.path()) == StartResult::OK;
  }
  // The returned pointer does not own the peer. It stays valid as long as the listener, and after
  // accept_next() the server, keeps the peer alive.
  CrowdPeer* arrive(const QJsonObject& first) {
    auto peer = std::make_unique<CrowdPeer>();
    CrowdPeer* raw = peer.get();
    raw->frames.push_back(json::compact(first));
    listener->pending.push_back(std::move(peer));
    return raw;
  }
  // One frame step, then the writer is let to finish, as it would between two steps.
  void step() {
    clock.advance_ms(16);
    server.frame();
    // Runs after the frame, so a login committed in one step can be confirmed by the next, which
    // is when its welcome can go out.
    server.store().drain_writer();
  }
};

}  // namespace

TEST(ServerLoginCrowd, HellosSpreadOverStepsAndEveryOneIsWelcomedOnceWhileASignedInPlayerIsAnswered) {
  Crowd h;
  ASSERT_TRUE(h.start());
  CrowdPeer* early = h.arrive(test::hello("install-early"));
  for (int i = 0; i < 10 && early->count("welcome") == 0; ++i) h.step();
  ASSERT_EQ(early->count("welcome"), 1);

  // Two full shares and a rest of 7 take three steps to read; a fourth leaves room for the last
  // welcomes.
  const int crowd = 2 * GameServer::LOGINS_PER_STEP + 7;
  std::vector<CrowdPeer*> peers;
  for (int i = 0; i < crowd; ++i) peers.push_back(h.arrive(test::hello(QStringLiteral("install-%1").arg(i))));
  early->frames.push_back(json::compact(QJsonObject{{"type", "ping"}}));
  h.step();
  // Each peer arrives with exactly one frame, so an empty queue means its hello was taken, whether
  // or not it has been answered.
  const auto taken = [&] {
    return static_cast<int>(std::count_if(peers.begin(), peers.end(), [](CrowdPeer* p) { return p->frames.empty(); }));
  };
  EXPECT_EQ(taken(), GameServer::LOGINS_PER_STEP) << "one step took more hellos than its share";
  EXPECT_EQ(early->count("pong"), 1) << "a signed-in player waited behind the crowd";

  // Starts at 1 because the step above already took the first share.
  int steps = 1;
  const auto welcomed = [&] {
    return static_cast<int>(
        std::count_if(peers.begin(), peers.end(), [](CrowdPeer* p) { return p->count("welcome") > 0; }));
  };
  while (welcomed() < crowd && steps < 50) {
    h.step();
    ++steps;
  }
  EXPECT_EQ(welcomed(), crowd);
  EXPECT_LE(steps, 4) << "the crowd took longer than its shares of steps";
  // welcomed() accepts one or more, so a repeated welcome would show up only here.
  for (CrowdPeer* p : peers) {
    EXPECT_EQ(p->count("welcome"), 1);
    EXPECT_EQ(p->count("error"), 0);
    EXPECT_EQ(p->state(), PeerState::OPEN);
  }
}

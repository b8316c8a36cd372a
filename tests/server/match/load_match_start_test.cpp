// The developer load start: it seats only players whose own connections asked
// for that very table, and only over a socket whose TCP peer is this machine.
#include <gtest/gtest.h>

#include "server/hub/conn.h"
#include "server/match_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// A socket whose TCP peer and request query the test chooses; it keeps what is sent.
class StubPeer final : public server::Peer {
 public:
  explicit StubPeer(QString address) : _address(std::move(address)) {}
  server::PeerState state() const override { return server::PeerState::OPEN; }
  bool has_frame() const override { return false; }
  QByteArray take_frame() override { return {}; }
  bool overflowed() const override { return false; }
  bool send_text(const QByteArray& utf8) override {
    sent.append(utf8);
    return true;
  }
  qint64 bytes_to_write() const override { return 0; }
  void close(int, const QString&) override {}
  void abort() override {}
  QString peer_address() const override { return _address; }
  QString request_query() const override { return QStringLiteral("zbk_ip=127.0.0.1"); }

  QList<QByteArray> sent;

 private:
  QString _address;
};

QJsonObject table(const QStringList& players, qint64 entry) {
  return QJsonObject{
      {"type", "load_match_start"}, {"players", QJsonArray::fromStringList(players)}, {"entry", entry}, {"pieces", 1}};
}

}  // namespace

TEST(LoadMatchStart, SeatsOnlyPlayersWhoseOwnConnectionsAskedForTheSameTable) {
  MatchFixture f({{"load_test_matches", true}});
  ASSERT_TRUE(f.ok);
  for (int i = 0; i < 3; ++i) f.join(QStringLiteral("load-%1").arg(i), 1000);
  const QString a = f.seats[0].player_id, b = f.seats[1].player_id, c = f.seats[2].player_id;
  const auto started = [&] { return f.host().match_of_player(a) != nullptr; };
  struct Step {
    int seat;
    QJsonObject request;
    bool starts;
  };
  const Step steps[] = {
      {0, table({a, b}, 100), false},  // b has not asked
      {2, table({a, c}, 100), false},  // c names a, who asked for another table
      {1, table({a, b}, 0), false},    // b asks for another entry
      {1, table({a, b, b}, 100), false}, {1, table({a, b}, 100), true},
  };
  for (const Step& s : steps) {
    f.send(s.seat, s.request);
    f.settle_sockets();
    EXPECT_EQ(started(), s.starts) << json::compact(s.request).toStdString();
  }
  ASSERT_TRUE(started());
  EXPECT_EQ(f.host().match_of_player(a)->entry, 100);
  EXPECT_EQ(f.host().match_of_player(c), nullptr);
  EXPECT_EQ(f.coins(0), 900);
  EXPECT_EQ(f.coins(2), 1000);
  EXPECT_GT(f.seats[1].ws->count("match_start"), 0);
  EXPECT_EQ(f.seats[1].ws->count("error"), 1) << "only the repeated seat was refused";
}

TEST(LoadMatchStart, AForwardedLoopbackAddressFromAnotherPeerIsRefused) {
  MatchFixture f({{"load_test_matches", true}});
  ASSERT_TRUE(f.ok);
  f.join("fwd-0", 1000);
  f.join("fwd-1", 1000);
  const QStringList both{f.seats[0].player_id, f.seats[1].player_id};
  // The client named 127.0.0.1 through a trusted proxy: its origin is loopback, its socket is not.
  server::Conn proxied;
  proxied.player_id = both[0];
  proxied.origin = "127.0.0.1";
  auto peer = std::make_unique<StubPeer>("10.0.0.5");
  StubPeer* stub = peer.get();
  proxied.ws = std::move(peer);
  f.host().handle(proxied, table(both, 100));
  ASSERT_EQ(stub->sent.size(), 1);
  QJsonObject reply;
  ASSERT_TRUE(json::parse_object(stub->sent.first(), &reply));
  EXPECT_EQ(reply.value("code").toString(), "unknown_type");
  EXPECT_TRUE(proxied.load_seat_request.isEmpty());
  f.send(1, table(both, 100));
  f.settle_sockets();
  EXPECT_EQ(f.host().match_of_player(both[0]), nullptr);
}

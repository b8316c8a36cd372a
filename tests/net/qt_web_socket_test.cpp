// The Qt socket under both the game connection and the table voice, against
// WebSocket servers on loopback: each factory's own send limit, the bytes the
// voice still has queued, and what a close from the far end leaves to read.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>

#include "net/client_socket.h"
#include "net/voice_transport.h"
#include "support/server_process.h"
#include "support/voice_relay_stand_in.h"

namespace zbk::test {
namespace {

// A plain WebSocket server that keeps the size of every text frame it gets.
class PlainServer {
 public:
  PlainServer() : server(QStringLiteral("plain"), QWebSocketServer::NonSecureMode) {
    QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
      while (QWebSocket* ws = server.nextPendingConnection()) {
        peers << ws;
        QObject::connect(ws, &QWebSocket::textMessageReceived, ws,
                         [this](const QString& text) { sizes << text.toUtf8().size(); });
      }
    });
  }
  ~PlainServer() {
    for (const QPointer<QWebSocket>& p : peers)
      if (p) p->abort();
    server.close();
  }
  bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort()); }

  QWebSocketServer server;
  QList<QPointer<QWebSocket>> peers;
  QList<qsizetype> sizes;
};

// The event loop, until `done` or about five seconds.
bool until(const std::function<bool()>& done) {
  for (int i = 0; i < 500 && !done(); ++i) spin_events(10);
  return done();
}

QByteArray text_of(int bytes) {
  return QByteArray(bytes, 'a');
}

TEST(QtWebSocketTest, EachFactorySendsUpToItsOwnLimitAndNoMore) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  VoiceRelayStandIn relay;
  ASSERT_TRUE(relay.listen(dir.path()));
  PlainServer plain;
  ASSERT_TRUE(plain.listen());

  WebSocketFactory games;
  WebSocketVoiceFactory voices(relay.client_ssl());
  int error = -1;
  std::unique_ptr<ClientSocket> game = games.open(plain.url(), &error);
  std::unique_ptr<VoiceTransport> voice =
      voices.open(QUrl(QStringLiteral("wss://") + relay.base_url().mid(8) + QStringLiteral("/voice")));
  ASSERT_TRUE(game && voice);
  EXPECT_EQ(error, 0);
  // Nothing goes before the line is open.
  EXPECT_FALSE(game->send_text("{}"));
  EXPECT_FALSE(voice->send_text("{}"));
  EXPECT_EQ(voice->bytes_to_write(), 0);
  ASSERT_TRUE(until(
      [&] { return game->state() == ClientSocket::State::OPEN && voice->state() == VoiceTransport::State::OPEN; }));

  const struct {
    const char* name;
    bool voice;
    int bytes;
    bool sent;
  } cases[] = {
      {"game at its limit", false, WebSocketFactory::BUFFER_BYTES, true},
      {"game over its limit", false, WebSocketFactory::BUFFER_BYTES + 1, false},
      {"voice at its limit", true, WebSocketVoiceFactory::OUTBOUND_BYTES, true},
      {"voice over its limit", true, WebSocketVoiceFactory::OUTBOUND_BYTES + 1, false},
      {"voice over its limit, well under the game's", true, WebSocketVoiceFactory::INBOUND_BYTES, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray text = text_of(c.bytes);
    EXPECT_EQ(c.voice ? voice->send_text(text) : game->send_text(text), c.sent);
    // A frame taken waits in the voice's queue until the event loop writes it.
    if (c.voice && c.sent) EXPECT_GT(voice->bytes_to_write(), 0);
  }
  // What the game socket took is what the server got, whole.
  ASSERT_TRUE(until([&] { return !plain.sizes.isEmpty(); }));
  EXPECT_EQ(plain.sizes, QList<qsizetype>{WebSocketFactory::BUFFER_BYTES});
  // The voice's queue drains as the socket writes.
  EXPECT_TRUE(until([&] { return voice->bytes_to_write() == 0; }));

  // Closed by the voice itself: nothing more goes and nothing is queued.
  voice->send_text(text_of(WebSocketVoiceFactory::OUTBOUND_BYTES));
  voice->close();
  EXPECT_EQ(voice->state(), VoiceTransport::State::CLOSED);
  EXPECT_EQ(voice->bytes_to_write(), 0);
  EXPECT_FALSE(voice->send_text("{}"));
  EXPECT_EQ(game->state(), ClientSocket::State::OPEN) << "each socket its own";
}

TEST(QtWebSocketTest, TheGameSocketKeepsACloseCodeOnlyFromAnOpenedConnection) {
  PlainServer plain;
  ASSERT_TRUE(plain.listen());
  WebSocketFactory games;
  {
    SCOPED_TRACE("closed by the server with a code and a reason");
    std::unique_ptr<ClientSocket> s = games.open(plain.url(), nullptr);
    ASSERT_TRUE(until([&] { return !plain.peers.isEmpty() && s->state() == ClientSocket::State::OPEN; }));
    EXPECT_EQ(s->close_code(), -1);
    plain.peers.last()->close(static_cast<QWebSocketProtocol::CloseCode>(4001),
                              QStringLiteral("authentication timeout"));
    ASSERT_TRUE(until([&] { return s->state() == ClientSocket::State::CLOSED; }));
    EXPECT_EQ(s->close_code(), 4001);
    EXPECT_EQ(s->close_reason(), QStringLiteral("authentication timeout"));
    EXPECT_FALSE(s->send_text("{}"));
  }
  {
    SCOPED_TRACE("refused before it opened");
    // A port that was free a moment ago: nothing listens there now.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    std::unique_ptr<ClientSocket> s = games.open(QStringLiteral("ws://127.0.0.1:%1").arg(port), nullptr);
    ASSERT_TRUE(until([&] { return s->state() == ClientSocket::State::CLOSED; }));
    EXPECT_EQ(s->close_code(), -1);
    EXPECT_EQ(s->close_reason(), QString());
  }
}

}  // namespace
}  // namespace zbk::test

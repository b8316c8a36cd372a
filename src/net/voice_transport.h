#pragma once
// The table voice's view of its relay connection: polled once a frame like
// the game connection's socket, plus what voice needs besides (the bytes still
// queued for the congestion gate, a keep-alive ping). The desktop form is a
// QWebSocket over TLS with the default peer verification; tests hand in a
// scripted one, or the secure form trusting their own authority.
#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QUrl>
#include <memory>
#include <optional>

#include "net/client_socket.h"

namespace zbk {

class VoiceTransport {
 public:
  // The game socket's states: one Qt socket class serves as both.
  using State = ClientSocket::State;

  virtual ~VoiceTransport() = default;
  virtual State state() const = 0;
  // One text frame; false when it could not be queued.
  virtual bool send_text(const QByteArray& utf8) = 0;
  // Text frames received since the last call, oldest first.
  virtual QList<QByteArray> take_frames() = 0;
  // Bytes handed to the connection and not yet written.
  virtual qint64 bytes_to_write() const = 0;
  virtual void ping() = 0;
  virtual void close() = 0;
};

class VoiceTransportFactory {
 public:
  virtual ~VoiceTransportFactory() = default;
  // Starts connecting; null when the attempt could not start.
  virtual std::unique_ptr<VoiceTransport> open(const QUrl& url) = 0;

  // The process-wide one, set by the client's entry alone: a table voice
  // made inside a test program never reaches a relay it was not handed.
  // Null until set.
  static VoiceTransportFactory* instance();
  static void set_instance(VoiceTransportFactory* factory);
};

// Qt WebSockets. Outbound messages are capped at 8192 bytes and inbound ones
// at 16384. TLS errors are never ignored: a test that runs its own relay
// passes a configuration whose CA certificates include its own.
class WebSocketVoiceFactory final : public VoiceTransportFactory {
 public:
  static constexpr int OUTBOUND_BYTES = 8192;
  static constexpr int INBOUND_BYTES = 16384;

  explicit WebSocketVoiceFactory(std::optional<QSslConfiguration> ssl = std::nullopt) : _ssl(std::move(ssl)) {}
  std::unique_ptr<VoiceTransport> open(const QUrl& url) override;

 private:
  std::optional<QSslConfiguration> _ssl;
};

}  // namespace zbk

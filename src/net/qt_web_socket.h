#pragma once
// The one Qt WebSocket behind both polled views: the game connection's socket
// and the table voice's relay line. Signals only record what happened; the
// owner reads it all in its frame step. Each instance has its own limits, so
// the game and voice factories differ only in what they pass here.
#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "net/client_socket.h"
#include "net/voice_transport.h"

class QWebSocket;

namespace zbk {

class QtWebSocket final : public ClientSocket, public VoiceTransport {
 public:
  using State = ClientSocket::State;

  struct Limits {
    int inbound = 0;   // largest frame and message taken in, and the read buffer
    int outbound = 0;  // largest text frame sent
  };

  // Starts connecting to url at once; TLS peers are checked against `ssl`
  // when given, else the default configuration.
  QtWebSocket(const QUrl& url, Limits limits, const std::optional<QSslConfiguration>& ssl = std::nullopt);
  ~QtWebSocket() override;
  QtWebSocket(const QtWebSocket&) = delete;
  QtWebSocket& operator=(const QtWebSocket&) = delete;

  State state() const override;
  // False before open, once closed, or over the outbound limit.
  bool send_text(const QByteArray& utf8) override;
  QList<QByteArray> take_frames() override;
  int close_code() const override { return _code; }
  QString close_reason() const override { return _reason; }
  // What the socket under the WebSocket still holds; 0 unless open.
  qint64 bytes_to_write() const override;
  void ping() override;
  void close() override;
  // Called after the socket opened, took a frame in or ended, so that a loop that
  // polls it can come round at once.
  void on_activity(const std::function<void()>& fn);

 private:
  void mark_closed();

  QWebSocket* _ws;
  Limits _limits;
  bool _opened = false;
  bool _closed = false;
  QList<QByteArray> _frames;
  int _code = -1;
  QString _reason;
};

}  // namespace zbk

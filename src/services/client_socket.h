#pragma once
// One WebSocket as the client sees it: the frame loop polls it, so the socket
// only records what happened (opened, frames, closed) and never calls back.
// The connection (src/net) makes the Qt WebSockets ones; tests replace the
// factory with a scripted one.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace zbk {

class ClientSocket {
 public:
  enum class State { CONNECTING, OPEN, CLOSED };

  virtual ~ClientSocket() = default;
  virtual State state() const = 0;
  // Sends one text frame (UTF-8); false when it could not be sent.
  virtual bool send_text(const QByteArray& utf8) = 0;
  // The text frames received since the last call, oldest first.
  virtual QList<QByteArray> take_frames() = 0;
  // Close code and reason once closed; -1 and "" when no close came.
  virtual int close_code() const = 0;
  virtual QString close_reason() const = 0;
};

class SocketFactory {
 public:
  virtual ~SocketFactory() = default;
  // Starts connecting to url. Null when the address is refused at once, with
  // the error number in *error.
  virtual std::unique_ptr<ClientSocket> open(const QString& url, int* error) = 0;
};

}  // namespace zbk

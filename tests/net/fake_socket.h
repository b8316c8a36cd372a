/*
 * Replaces the network with shared memory: each accepted open() makes a FakeLine held both by the
 * factory and by the FakeSocket given to the connection. The test writes state, frames and close
 * data into the line and the socket reads them when polled; sent messages go the other way.
 * Nothing happens on its own, so the test alone sets the order of events.
 */
#pragma once
// A scripted socket: the test decides when it opens, what arrives and how it
// closes, and reads what the connection sent.
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <vector>

#include "net/client_socket.h"

namespace zbk::test {

struct FakeLine {
  QString url;
  ClientSocket::State state = ClientSocket::State::CONNECTING;
  QList<QByteArray> incoming;
  QList<QJsonObject> sent;
  bool send_ok = true;
  int code = -1;
  QString reason;
  bool alive = true;  // false once the connection dropped its socket

  void open() { state = ClientSocket::State::OPEN; }
  void push(const QJsonObject& msg) { incoming.append(QJsonDocument(msg).toJson(QJsonDocument::Compact)); }
  void push_raw(const QByteArray& frame) { incoming.append(frame); }
  // Frames already pushed stay readable, so a message and a close can arrive together.
  void close(int close_code = 1000, const QString& close_reason = QString()) {
    state = ClientSocket::State::CLOSED;
    code = close_code;
    reason = close_reason;
  }
  QStringList sent_types() const {
    QStringList out;
    for (const QJsonObject& m : sent) out << m.value(QStringLiteral("type")).toString();
    return out;
  }
};

class FakeSocket final : public ClientSocket {
 public:
  explicit FakeSocket(std::shared_ptr<FakeLine> line) : _line(std::move(line)) {}
  // The line outlives the socket, so the test can still see that it was dropped.
  ~FakeSocket() override { _line->alive = false; }
  State state() const override { return _line->state; }
  bool send_text(const QByteArray& utf8) override {
    if (_line->state != State::OPEN || !_line->send_ok) return false;
    _line->sent.append(QJsonDocument::fromJson(utf8).object());
    return true;
  }
  QList<QByteArray> take_frames() override {
    QList<QByteArray> out;
    // Hands each frame over once and leaves the queue empty.
    out.swap(_line->incoming);
    return out;
  }
  int close_code() const override { return _line->code; }
  QString close_reason() const override { return _line->reason; }

 private:
  std::shared_ptr<FakeLine> _line;
};

class FakeFactory final : public SocketFactory {
 public:
  std::unique_ptr<ClientSocket> open(const QString& url, int* error) override {
    urls.append(url);
    // A refusal adds no line, so count() does not grow.
    if (refuse) {
      *error = 7;
      return nullptr;
    }
    auto line = std::make_shared<FakeLine>();
    line->url = url;
    lines.push_back(line);
    return std::make_unique<FakeSocket>(line);
  }
  // Needs at least one attempt that was not refused.
  FakeLine& last() { return *lines.back(); }
  int count() const { return static_cast<int>(lines.size()); }

  bool refuse = false;
  QStringList urls;  // every attempt, refused ones too
  std::vector<std::shared_ptr<FakeLine>> lines;
};

}  // namespace zbk::test

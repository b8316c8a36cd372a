#include "net/client_socket.h"

#include <QAbstractSocket>
#include <QUrl>
#include <QWebSocket>

namespace zbk {

namespace {

class QtClientSocket final : public ClientSocket {
 public:
  explicit QtClientSocket(const QUrl& url) : _ws(new QWebSocket()) {
    _ws->setReadBufferSize(WebSocketFactory::BUFFER_BYTES);
    _ws->setMaxAllowedIncomingMessageSize(WebSocketFactory::BUFFER_BYTES);
    _ws->setMaxAllowedIncomingFrameSize(WebSocketFactory::BUFFER_BYTES);
    // Signals only record; the connection reads all of it in its frame step.
    QObject::connect(_ws, &QWebSocket::connected, _ws, [this] { _opened = true; });
    QObject::connect(_ws, &QWebSocket::textMessageReceived, _ws,
                     [this](const QString& text) { _frames.append(text.toUtf8()); });
    QObject::connect(_ws, &QWebSocket::disconnected, _ws, [this] { mark_closed(); });
    QObject::connect(_ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), _ws,
                     [this](QAbstractSocket::SocketError) {
                       if (!_opened || _ws->state() == QAbstractSocket::UnconnectedState) mark_closed();
                     });
    _ws->open(url);
  }

  ~QtClientSocket() override {
    QObject::disconnect(_ws, nullptr, nullptr, nullptr);
    _ws->abort();
    _ws->deleteLater();
  }

  State state() const override {
    if (_closed) return State::CLOSED;
    return _opened ? State::OPEN : State::CONNECTING;
  }

  bool send_text(const QByteArray& utf8) override {
    if (!_opened || _closed || utf8.size() > WebSocketFactory::BUFFER_BYTES) return false;
    return _ws->sendTextMessage(QString::fromUtf8(utf8)) == utf8.size();
  }

  QList<QByteArray> take_frames() override {
    QList<QByteArray> out;
    out.swap(_frames);
    return out;
  }

  int close_code() const override { return _code; }
  QString close_reason() const override { return _reason; }

 private:
  void mark_closed() {
    if (_closed) return;
    _closed = true;
    if (_opened) {
      _code = static_cast<int>(_ws->closeCode());
      _reason = _ws->closeReason();
    }
  }

  QWebSocket* _ws;
  bool _opened = false;
  bool _closed = false;
  QList<QByteArray> _frames;
  int _code = -1;
  QString _reason;
};

}  // namespace

std::unique_ptr<ClientSocket> WebSocketFactory::open(const QString& url, int* error) {
  const QUrl u(url);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
    if (error) *error = static_cast<int>(QAbstractSocket::UnsupportedSocketOperationError);
    return nullptr;
  }
  if (error) *error = 0;
  return std::make_unique<QtClientSocket>(u);
}

}  // namespace zbk

/*
 * Turns QWebSocket signals into flags and a frame queue that the owner polls. The handlers
 * connected in the constructor only record what happened; state(), take_frames() and the close
 * code are read later. _opened and _closed go from false to true and never back, so one object
 * serves one connection.
 */
#include "net/qt_web_socket.h"

#include <QAbstractSocket>
#include <QWebSocket>

namespace zbk {

QtWebSocket::QtWebSocket(const QUrl& url, Limits limits, const std::optional<QSslConfiguration>& ssl)
    : _ws(new QWebSocket()), _limits(limits) {
  _ws->setReadBufferSize(_limits.inbound);
  _ws->setMaxAllowedIncomingMessageSize(_limits.inbound);
  _ws->setMaxAllowedIncomingFrameSize(_limits.inbound);
  if (ssl) _ws->setSslConfiguration(*ssl);
  QObject::connect(_ws, &QWebSocket::connected, _ws, [this] { _opened = true; });
  QObject::connect(_ws, &QWebSocket::textMessageReceived, _ws,
                   [this](const QString& text) { _frames.append(text.toUtf8()); });
  QObject::connect(_ws, &QWebSocket::disconnected, _ws, [this] { mark_closed(); });
  // An error while open that leaves the line up is not an end by itself.
  QObject::connect(_ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), _ws,
                   [this](QAbstractSocket::SocketError) {
                     // An error before opening ends the attempt whatever the socket's state, so a
                     // refused connection shows up as CLOSED.
                     if (!_opened || _ws->state() == QAbstractSocket::UnconnectedState) mark_closed();
                   });
  _ws->open(url);
}

QtWebSocket::~QtWebSocket() {
  // Cutting the signals first keeps abort() from calling handlers that hold `this`; deleteLater()
  // lets this destructor run from inside one of the socket's own signals.
  QObject::disconnect(_ws, nullptr, nullptr, nullptr);
  _ws->abort();
  _ws->deleteLater();
}

QtWebSocket::State QtWebSocket::state() const {
  if (_closed) return State::CLOSED;
  return _opened ? State::OPEN : State::CONNECTING;
}

bool QtWebSocket::send_text(const QByteArray& utf8) {
  if (!_opened || _closed || utf8.size() > _limits.outbound) return false;
  return _ws->sendTextMessage(QString::fromUtf8(utf8)) == utf8.size();
}

QList<QByteArray> QtWebSocket::take_frames() {
  QList<QByteArray> out;
  out.swap(_frames);
  return out;
}

qint64 QtWebSocket::bytes_to_write() const {
  return _opened && !_closed ? _ws->bytesToWrite() : 0;
}

void QtWebSocket::on_activity(const std::function<void()>& fn) {
  if (!fn) return;
  // Qt calls slots in the order they were connected, so fn runs after the constructor's handlers
  // and finds the new state or frame recorded.
  QObject::connect(_ws, &QWebSocket::connected, _ws, fn);
  QObject::connect(_ws, &QWebSocket::textMessageReceived, _ws, fn);
  QObject::connect(_ws, &QWebSocket::disconnected, _ws, fn);
  QObject::connect(_ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), _ws,
                   [fn](QAbstractSocket::SocketError) { fn(); });
}

void QtWebSocket::ping() {
  if (_opened && !_closed) _ws->ping();
}

void QtWebSocket::close() {
  if (!_closed) _ws->close();
  // With _closed set here, a disconnected signal that comes later returns early in mark_closed()
  // and leaves the code and reason as they were.
  _closed = true;
}

void QtWebSocket::mark_closed() {
  if (_closed) return;
  _closed = true;
  // Only a connection that opened has a close code worth reporting.
  if (_opened) {
    _code = static_cast<int>(_ws->closeCode());
    _reason = _ws->closeReason();
  }
}

}  // namespace zbk

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <deque>

#include "server/hub/transport.h"

namespace zbk::server {

QString normalise_address(const QString& address) {
  QHostAddress a(address);
  if (a.isNull()) return address;
  bool ok = false;
  const quint32 v4 = a.toIPv4Address(&ok);
  if (ok) return QHostAddress(v4).toString();
  return a.toString();
}

namespace {

QString peer_key(const QHostAddress& a, quint16 port) {
  return a.toString() + QLatin1Char('#') + QString::number(port);
}

class WsPeer;
// Peers whose handshake is under way, by TCP peer address and port; shared so
// that a peer freed early unregisters itself even after the listener is gone.
using Handshakes = QHash<QString, WsPeer*>;

class WsPeer final : public Peer {
 public:
  WsPeer(QTcpSocket* tcp, const TransportLimits& limits, std::weak_ptr<Handshakes> registry, QString key)
      : _tcp(tcp),
        _limits(limits),
        _address(normalise_address(tcp->peerAddress().toString())),
        _registry(std::move(registry)),
        _key(std::move(key)) {}
  ~WsPeer() override {
    if (auto reg = _registry.lock(); reg && reg->value(_key) == this) reg->remove(_key);
    if (_ws) {
      QObject::disconnect(_ws, nullptr, nullptr, nullptr);
      _ws->abort();
      _ws->deleteLater();
    } else if (_tcp) {
      _tcp->abort();
    }
  }

  void attach(QWebSocket* ws) {
    _ws = ws;
    ws->setMaxAllowedIncomingMessageSize(static_cast<quint64>(_limits.library_message_limit));
    ws->setMaxAllowedIncomingFrameSize(static_cast<quint64>(_limits.library_message_limit));
    ws->setReadBufferSize(_limits.socket_buffer_bytes);
    // Kept here: the frame asks every peer's state, and the socket's own is three objects away.
    _ws_state = ws->state();
    QObject::connect(ws, &QWebSocket::stateChanged, ws, [this](QAbstractSocket::SocketState s) { _ws_state = s; });
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [this](const QString& m) { enqueue(m.toUtf8()); });
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws, [this](const QByteArray& m) { enqueue(m); });
    if (_close_requested) ws->close(static_cast<QWebSocketProtocol::CloseCode>(_close_code), _close_reason);
  }

  PeerState state() const override {
    if (_ws) {
      switch (_ws_state) {
        case QAbstractSocket::ConnectedState:
          return _close_requested ? PeerState::CLOSING : PeerState::OPEN;
        case QAbstractSocket::UnconnectedState:
          return PeerState::CLOSED;
        default:
          return PeerState::CLOSING;
      }
    }
    if (!_tcp || _tcp->state() == QAbstractSocket::UnconnectedState) return PeerState::CLOSED;
    return PeerState::CONNECTING;
  }
  bool has_frame() const override { return !_queue.empty(); }
  QByteArray take_frame() override {
    QByteArray f = std::move(_queue.front());
    _queue.pop_front();
    _queued_bytes -= f.size();
    return f;
  }
  bool overflowed() const override { return _overflow; }
  bool send_text(const QByteArray& utf8) override {
    if (!_ws || _ws->state() != QAbstractSocket::ConnectedState) return true;
    // A peer that does not read cannot grow our memory: past the buffer's size nothing more is taken.
    if (_ws->bytesToWrite() + utf8.size() > _limits.socket_buffer_bytes) return false;
    _ws->sendTextMessage(QString::fromUtf8(utf8));
    return true;
  }
  qint64 bytes_to_write() const override { return _ws ? _ws->bytesToWrite() : 0; }
  void close(int code, const QString& reason) override {
    if (_close_requested) return;
    _close_requested = true;
    _close_code = code;
    _close_reason = reason;
    if (_ws) {
      _ws->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    } else if (_tcp) {
      _tcp->abort();
    }
  }
  void abort() override {
    _close_requested = true;
    if (_ws) {
      _ws->abort();
    } else if (_tcp) {
      _tcp->abort();
    }
  }
  QString peer_address() const override { return _address; }
  QString request_query() const override { return _ws ? _ws->requestUrl().query(QUrl::FullyEncoded) : QString(); }

 private:
  void enqueue(const QByteArray& frame) {
    if (_overflow || _close_requested) return;
    if (static_cast<int>(_queue.size()) >= _limits.inbound_queue_frames ||
        _queued_bytes + frame.size() > _limits.inbound_queue_bytes) {
      // A flooding client cannot grow memory: further frames are dropped and the server closes it.
      _overflow = true;
      _queue.clear();
      _queued_bytes = 0;
      return;
    }
    _queued_bytes += frame.size();
    _queue.push_back(frame);
  }

  QPointer<QTcpSocket> _tcp;
  QPointer<QWebSocket> _ws;
  QAbstractSocket::SocketState _ws_state = QAbstractSocket::UnconnectedState;
  TransportLimits _limits;
  QString _address;
  std::deque<QByteArray> _queue;
  qint64 _queued_bytes = 0;
  bool _overflow = false;
  bool _close_requested = false;
  int _close_code = 1000;
  QString _close_reason;
  std::weak_ptr<Handshakes> _registry;
  QString _key;
};

class WsListener final : public Listener {
 public:
  // The kernel caps it at its own limit (net.core.somaxconn).
  static constexpr int LISTEN_BACKLOG = 4096;

  explicit WsListener(const TransportLimits& limits)
      : _limits(limits), _ws_server(QStringLiteral("zembrik"), QWebSocketServer::NonSecureMode) {
    _tcp.setMaxPendingConnections(1024);
    // A reconnect storm arrives in one go: with the default backlog of 50 the kernel drops the
    // rest of the crowd's handshakes, and each dropped client waits a second or more to retry.
    _tcp.setListenBacklogSize(LISTEN_BACKLOG);
    _ws_server.setHandshakeTimeout(limits.handshake_timeout_ms);
    QObject::connect(&_ws_server, &QWebSocketServer::newConnection, &_ws_server, [this] { take_upgraded(); });
  }
  ~WsListener() override { close(); }

  bool listen(quint16 port, QString* error) override {
    if (_tcp.listen(QHostAddress::Any, port)) return true;
    if (error) *error = _tcp.errorString();
    return false;
  }
  bool is_listening() const override { return _tcp.isListening(); }
  quint16 port() const override { return _tcp.serverPort(); }
  bool has_pending() const override { return _tcp.hasPendingConnections(); }

  std::unique_ptr<Peer> accept_next() override {
    QTcpSocket* s = _tcp.nextPendingConnection();
    if (!s) return nullptr;
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // game replies must not wait for Nagle
    s->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, static_cast<int>(_limits.socket_buffer_bytes));
    s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, static_cast<int>(_limits.socket_buffer_bytes));
    const QString key = peer_key(s->peerAddress(), s->peerPort());
    auto peer = std::make_unique<WsPeer>(s, _limits, _handshaking, key);
    _handshaking->insert(key, peer.get());
    _ws_server.handleConnection(s);
    return peer;
  }

  void refuse_next() override {
    QTcpSocket* s = _tcp.nextPendingConnection();
    if (!s) return;
    s->abort();
    delete s;
  }

  void close() override {
    _tcp.close();
    _handshaking->clear();
  }

 private:
  void take_upgraded() {
    while (_ws_server.hasPendingConnections()) {
      QWebSocket* ws = _ws_server.nextPendingConnection();
      if (!ws) break;
      const QString key = peer_key(ws->peerAddress(), ws->peerPort());
      WsPeer* peer = _handshaking->take(key);
      if (!peer) {
        ws->abort();
        ws->deleteLater();
        continue;
      }
      peer->attach(ws);
    }
  }

  TransportLimits _limits;
  QTcpServer _tcp;
  QWebSocketServer _ws_server;
  std::shared_ptr<Handshakes> _handshaking = std::make_shared<Handshakes>();
};

}  // namespace

std::unique_ptr<Listener> make_websocket_listener(const TransportLimits& limits) {
  return std::make_unique<WsListener>(limits);
}

}  // namespace zbk::server

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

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

constexpr int NO_WEBSOCKET = -1;

// What a text frame of `payload` bytes takes in the socket's buffer: the server's frames carry no mask.
qint64 frame_bytes(qint64 payload) {
  return payload + (payload < 126 ? 2 : payload < 65536 ? 4 : 10);
}

// What the frame thread and the thread that carries a connection's socket share. The socket's
// thread writes the states and the inbound queue; the frame thread reads them and queues commands.
struct Shared {
  std::mutex mu;
  std::deque<QByteArray> queue;  // under mu
  qint64 queued_bytes = 0;       // under mu
  QString query;                 // under mu, set before ws_state leaves NO_WEBSOCKET
  std::atomic<int> frames{0};
  std::atomic<bool> overflow{false};
  std::atomic<bool> close_requested{false};
  // The WebSocket's state (QAbstractSocket::SocketState) once the handshake is done.
  std::atomic<int> ws_state{NO_WEBSOCKET};
  // Before the handshake is done: the TCP stream is gone.
  std::atomic<bool> tcp_gone{false};
  // Bytes the frame thread handed over and the socket's thread has not yet given the socket
  // (counted as framed, as the socket will hold them), and bytes the socket holds that the
  // network has not yet taken.
  std::atomic<qint64> outbox_bytes{0};
  std::atomic<qint64> socket_bytes{0};
};

struct Command {
  enum Kind { OPEN, SEND, CLOSE, ABORT, RELEASE, FORGET_HANDSHAKES };
  Kind kind = SEND;
  std::shared_ptr<Shared> s;
  QByteArray bytes;
  qintptr fd = -1;
  int code = 1000;
  QString reason;
  bool abort_stream = false;  // a close asked before the frame thread saw the handshake done
};

// One thread's sockets: their handshakes, their reading into the shared queues and the
// commands the frame thread sends them, run in the order given.
class NetLoop {
 public:
  NetLoop(const TransportLimits& limits, bool threaded) : _limits(limits) {
    if (!threaded) {
      build();
      return;
    }
    _thread = std::make_unique<QThread>();
    _thread->setObjectName(QStringLiteral("zbk-net"));
    _thread->start();
    _ctx.moveToThread(_thread.get());
    QMetaObject::invokeMethod(
        &_ctx, [this] { build(); }, Qt::BlockingQueuedConnection);
  }
  ~NetLoop() {
    if (!_thread) {
      shut();
      return;
    }
    QMetaObject::invokeMethod(
        &_ctx,
        [this] {
          drain();
          shut();
          _ctx.moveToThread(nullptr);
        },
        Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
  }

  // From the frame thread; run at once when the sockets live on the caller's own thread.
  void submit(Command c) {
    if (!_thread) {
      run(c);
      flush_touched();
      return;
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(_mu);
      wake = _inbox.empty();
      _inbox.push_back(std::move(c));
    }
    if (wake)
      QMetaObject::invokeMethod(
          &_ctx, [this] { drain(); }, Qt::QueuedConnection);
  }
  // Live connections, for spreading new ones (frame thread only).
  int load = 0;

 private:
  struct Link {
    std::shared_ptr<Shared> s;
    QPointer<QTcpSocket> tcp;
    QPointer<QWebSocket> ws;
    QString key;
    bool closing = false;
    bool touched = false;
  };

  void build() {
    _ws_server = std::make_unique<QWebSocketServer>(QStringLiteral("zembrik"), QWebSocketServer::NonSecureMode);
    _ws_server->setHandshakeTimeout(_limits.handshake_timeout_ms);
    QObject::connect(_ws_server.get(), &QWebSocketServer::newConnection, &_ctx, [this] { take_upgraded(); });
  }
  void shut() {
    for (auto& [key, link] : _links) {
      (void)key;
      if (link->ws) {
        QObject::disconnect(link->ws, nullptr, nullptr, nullptr);
        link->ws->abort();
        delete link->ws.data();
      } else if (link->tcp) {
        link->tcp->abort();
      }
    }
    _links.clear();
    _handshaking.clear();
    _ws_server.reset();
    for (QObject* child : _ctx.children()) delete child;
  }

  void drain() {
    std::vector<Command> batch;
    {
      std::lock_guard<std::mutex> lock(_mu);
      batch.swap(_inbox);
    }
    for (Command& c : batch) run(c);
    flush_touched();
  }
  // What a batch queued leaves for the network now rather than at the socket's next turn.
  void flush_touched() {
    for (Shared* s : _touched) {
      const auto it = _links.find(s);
      if (it == _links.end() || !it->second->touched) continue;
      Link& link = *it->second;
      link.touched = false;
      if (link.ws) {
        link.ws->flush();
        s->socket_bytes.store(link.ws->bytesToWrite());
      }
    }
    _touched.clear();
  }

  void run(Command& c) {
    if (c.kind == Command::OPEN) {
      open(c);
      return;
    }
    if (c.kind == Command::FORGET_HANDSHAKES) {
      _handshaking.clear();
      return;
    }
    const auto it = _links.find(c.s.get());
    if (it == _links.end()) return;
    Link& link = *it->second;
    switch (c.kind) {
      case Command::SEND:
        if (link.ws && !link.closing && link.ws->state() == QAbstractSocket::ConnectedState) {
          link.ws->sendTextMessage(QString::fromUtf8(c.bytes));
          c.s->socket_bytes.store(link.ws->bytesToWrite());
          if (_thread && !link.touched) {
            link.touched = true;
            _touched.push_back(c.s.get());
          }
        }
        // Off the outbox only once the socket counts them: the frame thread never misses them in both.
        c.s->outbox_bytes.fetch_sub(frame_bytes(c.bytes.size()));
        break;
      case Command::CLOSE:
        link.closing = true;
        if (c.abort_stream) {
          abort(link);
        } else if (link.ws) {
          link.ws->close(static_cast<QWebSocketProtocol::CloseCode>(c.code), c.reason);
        } else if (link.tcp) {
          link.tcp->abort();
        }
        break;
      case Command::ABORT:
        link.closing = true;
        abort(link);
        break;
      case Command::RELEASE:
        if (_handshaking.value(link.key) == &link) _handshaking.remove(link.key);
        if (link.ws) {
          QObject::disconnect(link.ws, nullptr, nullptr, nullptr);
          link.ws->abort();
          link.ws->deleteLater();
        } else if (link.tcp) {
          link.tcp->abort();
        }
        _links.erase(it);
        break;
      default:
        break;
    }
  }
  static void abort(Link& link) {
    if (link.ws) {
      link.ws->abort();
    } else if (link.tcp) {
      link.tcp->abort();
    }
  }

  void open(Command& c) {
    auto link = std::make_unique<Link>();
    link->s = c.s;
    // Owned by this loop as the listener owns what it accepts; the WebSocket takes it over.
    auto* tcp = new QTcpSocket(&_ctx);
    if (!tcp->setSocketDescriptor(c.fd)) {
      ::close(static_cast<int>(c.fd));
      delete tcp;
      c.s->tcp_gone.store(true);
      return;
    }
    tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // game replies must not wait for Nagle
    tcp->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, static_cast<int>(_limits.socket_buffer_bytes));
    tcp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, static_cast<int>(_limits.socket_buffer_bytes));
    std::shared_ptr<Shared> s = c.s;
    QObject::connect(tcp, &QAbstractSocket::stateChanged, tcp, [s](QAbstractSocket::SocketState state) {
      if (state == QAbstractSocket::UnconnectedState) s->tcp_gone.store(true);
    });
    QObject::connect(tcp, &QObject::destroyed, [s] { s->tcp_gone.store(true); });
    link->tcp = tcp;
    link->key = peer_key(tcp->peerAddress(), tcp->peerPort());
    Link* raw = link.get();
    _links.emplace(c.s.get(), std::move(link));
    _handshaking.insert(raw->key, raw);
    _ws_server->handleConnection(tcp);
  }

  void take_upgraded() {
    while (_ws_server->hasPendingConnections()) {
      QWebSocket* ws = _ws_server->nextPendingConnection();
      if (!ws) break;
      Link* link = _handshaking.take(peer_key(ws->peerAddress(), ws->peerPort()));
      if (!link) {
        ws->abort();
        ws->deleteLater();
        continue;
      }
      attach(*link, ws);
    }
  }

  void attach(Link& link, QWebSocket* ws) {
    link.ws = ws;
    Shared* s = link.s.get();
    ws->setMaxAllowedIncomingMessageSize(static_cast<quint64>(_limits.library_message_limit));
    ws->setMaxAllowedIncomingFrameSize(static_cast<quint64>(_limits.library_message_limit));
    ws->setReadBufferSize(_limits.socket_buffer_bytes);
    {
      std::lock_guard<std::mutex> lock(s->mu);
      s->query = ws->requestUrl().query(QUrl::FullyEncoded);
    }
    QObject::connect(ws, &QWebSocket::stateChanged, ws,
                     [s](QAbstractSocket::SocketState state) { s->ws_state.store(state); });
    const TransportLimits* limits = &_limits;
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws,
                     [s, limits](const QString& m) { enqueue(*s, m.toUtf8(), *limits); });
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws,
                     [s, limits](const QByteArray& m) { enqueue(*s, m, *limits); });
    QObject::connect(ws, &QWebSocket::bytesWritten, ws, [s, ws] { s->socket_bytes.store(ws->bytesToWrite()); });
    s->ws_state.store(ws->state());
    if (link.closing) ws->abort();
  }

  static void enqueue(Shared& s, const QByteArray& frame, const TransportLimits& limits) {
    if (s.overflow.load() || s.close_requested.load()) return;
    std::lock_guard<std::mutex> lock(s.mu);
    if (static_cast<int>(s.queue.size()) >= limits.inbound_queue_frames ||
        s.queued_bytes + frame.size() > limits.inbound_queue_bytes) {
      // A flooding client cannot grow memory: nothing more is taken, and the server closes it.
      // What it queued stays until then: the frame thread may be reading it this moment.
      s.overflow.store(true);
      return;
    }
    s.queued_bytes += frame.size();
    s.queue.push_back(frame);
    s.frames.fetch_add(1);
  }

  TransportLimits _limits;
  std::unique_ptr<QThread> _thread;
  QObject _ctx;  // lives in the loop's thread; parent of its sockets and its handshakes
  std::unique_ptr<QWebSocketServer> _ws_server;
  std::unordered_map<Shared*, std::unique_ptr<Link>> _links;
  QHash<QString, Link*> _handshaking;
  std::vector<Shared*> _touched;
  std::mutex _mu;
  std::vector<Command> _inbox;  // under _mu
};

class WsPeer final : public Peer {
 public:
  WsPeer(std::shared_ptr<NetLoop> loop, std::shared_ptr<Shared> s, const TransportLimits& limits, QString address)
      : _loop(std::move(loop)), _s(std::move(s)), _limits(limits), _address(std::move(address)) {
    ++_loop->load;
  }
  ~WsPeer() override {
    --_loop->load;
    Command c;
    c.kind = Command::RELEASE;
    c.s = _s;
    _loop->submit(std::move(c));
  }

  PeerState state() const override {
    // A stream the server dropped itself is closed at once, as a socket on this thread would be.
    if (_closed_here) return PeerState::CLOSED;
    const int ws = _s->ws_state.load(std::memory_order_acquire);
    if (ws != NO_WEBSOCKET) {
      switch (ws) {
        case QAbstractSocket::ConnectedState:
          return _close_requested ? PeerState::CLOSING : PeerState::OPEN;
        case QAbstractSocket::UnconnectedState:
          return PeerState::CLOSED;
        default:
          return PeerState::CLOSING;
      }
    }
    return _s->tcp_gone.load() ? PeerState::CLOSED : PeerState::CONNECTING;
  }
  bool has_frame() const override { return _s->frames.load(std::memory_order_acquire) > 0; }
  QByteArray take_frame() override {
    std::lock_guard<std::mutex> lock(_s->mu);
    if (_s->queue.empty()) return QByteArray();
    QByteArray f = std::move(_s->queue.front());
    _s->queue.pop_front();
    _s->queued_bytes -= f.size();
    _s->frames.fetch_sub(1);
    return f;
  }
  bool overflowed() const override { return _s->overflow.load(); }
  bool send_text(const QByteArray& utf8) override {
    if (_close_requested || _closed_here) return true;
    if (_s->ws_state.load(std::memory_order_acquire) != QAbstractSocket::ConnectedState) return true;
    // A peer that does not read cannot grow our memory: past the buffer's size nothing more is taken.
    if (bytes_to_write() + utf8.size() > _limits.socket_buffer_bytes) return false;
    _s->outbox_bytes.fetch_add(frame_bytes(utf8.size()));
    Command c;
    c.kind = Command::SEND;
    c.s = _s;
    c.bytes = utf8;
    _loop->submit(std::move(c));
    return true;
  }
  qint64 bytes_to_write() const override {
    // The outbox first: bytes that have left it are in the socket's count by then.
    const qint64 outbox = _s->outbox_bytes.load();
    return outbox + _s->socket_bytes.load();
  }
  void close(int code, const QString& reason) override {
    if (_close_requested) return;
    _close_requested = true;
    _s->close_requested.store(true);
    Command c;
    c.kind = Command::CLOSE;
    c.s = _s;
    c.code = code;
    c.reason = reason;
    // Before the handshake there is no WebSocket to close: the TCP stream is dropped.
    c.abort_stream = _s->ws_state.load(std::memory_order_acquire) == NO_WEBSOCKET;
    if (c.abort_stream) _closed_here = true;
    _loop->submit(std::move(c));
  }
  void abort() override {
    _close_requested = true;
    _closed_here = true;
    _s->close_requested.store(true);
    Command c;
    c.kind = Command::ABORT;
    c.s = _s;
    _loop->submit(std::move(c));
  }
  QString peer_address() const override { return _address; }
  QString request_query() const override {
    if (_s->ws_state.load(std::memory_order_acquire) == NO_WEBSOCKET) return QString();
    std::lock_guard<std::mutex> lock(_s->mu);
    return _s->query;
  }

 private:
  std::shared_ptr<NetLoop> _loop;
  std::shared_ptr<Shared> _s;
  TransportLimits _limits;
  QString _address;
  bool _close_requested = false;
  bool _closed_here = false;
};

// Takes the kernel's accepted streams as descriptors, so that each can be opened on the thread
// that will carry it.
class Intake final : public QTcpServer {
 public:
  static constexpr size_t MAX_WAITING = 1024;
  std::deque<qintptr> waiting;

 protected:
  void incomingConnection(qintptr fd) override {
    waiting.push_back(fd);
    // The rest wait in the kernel's backlog until the frame takes these.
    if (waiting.size() >= MAX_WAITING) pauseAccepting();
  }
};

QString address_of(qintptr fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return QString();
  return normalise_address(QHostAddress(reinterpret_cast<const sockaddr*>(&addr)).toString());
}

class WsListener final : public Listener {
 public:
  // The kernel caps it at its own limit (net.core.somaxconn).
  static constexpr int LISTEN_BACKLOG = 4096;

  explicit WsListener(const TransportLimits& limits) : _limits(limits) {
    // A reconnect storm arrives in one go: with the default backlog of 50 the kernel drops the
    // rest of the crowd's handshakes, and each dropped client waits a second or more to retry.
    _tcp.setListenBacklogSize(LISTEN_BACKLOG);
    const int threads = std::max(0, limits.network_threads);
    for (int i = 0; i < std::max(1, threads); ++i) _loops.push_back(std::make_shared<NetLoop>(limits, threads > 0));
  }
  ~WsListener() override { close(); }

  bool listen(quint16 port, QString* error) override {
    if (_tcp.listen(QHostAddress::Any, port)) return true;
    if (error) *error = _tcp.errorString();
    return false;
  }
  bool is_listening() const override { return _tcp.isListening(); }
  quint16 port() const override { return _tcp.serverPort(); }
  bool has_pending() const override { return !_tcp.waiting.empty(); }

  std::unique_ptr<Peer> accept_next() override {
    const qintptr fd = take();
    if (fd < 0) return nullptr;
    std::shared_ptr<NetLoop> loop = _loops.front();
    for (const auto& l : _loops)
      if (l->load < loop->load) loop = l;
    auto s = std::make_shared<Shared>();
    auto peer = std::make_unique<WsPeer>(loop, s, _limits, address_of(fd));
    Command c;
    c.kind = Command::OPEN;
    c.s = std::move(s);
    c.fd = fd;
    loop->submit(std::move(c));
    return peer;
  }

  void refuse_next() override {
    const qintptr fd = take();
    if (fd >= 0) ::close(static_cast<int>(fd));
  }

  void close() override {
    _tcp.close();
    while (!_tcp.waiting.empty()) ::close(static_cast<int>(take()));
    for (const auto& loop : _loops) {
      Command c;
      c.kind = Command::FORGET_HANDSHAKES;
      loop->submit(std::move(c));
    }
  }

 private:
  qintptr take() {
    if (_tcp.waiting.empty()) return -1;
    const qintptr fd = _tcp.waiting.front();
    _tcp.waiting.pop_front();
    if (_tcp.waiting.size() + 1 == Intake::MAX_WAITING && _tcp.isListening()) _tcp.resumeAccepting();
    return fd;
  }

  TransportLimits _limits;
  Intake _tcp;
  // Shared with the peers: a loop outlives the listener while a connection it carries is open.
  std::vector<std::shared_ptr<NetLoop>> _loops;
};

}  // namespace

std::unique_ptr<Listener> make_websocket_listener(const TransportLimits& limits) {
  return std::make_unique<WsListener>(limits);
}

}  // namespace zbk::server

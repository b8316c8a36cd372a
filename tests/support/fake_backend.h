#pragma once
// A stand-in for the web back end: an HTTP/1.1 server on 127.0.0.1 (port 0,
// any free one) that tests script per path, so they control replies, delays,
// truncation and resets. It records every request; /cdn/ serves files by
// SHA-256 with per-file modes; the server paths check "X-Server-Key".
//
// Header-only, so any test program can use it; it needs a running Qt event
// loop (the tests' pumps) to move.
#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace zbk::test {

class FakeBackend {
 public:
  struct Request {
    QByteArray method;
    QString path;
    QList<std::pair<QString, QString>> query;  // in the order sent
    QHash<QByteArray, QByteArray> headers;     // names in lower case
    QByteArray body;
    double at = 0.0;  // unix seconds on the stand-in's clock
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  };
  struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray content_type = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Nothing is sent until release(): the client's time-out is what ends it.
    bool stall = false;
    // Closed right after the request is read, without a reply.
    bool reset = false;
    // Only this many bytes of the body are sent (its full length announced), then the connection closes.
    qsizetype truncate_at = -1;
    // No Content-Length: the body ends when the connection closes.
    bool no_length = false;
    static Reply json(const QJsonObject& o, int status = 200) {
      Reply r;
      r.status = status;
      r.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
      return r;
    }
    static Reply text(const QByteArray& body, int status = 200) {
      Reply r;
      r.status = status;
      r.body = body;
      r.content_type = "text/plain";
      return r;
    }
  };
  enum class CdnMode { OK, ONE_BYTE_EXTRA, WRONG_BYTES, NOT_FOUND, STALL, OVERSIZE };

  static inline const QString SERVER_BOOTSTRAP = QStringLiteral("/api/server/bootstrap");
  static inline const QString SERVER_LAUNCH = QStringLiteral("/api/server/launch");

  explicit FakeBackend(const Clock* clock = nullptr) : _clock(clock) {
    QObject::connect(&_server, &QTcpServer::newConnection, [this] { accept(); });
    _server.listen(QHostAddress::LocalHost, 0);
  }
  ~FakeBackend() {
    // Signals first: an abort reports the disconnection at once.
    for (auto& c : _conns) {
      if (!c->socket) continue;
      QObject::disconnect(c->socket, nullptr, nullptr, nullptr);
      c->socket->abort();
    }
    _conns.clear();
    _server.close();
  }
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  bool listening() const { return _server.isListening(); }
  quint16 port() const { return _server.serverPort(); }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

  // ---- scripting ----
  // Replies for a path: each request takes the next one; the last one stays.
  void script(const QString& path, const Reply& reply) { _scripts[path] = {reply}; }
  void script_sequence(const QString& path, const QList<Reply>& replies) { _scripts[path] = replies; }
  // The server paths answer 403 unless "X-Server-Key" is this key ("" checks nothing).
  void set_server_key(const QByteArray& key) { _server_key = key; }
  // A scripted server bootstrap.
  void serve_bootstrap(const QJsonObject& reply) { script(SERVER_BOOTSTRAP, Reply::json(reply)); }
  // Answers every stalled request with what its path is scripted to answer now.
  void release() {
    for (auto& c : _conns)
      if (c->stalled && c->socket) {
        c->stalled = false;
        write_reply(*c, reply_for(c->last));
      }
  }

  // ---- /cdn/: SHA-256 -> bytes ----
  // Returns the SHA-256 (lower-case hex) the file is served under.
  QString add_file(const QByteArray& bytes, CdnMode mode = CdnMode::OK) {
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    _files[sha] = {bytes, mode};
    return sha;
  }
  void set_mode(const QString& sha, CdnMode mode) { _files[sha].second = mode; }

  // ---- what was asked ----
  const std::vector<Request>& requests() const { return _requests; }
  std::vector<Request> requests_to(const QString& path) const {
    std::vector<Request> out;
    for (const Request& r : _requests)
      if (r.path == path) out.push_back(r);
    return out;
  }
  int count(const QString& path) const { return static_cast<int>(requests_to(path).size()); }
  int open_connections() const { return _open; }
  int peak_connections() const { return _peak; }

 private:
  struct Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    Request last;
    bool stalled = false;
  };

  double now() const {
    return _clock ? _clock->unix_time() : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  }

  void accept() {
    while (QTcpSocket* s = _server.nextPendingConnection()) {
      auto c = std::make_shared<Connection>();
      c->socket = s;
      _conns.push_back(c);
      _peak = std::max(_peak, ++_open);
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, c] { read(*c); });
      QObject::connect(s, &QTcpSocket::disconnected, s, [this, c, s] {
        --_open;
        std::erase(_conns, c);
        s->deleteLater();
      });
    }
  }

  void read(Connection& c) {
    c.buffer += c.socket->readAll();
    while (true) {
      const qsizetype end = c.buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> lines = c.buffer.left(end).split('\n');
      Request r;
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      r.method = first.value(0);
      const QUrl target(QStringLiteral("http://x") + QString::fromLatin1(first.value(1)));
      r.path = target.path();
      for (const auto& item : QUrlQuery(target).queryItems(QUrl::FullyDecoded)) r.query.append(item);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      const qsizetype length = r.headers.value("content-length", "0").toLongLong();
      if (c.buffer.size() < end + 4 + length) return;
      r.body = c.buffer.mid(end + 4, length);
      c.buffer.remove(0, end + 4 + length);
      r.at = now();
      _requests.push_back(r);
      c.last = r;
      const Reply reply = reply_for(r);
      if (reply.reset) {
        c.socket->abort();
        return;
      }
      if (reply.stall) {
        c.stalled = true;
        return;
      }
      write_reply(c, reply);
    }
  }

  Reply reply_for(const Request& r) {
    if (r.path.startsWith(QStringLiteral("/api/server/")) && !_server_key.isEmpty() &&
        r.header("X-Server-Key") != _server_key)
      return Reply::json(QJsonObject{{"error", "forbidden"}}, 403);
    if (r.path.startsWith(QStringLiteral("/cdn/"))) return cdn(r.path.mid(5));
    auto it = _scripts.find(r.path);
    if (it == _scripts.end() || it->isEmpty()) {
      if (r.path == SERVER_LAUNCH) return Reply::json(QJsonObject{{"ok", true}});
      return Reply::text("not found", 404);
    }
    const Reply reply = it->first();
    if (it->size() > 1) it->removeFirst();
    return reply;
  }

  Reply cdn(const QString& name) {
    const QString sha = name.section(QLatin1Char('.'), 0, 0);
    const auto it = _files.constFind(sha);
    if (it == _files.cend()) return Reply::text("not found", 404);
    Reply r;
    r.content_type = "application/octet-stream";
    r.body = it->first;
    switch (it->second) {
      case CdnMode::OK:
        break;
      case CdnMode::ONE_BYTE_EXTRA:
        r.body.append('\0');
        break;
      case CdnMode::WRONG_BYTES:
        if (!r.body.isEmpty()) r.body[0] = static_cast<char>(r.body[0] ^ 0x5a);
        break;
      case CdnMode::NOT_FOUND:
        return Reply::text("not found", 404);
      case CdnMode::STALL:
        r.stall = true;
        break;
      case CdnMode::OVERSIZE:
        r.body.append(QByteArray(r.body.size() * 2 + 65536, 'x'));
        break;
    }
    return r;
  }

  void write_reply(Connection& c, const Reply& r) {
    if (!c.socket) return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
    out += "Content-Type: " + r.content_type + "\r\n";
    if (!r.no_length) out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
    if (r.no_length) {
      out += "Connection: close\r\n\r\n" + r.body;
      c.socket->write(out);
      c.socket->disconnectFromHost();
      return;
    }
    out += "Connection: keep-alive\r\n\r\n";
    if (r.truncate_at < 0) {
      out += r.body;
      c.socket->write(out);
      return;
    }
    out += r.body.left(r.truncate_at);
    c.socket->write(out);
    c.socket->disconnectFromHost();
  }

  const Clock* _clock;
  QTcpServer _server;
  std::vector<std::shared_ptr<Connection>> _conns;
  QHash<QString, QList<Reply>> _scripts;
  QHash<QString, std::pair<QByteArray, CdnMode>> _files;
  QByteArray _server_key;
  std::vector<Request> _requests;
  int _open = 0;
  int _peak = 0;
};

}  // namespace zbk::test

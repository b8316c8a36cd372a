#pragma once
// Shared pieces of the server tests: a hub on a loopback port with a stepped
// clock and a temporary data folder, and WebSocket clients that record what
// they receive and how they were closed.
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <deque>
#include <functional>
#include <memory>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/compose/game_server.h"

namespace zbk::test {

// Lets sockets move; the server's own clock is stepped separately.
inline void pump_events(int rounds = 3) {
  for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class WsClient {
 public:
  explicit WsClient(const QString& url) {
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString& m) {
      QJsonObject o;
      json::parse_object(m.toUtf8(), &o);
      inbox.push_back(o);
    });
    QObject::connect(&ws, &QWebSocket::disconnected, [this] {
      closed = true;
      close_code = static_cast<int>(ws.closeCode());
      close_reason = ws.closeReason();
    });
    ws.open(QUrl(url));
  }
  void send(const QJsonObject& o) { ws.sendTextMessage(QString::fromUtf8(json::compact(o))); }
  void send_raw(const QByteArray& text) { ws.sendTextMessage(QString::fromUtf8(text)); }
  bool open() const { return ws.state() == QAbstractSocket::ConnectedState; }
  // First received message of that type (removed from the inbox), or {}.
  QJsonObject take(const QString& type) {
    for (auto it = inbox.begin(); it != inbox.end(); ++it) {
      if (it->value(QStringLiteral("type")).toString() == type) {
        QJsonObject o = *it;
        inbox.erase(it);
        return o;
      }
    }
    return {};
  }
  int count(const QString& type) const {
    int n = 0;
    for (const auto& o : inbox) n += o.value(QStringLiteral("type")).toString() == type;
    return n;
  }

  QWebSocket ws;
  std::deque<QJsonObject> inbox;
  bool closed = false;
  int close_code = -1;
  QString close_reason;
};

inline QJsonObject hello(const QString& install = QStringLiteral("install-1"), const QString& pid = QString(),
                         const QString& token = QString()) {
  return QJsonObject{{"type", "hello"},       {"v", 1},           {"client_version", "1.0.0"},
                     {"install_id", install}, {"player_id", pid}, {"token", token},
                     {"nickname", "Tester"},  {"avatar", 3},      {"country", "PT"}};
}

class ServerHarness {
 public:
  explicit ServerHarness(const QString& dir = QString()) : clock(1000, 1767225600.0) {
    data = dir.isEmpty() ? tmp.path() : dir;
  }
  ~ServerHarness() { server.reset(); }

  // Writes server_config.json before start.
  void config(const QJsonObject& values) {
    QJsonObject all = server::ServerConfig::defaults();
    // The system chooses the port as the listener opens: a port probed free beforehand can be
    // taken by another test's socket before the server binds it.
    all.insert("port", 0);
    for (auto it = values.begin(); it != values.end(); ++it) all.insert(it.key(), it.value());
    ensure_folder(data, 0700);
    write_file_atomic(data + "/server_config.json", QJsonDocument(all).toJson());
  }

  server::StartResult start(const QStringList& args = {}) {
    server = std::make_unique<server::GameServer>(&clock);
    server->set_arguments(args);
    server->set_log_to_stdout(false);
    QObject::connect(server.get(), &server::GameServer::log_line, [this](const QString& t) { logs.append(t); });
    // The real listener reports the port the system gave it.
    if (!QFileInfo::exists(data + "/server_config.json")) config({});
    return server->start(0, data);
  }
  static int free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
  }
  QString url(const QString& query = QString()) const {
    return QStringLiteral("ws://127.0.0.1:%1/").arg(server->listening_port()) +
           (query.isEmpty() ? QString() : QStringLiteral("?") + query);
  }
  // Lets sockets move, then runs one frame after `ms` of stepped time. The storage writer
  // finishes what the frame queued, as it would within a real frame period, so the next
  // frame picks up its confirmations however slow the test machine's disk is.
  void step(int64_t ms = 17) {
    pump_events();
    clock.advance_ms(ms);
    server->frame();
    server->store().drain_writer();
    pump_events();
  }
  // Steps frames until `done` holds (at most `frames`), without moving time much.
  bool run_until(const std::function<bool()>& done, int frames = 400, int64_t ms = 1) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      step(ms);
    }
    return done();
  }
  std::unique_ptr<WsClient> connect(const QString& query = QString()) {
    auto c = std::make_unique<WsClient>(url(query));
    WsClient* raw = c.get();
    run_until([raw] { return raw->open() || raw->closed; });
    return c;
  }
  // A signed-in client; fills `welcome`.
  std::unique_ptr<WsClient> login(const QString& install, QJsonObject* welcome = nullptr) {
    auto c = connect();
    c->send(hello(install));
    WsClient* raw = c.get();
    run_until([raw] { return raw->count("welcome") > 0 || raw->closed; });
    const QJsonObject w = c->take("welcome");
    if (welcome) *welcome = w;
    return c;
  }

  QTemporaryDir tmp;
  QString data;
  ManualClock clock;
  std::unique_ptr<server::GameServer> server;
  QStringList logs;
};

}  // namespace zbk::test

#pragma once
// A game server stand-in on a loopback port: a WebSocket server that answers
// a hello with a welcome (carrying the profile the test gives) and a ping with
// its pong, and keeps every frame the client sent, for tests of what a widget
// puts on the wire. Frames of one client arrive in the order it sent them.
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

namespace zbk::testing {

class WsStandIn {
 public:
  WsStandIn() : _server(QStringLiteral("stand-in"), QWebSocketServer::NonSecureMode) {
    QObject::connect(&_server, &QWebSocketServer::newConnection, &_server, [this] {
      while (QWebSocket* peer = _server.nextPendingConnection()) {
        _peers.append(peer);
        QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [this, peer](const QString& text) {
          const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
          received.append(msg);
          if (msg.value("type") == QLatin1String("ping"))
            send(peer, QJsonObject{{"type", "pong"}, {"t", msg.value("t")}});
          if (msg.value("type") == QLatin1String("hello") && welcome_on_hello)
            send(peer, QJsonObject{{"type", "welcome"},
                                   {"player_id", "P0123456789abcdef0123456789abcdef"},
                                   {"token", "fedcba9876543210fedcba9876543210"},
                                   {"profile", profile},
                                   {"notices", QJsonArray()}});
        });
      }
    });
  }
  ~WsStandIn() {
    for (const QPointer<QWebSocket>& p : _peers) {
      if (p) p->abort();
    }
    _server.close();
  }

  bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_server.serverPort()); }

  // To every connected client.
  void send_all(const QJsonObject& msg) {
    for (const QPointer<QWebSocket>& p : _peers) {
      if (p) send(p, msg);
    }
  }
  QList<QJsonObject> of_type(const QString& type) const {
    QList<QJsonObject> out;
    for (const QJsonObject& m : received) {
      if (m.value("type").toString() == type) out << m;
    }
    return out;
  }

  QJsonObject profile;
  bool welcome_on_hello = true;
  QList<QJsonObject> received;

 private:
  static void send(QWebSocket* peer, const QJsonObject& msg) {
    peer->sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
  }

  QWebSocketServer _server;
  QList<QPointer<QWebSocket>> _peers;
};

}  // namespace zbk::testing

#pragma once
// A voice relay on a loopback port, over real TLS: a secure WebSocket server
// at "/voice" with a certificate made for 127.0.0.1 at test time by the
// openssl command. It shows what any relay must check: the join's token is
// that player's, the player belongs to the channel, and forwarded audio
// carries the speaker id of the authenticated connection, never the sender's
// word. Test modes: never ready, ready late; and every connection can be cut
// at once, as a relay that goes away mid-call does.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

namespace zbk::test {

// A self-signed certificate and key for 127.0.0.1 in `folder`; false when openssl failed.
inline bool make_loopback_certificate(const QString& folder, QString* cert_path, QString* key_path) {
  *cert_path = folder + "/relay.pem";
  *key_path = folder + "/relay.key";
  QProcess p;
  p.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                      "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", *key_path, "-out", *cert_path});
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
         QFile::exists(*cert_path);
}

class VoiceRelayStandIn {
 public:
  static constexpr int FRAME_BYTES = 640;

  VoiceRelayStandIn() : _server(QStringLiteral("voice-relay"), QWebSocketServer::SecureMode) {}
  ~VoiceRelayStandIn() {
    drop_all();
    _server.close();
  }

  // Makes the certificate in `folder` and listens on a free loopback port.
  bool listen(const QString& folder) {
    QString cert_path, key_path;
    if (!make_loopback_certificate(folder, &cert_path, &key_path)) return false;
    QFile cf(cert_path), kf(key_path);
    if (!cf.open(QIODevice::ReadOnly) || !kf.open(QIODevice::ReadOnly)) return false;
    certificate = QSslCertificate(&cf, QSsl::Pem);
    const QSslKey key(&kf, QSsl::Rsa, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) return false;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(certificate);
    ssl.setPrivateKey(key);
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients are not asked for certificates
    _server.setSslConfiguration(ssl);
    QObject::connect(&_server, &QWebSocketServer::newConnection, &_server, [this] { _accept(); });
    return _server.listen(QHostAddress::LocalHost, 0);
  }

  // The content address a client would be configured with.
  QString base_url() const { return QStringLiteral("https://127.0.0.1:%1").arg(_server.serverPort()); }
  // What a client needs to trust this relay and nothing else besides the system's.
  QSslConfiguration client_ssl() const {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setCaCertificates({certificate});
    return c;
  }

  // The fixture: each player's token, each channel's members.
  QHash<QString, QString> tokens;
  QHash<QString, QSet<QString>> channels;
  // Modes.
  bool never_ready = false;
  int ready_after_ms = 0;

  // Aborts every connection, joined or not, without a close frame.
  void drop_all() {
    // Aborting says "disconnected" at once, which takes the peer off the list.
    QList<QPointer<QWebSocket>> all;
    for (const Peer& p : _peers) all << p.ws;
    for (const QPointer<QWebSocket>& ws : all)
      if (ws) ws->abort();
  }

  QSslCertificate certificate;
  int joins_accepted = 0;
  int joins_refused = 0;
  int frames_dropped = 0;
  int frames_forwarded = 0;

 private:
  struct Peer {
    QPointer<QWebSocket> ws;
    QString player;  // set once the join is accepted
    QString channel;
  };

  void _accept() {
    while (QWebSocket* ws = _server.nextPendingConnection()) {
      if (ws->requestUrl().path() != QLatin1String("/voice")) {
        ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
        ws->deleteLater();
        continue;
      }
      _peers.append(Peer{ws, {}, {}});
      QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [this, ws](const QString& t) { _on_text(ws, t); });
      QObject::connect(ws, &QWebSocket::disconnected, ws, [this, ws] { _on_leave(ws); });
    }
  }

  Peer* _peer(QWebSocket* ws) {
    for (Peer& p : _peers)
      if (p.ws == ws) return &p;
    return nullptr;
  }

  static void _send(QWebSocket* ws, const QJsonObject& msg) {
    ws->sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
  }

  void _roster(const QString& channel) {
    QJsonArray members;
    for (const Peer& p : _peers)
      if (p.ws && p.channel == channel && !p.player.isEmpty()) members.append(QJsonObject{{"player_id", p.player}});
    for (const Peer& p : _peers)
      if (p.ws && p.channel == channel && !p.player.isEmpty())
        _send(p.ws, QJsonObject{{"type", "roster"}, {"members", members}});
  }

  void _on_text(QWebSocket* ws, const QString& text) {
    Peer* me = _peer(ws);
    if (!me) return;
    const QJsonObject msg = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = msg.value("type").toString();
    if (type == QLatin1String("join")) {
      const QString pid = msg.value("player_id").toString();
      const QString channel = msg.value("match_id").toString();
      const bool token_ok =
          !pid.isEmpty() && tokens.contains(pid) && tokens.value(pid) == msg.value("token").toString();
      if (!token_ok || !channels.value(channel).contains(pid) || !me->player.isEmpty()) {
        joins_refused += 1;
        ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
        return;
      }
      me->player = pid;
      me->channel = channel;
      joins_accepted += 1;
      if (!never_ready) {
        QPointer<QWebSocket> w(ws);
        QTimer::singleShot(ready_after_ms, ws, [w] {
          if (w) _send(w, QJsonObject{{"type", "ready"}});
        });
      }
      _roster(channel);
      return;
    }
    if (me->player.isEmpty()) return;  // nothing counts before an accepted join
    if (type == QLatin1String("audio")) {
      const QString data = msg.value("data").toString();
      if (QByteArray::fromBase64(data.toLatin1()).size() != FRAME_BYTES) {
        frames_dropped += 1;
        return;
      }
      // The speaker is who this connection signed in as.
      const QJsonObject out{{"type", "audio"}, {"player_id", me->player}, {"seq", msg.value("seq")}, {"data", data}};
      for (const Peer& p : _peers) {
        if (!p.ws || p.ws == ws || p.channel != me->channel || p.player.isEmpty()) continue;
        _send(p.ws, out);
        frames_forwarded += 1;
      }
    }
  }

  void _on_leave(QWebSocket* ws) {
    for (int i = 0; i < _peers.size(); ++i) {
      if (_peers[i].ws != ws) continue;
      const QString channel = _peers[i].channel;
      const bool joined = !_peers[i].player.isEmpty();
      _peers.removeAt(i);
      if (joined) _roster(channel);
      break;
    }
    ws->deleteLater();
  }

  QWebSocketServer _server;
  QList<Peer> _peers;
};

}  // namespace zbk::test

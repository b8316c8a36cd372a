#pragma once
// A player speaking the game wire by hand over a real WebSocket: a hello as a
// new guest when connected, then whatever the test sends; every message
// received is kept in order.
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QUrl>
#include <QWebSocket>
#include <deque>

namespace zbk::test {

class RawPeer {
 public:
  explicit RawPeer(const QString& url, const QString& install_id = QStringLiteral("peer-install-1")) {
    QObject::connect(&ws, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { inbox.push_back(QJsonDocument::fromJson(text.toUtf8()).object()); });
    QObject::connect(&ws, &QWebSocket::connected, [this, install_id] {
      send({{"type", "hello"},
            {"v", 1},
            {"client_version", "1.0.0"},
            {"install_id", install_id},
            {"player_id", ""},
            {"token", ""},
            {"nickname", "Par"},
            {"avatar", 3},
            {"country", "PT"}});
    });
    ws.open(QUrl(url));
  }
  void send(QJsonObject msg) {
    msg.insert("seq", ++_seq);
    ws.sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
  }
  QList<QJsonObject> of_type(const QString& type) const {
    QList<QJsonObject> out;
    for (const QJsonObject& m : inbox)
      if (m.value("type").toString() == type) out << m;
    return out;
  }

  QWebSocket ws;
  std::deque<QJsonObject> inbox;

 private:
  int _seq = 0;
};

}  // namespace zbk::test

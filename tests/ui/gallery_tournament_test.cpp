// Tournaments end to end: the whole client, run by the gallery's live mode
// against the real server on loopback with its default settings, creates a
// public tournament through the screen's dialog; a raw WebSocket peer finds it
// in the list with the client as organizer and registered player, and joins
// it by its code typed in lower case.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <deque>

#include "support/run_gallery.h"
#include "support/server_process.h"

namespace {

// A player speaking the wire by hand: a hello as a guest, then whatever the test sends.
class RawPeer {
 public:
  explicit RawPeer(const QString& url) {
    QObject::connect(&ws, &QWebSocket::textMessageReceived,
                     [this](const QString& text) { inbox.push_back(QJsonDocument::fromJson(text.toUtf8()).object()); });
    QObject::connect(&ws, &QWebSocket::connected, [this] {
      send({{"type", "hello"},
            {"v", 1},
            {"client_version", "1.0.0"},
            {"install_id", "peer-install-t"},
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

TEST(GalleryTournament, TheClientCreatesAPublicTournamentThatAPeerFindsAndJoinsByCode) {
  ASSERT_TRUE(QFile::exists(zbk::testing::gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir server_data, client_data;
  zbk::test::ServerProcess server;
  ASSERT_TRUE(server.start(server_data.path()));
  RawPeer peer(server.url());
  QElapsedTimer t;
  t.start();
  const auto pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); };
  while (peer.of_type("welcome").isEmpty() && t.elapsed() < 20000) pump();
  ASSERT_FALSE(peer.of_type("welcome").isEmpty());
  const QString peer_id = peer.of_type("welcome")[0].value("player_id").toString();

  // A new guest plays as a guest, closes the country question asked on the
  // welcome, and creates a public tournament in which it plays (the default).
  const QString name = QStringLiteral("Taça do Bairro");
  QProcess client;
  client.setProcessChannelMode(QProcess::SeparateChannels);
  client.start(
      zbk::testing::gallery_bin(),
      {"--app", "--data=" + client_data.path(), "--server-url=" + server.url(), "--step=press:JOGAR COMO VISITANTE",
       "--step=press:CONTINUAR COMO VISITANTE", "--step=press:Fechar", "--step=open:tournament",
       "--step=press:CRIAR TORNEIO", "--step=press:Nome do torneio", "--step=type:" + name,
       QStringLiteral("--step=press:Público (aparece na lista de todos; privado: só com o código)"),
       "--step=press:CRIAR", "--seconds=3"});
  ASSERT_TRUE(client.waitForStarted());
  ASSERT_TRUE(client.waitForFinished(110000));
  const QString out = QString::fromUtf8(client.readAllStandardOutput());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString() << client.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("step press:CRIAR ok\n")) << out.toStdString();

  // The peer finds it in the list.
  QJsonObject found;
  peer.send({{"type", "tournament_list"}});
  while (found.isEmpty() && t.elapsed() < 130000) {
    pump();
    for (const QJsonObject& m : peer.of_type("tournament_list"))
      for (const QJsonValue& v : m.value("tournaments").toArray())
        if (v.toObject().value("name").toString() == name) found = v.toObject();
  }
  ASSERT_FALSE(found.isEmpty()) << "the public tournament is in the peer's list";
  EXPECT_EQ(found.value("public").toBool(), true);
  EXPECT_EQ(found.value("status").toString(), "REGISTRATION");
  EXPECT_EQ(found.value("registered").toInt(), 1) << "the organizer plays";
  EXPECT_EQ(found.value("size").toInt(), 16) << "the first size offered";
  const QString organizer = found.value("organizer").toString();
  EXPECT_FALSE(organizer.isEmpty());
  EXPECT_NE(organizer, peer_id);
  const QString code = found.value("code").toString();
  ASSERT_EQ(code.size(), 6);

  // It joins by the code in lower case and is registered beside the organizer.
  peer.send({{"type", "tournament_join_code"}, {"code", code.toLower()}});
  QJsonObject record;
  while (t.elapsed() < 140000) {
    pump();
    for (const QJsonObject& m : peer.of_type("tournament_update")) {
      const QJsonObject r = m.value("tournament").toObject();
      if (r.value("code").toString() == code && r.value("joined").toBool()) record = r;
    }
    if (!record.isEmpty() || !peer.of_type("error").isEmpty()) break;
  }
  ASSERT_FALSE(record.isEmpty()) << (peer.of_type("error").isEmpty()
                                         ? std::string("no record")
                                         : QJsonDocument(peer.of_type("error")[0]).toJson().toStdString());
  QStringList players;
  for (const QJsonValue& v : record.value("players").toArray()) players << v.toObject().value("player_id").toString();
  EXPECT_EQ(players, (QStringList{organizer, peer_id}));
  EXPECT_EQ(record.value("registered").toInt(), 2);
}

}  // namespace

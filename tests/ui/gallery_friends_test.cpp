// The private table's waiting room end to end: the whole client, run by the
// gallery's live mode against the real server on loopback, creates a table,
// invites a raw WebSocket peer by its public number and writes in the chat;
// the peer is invited, joins and reads the line as written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <deque>

#include "services/builtin_skins.h"
#include "support/run_gallery.h"
#include "support/server_process.h"
#include "support/pixels.h"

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
            {"install_id", "peer-install-1"},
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

using zbk::test::pixels_near;

QImage render(const QTemporaryDir& dir, const QString& scene, const QString& viewport = QString()) {
  const QString out = dir.filePath(scene + viewport + ".png");
  QStringList args{"--scene=" + scene, "--out=" + out};
  if (!viewport.isEmpty()) args << "--viewport=" + viewport;
  EXPECT_EQ(zbk::testing::run_gallery(args), 0) << scene.toStdString();
  return QImage(out).convertToFormat(QImage::Format_RGB32);
}

TEST(GalleryFriends, TheWaitingRoomScenesShowSidesColoursAndStates) {
  ASSERT_TRUE(QFile::exists(zbk::testing::gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir dir;
  const QColor gold("#f6c445");
  // The chat: the own bubble outlined in gold at the right, Carla's (arm 2) in her colour at the left.
  const QImage chat = render(dir, "friends_chat");
  ASSERT_EQ(chat.size(), QSize(720, 1280));
  EXPECT_GT(pixels_near(chat, QRect(640, 885, 10, 44), gold), 30) << "the own bubble's right edge";
  EXPECT_EQ(pixels_near(chat, QRect(20, 880, 60, 50), gold), 0) << "no avatar left of the own bubble";
  EXPECT_GT(pixels_near(chat, QRect(70, 805, 10, 50), zbk::BuiltinSkins::color_of(2), 60), 30) << "Carla's left edge";
  // The answers: pending in gold above accepted in green, the others muted.
  const QImage invites = render(dir, "friends_invites");
  ASSERT_EQ(invites.size(), QSize(720, 1280));
  const QColor green("#2fbf71");
  EXPECT_GT(pixels_near(invites, QRect(20, 316, 300, 20), gold), 80);
  EXPECT_GT(pixels_near(invites, QRect(20, 345, 220, 20), green), 80);
  for (const QString scene : {"friends_chat", "friends_invites", "friends_voice_on"})
    EXPECT_EQ(render(dir, scene, "1280x720").size(), QSize(1280, 720)) << scene.toStdString();
  EXPECT_EQ(render(dir, "friends_voice_on").size(), QSize(720, 1280));
}

TEST(GalleryFriends, TheHostInvitesAPeerByNumberWhoJoinsAndReadsTheChat) {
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
  const QString public_id = peer.of_type("welcome")[0].value("profile").toObject().value("public_id").toString();
  ASSERT_EQ(public_id.size(), 8) << "the welcome names the peer's public number";

  // A new guest meets the sign-in gate, plays as a guest and closes the country question
  // asked on the welcome; the screen opened then is given a moment, as a person would.
  // The delimiter characters of the line travel as typed.
  const QString said = QStringLiteral("Olá & bem-vindo #1");
  QProcess client;
  client.setProcessChannelMode(QProcess::SeparateChannels);
  client.start(
      zbk::testing::gallery_bin(),
      {"--app", "--data=" + client_data.path(), "--server-url=" + server.url(), "--step=press:JOGAR COMO VISITANTE",
       "--step=press:CONTINUAR COMO VISITANTE", "--step=press:Fechar", "--step=open:friends", "--step=wait:1",
       "--step=press:CRIAR MESA", "--step=press:ID do jogador (8 números)", "--step=type:" + public_id,
       "--step=press:CONVIDAR", QString::fromUtf8("--step=press:Escreve uma mensagem…"), "--step=type:" + said,
       "--step=press:ENVIAR", "--seconds=6"});
  ASSERT_TRUE(client.waitForStarted());

  // The peer accepts by joining the table it was invited to.
  QString code, inviter;
  const auto heard = [&] {
    for (const QJsonObject& m : peer.of_type("room_chat"))
      if (m.value("line").toObject().value("text").toString() == said) return true;
    for (const QJsonObject& m : peer.of_type("room_update"))
      for (const QJsonValue& l : m.value("room").toObject().value("chat").toArray())
        if (l.toObject().value("text").toString() == said) return true;
    return false;
  };
  while (client.state() != QProcess::NotRunning && t.elapsed() < 110000 && !(code.size() == 5 && heard())) {
    pump();
    if (code.isEmpty() && !peer.of_type("friend_invite").isEmpty()) {
      const QJsonObject invite = peer.of_type("friend_invite")[0];
      EXPECT_TRUE(invite.value("by_id").toBool()) << "an invitation by number";
      code = invite.value("code").toString();
      inviter = invite.value("from_id").toString();
      peer.send({{"type", "room_join"}, {"code", code}});
    }
  }
  client.waitForFinished(60000);
  const QString out = QString::fromUtf8(client.readAllStandardOutput());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString() << client.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("step press:CONVIDAR ok\n")) << out.toStdString();
  ASSERT_EQ(code.size(), 5) << "the peer was invited to the client's table";
  // The peer sat down at that table, hosted by the one who invited it.
  bool seated = false;
  for (const QJsonObject& m : peer.of_type("room_update")) {
    const QJsonObject room = m.value("room").toObject();
    seated = seated || (room.value("code").toString() == code && room.value("host").toString() == inviter &&
                        room.value("members").toArray().size() == 2);
  }
  EXPECT_TRUE(seated);
  EXPECT_TRUE(heard()) << "the line reached the peer with its & and # intact";
}

}  // namespace

// The friends screen end to end and the social scenes as a reviewer renders
// them: the whole client, run by the gallery's live mode against the real
// server on loopback, adds a raw WebSocket peer by its public number; the peer
// gets the request, accepts it, and its list then holds the client.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include "support/pixels.h"
#include "support/raw_peer.h"
#include "support/run_gallery.h"
#include "support/server_process.h"

namespace {

using zbk::test::pixels_near;
using zbk::test::RawPeer;

QImage render(const QTemporaryDir& dir, const QString& scene, const QString& viewport = QString()) {
  const QString out = dir.filePath(scene + viewport + ".png");
  QStringList args{"--scene=" + scene, "--out=" + out};
  if (!viewport.isEmpty()) args << "--viewport=" + viewport;
  EXPECT_EQ(zbk::testing::run_gallery(args), 0) << scene.toStdString();
  return QImage(out).convertToFormat(QImage::Format_RGB32);
}

TEST(GallerySocial, TheSocialScenesRenderInBothShapesWithTheirStateColours) {
  ASSERT_TRUE(QFile::exists(zbk::testing::gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir dir;
  for (const QString scene : {"social_list", "profile_dialog", "invite_screen", "acquisition"}) {
    EXPECT_EQ(render(dir, scene).size(), QSize(720, 1280)) << scene.toStdString();
    EXPECT_EQ(render(dir, scene, "1280x720").size(), QSize(1280, 720)) << scene.toStdString();
  }
  // The presence words in their colours, top to bottom: playing amber, online green, offline muted.
  const QImage list = render(dir, "social_list");
  const QColor amber(0xff, 0xb3, 0x2e), green("#2fbf71");
  EXPECT_GT(pixels_near(list, QRect(140, 640, 120, 24), amber), 40) << "the playing friend first";
  EXPECT_GT(pixels_near(list, QRect(140, 746, 120, 24), green), 40) << "then the online ones";
  EXPECT_EQ(pixels_near(list, QRect(140, 956, 120, 24), green), 0) << "the offline one last";
  // The ready step's gold border and claim button.
  const QImage invite = render(dir, "invite_screen");
  const QColor gold(0xf5, 0xc2, 0x42);
  EXPECT_GT(pixels_near(invite, QRect(60, 790, 600, 40), gold), 2000) << "the claim button";
}

TEST(GallerySocial, TheClientAddsAPeerByNumberWhoAcceptsAndListsTheClient) {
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
  ASSERT_EQ(public_id.size(), 8);

  // A new guest meets the sign-in gate, plays as a guest and closes the country question
  // asked on the welcome; the screen opened then (which redraws once its list arrives) and the
  // tapped field are each given a moment, as a person would, so the typed digits reach the field.
  QProcess client;
  client.setProcessChannelMode(QProcess::SeparateChannels);
  client.start(zbk::testing::gallery_bin(),
               {"--app", "--data=" + client_data.path(), "--server-url=" + server.url(),
                "--step=press:JOGAR COMO VISITANTE", "--step=press:CONTINUAR COMO VISITANTE", "--step=press:Fechar",
                "--step=open:social", "--step=wait:2", "--step=press:ID do jogador (8 números)", "--step=wait:0.3",
                "--step=type:" + public_id, "--step=press:ADICIONAR", "--seconds=8"});
  ASSERT_TRUE(client.waitForStarted());

  // The peer accepts the request it receives; its next list names the client.
  QString client_id;
  const auto listed = [&] {
    for (const QJsonObject& m : peer.of_type("friends_list"))
      for (const QJsonValue& f : m.value("friends").toArray())
        if (!client_id.isEmpty() && f.toObject().value("player_id").toString() == client_id) return true;
    return false;
  };
  while (client.state() != QProcess::NotRunning && t.elapsed() < 110000 && !listed()) {
    pump();
    if (client_id.isEmpty() && !peer.of_type("friend_request_received").isEmpty()) {
      client_id = peer.of_type("friend_request_received")[0].value("from_id").toString();
      peer.send({{"type", "friend_accept"}, {"player_id", client_id}});
    }
  }
  client.waitForFinished(60000);
  const QString out = QString::fromUtf8(client.readAllStandardOutput());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString() << client.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("step press:ADICIONAR ok\n")) << out.toStdString();
  ASSERT_FALSE(client_id.isEmpty()) << "the peer got the client's request";
  EXPECT_TRUE(client_id.startsWith('P')) << "an internal id";
  EXPECT_TRUE(listed()) << "the peer's list holds the client";
}

}  // namespace

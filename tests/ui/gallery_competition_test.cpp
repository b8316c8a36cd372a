// The clubs screens end to end and the competition scenes as a reviewer
// renders them: the whole client, run by the gallery's live mode against the
// real server on loopback, creates a club; a raw WebSocket peer then finds it
// by name with one member and reads its detail, where the client is the owner.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include "support/raw_peer.h"
#include "support/run_gallery.h"
#include "support/server_process.h"

namespace {

using zbk::test::RawPeer;

TEST(GalleryCompetition, TheCompetitionScenesRenderInBothShapes) {
  ASSERT_TRUE(QFile::exists(zbk::testing::gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir dir;
  for (const QString scene :
       {"weekly_ranking", "competitive_ranking", "clubs_list", "club_detail", "club_home_feed", "club_home_chat"}) {
    for (const QString& viewport : {QString(), QStringLiteral("1280x720")}) {
      const QString out = dir.filePath(scene + viewport + ".png");
      QStringList args{"--scene=" + scene, "--out=" + out};
      if (!viewport.isEmpty()) args << "--viewport=" + viewport;
      ASSERT_EQ(zbk::testing::run_gallery(args), 0) << scene.toStdString();
      EXPECT_EQ(QImage(out).size(), viewport.isEmpty() ? QSize(720, 1280) : QSize(1280, 720)) << scene.toStdString();
    }
  }
}

TEST(GalleryCompetition, TheClientCreatesAClubThatAPeerFindsWithTheClientAsOwner) {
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

  const QString name = QStringLiteral("Clube do Teste");
  QProcess client;
  client.setProcessChannelMode(QProcess::SeparateChannels);
  client.start(
      zbk::testing::gallery_bin(),
      {"--app", "--data=" + client_data.path(), "--server-url=" + server.url(), "--step=press:JOGAR COMO VISITANTE",
       "--step=press:CONTINUAR COMO VISITANTE", "--step=press:Fechar", "--step=open:clubs", "--step=wait:1",
       "--step=press:CRIAR O MEU CLUBE", "--step=press:Nome do clube (3 a 32 letras)", "--step=type:" + name,
       "--step=press:CRIAR", "--step=wait:1", "--seconds=6"});
  ASSERT_TRUE(client.waitForStarted());
  client.waitForFinished(120000);
  const QString out = QString::fromUtf8(client.readAllStandardOutput());
  EXPECT_EQ(client.exitCode(), 0) << out.toStdString() << client.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("step press:CRIAR ok\n")) << out.toStdString();

  // The peer's list filtered by the name holds the club with one member.
  peer.send({{"type", "clubs"}, {"action", "list"}, {"query", name}});
  QJsonObject club;
  while (club.isEmpty() && t.elapsed() < 140000) {
    pump();
    for (const QJsonObject& m : peer.of_type("clubs"))
      for (const QJsonValue& v : m.value("rows").toArray())
        if (v.toObject().value("name").toString() == name) club = v.toObject();
  }
  ASSERT_FALSE(club.isEmpty()) << "the peer's list holds the club";
  EXPECT_EQ(club.value("count").toInt(), 1);
  // Its detail names the client, not the peer, "Dono".
  peer.send({{"type", "clubs"}, {"action", "detail"}, {"code", club.value("code")}});
  QJsonObject detail;
  while (detail.isEmpty() && t.elapsed() < 150000) {
    pump();
    for (const QJsonObject& m : peer.of_type("clubs"))
      if (m.value("action").toString() == "detail") detail = m.value("detail").toObject();
  }
  ASSERT_FALSE(detail.isEmpty());
  const QJsonArray members = detail.value("members").toArray();
  ASSERT_EQ(members.size(), 1);
  const QJsonObject owner = members[0].toObject();
  EXPECT_EQ(owner.value("role").toString(), "Dono");
  EXPECT_EQ(owner.value("id").toString(), detail.value("owner").toString());
  EXPECT_NE(owner.value("id").toString(), peer_id);
}

}  // namespace

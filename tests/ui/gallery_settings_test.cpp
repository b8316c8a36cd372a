// The gallery's settings scenes and the settings page end to end: every scene
// renders at both sizes, the deletion button is red, and the live mode sends
// a feedback note that the real server stores, then deletes the account on a
// second run so that the server no longer knows the old player.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/guest_connection.h"
#include "support/run_gallery.h"
#include "support/server_process.h"

namespace {

using zbk::testing::gallery_bin;
using zbk::testing::run_gallery;

class GallerySettings : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }
  QImage render(const QString& scene, const QStringList& extra = {}) {
    const QString out = dir.filePath(scene + QString::number(++_n) + ".png");
    QString output;
    EXPECT_EQ(run_gallery(QStringList{"--scene=" + scene, "--out=" + out} + extra, &output), 0) << output.toStdString();
    return QImage(out).convertToFormat(QImage::Format_RGB32);
  }
  // The mean colour of a strip.
  static QColor mean(const QImage& img, const QRect& r) {
    long sr = 0, sg = 0, sb = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        sr += c.red(), sg += c.green(), sb += c.blue(), ++n;
      }
    }
    return n ? QColor(int(sr / n), int(sg / n), int(sb / n)) : QColor();
  }
  QTemporaryDir dir;
  int _n = 0;
};

TEST_F(GallerySettings, EverySceneRendersInPortraitAndLandscape) {
  for (const char* scene : {"settings_release", "settings_development", "rules", "feedback_dialog", "delete_account"}) {
    EXPECT_EQ(render(scene).size(), QSize(720, 1280)) << scene;
    EXPECT_EQ(render(scene, {"--viewport=1280x720"}).size(), QSize(1280, 720)) << scene;
  }
}

TEST_F(GallerySettings, TheFinalDeletionButtonIsRedAndCancelIsNot) {
  const QImage img = render("delete_account");
  ASSERT_EQ(img.size(), QSize(720, 1280));
  // Left of the captions: "APAGAR DE VEZ", then "CANCELAR" below it.
  const QColor erase = mean(img, QRect(90, 755, 100, 20));
  const QColor cancel = mean(img, QRect(90, 840, 100, 20));
  EXPECT_GT(erase.red(), erase.blue() + 20) << erase.name().toStdString();
  EXPECT_GT(erase.red(), erase.green() + 20) << erase.name().toStdString();
  EXPECT_LT(cancel.red(), cancel.blue()) << cancel.name().toStdString();
}

TEST_F(GallerySettings, LiveModeSendsFeedbackThenDeletesTheAccount) {
  QTemporaryDir server_data, client_data, peer_data;
  zbk::test::ServerProcess server;
  ASSERT_TRUE(server.start(server_data.path()));
  const QStringList entry = {"--app", "--data=" + client_data.path(), "--server-url=" + server.url(),
                             "--step=press:JOGAR COMO VISITANTE", "--step=press:CONTINUAR COMO VISITANTE",
                             // The country question of a new guest comes first.
                             "--step=press:Fechar", "--step=wait:1", "--step=open:settings"};
  const QString note = QStringLiteral("Gosto muito do modo Girar o Mundo");
  QString output;
  ASSERT_EQ(run_gallery(entry + QStringList{"--step=press:ENVIAR OPINIÃO", "--step=press:A tua opinião",
                                            "--step=type:" + note, "--step=press:ENVIAR", "--seconds=2"},
                        &output),
            0)
      << output.toStdString();
  // The server's own local date names the file; either side of midnight will do.
  QStringList rows;
  for (const QDate& d : {QDate::currentDate(), QDate::currentDate().addDays(-1), QDate::currentDate().addDays(1)}) {
    QFile f(server_data.filePath("analytics/feedback_" + d.toString("yyyy-MM-dd") + ".jsonl"));
    if (f.open(QIODevice::ReadOnly)) rows += QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  ASSERT_EQ(rows.size(), 1) << output.toStdString();
  const QJsonObject row = QJsonDocument::fromJson(rows.front().toUtf8()).object();
  EXPECT_EQ(row.value("text").toString(), note);
  EXPECT_FALSE(row.value("app_version").toString().isEmpty());
  EXPECT_FALSE(row.value("device").toString().isEmpty());
  const QString old_id = row.value("player_id").toString();
  ASSERT_FALSE(old_id.isEmpty());

  ASSERT_EQ(run_gallery(entry + QStringList{"--step=press:APAGAR A MINHA CONTA", "--step=press:APAGAR",
                                            "--step=type:apagar ", "--step=press:APAGAR DE VEZ", "--seconds=3"},
                        &output),
            0)
      << output.toStdString();
  // The client came back as a new guest.
  QFile stored(client_data.filePath("settings.json"));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  const QString new_id = QJsonDocument::fromJson(stored.readAll()).object().value("player_id").toString();
  EXPECT_NE(new_id, old_id);
  // Another player asks the server about the old id.
  zbk::test::GuestConnection peer(peer_data.path());
  peer.net->connect_to_server(server.url());
  QElapsedTimer t;
  t.start();
  while (!peer.net->is_online() && t.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    peer.net->tick();
  }
  ASSERT_TRUE(peer.net->is_online());
  peer.net->send(QJsonObject{{"type", "player_info"}, {"player_id", old_id}});
  while (peer.count("player_info") == 0 && t.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    peer.net->tick();
  }
  ASSERT_EQ(peer.count("player_info"), 1);
  EXPECT_FALSE(peer.last("player_info").value("found").toBool(true));
}

}  // namespace

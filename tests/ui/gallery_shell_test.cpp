// The gallery's app-shell scenes end to end: each renders at its phone size,
// the home menu's cards and status show the shell's colours, and the live
// mode runs the whole client against a real server on loopback, also joining
// a friend's table through a launch link.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/guest_connection.h"
#include "support/pixels.h"
#include "support/server_process.h"

namespace {

QString gallery_bin() {
  return QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery");
}

int gallery(const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(gallery_bin(), args);
  if (!p.waitForFinished(120000)) return -1;
  if (output) *output = QString::fromUtf8(p.readAllStandardOutput());
  return p.exitCode();
}

using zbk::test::pixels_near;

class GalleryShell : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }
  QImage render(const QString& scene) {
    const QString out = dir.filePath(scene + ".png");
    EXPECT_EQ(gallery({"--scene=" + scene, "--out=" + out}), 0) << scene.toStdString();
    return QImage(out).convertToFormat(QImage::Format_RGB32);
  }
  QTemporaryDir dir;
};

TEST_F(GalleryShell, EveryShellSceneRendersAtThePhoneSize) {
  for (const char* scene : {"home_menu", "home_menu_online", "ai_setup_choice", "ai_setup_ai", "ai_setup_friends",
                            "update_card", "retired_card"}) {
    EXPECT_EQ(render(scene).size(), QSize(720, 1280)) << scene;
  }
}

TEST_F(GalleryShell, TheLaunchScreenBarNeverRunsAheadOfTheLoadingTime) {
  // The bar's row: 420 px wide from x 150, at the caption's height plus 27.
  const QColor green("#61bf3d");
  const QRect row(150, 1051, 420, 1);
  struct Case {
    const char* at;
    int low;
    int high;
  };
  const Case cases[] = {{"0.6", 0, 0}, {"1.65", 85, 125}, {"2.55", 295, 335}};
  for (const Case& c : cases) {
    const QString out = dir.filePath(QStringLiteral("startup_%1.png").arg(c.at));
    ASSERT_EQ(gallery({"--scene=startup", QStringLiteral("--at=%1").arg(c.at), "--out=" + out}), 0) << c.at;
    const QImage img = QImage(out).convertToFormat(QImage::Format_RGB32);
    const int filled = pixels_near(img, row, green, 60);
    EXPECT_GE(filled, c.low) << c.at;
    EXPECT_LE(filled, c.high) << c.at;
  }
  for (const char* scene : {"startup_resume", "startup_waiting_art", "content_veil"})
    EXPECT_EQ(render(scene).size(), QSize(720, 1280)) << scene;
}

// The rectangles of the controls whose element keys end with one of `names`, from a --keys file.
QHash<QString, QRect> key_rects(const QString& file, const QStringList& names) {
  QHash<QString, QRect> out;
  QFile keys(file);
  if (!keys.open(QIODevice::ReadOnly)) return out;
  while (!keys.atEnd()) {
    const QJsonObject line = QJsonDocument::fromJson(keys.readLine()).object();
    const QJsonObject r = line.value("rect").toObject();
    for (const QString& name : names)
      if (line.value("key").toString().endsWith(name))
        out.insert(name, QRectF(r.value("x").toDouble(), r.value("y").toDouble(), r.value("w").toDouble(),
                                r.value("h").toDouble())
                             .toAlignedRect());
  }
  return out;
}

TEST_F(GalleryShell, HomeMenuShowsTheCardColoursAndTheStatus) {
  const QString keys = dir.filePath("home_menu.jsonl");
  ASSERT_EQ(gallery({"--scene=home_menu", "--out=" + dir.filePath("home_menu.png"), "--keys=" + keys}), 0);
  const QImage offline = QImage(dir.filePath("home_menu.png")).convertToFormat(QImage::Format_RGB32);
  const QImage online = render("home_menu_online");
  const QHash<QString, QRect> at =
      key_rects(keys, {"ModeCard:mode2", "ModeCard:mode4", "ModeCard:private", "ModeCard:ai", "StatusDot:0"});
  ASSERT_EQ(at.size(), 5);
  // Each card's play badge, at its top right, carries its colour under the glass: 2 then 4
  // players above the private table (left) and training.
  struct Badge {
    const char* card;
    QColor colour;
  };
  const Badge badges[] = {{"ModeCard:mode2", QColor("#eea129")},
                          {"ModeCard:mode4", QColor("#9270cf")},
                          {"ModeCard:private", QColor("#9264c0")},
                          {"ModeCard:ai", QColor("#598acf")}};
  for (const Badge& b : badges) {
    const QRect card = at.value(b.card);
    const QRect box(card.right() - 80, card.top() + 8, 70, 70);
    EXPECT_GT(pixels_near(offline, box, b.colour, 60), 60) << b.card;
    for (const Badge& other : badges) {
      if (other.colour == b.colour || other.colour.name() == "#9264c0" || b.colour.name() == "#9264c0") continue;
      EXPECT_EQ(pixels_near(offline, box, other.colour, 30), 0)
          << other.colour.name().toStdString() << " on the card " << b.card;
    }
  }
  // "Offline" in red beside its dot; the same row online has no red and some green.
  const QRect dot = at.value("StatusDot:0");
  const QRect status(dot.left() - 95, dot.center().y() - 20, 280, 40);
  EXPECT_GT(pixels_near(offline, status, QColor("#e5484d"), 40), 40);
  EXPECT_EQ(pixels_near(online, status, QColor("#e5484d"), 40), 0);
}

// The mean brightness inside a rectangle, 0 to 255.
double brightness(const QImage& img, const QRect& r) {
  double sum = 0;
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      sum += (c.red() + c.green() + c.blue()) / 3.0;
      ++n;
    }
  return n ? sum / n : 0;
}

TEST_F(GalleryShell, TheTutorialSpotlightDimsEverythingButTheFourPlayerCard) {
  for (const QString& viewport : {QString("720x1280"), QString("1280x720")}) {
    SCOPED_TRACE(viewport.toStdString());
    struct Shot {
      QImage image;
      QHash<QString, QRect> cards;
      QStringList kinds;
    };
    const auto shot = [&](const QString& scene) {
      const QString base = dir.filePath(scene + viewport);
      EXPECT_EQ(gallery({"--scene=" + scene, "--viewport=" + viewport, "--out=" + base + ".png",
                         "--keys=" + base + ".jsonl"}),
                0);
      Shot s;
      s.image = QImage(base + ".png").convertToFormat(QImage::Format_RGB32);
      QFile keys(base + ".jsonl");
      EXPECT_TRUE(keys.open(QIODevice::ReadOnly));
      while (!keys.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(keys.readLine()).object();
        s.kinds << line.value("kind").toString();
        const QJsonObject r = line.value("rect").toObject();
        const QRect rect =
            QRectF(r.value("x").toDouble(), r.value("y").toDouble(), r.value("w").toDouble(), r.value("h").toDouble())
                .toAlignedRect()
                .intersected(s.image.rect())
                .adjusted(12, 12, -12, -12);
        for (const char* card : {"ModeCard:mode2", "ModeCard:mode4"})
          if (line.value("key").toString().endsWith(QLatin1String(card))) s.cards.insert(card, rect);
      }
      return s;
    };
    const Shot plain = shot("home_menu");
    const Shot lit = shot("home_menu_tutorial");
    EXPECT_FALSE(plain.kinds.contains("TutorialSpotlight"));
    EXPECT_TRUE(lit.kinds.contains("TutorialSpotlight"));
    ASSERT_TRUE(plain.cards.contains("ModeCard:mode2") && plain.cards.contains("ModeCard:mode4"));
    ASSERT_EQ(lit.cards.value("ModeCard:mode4"), plain.cards.value("ModeCard:mode4")) << "the same layout";
    ASSERT_FALSE(plain.cards.value("ModeCard:mode4").isEmpty());
    const double four = brightness(lit.image, lit.cards.value("ModeCard:mode4")) /
                        brightness(plain.image, plain.cards.value("ModeCard:mode4"));
    const double two = brightness(lit.image, lit.cards.value("ModeCard:mode2")) /
                       brightness(plain.image, plain.cards.value("ModeCard:mode2"));
    EXPECT_GE(four, 0.9);
    EXPECT_LE(four, 1.1);
    EXPECT_LE(two, 0.7);
  }
}

TEST_F(GalleryShell, LiveOpsMenuScenesShowTheLaunchCardAndItsFallbackGradient) {
  for (const char* scene : {"home_menu_liveops", "home_menu_launch_fallback", "home_menu_tutorial"}) {
    EXPECT_EQ(render(scene).size(), QSize(720, 1280)) << scene;
  }
  // The fallback picture runs from "#211b3b" at its left to "#543d6f" at its right; the scene
  // with the card's own art shows its solid teal instead.
  const QImage fallback = render("home_menu_launch_fallback");
  const QImage art = render("home_menu_liveops");
  EXPECT_GT(pixels_near(fallback, QRect(0, 0, 720, 1280), QColor("#543d6f"), 8), 500);
  EXPECT_EQ(pixels_near(fallback, QRect(0, 0, 720, 1280), QColor("#1f9e8f"), 8), 0);
  EXPECT_GT(pixels_near(art, QRect(0, 0, 720, 1280), QColor("#1f9e8f"), 8), 20000);
}

TEST_F(GalleryShell, SignInScenesCoverEverythingWithTheDarkGate) {
  // Nothing of the home menu below (its profile bar is at the top) shows through the gate.
  const QRect top(0, 0, 720, 200);
  const int all = top.width() * top.height();
  for (const char* scene : {"sign_in_gate", "sign_in_gate_offline"}) {
    const QImage img = render(scene);
    ASSERT_EQ(img.size(), QSize(720, 1280)) << scene;
    EXPECT_EQ(pixels_near(img, top, QColor("#0b1022"), 6), all) << scene;
  }
  // The e-mail step dims the gate like any dialog.
  const QImage code = render("email_code_step2");
  ASSERT_EQ(code.size(), QSize(720, 1280));
  EXPECT_EQ(pixels_near(code, top, QColor(4, 6, 13), 8), all);
}

TEST_F(GalleryShell, PrivateTableScenesShowTheFormsAndTheSeats) {
  const QImage forms = render("friends_forms");
  const QImage room = render("friends_waiting_room");
  ASSERT_EQ(forms.size(), QSize(720, 1280));
  ASSERT_EQ(room.size(), QSize(720, 1280));
  const QColor gold("#f6c445");
  // The table code in large gold type at the top left; the forms have none there.
  EXPECT_GT(pixels_near(room, QRect(20, 130, 170, 60), gold, 90), 300);
  EXPECT_LT(pixels_near(forms, QRect(20, 130, 170, 60), gold, 90), 50);
  // "PRONTO" at the right of the first two seats, nothing at the right of the empty fourth.
  EXPECT_GT(pixels_near(room, QRect(570, 352, 110, 30), gold, 90), 40);
  EXPECT_EQ(pixels_near(room, QRect(570, 545, 110, 30), gold, 90), 0);
}

TEST_F(GalleryShell, ProfileScenesShowTheLevelBarFilledToTheProgress) {
  EXPECT_EQ(render("profile_guest").size(), QSize(720, 1280));
  const QString out = dir.filePath("profile_panel.png");
  ASSERT_EQ(gallery({"--scene=profile_linked", "--param=at=panel", "--out=" + out}), 0);
  const QImage panel = QImage(out).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(panel.size(), QSize(720, 1280));
  // The bar spans the list's width; 62 % of it is gold, the rest stays dark.
  int best = 0, row = -1;
  for (int y = 600; y < 1000; ++y) {
    const int n = pixels_near(panel, QRect(30, y, 660, 1), QColor("#f6c445"), 40);
    if (n > best) best = n, row = y;
  }
  ASSERT_GE(row, 0);
  EXPECT_NEAR(best, 0.62 * 660, 30) << "at row " << row;
}

TEST_F(GalleryShell, LiveModeStartsATrainingMatchAgainstARealServer) {
  QTemporaryDir server_data, client_data;
  zbk::test::ServerProcess server;
  ASSERT_TRUE(server.start(server_data.path()));
  const QString shot = dir.filePath("live.png");
  QString output;
  const int code = gallery(
      // A new guest meets the sign-in gate and plays as a guest; the country
      // question, asked on the welcome, waits under the gate and is closed then.
      {"--app", "--data=" + client_data.path(), "--server-url=" + server.url(), "--open=ai",
       "--step=press:JOGAR COMO VISITANTE", "--step=press:CONTINUAR COMO VISITANTE", "--step=press:Fechar",
       "--step=press:Modo Treino", "--step=press:4 jogadores", "--step=press:JOGAR", "--seconds=5", "--out=" + shot},
      &output);
  ASSERT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(
      output.contains("step press:JOGAR COMO VISITANTE ok\nstep press:CONTINUAR COMO VISITANTE ok\n"
                      "step press:Fechar ok\nstep press:Modo Treino ok\n"
                      "step press:4 jogadores ok\nstep press:JOGAR ok\n"))
      << output.toStdString();
  EXPECT_EQ(QImage(shot).size(), QSize(720, 1280));
  QFile f(client_data.filePath("settings.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject s = QJsonDocument::fromJson(f.readAll()).object();
  EXPECT_EQ(s.value("last_ai_players").toInt(), 4);
  EXPECT_FALSE(s.value("player_id").toString().isEmpty()) << "signed in as a guest";
}

TEST_F(GalleryShell, LiveModeOffersANewGuestTheTutorialAndStartsItFromTheFourPlayerCard) {
  QTemporaryDir server_data, client_data;
  zbk::test::ServerProcess server;
  ASSERT_TRUE(server.start(server_data.path()));
  QString output;
  // The country question of a new guest is closed first; the spotlight then waits over the 4-player card.
  const int code = gallery({"--app", "--data=" + client_data.path(), "--server-url=" + server.url(),
                            "--step=press:JOGAR COMO VISITANTE", "--step=press:CONTINUAR COMO VISITANTE",
                            "--step=press:Fechar", "--step=wait:4", "--step=press:4 JOGADORES", "--seconds=4"},
                           &output);
  ASSERT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("step press:4 JOGADORES ok\n")) << output.toStdString();
  // The server's own date names the file; either side of midnight will do.
  QStringList names;
  QJsonObject started;
  for (const QDate& d : {QDate::currentDate().addDays(-1), QDate::currentDate(), QDate::currentDate().addDays(1)}) {
    QFile f(server_data.filePath("analytics/client_" + d.toString("yyyy-MM-dd") + ".jsonl"));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QJsonObject row = QJsonDocument::fromJson(line).object();
      const QString name = row.value("event").toString();
      if (!name.startsWith("tutorial_")) continue;
      names << name;
      if (name == "tutorial_started") started = row;
    }
  }
  EXPECT_EQ(names, (QStringList{"tutorial_offered", "tutorial_started"})) << output.toStdString();
  EXPECT_EQ(started.value("props").toObject().value("replay"), QJsonValue(false));
}

TEST_F(GalleryShell, LiveModeJoinsAFriendsTableThroughALaunchLink) {
  QTemporaryDir server_data, client_data, peer_data;
  zbk::test::ServerProcess server;
  ASSERT_TRUE(server.start(server_data.path()));
  zbk::test::GuestConnection peer(peer_data.path());
  peer.net->connect_to_server(server.url());
  QElapsedTimer t;
  t.start();
  const auto pump = [&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    peer.net->tick();
  };
  while (!peer.net->is_online() && t.elapsed() < 20000) pump();
  ASSERT_TRUE(peer.net->is_online());
  peer.net->send(QJsonObject{{"type", "room_create"}, {"players", 2}, {"entry", 0}, {"pieces", 4}});
  while (peer.count("room_update") == 0 && t.elapsed() < 30000) pump();
  const QString code = peer.last("room_update").value("room").toObject().value("code").toString();
  ASSERT_EQ(code.size(), 5);
  QProcess p;
  // The held invite is flushed by the entry, once the guest passed the sign-in gate.
  p.start(gallery_bin(),
          {"--app", "--data=" + client_data.path(), "--server-url=" + server.url(), "--step=press:JOGAR COMO VISITANTE",
           "--step=press:CONTINUAR COMO VISITANTE", "--seconds=6", "--", "MESA:" + code.toLower()});
  ASSERT_TRUE(p.waitForStarted());
  const auto members = [&] {
    return peer.last("room_update").value("room").toObject().value("members").toArray().size();
  };
  while (p.state() != QProcess::NotRunning && members() < 2 && t.elapsed() < 90000) pump();
  EXPECT_EQ(members(), 2) << "the client sat down at the table";
  p.waitForFinished(60000);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_F(GalleryShell, LiveModeTypesANicknameOnTheProfileThatTheServerKeeps) {
  QTemporaryDir server_data, client_data, peer_data;
  zbk::test::ServerProcess server;
  ASSERT_TRUE(server.start(server_data.path()));
  const auto stored = [&] {
    QFile f(client_data.filePath("settings.json"));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
  };
  QString output;
  // A first run signs the guest in: the server names it.
  ASSERT_EQ(gallery({"--app", "--data=" + client_data.path(), "--server-url=" + server.url(), "--seconds=3"}, &output),
            0)
      << output.toStdString();
  const QString nickname = stored().value("nickname").toString();
  ASSERT_GE(nickname.size(), 2) << "the welcome gave a nickname";
  // The next presses the field holding it and types a letter after it. A guest passes the sign-in
  // gate first, which leaves for the home menu. The headless client's own timing (the welcome that
  // writes the server's nickname, the content applied after the gate, which builds the screen on
  // top anew) may take the edit away, so a run that did not keep it is tried again; a key typed
  // in the very frame after the tap can be lost the same way, so the steps wait as a person would.
  int code = -1;
  for (int attempt = 0; attempt < 3 && stored().value("nickname").toString() != nickname + "X"; ++attempt) {
    code = gallery(
        {"--app", "--data=" + client_data.path(), "--server-url=" + server.url(), "--step=press:JOGAR COMO VISITANTE",
         "--step=press:CONTINUAR COMO VISITANTE", "--step=press:Fechar", "--step=wait:1", "--step=open:profile",
         "--step=press:" + nickname, "--step=wait:0.2", "--step=type:X", "--seconds=3"},
        &output);
  }
  ASSERT_EQ(code, 0) << output.toStdString();
  EXPECT_TRUE(output.contains("step open:profile ok\n")) << output.toStdString();
  EXPECT_TRUE(output.contains("step press:" + nickname + " ok\nstep wait:0.2 ok\nstep type:X ok\n"))
      << output.toStdString();
  const QJsonObject s = stored();
  EXPECT_EQ(s.value("nickname").toString(), nickname + "X");
  const QString id = s.value("player_id").toString();
  ASSERT_FALSE(id.isEmpty());
  // Another player reads the new nickname from the server.
  zbk::test::GuestConnection peer(peer_data.path());
  peer.net->connect_to_server(server.url());
  QElapsedTimer t;
  t.start();
  while (!peer.net->is_online() && t.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    peer.net->tick();
  }
  ASSERT_TRUE(peer.net->is_online());
  peer.net->send(QJsonObject{{"type", "player_info"}, {"player_id", id}});
  while (peer.count("player_info") == 0 && t.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    peer.net->tick();
  }
  EXPECT_EQ(peer.last("player_info").value("nickname").toString(), nickname + "X");
}

TEST_F(GalleryShell, LiveModeNamesAFailedStepAndExits3) {
  QTemporaryDir client_data;
  QString output;
  // No server: the press fails on the missing control, not on the connection.
  const int code = gallery({"--app", "--data=" + client_data.path(), "--server-url=ws://127.0.0.1:9", "--step=wait:0.1",
                            "--step=press:Não existe", "--seconds=0"},
                           &output);
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(output.contains("step wait:0.1 ok\nstep press:Não existe failed\n")) << output.toStdString();
}

}  // namespace

// A newcomer plays against their own server: the real server on a loopback
// port, one development client built from its command line as the entry
// builds it (--server-url, --data) and a second one, the gallery's live mode,
// in a data folder of its own. Both sign in (the server logs it), the first
// creates a private table, the second types its code and sits down, and the
// host starts the match.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include "game/screen/game_screen.h"
#include "net/network_manager.h"
#include "runtime/base_button.h"
#include "services/settings.h"
#include "support/run_gallery.h"
#include "support/server_process.h"
#include "ui/screens/common/stake_picker.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/app.h"
#include "ui/shell/client_command_line.h"
#include "ui/shell/client_composition.h"
#include "ui/shell/control_lookup.h"

namespace zbk {
namespace {

class OwnServer : public ::testing::Test {
 protected:
  void SetUp() override { _saved = BuildInfo::current(); }
  void TearDown() override {
    client.reset();
    BuildInfo::set_current(_saved);
  }
  // Real time for the sockets, 60 frames a second for the client.
  bool run_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      while (_frames * (1000.0 / 60) < _clock.elapsed()) {
        client->step(1.0 / 60);
        ++_frames;
      }
      if (done()) return true;
    }
    return done();
  }
  int members(const FriendsScreen* s) const { return s ? s->room.value("members").toArray().size() : 0; }

  test::ServerProcess server;
  std::unique_ptr<ClientComposition> client;
  QElapsedTimer _clock;
  qint64 _frames = 0;
  BuildInfo _saved;
};

TEST_F(OwnServer, TwoDevelopmentClientsMeetAtAPrivateTableByItsCode) {
  if (qEnvironmentVariable("ZBK_SERVER_BIN").isEmpty()) GTEST_SKIP() << "no server binary";
  QTemporaryDir dirs;
  ASSERT_TRUE(QDir().mkpath(dirs.filePath("server-data")));
  ASSERT_TRUE(server.start(dirs.filePath("server-data")));
  // The address as the README writes it, with its trailing slash.
  const QString url = server.url() + "/";
  // The content service stays on loopback too: a closed port, so the sync fails at once.
  for (const char* player : {"player-1", "player-2"}) {
    ASSERT_TRUE(QDir().mkpath(dirs.filePath(player)));
    QFile f(dirs.filePath(QString::fromLatin1(player) + "/settings.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"content_url": "http://127.0.0.1:1"})");
  }

  // The first player: a development build without a display, from its command line.
  BuildInfo build = BuildInfo::development();
  build.headless = true;
  BuildInfo::set_current(build);
  ClientCommandLine line = ClientCommandLine::parse({"--server-url=" + url, "--data=" + dirs.filePath("player-1")});
  line.check_build(build);
  ASSERT_EQ(line.outcome, ClientCommandLine::RUN) << line.text.toStdString();
  ClientCompositionOptions o;
  o.build = build;
  o.window = false;
  o.log = [](const QString&) {};
  line.apply_to(o);
  client = std::make_unique<ClientComposition>(o);
  client->start();
  _clock.start();
  ASSERT_TRUE(run_until([&] { return client->net().is_online(); }, 30000)) << server.output().toStdString();
  EXPECT_EQ(client->net().url, server.url()) << "the run's address, normalised";
  EXPECT_NE(client->settings().get_value("server_url").toString(), server.url()) << "kept out of the settings";
  EXPECT_TRUE(QFileInfo::exists(dirs.filePath("player-1/settings.json"))) << "its own data folder";
  ASSERT_TRUE(run_until([&] { return server.output().contains("player_created"); }, 10000))
      << "the server logs the sign-in: " << server.output().toStdString();

  // It creates a table without a stake.
  App* app = client->app();
  ASSERT_TRUE(app->open_screen("friends"));
  run_until([] { return false; }, 300);
  auto* screen = qobject_cast<FriendsScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  screen->picker()->select(0);
  run_until([] { return false; }, 300);
  auto* create = qobject_cast<rt::BaseButton*>(find_control_by_text(screen, "CRIAR MESA"));
  ASSERT_TRUE(create);
  emit create->pressed();
  ASSERT_TRUE(run_until([&] { return screen->in_table(); }, 20000));
  const QString code = screen->code();
  ASSERT_EQ(code.size(), 5);
  ASSERT_EQ(members(screen), 1);

  // The second player, in a folder of its own, types the code on its private-table screen.
  // The headless run's own timing may take the field's focus away before the keys land
  // (the welcome rebuilding the screen on top), so a run that did not sit down is tried again.
  QString output;
  std::unique_ptr<QProcess> peer;
  for (int attempt = 0; attempt < 3 && members(screen) < 2; ++attempt) {
    peer = std::make_unique<QProcess>();
    peer->setProcessChannelMode(QProcess::MergedChannels);
    peer->start(
        testing::gallery_bin(),
        {"--app", "--data=" + dirs.filePath("player-2"), "--server-url=" + url, "--step=press:JOGAR COMO VISITANTE",
         "--step=press:CONTINUAR COMO VISITANTE", "--step=press:Fechar", "--step=wait:1", "--step=open:friends",
         "--step=press:Ex: A7K42", "--step=wait:0.2", "--step=type:" + code, "--step=press:ENTRAR", "--seconds=30"});
    ASSERT_TRUE(peer->waitForStarted(10000));
    run_until([&] { return members(screen) >= 2 || peer->state() == QProcess::NotRunning; }, 90000);
    output += QString::fromUtf8(peer->readAll());
  }
  ASSERT_EQ(members(screen), 2) << "the second player sat down: " << output.toStdString();
  EXPECT_GE(server.output().count("player_created"), 2) << "two players, two sign-ins";

  // The host starts the match while the second player is still at the table.
  rt::BaseButton* start = nullptr;
  run_until(
      [&] {
        for (const char* text : {"INICIAR PARTIDA", "INICIAR COM 2"})
          if (!start) start = qobject_cast<rt::BaseButton*>(find_control_by_text(screen, text));
        return start != nullptr;
      },
      5000);
  ASSERT_TRUE(start);
  emit start->pressed();
  EXPECT_TRUE(run_until([&] { return qobject_cast<GameScreen*>(app->top_screen()) != nullptr; }, 30000));
  peer->kill();
  peer->waitForFinished(10000);
  output += QString::fromUtf8(peer->readAll());
  EXPECT_TRUE(output.contains("step type:" + code + " ok\nstep press:ENTRAR ok\n")) << output.toStdString();
}

}  // namespace
}  // namespace zbk

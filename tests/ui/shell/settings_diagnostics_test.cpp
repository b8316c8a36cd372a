// The settings page's diagnostics upload after a real sign-in: the client
// log's tail goes to the web back end's stand-in, and it holds neither the
// session token nor what the clipboard held.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "runtime/input_event.h"
#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "services/app_update.h"
#include "services/game_config.h"
#include "support/fake_backend.h"
#include "support/fake_clipboard.h"
#include "support/server_process.h"
#include "support/test_connection.h"
#include "ui/shell/app.h"
#include "ui/shell/control_lookup.h"
#include "ui/shell/settings_screen.h"

namespace zbk::test {
namespace {

class SettingsDiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(backend.listening());
    log_path = dir.filePath("current.log");
    // Opens, appends and closes on each call, so a line is in the file as soon as the call returns
    // and an upload that follows can read it.
    const auto write_line = [this](const QString& line) {
      QFile f(log_path);
      if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(line.toUtf8() + '\n');
    };
    BuildInfo build = BuildInfo::development();
    build.headless = true;
    settings = loaded_settings(dir.path(), nullptr, build);
    // Set before GameConfig and AppUpdate are built on this store, so that neither starts out with
    // another content address.
    settings->set_value("content_url", backend.url());
    GameConfigOptions go;
    go.folder = dir.path();
    go.settings = settings.get();
    config = std::make_unique<GameConfig>(go);
    settings->set_config(config.get());
    NetworkManagerOptions no = quiet_connection(settings.get(), nullptr);
    no.log = write_line;
    net = std::make_unique<NetworkManager>(no);
    AppUpdateOptions uo;
    uo.folder = dir.path();
    uo.build = build;
    uo.settings = settings.get();
    uo.config = config.get();
    uo.net = net.get();
    uo.log_file = log_path;
    uo.scheduler = &tree.scheduler();
    uo.log = write_line;
    update = std::make_unique<AppUpdate>(uo);
    AppOptions ao;
    ao.settings = settings.get();
    ao.config = config.get();
    ao.net = net.get();
    ao.account = update.get();
    ao.clipboard = &board;
    ao.headless = true;
    ao.log = write_line;
    ao.connect_server = [] {};
    ao.now = [] { return 1767225600.0; };
    tree.set_viewport_size(QSizeF(720, 1280));
    // The tree takes ownership; app is only a borrowed pointer, while the App itself holds bare
    // pointers to the services above.
    app = tree.root()->add_child(std::make_unique<App>(ao));
  }
  void TearDown() override {
    // queue_free only marks the App, and the step below gives the tree a frame to act on it while
    // the services are still alive. The null check covers a SetUp that stopped at one of its
    // assertions.
    if (app) app->queue_free();
    tree.step(1.0 / 60.0);
  }
  // Real time: the sockets and the stand-in move with the event loop.
  bool pump_until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    // The limit is in real milliseconds, but each round moves the tree by a fixed 1/60 s, so scene
    // time and real time drift apart. The condition is asked once more on return, so one that
    // comes true in the last round still counts.
    while (!done() && t.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      net->tick();
      tree.step(1.0 / 60.0);
    }
    return done();
  }
  bool press(const QString& text) {
    rt::Control* c = find_control_by_text(tree.root(), text);
    if (!c) return false;
    scroll_into_view(c);
    // The scroll has to reach the layout before the rectangle is read, or the click would land
    // where the control used to be.
    tree.step(1.0 / 60.0);
    const QPointF at = c->global_rect().center();
    tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
    tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
    tree.step(1.0 / 60.0);
    return true;
  }

  // The server keeps its files in a second folder, apart from the client's settings and log.
  QTemporaryDir dir, server_data;
  FakeBackend backend;
  testing::FakeClipboard board;
  QString log_path;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<AppUpdate> update;
  rt::SceneTree tree;
  App* app = nullptr;
};

TEST_F(SettingsDiagnosticsTest, UploadedTailAfterSignInHoldsNoTokenNorClipboardText) {
  ServerProcess server;
  ASSERT_TRUE(server.start(server_data.path()));
  backend.script("/api/client/diag", FakeBackend::Reply::json({{"ok", true}}));
  // An invite copied elsewhere, and a secret-looking note beside it.
  board.text = QStringLiteral("vem jogar: https://zembrik.app/mesa/QW3RT nota-privada-7731");
  net->connect_to_server(server.url());
  ASSERT_TRUE(pump_until([&] { return net->is_online(); }));
  const QString token = net->token;
  // Makes sure a real token is in hand before its absence from the log is taken to mean anything.
  ASSERT_EQ(token.size(), 32);
  // The clipboard is read as the app comes back to the front.
  app->on_focus_in();
  ASSERT_TRUE(pump_until([&] { return app->join_offer() != nullptr; }, 2000));
  // The offer and the new guest's country question are answered first.
  ASSERT_TRUE(press("Agora não"));
  // The result is left unchecked because the test goes on whether or not this question is on
  // screen.
  press("Fechar");
  ASSERT_TRUE(app->debug_open("settings"));
  tree.step(1.0 / 60.0);
  ASSERT_NE(qobject_cast<SettingsScreen*>(app->top_screen()), nullptr);
  ASSERT_TRUE(press("ENVIAR DIAGNÓSTICO"));
  ASSERT_TRUE(pump_until([&] { return backend.count("/api/client/diag") > 0; }));
  const QJsonObject body = QJsonDocument::fromJson(backend.requests_to("/api/client/diag").front().body).object();
  EXPECT_EQ(body.value("kind").toString(), "manual");
  const QString tail = body.value("log").toString();
  // A tail of this run, written after the sign-in.
  EXPECT_TRUE(tail.contains("NET open")) << tail.toStdString();
  EXPECT_FALSE(tail.contains(token)) << tail.toStdString();
  EXPECT_FALSE(tail.contains("nota-privada-7731")) << tail.toStdString();
  EXPECT_FALSE(tail.contains("QW3RT")) << tail.toStdString();
  // Searches the raw body, so a token in a field other than log would be caught too.
  EXPECT_FALSE(QString::fromUtf8(backend.requests_to("/api/client/diag").front().body).contains(token));
}

TEST_F(SettingsDiagnosticsTest, ConnectionTestListsEachLineThenUploadsItsLog) {
  ServerProcess server;
  ASSERT_TRUE(server.start(server_data.path()));
  backend.script("/api/client/diag", FakeBackend::Reply::json({{"ok", true}}));
  // Only the stored address is set here; the test itself opens no connection, and the first result
  // line must name this address.
  settings->set_value("server_url", server.url());
  ASSERT_TRUE(app->debug_open("settings"));
  tree.step(1.0 / 60.0);
  auto* page = qobject_cast<SettingsScreen*>(app->top_screen());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(press("TESTAR LIGAÇÃO"));
  ASSERT_NE(page->test_button(), nullptr);
  // The disabled button marks a test in progress. Were it still enabled here, the wait below would
  // end at once and the results would be read too early.
  EXPECT_TRUE(page->test_button()->disabled());
  ASSERT_TRUE(pump_until([&] { return !page->test_button()->disabled(); }));
  QStringList lines;
  for (rt::Node* n : page->test_results()->children()) {
    if (auto* l = qobject_cast<rt::Label*>(n)) lines << l->text();
  }
  ASSERT_EQ(lines.size(), 3) << lines.join("\n").toStdString();
  EXPECT_EQ(lines[0], "✔ Servidor configurado: " + server.url());
  // The stand-in knows no update path: its line is a failure.
  EXPECT_TRUE(lines[1].startsWith("✖ Conteúdo (HTTPS 127.0.0.1")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("✔ Jogo 127.0.0.1")) << lines[2].toStdString();
  // The button can come back before the upload arrives, so the request gets a wait of its own.
  ASSERT_TRUE(pump_until([&] { return backend.count("/api/client/diag") > 0; }));
  const QJsonObject body = QJsonDocument::fromJson(backend.requests_to("/api/client/diag").front().body).object();
  EXPECT_EQ(body.value("kind").toString(), "conn_test");
}

}  // namespace
}  // namespace zbk::test

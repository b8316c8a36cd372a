#pragma once
// The online shell fixture in a development build, so the account flows go
// to the web back end's stand-in on loopback, with the account half of the
// update service on the tree's frame clock. The scripted game server answers
// a reconnection that carries a sign-in ticket with a welcome whose profile
// lists the linked provider.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <functional>
#include <memory>

#include "services/app_update.h"
#include "services/web_backend.h"
#include "support/fake_backend.h"
#include "ui/shell/auth_gate.h"
#include "ui/shell/email_login_dialog.h"
#include "ui/shell/online_fixture.h"
#include "ui/shell/startup_screen.h"

namespace zbk::test {

class SignInFixture : public OnlineFixture {
 protected:
  void SetUp() override {
    OnlineFixture::SetUp();
    ASSERT_TRUE(backend.listening());
    // The same stores, remade for a development build: only such a build
    // reads the back end's address from the settings.
    net.reset();
    Settings::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
    config.reset();
    settings.reset();
    settings = loaded_settings(dir.path(), &clock, BuildInfo::development());
    settings->set_value("content_url", backend.url());
    GameConfigOptions go;
    go.folder = dir.path();
    go.settings = settings.get();
    config = std::make_unique<GameConfig>(go);
    settings->set_config(config.get());
    Settings::set_instance(settings.get());
    GameConfig::set_instance(config.get());
    NetworkManagerOptions no = quiet_connection(settings.get(), &clock, &sockets);
    nb.serve(no, settings.get());
    no.utc_offset_minutes = [] { return 0; };
    net = std::make_unique<NetworkManager>(no);

    AppUpdateOptions uo;
    uo.folder = dir.path();
    uo.build = BuildInfo::development();
    uo.settings = settings.get();
    uo.config = config.get();
    uo.net = net.get();
    uo.clock = &clock;
    uo.scheduler = &tree.scheduler();
    uo.web = &web;
    uo.back_end = false;  // no update check: only the account requests reach the stand-in
    uo.log = [](const QString&) {};
    uo.toast = [](const QString&, ToastTone) {};
    uo.language = [] { return QStringLiteral("pt"); };
    account = std::make_unique<AppUpdate>(uo);
  }
  void TearDown() override {
    if (app) app->queue_free();
    app = nullptr;
    step();
    account.reset();
    OnlineFixture::TearDown();
  }

  AppOptions options() {
    AppOptions o = OnlineFixture::options();
    o.account = account.get();
    return o;
  }
  App* start_app() {
    app = tree.root()->add_child(std::make_unique<App>(options()));
    frame();
    return app;
  }
  // The App with a launch screen whose warm-up is all there at once.
  App* start_with_launch_screen() {
    AppOptions o = options();
    o.make_startup = [] {
      StartupScreenOptions so;
      so.stage_ready = [](const QString&, QSizeF) { return true; };
      so.sound_ready = [](const QString&) { return true; };
      so.downloads_idle = [] { return true; };
      return std::make_unique<StartupScreen>(so);
    };
    app = tree.root()->add_child(std::make_unique<App>(o));
    frame();
    return app;
  }

  // One frame: loopback traffic, the scripted server, then the frame clock,
  // which stands still while a request is on its way, so the stand-in's
  // answers take no frame time.
  void pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    serve_ticket();
    web.tick();
    if (web.active() == 0) frame();
  }
  // Frames until cond holds; false after 20 s of real time.
  bool pump_until(const std::function<bool()>& cond) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
      if (t.elapsed() > 20000) return false;
      pump();
    }
    return true;
  }
  // Frames for `seconds` of frame time.
  void pump_for(double seconds) {
    const double until = tree.clock().now() + seconds;
    QElapsedTimer t;
    t.start();
    while (tree.clock().now() < until && t.elapsed() < 20000) pump();
  }

  // A reconnection with a sign-in ticket is welcomed as the linked account.
  void serve_ticket() {
    if (sockets.count() == 0) return;
    FakeLine& l = sockets.last();
    if (l.state == ClientSocket::State::CONNECTING) l.open();
    if (l.state != ClientSocket::State::OPEN || l.sent.isEmpty() || &l == _welcomed) return;
    const QJsonObject hello = l.sent.first();
    if (hello.value("type") != "hello" || hello.value("social_ticket").toString().isEmpty()) return;
    _welcomed = &l;
    l.push(welcome_msg(QJsonObject{{"login_providers", QJsonArray{linked_provider}}}));
    net->tick(clock.monotonic_ms());
  }

  static FakeBackend::Reply json(const QJsonObject& o, int status = 200) { return FakeBackend::Reply::json(o, status); }
  void serve_providers(const QJsonObject& providers) {
    backend.script("/api/client/oauth/result", json({{"providers", providers}}));
  }

  AuthGate* gate() const { return app ? app->sign_in_gate() : nullptr; }
  // The e-mail dialog open on the App, or null.
  EmailLoginDialog* email_dialog() const {
    if (!app) return nullptr;
    for (rt::Node* c : app->children()) {
      if (c->is_queued_for_deletion()) continue;
      if (auto* d = c->findChild<EmailLoginDialog*>(QString(), Qt::FindDirectChildrenOnly)) return d;
    }
    return nullptr;
  }

  FakeBackend backend{&clock};
  WebBackend web{&clock};
  std::unique_ptr<AppUpdate> account;
  QString linked_provider = QStringLiteral("email");
  FakeLine* _welcomed = nullptr;
};

}  // namespace zbk::test

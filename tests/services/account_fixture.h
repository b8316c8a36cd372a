#pragma once
// The account half of the update service on a stepped frame clock: the web
// back end's stand-in on loopback, a scripted connection socket that plays
// the game server's welcome, the plugin's stand-in, a recording URL opener,
// and a page with local storage for the web build.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "net/fake_socket.h"
#include "net/network_manager.h"
#include "runtime/scheduler.h"
#include "runtime/task.h"
#include "services/app_update.h"
#include "services/client_metrics.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/page_bridge.h"
#include "services/settings.h"
#include "services/url_opener.h"
#include "services/web_backend.h"
#include "support/fake_backend.h"
#include "support/fake_zbk_login.h"
#include "support/test_connection.h"

namespace zbk::test {

class RecordingOpener : public UrlOpener {
 public:
  bool open_url(const QUrl& url) override {
    opened << url;
    return true;
  }
  QList<QUrl> opened;
};

class FakePage : public PageBridge {
 public:
  QUrl address() const override { return QUrl(QStringLiteral("https://play.example/jogo/?x=1")); }
  QString storage_get(const QString& key) const override { return storage.value(key); }
  void storage_set(const QString& key, const QString& value) override { storage.insert(key, value); }
  void storage_remove(const QString& key) override { storage.remove(key); }
  void navigate(const QUrl& url) override {
    navigated << url;
    if (leaves) shown = false;
  }
  bool visible() const override { return shown; }

  QHash<QString, QString> storage;
  QList<QUrl> navigated;
  bool leaves = true;
  bool shown = true;
};

struct Report {
  QString text;
  bool done = false;
  bool ok = false;
  bool operator==(const Report& o) const { return text == o.text && done == o.done && ok == o.ok; }
};
inline std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "{" << r.text.toStdString() << ", done=" << r.done << ", ok=" << r.ok << "}";
}

inline const QString ACCOUNT_PID = QStringLiteral("P00112233445566778899aabbccddeeff");
inline const QString ACCOUNT_TOKEN = QStringLiteral("secret-token-0123456789abcdef0123");

class AccountFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    previous_opener = UrlOpener::instance();
    UrlOpener::set_instance(&opener);
  }
  void TearDown() override {
    update.reset();
    cosmetics.reset();
    net.reset();
    config.reset();
    settings.reset();
    UrlOpener::set_instance(previous_opener);
  }

  // Settings, configuration, connection and the service; online when asked.
  void make(bool online = true, BuildInfo build = BuildInfo::development()) {
    settings = loaded_settings(dir.path(), &clock, build);
    settings->set_value("content_url", backend.url());
    GameConfigOptions co;
    co.folder = dir.path();
    co.clock = &clock;
    co.settings = settings.get();
    config = std::make_unique<GameConfig>(co);
    net = std::make_unique<NetworkManager>(real_connection ? quiet_connection(settings.get(), nullptr)
                                                           : quiet_connection(settings.get(), &clock, &conn_sockets));
    CosmeticsManagerOptions cmo;
    cmo.settings = settings.get();
    cmo.network = net.get();
    cosmetics = std::make_unique<CosmeticsManager>(cmo);
    AppUpdateOptions o;
    o.folder = dir.path();
    o.build = build;
    o.settings = settings.get();
    o.config = config.get();
    o.net = net.get();
    o.clock = &clock;
    o.scheduler = &scheduler;
    o.cosmetics = cosmetics.get();
    o.web = &web;
    o.sockets = real_connection ? nullptr : &test_sockets;
    o.plugin = use_plugin ? &plugin : nullptr;
    o.page = use_page ? &page : nullptr;
    o.metrics = nullptr;
    o.log = [this](const QString& l) { logs << l; };
    o.toast = [this](const QString& t, ToastTone tone) {
      toasts << qMakePair(t, QString(tone == ToastTone::GREEN ? "green" : tone == ToastTone::RED ? "red" : "gold"));
    };
    o.language = [this] { return language; };
    update = std::make_unique<AppUpdate>(o);
    if (online) go_online();
  }

  void go_online() {
    net->connect_to_server(real_connection ? QString() : QStringLiteral("ws://127.0.0.1:1/ws"));
    ASSERT_TRUE(run_until([this] { return net->is_online(); }));
  }

  // One frame: the sockets' and HTTP traffic, the scripted server, the frame
  // clock. Frame time stands still while a request is on its way, so the
  // stand-in's answers take no frame time at all, however busy the machine.
  void frame(double dt) {
    if (real_connection) {
      // A real server answers in real time: frame time follows it.
      QElapsedTimer t;
      t.start();
      do QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
      while (t.elapsed() < static_cast<qint64>(dt * 1000.0));
    } else {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    serve_connection();
    if (real_connection)
      net->tick();
    else
      net->tick(clock.monotonic_ms());
    web.tick();
    if (web.active() == 0) scheduler.step(dt);
  }
  // Frames until cond holds; false after `max_frames` or 20 s of real time.
  bool run_until(const std::function<bool()>& cond, double dt = 0.05, int max_frames = 100000) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < max_frames && !cond(); ++i) {
      if (t.elapsed() > (real_connection ? 40000 : 20000)) return false;
      frame(dt);
    }
    return cond();
  }

  // Plays the game server on the connection's scripted socket: opens every
  // new socket and answers a hello with a welcome, or refuses its ticket.
  void serve_connection() {
    if (conn_sockets.count() == 0) return;
    FakeLine& l = conn_sockets.last();
    if (l.state == ClientSocket::State::CONNECTING) {
      l.open();
      return;
    }
    if (l.state == ClientSocket::State::OPEN) {
      // Pings are answered, so the connection stays alive while time passes.
      int& seen = pings_seen[&l];
      for (; seen < l.sent.size(); ++seen)
        if (l.sent[seen].value("type") == "ping") l.push({{"type", "pong"}, {"t", l.sent[seen].value("t")}});
    }
    if (l.state != ClientSocket::State::OPEN || l.sent.isEmpty() || answered.contains(&l)) return;
    const QJsonObject hello = l.sent.first();
    if (hello.value("type") != "hello") return;
    answered.insert(&l);
    if (!hello.value("social_ticket").toString().isEmpty() && !accept_tickets) {
      l.push({{"type", "error"}, {"code", "social_login_invalid"}, {"message", "x"}});
      l.close(1000, "");
      return;
    }
    QJsonObject profile = welcome_profile;
    if (!hello.value("social_ticket").toString().isEmpty()) profile.insert("login_providers", QJsonArray{"google"});
    l.push({{"type", "welcome"}, {"player_id", ACCOUNT_PID}, {"token", ACCOUNT_TOKEN}, {"profile", profile}});
  }

  // Lets wall-clock time pass in steps of a few seconds, the connection kept alive.
  void pass_time(int64_t ms) {
    for (int64_t left = ms; left > 0; left -= 5000) {
      clock.advance_ms(std::min<int64_t>(left, 5000));
      frame(0.0);
    }
  }

  AppUpdate::StatusSink sink(QObject* owner = nullptr) {
    return AppUpdate::StatusSink([this](const QString& t, bool d, bool ok) { reports << Report{t, d, ok}; }, owner);
  }
  // Runs a flow to its end.
  void run_flow(rt::Task<void> flow, double dt = 0.05) {
    bool ended = false;
    update->run(std::move(flow), [&ended] { ended = true; });
    ASSERT_TRUE(run_until([&] { return ended; }, dt));
  }
  QJsonObject run_result(rt::Task<QJsonObject> flow, double dt = 0.05) {
    std::optional<QJsonObject> got;
    update->run(std::move(flow), [&got](const QJsonObject& r) { got = r; });
    EXPECT_TRUE(run_until([&] { return got.has_value(); }, dt));
    return got.value_or(QJsonObject{{"never", true}});
  }

  static FakeBackend::Reply json(const QJsonObject& o, int status = 200) { return FakeBackend::Reply::json(o, status); }
  void serve_native_ids() {
    backend.script("/api/client/oauth/result",
                   json({{"native", QJsonObject{{"google_client_id", "g-id"},
                                                {"facebook_app_id", "fb-id"},
                                                {"facebook_client_token", "fb-token"}}},
                         {"providers", QJsonObject{{"google", true}, {"facebook", true}, {"email", true}}}}));
  }
  QJsonObject body_of(const FakeBackend::Request& r) const { return QJsonDocument::fromJson(r.body).object(); }
  QStringList texts() const {
    QStringList out;
    for (const Report& r : reports) out << r.text;
    return out;
  }
  // No log line carries a secret of the flows.
  void expect_quiet_logs(const QStringList& secrets) const {
    for (const QString& l : logs)
      for (const QString& s : secrets) EXPECT_FALSE(l.contains(s)) << l.toStdString();
  }

  QTemporaryDir dir;
  ManualClock clock;
  FakeBackend backend{&clock};
  WebBackend web{&clock};
  rt::Scheduler scheduler;
  FakeFactory conn_sockets;
  FakeFactory test_sockets;
  QSet<FakeLine*> answered;
  QHash<FakeLine*, int> pings_seen;
  bool accept_tickets = true;
  bool real_connection = false;  // the real game server and real sockets
  QJsonObject welcome_profile;
  testing::FakeZbkLogin plugin{false};
  bool use_plugin = false;
  FakePage page;
  bool use_page = false;
  RecordingOpener opener;
  UrlOpener* previous_opener = nullptr;
  QString language = "pt";
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<NetworkManager> net;
  std::unique_ptr<CosmeticsManager> cosmetics;
  std::unique_ptr<AppUpdate> update;
  QList<Report> reports;
  QStringList logs;
  QList<QPair<QString, QString>> toasts;
  // "profile" messages sent on the newest connection.
  int profiles_sent() {
    if (conn_sockets.count() == 0) return 0;
    int n = 0;
    for (const QJsonObject& m : conn_sockets.last().sent) n += m.value("type") == "profile";
    return n;
  }
};

}  // namespace zbk::test

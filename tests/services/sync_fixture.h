#pragma once
// The configuration, the content service and content sync over a temporary
// data folder, a stepped clock and the web back end's stand-in, with a shell
// whose safe-moment answers the test sets.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "content_fixture.h"
#include "runtime/control.h"
#include "services/app_shell.h"
#include "services/content_sync.h"
#include "services/metric_recorder.h"
#include "services/page_bridge.h"

namespace zbk::test {

// A shell whose answers the test sets; it counts veils and rebuilds.
struct SyncShell : AppShell {
  struct Source : MatchSourceView {
    QString mode() const override { return QStringLiteral("online"); }
    bool is_offline() const override { return false; }
  };
  void home() override {}
  void toast(const QString&) override {}
  rt::Node* top_screen() const override { return stack_size ? menu.get() : nullptr; }
  std::vector<rt::Node*> stack() const override {
    return std::vector<rt::Node*>(static_cast<size_t>(stack_size), menu.get());
  }
  rt::Node* startup() const override { return startup_showing ? menu.get() : nullptr; }
  MatchSourceView* top_match_source() const override { return match_on_top ? const_cast<Source*>(&match) : nullptr; }
  rt::Node* shell_root() const override { return root.get(); }
  bool sign_in_gate_showing() const override { return gate; }
  bool top_online_searching() const override { return searching; }
  bool text_field_focused() const override { return typing; }
  void show_content_veil() override {
    veil = true;
    veils += 1;
  }
  void hide_content_veil() override { veil = false; }
  void refresh_content_screen() override { refreshes += 1; }

  // A dialog's veil as the dialog builders mark it.
  rt::Control* open_modal() {
    auto dim = std::make_unique<rt::Control>();
    dim->set_meta(QStringLiteral("design_modal"), true);
    dim->set_meta(QStringLiteral("body"), QVariant::fromValue<QObject*>(dim.get()));
    return static_cast<rt::Control*>(root->add_child(std::move(dim)));
  }

  std::unique_ptr<rt::Control> root = std::make_unique<rt::Control>();
  std::unique_ptr<rt::Control> menu = std::make_unique<rt::Control>();
  Source match;
  int stack_size = 1;
  bool startup_showing = false;
  bool match_on_top = false;
  bool gate = false;
  bool searching = false;
  bool typing = false;
  bool veil = false;
  int veils = 0;
  int refreshes = 0;
};

struct RecordedMetrics : MetricRecorder {
  void record(const QString& kind, const QJsonObject& values) override { samples.append({kind, values}); }
  QList<std::pair<QString, QJsonObject>> samples;
};

// A page of the web build: its address, and what was posted to its parent.
struct TestPage : PageBridge {
  QUrl address() const override { return url; }
  void post_to_parent(const QByteArray& text, const QString& target_origin) override {
    posted.append({QJsonDocument::fromJson(text).object(), target_origin});
  }
  void listen(Listener receiver) override { this->receiver = std::move(receiver); }
  QUrl url{QStringLiteral("https://admin.test/play/?preview=1")};
  QList<std::pair<QJsonObject, QString>> posted;
  Listener receiver;
};

// A published configuration as the web back end sends it.
inline QJsonObject envelope(const QJsonObject& values, const QString& version, const QString& channel = "production") {
  const QString text = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
  QJsonObject env{{"values_json", text}, {"hash", sha256(text.toUtf8())}};
  if (!version.isEmpty()) env.insert("version", version);
  if (!channel.isEmpty()) env.insert("channel", channel);
  return env;
}

class SyncFixture : public ContentFixture {
 protected:
  void TearDown() override {
    if (config) config->set_sync(nullptr);
    sync.reset();
    ContentFixture::TearDown();
  }

  // Everything made and wired as the client composes it, the back end set.
  void make_sync(const BuildInfo& build = BuildInfo::development()) {
    ASSERT_TRUE(backend.listening());
    make(build);
    settings->set_value("content_url", backend.url());
    settings->set_value("install_id", "abcd1234efgh5678");
    ContentSyncOptions o;
    o.build = build;
    o.app_version = app_version;
    o.config = config.get();
    o.content = content.get();
    o.metrics = &metrics;
    o.clock = &clock;
    sync = std::make_unique<ContentSync>(o);
    sync->set_shell(&shell);
    config->set_content(content.get());
    config->set_sync(sync.get());
    QObject::connect(sync.get(), &ContentSync::applied, [this] { applied_count += 1; });
  }

  // One frame of `dt` seconds on the stepped clock.
  void frame(double dt = 1.0 / 60.0) {
    clock.advance_ms(static_cast<int64_t>(dt * 1000.0));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    content->tick(dt);
    if (sync) sync->tick(dt);
    config->tick(dt);
  }
  bool run_until(const std::function<bool()>& done, int real_ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > real_ms) return false;
      frame();
    }
    return true;
  }
  // The event loop alone, no frame and no stepped time: for replies that
  // must not race the refresh cadence.
  bool wait_for(const std::function<bool()>& done, int real_ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > real_ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }
  // A fetch started and its reply taken.
  bool fetch() {
    const int before = backend.count(BOOTSTRAP);
    config->fetch_remote_config();
    return wait_for([&] { return backend.count(BOOTSTRAP) > before && !config->fetching(); });
  }
  void serve(const QJsonObject& reply, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    FakeBackend::Reply r = FakeBackend::Reply::json(reply);
    r.headers = std::move(headers);
    backend.script(BOOTSTRAP, r);
  }
  // An asset served by the stand-in, as a published reference.
  QJsonObject asset(const QByteArray& bytes) {
    const QString id = backend.add_file(bytes);
    return QJsonObject{
        {"id", id}, {"ext", "png"}, {"url", "/cdn/" + id + ".png"}, {"bytes", static_cast<double>(bytes.size())}};
  }

  static inline const QString BOOTSTRAP = QStringLiteral("/api/client/bootstrap");
  FakeBackend backend{&clock};
  SyncShell shell;
  RecordedMetrics metrics;
  std::unique_ptr<ContentSync> sync;
  int applied_count = 0;
};

}  // namespace zbk::test

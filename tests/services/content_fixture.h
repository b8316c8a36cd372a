/*
 * Builds settings, configuration and the content service, in that order, over one temporary folder
 * and one hand-driven clock, and gives tests the means to run them. A test first sets the plain
 * members that stand for options, then calls make(), which copies them into the services' options
 * and hooks the signals up to lists and a counter. After that nothing moves by itself: frames()
 * and pump_until() process Qt events and call the service's tick(), and the test reads what was
 * recorded. Teardown releases the services in the reverse order, since each was handed raw
 * pointers to the earlier ones.
 */
#pragma once
// The content service over a temporary data folder, a stepped clock and, for
// downloads, the web back end's stand-in on loopback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "services/client_reports.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "support/fake_backend.h"

namespace zbk::test {

// The report queue of the remote configuration, as far as the content service fills it.
class RecordedReports final : public ClientReports {
 public:
  // Keeps the calls in order as kind and detail pairs, so a test can check what was reported and
  // in which sequence.
  void report(const QString& kind, const QJsonObject& detail) override { sent.append({kind, detail}); }
  QList<std::pair<QString, QJsonObject>> sent;
};

class ContentFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  void TearDown() override {
    // The recorder and the lists that the signal handlers fill are declared after `content`, so
    // member destruction alone would end them before the service that uses them. Resetting here
    // makes the service go first.
    content.reset();
    config.reset();
    settings.reset();
  }

  // Settings, configuration and the content service, started.
  void make(const BuildInfo& build = BuildInfo::development(), bool start = true) {
    // Options are read from the members now, so a test must set `app_version`, `bundled_path`,
    // `budget` and the like before the call; changing them later has no effect on the running
    // service.
    SettingsOptions so;
    so.folder = dir.path();
    so.build = build;
    so.clock = &clock;
    settings = std::make_unique<Settings>(so);
    settings->load_settings();
    GameConfigOptions co;
    co.folder = dir.path();
    co.clock = &clock;
    co.settings = settings.get();
    config = std::make_unique<GameConfig>(co);
    RemoteContentOptions o;
    o.folder = dir.path();
    o.bundled_path = bundled_path;
    o.build = build;
    o.app_version = app_version;
    o.clock = &clock;
    o.settings = settings.get();
    o.config = config.get();
    if (i18n)
      o.i18n = i18n;
    else
      o.translation = [this] { return translation; };
    // Read through the fixture on each call, unlike the copied options, so a test can change
    // `utc_offset` after the service is built.
    o.utc_offset = [this] { return utc_offset; };
    o.reports = &reports;
    o.budget = budget;
    o.metrics = metrics;
    o.background_loading = background_loading;
    content = std::make_unique<RemoteContent>(o);
    // Connected before start(), so signals emitted while starting are recorded too.
    QObject::connect(content.get(), &RemoteContent::catalog_applied, [this](int v) { applied.append(v); });
    QObject::connect(content.get(), &RemoteContent::inventory_changed, [this] { inventory_changes += 1; });
    QObject::connect(content.get(), &RemoteContent::asset_ready, [this](const QString& id) { ready.append(id); });
    QObject::connect(content.get(), &RemoteContent::asset_failed, [this](const QString& id, const QString& why) {
      failed.append({id, why});
    });
    if (start) content->start();
  }

  void write(const QString& name, const QByteArray& bytes) {
    // `name` may hold subfolders, as in "remote/assets/x.png"; they are created first because
    // opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  void write(const QString& name, const QJsonObject& o) { write(name, QJsonDocument(o).toJson()); }

  // Frames until `done` holds; the stand-in and the worker pool move meanwhile.
  bool pump_until(const std::function<bool()>& done, int real_ms = 10000) {
    // The limit is real time, while each tick is told 1/60 s however long it took, and `clock` is
    // not moved here. The condition is tested before the first frame, so one that already holds
    // returns true without a tick.
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > real_ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      content->tick(1.0 / 60.0);
    }
    return true;
  }
  void frames(int n) {
    // Sixty frames hand the service one second of tick time, whatever the real time spent.
    for (int i = 0; i < n; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      content->tick(1.0 / 60.0);
    }
  }

  static QJsonObject item(const QString& id, const QString& category = "PIECE_SKIN", QJsonObject extra = {}) {
    // Inserted after `extra` was taken, so the arguments win over an "id" or "category" inside it.
    extra.insert("id", id);
    extra.insert("category", category);
    return extra;
  }
  static QJsonObject bootstrap(const QJsonArray& items, int version = 1, const QString& policy = "ADMIN_ONLY_V1",
                               QJsonObject liveops = {}) {
    return QJsonObject{
        {"catalog", QJsonObject{{"version", version}, {"policy", policy}, {"source", "s1"}, {"items", items}}},
        {"liveops", liveops}};
  }

  QTemporaryDir dir;
  ManualClock clock{1000, 1767225600.0};
  QString bundled_path = QStringLiteral(":/none.json");
  QString app_version = QStringLiteral("1.2.0");
  Translation translation;
  I18n* i18n = nullptr;  // the real localisation service instead of `translation`
  int utc_offset = 0;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<RemoteContent> content;
  RecordedReports reports;
  ResourceBudget* budget = nullptr;  // none: nothing is refused
  ClientMetrics* metrics = nullptr;  // none: no "asset_load" samples
  bool background_loading = true;
  QList<int> applied;
  int inventory_changes = 0;
  QStringList ready;
  QList<std::pair<QString, QString>> failed;
};

inline QString sha256(const QByteArray& bytes) {
  // Lower-case hexadecimal, 64 characters for input of any length, including empty.
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace zbk::test

// The update half of AppUpdate: versions, the store and back-end checks, the
// one-signal rule, the required-update gate, the memory line, the lifecycle
// markers and the diagnostics uploads, against the web back end's stand-in.
#include "services/app_update.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include "../support/fake_zbk_login.h"
#include "runtime/app_lifecycle.h"
#include "services/device_info.h"
#include "services/url_opener.h"
#include "sync_fixture.h"

using namespace zbk;
using namespace zbk::test;
using zbk::testing::FakeAndroidSystem;
using zbk::testing::FakeZbkLogin;

namespace {

// Installs itself as the process-wide opener for its lifetime and clears the instance when
// destroyed, so only one may exist at a time. Links that would leave the app end up in opened, and
// open_url() returns true, so the caller takes the opening as a success.
struct RecordingOpener : UrlOpener {
  RecordingOpener() { set_instance(this); }
  ~RecordingOpener() override { set_instance(nullptr); }
  bool open_url(const QUrl& url) override {
    opened << url.toString();
    return true;
  }
  QStringList opened;
};

// Fixed answers let tests compare whole marker lines, such as "ZBK_SESSION_START v1.2.0 Pixel 7",
// and the "Pixel 7 / " prefix of an upload's device field.
struct FixedDevice : DeviceInfo {
  QString model() const override { return QStringLiteral("Pixel 7"); }
  QString platform() const override { return QStringLiteral("Android"); }
  QString renderer() const override { return QStringLiteral("raster"); }
};

// Records each required-update prompt instead of drawing it. The states that hold the prompt back
// (match_on_top, startup_showing, stack_size, open modals) come from SyncShell and are set
// directly by the gate test.
struct GateShell : SyncShell {
  void show_required_update(const QString& v) override { asked << v; }
  QStringList asked;
};

struct Applying : ContentSyncView {
  bool applying() const override { return on; }
  bool on = false;
};

class AppUpdateTest : public SyncFixture {
 protected:
  // update goes first because its options hold raw pointers to the base fixture's services. Its
  // destructor also logs ZBK_CLEAN_EXIT through a lambda that appends to lines. lines is declared
  // after update and would be destroyed before it, so leaving the reset to member destruction
  // would write to a dead list.
  void TearDown() override {
    update.reset();
    SyncFixture::TearDown();
  }

  // make_sync() runs before the options take raw pointers from settings, config and content.
  // log_file is copied here, so a test must set it before this call. A test that needs a second
  // AppUpdate resets the first one beforehand, so that no old object is alive while make_sync()
  // runs again.
  void make_update(BuildInfo build = BuildInfo::release(), bool with_content = true) {
    make_sync();
    AppUpdateOptions o;
    o.folder = dir.path();
    o.build = build;
    o.app_version = app_version;
    o.settings = settings.get();
    o.config = config.get();
    o.content = with_content ? content.get() : nullptr;
    o.clock = &clock;
    o.device = &device;
    o.sync = &applying;
    o.log_file = log_file;
    o.log = [this](const QString& line) { lines << line; };
    o.quit = [this] { quits += 1; };
    update = std::make_unique<AppUpdate>(o);
    update->set_shell(&gate);
    // The lambdas have no context object, so these connections last exactly as long as update
    // does. Each make_update() connects afresh, while offers and changes keep what earlier objects
    // added.
    QObject::connect(update.get(), &AppUpdate::update_available, [this](const QJsonObject& info) { offers << info; });
    QObject::connect(update.get(), &AppUpdate::status_changed, [this] { changes += 1; });
  }
  static BuildInfo android() {
    BuildInfo b = BuildInfo::release();
    b.android = true;
    b.mobile = true;
    return b;
  }
  // Writes into the same config object that update points to, so a check_update() made afterwards
  // sees the new store version.
  void store_version(const QString& v) {
    config->apply_override_set({{"network.play_store_version", v}}, "t", "test", "test");
  }
  // One scripted reply answers every later check until another is scripted; several tests script
  // once and check two or three times.
  void serve_app(const FakeBackend::Reply& r) { backend.script(APP, r); }
  // One back-end check, its reply taken.
  bool check() {
    // The count is taken before the call so that an earlier request can't satisfy the wait: with
    // one request already made, the wait needs a second. The arrival alone isn't enough either,
    // since the reply is handled later; check_in_flight() turning false marks that.
    const int before = backend.count(APP);
    update->check_update();
    return wait_for([&] { return backend.count(APP) > before && !update->check_in_flight(); });
  }
  void write_log(const QString& name, const QString& text) {
    QDir().mkpath(dir.filePath("logs"));
    write("logs/" + name, text.toUtf8());
  }
  // Gives an empty string for a missing file as well as for an empty one. A test that must tell
  // them apart asks QFile::exists() itself.
  QString sent_text() const {
    QFile f(update->sent_path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  bool uploaded(int n) {
    // Counts requests that have arrived, not replies that update has handled. A test that looks at
    // what the reply caused, such as the sent list, has to wait for that separately.
    return wait_for([&] { return backend.count(DIAG) >= n; });
  }
  // The event loop for a while, to see that nothing more arrives.
  void frames_for(double seconds) {
    // Always spends the full time, so it suits checks that something does not happen. It doesn't
    // call update->tick(), so the delays that tests drive through tick() don't advance here.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // A body that isn't a JSON object becomes an empty object, so a malformed upload shows up as
  // failed value comparisons.
  static QJsonObject body_of(const FakeBackend::Request& r) { return QJsonDocument::fromJson(r.body).object(); }

  static inline const QString APP = QStringLiteral("/api/client/app");
  static inline const QString DIAG = QStringLiteral("/api/client/diag");
  FixedDevice device;
  GateShell gate;
  Applying applying;
  RecordingOpener opener;
  QString log_file;
  std::unique_ptr<AppUpdate> update;
  QStringList lines;
  QList<QJsonObject> offers;
  int changes = 0;
  int quits = 0;
};

TEST(AppUpdateRules, ClassifyJudgesTheLastRunInTheLog) {
  // The shortest log that counts as a run: a start marker, then a memory line. Cases append to it,
  // and joining it twice makes a file with two runs.
  const QString start = "ZBK_SESSION_START v1.2.0 Pixel 7\nZBK_MEM ram=1\n";
  struct Case {
    const char* name;
    QString log;
    int exit_reason;
    QString kind;
  };
  // Only the text from the last start marker on is judged. Example: start, ZBK_CLEAN_EXIT, start,
  // "NET hello" is a crash, because the clean exit belongs to the first run. A run that ends
  // paused gives no kind. One that ends while active is a crash, unless reason 10 makes it
  // "system_close". Script errors turn a clean exit or a system close into "errors". Without a
  // start marker nothing is judged. An exit_reason of -1 means none is known.
  const QList<Case> cases = {
      {"paused and gone: recorded, not uploaded", start + "ZBK_PAUSED\n", -1, ""},
      {"resumed after a pause, no reason known", start + "ZBK_PAUSED\nZBK_RESUMED\n", -1, "crash"},
      {"resumed after a pause, application not responding", start + "ZBK_PAUSED\nZBK_RESUMED\n", 6, "crash"},
      {"resumed after a pause, closed by the system", start + "ZBK_PAUSED\nZBK_RESUMED\n", 10, "system_close"},
      {"closed by the system with script errors", start + "ZBK_PAUSED\nZBK_RESUMED\nSCRIPT ERROR x\n", 10, "errors"},
      {"clean exit only before the second start", start + "ZBK_CLEAN_EXIT\n" + start + "NET hello\n", -1, "crash"},
      {"clean exit after the second start", start + start + "ZBK_CLEAN_EXIT\n", -1, ""},
      {"script error of the earlier run only", "SCRIPT ERROR a\n" + start + "ZBK_CLEAN_EXIT\n", 10, ""},
      {"clean run with script errors", start + "SCRIPT ERROR b\nZBK_CLEAN_EXIT\n", -1, "errors"},
      {"no start marker", "NET hello\nZBK_PAUSED\nZBK_RESUMED\n", -1, ""},
      {"empty", "", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AppUpdate::classify(c.log, c.exit_reason), c.kind) << c.name;
}

TEST(AppUpdateRules, IsNewerNeedsADifferentTextNotLower) {
  struct Case {
    QString v, than;
    bool newer;
  };
  // Parts compare as numbers: 1.10.0 is above 1.9.9 although it sorts lower as text. A shorter
  // version works too, 2 against 1.9.9, and an empty version is never newer.
  const QList<Case> cases = {
      {"1.10.0", "1.9.9", true},  {"1.2.3", "1.2.3", false}, {"", "1.0.0", false},     {"", "", false},
      {"1.9.9", "1.10.0", false}, {"2", "1.9.9", true},      {"1.2.4", "1.2.3", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AppUpdate::version_newer(c.v, c.than), c.newer) << c.v.toStdString() << " vs " << c.than.toStdString();
}

TEST(AppUpdateRules, MemoryLineWritesWholeMebibytesAndMinusOneForMissing) {
  // ram, avail, allocator and cache are in bytes, images_mb is already in mebibytes, and objects
  // is a plain count. video is left unset to show that its default prints as -1, just as a
  // negative avail does. A cache of 0 is a real figure and stays 0.
  AppUpdate::MemoryFigures f;
  f.ram = 8.0 * 1048576 * 1024 + 1048575;  // cut, not rounded
  f.avail = -5;
  f.allocator = 3 * 1048576.0;
  f.images_mb = 12.9;
  f.cache = 0;
  f.objects = 42;
  EXPECT_EQ(AppUpdate::memory_line(f), "ZBK_MEM ram=8192 avail=-1 allocator=3 video=-1 images=12 cache=0 objects=42");
}

TEST_F(AppUpdateTest, MemoryLineHasNoImagesWithoutTheContentServiceAndCountsLiveNodes) {
  make_update(BuildInfo::release(), false);
  EXPECT_TRUE(update->memory_line().contains(" images=-1 ")) << update->memory_line().toStdString();
  // Other nodes may already be alive, so the test compares with a starting count. The inner block
  // ends the life of both nodes, which must bring the count back down.
  const int before = update->memory_figures().objects;
  {
    rt::Node a;
    rt::Node b;
    EXPECT_EQ(update->memory_figures().objects, before + 2);
  }
  EXPECT_EQ(update->memory_figures().objects, before);
  update.reset();
  make_update(BuildInfo::release(), true);
  EXPECT_FALSE(update->memory_line().contains(" images=-1 ")) << update->memory_line().toStdString();
}

TEST_F(AppUpdateTest, MarkersGoOutAtStartOnTheLifecycleAndAtTeardown) {
  make_update();
  rt::AppLifecycle lifecycle;
  update->follow(&lifecycle);
  update->start();
  // Stops the test before lines[0] and lines[1] are read from a list that is too short.
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[0], "ZBK_SESSION_START v1.2.0 Pixel 7");
  EXPECT_TRUE(lines[1].startsWith("ZBK_MEM ram=")) << lines[1].toStdString();
  lines.clear();
  lifecycle.set_state(Qt::ApplicationSuspended);
  lifecycle.set_state(Qt::ApplicationActive);
  update->low_memory();
  lifecycle.request_close();
  // Destroying update here, while lifecycle still exists, makes the destructor's marker part of
  // the checked lines. TearDown() then resets an empty pointer.
  update.reset();
  ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], "ZBK_PAUSED");
  EXPECT_EQ(lines[1], "ZBK_RESUMED");
  EXPECT_TRUE(lines[2].startsWith("ZBK_LOW_MEMORY ZBK_MEM ram=")) << lines[2].toStdString();
  // The first marker comes from the close request, the second from the destructor, so a run ended
  // by either path leaves one.
  EXPECT_EQ(lines[3], "ZBK_CLEAN_EXIT");
  EXPECT_EQ(lines[4], "ZBK_CLEAN_EXIT");
}

TEST_F(AppUpdateTest, MemoryLineRepeatsEveryThirtySeconds) {
  make_update();
  update->start();
  // The anchor keeps out low-memory lines, where ZBK_MEM stands behind another marker.
  const auto mem_lines = [&] { return static_cast<int>(lines.filter(QRegularExpression("^ZBK_MEM ")).size()); };
  EXPECT_EQ(mem_lines(), 1);
  // start() writes the first line. 29 ticks of one second stay below the interval, and the
  // thirtieth reaches it. Time comes only from the tick argument, so nothing waits in real time.
  for (int i = 0; i < 29; ++i) update->tick(1.0);
  EXPECT_EQ(mem_lines(), 1);
  update->tick(1.0);
  EXPECT_EQ(mem_lines(), 2);
}

TEST_F(AppUpdateTest, StoreInstallKnowsNoUpdateUntilThePluginReportsOne) {
  FakeAndroidSystem system;
  // This installer name, together with an Android build, makes uses_play_store() true. Updates
  // then come from the store and the plugin, and the back end gets no request.
  system.installer = "com.android.vending";
  FakeZbkLogin plugin;
  plugin.script("app_update", {{"app_update", {"available", ""}}});
  make_update(android());
  update->start();
  ASSERT_TRUE(update->uses_play_store());
  EXPECT_EQ(plugin.calls, QStringList{"app_update:false"});
  // "network.play_store_version" is "0.0.0" by default.
  update->check_update();
  // With nothing newer in the store, latest() holds the running version, which has_update() does
  // not count as an update.
  EXPECT_EQ(update->latest(), (QJsonObject{{"version", "1.2.0"}, {"store", true}}));
  EXPECT_FALSE(update->has_update());
  EXPECT_TRUE(offers.isEmpty());
  EXPECT_EQ(backend.count(APP), 0);
  // The plugin's scripted answer to the call made in start() arrives through the event loop, which
  // is why the checks above still saw no update.
  ASSERT_TRUE(wait_for([&] { return update->has_update(); }));
  // The plugin names no version. An empty text is never newer, so here the play entry has to carry
  // the update.
  EXPECT_EQ(update->latest(), (QJsonObject{{"version", ""}, {"store", true}, {"play", true}}));
  ASSERT_EQ(offers.size(), 1);
  EXPECT_TRUE(lines.contains("ZBK_PLAY_UPDATE available "));
  // The card's button starts the in-app update.
  update->start_update();
  EXPECT_EQ(plugin.calls.last(), "app_update:true");
  EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(AppUpdateTest, StoreCheckPluginAndBackEndGiveOneSignalPerRun) {
  FakeAndroidSystem system;
  system.installer = "com.android.vending";
  FakeZbkLogin plugin;
  make_update(android());
  update->start();
  store_version("1.3.0");
  update->check_update();
  update->check_update();
  ASSERT_EQ(offers.size(), 1);
  EXPECT_EQ(offers[0], (QJsonObject{{"version", "1.3.0"}, {"store", true}}));
  // fire() delivers at once. The plugin's report comes second in this run, so it neither offers
  // again nor replaces the known 1.3.0 with its empty version.
  plugin.fire({"app_update", {"available", ""}});
  EXPECT_EQ(offers.size(), 1);
  EXPECT_EQ(update->latest().value("version").toString(), "1.3.0");
  // The settings screen's manual check may offer again.
  update->clear_offered();
  update->check_update();
  EXPECT_EQ(offers.size(), 2);
}

TEST_F(AppUpdateTest, BackEndOffersOncePerRunUntilCleared) {
  make_update();
  const QJsonObject reply{{"available", true},
                          {"version", "1.4.0"},
                          {"url", "/api/client/app/apk"},
                          {"bytes", 31457280},
                          {"notes", "Mais rápido"}};
  serve_app(FakeBackend::Reply::json(reply));
  ASSERT_TRUE(check());
  ASSERT_TRUE(check());
  EXPECT_EQ(offers.size(), 1);
  EXPECT_EQ(offers[0], reply);
  EXPECT_EQ(update->latest(), reply);
  EXPECT_EQ(changes, 1);  // the same reply again is no change
  EXPECT_TRUE(update->has_update());
  const FakeBackend::Request r = backend.requests_to(APP).front();
  ASSERT_EQ(r.query.size(), 1);
  // The running version goes along as v, the only query parameter.
  EXPECT_EQ(r.query[0], std::make_pair(QString("v"), QString("1.2.0")));
  update->clear_offered();
  ASSERT_TRUE(check());
  EXPECT_EQ(offers.size(), 2);
}

TEST_F(AppUpdateTest, BackEndRepliesThatDoNotCountLeaveLatestAlone) {
  make_update();
  struct Case {
    const char* name;
    FakeBackend::Reply reply;
  };
  // The replies carry 9.0.0, far above the running 1.2.0, so a rejection can't be put down to the
  // version. The 500 reply has a body that would otherwise count.
  const QList<Case> cases = {
      {"not 200", FakeBackend::Reply::json({{"available", true}, {"version", "9.0.0"}}, 500)},
      {"not an object", FakeBackend::Reply::text("[{\"available\": true, \"version\": \"9.0.0\"}]")},
      {"not JSON", FakeBackend::Reply::text("<html>")},
      {"available false", FakeBackend::Reply::json({{"available", false}, {"version", "9.0.0"}})},
      {"available missing", FakeBackend::Reply::json({{"version", "9.0.0"}})},
  };
  // All cases share one update object, so the zero count of changes after the loop covers every
  // one of them.
  for (const Case& c : cases) {
    serve_app(c.reply);
    ASSERT_TRUE(check()) << c.name;
    EXPECT_TRUE(update->latest().isEmpty()) << c.name;
    EXPECT_FALSE(update->has_update()) << c.name;
  }
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(offers.isEmpty());
  // An available reply whose version is not newer is kept but not offered.
  serve_app(FakeBackend::Reply::json({{"available", true}, {"version", "1.2.0"}}));
  ASSERT_TRUE(check());
  EXPECT_EQ(update->latest().value("version").toString(), "1.2.0");
  EXPECT_FALSE(update->has_update());
  EXPECT_TRUE(offers.isEmpty());
}

TEST_F(AppUpdateTest, OneCheckInFlightAndNoneWithoutABase) {
  make_update();
  FakeBackend::Reply stall = FakeBackend::Reply::json({{"available", true}, {"version", "2.0.0"}});
  // The back end holds this reply until release(), which keeps the first check open while the
  // second call is made. That second call is dropped, not queued: one request and one offer come
  // out of both.
  stall.stall = true;
  serve_app(stall);
  update->check_update();
  ASSERT_TRUE(wait_for([&] { return backend.count(APP) == 1; }));
  update->check_update();
  frames_for(0.2);
  EXPECT_EQ(backend.count(APP), 1);
  EXPECT_TRUE(update->check_in_flight());
  backend.release();
  ASSERT_TRUE(wait_for([&] { return !update->check_in_flight(); }));
  EXPECT_EQ(offers.size(), 1);
  // Both addresses must be empty for there to be no base. The settings are read at the time of the
  // call, so the existing object notices the change.
  settings->set_value("content_url", "");
  settings->set_value("server_url", "");
  update->check_update();
  EXPECT_FALSE(update->check_in_flight());
  EXPECT_FALSE(update->send_log());
}

TEST_F(AppUpdateTest, ChecksRunThreeSecondsAfterStartThenEveryThirty) {
  make_update();
  serve_app(FakeBackend::Reply::json({{"available", false}}));
  update->start();
  const auto run = [&](double seconds) {
    // Steps of 0.5 add up exactly in binary, and the small margin only guards the loop's end.
    // Events run after each tick so that a request sent too early would reach the back end and be
    // counted.
    for (double t = 0; t < seconds - 1e-9; t += 0.5) {
      update->tick(0.5);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  };
  run(2.5);
  EXPECT_EQ(backend.count(APP), 0);
  run(0.5);
  // Also waits for the reply, since a check still in flight would swallow the next one. The ticks
  // then add up to 3.0 s here, 29.5 s after the next run, 30.0 s for the second check, 59.5 s, and
  // 60.0 s for the third.
  ASSERT_TRUE(wait_for([&] { return backend.count(APP) == 1 && !update->check_in_flight(); }));
  // The periodic check counts from start, not from the first check.
  run(26.5);
  EXPECT_EQ(backend.count(APP), 1);
  run(0.5);
  ASSERT_TRUE(wait_for([&] { return backend.count(APP) == 2 && !update->check_in_flight(); }));
  run(29.5);
  EXPECT_EQ(backend.count(APP), 2);
  run(0.5);
  ASSERT_TRUE(wait_for([&] { return backend.count(APP) == 3; }));
}

TEST_F(AppUpdateTest, RequiredUpdateWaitsForAQuietMomentThenAsksOnce) {
  make_update();
  update->start();
  update->required_version = "9.0.0";
  // Each obstacle is set alone for one tick and then lifted, so every state has to block the
  // prompt by itself. All ticks in this test add up to 0.8 s, short of the first update check at 3
  // s.
  gate.match_on_top = true;
  update->tick(0.1);
  gate.match_on_top = false;
  rt::Control* modal = gate.open_modal();
  update->tick(0.1);
  // The dialog stays hidden but open to the end, so the later prompt also shows that only a
  // visible one blocks.
  modal->set_visible(false);  // a hidden dialog is no dialog
  applying.on = true;
  update->tick(0.1);
  applying.on = false;
  gate.startup_showing = true;
  update->tick(0.1);
  gate.startup_showing = false;
  gate.stack_size = 0;
  update->tick(0.1);
  EXPECT_TRUE(gate.asked.isEmpty());
  gate.stack_size = 1;
  update->tick(0.1);
  // Asking cleared required_version, so this second quiet tick has nothing left to ask.
  update->tick(0.1);
  EXPECT_EQ(gate.asked, QStringList{"9.0.0"});
  EXPECT_TRUE(update->required_version.isEmpty());
  // A minimum this build already meets stays without effect.
  update->required_version = "1.2.0";
  update->tick(0.1);
  EXPECT_EQ(gate.asked.size(), 1);
}

TEST_F(AppUpdateTest, DownloadGoesToThePublicApkOrTheStoreWhichQuits) {
  make_update();
  // A build that doesn't use the store gets the back end's own address plus the package path, and
  // opening it leaves the app running.
  EXPECT_EQ(update->download_url(), backend.url() + "/api/client/app/apk");
  update->open_download();
  EXPECT_EQ(opener.opened, QStringList{backend.url() + "/api/client/app/apk"});
  EXPECT_EQ(quits, 0);
  update.reset();
  opener.opened.clear();
  FakeAndroidSystem system;
  system.installer = "com.android.vending";
  FakeZbkLogin plugin;
  make_update(android());
  update->start();
  // A started in-app update that cannot go on sends the player to the store.
  plugin.fire({"app_update", {"error", "no space"}});
  EXPECT_TRUE(lines.contains("ZBK_PLAY_UPDATE error no space"));
  ASSERT_EQ(opener.opened.size(), 1);
  // Only the start of the address is compared, up to the id parameter.
  EXPECT_TRUE(opener.opened[0].startsWith("https://play.google.com/store/apps/details?id="))
      << opener.opened[0].toStdString();
  EXPECT_EQ(quits, 1);
}

TEST_F(AppUpdateTest, ExitRecordsAreLoggedAndTheNativeTraceKept) {
  FakeAndroidSystem system;
  // The records run from newest to oldest, and the first one supplies last_exit_reason().
  system.exits = {{5, "1767225000000", 120000, 180000, "signal 11"},
                  {10, "1767224000000", 90000, 150000, "user request"},
                  {4, "1767223000000", 80000, 140000, "crash"}};
  // Larger than the limit, so the kept trace must be cut to exactly MAX_NATIVE_TRACE.
  system.trace = QByteArray(300000, 'T');
  make_update(android());
  update->start();
  EXPECT_EQ(update->last_exit_reason(), 5);
  EXPECT_EQ(update->native_trace().size(), AppUpdate::MAX_NATIVE_TRACE);
  const QStringList exits = lines.filter(QRegularExpression("^ZBK_ANDROID_EXIT "));
  ASSERT_EQ(exits.size(), 3);
  EXPECT_EQ(exits[0], "ZBK_ANDROID_EXIT reason=5 timestamp=1767225000000 pss_kb=120000 rss_kb=180000 detail=signal 11");
  // Every record ends in a newline, the last one included. The upload test relies on this when it
  // counts three newlines for three records.
  EXPECT_EQ(update->exit_trail(), exits.join('\n') + '\n');
}

TEST_F(AppUpdateTest, NoExitRecordsBelowApiThirtyOrOnDesktop) {
  FakeAndroidSystem system;
  // The exit records are present in both halves, so only the API level, and then the build, can
  // keep them from being read. The resulting -1 is what classify() takes as no known reason.
  system.api = 29;
  system.exits = {{5, "1", 1, 1, "x"}};
  make_update(android());
  update->start();
  EXPECT_EQ(update->last_exit_reason(), -1);
  EXPECT_TRUE(update->exit_trail().isEmpty());
  update.reset();
  system.api = 34;
  make_update(BuildInfo::release());  // the bridge of a desktop build is never asked
  update->start();
  EXPECT_EQ(update->last_exit_reason(), -1);
}

TEST_F(AppUpdateTest, ManualUploadSendsTheLogTailThenTheExitTrailInKeyOrder) {
  FakeAndroidSystem system;
  system.exits = {{5, "3", 1, 2, "native"}, {6, "2", 3, 4, "anr"}, {10, "1", 5, 6, "user"}};
  // Bytes that aren't plain text show why the trace travels as Base64. The hex escape ends at the
  // t; a letter from a to f there would be read as part of it.
  system.trace = "\x01\x02trace";
  // The log is 10000 characters over the limit, all of them A at the front. Keeping the last
  // MAX_LOG characters leaves only B. The exit trail is added after the cut, so it takes no room
  // from the log.
  QString text = QString("A").repeated(10000) + QString("B").repeated(AppUpdate::MAX_LOG);
  log_file = dir.filePath("logs/current.log");
  write_log("current.log", text);
  make_update(android());
  update->start();
  backend.script(DIAG, FakeBackend::Reply::json({{"ok", true}}));
  ASSERT_TRUE(update->send_log());
  ASSERT_TRUE(uploaded(1));
  const FakeBackend::Request r = backend.requests_to(DIAG).front();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  const QJsonObject body = body_of(r);
  EXPECT_EQ(body.value("kind").toString(), "manual");
  EXPECT_EQ(body.value("install_id").toString(), "abcd1234efgh5678");
  EXPECT_EQ(body.value("app_version").toString(), "1.2.0");
  EXPECT_TRUE(body.value("device").toString().startsWith("Pixel 7 / "))
      << body.value("device").toString().toStdString();
  const QString trail = update->exit_trail();
  EXPECT_EQ(trail.count('\n'), 3);
  EXPECT_EQ(body.value("log").toString(), QString("B").repeated(AppUpdate::MAX_LOG) + "\n" + trail);
  EXPECT_EQ(body.value("native_trace").toString(), QString::fromLatin1(QByteArray("\x01\x02trace").toBase64()));
  // The keys go in their order, not sorted.
  QStringList order;
  // Positions are looked up in the raw body because a parsed QJsonObject sorts its keys and would
  // lose the order sent.
  for (const char* k : {"install_id", "kind", "app_version", "device", "log", "native_trace"})
    order << QString::number(r.body.indexOf(QByteArray("\"") + k + "\""));
  QStringList sorted = order;
  // Compares as numbers, since as text "1000" would come before "20".
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
  EXPECT_EQ(order, sorted);
  // A missing key has position -1. If install_id were missing, -1 would still sort first and the
  // comparison above would pass, so this check is needed.
  EXPECT_FALSE(order.contains("-1"));
  // A manual upload has no receipt: nothing is recorded.
  EXPECT_TRUE(sent_text().isEmpty());
}

TEST_F(AppUpdateTest, SentListGainsTheNameOnlyAfterA200) {
  log_file = dir.filePath("logs/20270101-000200-000.log");
  // Names, not the order of writing, decide which log is the previous run: of the names below the
  // current 000200, the highest is 000100. The older 000000 is never uploaded or listed, not even
  // after 000100 has been handled.
  write_log("20270101-000100-000.log", "ZBK_SESSION_START v1.1.0 x\nZBK_PAUSED\nZBK_RESUMED\n");
  write_log("20270101-000000-000.log", "ZBK_SESSION_START v1.1.0 x\n");
  write_log("20270101-000200-000.log", "ZBK_SESSION_START v1.2.0 x\n");
  make_update();
  backend.script_sequence(DIAG, {FakeBackend::Reply::json({{"ok", false}}, 500), FakeBackend::Reply::json({})});
  update->upload_previous_run();
  ASSERT_TRUE(uploaded(1));
  const QJsonObject first = body_of(backend.requests_to(DIAG).front());
  EXPECT_EQ(first.value("kind").toString(), "crash");
  EXPECT_TRUE(first.value("log").toString().startsWith("ZBK_SESSION_START v1.1.0"));
  EXPECT_TRUE(first.value("native_trace").toString().isEmpty());
  // Gives the 500 reply time to be handled; a failed upload must not even create the list.
  frames_for(0.2);
  EXPECT_FALSE(QFile::exists(update->sent_path()));
  // The next start tries the same log again.
  update->upload_previous_run();
  ASSERT_TRUE(uploaded(2));
  // The upload counts as soon as the request arrives, but the name is written only once the reply
  // has been handled.
  ASSERT_TRUE(wait_for([&] { return !sent_text().isEmpty(); }));
  EXPECT_EQ(sent_text(), "20270101-000100-000.log\n");
  // Handled once: never looked at again.
  update->upload_previous_run();
  frames_for(0.2);
  EXPECT_EQ(backend.count(DIAG), 2);
}

TEST_F(AppUpdateTest, PreviousRunNeedingNoUploadIsRecordedAtOnce) {
  log_file = dir.filePath("logs/b.log");
  // A clean exit without script errors gives an empty kind, so the name is listed straight away,
  // before the event loop runs.
  write_log("a.log", "ZBK_SESSION_START v1 x\nZBK_CLEAN_EXIT\n");
  write_log("b.log", "ZBK_SESSION_START v1 x\n");  // the current run: unfinished, never judged
  // Ends like a crash and sits in the same folder, but without the .log ending it must be neither
  // uploaded nor listed.
  write("logs/c.txt", QByteArray("ZBK_SESSION_START v1 x\n"));
  make_update();
  update->upload_previous_run();
  EXPECT_EQ(sent_text(), "a.log\n");
  frames_for(0.2);
  EXPECT_EQ(backend.count(DIAG), 0);
}

TEST_F(AppUpdateTest, PreviousRunUploadRunsFiveSecondsAfterStart) {
  write_log("a.log", "ZBK_SESSION_START v1 x\n");
  make_update();
  backend.script(DIAG, FakeBackend::Reply::json({}));
  // The first update check falls due at 3 s, inside the ticks below, and needs a reply of its own.
  serve_app(FakeBackend::Reply::json({{"available", false}}));
  update->start();
  // Nine ticks make 4.5 s; the tick after the pause reaches 5.0 s. The pause between them lets an
  // upload sent too early arrive and be counted.
  for (int i = 0; i < 9; ++i) update->tick(0.5);
  frames_for(0.2);
  EXPECT_EQ(backend.count(DIAG), 0);
  update->tick(0.5);
  ASSERT_TRUE(uploaded(1));
  // A start marker with neither a pause nor a clean exit after it is judged a crash.
  EXPECT_EQ(body_of(backend.requests_to(DIAG).front()).value("kind").toString(), "crash");
}

}  // namespace

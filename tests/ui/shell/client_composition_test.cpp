// The composition as headless tools use it: a bare tree, the process-wide
// services reachable through it, and the services starting only at start(),
// so listeners connected in between see their first signals.
#include "ui/shell/client_composition.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "game/screen/game_screen.h"
#include "net/network_manager.h"
#include "services/analytics_manager.h"
#include "services/app_update.h"
#include "services/build_info.h"
#include "services/client_metrics.h"
#include "services/remote_content.h"
#include "services/resource_budget.h"
#include "services/settings.h"
#include "services/training_recovery.h"
#include "support/fake_zbk_login.h"
#include "ui/screens/profile/competitive_ui.h"
#include "ui/shell/app.h"

namespace zbk {
namespace {

// Builds ClientComposition objects over a temporary data folder and checks them from outside: who
// owns the process-wide services, what start() sets off, and what a restart of the App keeps. The
// options all begin in headless(), and a test replaces log or connect_server before it constructs
// the composition from them. Tests that look at the App call start() and step() first. The
// instance() pointers are shared by the process, so a composition has to be destroyed before the
// next test makes its own.
ClientCompositionOptions headless(const QString& folder) {
  BuildInfo build = BuildInfo::development();
  build.headless = true;
  ClientCompositionOptions o;
  o.data_folder = folder;
  o.build = build;
  o.window = false;
  o.log = [](const QString&) {};
  return o;
}

TEST(ClientComposition, OwnsTheProcessWideServicesForItsLifetime) {
  // Declared before the composition and so destroyed after it: the services still have their
  // folder while they shut down.
  QTemporaryDir dir;
  {
    // The inner block ends the composition's life early, because the null checks below it need its
    // destructor to have run.
    ClientComposition c(headless(dir.path()));
    EXPECT_EQ(ResourceBudget::instance(), &c.budget());
    EXPECT_EQ(ClientMetrics::instance(), &c.metrics());
    EXPECT_EQ(RemoteContent::instance(), &c.content());
    EXPECT_EQ(AnalyticsManager::instance(), &c.analytics());
    EXPECT_EQ(TrainingRecovery::instance(), &c.recovery());
    EXPECT_EQ(NetworkManager::instance(), &c.net());
    c.start();
    for (int i = 0; i < 3; ++i) c.step(1.0 / 60);
    // Stops the test on null; otherwise the next line could compare null with null and pass.
    ASSERT_NE(c.app(), nullptr);
    EXPECT_EQ(c.net().app, c.app());
  }
  // Nothing is left pointing at the services that went.
  EXPECT_EQ(ResourceBudget::instance(), nullptr);
  EXPECT_EQ(ClientMetrics::instance(), nullptr);
  EXPECT_EQ(RemoteContent::instance(), nullptr);
  EXPECT_EQ(NetworkManager::instance(), nullptr);
}

TEST(ClientComposition, ServicesStartAtStartAndTheConnectionHookReplacesTheConnection) {
  QTemporaryDir dir;
  // The catalogue has to be on disk before start(), which is when it is expected to apply. An
  // empty item list is enough, since only the version number is looked for below.
  QDir().mkpath(dir.filePath("remote"));
  QFile f(dir.filePath("remote/catalog.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(QJsonObject{{"policy", "ADMIN_ONLY_V1"}, {"version", 9999}, {"items", QJsonArray{}}}).toJson());
  // Closing writes out the buffered JSON; f lives to the end of the test, so without this the
  // composition could find a partial file.
  f.close();

  ClientCompositionOptions o = headless(dir.path());
  int connects = 0;
  o.connect_server = [&connects] { ++connects; };
  ClientComposition c(o);
  QList<int> applied;
  QStringList tracked;
  QObject::connect(&c.content(), &RemoteContent::catalog_applied, [&](int v) { applied << v; });
  QObject::connect(&c.analytics(), &AnalyticsManager::tracked,
                   [&](const QJsonObject& r) { tracked << r.value("event").toString(); });
  // Still empty here, so whatever the lists hold further down was signalled during start().
  EXPECT_TRUE(applied.isEmpty());
  EXPECT_TRUE(tracked.isEmpty());

  c.start();
  EXPECT_TRUE(applied.contains(9999)) << "the cached catalogue applies at start";
  EXPECT_TRUE(tracked.contains("app_open"));
  EXPECT_EQ(connects, 1);  // a development desktop connects at start, here through the hook
  // The hook only counts its calls and opens nothing, so the status stays offline although a
  // connect was asked for.
  EXPECT_EQ(c.net().status(), NetworkManager::OFFLINE);
}

TEST(ClientComposition, ARestartRebuildsTheAppInsideTheProcessKeepingTheServices) {
  QTemporaryDir dir;
  ClientCompositionOptions o = headless(dir.path());
  int connects = 0;
  o.connect_server = [&connects] { ++connects; };
  ClientComposition c(o);
  c.start();
  for (int i = 0; i < 3; ++i) c.step(1.0 / 60);
  // A QPointer turns null when its object is deleted, so the old App can be checked after the
  // restart without touching freed memory.
  QPointer<App> old = c.app();
  ASSERT_TRUE(old);
  NetworkManager* net = &c.net();
  Settings* settings = &c.settings();
  // Taken after start(), which may already have called the hook: with one call by now, the restart
  // must bring the count to 2.
  const int connected = connects;
  // Puts the old App on another screen, so a stack of size 1 at the end cannot be the old one
  // carried over.
  old->open_screen("online");
  c.restart_app();
  for (int i = 0; i < 3; ++i) c.step(1.0 / 60);
  EXPECT_TRUE(old.isNull()) << "the old App is freed";
  ASSERT_NE(c.app(), nullptr);
  EXPECT_EQ(c.net().app, c.app()) << "the connection points at the new App";
  EXPECT_EQ(c.recovery().app(), c.app());
  // Addresses are compared, not values: the restart must keep the very same objects.
  EXPECT_EQ(&c.net(), net);
  EXPECT_EQ(&c.settings(), settings);
  EXPECT_EQ(connects, connected + 1) << "the connection is opened again";
  EXPECT_EQ(c.app()->stack().size(), 1u) << "a fresh stack";
}

TEST(ClientComposition, MatchScreensWriteTheCompetitiveLinesOfTheResults) {
  QTemporaryDir dir;
  ClientCompositionOptions o = headless(dir.path());
  o.connect_server = [] {};
  ClientComposition c(o);
  c.start();
  for (int i = 0; i < 3; ++i) c.step(1.0 / 60);
  c.app()->start_training(2, 4, true, 1, false);
  c.step(1.0 / 60);
  // The cast gives null when the top screen is of another type, and the assertion then ends the
  // test before the pointer is used.
  auto* screen = qobject_cast<GameScreen*>(c.app()->top_screen());
  ASSERT_TRUE(screen);
  ASSERT_TRUE(screen->services().competitive_text);
  // A result with an XP gain and the same level, 3, before and after, and no rating entry. It must
  // give "+20 XP · Nível 3" and the casual line.
  const QJsonObject casual{
      {"xp_delta", 20}, {"progression", QJsonObject{{"level", 3}}}, {"progression_before", QJsonObject{{"level", 3}}}};
  EXPECT_EQ(screen->services().competitive_text(casual, "PT"), CompetitiveUI::result_text(casual, "PT"));
  // The check above only shows that the hook and result_text agree; this one pins the wording
  // itself.
  EXPECT_EQ(screen->services().competitive_text(casual, "PT").toStdString(),
            "+20 XP · Nível 3\nCasual · O rating não mudou.");
}

TEST(ClientComposition, ThePhonePluginsCountryAndTheUpdateServicesMarkers) {
  QTemporaryDir dir;
  testing::FakeZbkLogin plugin;
  // Set before the composition is built, because the country is checked right after construction,
  // ahead of start(). The lower-case "br" must be stored as "BR".
  plugin.sim_country = "br";
  ClientCompositionOptions o = headless(dir.path());
  QStringList lines;
  o.log = [&lines](const QString& line) { lines << line; };
  {
    ClientComposition c(o);
    EXPECT_EQ(AppUpdate::instance(), &c.update());
    // A first run takes the SIM's country.
    EXPECT_EQ(c.settings().get_value("country").toString(), "BR");
    EXPECT_EQ(c.settings().get_value("country_source").toString(), "sim");
    // The constructor alone must have logged the session line, while the memory line may not
    // appear before start().
    EXPECT_EQ(lines.filter(QRegularExpression("^ZBK_SESSION_START v")).size(), 1);
    EXPECT_TRUE(lines.filter(QRegularExpression("^ZBK_MEM ")).isEmpty());
    c.start();
    c.step(1.0 / 60);
    // The end of start-up prints the memory line, images from the content service.
    const QStringList mem = lines.filter(QRegularExpression("^ZBK_MEM "));
    ASSERT_EQ(mem.size(), 1);
    EXPECT_FALSE(mem[0].contains(" images=-1 ")) << mem[0].toStdString();
  }
  // The list is declared outside the block, so the log callback can still write to it while the
  // composition is being destroyed.
  EXPECT_EQ(lines.last(), "ZBK_CLEAN_EXIT");
  EXPECT_EQ(AppUpdate::instance(), nullptr);
}

}  // namespace
}  // namespace zbk

/*
 * Checks that the notices for pausing, resuming and closing come once per change, whether the
 * cause is a direct call, a Qt application state or a window's close. Each test connects a Heard
 * before it acts and then compares the whole ordered list, so an extra or repeated notice fails
 * just as a missing one does.
 */
#include "services/app_lifecycle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWindow>

namespace zbk::test {
namespace {

struct Heard {
  explicit Heard(AppLifecycle& life) {
    // The lambda holds this, so a Heard must stay at its address for as long as life can still
    // emit.
    QObject::connect(&life, &AppLifecycle::paused, [this] { events << "paused"; });
    QObject::connect(&life, &AppLifecycle::resumed, [this] { events << "resumed"; });
    QObject::connect(&life, &AppLifecycle::close_requested, [this] { events << "close"; });
  }
  QStringList events;
};

TEST(AppLifecycle, EachChangeIsAnnouncedOnce) {
  AppLifecycle life(BuildInfo::release());
  Heard heard(life);
  life.resume();  // already in the foreground
  life.pause();
  life.pause();
  EXPECT_TRUE(life.is_paused());
  life.resume();
  life.resume();
  life.request_close();
  life.request_close();
  EXPECT_EQ(heard.events, (QStringList{"paused", "resumed", "close"}));
}

TEST(AppLifecycle, ApplicationStatesPauseAndResume) {
  BuildInfo phone;
  phone.mobile = true;
  struct Case {
    const char* name;
    BuildInfo build;
    Qt::ApplicationState state;
    bool pauses;
  };
  for (const Case& c : {Case{"desktop inactive", BuildInfo::release(), Qt::ApplicationInactive, false},
                        Case{"phone inactive", phone, Qt::ApplicationInactive, true},
                        Case{"suspended", BuildInfo::release(), Qt::ApplicationSuspended, true},
                        Case{"hidden", BuildInfo::release(), Qt::ApplicationHidden, true}}) {
    AppLifecycle life(c.build);
    Heard heard(life);
    life.application_state(c.state);
    life.application_state(Qt::ApplicationActive);
    // Turning active again announces resumed only after a real pause, so an inactive desktop
    // expects an empty list, not a lone resumed.
    const QStringList expected = c.pauses ? QStringList{"paused", "resumed"} : QStringList{};
    EXPECT_EQ(heard.events, expected) << c.name;
  }
}

TEST(AppLifecycle, TheWindowsCloseIsACloseRequest) {
  AppLifecycle life(BuildInfo::release());
  Heard heard(life);
  QWindow window;
  life.watch_window(&window);
  window.resize(40, 40);
  window.show();
  window.close();
  QCoreApplication::processEvents();
  EXPECT_EQ(heard.events, QStringList{"close"});
}

}  // namespace
}  // namespace zbk::test

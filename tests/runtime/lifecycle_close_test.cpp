// The window's close reaches the lifecycle as one close request, which the
// services hear to end the session and save before the process goes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "runtime/app_lifecycle.h"
#include "runtime/window_host.h"

namespace zbk::rt {
namespace {

TEST(LifecycleClose, TheWindowsCloseIsOneCloseRequest) {
  AppLifecycle life;
  int closes = 0;
  QObject::connect(&life, &AppLifecycle::close_requested, [&] { ++closes; });
  WindowHost host;
  host.set_lifecycle(&life);
  host.resize(40, 40);
  host.show();
  host.close();
  QCoreApplication::processEvents();
  EXPECT_EQ(closes, 1);
  life.request_close();  // already closing
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(life.in_background());  // closing is not the background
}

}  // namespace
}  // namespace zbk::rt

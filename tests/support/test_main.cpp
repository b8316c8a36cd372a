// Shared main of every test program: a Qt application object exists for the
// whole run (GUI tests get a QGuiApplication on the offscreen platform).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#ifdef ZBK_TEST_GUI
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#ifdef ZBK_TEST_GUI
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  return RUN_ALL_TESTS();
}

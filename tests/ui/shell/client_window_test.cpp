// The client in a real window: zembrik is started on a private X display
// with the effects preview (its start opens no connection), the screen is
// captured to PNG and must show the preview's stage and effect list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "support/x_server.h"

using zbk::test::XServer;

namespace {

// Pixels within a small distance of the colour.
int pixels_near(const QImage& img, QColor c, int tolerance) {
  int n = 0;
  for (int y = 0; y < img.height(); y += 2) {
    for (int x = 0; x < img.width(); x += 2) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= tolerance)
        ++n;
    }
  }
  return n;
}

TEST(ClientWindow, StartsIntoTheEffectsPreviewInARealWindow) {
  const QString capture_tool = QStandardPaths::findExecutable("import");
  if (capture_tool.isEmpty()) GTEST_SKIP() << "ImageMagick's import is needed to capture the X screen";
  XServer x;
  ASSERT_TRUE(x.start("1280x800x24")) << "Xvfb (Debian's xvfb) is needed for the real-window check";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", x.display());
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HOME", home.path());
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_CACHE_HOME", home.filePath("cache"));
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::MergedChannels);
  // The effects preview's start skips the connection: the test talks to no server.
  client.start(qEnvironmentVariable("ZBK_CLIENT_BIN"), {"--", "--vfx-preview"});
  ASSERT_TRUE(client.waitForStarted(10000));

  const QString shot = home.filePath("client.png");
  QImage img;
  int stage = 0, list = 0;
  for (int attempt = 0; attempt < 60 && (stage < 2000 || list < 200); ++attempt) {
    QThread::msleep(500);
    ASSERT_EQ(client.state(), QProcess::Running) << client.readAll().toStdString();
    QProcess grab;
    grab.setProcessEnvironment(env);
    grab.start(capture_tool, {"-display", x.display(), "-window", "root", shot});
    if (!grab.waitForFinished(20000) || grab.exitCode() != 0) continue;
    img = QImage(shot).convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) continue;
    stage = pixels_near(img, QColor(24, 27, 36), 6);
    list = pixels_near(img, QColor(245, 241, 230), 12);
  }
  const QString kept = QStringLiteral(ZBK_BINARY_DIR "/test_fixtures/client_window.png");
  QDir().mkpath(QFileInfo(kept).path());
  if (!img.isNull()) img.save(kept);
  XServer::stop(client);
  ASSERT_FALSE(img.isNull()) << "no capture of the X screen";
  EXPECT_EQ(img.size(), QSize(1280, 800));
  EXPECT_GE(stage, 2000) << "the preview's stage is not on screen; see " << kept.toStdString();
  EXPECT_GE(list, 200) << "the preview's effect list is not on screen; see " << kept.toStdString();
  // The window covers 86 % of the screen, centred: the corners stay the bare screen.
  EXPECT_EQ(img.pixelColor(10, 10), img.pixelColor(1270, 790));
}

}  // namespace

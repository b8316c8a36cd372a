// A real window under Xvfb: the gallery's window check is opened on a private X
// display, text is typed through the window, and the screen is captured to PNG
// (kept in the build folder as a reviewable artefact).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>

#include "runtime/button.h"
#include "runtime/color_rect.h"
#include "runtime/window_host.h"
#include "support/x_server.h"

using zbk::test::XServer;

namespace {

TEST(Window, HostMapsWindowPixelsToContentAndKeepsTheFrame) {
  zbk::rt::WindowHost host;
  host.resize(800, 1000);
  host.set_design_size(QSizeF(400, 400));  // the narrow side decides: scale 2, the viewport grows down
  EXPECT_DOUBLE_EQ(host.content_scale(), 2.0);
  EXPECT_EQ(host.tree().viewport_size(), QSizeF(400, 500));
  auto* b = host.tree().root()->add_child(std::make_unique<zbk::rt::Button>("ok"));
  b->set_position(QPointF(50, 50));
  b->set_size(QSizeF(100, 40));
  auto* bg = host.tree().root()->add_child(std::make_unique<zbk::rt::ColorRect>(Qt::red));
  bg->set_position(QPointF(300, 400));
  bg->set_size(QSizeF(100, 100));
  int pressed = 0;
  QObject::connect(b, &zbk::rt::BaseButton::pressed, [&] { ++pressed; });
  const QPointF px(200, 140);  // content (100, 70)
  QMouseEvent press(QEvent::MouseButtonPress, px, px, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, px, px, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&host, &press);
  QCoreApplication::sendEvent(&host, &release);
  EXPECT_EQ(pressed, 0);  // window input waits for the frame
  host.frame(1.0 / 60.0);
  EXPECT_EQ(pressed, 1);
  const QImage& last = host.last_frame();
  ASSERT_EQ(last.size(), QSize(800, 1000));
  EXPECT_EQ(last.pixelColor(700, 900), QColor(Qt::red));
  EXPECT_EQ(last.pixelColor(590, 790), QColor(Qt::black));
}

// Opens the gallery's window check on the display, types `typed` through the
// window and captures it; the focused field's rectangle comes back in window pixels.
struct Capture {
  QImage shot;
  QRect field;
};

Capture capture_window_check(const XServer& x, const QString& typed, const QString& png) {
  QFile::remove(png);
  QProcess gallery;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", x.display());
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.remove("WAYLAND_DISPLAY");
  // The system's X and D-Bus libraries keep allocations for the process's life.
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
  gallery.setProcessEnvironment(env);
  gallery.setProcessChannelMode(QProcess::MergedChannels);
  gallery.start(
      QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery"),
      {"--window", "--scene=window_check", "--type=" + typed, "--frames=20", "--capture=" + png, "--rect=field"});
  Capture c;
  if (!gallery.waitForFinished(120000)) return c;
  const QString log = QString::fromUtf8(gallery.readAll());
  EXPECT_EQ(gallery.exitCode(), 0) << log.toStdString();
  for (const QString& line : log.split(u'\n')) {
    const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
    if (w.size() == 6 && w[0] == "rect" && w[1] == "field")
      c.field = QRectF(w[2].toDouble(), w[3].toDouble(), w[4].toDouble(), w[5].toDouble()).toAlignedRect();
  }
  c.shot = QImage(png);
  return c;
}

TEST(Window, GalleryWindowIsCapturedFromARealDisplay) {
  XServer x;
  ASSERT_TRUE(x.start("800x600x24")) << "Xvfb (Debian's xvfb) is needed for the real-window check";
  const QString dir = QStringLiteral(ZBK_BINARY_DIR "/artifacts");
  QDir().mkpath(dir);
  const Capture typed = capture_window_check(x, "Olá 😄 123", dir + "/window_check.png");
  const Capture empty = capture_window_check(x, "", dir + "/window_check_empty.png");

  const QImage& shot = typed.shot;
  ASSERT_FALSE(shot.isNull());
  ASSERT_EQ(shot.size(), QSize(420, 380));
  // The dialog-like panel (red) sits over the later blue square, as depth 3000 says.
  int red = 0, blue = 0;
  for (int y = 150; y < 380; ++y) {
    for (int x = 200; x < 400; ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 110 && c.blue() < 110) ++red;
      if (c.blue() > 200 && c.red() < 90) ++blue;
    }
  }
  EXPECT_GT(red, 500) << "dialog panel not drawn over the square";
  EXPECT_GT(blue, 500);
  // The field holds the typed text: the design look's white ink and the emoji's
  // colour on its dark fill, inside its own rectangle, where the capture with
  // nothing typed has none.
  ASSERT_FALSE(empty.shot.isNull());
  ASSERT_TRUE(typed.field.isValid()) << "the gallery did not report the field";
  EXPECT_EQ(typed.field, empty.field);
  // Within its accent border and clear of its rounded corners.
  const QRect inside = typed.field.adjusted(16, 4, -16, -4);
  auto count = [&](const QImage& img, auto&& is) {
    int n = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x) n += is(img.pixelColor(x, y)) ? 1 : 0;
    return n;
  };
  auto ink = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
  auto yellow = [](const QColor& c) { return c.red() > 180 && c.green() > 120 && c.blue() < 90; };
  EXPECT_GT(count(shot, ink), count(empty.shot, ink) + 30) << "no typed text in the field";
  EXPECT_GT(count(shot, yellow), 30) << "the typed emoji is missing or grey";
  EXPECT_EQ(count(empty.shot, yellow), 0);
}

}  // namespace

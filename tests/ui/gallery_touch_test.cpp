// The gallery's touch list driven by --input scripts, end to end: a tap lights
// exactly the row under the finger, a drag lights nothing, and a fling carries
// the list the same distance on every run.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString gallery_bin() {
  return QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery");
}

const QColor ON(0, 255, 0);
QColor off(int row) {
  return QColor(4 * row, 0, 255 - 4 * row);
}

class GalleryTouch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }
  // Runs the touch list with a script; the picture, or a null image on failure.
  QImage run(const QByteArray& script, int* code = nullptr) {
    const QString input = dir.filePath("input.txt"), png = dir.filePath("out.png");
    QFile f(input);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script);
    f.close();
    QFile::remove(png);
    QProcess p;
    p.start(gallery_bin(), {"--scene=touch_list", "--input=" + input, "--out=" + png});
    EXPECT_TRUE(p.waitForFinished(120000));
    if (code) *code = p.exitCode();
    return QImage(png);
  }
  static QColor at(const QImage& img, int y) { return img.pixelColor(200, y); }
  // The first line of green from the top, or -1.
  static int green_top(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
      if (at(img, y) == ON) return y;
    return -1;
  }
  QTemporaryDir dir;
};

TEST_F(GalleryTouch, ATapLightsTheRowUnderTheFinger) {
  const QImage img = run("touch_down 200 250\nstep 0.1\ntouch_up 200 250\nstep 0.1\n");
  ASSERT_EQ(img.size(), QSize(400, 800));
  EXPECT_EQ(at(img, 0), off(0));
  EXPECT_EQ(at(img, 199), off(1));
  EXPECT_EQ(at(img, 200), ON);
  EXPECT_EQ(at(img, 299), ON);
  EXPECT_EQ(at(img, 300), off(3));
  EXPECT_EQ(at(img, 799), off(7));
  EXPECT_EQ(img.pixelColor(0, 250), ON);  // the whole width
  EXPECT_EQ(img.pixelColor(399, 250), ON);
}

TEST_F(GalleryTouch, ADragOverARowLightsNothing) {
  const QImage img = run("touch_down 200 350\nstep 0.05\ntouch_move 200 342\nstep 0.05\ntouch_up 200 342\nstep 1\n");
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(green_top(img), -1);
  EXPECT_EQ(at(img, 99), off(1));  // it scrolled a little
}

TEST_F(GalleryTouch, AFlingCarriesTheListTheSameWayEveryRun) {
  // Row 6 tapped, then 160 px of drag and the fling after it.
  const QByteArray script =
      "touch_down 200 650\nstep 0.05\ntouch_up 200 650\nstep 0.2\n"
      "touch_down 200 700\nstep 0.016\ntouch_move 200 660\nstep 0.016\ntouch_move 200 620\nstep 0.016\n"
      "touch_move 200 580\nstep 0.016\ntouch_move 200 540\nstep 0.016\ntouch_up 200 540\nstep 1\n";
  const QImage first = run(script);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(green_top(first), 160);  // 440 px up: 160 dragged, 280 flung
  EXPECT_EQ(at(first, 159), off(5));
  EXPECT_EQ(run(script), first);
}

TEST_F(GalleryTouch, AScriptLineItDoesNotKnowIsRefused) {
  int code = 0;
  run("touch_down 200 250\nwiggle 3\n", &code);
  EXPECT_EQ(code, 2);
}

}  // namespace

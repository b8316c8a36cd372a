// The effects studio's gallery scenes on exports written for them: the
// registered effects and warnings it prints, a burst's place at two times
// whatever the frame rate, and a sheet's first animation in file order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "support/run_gallery.h"

namespace zbk::testing {
namespace {

// SetUp runs again for each test with a new QTemporaryDir, so a test may render any file name
// without meeting a picture left by another.
class GalleryVfx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first";
    root = dir.filePath("vfx_studio");
    QDir().mkpath(root + "/sub");
    // With no randomness, spread or steady emission, the 30 particles share one straight path to
    // the right at 120 pixels a second. They live 5 s, longer than the latest time rendered, and
    // stay opaque green, so green_centre finds them at any tested age.
    write("burst.json", R"({"format": "vfxstudio.particles", "formatVersion": 1, "name": "burst",
      "durationMs": 4000, "canvas": [512, 512], "emitters": [{"emission_rate": 0, "speed": 120,
      "speed_random": 0, "direction": 0, "spread": 0, "lifetime": 5, "lifetime_random": 0,
      "opacity_end": 1, "color_start": [0, 1, 0, 1], "color_end": [0, 1, 0, 1], "particle_size": 16,
      "bursts": [{"time": 0, "count": 30}]}]})");
    const char* dup = R"({"format": "vfxstudio.particles", "formatVersion": 1, "name": "dup",
      "durationMs": 1000, "canvas": [512, 512], "emitters": []})";
    write("dup.json", dup);
    write("sub/dup.json", dup);
    write("old.json", R"({"format": "vfxstudio.particles", "formatVersion": 2, "name": "old"})");
    // The sheet: frame 0 red, frame 1 blue; its first animation shows frame 0.
    QImage sheet(64, 32, QImage::Format_ARGB32);
    sheet.fill(Qt::red);
    // The painter is a temporary that ends with this statement, so the sheet is no longer being
    // painted on when it is saved.
    QPainter(&sheet).fillRect(32, 0, 32, 32, Qt::blue);
    sheet.save(root + "/sheet.png");
    // z_red is written before a_blue, against alphabetical order. A reader that sorts its keys, as
    // QJsonObject does, would start with blue and fail the last test.
    write("sheet.json", R"({"format": "vfxstudio.spritesheet", "formatVersion": 1, "name": "sheet",
      "texture": "sheet.png", "frameSize": {"width": 32, "height": 32}, "pivot": {"x": 16, "y": 16},
      "frames": [{"x": 0, "y": 0, "width": 32, "height": 32, "durationMs": 100},
                 {"x": 32, "y": 0, "width": 32, "height": 32, "durationMs": 100}],
      "animations": {"z_red": {"playback": [0], "loopMode": "loop"}, "a_blue": {"playback": [1], "loopMode": "loop"}}})");
    write("sheet.atlas.json", R"({"vfx": {"pixelArt": true}})");
  }
  void write(const QString& name, const char* text) {
    QFile f(root + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QImage render(const QStringList& params, QString* output = nullptr) {
    // The picture's name comes from the parameters, so two different renders in one test keep
    // separate files: effect=burst and fps=60 give effect-burst_fps-60.png.
    const QString out = dir.filePath(params.join("_").replace('=', '-').replace('/', '-') + ".png");
    QStringList args = {"--scene=vfx_stage", "--out=" + out, "--param=dir=" + root};
    for (const QString& p : params) args << "--param=" + p;
    EXPECT_EQ(run_gallery(args, output), 0);
    return QImage(out).convertToFormat(QImage::Format_RGB32);
  }
  // The centre of the green pixels, (-1, -1) without any.
  static QPointF green_centre(const QImage& img) {
    double x = 0, y = 0;
    int n = 0;
    for (int j = 0; j < img.height(); ++j) {
      for (int i = 0; i < img.width(); ++i) {
        const QColor c = img.pixelColor(i, j);
        // The thresholds leave out the stage colour (24, 27, 36), whose green is far below 150.
        if (c.green() > 150 && c.red() < 90 && c.blue() < 90) {
          // Half a pixel is added to measure from pixel centres: columns 0 to 15 average 8, the
          // true middle of the block.
          x += i + 0.5;
          y += j + 0.5;
          ++n;
        }
      }
    }
    return n ? QPointF(x / n, y / n) : QPointF(-1, -1);
  }
  QTemporaryDir dir;
  QString root;
};

TEST_F(GalleryVfx, ThePrintedEffectsAndWarnings) {
  QString output;
  const QImage img = render({"effect=dup"}, &output);
  EXPECT_EQ(img.size(), QSize(512, 512));
  QStringList lines;
  for (const QString& l : output.split('\n'))
    if (l.startsWith("effect\t") || l.startsWith("warning\t")) lines << l;
  // The two files named dup inside their JSON stay apart by folder, as dup and sub/dup. The list
  // is compared in order, with the refused file's warning after the effects.
  EXPECT_EQ(lines,
            QStringList({"effect\tburst\tparticles", "effect\tdup\tparticles", "effect\tsheet\tbaked",
                         "effect\tsub/dup\tparticles",
                         "warning\tVFX Studio: " + root + "/old.json: formatVersion 2 não suportada (aceite: 1)"}))
      << output.toStdString();
}

TEST_F(GalleryVfx, ABurstMovingRightSitsWhereItsStepsPutItAtAnyFrameRate) {
  const QImage at_60 = render({"effect=burst", "time=0.5", "fps=60"});
  const QImage at_7 = render({"effect=burst", "time=0.5", "fps=7"});
  EXPECT_EQ(at_60, at_7);
  const QPointF half = green_centre(at_60);
  // At 120 pixels a second, 0.5 s would cover 60 pixels and 1 s would cover 120. The expected 59
  // and 119 are both one pixel short, so the gap does not grow with time.
  EXPECT_NEAR(half.x(), 256 + 59, 0.75);
  EXPECT_NEAR(half.y(), 256, 0.75);
  const QPointF whole = green_centre(render({"effect=burst", "time=1.0", "fps=7"}));
  EXPECT_NEAR(whole.x(), 256 + 119, 0.75);
  EXPECT_EQ(green_centre(render({"effect=burst", "time=1.0", "fps=60"})), whole);
}

TEST_F(GalleryVfx, ASheetPlaysItsFirstAnimationInFileOrder) {
  const QImage first = render({"effect=sheet", "time=0.25"});
  // A 32-pixel frame with its pivot (16, 16) on the centre spans 240 to 272, so 264 falls inside
  // it and 236 on the stage.
  EXPECT_EQ(first.pixelColor(256 + 8, 256 + 8), QColor(Qt::red));
  EXPECT_EQ(first.pixelColor(256 - 20, 256), QColor(24, 27, 36));  // the stage around it
  const QImage named = render({"effect=sheet", "animation=a_blue"});
  EXPECT_EQ(named.pixelColor(256 + 8, 256 + 8), QColor(Qt::blue));
}

}  // namespace
}  // namespace zbk::testing

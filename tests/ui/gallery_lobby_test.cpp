// The gallery's lobby scenes end to end: every one renders at its phone size,
// --viewport resizes the picture and the frame follows it (the wide screen's
// column is centred), and a malformed viewport is refused.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString gallery_bin() {
  return QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery");
}

int gallery(const QStringList& args) {
  QProcess p;
  p.start(gallery_bin(), args);
  if (!p.waitForFinished(120000)) return -1;
  return p.exitCode();
}

class GalleryLobby : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }
  QTemporaryDir dir;
};

TEST_F(GalleryLobby, ScenesRenderAtThePhoneSizeOrTheViewportAsked) {
  struct Case {
    const char* scene;
    QStringList extra;
    QSize size;
  };
  const Case cases[] = {
      {"screen_frame", {}, QSize(720, 1280)},
      {"dialog", {}, QSize(720, 1280)},
      {"dialog", {"--param=kind=report"}, QSize(720, 1280)},
      {"lobby", {}, QSize(720, 1280)},
      {"match_background", {}, QSize(720, 1280)},
      {"screen_frame", {"--viewport=2000x1000"}, QSize(2000, 1000)},
  };
  for (const Case& c : cases) {
    const QString out = dir.filePath(QStringLiteral("%1.png").arg(c.scene));
    EXPECT_EQ(gallery(QStringList{QStringLiteral("--scene=") + c.scene, "--out=" + out} + c.extra), 0) << c.scene;
    const QImage img(out);
    EXPECT_EQ(img.size(), c.size) << c.scene << " " << c.extra.join(' ').toStdString();
  }
}

TEST_F(GalleryLobby, TheFrameFollowsTheViewport) {
  const QString out = dir.filePath("wide.png");
  ASSERT_EQ(gallery({"--scene=screen_frame", "--viewport=2000x1000", "--out=" + out}), 0);
  const QImage img(out);
  // The list box spans the 900 column in the middle: its panel is darker than
  // the backdrop beside it.
  const QColor inside = img.pixelColor(1000, 800);
  const QColor beside = img.pixelColor(300, 800);
  EXPECT_LT(inside.lightness(), beside.lightness());
}

TEST_F(GalleryLobby, MalformedViewportIsRefused) {
  for (const char* bad : {"--viewport=720", "--viewport=0x100", "--viewport=axb"})
    EXPECT_EQ(gallery({"--scene=lobby", bad, "--out=" + dir.filePath("x.png")}), 2) << bad;
}

}  // namespace

// The whole client in the admin page's live preview, driven by the gallery:
// reference art and a screenshot come back as the page would receive them.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The path is fixed when the test is compiled, through ZBK_BINARY_DIR, and does not depend on the
// environment.
QString gallery_bin() {
  return QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery");
}

// Data that can't be decoded gives a null image of size 0 by 0, which the callers' size or null
// checks then catch.
QImage png_of(const QJsonObject& msg) {
  QImage img;
  img.loadFromData(QByteArray::fromBase64(msg.value("png").toString().toLatin1()), "PNG");
  return img;
}

TEST(GalleryAppPreview, ReferenceArtAndAScreenshotOfTheRulesScreen) {
  ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir dir;
  const QString posted = dir.filePath("posted.jsonl");
  QProcess p;
  // QProcess passes the arguments without a shell, so the JSON quotes arrive intact. The rules
  // screen is requested before the screenshot so that it is the one pictured.
  p.start(gallery_bin(), {"--app", "--preview", "--data=" + dir.filePath("data"), "--seconds=0",
                          R"(--cmd={"type":"zbk-cmd","cmd":"art_reference","slot":"logo"})",
                          R"(--cmd={"type":"zbk-cmd","cmd":"art_reference","slot":"background","screen":"menu"})",
                          R"(--cmd={"type":"zbk-cmd","cmd":"screen","screen":"rules"})",
                          R"(--cmd={"type":"zbk-cmd","cmd":"screenshot"})", "--posted=" + posted});
  ASSERT_TRUE(p.waitForFinished(180000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QFile f(posted);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QList<QJsonObject> shots;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QJsonObject m = QJsonDocument::fromJson(line).object();
    // Other messages are passed over, as is the empty piece after a final newline, which parses to
    // an object with no type.
    if (m.value("type").toString() == "zbk-screenshot") shots << m;
  }
  // Two reference pictures and one screenshot, in the order of the commands; the checks below
  // index them by that order.
  ASSERT_EQ(shots.size(), 3);

  // The logo: transparent corners, white ZEM above gold BRIK.
  EXPECT_EQ(shots[0].value("name").toString(), "logo_1024x384.png");
  const QImage logo = png_of(shots[0]);
  ASSERT_EQ(logo.size(), QSize(1024, 384));
  for (QPoint c : {QPoint(0, 0), QPoint(1023, 0), QPoint(0, 383), QPoint(1023, 383)})
    EXPECT_EQ(logo.pixelColor(c).alpha(), 0);
  int white = 0, gold = 0;
  // Every second pixel of the middle columns is sampled, 192 rows by 212 columns. The 100 hits
  // needed are about 0.25% of those 40,704 samples.
  for (int y = 0; y < 384; y += 2) {
    for (int x = 300; x < 724; x += 2) {
      const QColor c = logo.pixelColor(x, y);
      // Soft edges are left out, so only nearly solid pixels are judged by colour.
      if (c.alpha() < 250) continue;
      // White needs blue above 240 and gold below 120, so no pixel counts as both, even in rows
      // 161 to 191 where both are looked for.
      if (c.red() > 240 && c.green() > 240 && c.blue() > 240 && y < 192) ++white;
      if (c.red() > 220 && c.green() > 150 && c.green() < 220 && c.blue() < 120 && y > 160) ++gold;
    }
  }
  EXPECT_GT(white, 100);
  EXPECT_GT(gold, 100);

  // The backdrop: opaque all over.
  EXPECT_EQ(shots[1].value("name").toString(), "fundo_1080x1920.png");
  const QImage back = png_of(shots[1]);
  ASSERT_EQ(back.size(), QSize(1080, 1920));
  for (QPoint c : {QPoint(0, 0), QPoint(1079, 1919), QPoint(540, 960)}) EXPECT_EQ(back.pixelColor(c).alpha(), 255);

  // The screenshot: unnamed, its picture the size it says, and not one flat colour.
  EXPECT_FALSE(shots[2].contains("name"));
  const QImage shot = png_of(shots[2]);
  EXPECT_EQ(shot.width(), shots[2].value("width").toInt());
  EXPECT_EQ(shot.height(), shots[2].value("height").toInt());
  ASSERT_FALSE(shot.isNull());
  QSet<QRgb> colours;
  // A coarse grid is enough: a blank screen would give a single colour, well short of the eleven
  // needed.
  for (int y = 0; y < shot.height(); y += 16)
    for (int x = 0; x < shot.width(); x += 16) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 10);
}

// The same --app run without --preview must end with exit code 2 when it is given a command.
TEST(GalleryAppPreview, CommandsNeedThePreview) {
  ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first";
  QTemporaryDir dir;
  QProcess p;
  p.start(gallery_bin(), {"--app", "--data=" + dir.filePath("data"), R"(--cmd={"cmd":"menu"})"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 2);
}

}  // namespace

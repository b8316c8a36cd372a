// The gallery's wrappers scene, end to end: configuration given on the command
// line restyles the drawn parts, and the live preview lists their regions.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString gallery_bin() {
  return QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery");
}

// The code stays -1 unless the process finished, which matches neither the 0 nor the 2 that the
// tests expect.
struct GalleryRun {
  int code = -1;
  QString out;
  QString err;
};

GalleryRun gallery(const QStringList& args) {
  QProcess p;
  p.start(gallery_bin(), args);
  GalleryRun r;
  // This covers a program that could not start as well as one still running after two minutes. In
  // the second case the QProcess destructor kills it.
  if (!p.waitForFinished(120000)) return r;
  r.code = p.exitCode();
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

class GalleryWrappers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::exists(gallery_bin())) << "build zbk_gallery first"; }
  // The overrides are JSON inside JSON: the object is first turned into compact text, and that
  // text becomes the string value of one configuration key. The file is closed on return, before
  // the gallery is started with its path. A second call in the same test would replace it.
  QString config(const QJsonObject& overrides) {
    const QString path = dir.filePath("config.json");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    const QString text = QString::fromUtf8(QJsonDocument(overrides).toJson(QJsonDocument::Compact));
    f.write(QJsonDocument(QJsonObject{{"design.elements.overrides", text}}).toJson());
    return path;
  }
  // Reads one JSON object per line into a map from region id to rectangle. A file that cannot be
  // opened gives an empty map, and a repeated id keeps its last rectangle.
  QHash<QString, QRectF> regions(const QString& path) {
    QHash<QString, QRectF> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      // The newline that ends the last line leaves an empty piece after the split, which is not a
      // region.
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      const QJsonObject r = o.value("rect").toObject();
      out.insert(o.value("id").toString(), QRectF(r.value("x").toDouble(), r.value("y").toDouble(),
                                                  r.value("w").toDouble(), r.value("h").toDouble()));
    }
    return out;
  }
  QTemporaryDir dir;
};

// These ids look up regions as they stand. As override keys, the box and the circle take a "v2:"
// prefix, while the progress bar is given without one to reach the first layer.
const QString BOX = "gallery/GalleryScreen:0:box#0";
const QString CIRCLE = "gallery/GalleryScreen:0:circle#0";
const QString PROGRESS = "gallery/GalleryScreen:0:progress";

}  // namespace

TEST_F(GalleryWrappers, PreviewOverridesMoveHideAndRecolourParts) {
  const QString png = dir.filePath("w.png"), jsonl = dir.filePath("w.jsonl");
  // The x of 30 is an offset: the region expected below starts at 70, so the box began at 40. An
  // absolute 30 would still cover the point (50, 100) checked later.
  const QString cfg = config({{"v2:" + BOX, QJsonObject{{"x", 30}, {"background", "#e5484d"}}},
                              {"v2:" + CIRCLE, QJsonObject{{"hidden", true}}},
                              {PROGRESS, QJsonObject{{"y", 40}}}});
  const GalleryRun r =
      gallery({"--scene=wrappers", "--preview", "--config=" + cfg, "--out=" + png, "--regions=" + jsonl});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const auto regs = regions(jsonl);
  ASSERT_TRUE(regs.contains(BOX));
  EXPECT_EQ(regs.value(BOX), QRectF(70, 40, 200, 120));
  EXPECT_EQ(regs.value(CIRCLE), QRectF(280, 40, 120, 120));    // hidden, still listed
  EXPECT_EQ(regs.value(PROGRESS), QRectF(300, 287, 380, 36));  // the first layer went under the uniform look
  const QImage img(png);
  ASSERT_FALSE(img.isNull());
  // This is the middle of the moved box, which spans 70 to 270 across and 40 to 160 down. The next
  // point is the middle of the circle's region.
  EXPECT_EQ(img.pixelColor(170, 100).name(), "#e5484d");
  EXPECT_EQ(img.pixelColor(340, 100).name(), "#0e1428");  // no circle
  EXPECT_EQ(img.pixelColor(50, 100).name(), "#0e1428");   // the box moved away

  // Without overrides nothing is registered outside the preview, and all draws as given.
  const GalleryRun plain = gallery({"--scene=wrappers", "--out=" + png, "--regions=" + jsonl});
  ASSERT_EQ(plain.code, 0);
  EXPECT_TRUE(regions(jsonl).isEmpty());
  const QImage shown(png);
  EXPECT_EQ(shown.pixelColor(340, 100).name(), "#f6c445");
  // Without the offset the box spans 40 to 240, and its middle is at 140 instead of 170.
  EXPECT_EQ(shown.pixelColor(140, 100).name(), "#3d8bfd");
}

TEST_F(GalleryWrappers, ARefusedConfigurationExitsWithItsErrors) {
  const GalleryRun r =
      gallery({"--scene=wrappers", "--preview", "--config=" + config({{"v2:" + BOX, QJsonObject{{"opacity", 2}}}}),
               "--out=" + dir.filePath("x.png")});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(r.err.contains("invalid element measure")) << r.err.toStdString();
  // The directory is new for this test, so a missing file shows that the refusal came before any
  // picture was written.
  EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
}

TEST_F(GalleryWrappers, HelpAndTranslation) {
  const GalleryRun help = gallery({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* word :
       {"--config=", "--preview", "--param=", "--regions=", "--translate=", "--lang=", "wrappers", "z_order"}) {
    EXPECT_TRUE(help.out.contains(word)) << word;
  }
  // The rows go from Portuguese to other languages, from English back to Portuguese, and from
  // Portuguese to itself, which returns the text unchanged. The last row carries a name through a
  // translated phrase.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"A carregar", "en", "Loading\n"},
      {"A carregar", "fr", "Chargement\n"},
      {"A carregar", "pt", "A carregar\n"},
      {"Loading", "pt", "A carregar\n"},
      {"Presente para Ana", "en", "Gift for Ana\n"},
  };
  for (const auto& [text, lang, want] : cases) {
    const GalleryRun r = gallery({QStringLiteral("--translate=") + text, QStringLiteral("--lang=") + lang});
    EXPECT_EQ(r.code, 0);
    // The whole output is compared, final newline included, so one extra printed line would fail
    // the case.
    EXPECT_EQ(r.out, QString::fromUtf8(want)) << text << " " << lang;
  }
}

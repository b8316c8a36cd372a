// The gallery's dialogs, cards and pickers set every text in the packaged
// faces: each label and button resolves to the title, body, bold or emoji face,
// and a render with the system's font folders hidden from fontconfig is the
// same picture, pixel for pixel.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "support/run_gallery.h"

namespace {

using zbk::testing::gallery_bin;

const char* const SCENES[] = {"match_menu", "match_settings",    "dialog",      "match_results", "match_finish_offer",
                              "match_exit", "spectators_dialog", "player_info", "tutorial_card", "stake_picker"};

// Runs the gallery with `env` added to the environment; its exit code, -1 on a hang.
int gallery_with(const QStringList& args, const QHash<QString, QString>& env = {}) {
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (auto it = env.begin(); it != env.end(); ++it) e.insert(it.key(), it.value());
  p.setProcessEnvironment(e);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(gallery_bin(), args);
  if (!p.waitForFinished(120000)) return -1;
  return p.exitCode();
}

// The system's rendering rules (hinting, anti-aliasing) without any font folder.
QString write_fontless_config(const QTemporaryDir& dir) {
  const QString path = dir.filePath("fonts.conf");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                         "<fontconfig><include ignore_missing=\"yes\">/etc/fonts/conf.d</include>"
                         "<cachedir>%1</cachedir></fontconfig>\n")
              .arg(dir.filePath("cache"))
              .toUtf8());
  return path;
}

TEST(GalleryFonts, EveryLabelAndButtonOfTheDialogsUsesAPackagedFace) {
  const QSet<QString> packaged = {"Lilita One", "Baloo 2", "Noto Color Emoji"};
  QTemporaryDir dir;
  for (const char* scene : SCENES) {
    SCOPED_TRACE(scene);
    const QString keys = dir.filePath(QString("%1.jsonl").arg(scene));
    ASSERT_EQ(gallery_with({QString("--scene=%1").arg(scene), "--out=" + dir.filePath("x.png"), "--keys=" + keys}), 0);
    QFile f(keys);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int texts = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (!o.contains("font")) continue;
      texts += 1;
      EXPECT_TRUE(packaged.contains(o.value("font").toString()))
          << o.value("key").toString().toStdString() << " (" << o.value("kind").toString().toStdString()
          << ") is set in " << o.value("font").toString().toStdString();
    }
    EXPECT_GT(texts, 3);
  }
}

TEST(GalleryFonts, TheDialogsLookTheSameWithTheSystemsFontsHidden) {
  QTemporaryDir dir;
  const QString conf = write_fontless_config(dir);
  ASSERT_FALSE(conf.isEmpty());
  for (const char* scene : SCENES) {
    SCOPED_TRACE(scene);
    const QString plain = dir.filePath(QString("%1.png").arg(scene));
    const QString hidden = dir.filePath(QString("%1_hidden.png").arg(scene));
    ASSERT_EQ(gallery_with({QString("--scene=%1").arg(scene), "--viewport=720x1280", "--out=" + plain}), 0);
    ASSERT_EQ(gallery_with({QString("--scene=%1").arg(scene), "--viewport=720x1280", "--out=" + hidden},
                           {{"FONTCONFIG_FILE", conf}}),
              0);
    const QImage a(plain), b(hidden);
    ASSERT_EQ(a.size(), QSize(720, 1280));
    ASSERT_EQ(b.size(), a.size());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels that came from a system font";
  }
}

}  // namespace

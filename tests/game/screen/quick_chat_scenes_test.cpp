// The quick chat picker's gallery scene: no phrase's text reaches the lower
// edge of its button's face, at a phone's width and a large phone's.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QTemporaryDir>

#include "kit/premium.h"
#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

QRectF rect_of(const QJsonObject& line) {
  const QJsonObject r = line.value("rect").toObject();
  return QRectF(r.value("x").toDouble(), r.value("y").toDouble(), r.value("w").toDouble(), r.value("h").toDouble());
}

TEST(QuickChatGallery, NoPhraseTextComesWithinThreePixelsOfItsFacesLowerEdge) {
  QTemporaryDir dir;
  for (const char* viewport : {"720x1280", "1080x1920"}) {
    SCOPED_TRACE(viewport);
    const QString png = dir.filePath(QString("%1.png").arg(viewport));
    const QString keys = dir.filePath(QString("%1.jsonl").arg(viewport));
    ASSERT_EQ(run_gallery({"--scene=quick_chat_picker", "--at=1", QString("--viewport=%1").arg(viewport),
                           "--out=" + png, "--keys=" + keys}),
              0);
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    QFile f(keys);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QRectF button;
    int phrases = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
      const QJsonObject line = QJsonDocument::fromJson(raw).object();
      const QString kind = line.value("kind").toString();
      if (kind == "IconButton") button = rect_of(line);
      if (kind != "PhraseLabel") continue;
      // A phrase label is its button's only child, listed right after it.
      const QRectF label = rect_of(line);
      ASSERT_TRUE(button.contains(label));
      phrases += 1;
      // The luxury box's face ends 1 px and the lip above the button's bottom.
      const int face_bottom = static_cast<int>(button.bottom()) - 1 - zbk::ui::Premium::LIP;
      int text = 0;
      for (int y = face_bottom - 3; y < face_bottom; ++y)
        for (int x = static_cast<int>(label.left()); x < static_cast<int>(label.right()); ++x) {
          const QColor c = img.pixelColor(x, y);
          text += c.red() > 170 && c.green() > 170 && c.blue() > 170;  // the white letters
        }
      EXPECT_EQ(text, 0) << "the phrase at " << label.x() << "," << label.y();
    }
    EXPECT_GE(phrases, 10);
  }
}

}  // namespace

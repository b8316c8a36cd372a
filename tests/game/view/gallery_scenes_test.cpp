// The match view's gallery scenes, rendered by the gallery tool at chosen moments.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

// Pixels brighter than the black background.
int lit(const QImage& img, const QRect& area) {
  // The area must lie inside the image, because pixels are read without clipping. QRect's right
  // and bottom are the last column and row, hence the <= in both loops.
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += qGray(img.pixel(x, y)) > 24;
  }
  return n;
}

TEST(MatchViewGallery, ScenesRenderAtTheirMoments) {
  QTemporaryDir dir;
  struct Case {
    const char* scene;
    const char* at;  // "" for the default frames
    QSize size;
  };
  for (const Case& c : {Case{"skin_effects", "1.6", QSize(720, 480)}, Case{"fx_oneshot", "0.2", QSize(480, 480)},
                        Case{"fx_oneshot", "1.5", QSize(480, 480)}, Case{"pieces", "", QSize(480, 840)},
                        Case{"piece_states", "0.5", QSize(720, 200)}}) {
    // The moment is part of the name, so the two fx_oneshot runs do not overwrite each other and
    // both can be read again after the loop.
    const QString file = dir.filePath(QString("%1_%2.png").arg(c.scene, c.at));
    QStringList args{QString("--scene=%1").arg(c.scene), "--out=" + file};
    // The option is left out for an empty moment, so the "pieces" scene also covers the tool's
    // default frames.
    if (*c.at) args << QString("--at=%1").arg(c.at);
    // Asserted, not expected: without a picture the checks after it would have nothing to read.
    ASSERT_EQ(run_gallery(args), 0) << c.scene << " " << c.at;
    const QImage img(file);
    ASSERT_EQ(img.size(), c.size) << c.scene;
  }
  const QImage early(dir.filePath("fx_oneshot_0.2.png")), late(dir.filePath("fx_oneshot_1.5.png"));
  EXPECT_GT(lit(early, early.rect()), 2000);
  EXPECT_EQ(lit(late, late.rect()), 0);  // every effect has freed itself
  // The unknown type's cell (column 5, row 0) holds nothing but its caption.
  const QImage fx(dir.filePath("skin_effects_1.6.png"));
  // Cells are 120 wide, so column 5 starts at x 600; starting at y 24 keeps the caption out of the
  // count. The same area in column 0 must be lit, which shows that the effects were drawn at all.
  EXPECT_EQ(lit(fx, QRect(600, 24, 120, 96)), 0);
  EXPECT_GT(lit(fx, QRect(0, 24, 120, 96)), 200);
}

// The share of `area` within a small distance of `c`.
double share_of(const QImage& img, const QRect& area, const QColor& c) {
  // Clipping lets a control reach past the picture. If nothing is left the share is 0, which also
  // avoids a division by zero.
  const QRect r = area.intersected(img.rect());
  int near = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      // The three channel differences are added up: 7 off in each gives 21 and counts, 8 off in
      // each gives 24 and does not.
      near += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 24;
    }
  return r.isEmpty() ? 0.0 : static_cast<double>(near) / (r.width() * r.height());
}

// The rectangle of the first control of `kind` in a --keys file.
QRect keyed(const QString& file, const QString& kind) {
  // Each line is a JSON object of its own. A line that does not parse becomes an empty object and
  // is skipped, and an unreadable file or an absent kind gives an empty rectangle.
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  while (!f.atEnd()) {
    const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
    if (o.value("kind").toString() != kind) continue;
    const QJsonObject r = o.value("rect").toObject();
    return QRectF(r.value("x").toDouble(), r.value("y").toDouble(), r.value("w").toDouble(), r.value("h").toDouble())
        .toRect();
  }
  return {};
}

TEST(MatchViewGallery, ServedSkinsShowInTheBoardAndTheDiceTray) {
  QTemporaryDir dir;
  for (const char* viewport : {"720x1280", "1280x720"}) {
    SCOPED_TRACE(viewport);
    const QString png = dir.filePath(QString("skins_%1.png").arg(viewport));
    const QString keys = dir.filePath(QString("skins_%1.jsonl").arg(viewport));
    // One run writes both the picture and the control rectangles, so the areas measured below
    // match this very layout in either orientation.
    ASSERT_EQ(run_gallery({"--scene=match_skins", "--at=3", QString("--viewport=%1").arg(viewport), "--out=" + png,
                           "--keys=" + keys}),
              0);
    const QImage img(png);
    const QRect board = keyed(keys, "BoardView"), tray = keyed(keys, "DiceTray");
    // An empty rectangle would give a share of 0 and look like a skin that was not drawn, so it is
    // ruled out first.
    ASSERT_FALSE(board.isEmpty());
    ASSERT_FALSE(tray.isEmpty());
    EXPECT_GE(share_of(img, board, QColor(0x2e, 0x8b, 0x57)), 0.05) << "the served board picture";
    EXPECT_GT(share_of(img, board, QColor(0xff, 0x00, 0xff)), 0.002) << "the served piece pictures";
    EXPECT_GT(share_of(img, tray, QColor(0x00, 0xbf, 0xff)), 0.05) << "the served die faces";
  }
}

// Both a word and a negative number must end the tool with exit code 2.
TEST(MatchViewGallery, AtRefusesNonsense) {
  QTemporaryDir dir;
  EXPECT_EQ(run_gallery({"--scene=pieces", "--at=soon", "--out=" + dir.filePath("x.png")}), 2);
  EXPECT_EQ(run_gallery({"--scene=pieces", "--at=-1", "--out=" + dir.filePath("x.png")}), 2);
}

}  // namespace

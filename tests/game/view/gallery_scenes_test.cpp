// The match view's gallery scenes, rendered by the gallery tool at chosen moments.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

// Pixels brighter than the black background.
int lit(const QImage& img, const QRect& area) {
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
    const QString file = dir.filePath(QString("%1_%2.png").arg(c.scene, c.at));
    QStringList args{QString("--scene=%1").arg(c.scene), "--out=" + file};
    if (*c.at) args << QString("--at=%1").arg(c.at);
    ASSERT_EQ(run_gallery(args), 0) << c.scene << " " << c.at;
    const QImage img(file);
    ASSERT_EQ(img.size(), c.size) << c.scene;
  }
  const QImage early(dir.filePath("fx_oneshot_0.2.png")), late(dir.filePath("fx_oneshot_1.5.png"));
  EXPECT_GT(lit(early, early.rect()), 2000);
  EXPECT_EQ(lit(late, late.rect()), 0);  // every effect has freed itself
  // The unknown type's cell (column 5, row 0) holds nothing but its caption.
  const QImage fx(dir.filePath("skin_effects_1.6.png"));
  EXPECT_EQ(lit(fx, QRect(600, 24, 120, 96)), 0);
  EXPECT_GT(lit(fx, QRect(0, 24, 120, 96)), 200);
}

TEST(MatchViewGallery, AtRefusesNonsense) {
  QTemporaryDir dir;
  EXPECT_EQ(run_gallery({"--scene=pieces", "--at=soon", "--out=" + dir.filePath("x.png")}), 2);
  EXPECT_EQ(run_gallery({"--scene=pieces", "--at=-1", "--out=" + dir.filePath("x.png")}), 2);
}

}  // namespace

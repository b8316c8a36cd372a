// The gallery scenes of the top bar's dialogs, rendered by the gallery tool.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

TEST(MatchMenuGallery, EachDialogSceneRendersAFramedPanel) {
  QTemporaryDir dir;
  for (const char* scene : {"match_menu", "match_settings", "match_scoreboard", "match_prize"}) {
    SCOPED_TRACE(scene);
    const QString file = dir.filePath(QString("%1.png").arg(scene));
    ASSERT_EQ(run_gallery({QString("--scene=%1").arg(scene), "--out=" + file}), 0);
    const QImage img(file);
    ASSERT_EQ(img.size(), QSize(720, 1280));
    // The frame's gold border crosses the middle row at the panel's left edge
    // (650 px wide, centred): a dialog is on show, not only the table.
    int gold = 0;
    for (int x = 25; x < 55; ++x) {
      const QColor c = img.pixelColor(x, 640);
      gold += c.red() > 200 && c.green() > 180 && c.blue() < 140;
    }
    EXPECT_GT(gold, 0);
  }
}

}  // namespace

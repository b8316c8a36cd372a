// The tutorial's gallery scenes from their first frames: the lesson's own card,
// measured by its own lines and placed on the screen, and no card of another
// lesson in the roll step.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>
#include <QTemporaryDir>
#include <vector>

#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

const QString GUIDE = QStringLiteral("/TutorialGuide:tutorial_guide/");

struct Control {
  QString key;
  QString kind;
  QRectF rect;
};

std::vector<Control> keys_at(const QTemporaryDir& dir, const QString& scene, const QString& at) {
  const QString keys = dir.filePath(scene + at + ".jsonl");
  EXPECT_EQ(run_gallery({"--scene=" + scene, "--at=" + at, "--out=" + dir.filePath("x.png"), "--keys=" + keys}), 0);
  std::vector<Control> out;
  QFile f(keys);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.isEmpty()) continue;
    const QJsonObject r = o.value("rect").toObject();
    out.push_back(
        {o.value("key").toString(), o.value("kind").toString(),
         QRectF(r.value("x").toDouble(), r.value("y").toDouble(), r.value("w").toDouble(), r.value("h").toDouble())});
  }
  return out;
}

// The guide's panels that hold a button: its cards (the hint holds only its text).
std::vector<Control> cards(const std::vector<Control>& all) {
  std::vector<Control> out;
  for (const Control& c : all) {
    const qsizetype at = c.key.indexOf(GUIDE);
    if (c.kind != "PanelContainer" || at < 0 || c.key.mid(at + GUIDE.size()).contains('/')) continue;
    for (const Control& d : all)
      if (d.key.startsWith(c.key + "/") && d.kind == "IconButton") {
        out.push_back(c);
        break;
      }
  }
  return out;
}

// The card's column, whose height the card wraps with its 18 px margins.
QRectF column_of(const std::vector<Control>& all, const Control& card) {
  for (const Control& d : all)
    if (d.key == card.key + "/VBoxContainer:0") return d.rect;
  return QRectF();
}

TEST(TutorialGallery, TheLessonsOwnCardIsMeasuredAndPlacedFromItsFirstFrames) {
  QTemporaryDir dir;
  const std::vector<Control> settled = keys_at(dir, "tutorial_card", "2");
  const std::vector<Control> late = cards(settled);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_DOUBLE_EQ(late[0].rect.width(), 640);
  for (const char* at : {"0.02", "0.05"}) {
    SCOPED_TRACE(at);
    const std::vector<Control> all = keys_at(dir, "tutorial_card", at);
    const std::vector<Control> early = cards(all);
    ASSERT_EQ(early.size(), 1u);
    const QRectF r = early[0].rect;
    // The same card as at 2 s, only still growing in: the same shape at a scale of 0.9 to 1.
    const double k = r.width() / late[0].rect.width();
    EXPECT_GE(k, 0.9 - 1e-6);
    EXPECT_LE(k, 1.0 + 1e-6);
    EXPECT_NEAR(r.height(), late[0].rect.height() * k, 0.5);
    // No taller than its content: the column and the two margins of 18 px.
    const QRectF col = column_of(all, early[0]);
    EXPECT_LE(r.height(), col.height() + 36 * k + 1);
    // Wholly on the screen.
    EXPECT_TRUE(QRectF(0, 0, 720, 1280).contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  }
}

TEST(TutorialGallery, TheRollStepShowsNoCard) {
  QTemporaryDir dir;
  for (const char* at : {"0.02", "0.05", "2"}) {
    SCOPED_TRACE(at);
    const std::vector<Control> all = keys_at(dir, "tutorial_roll_step", at);
    EXPECT_TRUE(cards(all).empty());
    // The hint is up and placed clear of the screen's edges.
    bool hint = false;
    for (const Control& c : all)
      if (c.kind == "PanelContainer" && c.key.contains(GUIDE)) {
        hint = true;
        EXPECT_TRUE(QRectF(0, 0, 720, 1280).contains(c.rect));
      }
    EXPECT_TRUE(hint);
  }
}

}  // namespace

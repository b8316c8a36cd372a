// The gallery's match_layout scene: the rectangles --dump-layout writes for a
// range of screens, against the placement worked out from its formulas here.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRectF>
#include <QTemporaryDir>
#include <algorithm>

#include "game/screen/player_card.h"
#include "support/run_gallery.h"

namespace {

using zbk::testing::run_gallery;

// The defaults change nothing: the width is in percent of the bar's own width, the shift in
// percent of the screen's width, the scale a plain factor.
struct Tuning {
  double bar_width = 100, bar_x = 0, board_scale = 1;
};

// What a dump should hold: `rects` by the dump's own keys, `opponents` by seat number 1 to 3.
struct Expected {
  QString profile;
  QMap<QString, QRectF> rects;
  QMap<int, QRectF> opponents;
};

// Margins 12 (portrait) and 16 (landscape), no safe area, roll button hidden.
Expected placement(double w, double h, const Tuning& t = {}) {
  Expected e;
  // A nearly square screen still counts as portrait: 1000x1050 is not wide, as 1000 is below
  // 1102.5, yet its ratio of 1.05 makes it a TABLET.
  const bool wide = w > 1.05 * h;
  const double r_hw = h / w;
  e.profile = wide || r_hw < 1.45 ? "TABLET"
              : r_hw < 1.9        ? "PHONE_SMALL"
              : r_hw < 2.15       ? "PHONE_NORMAL"
                                  : "PHONE_LARGE";
  // Width changes keep the bar's centre, then the shift is added. On 1080 px a bar of 1056 at x 12
  // with width 50 and shift 10 becomes 528 wide at 12 + 264 + 108 = 384.
  const auto bar = [&](double x, double y, double bw, double bh) {
    const double nw = bw * t.bar_width / 100;
    return QRectF(x - (nw - bw) / 2 + t.bar_x / 100 * w, y, nw, bh);
  };
  // Scales about the board's centre: 1.1 on a side of 1080 gives 1188, starting 54 px further left
  // and up.
  const auto board = [&](double x, double y, double side) {
    const double k = std::clamp(t.board_scale, 0.7, 1.15);
    return QRectF(x + side * (1 - k) / 2, y + side * (1 - k) / 2, side * k, side * k);
  };
  if (!wide) {
    const double m = 12, top = 58, bt = (h - w) / 2;
    // 1080x2340 gives 240, cut to 54, so an opponent's card is at most 198 high; 1000x1050 gives
    // -62.5, raised to 28, and its card ends at the 120 minimum.
    const double limit = std::clamp((h - w - 300) / 4, 28.0, 54.0);
    const double cw = std::clamp((w - 2 * m) * 0.29, 150.0, 220.0);
    const double ch = std::min(2 * limit + 90, std::max(120.0, bt - top - 76));
    const double hud = bt + w + 12;
    // The lower bound is applied last, so the height stays at 220 even where the room left is
    // negative, as on 1000x1050.
    const double hh = std::max(220.0, std::min(300.0, h - m - hud - 66));
    const double mx = m + cw + 12, mw = std::max(120.0, w - 2 * mx);
    double by = bt - 12 - ch - 66;
    // With too little room above the board the banner moves onto its middle, 27 being half its
    // height. On 1000x1050 the first place is -173, so it goes to 25 + 500 - 27 = 498.
    if (by < top + 76) by = bt + w / 2 - 27;
    e.rects = {{"TOP_BAR", bar(m, top, w - 2 * m, 64)},
               {"BOARD", board(0, bt, w)},
               {"STATUS_LABEL", {m, hud + hh + 12, w - 2 * m, 44}},
               {"MY_CARD", {m, hud, cw, hh - 44}},
               {"AUTO_CHECK", {m, hud + hh - 44, cw, 44}},
               {"DICE_CONTAINER", {mx, hud, mw, hh - 66}},
               {"ROLL_BUTTON", {mx, hud + hh - 60, mw, 60}},
               {"BANNER", {m, by, w - 2 * m, 54}}};
    e.opponents = {
        {1, {m, bt - 12 - ch, cw, ch}}, {2, {w - m - cw, bt - 12 - ch, cw, ch}}, {3, {w - m - cw, hud, cw, ch}}};
    return e;
  }
  const double m = 16;
  const double side = std::clamp(std::min(h - 90 - m, 0.6 * w), 300.0, 2000.0);
  // Centres the board in the left 60% of the width. On 1920x1080 the side is 974 and x is 16 +
  // (1152 - 974) / 2 = 105.
  const QRectF b = board(m + std::max(0.0, (0.6 * w - side) / 2), 90, side);
  const double x0 = b.right() + 28, cw = w - x0 - m, card_w = std::min(cw, 640.0);
  const double hh = std::clamp(0.3 * h, 220.0, 320.0), ht = h - m - hh;
  // The hidden roll button has width -10, which cancels one of the two gaps, so the dice container
  // reaches the column's right edge: 797 - 199.25 + 10 - 20 = 587.75 on 1920x1080.
  const double own_w = std::clamp(cw * 0.25, 150.0, 240.0), bw = -10, bh = std::min(130.0, hh - 30);
  // The own card's avatar, as the card draws it, sets the others' heights.
  zbk::PlayerCardShape own;
  own.w = own_w;
  own.h = hh - 44;
  own.vertical = true;
  own.own_with_chat = true;
  own.chat_btn_px = 56;
  // The radius comes from the card's own geometry functions, not from a formula here; 96 is the
  // least height.
  const double ch = std::max(96.0, 2 * zbk::player_card_geometry::avatar_radius(own) + 8);
  e.rects = {{"TOP_BAR", bar(m, 14, w - 2 * m, 64)},
             {"BOARD", b},
             {"STATUS_LABEL", {x0, ht - 56, cw, 48}},
             {"MY_CARD", {x0, ht, own_w, hh - 44}},
             {"AUTO_CHECK", {x0, ht + hh - 44, own_w, 44}},
             {"DICE_CONTAINER", {x0 + own_w + 10, ht, cw - own_w - bw - 20, hh - 6}},
             {"ROLL_BUTTON", {x0 + cw - bw, ht + (hh - bh) / 2, bw, bh}},
             {"BANNER", {b.x(), b.y() + b.height() / 2 - 50, b.width(), 100}}};
  for (int rel = 1; rel <= 3; ++rel) e.opponents.insert(rel, {x0, 90 + (rel - 1) * (ch + 12), card_w, ch});
  return e;
}

QRectF rect_of(const QJsonValue& v) {
  // A missing key or an array of another length gives an empty rectangle, which then fails the
  // comparison instead of reading past the array.
  const QJsonArray a = v.toArray();
  return a.size() == 4 ? QRectF(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()) : QRectF();
}

void expect_within_a_pixel(const QRectF& got, const QRectF& want, const QString& what) {
  EXPECT_NEAR(got.x(), want.x(), 1) << what.toStdString();
  EXPECT_NEAR(got.y(), want.y(), 1) << what.toStdString();
  EXPECT_NEAR(got.width(), want.width(), 1) << what.toStdString();
  EXPECT_NEAR(got.height(), want.height(), 1) << what.toStdString();
}

void check_dump(const QString& file, double w, double h, const Tuning& t = {}) {
  QFile f(file);
  // A failed ASSERT leaves only this helper; the calling test goes on to its next size.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  const QJsonObject dump = QJsonDocument::fromJson(f.readAll()).object();
  const Expected e = placement(w, h, t);
  const QString at = QStringLiteral("%1x%2 ").arg(w).arg(h);
  EXPECT_EQ(dump.value("profile").toString(), e.profile) << at.toStdString();
  EXPECT_EQ(dump.value("viewport").toArray(), (QJsonArray{w, h}));
  for (auto it = e.rects.begin(); it != e.rects.end(); ++it)
    expect_within_a_pixel(rect_of(dump.value(it.key())), it.value(), at + it.key());
  const QJsonObject opponents = dump.value("OPPONENT_CARDS").toObject();
  // The loop below looks up only the expected seats, so an extra one would show up here alone.
  EXPECT_EQ(opponents.size(), 3) << at.toStdString();
  for (auto it = e.opponents.begin(); it != e.opponents.end(); ++it)
    expect_within_a_pixel(rect_of(opponents.value(QString::number(it.key()))), it.value(),
                          at + "seat " + QString::number(it.key()));
}

TEST(MatchLayoutGallery, TheDumpedRectanglesFollowThePlacementAtEverySize) {
  QTemporaryDir dir;
  // In order: PHONE_LARGE (ratio 2.17), PHONE_SMALL (1.78), PHONE_NORMAL (2.0), a portrait TABLET
  // and a wide one.
  const QList<QSize> sizes{{1080, 2340}, {1080, 1920}, {1000, 2000}, {1000, 1050}, {1920, 1080}};
  for (const QSize& s : sizes) {
    const QString tag = QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    const QString json = dir.filePath(tag + ".json");
    const QString png = dir.filePath(tag + ".png");
    QString output;
    ASSERT_EQ(
        run_gallery({"--scene=match_layout", "--viewport=" + tag, "--dump-layout=" + json, "--out=" + png}, &output), 0)
        << output.toStdString();
    check_dump(json, s.width(), s.height());
  }
}

TEST(MatchLayoutGallery, AConfigurationFileTunesTheDumpedPlaces) {
  QTemporaryDir dir;
  const QString cfg = dir.filePath("layout.json");
  QFile f(cfg);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"layout.PHONE_LARGE.TOP_BAR.width": 50, "layout.PHONE_LARGE.TOP_BAR.x": 10,
              "layout.PHONE_LARGE.BOARD.scale": 1.1})");
  // The gallery opens this path itself, so the text must be flushed to disk before it runs.
  f.close();
  const QString json = dir.filePath("l.json");
  QString output;
  // The viewport has to match the keys: 2340 / 1080 is 2.17, above 2.15, which selects
  // PHONE_LARGE. Under another profile the expected changes would not apply.
  ASSERT_EQ(run_gallery({"--scene=match_layout", "--viewport=1080x2340", "--config=" + cfg, "--dump-layout=" + json,
                         "--out=" + dir.filePath("l.png")},
                        &output),
            0)
      << output.toStdString();
  Tuning t;
  t.bar_width = 50;
  t.bar_x = 10;
  t.board_scale = 1.1;
  check_dump(json, 1080, 2340, t);
}

TEST(MatchLayoutGallery, ADumpWantsAMatchScreen) {
  QTemporaryDir dir;
  QString output;
  // Three things make up the refusal: a failing exit code, a message that says why, and no layout
  // file left behind.
  EXPECT_NE(
      run_gallery({"--scene=dice_faces", "--dump-layout=" + dir.filePath("a.json"), "--out=" + dir.filePath("a.png")},
                  &output),
      0);
  EXPECT_TRUE(output.contains("--dump-layout wants a scene with a match screen")) << output.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("a.json")));
}

}  // namespace

// The seat cards' gallery scenes, rendered by the gallery tool: the crowns,
// the water and the unread badge land where the card's geometry puts them.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "game/screen/player_card.h"
#include "support/run_gallery.h"

namespace zbk {
namespace {

using zbk::testing::run_gallery;

QImage render(const QTemporaryDir& dir, const QString& scene) {
  const QString file = dir.filePath(scene + ".png");
  EXPECT_EQ(run_gallery({"--scene=" + scene, "--out=" + file}), 0) << scene.toStdString();
  return QImage(file);
}

QPointF card_origin(int i) {
  return QPointF(20 + 245 * (i % 4), 20 + 370 * (i / 4));
}

PlayerCardShape portrait(bool own) {
  PlayerCardShape s;
  s.w = 220;
  s.h = 320;
  s.vertical = true;
  s.own_with_chat = own;
  return s;
}

TEST(SeatCardGallery, PortraitCardsShowCrownsWaterAndBadge) {
  QTemporaryDir dir;
  const QImage img = render(dir, "seat_cards");
  ASSERT_EQ(img.size(), QSize(1000, 760));
  namespace geo = player_card_geometry;
  const PlayerCardShape s = portrait(false);
  const double rr = geo::avatar_radius(s) * s.rank_scale;
  const char* medals[] = {"#ffd54a", "#cfd8dc", "#d7a26c", "#90a4ae"};
  for (int i = 0; i < 4; ++i) {
    const QPointF probe = card_origin(i) + geo::crown_center(s) + QPointF(-0.75 * rr, 0.4 * rr);
    const QColor px = img.pixelColor(probe.toPoint()), want(medals[i]);
    EXPECT_NEAR(px.red(), want.red(), 3) << "rank " << i + 1;
    EXPECT_NEAR(px.green(), want.green(), 3) << "rank " << i + 1;
    EXPECT_NEAR(px.blue(), want.blue(), 3) << "rank " << i + 1;
  }
  // Under the surface, off the bubbles' columns; card 6 holds the dry avatar.
  const QPointF in_water = geo::avatar_center(s) + QPointF(0.15, 0.8) * geo::avatar_radius(s);
  const auto at = [&](int i) { return img.pixelColor((card_origin(i) + in_water).toPoint()); };
  const QColor dry = at(6), red = at(4), blue = at(5);
  EXPECT_GT((red.red() - dry.red()) - (red.blue() - dry.blue()), 10);
  EXPECT_GT((blue.blue() - dry.blue()) - (blue.red() - dry.red()), 60);
  EXPECT_EQ(at(6), at(3));  // an idle card with a timer set shows no water either
  // The own card's "9+" sits on a red disc at the phrase button's corner.
  const QRectF phrase = geo::chat_button_rect(portrait(true), "phrase");
  const QColor badge = img.pixelColor((card_origin(7) + QPointF(phrase.right() - 4, phrase.top() + 11)).toPoint());
  EXPECT_GT(badge.red() - badge.blue(), 100);
}

TEST(SeatCardGallery, LandscapeCardsRender) {
  QTemporaryDir dir;
  const QImage img = render(dir, "seat_cards_horizontal");
  ASSERT_EQ(img.size(), QSize(1000, 300));
  // The robot's three pool dice stand right of its avatar, on the status line.
  int light = 0;
  for (int x = 140; x < 280; ++x) light += qGray(img.pixel(x, 237)) > 200;
  EXPECT_GT(light, 40);
}

}  // namespace
}  // namespace zbk

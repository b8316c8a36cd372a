// The piece view: its motions on a stepped clock, freeing mid-motion, touch
// bounds, the skin's image variant and foot, the laps badge and the redraw
// budget of a resting piece.
#include "game/view/piece_view.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "runtime/canvas_command.h"
#include "runtime/scene_tree.h"
#include "services/builtin_skins.h"
#include "services/cosmetics_manager.h"

namespace zbk {
namespace {

QImage filled(int w, int h, const QColor& c) {
  QImage img(w, h, QImage::Format_RGBA8888);
  img.fill(c);
  return img;
}

// Skins of the test's own next to the built-in ones.
class TestCosmetics : public CosmeticsManager {
 public:
  // Looks in the test's hash first and then among the manager's own records, which is why
  // "classic" works without being inserted.
  const skins::PieceSkin& piece_record(const QString& id, bool need_owned) override {
    const auto it = skins.constFind(id);
    return it != skins.constEnd() ? it.value() : CosmeticsManager::piece_record(id, need_owned);
  }
  QHash<QString, skins::PieceSkin> skins;
};

// An image skin in a colouring mode, its pictures given by the test.
skins::PieceSkin image_skin(const QString& mode, const QImage& tex = QImage()) {
  skins::PieceSkin p;
  p.style = "remote";
  p.id = "image";
  p.tint_mode = mode;
  // Without a picture the reference stays empty too, so the record looks like one that never named
  // an image.
  p.tex.ref = tex.isNull() ? QString() : QStringLiteral("tex");
  p.tex.image = tex;
  return p;
}

class PieceViewTest : public ::testing::Test {
 protected:
  // The manager is installed before any piece is made, since a piece names its skin only by id.
  void SetUp() override {
    CosmeticsManager::set_instance(&cosmetics);
    tree.set_viewport_size(QSizeF(600, 600));
  }
  void TearDown() override { CosmeticsManager::set_instance(nullptr); }
  // The tree owns the piece. Passing false to set_rest puts it at (100, 100) at once, so every
  // test starts from a still piece at a known place.
  PieceView* piece(const QString& skin = "classic", double radius = 20) {
    auto* p = tree.root()->add_child(std::make_unique<PieceView>(std::make_shared<ViewRandom>(5)));
    p->set_meta("player_skin", skin);
    p->set_radius(radius);
    p->set_rest(QPointF(100, 100), false);
    return p;
  }
  void frame() { tree.step(1.0 / 60.0); }
  void run(double s) {
    // Rounds to whole frames, so run(0.35) is 21 steps.
    for (int i = 0, n = static_cast<int>(std::lround(s * 60)); i < n; ++i) frame();
  }
  TestCosmetics cosmetics;
  rt::SceneTree tree;
};

// The skin's effect fires on LAND, so three path points must give three signals, numbered from 0
// in order, and three bursts.
TEST_F(PieceViewTest, HopAlongLandsOnEachPointAndBursts) {
  skins::PieceSkin landing;
  landing.id = "landing";
  landing.effects = QJsonArray{QJsonObject{{"type", "GLOW"}, {"trigger", "LAND"}, {"params", QJsonObject{}}}};
  cosmetics.skins.insert("landing", landing);
  PieceView* p = piece("landing");
  frame();  // the effect layers are made
  ASSERT_NE(p->effects_behind(), nullptr);
  QList<int> landed;
  QObject::connect(p, &PieceView::hop_landed, [&](int i) { landed << i; });
  const std::vector<QPointF> path{{120, 100}, {140, 100}, {160, 110}};
  p->start(p->hop_along(path, 0.2));
  bool raised = false;
  for (int i = 0; i < 60; ++i) {
    frame();
    // The raised depth lasts only while the piece is moving, so it is sampled every frame and
    // remembered.
    raised = raised || p->z_index() >= 200;
  }
  EXPECT_EQ(landed, QList<int>({0, 1, 2}));
  EXPECT_EQ(p->effects_behind()->burst_count(), 3);
  EXPECT_TRUE(raised);
  EXPECT_EQ(p->squash(), 0.0);
  EXPECT_EQ(p->hop(), 0.0);
  EXPECT_EQ(p->rest_pos(), QPointF(160, 110));
  EXPECT_EQ(p->position(), QPointF(160, 110));
  // At rest the depth follows the y coordinate, by integer division: 110 / 4 is 27, so pieces
  // lower on the screen are drawn later.
  EXPECT_EQ(p->z_index(), 110 / 4);
}

// The piece starts with a squash of 1.4. After one frame it must lie between 1.2 and 1.4, so the
// hop fades the squash it finds and does not reset it first.
TEST_F(PieceViewTest, HopStartedSquashedFadesFromThatSquash) {
  PieceView* p = piece();
  p->set_squash(1.4);
  p->start(p->hop_along(std::vector<QPointF>{QPointF(130, 100)}, 0.5));
  frame();
  EXPECT_LT(p->squash(), 1.4);
  EXPECT_GT(p->squash(), 1.2);
  // The half-second hop is over by now, so what remains comes from the landing and is at most 1.0.
  run(0.6);
  EXPECT_GT(p->squash(), 0.0);  // the landing's own squash, fading
  EXPECT_LE(p->squash(), 1.0);
}

// hop() is not in pixels: at radius 20 one unit is 28 pixels, so a flight 60 high peaks at about
// 2.143. Seventy frames cover the one-second flight, and frame 30 falls on its middle, where the
// peak is sampled.
TEST_F(PieceViewTest, FlightPeaksAtItsHeightOverTheHopScale) {
  PieceView* p = piece("classic", 20);
  p->start(p->fly_to(QPointF(300, 100), 1.0, 60));
  double peak = 0;
  for (int i = 0; i < 70; ++i) {
    frame();
    peak = std::max(peak, p->hop());
  }
  EXPECT_NEAR(peak, 60.0 / 28.0, 1e-3);
  EXPECT_EQ(p->hop(), 0.0);
  EXPECT_EQ(p->rest_pos(), QPointF(300, 100));
}

TEST_F(PieceViewTest, ShakeReturnsAndSmallRestMovesJump) {
  PieceView* p = piece();
  p->start(p->shake(10, 0.3));
  frame();
  // Proves that the shake moved the piece; otherwise the check for its return would pass without
  // any motion.
  EXPECT_NE(p->position(), QPointF(100, 100));
  run(0.35);
  EXPECT_EQ(p->position(), QPointF(100, 100));

  // A move of 0.4 pixels is applied at once. The next one, of almost 40, changes rest_pos()
  // immediately while position() catches up over the following frames.
  p->set_rest(QPointF(100.4, 100));
  EXPECT_EQ(p->position(), QPointF(100.4, 100));
  p->set_rest(QPointF(140, 100));
  EXPECT_EQ(p->rest_pos(), QPointF(140, 100));
  EXPECT_EQ(p->position(), QPointF(100.4, 100));  // settles over time
  run(0.5);
  EXPECT_EQ(p->position(), QPointF(140, 100));
}

// Awaits a piece's hop from a coroutine of its own.
class Caller : public rt::Node {
 public:
  bool resumed = false;
  // The points are moved into the hop, which then owns them while it is suspended. The flag is set
  // only if the awaited hop comes to its end.
  rt::Task<> go(PieceView* p) {
    std::vector<QPointF> path;
    path.emplace_back(150, 100);
    path.emplace_back(200, 100);
    co_await p->hop_along(std::move(path), 0.3);
    resumed = true;
  }
};

// Covers both owners of a running hop: one is started by the piece itself, the other is awaited by
// a separate node that outlives the piece.
TEST_F(PieceViewTest, FreedMidHopNeverResumesItsAwaiter) {
  PieceView* own = piece();
  own->start(own->hop_along(std::vector<QPointF>{QPointF(150, 100), QPointF(200, 100)}, 0.3));
  PieceView* awaited = piece();
  auto* caller = tree.root()->add_child(std::make_unique<Caller>());
  caller->start(caller->go(awaited));
  // Stops at 0.2 s, while both hops are still under way, so the pieces are freed with their
  // coroutines suspended.
  run(0.2);
  own->queue_free();
  awaited->queue_free();
  run(1.0);
  EXPECT_FALSE(caller->resumed);
  caller->queue_free();  // its suspended chain is destroyed, never resumed
  run(0.1);
  EXPECT_EQ(tree.root()->child_count(), 0);
}

TEST_F(PieceViewTest, SelectedTouchBoundsFollowTheCameraScale) {
  PieceView* p = piece("classic", 20);
  p->set_selected(true);
  p->set_meta("camera_selected_scale", 1.15);
  // The selected size 1.06 and the camera's 1.15 multiply to 1.219. The width is 2.4 * 20 * 1.219
  // = 58.512, plus 2 pixels on each side, 62.512. The lift of 5 pixels and the margin are applied
  // after the scaling and do not grow with it.
  const double r = 20, g = 1.06 * 1.15;
  const QRectF expected =
      QRectF(-1.2 * r * g, -1.9 * r * g, 2.4 * r * g, 3 * r * g).translated(0, -0.25 * r).adjusted(-2, -2, 2, 2);
  const QRectF got = p->touch_bounds();
  EXPECT_NEAR(got.x(), expected.x(), 1e-9);
  EXPECT_NEAR(got.y(), expected.y(), 1e-9);
  EXPECT_NEAR(got.width(), expected.width(), 1e-9);
  EXPECT_NEAR(got.height(), expected.height(), 1e-9);
}

TEST_F(PieceViewTest, SheetTakesTheNearestVariant) {
  skins::PieceSkin sheet = image_skin("SHEET");
  for (size_t i = 0; i < 4; ++i) {
    sheet.colors[i].ref = QString("variant%1").arg(i);
    sheet.colors[i].image = filled(8, 8, BuiltinSkins::color_of(int(i)));
  }
  const PieceSkin skin = PieceSkin::from_record(sheet);
  // The asked colours need not equal a variant's colour: the closest one wins. Comparing cache
  // keys shows that the stored picture itself is returned.
  EXPECT_EQ(skin.image_for(QColor(0x26, 0x80, 0xd9)).cacheKey(), skin.colors[1].cacheKey());
  EXPECT_EQ(skin.image_for(QColor(0xe0, 0x40, 0x30)).cacheKey(), skin.colors[0].cacheKey());
  // Without its variants an image skin draws as the classic pawn.
  const PieceSkin bare = PieceSkin::from_record(image_skin("SHEET"));
  EXPECT_TRUE(bare.image_for(QColor(0x26, 0x80, 0xd9)).isNull());
}

// An empty list stands for no badge, since the badge is the text these tests look for.
QStringList texts(const rt::CanvasItem& item) {
  QStringList out;
  for (const rt::CanvasCommand& c : item.recorded().commands()) {
    if (const auto* t = std::get_if<rt::cmd::Text>(&c.params)) out << t->text;
  }
  return out;
}

TEST_F(PieceViewTest, LapsBadgeOnlyOnPiecesAboveFourPixels) {
  PieceView* big = piece("classic", 20);
  big->set_laps(3);
  // A radius of exactly 4 gets no badge even with laps set, so the limit itself is excluded.
  PieceView* tiny = piece("classic", 4);
  tiny->set_laps(3);
  PieceView* none = piece("classic", 20);
  frame();
  EXPECT_EQ(texts(*big), QStringList({"3"}));
  EXPECT_TRUE(texts(*tiny).isEmpty());
  EXPECT_TRUE(texts(*none).isEmpty());
}

TEST_F(PieceViewTest, FootOfAGeneratedImage) {
  // Opaque from x 33 to 94 and y 16 to 110 of 128: in the 64 x 64 resize the
  // lowest row is 55 and the columns 16 to 47 (the edges blend to half).
  QImage img = filled(128, 128, Qt::transparent);
  {
    // The inner block ends the painter before the image is read below.
    QPainter painter(&img);
    painter.fillRect(QRect(33, 16, 62, 95), Qt::white);
  }
  // The foot is given in fractions of the image: x is the middle of columns 16 to 47, 32 / 64; y
  // is the lower edge of row 55, 56 / 64; z is half of the 32 columns, 16 / 64.
  const QVector3D foot = PieceView::image_foot(img);
  EXPECT_FLOAT_EQ(foot.x(), 0.5f);
  EXPECT_FLOAT_EQ(foot.y(), 56.0f / 64.0f);
  EXPECT_FLOAT_EQ(foot.z(), 0.25f);
  // An image with no opaque pixel has no lowest row, so a fixed foot near the bottom centre is
  // used.
  const QVector3D empty = PieceView::image_foot(filled(10, 10, Qt::transparent));
  EXPECT_EQ(empty, QVector3D(0.5f, 0.9f, 0.5f));

  const PieceSkin skin = PieceSkin::from_record(image_skin("TINT", img));
  // At radius 20 the picture is 40 wide, so y is (0.875 - 0.5) * 40 - 0.8 = 14.2 and the half
  // width is 0.25 * 40 = 10.
  const PieceView::Contact c = PieceView::contact_geometry(skin, 20);
  EXPECT_NEAR(c.foot.x(), 0.0, 1e-6);
  EXPECT_NEAR(c.foot.y(), (56.0 / 64.0 - 0.5) * 40 - 0.8, 1e-5);
  EXPECT_NEAR(c.half_width, 10.0, 1e-6);
  const PieceSkin ring = PieceSkin::from_record(image_skin("RING", img));
  // In RING mode the contact point does not follow the picture's own foot: the same image now
  // gives (0, 16).
  EXPECT_EQ(PieceView::contact_geometry(ring, 20).foot, QPointF(0, 16));
}

TEST_F(PieceViewTest, RestingPieceDoesNotRedraw) {
  PieceView* resting = piece("classic");
  PieceView* playable = piece("classic");
  playable->set_selectable(true);
  // The first frames draw both pieces whatever their state, so counting starts only after them.
  run(0.1);
  const int rest_draws = resting->draw_count(), play_draws = playable->draw_count();
  run(0.5);
  EXPECT_EQ(resting->draw_count(), rest_draws);
  // Half a second is 30 frames. More than 20 redraws show that the playable piece animates, so the
  // resting one is not still merely because the tree stopped drawing.
  EXPECT_GT(playable->draw_count(), play_draws + 20);
}

TEST_F(PieceViewTest, EasingNamesMapOntoTweenCurves) {
  EXPECT_EQ(PieceView::ease_of("BOUNCE"), rt::Trans::BOUNCE);
  EXPECT_EQ(PieceView::ease_of("LINEAR"), rt::Trans::LINEAR);
  // An unknown name falls back to the SINE curve and is not an error.
  EXPECT_EQ(PieceView::ease_of("WOBBLE"), rt::Trans::SINE);
}

}  // namespace
}  // namespace zbk

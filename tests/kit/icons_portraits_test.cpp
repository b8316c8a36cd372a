// Portraits: built-in avatars by index, the ring rule, which picture wins, the
// frame's size and scale, the card's own sizes and the part's offset.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "runtime/scene_tree.h"
#include "services/design_fixture.h"
#include "support/fake_cosmetics.h"
#include "kit/icons.h"

using namespace zbk;
using namespace zbk::testing;
using zbk::ui::Icons;
namespace cmd = zbk::rt::cmd;

namespace {

// The fixture files the photo under this exact text and the tests pass the same text as the
// "photo" skin, so both sides must keep using the one constant.
const QString PHOTO = QString(64, QLatin1Char('b')) + ".png:2048";
// The three inks must differ from one another: the tests tell photo, avatar picture and frame
// apart only by the colour of their first pixel.
const QColor PHOTO_INK(10, 20, 30);
const QColor PICTURE_INK(40, 50, 60);
const QColor FRAME_INK(70, 80, 90);

// Puts a sketch and a player card on one fake screen and installs the static editor and config
// instances that the drawing code reads. The tree owns the nodes; screen, sketch and card only
// point to them. Drawing on the sketch shows the ordinary rules, drawing on the card those that
// apply to a player card alone.
class PortraitTest : public ::testing::Test {
 protected:
  PortraitTest() : ve(cfg.config.get()) {
    screen = tree.root()->add_child(std::make_unique<FakeScreen>("MainMenu"));
    sketch = screen->add_child(std::make_unique<Sketch>());
    card = screen->add_child(std::make_unique<FakePlayerCard>(0));
    VisualEditor::set_instance(&ve);
    GameConfig::set_instance(cfg.config.get());
    // The temporary folder starts empty, so built-in avatars are drawn as vectors until a test
    // saves a picture into it.
    Icons::set_avatar_defaults_folder(pictures.path());
    cosmetics.photos.insert(PHOTO, solid_picture(PHOTO_INK));
    cosmetics.avatars.insert("remote:cat", {solid_picture(PICTURE_INK), 256});
    cosmetics.frames.insert("remote:gold", {solid_picture(FRAME_INK), 512});
  }
  // The body runs before the members are destroyed, so the static pointers are cleared while ve
  // and cfg still exist. The folder and the caches are static as well; without the reset, a
  // picture loaded from this test's folder could turn up in a later test.
  ~PortraitTest() override {
    VisualEditor::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
    Icons::set_avatar_defaults_folder(QString::fromLatin1(Icons::AVATAR_DEFAULTS_FOLDER));
    Icons::reset_caches();
  }
  // Each call wipes and refills the one member canvas and returns a reference to it. References
  // and command pointers from an earlier call must be used before the next one; a recording needed
  // for longer has to be copied.
  const rt::Canvas& record(rt::CanvasItem& element, std::function<void(rt::CanvasItem&, rt::Canvas&)> fn) {
    last = rt::Canvas();
    ve.begin_drawing(element);
    fn(element, last);
    return last;
  }
  const rt::Canvas& record(std::function<void(rt::CanvasItem&, rt::Canvas&)> fn) { return record(*sketch, fn); }
  void set_config(const QJsonObject& values) { cfg.config->apply_override_set(values, "t", "t", "test"); }

  QTemporaryDir pictures;
  rt::SceneTree tree;
  // cfg has to stay above ve: members are built in declaration order, and ve takes its config
  // pointer from cfg.
  DesignConfig cfg;
  VisualEditor ve;
  FakeCosmetics cosmetics;
  FakeScreen* screen;
  Sketch* sketch;
  FakePlayerCard* card;
  rt::Canvas last;
};

// Keeps the drawing order, on which tests rely when they take element 0 as the bottom layer. The
// pointers lead into the canvas's own commands, so they hold only while that canvas is neither
// changed nor destroyed.
template <class T>
std::vector<const T*> all_of(const rt::Canvas& canvas) {
  std::vector<const T*> out;
  for (const auto& c : canvas.commands()) {
    if (const T* t = std::get_if<T>(&c.params)) out.push_back(t);
  }
  return out;
}

// The photo polygon's centre and radius.
std::pair<QPointF, double> photo_disc(const rt::Canvas& canvas) {
  const auto polys = all_of<cmd::TexturedPolygon>(canvas);
  // ASSERT_EQ returns without a value and would not compile in this function, so the count is only
  // expected, and a canvas with no polygon yields a zero centre and radius.
  EXPECT_EQ(polys.size(), 1u);
  if (polys.empty()) return {};
  // The mean of evenly spaced vertices is the centre, and the distance to the first vertex is the
  // radius: a centre of (100, 100) with a first vertex at (140, 100) gives 40.
  QPointF sum;
  for (const QPointF& p : polys[0]->points) sum += p;
  const QPointF c = sum / static_cast<double>(polys[0]->points.size());
  return {c, std::hypot(polys[0]->points[0].x() - c.x(), polys[0]->points[0].y() - c.y())};
}

// The picture drawn in a colour, or null.
const cmd::Image* image_of(const rt::Canvas& canvas, const QColor& ink) {
  for (const cmd::Image* img : all_of<cmd::Image>(canvas)) {
    if (img->image.pixelColor(0, 0) == ink) return img;
  }
  return nullptr;
}

}  // namespace

TEST_F(PortraitTest, TheIndexWrapsBothWays) {
  // Twelve avatars repeat in both directions: 12 gives 0, 25 gives 1, and -1 and -13 both give 11.
  // C++'s % alone would leave the negative indices negative.
  const std::pair<int, QColor> cases[] = {
      {0, QColor(0xe5, 0x48, 0x4d)},  {12, QColor(0xe5, 0x48, 0x4d)},  {11, QColor(0x84, 0xcc, 0x16)},
      {-1, QColor(0x84, 0xcc, 0x16)}, {-13, QColor(0x84, 0xcc, 0x16)}, {25, QColor(0x3d, 0x8b, 0xfd)},
  };
  for (const auto& [index, bg] : cases) {
    SCOPED_TRACE(index);
    const auto discs = all_of<cmd::FillCircle>(record([&](rt::CanvasItem& e, rt::Canvas& c) {
      Icons::draw_avatar(e, c, index, {50, 50}, 20);
    }));
    ASSERT_GE(discs.size(), 2u);
    EXPECT_EQ(discs[0]->color, bg);
    EXPECT_DOUBLE_EQ(discs[0]->radius, 20);
    // The soft highlight follows.
    EXPECT_EQ(discs[1]->center, QPointF(45, 44));
  }
}

TEST_F(PortraitTest, APackagedDefaultPictureReplacesTheVectorAvatarOfItsIndex) {
  QImage pic = solid_picture(QColor(1, 2, 3), 16);
  ASSERT_TRUE(pic.save(pictures.filePath("avatar_11.png")));
  // Index -1 has to wrap to 11 before the file name is formed, or avatar_11.png would not be
  // found. The 16 px picture is stretched to the circle's bounding square, 50 - 20 = 30 to 70.
  const auto& canvas = record([](rt::CanvasItem& e, rt::Canvas& c) { Icons::draw_avatar(e, c, -1, {50, 50}, 20); });
  const auto images = all_of<cmd::Image>(canvas);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]->rect, QRectF(30, 30, 40, 40));
  EXPECT_TRUE(all_of<cmd::FillCircle>(canvas).empty());
}

TEST_F(PortraitTest, OnlyBuiltInAvatarsShowARing) {
  const QColor gold(0x12, 0xfe, 0x34);  // no avatar's background
  // Both radii fit the larger of r + 3 and 1.12 r: at 10 the fixed margin wins (13 against 11.2),
  // at 100 the factor does (112 against 103).
  for (const auto& [r, ring_r] : {std::pair{10.0, 13.0}, {100.0, 112.0}}) {
    const auto discs = all_of<cmd::FillCircle>(record([&](rt::CanvasItem& e, rt::Canvas& c) {
      Icons::draw_avatar(e, c, 3, {0, 0}, r, gold);
    }));
    ASSERT_FALSE(discs.empty());
    EXPECT_EQ(discs[0]->color, gold);
    EXPECT_DOUBLE_EQ(discs[0]->radius, ring_r);
  }
  const auto photo_ring = all_of<cmd::FillCircle>(record([&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_photo(e, c, solid_picture(PHOTO_INK), {0, 0}, 50, gold);
  }));
  // The photo itself is a textured polygon, so the ring is the only filled circle: 1.12 x 50 = 56.
  ASSERT_EQ(photo_ring.size(), 1u);
  EXPECT_DOUBLE_EQ(photo_ring[0]->radius, 56);

  // draw_my_avatar takes no skins and finds the photo in this object, while draw_player_avatar
  // below is handed an empty one. That is why the two calls together record exactly one textured
  // polygon.
  cosmetics.skins = QJsonObject{{"photo", PHOTO}};
  const auto player = record([&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 3, {0, 0}, 50, gold, QJsonObject{});
    Icons::draw_my_avatar(e, c, 3, {0, 0}, 50, gold);
  });
  for (const cmd::FillCircle* d : all_of<cmd::FillCircle>(player)) EXPECT_NE(d->color, gold);
  EXPECT_EQ(all_of<cmd::TexturedPolygon>(player).size(), 1u);  // the own photo
}

TEST_F(PortraitTest, APhotoBeatsACatalogueAvatarAndFillsA40GonWithItsInscribedCircle) {
  const QJsonObject skins{{"photo", PHOTO}, {"avatar", "remote:cat"}};
  const auto& canvas = record([&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 0, {100, 100}, 40, Qt::red, skins);
  });
  EXPECT_EQ(image_of(canvas, PICTURE_INK), nullptr);
  const auto polys = all_of<cmd::TexturedPolygon>(canvas);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0]->points.size(), 40u);
  EXPECT_EQ(polys[0]->texture.pixelColor(0, 0), PHOTO_INK);
  EXPECT_EQ(polys[0]->points[0], QPointF(140, 100));
  // The texture coordinates follow the circle inscribed in the unit square, 0.5 + 0.5 cos and 0.5
  // + 0.5 sin. Vertex 0 therefore takes the middle of the picture's right edge, and vertex 10 of
  // 40, at 90 degrees, the middle of its bottom edge.
  EXPECT_EQ(polys[0]->uvs[0], QPointF(1, 0.5));
  EXPECT_NEAR(polys[0]->uvs[10].y(), 1.0, 1e-9);  // a quarter turn on, y down
  // Without the photo the catalogue picture shows, at the avatar's own radius.
  const auto& alone = record([&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 0, {100, 100}, 40, Qt::red, QJsonObject{{"avatar", "remote:cat"}});
  });
  // canvas and alone now name the same second recording, and the pointers in polys belong to the
  // first, so neither canvas nor polys may be used for the photo from here on.
  const cmd::Image* pic = image_of(alone, PICTURE_INK);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->rect, QRectF(60, 60, 80, 80));
}

TEST_F(PortraitTest, WithoutTheFrameTheAvatarKeepsItsFramedSize) {
  const QJsonObject skins{{"photo", PHOTO}, {"frame", "remote:gold"}};
  for (const bool with_frame : {true, false}) {
    SCOPED_TRACE(with_frame);
    const auto& canvas = record([&](rt::CanvasItem& e, rt::Canvas& c) {
      Icons::draw_player_avatar(e, c, 0, {100, 100}, 50, Qt::red, skins, with_frame);
    });
    // The frame's half width is 1.42 x 50 = 71 and its hole 0.703125 of that, about 49.92. The
    // size must be equal in both rounds, so that a frame drawn separately still fits around the
    // avatar.
    EXPECT_NEAR(photo_disc(canvas).second, 50 * 1.42 * Icons::FRAME_HOLE, 1e-6);  // 0.9984 r
    const cmd::Image* frame = image_of(canvas, FRAME_INK);
    EXPECT_EQ(frame != nullptr, with_frame);
    if (frame) {
      EXPECT_NEAR(frame->rect.width(), 2 * 1.42 * 50, 1e-9);
      EXPECT_EQ(frame->rect.center(), QPointF(100, 100));
    }
  }
  // A framed catalogue picture is drawn AVATAR_FILL larger than the hole.
  const auto& picture = record([&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 0, {0, 0}, 50, Qt::red,
                              QJsonObject{{"avatar", "remote:cat"}, {"frame", "remote:gold"}});
  });
  const cmd::Image* pic = image_of(picture, PICTURE_INK);
  ASSERT_NE(pic, nullptr);
  // The hole's radius of about 49.92 times a fill of about 1.143 gives 57.05. The factor 1.1411 is
  // rounded, hence the wider tolerance.
  EXPECT_NEAR(pic->rect.width() / 2, 50 * 1.1411, 0.01);
}

TEST_F(PortraitTest, FrameScalesFollowTheAssetWidthAndBuiltInFramesTheFrameBox) {
  // The number beside each picture is the width that sets the scale, with 512 as one box: 1024 /
  // 512 doubles the frame, while 300 / 512 is below 1 and is raised to 1.
  cosmetics.frames.insert("remote:big", {solid_picture(FRAME_INK), 1024});
  cosmetics.frames.insert("remote:small", {solid_picture(FRAME_INK), 300});
  cosmetics.native_ids = {"wood", "stone"};
  // Only "stone" gets a texture, so "wood" counts as unavailable although it comes first in the
  // list, and the case without a frame has to pass over it.
  cosmetics.native_textures.insert("stone", solid_picture(FRAME_INK));
  struct Case {
    const char* name;
    QJsonObject skins;
    double half;
  };
  const Case cases[] = {
      {"a 1024 px catalogue frame is twice the box", {{"frame", "remote:big"}}, 2 * 1.42 * 40},
      {"a narrow catalogue frame is never shrunk", {{"frame", "remote:small"}}, 1.42 * 40},
      {"a built-in frame is the box", {{"frame", "stone"}}, 1.42 * 40},
      {"no frame of one's own: the first available built-in frame", {}, 1.42 * 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& canvas = record([&](rt::CanvasItem& e, rt::Canvas& cv) {
      Icons::draw_player_frame(e, cv, {100, 100}, 40, c.skins);
    });
    const cmd::Image* frame = image_of(canvas, FRAME_INK);
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->rect.width() / 2, c.half, 1e-9);
    EXPECT_EQ(frame->rect.center(), QPointF(100, 100));
  }
}

TEST_F(PortraitTest, TheDefaultFrameIsTheFirstAvailableBuiltInThenTheBasicFrame) {
  EXPECT_TRUE(Icons::default_frame().isNull());
  cosmetics.basic.insert("frame", "remote:gold");
  EXPECT_EQ(Icons::default_frame().pixelColor(0, 0), FRAME_INK);
  // The basic frame stays set, so the change of colour proves that an available built-in frame
  // goes before it. It also shows that the earlier answer was not kept.
  cosmetics.native_ids = {"wood", "stone"};
  cosmetics.native_textures.insert("stone", solid_picture(QColor(5, 5, 5)));
  EXPECT_EQ(Icons::default_frame().pixelColor(0, 0), QColor(5, 5, 5));
}

TEST_F(PortraitTest, ACardScalesTheFrameByItsKeyAndTheFramelessAvatarBy118) {
  set_config({{"design.player_avatar.frame_scale", 1.6}});
  EXPECT_DOUBLE_EQ(Icons::frame_box(10, true), 16);
  // Off a card the configured 1.6 is ignored and the fixed 1.42 applies.
  EXPECT_DOUBLE_EQ(Icons::frame_box(10, false), 14.2);
  const QJsonObject framed{{"photo", PHOTO}, {"frame", "remote:gold"}};
  const auto& on_card = record(*card, [&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 0, {100, 100}, 50, Qt::red, framed);
  });
  EXPECT_NEAR(photo_disc(on_card).second, 1.6 * 50 * 0.703125, 1e-6);
  const cmd::Image* frame = image_of(on_card, FRAME_INK);
  ASSERT_NE(frame, nullptr);
  EXPECT_NEAR(frame->rect.width() / 2, 80, 1e-9);

  // No frame anywhere: the avatar keeps its own radius, on a card r x scale x 1.18, moved by offset_y.
  set_config({{"design.player_avatar.scale", 1.0}, {"design.player_avatar.offset_y", 0.2}});
  const QJsonObject bare{{"photo", PHOTO}};
  const auto& card_bare = record(*card, [&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 0, {100, 100}, 50, Qt::red, bare);
  });
  // The radius is 50 x 1.0 x 1.18 = 59. The offset is measured in the radius passed in, not the
  // enlarged one: 0.2 x 50 moves the centre to 110, where 0.2 x 59 would give 111.8.
  EXPECT_NEAR(photo_disc(card_bare).second, 59, 1e-6);
  EXPECT_NEAR(photo_disc(card_bare).first.y(), 110, 1e-6);
  EXPECT_TRUE(all_of<cmd::Image>(card_bare).empty());
  const auto& off_card = record([&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 0, {100, 100}, 50, Qt::red, bare);
  });
  // The same skins on the sketch show that scale, offset and the 1.18 belong to the card only.
  EXPECT_NEAR(photo_disc(off_card).second, 50, 1e-6);
  EXPECT_TRUE(all_of<cmd::Image>(off_card).empty());
}

TEST_F(PortraitTest, AnOffsetOfThePartMovesAvatarAndFrameTogether) {
  // The key is the sketch's path in the tree followed by the part's name, so renaming the fake
  // screen or adding another sketch before this one would detach the override.
  cfg.set(QJsonObject{{"menu/MainMenu:0/Sketch:0:avatar", QJsonObject{{"x", 10}, {"y", 0}}}});
  const QJsonObject skins{{"photo", PHOTO}, {"frame", "remote:gold"}};
  const auto together = [&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 0, {100, 100}, 40, Qt::red, skins);
  };
  // Drawn by separate calls, the frame has to look up the avatar part's offset as well; otherwise
  // it would stay at x 100 while the photo moves to 110.
  const auto apart = [&](rt::CanvasItem& e, rt::Canvas& c) {
    Icons::draw_player_avatar(e, c, 0, {100, 100}, 40, Qt::red, skins, false);
    Icons::draw_player_frame(e, c, {100, 100}, 40, skins);
  };
  // Each lambda has a type of its own, so both are wrapped in std::function to share one
  // initializer list.
  for (const auto& fn : {std::function<void(rt::CanvasItem&, rt::Canvas&)>(together),
                         std::function<void(rt::CanvasItem&, rt::Canvas&)>(apart)}) {
    const auto& canvas = record(fn);
    const auto [centre, radius] = photo_disc(canvas);
    EXPECT_NEAR(centre.x(), 110, 1e-6);
    EXPECT_NEAR(centre.y(), 100, 1e-6);
    const cmd::Image* frame = image_of(canvas, FRAME_INK);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->rect.center(), QPointF(110, 100));
  }
}

// Gift art: catalogue art or the loading mark before any built-in drawing,
// the catalogue refresh gate for unknown gifts, the loading text's sizes and
// the bomb's spark on the frame clock.
#include "kit/gift_art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "kit_fixture.h"
#include "runtime/canvas.h"
#include "runtime/canvas_command.h"
#include "runtime/node_2d.h"
#include "runtime/scene_tree.h"
#include "services/cosmetics_manager.h"
#include "support/fake_remote_art.h"

using namespace zbk;
using namespace zbk::testing;
using zbk::ui::GiftArt;
namespace cmd = zbk::rt::cmd;

namespace {

// A bare node to pass as the drawing element. It hangs in the tree whose clock the tests step, so
// what is drawn can turn without any real waiting.
class Element : public rt::Node2D {};

const QPointF C(100, 100);

class GiftArtTest : public ::testing::Test {
 protected:
  GiftArtTest() {
    CosmeticsManager::set_instance(&cosmetics);
    element = tree.root()->add_child(std::make_unique<Element>());
    // The fake art service reads the same clock as the tree, so stepping the tree also moves the
    // time behind the request gate.
    art.set_clock([this] { return tree.clock().now(); });
  }
  // The destructor body runs before the members go, so the global pointer is cleared while the
  // manager it points to still exists.
  ~GiftArtTest() override { CosmeticsManager::set_instance(nullptr); }

  rt::Canvas record(const QString& id, double r = 40) {
    rt::Canvas canvas;
    GiftArt::draw(*element, canvas, id, C, r);
    return canvas;
  }
  rt::Canvas loading(double r = 40) {
    rt::Canvas canvas;
    GiftArt::_loading(*element, canvas, C, r);
    return canvas;
  }
  // Reduces a recording to its commands' bounds, in drawing order. Two drawings count as equal
  // when number, order and bounds match; colours and text are not compared. Both sides must be
  // recorded at the same clock time, because the loading arc turns.
  static std::vector<QRectF> outline(const rt::Canvas& canvas) {
    std::vector<QRectF> out;
    for (const rt::CanvasCommand& c : canvas.commands()) out.push_back(c.bounds);
    return out;
  }
  static std::optional<cmd::Text> text_of(const rt::Canvas& canvas) {
    for (const rt::CanvasCommand& c : canvas.commands())
      if (const auto* t = std::get_if<cmd::Text>(&c.params)) return *t;
    return std::nullopt;
  }

  Look look;
  CosmeticsManager cosmetics;
  FakeRemoteArt art;
  rt::SceneTree tree;
  Element* element = nullptr;
};

TEST_F(GiftArtTest, UnknownGiftShowsLoadingAndAsksForTheCatalogueAtMostEveryTenSeconds) {
  EXPECT_EQ(outline(record("piano")), outline(loading()));
  EXPECT_EQ(art.missing_social_requests(), 1);
  // Every frame for just under ten seconds: still one request.
  while (tree.clock().now() + 1.0 / 60 < 9.99) {
    tree.clock().advance(1.0 / 60);
    record("piano");
  }
  EXPECT_EQ(art.missing_social_requests(), 1);
  // The loop ends between about 9.973 and 9.99 s, so 50 ms more lands past 10 s, where the next
  // draw may ask again.
  tree.clock().advance(0.05);
  record("piano");
  EXPECT_EQ(art.missing_social_requests(), 2);
}

TEST_F(GiftArtTest, HiddenBuiltinAndUnreadyCatalogueGiftShowTheLoadingMark) {
  look.config->apply_override_set({{"content.native.gift.rose", false}}, "t", "t", "test");
  EXPECT_EQ(outline(record("rose")), outline(loading()));
  EXPECT_EQ(art.missing_social_requests(), 1);

  // A catalogue item takes the id over: its art not ready means loading, not the built-in heart.
  art.add_item("GIFT", "heart");
  EXPECT_EQ(outline(record("heart")), outline(loading()));
  EXPECT_EQ(art.missing_social_requests(), 1);

  art.stills.insert("heart", QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
  const rt::Canvas still = record("heart");
  ASSERT_EQ(still.op_count(), 1);
  // The still fills the square around the centre: 100 - 40 = 60 for the corner and 2 x 40 = 80 for
  // the side.
  EXPECT_EQ(std::get<cmd::Image>(still.commands()[0].params).rect, QRectF(60, 60, 80, 80));

  // The crown is neither hidden nor in the catalogue, so it must match the built-in drawing made
  // directly at the same centre and radius.
  rt::Canvas builtin;
  GiftArt::draw_builtin(builtin, "crown", C, 40);
  EXPECT_EQ(outline(record("crown")), outline(builtin));
}

TEST_F(GiftArtTest, LoadingTextAppearsFromRadius22AtItsClampedSize) {
  struct Case {
    double r;
    int size;  // 0: no text
  };
  // 21 lies just under the threshold. 22 and 60 land on the smallest and largest size, 10 and 16,
  // and 40 falls between them.
  for (const Case& c : {Case{21, 0}, Case{22, 10}, Case{40, 12}, Case{60, 16}}) {
    SCOPED_TRACE(c.r);
    const auto text = text_of(loading(c.r));
    if (c.size == 0) {
      EXPECT_FALSE(text.has_value());
      continue;
    }
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, "A carregar");
    EXPECT_EQ(text->font.pixelSize(), c.size);
    EXPECT_NEAR(text->at.y(), C.y() + 0.9 * c.r, 1e-9);
  }
}

TEST_F(GiftArtTest, BombSparkAndLoadingArcTurnOnTheFrameClock) {
  const QColor ray(0xff, 0xca, 0x28);
  const auto first_ray = [&] {
    const rt::Canvas canvas = record("bomb");
    for (const rt::CanvasCommand& c : canvas.commands())
      if (const auto* l = std::get_if<cmd::Polyline>(&c.params); l && l->color == ray) {
        const QPointF d = l->points[1] - l->points[0];
        return std::atan2(d.y(), d.x());
      }
    // No ray found. 100 is outside the range of atan2, and if both calls return it their
    // difference is 0, which fails the check for 1 rad.
    return 100.0;
  };
  tree.clock().advance(0.5);
  const double before = first_ray();
  tree.clock().advance(0.09);
  const double after = first_ray();
  // 90 ms turn the spark by 1 rad, and remainder folds away a wrap past pi. One millisecond is
  // about 0.011 rad, so the tolerance allows for rounding to whole ones.
  EXPECT_NEAR(std::remainder(after - before - 1.0, 2 * M_PI), 0.0, 0.02);  // whole ms

  // The arc starts at clock ms / 350 rad: 700 ms later it has turned by 2 rad.
  const auto arc_angle = [&] {
    const rt::Canvas canvas = loading();
    // The arc is the first command of the loading mark, and its first point seen from the centre
    // gives the start angle.
    const QPointF d = std::get<cmd::Polyline>(canvas.commands()[0].params).points[0] - C;
    return std::atan2(d.y(), d.x());
  };
  const double a = arc_angle();
  tree.clock().advance(0.7);
  EXPECT_NEAR(std::remainder(arc_angle() - a - 2.0, 2 * M_PI), 0.0, 0.01);
}

}  // namespace

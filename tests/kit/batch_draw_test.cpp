// Batched arcs, rings and discs: segment counts, the shared-vertex layout the
// canvas receives, the colours along an arc, and the 1 px fringe as rendered.
#include "kit/batch_draw.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace zbk::ui {
namespace {

using rt::Canvas;
namespace cmd = rt::cmd;

// Checks the triangle lists that BatchDraw builds for arcs, rings and discs, and what reaches a
// canvas. Shapes append points, colours and indices to shared lists, so the indices of a later
// shape are offset by the points already there; flush() submits the lists as one triangle call and
// empties the batch. An arc of n segments has n + 1 spokes of four points, from inner fringe to
// outer fringe, while a disc has a centre plus a rim and a fringe point per segment. Most tests
// read the lists directly; the last paints into an image and samples pixels.
constexpr double PI = std::numbers::pi;
// The middle of the 128 x 128 test image. It lies on a pixel corner, so pixel centres sit half a
// pixel off it.
const QPointF CENTER(64, 64);

double dist(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The one triangle call a flush leaves on a recording canvas.
const cmd::Triangles& submitted(const Canvas& canvas) {
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. The result refers into the canvas's recording.
  EXPECT_EQ(canvas.op_count(), 1);
  return std::get<cmd::Triangles>(canvas.commands().at(0).params);
}

TEST(BatchDraw, AutomaticSegmentCountsFollowTheSize) {
  struct Case {
    const char* name;
    bool is_disc;
    double r, a0, a1;
    int segments;
  };
  // The arc counts between floor and cap match the arc length divided by 6 and cut down: 2 pi x 50
  // / 6 is 52.4, giving 52, and half of that turn gives 26.
  const Case cases[] = {
      {"ring r 100 is capped at 96 (formula 104)", false, 100, 0, 2 * PI, 96},
      {"ring r 50", false, 50, 0, 2 * PI, 52},
      {"arc r 2 over pi counts r as 4, floor 3", false, 2, 0, PI, 3},
      {"arc drawn backwards counts the span", false, 50, PI, 0, 26},
      {"disc r 5 floor 8", true, 5, 0, 0, 8},
      {"disc r 30", true, 30, 0, 0, 36},
      {"disc r 100 capped at 64", true, 100, 0, 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchDraw batch;
    const int n = c.segments;
    if (c.is_disc) {
      batch.disc(CENTER, c.r, Qt::white);
      EXPECT_EQ(batch.points().size(), static_cast<size_t>(2 * n + 1));
      // Three triangles per segment, one in the fan and two in the fringe: 36 segments make 73
      // points and 324 indices.
      EXPECT_EQ(batch.indices().size(), static_cast<size_t>(3 * 3 * n));
    } else {
      batch.arc(CENTER, c.r, c.a0, c.a1, 4, Qt::white);
      EXPECT_EQ(batch.points().size(), static_cast<size_t>(4 * (n + 1)));
      // Three strips of two triangles per segment: 52 segments make 53 spokes, 212 points and 936
      // indices.
      EXPECT_EQ(batch.indices().size(), static_cast<size_t>(3 * 6 * n));
    }
    EXPECT_EQ(batch.colors().size(), batch.points().size());
  }
}

TEST(BatchDraw, AGivenSegmentCountWins) {
  BatchDraw batch;
  batch.ring(CENTER, 100, 4, Qt::white, 7);
  // Seven segments need eight spokes. Left to itself, a ring of radius 100 would get 96 segments.
  EXPECT_EQ(batch.points().size(), 4u * 8);
  batch.disc(CENTER, 100, Qt::white, 5);
  EXPECT_EQ(batch.points().size(), 4u * 8 + 11);
  // 42 triangles for the ring and 15 for the disc, 171 indices in all.
  EXPECT_EQ(batch.indices().size(), 3u * (6 * 7 + 3 * 5));
}

TEST(BatchDraw, ArcSpokesAndStripsAfterEarlierShapes) {
  BatchDraw batch;
  // Placed first so that indices not offset by the points already in the batch would show up
  // below.
  batch.disc(CENTER, 10, Qt::red, 8);  // 17 points before the arc
  const int first = 17;
  const QColor col(10, 200, 30, 255);
  batch.arc(CENTER, 20, 0, PI / 2, 4, col, QColor(), 2);
  const auto& p = batch.points();
  const auto& c = batch.colors();
  ASSERT_EQ(p.size(), static_cast<size_t>(first + 12));
  // Spoke 0 at angle 0: radii 17, 18, 22, 23, fringe points clear.
  const double radii[4] = {17, 18, 22, 23};
  // Radius 20 and width 4 give a solid band from 18 to 22, with a 1 px fringe on either side.
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(p[first + k].x(), 64 + radii[k], 1e-9);
    EXPECT_NEAR(p[first + k].y(), 64, 1e-9);
    EXPECT_EQ(c[first + k].alpha(), k == 0 || k == 3 ? 0 : 255);
  }
  // Spoke 2 ends at pi/2, which is straight down (y grows downwards).
  EXPECT_NEAR(p[first + 8 + 1].x(), 64, 1e-9);
  EXPECT_NEAR(p[first + 8 + 1].y(), 64 + 18, 1e-9);
  // Unset col1: one colour all along.
  for (size_t i = first; i < p.size(); ++i) EXPECT_EQ(c[i].rgb(), col.rgb()) << i;
  // Segment 0 uses spokes at `first` and `first + 4`, three strips of two triangles.
  const int a = first, b = first + 4;
  const std::vector<int> expected = {a,     b,     a + 1, a + 1, b,     b + 1, a + 1, b + 1, a + 2,
                                     a + 2, b + 1, b + 2, a + 2, b + 2, a + 3, a + 3, b + 2, b + 3};
  // Skips the 72 indices of the eight-segment disc and takes the 18 of the arc's first segment.
  const std::vector<int> seg0(batch.indices().begin() + 3 * 3 * 8, batch.indices().begin() + 3 * 3 * 8 + 18);
  EXPECT_EQ(seg0, expected);
  EXPECT_EQ(batch.indices().back(), first + 11);
}

TEST(BatchDraw, ColourBlendsLinearlyByAngle) {
  BatchDraw batch;
  batch.arc(CENTER, 20, 0, PI, 4, QColor(0, 0, 0, 255), QColor(200, 100, 0, 55), 4);
  const auto& c = batch.colors();
  // Spoke 2 of 4 is halfway; its fringe keeps the colour but drops the alpha.
  EXPECT_NEAR(c[9].red(), 100, 1);
  EXPECT_NEAR(c[9].green(), 50, 1);
  // Alpha is blended along with the colour: halfway between 255 and 55 is 155.
  EXPECT_NEAR(c[9].alpha(), 155, 1);
  EXPECT_NEAR(c[8].red(), 100, 1);
  EXPECT_EQ(c[8].alpha(), 0);
  // Index 17 is the inner solid point of spoke 4, the last one, which must carry the end colour
  // exactly.
  EXPECT_EQ(c[17].rgba(), QColor(200, 100, 0, 55).rgba());
}

TEST(BatchDraw, RingEndsMeetWithoutSharingPoints) {
  BatchDraw batch;
  batch.ring(CENTER, 30, 6, Qt::white, 12);
  const auto& p = batch.points();
  ASSERT_EQ(p.size(), 4u * 13);
  // Point 48 starts spoke 12, which repeats spoke 0 after a full turn. The tolerance covers the
  // rounding of sine and cosine.
  for (int k = 0; k < 4; ++k) EXPECT_LT(dist(p[k], p[48 + k]), 1e-9);
}

TEST(BatchDraw, BandWiderThanItsDiameterClosesOnTheCentre) {
  BatchDraw batch;
  // Half the width is 5, so the inner radius would be 3 - 5 = -2 and is held at 0; the outer
  // radius is 8.
  batch.arc(CENTER, 3, 0, PI, 10, Qt::white, QColor(), 3);
  const auto& p = batch.points();
  for (int i = 0; i <= 3; ++i) {
    EXPECT_LT(dist(p[4 * i], CENTER), 1e-9);      // inner fringe at radius 0
    EXPECT_LT(dist(p[4 * i + 1], CENTER), 1e-9);  // inner radius 0
    EXPECT_NEAR(dist(p[4 * i + 2], CENTER), 8, 1e-9);
    EXPECT_NEAR(dist(p[4 * i + 3], CENTER), 9, 1e-9);
  }
}

TEST(BatchDraw, DiscFanAndFringeWrapAround) {
  BatchDraw batch;
  batch.disc(CENTER, 10, QColor(255, 0, 0, 200), 8);
  const auto& p = batch.points();
  const auto& c = batch.colors();
  EXPECT_EQ(p[0], CENTER);
  EXPECT_NEAR(dist(p[1], CENTER), 10, 1e-9);
  EXPECT_NEAR(dist(p[2], CENTER), 11, 1e-9);
  EXPECT_EQ(c[1].alpha(), 200);
  EXPECT_EQ(c[2].alpha(), 0);
  // The last segment closes on rim point 0 (index 1).
  const std::vector<int> last(batch.indices().end() - 9, batch.indices().end());
  // Segment 7 starts at rim point 15 and fringe point 16, then wraps to 1 and 2 instead of running
  // on to 17 and 18.
  EXPECT_EQ(last, (std::vector<int>{0, 15, 1, 15, 16, 1, 1, 16, 2}));
}

TEST(BatchDraw, FlushSubmitsOnceThenNothing) {
  Canvas canvas;
  BatchDraw batch;
  EXPECT_TRUE(batch.is_empty());
  batch.flush(canvas);
  EXPECT_TRUE(canvas.empty());

  batch.ring(CENTER, 40, 4, Qt::white, 72);
  batch.arc(CENTER, 30, 0, 1, 3, Qt::red);
  batch.disc(CENTER, 6, Qt::blue);
  EXPECT_FALSE(batch.is_empty());
  // Copied before the flush, which empties the batch's own lists.
  const auto points = batch.points();
  const auto indices = batch.indices();
  batch.flush(canvas);
  const cmd::Triangles& t = submitted(canvas);
  EXPECT_EQ(t.points, points);
  EXPECT_EQ(t.indices, indices);
  EXPECT_EQ(t.colors.size(), t.points.size());
  EXPECT_TRUE(batch.is_empty());
  EXPECT_TRUE(batch.points().empty());

  batch.flush(canvas);
  EXPECT_EQ(canvas.op_count(), 1);

  // Reused after a flush, the next batch starts at index 0.
  batch.disc(CENTER, 6, Qt::blue, 8);
  batch.flush(canvas);
  ASSERT_EQ(canvas.op_count(), 2);
  EXPECT_EQ(std::get<cmd::Triangles>(canvas.commands()[1].params).indices.front(), 0);
}

TEST(BatchDraw, RenderedBandIsSolidAndFadesWithinOnePixel) {
  QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is read.
    QPainter painter(&img);
    Canvas canvas(&painter);
    BatchDraw batch;
    // Band 26..34, fringes 25..26 and 34..35.
    batch.ring(CENTER, 30, 8, QColor(255, 160, 0));
    batch.flush(canvas);
  }
  // Pixel centres sit half a pixel past x: 64 + 34 samples radius 34.5, halfway out the fringe.
  struct Probe {
    const char* name;
    int x, y;
    int min_alpha, max_alpha;
  };
  // On the negative side pixel centres lie half a pixel nearer: x = 64 - 36 samples radius 35.5,
  // the same as 64 + 35 on the other side. The range 96 to 160 lies around half of 255 and leaves
  // the rasterizer some room.
  const Probe probes[] = {
      {"band on +x", 64 + 30, 64, 255, 255},
      {"band on -y", 64, 64 - 31, 255, 255},
      {"band inner edge", 64 + 26, 64, 255, 255},
      {"band outer edge", 64 + 33, 64, 255, 255},
      {"halfway out the outer fringe", 64 + 34, 64, 96, 160},
      {"halfway in the inner fringe", 64 + 25, 64, 96, 160},
      {"one pixel beyond the outer fringe", 64 + 35, 64, 0, 0},
      {"one pixel beyond the outer fringe, -x", 64 - 36, 64, 0, 0},
      {"one pixel inside the inner fringe", 64 + 24, 64, 0, 0},
      {"centre", 64, 64, 0, 0},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    const QColor px = img.pixelColor(p.x, p.y);
    EXPECT_GE(px.alpha(), p.min_alpha);
    EXPECT_LE(px.alpha(), p.max_alpha);
    // Colour is compared only where the band is opaque, since a premultiplied pixel with partial
    // alpha loses precision when converted back.
    if (p.min_alpha == 255) {
      EXPECT_EQ(px.rgb(), QColor(255, 160, 0).rgb());
    }
  }
}

}  // namespace
}  // namespace zbk::ui

// Tweens: easing ends, overshoot, step order and lifetime.
#include <gtest/gtest.h>

#include <QPointF>
#include <QStringList>
#include <algorithm>

#include "runtime/color.h"
#include "runtime/scene_tree.h"

namespace zbk::rt {
namespace {

// Plays tweens with hand-fed time steps and checks the values they write. Most tests step a
// Scheduler directly, while those about owners, guarded targets and pausing go through a
// SceneTree, whose step also advances its tweens. run_curve plays one easing over a fixed range
// and keeps the last, lowest and highest value, so the curve tests compare three numbers instead
// of a whole path. Setters write into local variables by reference, so these must live as long as
// the tween is stepped.
struct CurveRun {
  // lo and hi start far outside the 0 to 100 range, so the first sample replaces both.
  double last = 0, lo = 1e9, hi = -1e9;
};

CurveRun run_curve(Trans trans, Ease ease) {
  Scheduler s;
  CurveRun r;
  auto tw = s.create_tween();
  tw->tween_method<double>(
        [&](const double& v) {
          r.last = v;
          r.lo = std::min(r.lo, v);
          r.hi = std::max(r.hi, v);
        },
        0.0, 100.0, 1.0)
      .set_trans(trans)
      .set_ease(ease);
  // 70 frames of 1/60 s make about 1.17 s for a 1 s tween, so the step that passes the end must
  // stop at the target.
  for (int i = 0; i < 70; ++i) s.step(1.0 / 60.0);  // ends between frames
  EXPECT_TRUE(tw->is_finished());
  return r;
}

TEST(Tween, EveryEasingFamilyEndsExactlyOnItsTarget) {
  const Trans all[] = {Trans::LINEAR, Trans::SINE, Trans::QUAD,   Trans::CUBIC,
                       Trans::EXPO,   Trans::BACK, Trans::BOUNCE, Trans::ELASTIC};
  for (Trans t : all) {
    for (Ease e : {Ease::IN, Ease::OUT, Ease::IN_OUT}) {
      const CurveRun r = run_curve(t, e);
      // Compared without tolerance: the last value must be the target itself, not a curve result
      // that rounding left close to it.
      EXPECT_EQ(r.last, 100.0) << int(t) << "/" << int(e);
    }
  }
}

TEST(Tween, BackAndElasticOvershootWhereTheyShould) {
  // On a range of 0 to 100 this asks for more than 5 percent past the target. Ease::IN shows the
  // same swing as a dip below the start.
  EXPECT_GT(run_curve(Trans::BACK, Ease::OUT).hi, 105.0);
  EXPECT_LT(run_curve(Trans::BACK, Ease::IN).lo, -5.0);
  EXPECT_GT(run_curve(Trans::ELASTIC, Ease::OUT).hi, 100.0);
  const CurveRun quad = run_curve(Trans::QUAD, Ease::IN_OUT);
  EXPECT_GE(quad.lo, 0.0);
  EXPECT_LE(quad.hi, 100.0);
}

TEST(Tween, StepsRunInSequenceAndCarryLeftoverTime) {
  Scheduler s;
  double a = 0, b = 0;
  auto tw = s.create_tween();
  tw->tween_method<double>([&](const double& v) { a = v; }, 0.0, 1.0, 0.3);
  tw->tween_method<double>([&](const double& v) { b = v; }, 0.0, 1.0, 0.3);
  s.step(0.25);
  EXPECT_NEAR(a, 0.25 / 0.3, 1e-9);
  EXPECT_EQ(b, 0.0);
  s.step(0.25);  // the first ends at 0.3; 0.2 s go to the second
  EXPECT_EQ(a, 1.0);
  // 0.5 s in all, less 0.3 s for the first step, leaves 0.2 s of 0.3 s, about 0.667. If the
  // leftover were dropped at the boundary, b would still be 0.
  EXPECT_NEAR(b, 0.2 / 0.3, 1e-9);
}

TEST(Tween, ParallelStepsRunTogetherAndChainBreaksThem) {
  Scheduler s;
  QStringList log;
  QPointF pos;
  QColor col = Qt::black;
  auto tw = s.create_tween();
  tw->set_parallel();
  // The getter supplies the start, here (0, 0), so halfway through x is 5.
  tw->tween_property<QPointF>([&] { return pos; }, [&](const QPointF& p) { pos = p; }, QPointF(10, 20), 0.5);
  tw->tween_property<QColor>([&] { return col; }, [&](const QColor& c) { col = c; }, QColor(Qt::white), 0.5);
  tw->chain().tween_interval(0.25);
  // Needs its own chain(), or parallel mode would start it beside the interval instead of after
  // it.
  tw->chain().tween_callback([&] { log.append("after interval"); });
  s.step(0.25);
  EXPECT_NEAR(pos.x(), 5.0, 1e-9);
  EXPECT_NEAR(col.redF(), 0.5, 0.01);
  s.step(0.25);
  EXPECT_EQ(pos, QPointF(10, 20));
  EXPECT_TRUE(log.isEmpty());
  // Now at 0.75 s: 0.5 s for the pair and 0.25 s for the interval. The callback runs in the same
  // step that ends the interval.
  s.step(0.25);
  EXPECT_EQ(log, QStringList({"after interval"}));
  EXPECT_TRUE(tw->is_finished());
}

TEST(Tween, FromDelayRelativeAndLoops) {
  Scheduler s;
  double v = 5;
  int ends = 0;
  auto tw = s.create_tween();
  // as_relative makes 10.0 a distance, not a target, so the end is 5 + 10 = 15. With the delay the
  // whole run takes 1.5 s.
  tw->tween_property<double>([&] { return v; }, [&](const double& x) { v = x; }, 10.0, 1.0)
      .as_relative()
      .set_delay(0.5);
  tw->on_finished([&] { ++ends; });
  s.step(0.5);
  EXPECT_EQ(v, 5.0);  // still in the delay
  s.step(1.0);
  EXPECT_EQ(v, 15.0);
  EXPECT_EQ(ends, 1);

  int calls = 0;
  auto loop = s.create_tween();
  loop->set_loops(3);
  loop->tween_interval(0.1);
  loop->tween_callback([&] { ++calls; });
  // Ten steps leave time for more than three rounds, so the loop limit is what stops the count at
  // 3.
  for (int i = 0; i < 10; ++i) s.step(0.1);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(loop->is_finished());
}

TEST(Tween, DiesWithItsOwnerAndWithAGuardedTarget) {
  zbk::rt::SceneTree tree;
  auto* owner = tree.root()->add_child(std::make_unique<zbk::rt::Node>());
  double v = 0;
  auto tw = owner->create_tween();
  tw->tween_method<double>([&](const double& x) { v = x; }, 0.0, 1.0, 1.0);
  tree.step(0.5);
  EXPECT_NEAR(v, 0.5, 1e-9);
  owner->queue_free();
  tree.step(0.1);  // the last frame it runs in; freed at its end
  // Read after the step that frees the owner, because that step may still move v.
  const double at_free = v;
  tree.step(0.5);
  EXPECT_EQ(v, at_free);
  EXPECT_FALSE(tw->is_valid());

  auto* target = tree.root()->add_child(std::make_unique<zbk::rt::Node>());
  double w = 0;
  auto guarded = tree.scheduler().create_tween();
  // The last argument is the guard. The scheduler made this tween, so only the guard ties its life
  // to target.
  guarded->tween_method<double>([&](const double& x) { w = x; }, 0.0, 1.0, 1.0, target);
  tree.step(0.5);
  target->free();
  tree.step(0.5);
  EXPECT_NEAR(w, 0.5, 1e-9);
  EXPECT_FALSE(guarded->is_valid());
}

TEST(Tween, PausedOwnerHoldsItsTween) {
  zbk::rt::SceneTree tree;
  auto* owner = tree.root()->add_child(std::make_unique<zbk::rt::Node>());
  double v = 0;
  owner->create_tween()->tween_method<double>([&](const double& x) { v = x; }, 0.0, 1.0, 1.0);
  tree.step(0.25);
  tree.set_paused(true);
  // Paused time is not made up later: after resuming, the tween goes on from 0.25 and reaches
  // 0.75.
  tree.step(0.5);
  EXPECT_NEAR(v, 0.25, 1e-9);
  tree.set_paused(false);
  tree.step(0.5);
  EXPECT_NEAR(v, 0.75, 1e-9);
}

}  // namespace
}  // namespace zbk::rt

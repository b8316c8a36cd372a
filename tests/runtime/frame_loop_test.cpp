// The windowed loop sleeps while nothing moves: what counts as work for the next
// frame, when timers wake it, which changes wake it, and that a frame in which
// nothing visible changed is not painted again (and what painting leaves out
// under an opaque cover changes no pixel).
#include <gtest/gtest.h>

#include <functional>

#include "runtime/color_rect.h"
#include "runtime/node_2d.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/window_host.h"

namespace zbk::rt {
namespace {

// Steps a scene tree by hand and asks it whether another frame is wanted, when a timer falls due
// and whether the picture differs from the one last accounted for. Sketch supplies both what is
// drawn, through its stored function, and the per-frame work, through process. Settled first
// brings the tree to rest, so that what a test observes next comes from the change it makes. The
// final test drives a WindowHost instead and counts the frames it drew.
class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(c); }
  int processed = 0;

 protected:
  void process(double) override { ++processed; }

 private:
  std::function<void(Canvas&)> _fn;
};

// Adds a filled rectangle under parent, which takes ownership; the returned pointer only borrows.
// The lambda copies r and c because draw runs long after this call returns. The rectangle is in
// the node's own coordinates, so set_position shifts it.
Sketch* square(Node* parent, QRectF r, QColor c) {
  return parent->add_child(std::make_unique<Sketch>([r, c](Canvas& cv) { cv.draw_rect(r, c); }));
}

// A tree stepped until it has settled.
struct Settled {
  SceneTree tree;
  Settled() { tree.set_viewport_size(QSizeF(100, 100)); }
  void settle() {
    // One step can leave work for the next, as when a kept picture comes to rest, so a single step
    // would not be enough.
    for (int i = 0; i < 3; ++i) tree.step(1.0 / 60.0);
    // The answer is dropped on purpose: asking makes the present picture the one that later calls
    // compare with.
    tree.paint_changed();
  }
};

TEST(FrameLoop, WorkForTheNextFrame) {
  struct Case {
    const char* what;
    std::function<void(Settled&, Sketch*)> make;
    bool wants;
  };
  // The timer row expects false because a wait is enough for it: next_timer_in tells how long the
  // loop may sleep.
  const std::vector<Case> cases = {
      {"nothing", [](Settled&, Sketch*) {}, false},
      {"input", [](Settled& s, Sketch*) { s.tree.push_input(InputEvent::pointer_left()); }, true},
      {"a redraw", [](Settled&, Sketch* k) { k->queue_redraw(); }, true},
      {"layout", [](Settled& s, Sketch*) { s.tree.queue_layout(); }, true},
      {"a processing element", [](Settled&, Sketch* k) { k->set_process(true); }, true},
      {"a hidden processing element",
       [](Settled&, Sketch* k) {
         // Processing is switched on first, so the row shows that hiding the node takes away its
         // claim on the next frame.
         k->set_process(true);
         k->hide();
       },
       false},
      {"a pass that follows the frame",
       [](Settled&, Sketch* k) {
         k->set_process(true);
         k->set_process_wakes(false);
       },
       false},
      {"a deferred call", [](Settled& s, Sketch*) { s.tree.scheduler().call_deferred([] {}); }, true},
      {"a tween",
       [](Settled&, Sketch* k) {
         k->create_tween()->tween_method<double>([k](const double& x) { k->set_position(QPointF(x, 0)); }, 0.0, 10.0,
                                                 1.0);
       },
       true},
      {"a timer", [](Settled&, Sketch* k) { k->create_timer(2.0); }, false},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case keeps one row's pending work out of the next.
    Settled s;
    Sketch* k = square(s.tree.root(), QRectF(0, 0, 10, 10), Qt::red);
    s.settle();
    EXPECT_FALSE(s.tree.wants_frame()) << c.what;
    int requested = 0;
    // Connected after settling, so requests made while the tree was being built are not counted.
    QObject::connect(&s.tree, &SceneTree::frame_requested, [&] { ++requested; });
    c.make(s, k);
    // Hiding changes the picture and so earns a frame of its own. This step uses that up, leaving
    // only the hidden node's processing to be judged.
    if (k->is_processing() && !k->is_visible()) s.tree.step(1.0 / 60.0);  // the hide's redraw
    EXPECT_EQ(s.tree.wants_frame(), c.wants) << c.what;
    EXPECT_LE(requested, 1) << c.what << ": one request until the next step";
  }
}

// A list that picks its scroll modes at every layout, as the kit's touch list
// does: a mode set to what it was asks for no further layout, so a dialog with
// a list at rest lets the loop sleep.
class ModesAtLayout : public ScrollContainer {
 protected:
  // The modes are set before the base class lays out, so that it already works with them.
  void layout_children() override {
    set_horizontal_mode(ScrollMode::DISABLED);
    set_vertical_mode(ScrollMode::NEVER);
    ScrollContainer::layout_children();
  }
};

TEST(FrameLoop, AListThatSetsItsScrollModesAtEveryLayoutSettles) {
  Settled s;
  auto* list = s.tree.root()->add_child(std::make_unique<ModesAtLayout>());
  list->set_size(QSizeF(80, 60));
  auto* row = list->add_child(std::make_unique<ColorRect>());
  row->set_custom_minimum_size(QSizeF(80, 200));
  s.settle();
  EXPECT_FALSE(s.tree.wants_frame());
  // The next layout puts NEVER back, which is a second real change, made during layout; the tree
  // must still come to rest within settle.
  list->set_vertical_mode(ScrollContainer::ScrollMode::AUTO);  // a real change still lays out
  EXPECT_TRUE(s.tree.wants_frame());
  s.settle();
  EXPECT_FALSE(s.tree.wants_frame());
}

TEST(FrameLoop, TimersSayWhenTheyFallDueInRealSeconds) {
  Settled s;
  Sketch* k = square(s.tree.root(), QRectF(0, 0, 10, 10), Qt::red);
  s.settle();
  // A negative answer means that no timer is pending.
  EXPECT_LT(s.tree.next_timer_in(), 0.0);
  int fired = 0;
  k->create_timer(1.0)->on_timeout([&] { ++fired; });
  EXPECT_NEAR(s.tree.next_timer_in(), 1.0, 1e-9);
  s.tree.step(0.25);
  EXPECT_NEAR(s.tree.next_timer_in(), 0.75, 1e-9);
  s.tree.clock().set_time_scale(3.0);  // scaled time runs three times faster
  // 0.75 scaled seconds remain, and at three times the speed they pass in 0.75 / 3 = 0.25 real
  // seconds.
  EXPECT_NEAR(s.tree.next_timer_in(), 0.25, 1e-9);
  s.tree.step(0.25);
  EXPECT_EQ(fired, 1);
  EXPECT_LT(s.tree.next_timer_in(), 0.0);
  TimerOptions real;
  real.ignore_time_scale = true;
  s.tree.scheduler().create_timer(0.5, nullptr, real);
  // Scaled time would give 0.5 / 3, about 0.17; this timer ignores the scale, which is still 3.
  EXPECT_NEAR(s.tree.next_timer_in(), 0.5, 1e-9);
}

TEST(FrameLoop, ChangesOutsideAFrameWakeTheLoopOnce) {
  Settled s;
  Sketch* k = square(s.tree.root(), QRectF(0, 0, 10, 10), Qt::red);
  s.settle();
  int requested = 0;
  QObject::connect(&s.tree, &SceneTree::frame_requested, [&] { ++requested; });
  k->set_position(QPointF(5, 5));
  k->set_position(QPointF(6, 6));
  k->set_modulate(QColor(Qt::blue));
  // Three changes with no step between them share one request; the step below allows the next one.
  EXPECT_EQ(requested, 1);
  EXPECT_TRUE(s.tree.paint_changed());
  s.tree.step(1.0 / 60.0);
  EXPECT_FALSE(s.tree.paint_changed());
  k->set_z_index(3);
  EXPECT_EQ(requested, 2);
  EXPECT_TRUE(s.tree.paint_changed());
  // Changes made by the frame itself ask for nothing more: the frame paints them.
  k->set_process(true);
  // Counted after set_process, so that a request made by that call is not blamed on the step.
  const int before = requested;
  s.tree.step(1.0 / 60.0);
  EXPECT_EQ(requested, before);
}

TEST(FrameLoop, APaintDiffersOnlyWhenSomethingDrawnChanged) {
  Settled s;
  Sketch* a = square(s.tree.root(), QRectF(0, 0, 10, 10), Qt::red);
  Sketch* b = square(a, QRectF(0, 0, 4, 4), Qt::green);
  s.settle();
  EXPECT_FALSE(s.tree.paint_changed());
  // The rows run in order on the same tree and their effects add up: b stays hidden from the
  // fourth row on. A queued redraw counts as a change even though the same pixels come out.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"a child moved", [&] { b->set_position(QPointF(1, 0)); }},
      {"drawn again", [&] { a->queue_redraw(); }},
      {"tinted", [&] { b->set_self_modulate(QColor(1, 2, 3)); }},
      {"hidden", [&] { b->hide(); }},
      {"clipping", [&] { a->set_clip_children(true); }},
      {"a new element", [&] { square(a, QRectF(0, 0, 1, 1), Qt::white); }},
      {"the view grew", [&] { s.tree.set_viewport_size(QSizeF(120, 100)); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    s.tree.step(1.0 / 60.0);
    EXPECT_TRUE(s.tree.paint_changed()) << what;
    // A change is reported once; a second step with nothing new must compare equal.
    s.tree.step(1.0 / 60.0);
    EXPECT_FALSE(s.tree.paint_changed()) << what << ", a frame later";
  }
}

TEST(FrameLoop, AKeptPictureThatStoppedIsPaintedOnceMoreAtItsExactPlace) {
  Settled s;
  // Clear of the view's edges: a picture cut there is painted anew where it moves.
  Sketch* k = square(s.tree.root(), QRectF(20, 20, 10, 10), Qt::red);
  k->set_picture_cache(true);
  s.settle();
  QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    QPainter p(&img);
    s.tree.render(p);
  };
  paint();
  // The left edge lands at 20 + 10.3 = 30.3, between two pixels, so the moving picture is painted
  // at 30.
  k->set_position(QPointF(10.3, 0));
  s.tree.step(1.0 / 60.0);
  ASSERT_TRUE(s.tree.paint_changed());
  paint();  // moving: at the nearest whole pixel
  // Nothing moves in this step, which is how the tree learns that the node has stopped and still
  // owes a paint at 30.3.
  s.tree.step(1.0 / 60.0);
  EXPECT_TRUE(s.tree.wants_frame());
  EXPECT_TRUE(s.tree.paint_changed()) << "come to rest, it is painted again";
  paint();
  s.tree.step(1.0 / 60.0);
  EXPECT_FALSE(s.tree.wants_frame());
  EXPECT_FALSE(s.tree.paint_changed());
}

TEST(FrameLoop, AnOpaqueCoverHidesWhatLiesUnderItWithoutChangingAPixel) {
  Settled s;
  Sketch* under = square(s.tree.root(), QRectF(0, 0, 50, 50), Qt::red);
  auto* cover = s.tree.root()->add_child(std::make_unique<ColorRect>(QColor(10, 20, 30)));
  cover->set_size(QSizeF(100, 100));
  Sketch* above = square(cover, QRectF(20, 20, 10, 10), Qt::green);
  above->set_process(true);
  s.settle();
  EXPECT_TRUE(s.tree.is_covered(under));
  EXPECT_FALSE(s.tree.is_covered(above));
  // With above at rest, the covered node's processing is the only thing left that could ask for a
  // frame.
  above->set_process(false);
  under->set_process(true);  // animates, but nobody can see it
  s.tree.step(1.0 / 60.0);
  EXPECT_FALSE(s.tree.wants_frame());
  under->set_position(QPointF(3, 3));
  s.tree.step(1.0 / 60.0);
  EXPECT_FALSE(s.tree.paint_changed());
  const QImage with = s.tree.render_image(nullptr, Qt::black);
  EXPECT_GE(s.tree.render_stats().items_culled, 1);
  s.tree.set_paint_savings(false);
  const QImage without = s.tree.render_image(nullptr, Qt::black);
  // Both images come from the same tree state with no step between them, so only the culling could
  // make them differ.
  EXPECT_EQ(with, without);
  // A cover that leaves a pixel or shows through hides nothing.
  s.tree.set_paint_savings(true);
  // The red square ends at 53, far from the gap at the bottom, yet it no longer counts as covered.
  cover->set_size(QSizeF(100, 99.5));
  s.tree.step(1.0 / 60.0);
  EXPECT_FALSE(s.tree.is_covered(under));
  cover->set_size(QSizeF(100, 100));
  // The full size is restored first, so the alpha of 254, one short of opaque, is the only reason
  // left.
  cover->set_modulate(QColor(255, 255, 255, 254));
  s.tree.step(1.0 / 60.0);
  EXPECT_FALSE(s.tree.is_covered(under));
}

TEST(FrameLoop, TheWindowDrawsAFrameOnlyWhenSomethingVisibleChanged) {
  WindowHost host;
  host.resize(100, 100);
  Sketch* k = square(host.tree().root(), QRectF(0, 0, 10, 10), Qt::red);
  host.frame(1.0 / 60.0);
  EXPECT_EQ(host.frames_drawn(), 1);
  // Two seconds' worth of idle frames must leave the count alone.
  for (int i = 0; i < 120; ++i) host.frame(1.0 / 60.0);
  EXPECT_EQ(host.frames_drawn(), 1);
  k->set_position(QPointF(40, 40));
  host.frame(1.0 / 60.0);
  EXPECT_EQ(host.frames_drawn(), 2);
  EXPECT_EQ(host.last_frame().pixelColor(45, 45), QColor(Qt::red));
  // The old place is black again, so the new frame did not keep the earlier square.
  EXPECT_EQ(host.last_frame().pixelColor(5, 5), QColor(Qt::black));
}

}  // namespace
}  // namespace zbk::rt

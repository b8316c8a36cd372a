// Frame order, timers, pause, deferred calls and process order.
#include <gtest/gtest.h>

#include <QStringList>

#include "runtime/canvas_item.h"
#include "runtime/scene_tree.h"

namespace zbk::rt {
namespace {

// Drives a SceneTree or a bare Scheduler by hand with step(seconds) and checks the order and
// number of the callbacks that ran. The clock is the sum of the steps, so no test waits for real
// time. Order is checked through one shared QStringList: Recorder and Tagged append to it from
// their virtual callbacks, and the lambdas given to timers, tweens, processors and deferred calls
// append to the same list. One list comparison therefore covers the order between different kinds
// of work. The nodes hold the list by raw pointer, so it has to live as long as they can still
// write to it.
class Recorder : public CanvasItem {
 public:
  explicit Recorder(QStringList* log, QString tag) : _log(log), _tag(std::move(tag)) {}
  void process(double) override { _log->append(_tag + ":process"); }
  void exit_tree() override { _log->append(_tag + ":exit"); }
  void draw(Canvas&) override { _log->append(_tag + ":draw"); }

 private:
  QStringList* _log;
  QString _tag;
};

TEST(Scheduler, OneFrameRunsItsPhasesInOrder) {
  QStringList log;  // outlives the tree, whose teardown logs exits
  SceneTree tree;
  auto* b = tree.root()->add_child(std::make_unique<Recorder>(&log, "b"));
  auto* c = tree.root()->add_child(std::make_unique<Recorder>(&log, "c"));
  // c is left without processing, which shows that drawing does not depend on it.
  b->set_process(true);
  tree.scheduler().input_phase = [&] { log.append("input"); };
  tree.step(0.01);
  EXPECT_EQ(log, QStringList({"input", "b:process", "b:draw", "c:draw"}));  // first draws

  log.clear();
  // A delay of 0.0 comes due in the next step, not inside create_timer.
  tree.scheduler().create_timer(0.0)->on_timeout([&] {
    log.append("timer");
    tree.scheduler().call_deferred([&] { log.append("deferred"); });
    // Takes effect late in the frame: b still processes, the deferred call still runs, and b exits
    // after that but before anything is drawn.
    b->queue_free();
    c->queue_redraw();
  });
  tree.scheduler().create_tween()->tween_callback([&] { log.append("tween"); });
  tree.step(0.01);
  EXPECT_EQ(log, QStringList({"input", "timer", "tween", "b:process", "deferred", "b:exit", "c:draw"}));
  log.clear();
  // The timer and the tween were one-shot and b is gone, so the input phase alone is left to log.
  tree.step(0.01);
  EXPECT_EQ(log, QStringList({"input"}));  // nothing redraws unless asked
}

TEST(Scheduler, TimersFireInOrderAndRepeat) {
  rt::Scheduler s;
  QStringList log;
  s.create_timer(0.3)->on_timeout([&] { log.append("a"); });
  s.create_timer(0.1)->on_timeout([&] { log.append("b"); });
  rt::TimerOptions rep;
  rep.repeat = true;
  auto r = s.create_timer(0.1, nullptr, rep);
  r->on_timeout([&] { log.append("r"); });
  // Step 1 fires b and r, which are due together and run in creation order; step 2 fires r; step 3
  // fires a and then r.
  for (int i = 0; i < 3; ++i) s.step(0.1);  // 0.1 * 3 sums to a hair above 0.3
  EXPECT_EQ(log, QStringList({"b", "r", "r", "a", "r"}));
  // Without the stop, the fourth step would fire r again and make six entries.
  r->stop();
  s.step(0.1);
  EXPECT_EQ(log.size(), 5);
}

TEST(Scheduler, PausableTimerWaitsWhileAlwaysTimerRuns) {
  SceneTree tree;
  auto* pausable = tree.root()->add_child(std::make_unique<Node>());
  auto* always = tree.root()->add_child(std::make_unique<Node>());
  always->set_process_mode(Node::ProcessMode::ALWAYS);
  int p = 0, a = 0, free_running = 0, free_pausable = 0;
  pausable->create_timer(1.0)->on_timeout([&] { ++p; });
  always->create_timer(1.0)->on_timeout([&] { ++a; });
  // Has no owner and default options, and so runs on through the pause.
  tree.scheduler().create_timer(1.0)->on_timeout([&] { ++free_running; });
  rt::TimerOptions o;
  o.process_always = false;
  tree.scheduler().create_timer(1.0, nullptr, o)->on_timeout([&] { ++free_pausable; });
  tree.step(0.5);
  tree.set_paused(true);
  // The timers that run on reach 0.5 + 0.6 = 1.1 s and fire; the other two stay at 0.5 s.
  tree.step(0.6);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(free_running, 1);
  EXPECT_EQ(free_pausable, 0);
  tree.set_paused(false);
  tree.step(0.4);
  EXPECT_EQ(p, 0);  // 0.9 s counted so far
  tree.step(0.1);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(free_pausable, 1);
}

TEST(Scheduler, TimeScaleSpeedsScaledTimersOnly) {
  rt::Scheduler s;
  s.clock().set_time_scale(6.0);
  int scaled = 0, real = 0;
  s.create_timer(1.0)->on_timeout([&] { ++scaled; });
  rt::TimerOptions o;
  o.ignore_time_scale = true;
  s.create_timer(1.0, nullptr, o)->on_timeout([&] { ++real; });
  // With scale 6, a step of 1/6 s counts as 1 s for the scaled timer and as 1/6 s for the real
  // one.
  s.step(1.0 / 6.0);
  EXPECT_EQ(scaled, 1);
  EXPECT_EQ(real, 0);
  // Six steps in all bring the real timer to its 1 s.
  for (int i = 0; i < 5; ++i) s.step(1.0 / 6.0);
  EXPECT_EQ(real, 1);
}

TEST(Scheduler, DeferredCallsQueuedDuringTheFlushRunInTheSameFlush) {
  SceneTree tree;
  QStringList log;
  auto* owner = tree.root()->add_child(std::make_unique<Node>());
  tree.scheduler().call_deferred([&] {
    log.append("first");
    tree.scheduler().call_deferred([&] {
      log.append("second");
      tree.scheduler().call_deferred([&] { log.append("third"); });
    });
  });
  // Bound to a node, unlike the calls above, so it goes when the node does.
  owner->call_deferred([&] { log.append("owned"); });
  owner->free();  // its call is dropped
  tree.step(0.016);
  EXPECT_EQ(log, QStringList({"first", "second", "third"}));
  // Shows that the flush emptied the queue: nothing runs a second time.
  tree.step(0.016);
  EXPECT_EQ(log.size(), 3);
}

class Tagged : public Node {
 public:
  Tagged(QStringList* log, QString tag, int priority) : _log(log), _tag(std::move(tag)) {
    set_process(true);
    set_process_priority(priority);
  }
  void process(double) override { _log->append(_tag); }

 private:
  QStringList* _log;
  QString _tag;
};

TEST(Scheduler, ProcessRunsByPriorityThenTreeOrder) {
  SceneTree tree;
  QStringList log;
  auto* a = tree.root()->add_child(std::make_unique<Tagged>(&log, "a", 0));
  a->add_child(std::make_unique<Tagged>(&log, "a1", 1000));  // runs after everything else (the design layer's slot)
  a->add_child(std::make_unique<Tagged>(&log, "a2", -5));
  tree.root()->add_child(std::make_unique<Tagged>(&log, "b", 0));
  tree.root()->add_child(std::make_unique<Tagged>(&log, "c", -5));
  // Shares priority 0 with a and b but runs after them. Lower numbers go first: a2 and c at -5 in
  // tree order, then a, b and service, then a1.
  tree.scheduler().add_processor(0, [&](double) { log.append("service"); });
  tree.step(0.016);
  EXPECT_EQ(log, QStringList({"a2", "c", "a", "b", "service", "a1"}));

  log.clear();
  tree.set_paused(true);
  // a1 and a2 inherit the mode; b and c fall silent, while the processor, which belongs to no
  // node, goes on.
  a->set_process_mode(Node::ProcessMode::ALWAYS);  // a and its children keep running
  tree.step(0.016);
  EXPECT_EQ(log, QStringList({"a2", "a", "service", "a1"}));
}

TEST(Scheduler, ProcessModesFollowParentsAndPause) {
  using M = Node::ProcessMode;
  struct Case {
    M parent, child;
    bool paused, runs;
  };
  // INHERIT under a plain parent behaves as pausable. A child's own mode wins over its parent's,
  // so ALWAYS runs even below DISABLED.
  const Case cases[] = {
      {M::INHERIT, M::INHERIT, false, true},    {M::INHERIT, M::INHERIT, true, false},
      {M::ALWAYS, M::INHERIT, true, true},      {M::ALWAYS, M::PAUSABLE, true, false},
      {M::PAUSABLE, M::ALWAYS, true, true},     {M::WHEN_PAUSED, M::INHERIT, false, false},
      {M::WHEN_PAUSED, M::INHERIT, true, true}, {M::DISABLED, M::INHERIT, false, false},
      {M::DISABLED, M::ALWAYS, false, true},
  };
  for (const Case& c : cases) {
    SceneTree tree;
    auto* p = tree.root()->add_child(std::make_unique<Node>());
    auto* ch = p->add_child(std::make_unique<Node>());
    p->set_process_mode(c.parent);
    ch->set_process_mode(c.child);
    tree.set_paused(c.paused);
    EXPECT_EQ(ch->can_process(), c.runs) << int(c.parent) << " " << int(c.child) << " " << c.paused;
  }
}

}  // namespace
}  // namespace zbk::rt

// Coroutines owned by elements: resumption inside the frame, in order, and
// destruction (never resumption) when the owner goes.
#include "runtime/task.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "runtime/scene_tree.h"
#include "runtime/work_counter.h"

namespace zbk::rt {
namespace {

// Counts frames destroyed: a probe local to a coroutine dies with its frame.
struct Probe {
  int* destroyed;
  explicit Probe(int* d) : destroyed(d) {}
  ~Probe() { ++*destroyed; }
};

class Emitter : public QObject {
  Q_OBJECT
 public:
  void fire() { emit fired(); }
 signals:
  void fired();
};

// The element writes through `this` after each await: resuming after a free would
// be a use after free, which the sanitizer build reports.
class Animated : public Node {
 public:
  int steps = 0;
  QStringList* log = nullptr;
  Task<> walk(int* destroyed, double span) {
    Probe p(destroyed);
    for (int i = 0; i < 3; ++i) {
      co_await seconds(span);
      ++steps;
      if (log) log->append(name() + QString::number(steps));
    }
  }
  Task<> on_signal(Emitter* e, int* destroyed) {
    Probe p(destroyed);
    co_await signal(e, &Emitter::fired);
    ++steps;
  }
  Task<int> inner(int* destroyed) {
    Probe p(destroyed);
    co_await next_frame();
    co_await next_frame();
    co_return 42;
  }
  Task<> outer(int* destroyed, int* result) {
    Probe p(destroyed);
    *result = co_await inner(destroyed);
    ++steps;
  }
};

TEST(Task, TimeWaitsResumeInsideTheFrameInOrder) {
  SceneTree tree;
  QStringList log;
  int destroyed = 0;
  auto* a = tree.root()->add_child(std::make_unique<Animated>());
  auto* b = tree.root()->add_child(std::make_unique<Animated>());
  a->set_name("a");
  b->set_name("b");
  a->log = b->log = &log;
  ASSERT_TRUE(a->start(a->walk(&destroyed, 0.1)));
  ASSERT_TRUE(b->start(b->walk(&destroyed, 0.2)));
  EXPECT_EQ(a->task_count(), 1);
  QStringList phases;
  for (int i = 0; i < 6; ++i) {
    tree.step(0.1);
    phases.append(log.join(","));
  }
  // Due in the same frame, waits resume in the order they were made: b's first
  // wait is older than a's second.
  EXPECT_EQ(phases[1], "a1,b1,a2");
  EXPECT_EQ(phases.last(), "a1,b1,a2,a3,b2,b3");
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(a->task_count(), 0);  // a finished task leaves its owner
}

TEST(Task, WaitOnAFreedElementNeverResumes) {
  SceneTree tree;
  int destroyed = 0;
  auto* a = tree.root()->add_child(std::make_unique<Animated>());
  a->start(a->walk(&destroyed, 0.5));
  tree.step(0.5);
  EXPECT_EQ(a->steps, 1);
  a->queue_free();
  EXPECT_TRUE(a->is_queued_for_deletion());
  EXPECT_EQ(destroyed, 0);
  tree.step(0.01);  // freed at the end of this frame: its frame is destroyed
  EXPECT_EQ(destroyed, 1);
  for (int i = 0; i < 4; ++i) tree.step(0.5);  // the wait would have come due
}

TEST(Task, NestedTasksDieWithTheirOwner) {
  SceneTree tree;
  int destroyed = 0, result = 0;
  auto* a = tree.root()->add_child(std::make_unique<Animated>());
  a->start(a->outer(&destroyed, &result));
  tree.step(0.016);
  a->free();
  EXPECT_EQ(destroyed, 2);  // both frames of the chain
  tree.step(0.016);
  tree.step(0.016);
  EXPECT_EQ(result, 0);

  auto* b = tree.root()->add_child(std::make_unique<Animated>());
  b->start(b->outer(&destroyed, &result));
  tree.step(0.016);
  tree.step(0.016);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(b->steps, 1);
}

TEST(Task, SignalWaitResumesInTheNextFrameNotInsideTheEmission) {
  SceneTree tree;
  int destroyed = 0;
  Emitter e;
  auto* a = tree.root()->add_child(std::make_unique<Animated>());
  a->start(a->on_signal(&e, &destroyed));
  e.fire();
  EXPECT_EQ(a->steps, 0);
  e.fire();  // a second emission before the frame changes nothing
  tree.step(0.016);
  EXPECT_EQ(a->steps, 1);
  EXPECT_EQ(destroyed, 1);

  // The sender goes away: the task waits until its owner does, and never resumes.
  auto* gone = new Emitter;
  auto* b = tree.root()->add_child(std::make_unique<Animated>());
  b->start(b->on_signal(gone, &destroyed));
  delete gone;
  tree.step(0.016);
  EXPECT_EQ(b->steps, 0);
  b->free();
  EXPECT_EQ(destroyed, 2);

  // Emitted, then the owner is freed before the frame: never resumed.
  auto* c = tree.root()->add_child(std::make_unique<Animated>());
  c->start(c->on_signal(&e, &destroyed));
  e.fire();
  c->free();
  tree.step(0.016);
  EXPECT_EQ(destroyed, 3);
}

class SelfFreeing : public Node {
 public:
  int after = 0;
  Task<> run() {
    co_await next_frame();
    queue_free();  // safe: the free happens at the end of the frame
    after = 1;
    co_await next_frame();
    after = 2;
  }
};

TEST(Task, AnElementFreeingItselfFromItsCoroutineStopsIt) {
  SceneTree tree;
  auto* s = tree.root()->add_child(std::make_unique<SelfFreeing>());
  rt::LifeRef life = s->life();
  s->start(s->run());
  tree.step(0.016);
  EXPECT_FALSE(life->alive());
  tree.step(0.016);
  tree.step(0.016);
}

TEST(Task, PausedOwnerHoldsItsWaitsAndAlwaysOwnerDoesNot) {
  SceneTree tree;
  int destroyed = 0;
  auto* p = tree.root()->add_child(std::make_unique<Animated>());
  auto* a = tree.root()->add_child(std::make_unique<Animated>());
  a->set_process_mode(Node::ProcessMode::ALWAYS);
  p->start(p->walk(&destroyed, 0.1));
  a->start(a->walk(&destroyed, 0.1));
  tree.set_paused(true);
  tree.step(0.1);
  tree.step(0.1);
  EXPECT_EQ(p->steps, 0);
  EXPECT_EQ(a->steps, 2);
}

class Counter : public Node {
 public:
  WorkCounter epoch;
  QStringList log;
  Task<> animate(QString tag) {
    const uint64_t token = epoch.bump();
    co_await seconds(0.1);
    if (!epoch.is_current(token)) co_return;  // a newer animation took over
    log.append(tag);
  }
};

TEST(Task, StaleWorkCounterDropsTheOlderAnimation) {
  SceneTree tree;
  auto* c = tree.root()->add_child(std::make_unique<Counter>());
  c->start(c->animate("old"));
  c->start(c->animate("new"));
  tree.step(0.1);
  EXPECT_EQ(c->log, QStringList({"new"}));
}

TEST(Task, StartingOutsideATreeDropsTheTask) {
  int destroyed = 0;
  Animated loose;
  EXPECT_FALSE(loose.start(loose.walk(&destroyed, 0.1)));
  EXPECT_EQ(destroyed, 0);  // never started: no frame ran, so no local was made
  EXPECT_EQ(loose.task_count(), 0);
}

TEST(Task, TweenEndResumesWaitersButAnOwnerlessDeathDoesNot) {
  SceneTree tree;
  struct Waiter : Node {
    int done = 0;
    Task<> wait(TweenRef t) {
      co_await finished(t);
      ++done;
    }
  };
  auto* w = tree.root()->add_child(std::make_unique<Waiter>());
  auto* holder = tree.root()->add_child(std::make_unique<Node>());
  double v = 0;
  auto ends = holder->create_tween();
  ends->tween_method<double>([&](const double& x) { v = x; }, 0.0, 1.0, 0.2);
  w->start(w->wait(ends));
  tree.step(0.2);
  EXPECT_EQ(w->done, 1);

  auto killed = tree.scheduler().create_tween();
  killed->tween_interval(1.0);
  w->start(w->wait(killed));
  killed->kill();
  tree.step(0.016);
  EXPECT_EQ(w->done, 2);

  auto dies = holder->create_tween();
  dies->tween_interval(1.0);
  w->start(w->wait(dies));
  holder->free();
  tree.step(2.0);
  EXPECT_EQ(w->done, 2);
}

// Frees its own parent (and so itself) while running: the frame runs on to its
// next await, touching nothing of the element, and is destroyed there.
class FreesItsParent : public Node {
 public:
  Task<> run(Node* parent, int* destroyed, int* after) {
    Probe p(destroyed);
    co_await next_frame();
    parent->free();
    ++*after;
    co_await next_frame();
    ++*after;
  }
};

TEST(Task, FreedWhileRunningIsDestroyedAtItsNextAwait) {
  SceneTree tree;
  int destroyed = 0, after = 0;
  auto* parent = tree.root()->add_child(std::make_unique<Node>());
  auto* child = parent->add_child(std::make_unique<FreesItsParent>());
  child->start(child->run(parent, &destroyed, &after));
  tree.step(0.016);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(destroyed, 1);
  tree.step(0.016);
  EXPECT_EQ(after, 1);
}

Task<> ticking(int* ticks, int* destroyed) {
  Probe p(destroyed);
  while (true) {
    co_await seconds(0.1);
    ++*ticks;
  }
}

TEST(Task, SchedulerOwnedTasksRunWhilePausedAndDieWithTheScheduler) {
  int ticks = 0, destroyed = 0;
  {
    Scheduler s;
    s.set_paused(true);  // services keep working while the game is paused
    start(s, ticking(&ticks, &destroyed));
    for (int i = 0; i < 3; ++i) s.step(0.1);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace zbk::rt

#include "task_test.moc"

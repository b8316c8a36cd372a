#pragma once
// One frame step in a fixed order: input, timers and tweens (with the coroutine
// waits they carry), per-frame processing by priority, deferred calls, frees and
// redraw. Qt Core only; the element tree plugs into the phases it owns.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/frame_clock.h"

namespace zbk::rt {

class Anchor;
class Scheduler;
class Tween;
struct RootState;
struct FinalAwait;

// Shared liveness of an anchor: scheduled work holds this, never the anchor itself,
// so it can tell whether its owner is gone.
struct Life {
  Anchor* anchor = nullptr;
  bool alive() const { return anchor != nullptr; }
};
using LifeRef = std::shared_ptr<Life>;

// Whatever owns timers, tweens and coroutines: an element of the tree, or a
// service. When it dies, all of them die with it; none of them runs again.
class Anchor {
 public:
  Anchor();
  virtual ~Anchor();
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;

  // Whether work owned by this anchor advances this frame. Default: stops while
  // the tree is paused.
  virtual bool anchor_active(bool tree_paused) const { return !tree_paused; }

  const LifeRef& life() const { return _life; }
  // Number of coroutines this anchor still owns (waiting or running).
  int task_count() const { return static_cast<int>(_tasks.size()); }

 protected:
  // Destroys every coroutine still owned, and cuts the life line. Subclasses call
  // this from their own teardown while they are still whole.
  void release_anchor();

 private:
  friend class Scheduler;
  friend struct TaskAccess;
  friend struct FinalAwait;
  LifeRef _life;
  std::vector<std::shared_ptr<RootState>> _tasks;
};

// A coroutine suspended on something; the scheduler resumes it when that happens.
// The awaiting frame clears `handle` when it is destroyed first.
struct WaitRecord {
  std::coroutine_handle<> handle;
  std::shared_ptr<RootState> root;
};
using WaitRef = std::shared_ptr<WaitRecord>;

// Resumes a waiting coroutine now, on the caller's stack; does nothing when the
// wait is over or its owner is gone.
void resume_waiter(const WaitRef& rec);

// Where work that ends outside the frame loop's own phases (a killed tween, a
// signal) hands back its waiters, so they resume inside the frame step.
class WakeQueue {
 public:
  // Resumes `rec` in the timers phase of the coming frame step.
  virtual void queue_ready(WaitRef rec) = 0;

 protected:
  ~WakeQueue() = default;
};

class SceneTimer {
 public:
  double time_left() const { return _time_left; }
  double wait_time() const { return _wait_time; }
  bool is_stopped() const { return _stopped; }
  bool repeats() const { return _repeat; }
  void stop() { _stopped = true; }
  // Runs `fn` each time the timer fires.
  SceneTimer& on_timeout(std::function<void()> fn) {
    _callbacks.push_back(std::move(fn));
    return *this;
  }

 private:
  friend class Scheduler;
  double _wait_time = 0.0;
  double _time_left = 0.0;
  bool _repeat = false;
  bool _stopped = false;
  bool _process_always = false;
  bool _ignore_time_scale = false;
  bool _owned = false;
  LifeRef _owner;
  std::vector<std::function<void()>> _callbacks;
  std::vector<WaitRef> _waiters;
};
using TimerRef = std::shared_ptr<SceneTimer>;
using TweenRef = std::shared_ptr<Tween>;

struct TimerOptions {
  bool repeat = false;
  // Runs while the tree is paused (only for timers without an owner; owned timers
  // follow their owner).
  bool process_always = true;
  // Counts real seconds, unaffected by the time scale.
  bool ignore_time_scale = false;
};

// A per-frame callback that is not an element (services).
struct ProcessEntry {
  int priority = 0;
  LifeRef owner;  // null: runs always
  std::function<void(double)> fn;
};

class Scheduler final : public WakeQueue {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  FrameClock& clock() { return _clock; }
  const FrameClock& clock() const { return _clock; }

  bool paused() const { return _paused; }
  void set_paused(bool p) { _paused = p; }

  // Runs one frame of `real_dt` seconds (scaled by the clock's time scale).
  void step(double real_dt);
  bool in_step() const { return _in_step; }
  uint64_t frame() const { return _clock.frame(); }

  // Timers count from the next timers phase (this frame's, when made before it) and
  // fire in creation order.
  TimerRef create_timer(double seconds, Anchor* owner = nullptr, TimerOptions options = {});

  // A tween bound to `owner` (it dies with it); it starts in the next tweens phase.
  TweenRef create_tween(Anchor* owner = nullptr);

  // Runs `fn` at the end of this frame (or the next one, when called outside a
  // step). Calls queued while the queue is flushed run in the same flush. With an
  // owner, the call is dropped if the owner is gone by then.
  void call_deferred(std::function<void()> fn, Anchor* owner = nullptr);

  // Per-frame callback for objects that are not elements; returns an id for removal.
  int add_processor(int priority, std::function<void(double)> fn, Anchor* owner = nullptr);
  void remove_processor(int id);

  // Hooks of the tree for the phases it owns.
  std::function<void()> input_phase;
  // Appends the tree's per-frame entries in tree order (sorted by priority after).
  std::function<void(std::vector<ProcessEntry>&)> collect_process;
  std::function<void()> free_phase;
  std::function<void()> redraw_phase;

  // Internal to coroutine awaits.
  void _wait_next_frame(WaitRef rec);
  void _wait_seconds(WaitRef rec, double seconds, const LifeRef& owner);
  void _wait_timer(WaitRef rec, const TimerRef& timer);
  void queue_ready(WaitRef rec) override;
  // Coroutines without an element owner belong to the scheduler.
  Anchor& own_anchor() { return *_own; }
  std::weak_ptr<int> _alive_token() const { return _alive; }

 private:
  bool _runs(const LifeRef& owner, bool owned, bool process_always) const;
  void _timers_phase(double dt, double real_dt);
  void _tweens_phase(double dt);
  void _flush_deferred();

  FrameClock _clock;
  bool _paused = false;
  bool _in_step = false;
  std::vector<TimerRef> _timers;
  std::vector<TimerRef> _new_timers;
  std::vector<TweenRef> _tweens;
  std::vector<TweenRef> _new_tweens;
  struct Deferred {
    std::function<void()> fn;
    LifeRef owner;
    bool owned = false;
  };
  std::vector<Deferred> _deferred;
  std::vector<WaitRef> _next_frame;
  std::vector<WaitRef> _ready;
  struct Processor {
    int id;
    ProcessEntry entry;
    bool owned;
  };
  std::vector<Processor> _processors;
  int _next_processor_id = 1;
  std::unique_ptr<Anchor> _own;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// Stale-work counter: bump() when earlier work must stop, and test the token a
// coroutine took at its start after every await.
class WorkCounter {
 public:
  uint64_t bump() { return ++_value; }
  uint64_t token() const { return _value; }
  bool is_current(uint64_t token) const { return token == _value; }

 private:
  uint64_t _value = 0;
};

}  // namespace zbk::rt

#pragma once
// One frame step in a fixed order: input, timers and tweens (with the coroutine
// waits they carry), per-frame processing by priority, deferred calls, frees and
// redraw. Qt Core only; the element tree plugs into the phases it owns.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/anchor.h"
#include "runtime/frame_clock.h"
#include "runtime/scene_timer.h"
#include "runtime/tween.h"
#include "runtime/wake_queue.h"

namespace zbk::rt {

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
  // Real milliseconds the last finished step spent in its per-frame processing.
  double last_process_ms() const { return _last_process_ms; }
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

  // For a loop that sleeps between frames: whether the next step has work of the
  // scheduler's own (running tweens, deferred calls, waits to resume), and in how
  // many real seconds the first running timer falls due (negative: none).
  bool has_work() const;
  double next_timer_in() const;
  // Called when work is added (a timer, tween, deferred call or resumed wait), so
  // that a sleeping loop wakes; the step itself may add work without it.
  std::function<void()> work_added;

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
  void _added() {
    if (!_in_step && work_added) work_added();
  }

  FrameClock _clock;
  bool _paused = false;
  bool _in_step = false;
  double _last_process_ms = 0.0;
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

}  // namespace zbk::rt

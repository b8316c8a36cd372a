#pragma once
// Timers of the frame loop: one-shot or repeating, on the scaled frame clock or
// real seconds, bound to an owner or not. The scheduler counts them down.
#include <functional>
#include <memory>
#include <vector>

#include "runtime/anchor.h"
#include "runtime/wait_record.h"

namespace zbk::rt {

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

struct TimerOptions {
  bool repeat = false;
  // Runs while the tree is paused (only for timers without an owner; owned timers
  // follow their owner).
  bool process_always = true;
  // Counts real seconds, unaffected by the time scale.
  bool ignore_time_scale = false;
};

}  // namespace zbk::rt

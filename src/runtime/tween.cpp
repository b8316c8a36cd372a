/*
 * Runs a tween as a list of steps, each holding tweeners that advance together. _add sorts every
 * new tweener into the last step or a fresh one, and step() spends the frame's time on the current
 * step, carrying what is left into the next step or loop. After the last loop, _finish runs the
 * callbacks and then the waiters. kill and abandon only set a flag and deal with the waiters, so
 * step() has to check that flag again after running a tweener.
 */
#include "runtime/tween.h"

#include <algorithm>
#include <limits>

namespace zbk::rt {

namespace {
class IntervalTweener final : public Tweener {
 public:
  explicit IntervalTweener(double d) : _dur(d < 0 ? 0 : d) {}
  double duration() const override { return _dur; }
  void apply(double) override {}

 private:
  double _dur;
};

// Has no duration of its own, so the first advance past the delay calls apply(1.0). _called limits
// it to one call per loop, and rewind re-arms it.
class CallbackTweener final : public Tweener {
 public:
  explicit CallbackTweener(std::function<void()> fn) : _fn(std::move(fn)) {}
  void rewind() override { _called = false; }
  void apply(double eased) override {
    if (eased >= 1.0 && !_called) {
      _called = true;
      if (_fn) _fn();
    }
  }

 private:
  std::function<void()> _fn;
  bool _called = false;
};
}  // namespace

Tweener& Tween::_add(std::unique_ptr<Tweener> t) {
  // The first tweener opens a step, and parallel() outweighs chain() if both were called. Both
  // requests are cleared below, so they count for one tweener only.
  const bool join = !_steps.empty() && ((_parallel_default && !_chain_next) || _join_next);
  if (!join) _steps.emplace_back();
  t->_trans = _trans;
  t->_ease = _ease;
  _join_next = false;
  _chain_next = false;
  _steps.back().tweeners.push_back(std::move(t));
  return *_steps.back().tweeners.back();
}

Tweener& Tween::tween_interval(double seconds) {
  return _add(std::make_unique<IntervalTweener>(seconds));
}

Tweener& Tween::tween_callback(std::function<void()> fn) {
  return _add(std::make_unique<CallbackTweener>(std::move(fn)));
}

void Tween::kill() {
  if (!is_running()) return;
  _killed = true;
  // Moved out first, so a waiter that resumes here and touches the list does not disturb the loop.
  auto waiters = std::move(_waiters);
  _waiters.clear();
  for (auto& rec : waiters) {
    if (_wake)
      _wake->queue_ready(rec);
    else
      resume_waiter(rec);
  }
}

void Tween::abandon() {
  _killed = true;
  _waiters.clear();
}

void Tween::_restart_loop() {
  _current = 0;
  for (auto& s : _steps) {
    for (auto& t : s.tweeners) {
      t->_elapsed = 0.0;
      t->_started = false;
      t->_done = false;
      t->rewind();
    }
  }
}

void Tween::_finish() {
  _finished = true;
  // A callback added while these run lands in the emptied list and is not called in this pass.
  auto callbacks = std::move(_on_finished);
  _on_finished.clear();
  for (auto& fn : callbacks) fn();
  auto waiters = std::move(_waiters);
  _waiters.clear();
  for (auto& rec : waiters) resume_waiter(rec);
}

bool Tween::step(double dt) {
  if (!is_running()) return false;
  // elapsed() therefore counts scaled time: at speed 2, a 0.1 s frame adds 0.2.
  dt *= _speed;
  _total_elapsed += dt;
  while (true) {
    const double loop_start_dt = dt;
    while (_current < _steps.size()) {
      for (size_t i = 0; i < _steps[_current].tweeners.size(); ++i) {
        if (_steps[_current].tweeners[i]->target_gone()) {
          abandon();
          return false;
        }
      }
      // The slowest tweener decides the time passed on: with 0.3 and 0.2 left over, the next step
      // starts with 0.2.
      double min_left = std::numeric_limits<double>::infinity();
      bool all_done = true;
      // Indexed afresh because a callback may add tweeners and move the vectors; t itself stays
      // valid, as it lives on the heap.
      for (size_t i = 0; i < _steps[_current].tweeners.size(); ++i) {
        Tweener& t = *_steps[_current].tweeners[i];
        if (t._done) continue;
        const double left = t.advance(dt);
        if (_killed) return false;  // a callback ended the tween
        if (left < 0.0)
          all_done = false;
        else
          min_left = std::min(min_left, left);
      }
      if (!all_done) return true;
      if (min_left != std::numeric_limits<double>::infinity()) dt = min_left;
      ++_current;
    }
    ++_loops_done;
    if (_loops != 0 && _loops_done >= _loops) break;
    _restart_loop();
    // A loop that took no time would spin forever: go on next frame.
    if (dt >= loop_start_dt && loop_start_dt > 0.0) return true;
    // Nothing is left for the new loop, so it begins with the next frame.
    if (dt <= 0.0) return true;
  }
  _finish();
  return false;
}

}  // namespace zbk::rt

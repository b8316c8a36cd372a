#pragma once
// Tweens: sequential and parallel steps of value changes, intervals and
// callbacks, on the scheduler's clock. A tween bound to an owner pauses and dies
// with it.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/anchor.h"
#include "runtime/value_tweener.h"
#include "runtime/wait_record.h"
#include "runtime/wake_queue.h"

namespace zbk::rt {

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  // A tween of no frame loop: nothing steps it, and a kill resumes its waiters at once.
  Tween() = default;
  // Bound to `owner` (null: none); a kill hands its waiters to `wake`.
  Tween(WakeQueue* wake, LifeRef owner) : _owner(std::move(owner)), _wake(wake) {}

  // Steps added after this run together with the previous step.
  Tween& set_parallel(bool parallel = true) {
    _parallel_default = parallel;
    return *this;
  }
  // The next step joins the previous one.
  Tween& parallel() {
    _join_next = true;
    return *this;
  }
  // The next step starts after the previous one, even in parallel mode.
  Tween& chain() {
    _chain_next = true;
    return *this;
  }
  // Defaults of the steps added after this call.
  Tween& set_trans(Trans t) {
    _trans = t;
    return *this;
  }
  Tween& set_ease(Ease e) {
    _ease = e;
    return *this;
  }
  // 0 repeats forever; 1 (the default) plays once.
  Tween& set_loops(int loops) {
    _loops = loops < 0 ? 0 : loops;
    return *this;
  }
  Tween& set_speed_scale(double s) {
    _speed = s < 0 ? 0 : s;
    return *this;
  }

  // Changes a value from what `get` reads when the step begins to `to`. With a
  // guard object, the tween is killed when that object is gone.
  template <class T>
  ValueTweener<T>& tween_property(std::function<T()> get, std::function<void(const T&)> set, T to, double duration,
                                  QObject* guard = nullptr) {
    auto t = std::make_unique<ValueTweener<T>>(std::move(get), std::move(set), to, duration, guard);
    return static_cast<ValueTweener<T>&>(_add(std::move(t)));
  }
  // Calls `set` with values from `from` to `to`.
  template <class T>
  ValueTweener<T>& tween_method(std::function<void(const T&)> set, T from, T to, double duration,
                                QObject* guard = nullptr) {
    auto t = std::make_unique<ValueTweener<T>>(nullptr, std::move(set), to, duration, guard);
    t->from(from);
    return static_cast<ValueTweener<T>&>(_add(std::move(t)));
  }
  Tweener& tween_interval(double seconds);
  Tweener& tween_callback(std::function<void()> fn);

  // Stops at once; code awaiting the tween resumes in the next frame.
  void kill();
  // Stops without resuming anything; for owners that are gone.
  void abandon();
  bool is_running() const { return !_killed && !_finished; }
  bool is_finished() const { return _finished; }
  bool is_valid() const { return !_killed; }
  double elapsed() const { return _total_elapsed; }
  void on_finished(std::function<void()> fn) { _on_finished.push_back(std::move(fn)); }

  // What the frame loop and the awaits use; the scheduler reaches nothing else.
  // The life of the owner it is bound to; null when it has none.
  const LifeRef& owner() const { return _owner; }
  // Advances by one frame of `dt` seconds; false once it is over.
  bool step(double dt);
  // For awaits: resumed when the tween ends or is killed by code.
  void add_waiter(const WaitRef& rec) { _waiters.push_back(rec); }

 private:
  Tweener& _add(std::unique_ptr<Tweener> t);
  void _finish();
  void _restart_loop();
  struct Step {
    std::vector<std::unique_ptr<Tweener>> tweeners;
  };
  LifeRef _owner;
  WakeQueue* _wake = nullptr;
  std::vector<Step> _steps;
  size_t _current = 0;
  bool _parallel_default = false;
  bool _join_next = false;
  bool _chain_next = false;
  Trans _trans = Trans::LINEAR;
  Ease _ease = Ease::IN_OUT;
  int _loops = 1;
  int _loops_done = 0;
  double _speed = 1.0;
  double _total_elapsed = 0.0;
  bool _killed = false;
  bool _finished = false;
  std::vector<WaitRef> _waiters;
  std::vector<std::function<void()>> _on_finished;
};
using TweenRef = std::shared_ptr<Tween>;

}  // namespace zbk::rt

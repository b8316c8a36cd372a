#pragma once
// Coroutines for animation and pacing. A task belongs to an anchor (an element or
// the scheduler); when the anchor dies, its suspended tasks are destroyed, never
// resumed. Awaits resume inside the frame step. Only the awaits below can be used
// inside a Task (network waits belong in QCoro tasks), so nothing resumes a task
// from outside the scheduler's control.
#include <QObject>
#include <QPointer>
#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "runtime/scene_timer.h"
#include "runtime/scheduler.h"
#include "runtime/tween.h"

namespace zbk::rt {

struct RootState {
  Scheduler* scheduler = nullptr;
  LifeRef owner;
  std::coroutine_handle<> root;  // null once the whole chain is gone
  bool running = false;
  bool cancelled = false;
};

// Marks a type as an await a Task accepts.
struct AwaitBase {};

template <class A>
concept RtAwait = std::derived_from<std::remove_cvref_t<A>, AwaitBase>;

template <class T = void>
class Task;

struct PromiseBase {
  std::shared_ptr<RootState> root;
  std::coroutine_handle<> continuation;  // the awaiting parent, for nested tasks

  std::suspend_always initial_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { std::terminate(); }

  template <RtAwait A>
  A&& await_transform(A&& a) noexcept {
    return std::forward<A>(a);
  }
  template <class U>
  auto await_transform(Task<U>&& t) noexcept;
};

// Ends a nested task by handing control back to its parent; a finished root frees
// itself and leaves its owner's list.
struct FinalAwait {
  bool await_ready() const noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    PromiseBase& p = h.promise();
    if (p.continuation) return p.continuation;
    finish_root(p.root);
    return std::noop_coroutine();
  }
  void await_resume() const noexcept {}
  static void finish_root(const std::shared_ptr<RootState>& st) noexcept;
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  FinalAwait final_suspend() noexcept { return {}; }
  template <class V>
  void return_value(V&& v) {
    value.emplace(std::forward<V>(v));
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  FinalAwait final_suspend() noexcept { return {}; }
  void return_void() noexcept {}
};

template <class T>
class Task {
 public:
  using promise_type = Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : _h(h) {}
  Task(Task&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  ~Task() { reset(); }
  bool valid() const { return static_cast<bool>(_h); }
  Handle release() { return std::exchange(_h, {}); }
  Handle handle() const { return _h; }

 private:
  void reset() {
    if (_h) _h.destroy();
    _h = {};
  }
  Handle _h;
};

template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// Awaiting a nested task: it runs at once as part of the same chain and belongs
// to the same owner.
template <class T>
struct TaskAwait {
  Task<T> task;
  bool await_ready() const noexcept { return !task.valid(); }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
    auto& child = task.handle().promise();
    child.root = parent.promise().root;
    child.continuation = parent;
    return task.handle();
  }
  T await_resume() {
    if constexpr (!std::is_void_v<T>) return std::move(*task.handle().promise().value);
  }
};

template <class U>
auto PromiseBase::await_transform(Task<U>&& t) noexcept {
  return TaskAwait<U>{std::move(t)};
}

struct TaskAccess {
  // Starts `task` owned by `owner`, on `scheduler`; it runs until its first await.
  template <class T>
  static void start(Scheduler& scheduler, Anchor& owner, Task<T> task) {
    auto h = task.release();
    if (!h) return;
    auto st = std::make_shared<RootState>();
    st->scheduler = &scheduler;
    st->owner = owner.life();
    st->root = h;
    h.promise().root = st;
    owner._tasks.push_back(st);
    auto rec = std::make_shared<WaitRecord>(WaitRecord{h, st});
    resume_waiter(rec);
  }
};

// Starts a task that belongs to the scheduler itself (lives until it ends or the
// scheduler goes).
template <class T>
void start(Scheduler& scheduler, Task<T> task) {
  TaskAccess::start(scheduler, scheduler.own_anchor(), std::move(task));
}
template <class T>
void start(Scheduler& scheduler, Anchor& owner, Task<T> task) {
  TaskAccess::start(scheduler, owner, std::move(task));
}

// An await's hold on its wait record: the record is cleared when the awaiting
// frame is destroyed first, so nothing resumes a frame that is gone.
class WaitHolder {
 public:
  WaitHolder() = default;
  WaitHolder(WaitHolder&& o) noexcept : rec(std::move(o.rec)) {}
  WaitHolder& operator=(WaitHolder&&) = delete;
  ~WaitHolder() {
    if (rec) rec->handle = {};
  }
  template <class P>
  WaitRef& make(std::coroutine_handle<P> h) {
    rec = std::make_shared<WaitRecord>(WaitRecord{h, h.promise().root});
    return rec;
  }
  WaitRef rec;
};

// co_await rt::seconds(0.3): scaled frame seconds on the owner's clock; pauses
// with the owner. Zero or less resumes in the next frame.
struct seconds : AwaitBase {
  explicit seconds(double s) : span(s) {}
  double span;
  WaitHolder w;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    auto& st = h.promise().root;
    st->scheduler->_wait_seconds(w.make(h), span, st->owner);
  }
  void await_resume() const noexcept {}
};

// co_await rt::next_frame(): resumes in the timers phase of the next frame.
struct next_frame : AwaitBase {
  WaitHolder w;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    h.promise().root->scheduler->_wait_next_frame(w.make(h));
  }
  void await_resume() const noexcept {}
};

// co_await rt::timeout(timer): the next time the timer fires.
struct timeout : AwaitBase {
  explicit timeout(TimerRef t) : timer(std::move(t)) {}
  TimerRef timer;
  WaitHolder w;
  bool await_ready() const noexcept { return !timer; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    h.promise().root->scheduler->_wait_timer(w.make(h), timer);
  }
  void await_resume() const noexcept {}
};

// co_await rt::finished(tween): when the tween ends (or is killed by code). A
// tween that dies with its owner never resumes its waiters.
struct finished : AwaitBase {
  explicit finished(TweenRef t) : tween(std::move(t)) {}
  TweenRef tween;
  WaitHolder w;
  bool await_ready() const noexcept { return !tween || !tween->is_running(); }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    tween->add_waiter(w.make(h));
  }
  void await_resume() const noexcept {}
};

// co_await rt::signal(sender, &Sender::changed): the next emission, resumed in the
// next frame step. A sender that is gone never resumes the task.
template <class Sender, class Signal>
struct signal : AwaitBase {
  signal(Sender* s, Signal sig) : sender(s), sig(sig) {}
  signal(signal&& o) noexcept : sender(o.sender), sig(o.sig), w(std::move(o.w)), ctx(std::move(o.ctx)) {}
  QPointer<Sender> sender;
  Signal sig;
  WaitHolder w;
  std::unique_ptr<QObject> ctx;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    WaitRef rec = w.make(h);
    if (!sender) return;  // nothing will ever emit: wait until the owner goes
    ctx = std::make_unique<QObject>();
    std::weak_ptr<int> alive = h.promise().root->scheduler->_alive_token();
    Scheduler* sched = h.promise().root->scheduler;
    QObject::connect(sender.data(), sig, ctx.get(), [rec, alive, sched]() {
      if (alive.expired() || !rec->handle) return;
      sched->queue_ready(rec);
    });
  }
  void await_resume() noexcept { ctx.reset(); }
};

}  // namespace zbk::rt

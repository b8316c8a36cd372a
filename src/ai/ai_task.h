#pragma once
// The coroutine of the computer player's awaitable choice. It starts at once
// and runs until it has to wait for a frame; the task object owns the
// coroutine, so dropping the task destroys it and it never resumes anyone.
// When the owner it works for is gone, it stops at its next wake-up without
// resuming its awaiter: whoever awaited it was owned by that owner too.
#include <QMetaObject>
#include <QObject>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

#include "ai/frame_source.h"

namespace zbk {

template <typename T>
class AITask {
 public:
  struct promise_type {
    T value{};
    bool cancelled = false;
    std::coroutine_handle<> continuation;
    QObject receiver;  // context of the frame connection: gone with the coroutine
    QMetaObject::Connection connection;

    AITask get_return_object() { return AITask(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    struct Final {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        promise_type& p = h.promise();
        if (p.continuation && !p.cancelled) return p.continuation;
        return std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  // Waits for the next frame in which `frames` is not paused; gives false
  // (and cancels the task) when `owner` has expired meanwhile. Holds only
  // pointers into the coroutine's frame: awaiters with non-trivial members
  // are mishandled by some compilers' coroutine lowering.
  struct NextFrame {
    FrameSource* frames;
    const std::weak_ptr<const void>* owner;
    Handle h{};

    bool await_ready() const noexcept { return false; }
    void await_suspend(Handle handle) {
      h = handle;
      h.promise().connection = QObject::connect(frames, &FrameSource::frame, &h.promise().receiver, [this] {
        if (frames->paused()) return;
        QObject::disconnect(h.promise().connection);
        h.resume();
      });
    }
    bool await_resume() {
      if (!owner->expired()) return true;
      h.promise().cancelled = true;
      return false;
    }
  };

  AITask() = default;
  AITask(AITask&& o) noexcept : _h(std::exchange(o._h, {})) {}
  AITask& operator=(AITask&& o) noexcept {
    if (this != &o) {
      reset();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  AITask(const AITask&) = delete;
  AITask& operator=(const AITask&) = delete;
  ~AITask() { reset(); }

  bool valid() const { return static_cast<bool>(_h); }
  bool done() const { return _h && _h.done(); }
  // Stopped because its owner went away; it has no result.
  bool cancelled() const { return _h && _h.promise().cancelled; }
  const T& result() const { return _h.promise().value; }

  // Awaitable from any coroutine.
  bool await_ready() const noexcept { return !_h || _h.done(); }
  void await_suspend(std::coroutine_handle<> c) { _h.promise().continuation = c; }
  T await_resume() { return _h ? _h.promise().value : T{}; }

 private:
  explicit AITask(Handle h) : _h(h) {}
  void reset() {
    if (_h) _h.destroy();
    _h = {};
  }
  Handle _h{};
};

}  // namespace zbk

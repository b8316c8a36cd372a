/*
 * Runs a frame's timed work in a fixed order: clock, input, timers and resumed waits, tweens,
 * processing by priority, deferred calls, frees and redraw. Input, process collection, frees and
 * redraw are hooks, skipped when unset. New timers and tweens gather in side lists and join at the
 * start of their phase, so callbacks may create more during a loop. Owned work holds its owner's
 * life line: it is skipped once the owner is dead and held back while the anchor is inactive.
 * Between frames, has_work and next_timer_in tell whether and when a step is needed.
 */
#include "runtime/scheduler.h"

#include <algorithm>
#include <chrono>

namespace zbk::rt {

namespace {
// Sums of frame steps drift by a few ulps; a deadline this close counts as reached.
constexpr double kTimeEpsilon = 1e-9;

class AlwaysAnchor final : public Anchor {
 public:
  ~AlwaysAnchor() override { release_anchor(); }
  // Ignores the pause, so work owned by this anchor runs in paused frames too.
  bool anchor_active(bool) const override { return true; }
};
}  // namespace

Scheduler::Scheduler() : _own(std::make_unique<AlwaysAnchor>()) {}

// Tweens are shared and were given a pointer to this scheduler, so those a caller still holds must
// be abandoned before it goes, including the ones that have not started.
Scheduler::~Scheduler() {
  _own.reset();
  for (auto& t : _tweens) t->abandon();
  for (auto& t : _new_tweens) t->abandon();
}

// With an owner, its anchor alone decides and process_always has no say; without one, work runs
// unless paused or marked process_always.
bool Scheduler::_runs(const LifeRef& owner, bool owned, bool process_always) const {
  if (owned) return owner && owner->anchor && owner->anchor->anchor_active(_paused);
  return process_always || !_paused;
}

TimerRef Scheduler::create_timer(double seconds, Anchor* owner, TimerOptions options) {
  auto t = std::make_shared<SceneTimer>();
  t->_wait_time = seconds;
  t->_time_left = seconds;
  t->_repeat = options.repeat;
  t->_process_always = options.process_always;
  t->_ignore_time_scale = options.ignore_time_scale;
  if (owner) {
    t->_owned = true;
    t->_owner = owner->life();
  }
  _new_timers.push_back(t);
  _added();
  return t;
}

TweenRef Scheduler::create_tween(Anchor* owner) {
  auto t = std::make_shared<Tween>(this, owner ? owner->life() : LifeRef());
  _new_tweens.push_back(t);
  _added();
  return t;
}

void Scheduler::call_deferred(std::function<void()> fn, Anchor* owner) {
  Deferred d;
  d.fn = std::move(fn);
  if (owner) {
    d.owned = true;
    d.owner = owner->life();
  }
  _deferred.push_back(std::move(d));
  _added();
}

int Scheduler::add_processor(int priority, std::function<void(double)> fn, Anchor* owner) {
  Processor p;
  p.id = _next_processor_id++;
  p.entry.priority = priority;
  p.entry.fn = std::move(fn);
  p.owned = owner != nullptr;
  if (owner) p.entry.owner = owner->life();
  _processors.push_back(std::move(p));
  return _processors.back().id;
}

void Scheduler::remove_processor(int id) {
  std::erase_if(_processors, [id](const Processor& p) { return p.id == id; });
}

void Scheduler::_wait_next_frame(WaitRef rec) {
  _next_frame.push_back(std::move(rec));
  _added();
}

// A wait is a timer with no callbacks and one waiter. Its process_always matters only without an
// owner.
void Scheduler::_wait_seconds(WaitRef rec, double seconds, const LifeRef& owner) {
  auto t = std::make_shared<SceneTimer>();
  t->_wait_time = seconds;
  t->_time_left = seconds;
  t->_owned = owner != nullptr;
  t->_owner = owner;
  t->_process_always = true;
  t->_waiters.push_back(std::move(rec));
  _new_timers.push_back(std::move(t));
  _added();
}

void Scheduler::_wait_timer(WaitRef rec, const TimerRef& timer) {
  timer->_waiters.push_back(std::move(rec));
}

void Scheduler::queue_ready(WaitRef rec) {
  _ready.push_back(std::move(rec));
  _added();
}

bool Scheduler::has_work() const {
  if (!_deferred.empty() || !_next_frame.empty() || !_ready.empty() || !_new_tweens.empty()) return true;
  return std::any_of(_tweens.begin(), _tweens.end(), [this](const TweenRef& t) {
    const LifeRef& owner = t->owner();
    // A tween held back by its owner is no work, but one whose owner died is: the next step has to
    // abandon it.
    return t->is_running() && (!owner || !owner->alive() || _runs(owner, true, true));
  });
}

double Scheduler::next_timer_in() const {
  double best = -1.0;
  const auto consider = [&](const TimerRef& t) {
    if (t->_stopped) return;
    if (t->_owned && !t->_owner->alive()) {
      // Nothing later can replace this, as no remaining time is below 0.
      best = 0.0;  // dropped at the next step
      return;
    }
    if (!_runs(t->_owner, t->_owned, t->_process_always)) return;
    double left = std::max(0.0, t->_time_left);
    if (!t->_ignore_time_scale) {
      if (_clock.time_scale() <= 0.0) return;  // frozen time never reaches it
      // Turns scaled time into real seconds: 1 s left at a time scale of 0.5 is 2 s away.
      left /= _clock.time_scale();
    }
    if (best < 0.0 || left < best) best = left;
  };
  for (const auto& t : _timers) consider(t);
  for (const auto& t : _new_timers) consider(t);
  return best;
}

void Scheduler::_timers_phase(double dt, double real_dt) {
  // Waits for "the next frame" that were made before this frame resume first.
  auto next = std::move(_next_frame);
  // Waits made while the old ones resume land in the emptied list and so last until the next
  // frame.
  _next_frame.clear();
  for (auto& rec : next) resume_waiter(rec);

  // Timers made since the last timers phase count from this frame; those made
  // while this phase runs wait for the next.
  for (auto& t : _new_timers) _timers.push_back(std::move(t));
  _new_timers.clear();
  const size_t count = _timers.size();
  for (size_t i = 0; i < count; ++i) {
    TimerRef t = _timers[i];
    if (t->_stopped) continue;
    if (t->_owned && !t->_owner->alive()) {
      t->_stopped = true;
      continue;
    }
    if (!_runs(t->_owner, t->_owned, t->_process_always)) continue;
    t->_time_left -= t->_ignore_time_scale ? real_dt : dt;
    if (t->_time_left > kTimeEpsilon) continue;
    if (t->_repeat) {
      // Carries the overshoot so that repeats don't drift: a 0.5 s timer at -0.03 goes on with
      // 0.47. If a frame spans more than a whole interval, it fires once and starts over: 0.1 s at
      // -0.25 gives -0.15, reset to 0.1.
      t->_time_left += t->_wait_time;
      if (t->_time_left <= kTimeEpsilon) t->_time_left = t->_wait_time;
    } else {
      t->_time_left = 0.0;
      t->_stopped = true;
    }
    auto callbacks = t->_callbacks;  // a callback may add more
    for (auto& fn : callbacks) {
      fn();
      // A callback may free the owner; the remaining callbacks are then skipped, but waiters still
      // resume.
      if (t->_owned && !t->_owner->alive()) break;
    }
    auto waiters = std::move(t->_waiters);
    t->_waiters.clear();
    for (auto& rec : waiters) resume_waiter(rec);
  }
  std::erase_if(_timers, [](const TimerRef& t) { return t->_stopped; });

  // Emissions that arrived since the last frame (and during this phase).
  for (size_t i = 0; i < _ready.size(); ++i) {
    // Copied by index because resuming may append to _ready and move its storage; what is added
    // resumes in this same phase.
    WaitRef rec = _ready[i];
    resume_waiter(rec);
  }
  _ready.clear();
}

void Scheduler::_tweens_phase(double dt) {
  for (auto& t : _new_tweens) _tweens.push_back(std::move(t));
  _new_tweens.clear();
  const size_t count = _tweens.size();
  for (size_t i = 0; i < count; ++i) {
    TweenRef t = _tweens[i];
    if (!t->is_running()) continue;
    const LifeRef& owner = t->owner();
    if (owner && !owner->alive()) {
      t->abandon();
      continue;
    }
    // A held tween stays in the list and loses no time, as its step is not called.
    if (!_runs(owner, owner != nullptr, true)) continue;
    t->step(dt);
  }
  std::erase_if(_tweens, [](const TweenRef& t) { return !t->is_running(); });
}

void Scheduler::_flush_deferred() {
  for (size_t i = 0; i < _deferred.size(); ++i) {
    // Moved out first, since the call may defer more and move the storage. Calls added that way
    // run in this same flush.
    Deferred d = std::move(_deferred[i]);
    if (d.owned && !d.owner->alive()) continue;
    d.fn();
  }
  _deferred.clear();
}

void Scheduler::step(double real_dt) {
  _in_step = true;
  const double dt = _clock.advance(real_dt);
  const double rdt = _clock.last_real_dt();
  if (input_phase) input_phase();
  _timers_phase(dt, rdt);
  _tweens_phase(dt);

  const auto process_start = std::chrono::steady_clock::now();
  std::vector<ProcessEntry> entries;
  if (collect_process) collect_process(entries);
  for (auto& p : _processors) {
    // Processors without an owner run in paused frames too. Entries are copies, so one removed
    // during the loop still runs this frame.
    if (_runs(p.entry.owner, p.owned, true)) entries.push_back(p.entry);
  }
  // Stable, so at equal priority collected entries keep their order and come before processors.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ProcessEntry& a, const ProcessEntry& b) { return a.priority < b.priority; });
  for (auto& e : entries) {
    // Checked right before the call because an earlier entry may have freed this owner.
    if (e.owner && !e.owner->alive()) continue;
    e.fn(dt);
  }
  _last_process_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - process_start).count();

  // Deferred calls come before the queued frees, and redraw comes last, after both have had their
  // effect.
  _flush_deferred();
  if (free_phase) free_phase();
  if (redraw_phase) redraw_phase();
  _in_step = false;
}

}  // namespace zbk::rt

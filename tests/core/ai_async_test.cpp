/*
 * Checks that a move chosen by a coroutine over several frames equals the one chosen in a single
 * call, and that the work stops when the chooser, the task or the frame source goes away.
 * StepClock replaces real time and counts its reads, the tests step FrameSource by hand, and
 * Caller is a coroutine that awaits the choice. The choosers compared share a seed and a position,
 * so a difference can only come from how the search was run.
 */
#include <gtest/gtest.h>

#include <coroutine>
#include <optional>

#include "ai/ai_manager.h"
#include "core/ai_fixtures.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Time moves only when it is read: with a step of 700 the reads give 700, 1400, 2100. Elapsed time
// thus depends on the number of reads and not on the machine's speed, and an unchanged count tells
// a test that the search did not consult the clock.
class StepClock final : public AIClock {
 public:
  explicit StepClock(int64_t step_us) : _step(step_us) {}
  int64_t now_us() const override { return _now += _step; }
  int64_t reads() const { return _now / _step; }

 private:
  int64_t _step;
  mutable int64_t _now = 0;
};

// A caller coroutine owned by the test: destroying it destroys its frame.
struct Caller {
  struct promise_type {
    Caller get_return_object() { return Caller{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Staying suspended at the end keeps the frame alive for ~Caller; with suspend_never the frame
    // would free itself and destroy() would then act on a dead handle.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  explicit Caller(std::coroutine_handle<promise_type> h) : h(h) {}
  // Empties the source, so that only one Caller destroys the frame.
  Caller(Caller&& o) noexcept : h(std::exchange(o.h, {})) {}
  ~Caller() {
    if (h) h.destroy();
  }
  std::coroutine_handle<promise_type> h;
};

// Runs at once up to the first suspension inside co_await. The state is copied into the frame,
// while ai, frames, out and resumed are only referred to and must live for as long as the
// coroutine can still run.
Caller await_choice(AIManager& ai, GameState s, FrameSource& frames, std::optional<LegalMove>* out, bool* resumed) {
  *out = co_await ai.choose_move_async(s, frames);
  *resumed = true;
}

// Four players in the middle of a match with two dice and many follow-ups.
GameState busy_position() {
  GameState s = ai_state({0, 1, 2, 3});
  on_track(s, 0, 7);
  on_track(s, 1, 33);
  on_track(s, 2, 52);
  on_home(s, 3, 3);
  on_track(s, 4, 29);
  on_track(s, 5, 44);
  on_track(s, 8, 3);
  on_track(s, 9, 61);
  on_track(s, 12, 18);
  on_track(s, 13, 71);
  s.phase = AWAIT_MOVE;
  s.entered_arms = {0, 1, 2, 3};
  s.turn_number = 9;
  s.dice = {DieRecord{5}, DieRecord{3}, DieRecord{4}};
  return s;
}

bool same(const std::optional<LegalMove>& a, const std::optional<LegalMove>& b) {
  // Two empty choices are equal; an empty one and a move are not.
  if (!a || !b) return !a && !b;
  return a->type == b->type && a->piece == b->piece && a->die == b->die && a->route == b->route;
}

}  // namespace

TEST(AIAsync, SameChoiceAsSyncSpreadOverFrames) {
  const GameState s = busy_position();
  for (const Difficulty d : {Difficulty::EASY, Difficulty::NORMAL, Difficulty::HARD}) {
    for (uint64_t seed : {1u, 2u, 3u}) {
      AIManager sync(nullptr, d, seed), async(nullptr, d, seed);
      StepClock clock(700);
      async.set_clock(&clock);
      FrameSource frames;
      const auto expected = sync.choose_move(s);
      AIChoice task = async.choose_move_async(s, frames);
      int frame_count = 0;
      // The cap turns a task that never finishes into a failed assertion instead of a hanging
      // test.
      while (!task.done() && frame_count < 100000) {
        frames.step();
        ++frame_count;
      }
      ASSERT_TRUE(task.done());
      EXPECT_FALSE(task.cancelled());
      EXPECT_TRUE(same(task.result(), expected)) << "difficulty " << static_cast<int>(d) << " seed " << seed;
      EXPECT_GT(frame_count, 1) << "difficulty " << static_cast<int>(d);
      // Both made the same random draws: they stay in step afterwards.
      EXPECT_TRUE(same(sync.choose_random(s), async.choose_random(s)));
    }
  }
}

TEST(AIAsync, WaitsWhilePausedAndResumesTheAwaiter) {
  AIManager ai(nullptr, Difficulty::HARD, 4);
  StepClock clock(1000);
  ai.set_clock(&clock);
  FrameSource frames;
  std::optional<LegalMove> got;
  bool resumed = false;
  Caller caller = await_choice(ai, busy_position(), frames, &got, &resumed);
  ASSERT_FALSE(resumed);
  frames.set_paused(true);
  const int64_t reads = clock.reads();
  for (int i = 0; i < 50; ++i) frames.step();
  EXPECT_EQ(clock.reads(), reads) << "no work while paused";
  EXPECT_FALSE(resumed);
  frames.set_paused(false);
  for (int i = 0; i < 100000 && !resumed; ++i) frames.step();
  ASSERT_TRUE(resumed);
  AIManager twin(nullptr, Difficulty::HARD, 4);
  EXPECT_TRUE(same(got, twin.choose_move(busy_position())));
}

TEST(AIAsync, StopsWhenItsOwnerIsGone) {
  FrameSource frames;
  StepClock clock(1000);
  std::optional<LegalMove> got;
  bool resumed = false;
  auto ai = std::make_unique<AIManager>(nullptr, Difficulty::HARD, 4);
  ai->set_clock(&clock);
  {
    Caller caller = await_choice(*ai, busy_position(), frames, &got, &resumed);
    ai.reset();
    for (int i = 0; i < 20; ++i) frames.step();
    EXPECT_FALSE(resumed) << "the awaiter belongs to the gone owner";
  }
  // The task held directly: it reports the stop and has no result.
  ai = std::make_unique<AIManager>(nullptr, Difficulty::HARD, 4);
  ai->set_clock(&clock);
  AIChoice task = ai->choose_move_async(busy_position(), frames);
  ASSERT_FALSE(task.done());
  ai.reset();
  // One step after the owner is gone must be enough for the task to end.
  frames.step();
  EXPECT_TRUE(task.done());
  EXPECT_TRUE(task.cancelled());
  EXPECT_FALSE(task.result());
}

TEST(AIAsync, DroppedTaskOrFrameSourceNeverResumes) {
  AIManager ai(nullptr, Difficulty::HARD, 4);
  StepClock clock(1000);
  ai.set_clock(&clock);
  FrameSource frames;
  {
    AIChoice task = ai.choose_move_async(busy_position(), frames);
    ASSERT_FALSE(task.done());
  }
  const int64_t reads = clock.reads();
  for (int i = 0; i < 10; ++i) frames.step();
  EXPECT_EQ(clock.reads(), reads);

  auto gone = std::make_unique<FrameSource>();
  AIChoice task = ai.choose_move_async(busy_position(), *gone);
  ASSERT_FALSE(task.done());
  // The source goes while the task still waits for a frame, so the task stays unfinished and is
  // destroyed after its source, at the end of the test.
  gone.reset();
  EXPECT_FALSE(task.done());
}

TEST(AIAsync, PlannerAnswersAtOnce) {
  auto ai = AIManager::online_player(nullptr, 8);
  StepClock clock(1000);
  ai->set_clock(&clock);
  // Zero means no deadline, so the stepping clock cannot cut the plan short and the twin, which
  // has no such clock, must reach the same move.
  ai->tuning().plan_ms = 0;
  FrameSource frames;
  AIChoice task = ai->choose_move_async(busy_position(), frames);
  ASSERT_TRUE(task.done());
  auto twin = AIManager::online_player(nullptr, 8);
  twin->tuning().plan_ms = 0;
  EXPECT_TRUE(same(task.result(), twin->choose_move(busy_position())));
}

// The batch queue of the match screen: one playback loop, strict order,
// notify_idle only after the drain, resyncs and leaving mid-animation.
#include "game/screen/screen_fixture.h"

namespace zbk::test {
namespace {

using Queue = ScreenFixture;

// The state is taken by value, so the shared table stays as it was. The number serves as a mark:
// whichever turn a sync reports tells which batch's state was applied.
GameState turn(GameState s, int n) {
  s.turn_number = n;
  return s;
}

// Both batches are handed over before a single frame runs, so the second finds the first
// unfinished and has to wait in the queue rather than start a loop of its own.
TEST_F(Queue, TwoBatchesInOneFramePlayInOrderAndIdleOnceAfterTheSecondSync) {
  ScriptedSource* src = open_scripted(true);
  std::vector<int> idle_at_sync;
  std::vector<int> turn_at_sync;
  // The values are read while the signal is being emitted. Checked after the run, idle_calls would
  // be 1 whatever the order had been; here 0 at both syncs proves that idle follows the second
  // one.
  QObject::connect(screen, &GameScreen::synced, screen, [&](int, int) {
    idle_at_sync.push_back(src->idle_calls);
    turn_at_sync.push_back(screen->state->turn_number);
  });
  const GameState s = table();
  src->batch({ev("MATCH_STARTED"), ev("TURN_STARTED", {{"arm", 0}})}, turn(s, 1));
  src->batch({ev("ROLL_RESULT", {{"arm", 0}, {"values", QJsonArray{3, 4}}})}, turn(s, 2));
  run(4.0);
  EXPECT_EQ(screen->played, (QStringList{"MATCH_STARTED", "TURN_STARTED", "ROLL_RESULT"}));
  EXPECT_EQ(turn_at_sync, (std::vector<int>{1, 2}));
  EXPECT_EQ(idle_at_sync, (std::vector<int>{0, 0}));
  EXPECT_EQ(src->idle_calls, 1);
  EXPECT_EQ(screen->notify_idle_count(), 1);
  EXPECT_EQ(screen->loops_started(), 1);
  EXPECT_FALSE(screen->busy);
}

TEST_F(Queue, NothingMorePlaysWhileAnEventIsAwaited) {
  ScriptedSource* src = open_scripted(true);
  const GameState s = table();
  src->batch({ev("MATCH_STARTED")}, s);
  for (int i = 0; i < 5; ++i) src->batch({ev("TURN_STARTED", {{"arm", 0}})}, s);
  // Half a second ends inside MATCH_STARTED. Its batch has already left the queue, so six batches
  // sent leave five waiting.
  run(0.5);
  EXPECT_EQ(screen->played, QStringList{"MATCH_STARTED"});
  EXPECT_EQ(screen->queue.size(), 5u);
  EXPECT_TRUE(screen->busy);
  // At 1.5 seconds in total the second event has begun and four batches still wait, which is why
  // idle must not have been reported yet.
  run(1.0);
  EXPECT_EQ(screen->played.size(), 2);
  EXPECT_EQ(screen->max_in_flight, 1);
  EXPECT_EQ(src->idle_calls, 0);
}

TEST_F(Queue, AResyncDuringTheSecondOfFourEventsDropsTheRestAndSyncsTheResyncState) {
  ScriptedSource* src = open_scripted(true);
  std::vector<int> synced_turns;
  QObject::connect(screen, &GameScreen::synced, screen,
                   [&](int, int) { synced_turns.push_back(screen->state->turn_number); });
  const GameState s = table();
  // A batch without events goes straight to its sync. It sets turn 1 as the starting point and
  // accounts for the first of the two idle calls counted at the end.
  src->batch({}, turn(s, 1));
  step();
  ASSERT_EQ(synced_turns, std::vector<int>{1});
  src->batch({ev("TURN_STARTED", {{"arm", 0}}), ev("NO_MOVES", {{"arm", 0}}), ev("TURN_STARTED", {{"arm", 2}}),
              ev("NO_MOVES", {{"arm", 2}})},
             turn(s, 5));
  run(1.5);  // inside the second event
  ASSERT_EQ(screen->played, (QStringList{"TURN_STARTED", "NO_MOVES"}));
  // The resync plays as an event of its own, DEBUG_SYNC. The interrupted batch loses its last two
  // events and its state too: turn 5 is missing from the synced turns, which go from 1 to 9.
  emit src->notice(QStringLiteral("resync"), {{"state", turn(s, 9).to_dict()}});
  run(4.0);
  EXPECT_EQ(screen->played, (QStringList{"TURN_STARTED", "NO_MOVES", "DEBUG_SYNC"}));
  EXPECT_EQ(synced_turns, (std::vector<int>{1, 9}));
  EXPECT_EQ(screen->state->turn_number, 9);
  EXPECT_EQ(src->idle_calls, 2);
}

// A batch that arrives after a stale loop stopped and before its deferred
// restart runs starts a loop itself; the restart must not start a second.
TEST_F(Queue, ABatchBetweenAStaleStopAndItsRestartPlaysOnce) {
  ScriptedSource* src = open_scripted(true);
  const GameState s = table();
  src->batch({}, turn(s, 1));
  step();
  bool injected = false;
  // The flag keeps the injection to one batch, and deferring it places the batch in the narrow gap
  // under test instead of inside the loop that is just ending.
  screen->after_event = [&](const QString& type) {
    if (type != QLatin1String("MATCH_STARTED") || injected) return;
    injected = true;
    // Runs in the same deferred flush, before the loop's restart.
    screen->call_deferred([&] { src->batch({ev("TURN_STARTED", {{"arm", 2}})}, turn(s, 3)); });
  };
  src->batch({ev("MATCH_STARTED"), ev("NO_MOVES", {{"arm", 0}})}, turn(s, 2));
  run(0.5);
  // This lands while MATCH_STARTED is awaited and makes the running loop stale. NO_MOVES is
  // dropped, the resync brings turn 7, and the injected batch, queued behind it, leaves turn 3 as
  // the final state.
  emit src->notice(QStringLiteral("resync"), {{"state", turn(s, 7).to_dict()}});
  run(5.0);
  EXPECT_TRUE(injected);
  EXPECT_EQ(screen->played, (QStringList{"MATCH_STARTED", "DEBUG_SYNC", "TURN_STARTED"}));
  EXPECT_EQ(screen->max_in_flight, 1);
  EXPECT_EQ(screen->state->turn_number, 3);
  EXPECT_FALSE(screen->busy);
}

TEST_F(Queue, LeavingMidEventEndsTheLocalMatchAndAnimatesNothingMore) {
  // The source keeps plain pointers to this checkpoint and the generator below, so both have to
  // outlive the screen that owns the source.
  FakeCheckpoint checkpoint;
  QRandomGenerator random(5);
  LocalMatchSourceOptions o;
  o.services.settings = settings.get();
  o.services.config = config.get();
  o.services.checkpoint = &checkpoint;
  o.random = &random;
  o.data_folder = dir.path();
  auto src = std::make_unique<LocalMatchSource>(o);
  src->start(RulesConfig{}, 2, Difficulty::NORMAL);
  open(std::move(src), true);
  EXPECT_TRUE(config->is_in_match());
  run(0.5);
  ASSERT_EQ(screen->played.size(), 1);
  // Removal hands the screen back alive. Its counters can then still be read after three more
  // seconds, showing that the match ended on leaving the tree and not on destruction.
  std::unique_ptr<rt::Node> gone = tree.root()->remove_child(screen);
  EXPECT_EQ(checkpoint.clears, 1);
  EXPECT_FALSE(config->is_in_match());
  EXPECT_EQ(screen->music, QStringList{"menu"});
  EXPECT_EQ(screen->ambience.back(), false);
  run(3.0);
  EXPECT_EQ(screen->played.size(), 1);
  gone.reset();
  // The fixture's pointer is cleared because its screen has just been destroyed. The last run
  // gives leftover timers or deferred calls a chance to fire with the screen gone.
  screen = nullptr;
  run(0.5);
}

}  // namespace
}  // namespace zbk::test

// The launch screen stepped frame by frame with its warm-up stood in for, and
// the content veil over a tree.
#include "ui/shell/startup_screen.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <memory>

#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "ui/shell/content_update_overlay.h"

namespace zbk {
namespace {

// What the warm-up reports: stages not ready, sounds that never load or
// fail, and whether downloads are still running.
struct Warmup {
  // Each set names only the exceptions, so a fresh Warmup stands for a warm-up with nothing
  // missing or failed.
  QSet<QString> missing_stages;
  QSet<QString> missing_sounds;
  QSet<QString> failed_sounds;
  bool downloads_idle = true;
};

// Builds a screen whose callbacks read `warm` through the fixture when they are called, so a test
// can change an answer between two frames. The tree is not stepped in these tests: a finished
// screen that is queued for deletion can still be read through `screen`.
class StartupTest : public ::testing::Test {
 protected:
  StartupScreen* make(bool resume_only = false) {
    StartupScreenOptions o;
    o.stage_ready = [this](const QString& stage, QSizeF) { return !warm.missing_stages.contains(stage); };
    o.sound_ready = [this](const QString& name) { return !warm.missing_sounds.contains(name); };
    o.sound_failed = [this](const QString& name) { return warm.failed_sounds.contains(name); };
    o.downloads_idle = [this] { return warm.downloads_idle; };
    // Leaves the list in the order it came, so no run depends on chance.
    o.shuffle = [](QStringList&) {};
    screen = tree.root()->add_child(std::make_unique<StartupScreen>(o));
    screen->resume_only = resume_only;
    // Zeroed for each new screen, so the count belongs to the latest one as long as the screens
    // made earlier have already ended or get no more frames.
    completions = 0;
    QObject::connect(screen.data(), &StartupScreen::completed, [this] { ++completions; });
    return screen;
  }
  // Frames of `dt` until the screen finishes or `limit` seconds of real time passed.
  double run(double dt = 1.0 / 60, double limit = 60) {
    // Time is counted from this call, not from the making of the screen: `run(1.0 / 60, 21.9)`
    // followed by `run()` carries the same screen on for up to 60 s more.
    double t = 0;
    while (!screen->finished && t < limit) {
      screen->process(dt);
      t += dt;
    }
    return t;
  }

  rt::SceneTree tree;
  Warmup warm;
  QPointer<StartupScreen> screen;
  int completions = 0;
};

TEST_F(StartupTest, EverythingReadyFinishesAtThreeSecondsOfItsOwnClockNotBefore) {
  make();
  double previous = 0;
  while (!screen->finished) {
    // Keeps the clock as it stood before the last frame. With the checks below, that pins the end
    // to the first frame that reaches 3 s; the 1e-9 absorbs the rounding of about 180 added frame
    // times.
    previous = screen->elapsed;
    screen->process(1.0 / 60);
    if (!screen->finished) {
      EXPECT_LT(screen->elapsed, 3.0 + 1e-9);
    }
  }
  EXPECT_LT(previous, 3.0 + 1e-9);
  EXPECT_NEAR(screen->elapsed, 3.0, 1.0 / 60 + 1e-9);
  EXPECT_GE(screen->elapsed, 3.0 - 1e-9);
  EXPECT_EQ(completions, 1);
  EXPECT_DOUBLE_EQ(screen->progress, 1.0);
  EXPECT_EQ(screen->_audio_done, 8);
}

TEST_F(StartupTest, ALongFrameAdvancesTheClockByAtMostAStep) {
  make();
  // The two times part here: the screen's own clock takes STEP_CAP from the one-second frame,
  // while `_art_wait` takes the whole second. Time limits thus follow real time even when frames
  // are slow.
  screen->process(1.0);
  EXPECT_DOUBLE_EQ(screen->elapsed, StartupScreen::STEP_CAP);
  EXPECT_DOUBLE_EQ(screen->_art_wait, 1.0);
  // One sound a frame, and the five stages at once.
  EXPECT_EQ(screen->_audio_done, 1);
  // The 13 parts are eight sounds and five stages; one sound and five stages make 6.
  EXPECT_DOUBLE_EQ(screen->progress, 6.0 / 13);
}

TEST_F(StartupTest, TheClockWaitsForTheStageArtUntilTwelveSeconds) {
  warm.missing_stages = {"branding", "loading"};
  make();
  // 660 frames are 11 s, still under the limit; the 120 frames further down bring the wait to 13
  // s, past it.
  for (int i = 0; i < 60 * 11; ++i) screen->process(1.0 / 60);
  EXPECT_DOUBLE_EQ(screen->elapsed, 0.0);
  EXPECT_FALSE(screen->art_ready);
  for (int i = 0; i < 60 * 2; ++i) screen->process(1.0 / 60);
  EXPECT_GT(screen->elapsed, 0.0);
}

TEST_F(StartupTest, ResumeOnlyWaitsForTheServerOrTwentyTwoSeconds) {
  make(true);
  // Nothing is missing here, so an ordinary screen would have finished at 3 s; this one is still
  // loading at 21.9 s.
  run(1.0 / 60, 21.9);
  EXPECT_FALSE(screen->finished);
  EXPECT_TRUE(screen->loading);
  run();
  EXPECT_TRUE(screen->finished);
  EXPECT_NEAR(screen->_art_wait, 22.0, 1.0 / 60 + 1e-9);

  // The server's answer ends it at once, without another frame.
  make(true);
  run(1.0 / 60, 0.5);
  EXPECT_FALSE(screen->finished);
  // Checked without a frame in between, so the answer itself has to finish the screen and emit
  // `completed`.
  screen->server_ready();
  EXPECT_TRUE(screen->finished);
  EXPECT_EQ(completions, 1);

  // Outside resume-only mode the answer changes nothing by itself.
  make(false);
  screen->process(1.0 / 60);
  screen->server_ready();
  EXPECT_FALSE(screen->finished);
}

TEST_F(StartupTest, ShouldResumeWithinTenMinutes) {
  // Times are in seconds, and the ten-minute window leaves out its end: 599 s resumes, 600 s does
  // not. An empty id or a missing time refuses, however recent the other value is.
  const double now = 1'800'000'000;
  struct Case {
    const char* name;
    QJsonObject data;
    bool expected;
  };
  const Case cases[] = {
      {"599 s ago", {{"resume_match_id", "m1"}, {"resume_match_at", now - 599}}, true},
      {"600 s ago", {{"resume_match_id", "m1"}, {"resume_match_at", now - 600}}, false},
      {"no match", {{"resume_match_id", ""}, {"resume_match_at", now - 5}}, false},
      {"no time", {{"resume_match_id", "m1"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StartupScreen::should_resume(c.data, now), c.expected);
  }
}

TEST_F(StartupTest, OfflineFallbackAtTwelveSecondsNeedsIdleDownloadsAndEverySound) {
  // The board never arrives, nothing is downloading: finishes short at 12 s.
  warm.missing_stages = {"board"};
  make();
  // The sounds and the other stages are ready, so the missing board alone keeps the progress below
  // 1 when the fallback ends the wait.
  run();
  EXPECT_TRUE(screen->finished);
  EXPECT_NEAR(screen->_art_wait, 12.0, 1.0 / 60 + 1e-9);
  EXPECT_TRUE(screen->_offline_fallback);
  EXPECT_LT(screen->progress, 1.0);

  // A download still running holds it past 12 s.
  warm.downloads_idle = false;
  make();
  // 20 s lies between the 12 s fallback and the 30 s at which the screen gives up, so only the
  // running download can be holding it. `warm` still lacks the board from the first half.
  run(1.0 / 60, 20);
  EXPECT_FALSE(screen->finished);
  EXPECT_FALSE(screen->_offline_fallback);
  warm.downloads_idle = true;
  // One frame is enough: the wait is already past 12 s, and the callback is asked again in that
  // frame.
  screen->process(1.0 / 60);
  EXPECT_TRUE(screen->finished);
}

TEST_F(StartupTest, ASoundThatNeverLoadsOrFailsStillLetsTheScreenFinish) {
  // Never loads: counted 12 s after it was first asked for.
  warm.missing_sounds = {"piece_select"};
  make();
  run(1.0 / 60, 11.9);
  EXPECT_FALSE(screen->finished);
  // Sounds are counted in turn, one a frame. Two are done, then the queue stands at `piece_select`
  // and the later ones wait behind it.
  EXPECT_EQ(screen->_audio_done, 2);
  run();
  EXPECT_TRUE(screen->finished);
  // The 12 s run from the frame that first asks for the sound, and the eight sounds take about a
  // frame each, hence 8/60 more, with two frames of slack. The 3 s clock has long run out by then.
  EXPECT_NEAR(screen->_art_wait, 12.0 + 8.0 / 60, 2.0 / 60);

  // Failed for good: counted at once.
  warm.missing_sounds = {"piece_select"};
  warm.failed_sounds = {"piece_select"};
  make();
  run();
  EXPECT_TRUE(screen->finished);
  EXPECT_NEAR(screen->elapsed, 3.0, 1.0 / 60 + 1e-9);
}

TEST_F(StartupTest, ADownloadThatNeverEndsIsGivenUpAtThirtySeconds) {
  warm.missing_stages = {"social"};
  // A busy download rules out the 12 s fallback, so the missing stage can end only at GIVE_UP_S.
  warm.downloads_idle = false;
  make();
  run(1.0 / 60, 29.9);
  EXPECT_FALSE(screen->finished);
  run();
  EXPECT_TRUE(screen->finished);
  EXPECT_NEAR(screen->_art_wait, StartupScreen::GIVE_UP_S, 1.0 / 60 + 1e-9);
  EXPECT_EQ(completions, 1);
}

TEST_F(StartupTest, FinishEmitsOnceAndThePreviewNeverFinishesByItself) {
  make();
  screen->finish();
  // The second call must do nothing; a second `completed` would make the owner act twice on one
  // launch.
  screen->finish();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(screen->is_queued_for_deletion());

  make();
  screen->preview_stage = "branding";
  // 40 s is beyond the 30 s limit as well, so the preview is held back from that ending too.
  run(1.0 / 60, 40);
  EXPECT_FALSE(screen->finished);
  EXPECT_FALSE(screen->loading);
}

TEST_F(StartupTest, BarNeverRunsAheadOfTheLoadingTimeAndTipsFade) {
  make();
  // Full progress leaves the loading time as the only limit on the bar.
  screen->progress = 1.0;
  struct Case {
    double elapsed;
    double bar;
  };
  // The bar opens at 1.2 s and is full 1.8 s later: (1.65 - 1.2) / 1.8 = 0.25 and (2.55 - 1.2) /
  // 1.8 = 0.75. Times outside that span stay at 0 or 1.
  const Case cases[] = {{0.6, 0.0}, {1.2, 0.0}, {1.65, 0.25}, {2.55, 0.75}, {3.5, 1.0}};
  for (const Case& c : cases) {
    screen->elapsed = c.elapsed;
    EXPECT_NEAR(screen->bar_fraction(), c.bar, 1e-9) << c.elapsed;
  }
  screen->progress = 0.5;
  // At 3 s the time would allow a full bar, so the smaller progress decides. In resume-only mode
  // below, the clock at 0 no longer holds the bar back.
  screen->elapsed = 3.0;
  EXPECT_DOUBLE_EQ(screen->bar_fraction(), 0.5);
  screen->resume_only = true;
  screen->elapsed = 0;
  EXPECT_DOUBLE_EQ(screen->bar_fraction(), 0.5);

  screen->elapsed = 0.0;
  EXPECT_EQ(screen->tip_index(), 0);
  EXPECT_DOUBLE_EQ(screen->tip_opacity(), 0.0);
  screen->elapsed = 1.8;
  EXPECT_DOUBLE_EQ(screen->tip_opacity(), 1.0);
  screen->elapsed = 0.3;
  EXPECT_NEAR(screen->tip_opacity(), 0.5, 1e-9);
  // A tip lasts 3.6 s, so 3.7 s is in the second one. Eight tips take 28.8 s, and 28.9 s is back
  // at the first.
  screen->elapsed = 3.7;
  EXPECT_EQ(screen->tip_index(), 1);
  screen->elapsed = 3.6 * 8 + 0.1;
  EXPECT_EQ(screen->tip_index(), 0);
  EXPECT_EQ(screen->tips.size(), 8);
}

// A window-wide handler that counts the keys it is handed.
class KeyCounter : public rt::Node {
 public:
  KeyCounter() {
    // Listens on both input paths, so a key that slips past the veil on either is counted. One key
    // may count twice, which is why the last check asks for more than zero and not for one.
    set_process_input(true);
    set_process_unhandled_input(true);
  }
  int keys = 0;
  void input(rt::InputEvent& e) override {
    if (e.kind == rt::InputKind::KEY) ++keys;
  }
  void unhandled_input(rt::InputEvent& e) override {
    if (e.kind == rt::InputKind::KEY) ++keys;
  }
};

TEST(ContentVeil, EatsKeysTurnsAndLeavesWhenAMatchStarts) {
  QTemporaryDir folder;
  GameConfigOptions go;
  go.folder = folder.path();
  GameConfig config(go);
  rt::SceneTree tree;
  auto* below = tree.root()->add_child(std::make_unique<KeyCounter>());
  // Held by QPointer because the veil removes itself; the pointer turns null once the tree has
  // deleted it.
  QPointer<ContentUpdateOverlay> veil = tree.root()->add_child(std::make_unique<ContentUpdateOverlay>(&config));
  EXPECT_EQ(veil->z_index(), ContentUpdateOverlay::DEPTH);
  EXPECT_FALSE(veil->z_as_relative());
  EXPECT_EQ(veil->mouse_filter(), rt::Control::MouseFilter::STOP);

  rt::InputEvent key;
  key.kind = rt::InputKind::KEY;
  key.key = Qt::Key_Escape;
  key.pressed = true;
  tree.dispatch_input(key);
  EXPECT_EQ(below->keys, 0);

  // A quarter of a second makes a quarter turn, pi / 2. The whole second after it returns to the
  // same angle, so the value wraps and does not grow.
  veil->process(0.25);
  EXPECT_NEAR(veil->angle, M_PI / 2, 1e-9);
  veil->process(1.0);
  EXPECT_NEAR(veil->angle, M_PI / 2, 1e-9);  // a full turn a second

  config.set_in_match(true);
  // The veil notices the match in its own frame and only queues itself there. The tree's step does
  // the deleting, after which the same key reaches the counter.
  veil->process(1.0 / 60);
  EXPECT_TRUE(veil->is_queued_for_deletion());
  tree.step(1.0 / 60);
  EXPECT_FALSE(veil);
  tree.dispatch_input(key);
  EXPECT_GT(below->keys, 0);
}

}  // namespace
}  // namespace zbk

// Effect handles on a stepped clock: the deferred destroy and its generation,
// silent seeks, loop modes, marker sounds and their cap, speed, the empty
// handle and the tiny-frame sheet that must not hang the client.
#include "vfx_studio/vfx_handle.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "export_fixture.h"
#include "runtime/scene_tree.h"
#include "services/audio_mixer.h"
#include "services/settings.h"
#include "vfx_studio/vfx.h"
#include "vfx_studio/vfx_particle_runtime.h"

namespace zbk::testing {
namespace {

// Runs effect handles against real exports: a test writes them into `folder`, has `vfx` load that
// folder and spawns by name. Time then moves in one of two ways, through the tree with `step`,
// which also lets deferred destroys happen, or on a single handle with `advance`, in milliseconds.
// Handles from `spawn` report their markers to `events`, and the lines `vfx` logs go to `logged`.
// A released handle returns to a pool and is not deleted, so the tests can still question it.
class Handles : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsOptions so;
    so.folder = data.path();
    settings = std::make_unique<Settings>(so);
    settings->load_settings();
    VfxOptions o;
    o.settings = settings.get();
    o.mixer = &mixer;
    o.tree = &tree;
    o.log = [this](const QString& line) { logged << line; };
    vfx = std::make_unique<Vfx>(o);
    // Room for ten frames of 16 × 16, the default frame size of the sheets, so the sheets written
    // here can share it.
    folder.write_png("sheet.png", 160, 16);
    // Five seconds outlast the 33 ticks, 10 ms apart, of the cap test, so a voice missing there
    // was cut and did not run out.
    folder.write_wav("tick.wav", 5.0);
  }
  // A sheet of `frames` frames of `ms` each, one animation "main" in `mode`.
  void sheet(const QString& name, int frames, double ms, const char* mode, Json extra = Json::object()) {
    Json j = ExportFolder::sheet(name, frames, ms);
    j["animations"]["main"]["loopMode"] = mode;
    // Replaces whole top-level keys, after the mode is set: an `animations` in `extra` would
    // discard that mode.
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    folder.write(name + ".json", j);
  }
  VfxHandle* spawn(const QString& name, QJsonObject values = {}) {
    VfxSpawnOptions o;
    o.values = std::move(values);
    o.on_event = [this](const QString& e) { events << e; };
    return vfx->spawn(name, QPointF(10, 20), o);
  }
  void step(double seconds, double frame = 1.0 / 60) {
    // The 1e-9 stops rounding from adding a frame: 0.15 s is nine frames of 1/60, not ten.
    for (double t = 0; t < seconds - 1e-9; t += frame) tree.step(frame);
  }
  QTemporaryDir data;
  std::unique_ptr<Settings> settings;
  AudioMixer mixer;
  rt::SceneTree tree;
  ExportFolder folder;
  // Declared after the settings, mixer and tree it holds pointers to, so it is destroyed before
  // them.
  std::unique_ptr<Vfx> vfx;
  QStringList logged;
  QStringList events;
};

TEST_F(Handles, AFinishedListenerThatPlaysAgainSurvivesThePendingDestroy) {
  sheet("once", 1, 100, "once");
  vfx->load_all(folder.root);
  VfxSpawnOptions o;
  // Declared ahead of the listener, which captures it by reference; `spawn` fills it in before the
  // first step can call the listener.
  VfxHandle* h = nullptr;
  int finished = 0;
  o.on_finished = [&] {
    if (++finished == 1) h->play();
  };
  h = vfx->spawn("once", QPointF(), o);
  const uint64_t before = h->generation();
  // Nine frames cover the 100 ms once. The first end leaves a destroy pending, and the replay
  // inside the listener raises the generation, so that destroy no longer applies to the handle.
  step(0.15);
  EXPECT_EQ(finished, 1);
  EXPECT_GT(h->generation(), before);
  EXPECT_FALSE(h->released());
  EXPECT_EQ(vfx->active_count(), 1);
  // The second end is not replayed: that one's destroy goes through.
  step(0.15);
  EXPECT_EQ(finished, 2);
  EXPECT_TRUE(h->released());
  EXPECT_EQ(vfx->pool_size(), 1);
}

TEST_F(Handles, SeekingAPausedHandleShowsThatFrameSilently) {
  // Listed out of frame order on purpose of the check: frame 0's event still comes first, at the
  // spawn itself. Frame 2 carries both an event and a sound, the two things a seek must keep
  // silent.
  Json markers = {{"events", Json::array({{{"frame", 2}, {"name", "hit"}}, {{"frame", 0}, {"name", "start"}}})},
                  {"audio", Json::array({{{"frame", 2}, {"file", "tick.wav"}}})}};
  sheet("five", 5, 500, "once", markers);
  vfx->load_all(folder.root);
  VfxHandle* h = spawn("five");
  EXPECT_EQ(events, QStringList({"start"}));
  h->pause();
  // 1200 ms at 500 ms a frame is 2.4 frames, so frame 2 shows. Pausing does not end the play:
  // `playing` stays true beside `paused`.
  h->seek(1200);
  EXPECT_EQ(h->current_frame(), 2);
  EXPECT_TRUE(h->paused());
  EXPECT_TRUE(h->playing());
  EXPECT_EQ(events, QStringList({"start"}));
  EXPECT_EQ(h->sounds_playing(), 0);
  step(0.5);
  EXPECT_EQ(h->current_frame(), 2);  // still paused
  // A seek past the end of a stopped handle emits nothing and keeps it.
  h->stop();
  int finished = 0;
  QObject::connect(h, &VfxHandle::finished, [&] { ++finished; });
  // The sheet is 2500 ms long, so 10000 is held at its last frame, 4. With the handle stopped,
  // reaching the end this way neither finishes nor releases it.
  h->seek(10000);
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(h->released());
  EXPECT_EQ(h->current_frame(), 4);
}

TEST_F(Handles, LoopModesAndTheDefaultAnimationInFileOrder) {
  Json j = ExportFolder::sheet("modes", 3, 100);
  j["animations"] = Json::object();
  // Written first and last in the alphabet, so a default chosen from sorted keys would give
  // `alpha` and fail the check below.
  j["animations"]["zeta"] = {{"playback", Json::array({2, 1})}, {"loopMode", "once"}};
  j["animations"]["bounce"] = {{"playback", Json::array({0, 1, 2})}, {"loopMode", "ping_pong"}};
  j["animations"]["alpha"] = {{"playback", Json::array({0, 1, 2})}, {"loopMode", "loop"}};
  folder.write("modes.json", j);
  vfx->load_all(folder.root);
  EXPECT_EQ(spawn("modes")->animation_name(), "zeta");
  VfxHandle* h = spawn("modes", {{"animation", "bounce"}});
  std::vector<int> shown = {h->current_frame()};
  for (int i = 0; i < 5; ++i) {
    // One frame's duration at a time. After frame 2 the `ping_pong` mode goes to 0 and not back to
    // 1: it plays as a plain loop.
    h->advance(100);
    shown.push_back(h->current_frame());
  }
  EXPECT_EQ(shown, std::vector<int>({0, 1, 2, 0, 1, 2}));
  EXPECT_TRUE(h->looping());
  // The spawn's `loop` wins over the file's `loop` mode, so the three frames of 100 ms are
  // complete at 300.
  VfxHandle* forced = spawn("modes", {{"animation", "alpha"}, {"loop", false}});
  forced->advance(300);
  EXPECT_TRUE(forced->complete());
  // An unknown animation still yields a handle, one that does not play, and the log names the file
  // and the animation.
  VfxHandle* missing = spawn("modes", {{"animation", "nope"}});
  EXPECT_FALSE(missing->playing());
  EXPECT_EQ(logged.last(), "VFX Studio: " + folder.path("modes.json") + ": animação inexistente: nope");
}

TEST_F(Handles, MarkerSoundsAreCappedAt32AndFollowTheSfxSwitch) {
  // With a single 10 ms frame in a loop, each `advance(10)` enters frame 0 again and plays the
  // tick once more.
  sheet("ticks", 1, 10, "loop", {{"audio", Json::array({{{"frame", 0}, {"file", "tick.wav"}, {"volumeDb", 90}}})}});
  vfx->load_all(folder.root);
  VfxHandle* h = spawn("ticks");
  ASSERT_EQ(h->sounds_playing(), 1);
  const uint64_t first = h->voices().front();
  // The spawn played one, and 31 more fill the cap of 32 with the first voice still sounding. The
  // next tick cuts that oldest voice to make room.
  for (int i = 0; i < 31; ++i) h->advance(10);
  EXPECT_EQ(h->sounds_playing(), 32);
  EXPECT_TRUE(mixer.is_playing(first));
  h->advance(10);  // the 33rd
  EXPECT_EQ(h->sounds_playing(), 32);
  EXPECT_FALSE(mixer.is_playing(first));
  EXPECT_NE(h->voices().front(), first);
  h->stop();
  EXPECT_EQ(mixer.playing_count(), 0);
  settings->set_value("sfx", false);
  h->play();
  // Frame 0 is entered several times in these 50 ms, yet nothing sounds: the switch also silences
  // handles spawned before it changed.
  h->advance(50);
  EXPECT_EQ(h->sounds_playing(), 0);
}

TEST_F(Handles, SpeedScalesTheFrameTimeAndZeroFreezes) {
  sheet("speed", 3, 100, "loop");
  vfx->load_all(folder.root);
  VfxHandle* fast = spawn("speed", {{"speed", 2}});
  // At speed 2, 49 ms count as 98, still in frame 0. One more makes 100, which already belongs to
  // frame 1. `elapsed_ms` gives this scaled time.
  fast->advance(49);
  EXPECT_EQ(fast->current_frame(), 0);
  fast->advance(1);
  EXPECT_EQ(fast->current_frame(), 1);
  EXPECT_DOUBLE_EQ(fast->elapsed_ms(), 100);
  VfxHandle* frozen = spawn("speed", {{"speed", 0}});
  step(1.0);
  EXPECT_EQ(frozen->current_frame(), 0);
  EXPECT_DOUBLE_EQ(frozen->elapsed_ms(), 0);
}

TEST_F(Handles, AnEmptyHandleDestroysItselfAfterHalfASecond) {
  // No export has this name, yet the caller gets a handle and not null, so it has no special case
  // to write.
  VfxHandle* h = spawn("absent");
  step(0.45);
  EXPECT_FALSE(h->released());
  step(0.1);
  EXPECT_TRUE(h->released());
  EXPECT_EQ(vfx->pool_size(), 1);
  VfxHandle* kept = spawn("absent", {{"auto_destroy", false}});
  // A pointer kept after release may later stand for another effect, since the next spawn takes
  // the same object from the pool.
  EXPECT_EQ(kept, h);  // the pooled one, configured afresh
  step(1.0);
  EXPECT_FALSE(kept->released());
}

TEST_F(Handles, ATinyFrameSheetReturnsAtOnceAndKeepsLooping) {
  // At 1e-9 ms a frame, the 16 ms below span about 16 billion frames; entering them one by one
  // would stall the caller.
  Json j = ExportFolder::sheet("tiny", 3, 1e-9);
  j["animations"]["main"]["loopMode"] = "loop";
  j["events"] = Json::array({{{"frame", 0}, {"name", "zero"}}});
  folder.write("tiny.json", j);
  vfx->load_all(folder.root);
  VfxHandle* h = spawn("tiny");
  // Drops the event that frame 0 already fired at the spawn, so only those of `advance` are
  // counted.
  events.clear();
  // Millions of frames lie in one frame time; only the first cycle and the rest fire.
  h->advance(16.0);
  EXPECT_TRUE(h->is_playing());
  EXPECT_LE(events.size(), 2);
  EXPECT_GE(events.size(), 1);
  step(0.5);
  EXPECT_TRUE(h->is_playing());
  // Ordinary frame times still fire every frame entered.
  sheet("plain", 3, 100, "loop", {{"events", Json::array({{{"frame", 0}, {"name", "zero"}}})}});
  vfx->load_all(folder.root);
  VfxHandle* p = spawn("plain");
  events.clear();
  // 900 ms are three cycles of 300, and frame 0 is entered again at 300, 600 and 900.
  for (int i = 0; i < 9; ++i) p->advance(100);
  EXPECT_EQ(events.size(), 3);
}

TEST_F(Handles, ParticlesFollowTheEffectTimeAndFinishAtTheirLength) {
  folder.write(
      "burst.json",
      ExportFolder::particles(
          "burst", Json::array({{{"emission_rate", 0}, {"lifetime", 10}, {"bursts", Json::array({{{"count", 7}}})}}}),
          500));
  vfx->load_all(folder.root);
  int finished = 0;
  VfxSpawnOptions o;
  o.values = {{"seed", 12}};
  o.on_finished = [&] { ++finished; };
  VfxHandle* h = vfx->spawn("burst", QPointF(), o);
  ASSERT_TRUE(h->runtime());
  EXPECT_EQ(h->runtime()->seed_override, 12);
  EXPECT_EQ(h->animation_name(), "burst");
  // The handle counts in milliseconds, the runtime in seconds: 100 and 400 here become the 0.5
  // below.
  h->advance(100);
  EXPECT_EQ(h->runtime()->alive_count(), 7);
  h->advance(400);
  EXPECT_EQ(finished, 1);
  EXPECT_DOUBLE_EQ(h->runtime()->time(), 0.5);
  // Going back simulates the burst afresh, which gives seven particles and not fourteen, and does
  // not finish a second time. The tree has not been stepped, so the destroy is still pending and
  // the handle can be used.
  h->seek(50);
  EXPECT_EQ(h->runtime()->alive_count(), 7);
  EXPECT_EQ(finished, 1);
}

TEST_F(Handles, OptionsPlaceTheHandle) {
  sheet("placed", 1, 100, "loop");
  vfx->load_all(folder.root);
  VfxHandle* h = spawn("placed", {{"rotation", 0.5}, {"layer", 4}, {"scale", 2}, {"flip_h", true}});
  EXPECT_EQ(h->position(), QPointF(10, 20));
  EXPECT_DOUBLE_EQ(h->rotation(), 0.5);
  EXPECT_EQ(h->z_index(), 4);
  // A single number scales both axes and `flip_h` negates the horizontal one; an array gives each
  // axis its own. For depth, `z` wins over `layer`, and 10 is used when neither is given.
  EXPECT_EQ(h->scale(), QSizeF(-2, 2));
  VfxHandle* d = spawn("placed", {{"scale", QJsonArray{1, 3}}, {"z", 7}, {"layer", 4}});
  EXPECT_EQ(d->z_index(), 7);
  EXPECT_EQ(d->scale(), QSizeF(1, 3));
  EXPECT_EQ(spawn("placed")->z_index(), 10);
}

}  // namespace
}  // namespace zbk::testing

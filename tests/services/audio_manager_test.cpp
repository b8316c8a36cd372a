/*
 * Drives the sound manager with real settings, configuration and memory budget, but without
 * needing a sound card. Rig builds those services on a temporary folder and hands their addresses
 * to the manager together with a manual clock and scheduler. Time moves when a test moves it:
 * frame advances the clock, then the tweens, then the offline samples, while the null backend test
 * advances the clock and the backend itself. The tests then read back voices, bus levels, the duck
 * factor and the budget to see which sound was chosen, where it went and when it ended.
 */
#include "services/audio_manager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <map>

#include "core/clock.h"
#include "runtime/scheduler.h"
#include "services/audio_backend.h"
#include "services/audio_mixer.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/resource_budget.h"
#include "services/settings.h"

using namespace zbk;

namespace {
// Stands in for the feedback service and keeps the event names in order of arrival; the payload is
// ignored.
class RecordingFeel : public GameFeel {
 public:
  void event(const QString& name, const QJsonObject&) override { fired << name; }
  QStringList fired;
};

// Makes a mono sound of one constant sample value whose length is exact: 0.1 s gives 4410 samples.
// Each call returns a separate sound, so tests can tell sounds apart by pointer.
SoundRef tone(double seconds, float value = 0.5f) {
  return AudioSound::from_samples(std::vector<float>(static_cast<size_t>(seconds * 44100), value), 1, 44100);
}

// The services the sound pool reads, on a temporary folder and a hand-driven clock and frame loop.
struct Rig {
  // The order of these members matters. They are destroyed from last to first, so the manager goes
  // before the budget, configuration, settings, scheduler and clock it holds plain pointers to,
  // and the folder goes last.
  QTemporaryDir dir;
  ManualClock clock;
  rt::Scheduler scheduler;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<ResourceBudget> budget;
  std::unique_ptr<AudioManager> audio;

  // The options are taken by value and the service pointers, clock and output are filled in over
  // them, so a caller need set nothing but extras such as the sound overrides.
  explicit Rig(AudioOutput output = AudioOutput::OFFLINE, AudioManagerOptions o = {}) {
    SettingsOptions so;
    so.folder = dir.path();
    so.clock = &clock;
    settings = std::make_unique<Settings>(so);
    GameConfigOptions co;
    co.folder = dir.path();
    co.clock = &clock;
    config = std::make_unique<GameConfig>(co);
    ResourceBudgetOptions bo;
    bo.clock = &clock;
    budget = std::make_unique<ResourceBudget>(bo);
    o.settings = settings.get();
    o.config = config.get();
    o.budget = budget.get();
    o.scheduler = &scheduler;
    o.clock = &clock;
    o.output = output;
    audio = std::make_unique<AudioManager>(std::move(o));
  }
  void configure(const QJsonObject& values) { config->apply_override_set(values, "t", "test", "test"); }
  // One frame of the loop: the clock, the tweens and the samples move together.
  void frame(double dt = 0.01) {
    // The clock counts whole milliseconds, so the default 0.01 s moves it by 10; a step below one
    // millisecond would not move it at all.
    clock.advance_ms(static_cast<int64_t>(dt * 1000));
    scheduler.step(dt);
    // offline() is null for the other outputs; there the clock and tweens advance without any
    // samples being rendered.
    if (audio->offline()) audio->offline()->render(static_cast<int>(dt * AudioMixer::SAMPLE_RATE));
  }
  double sfx_db() const { return audio->mixer()->bus_volume_db("SFX"); }
};

double db(double linear) {
  return AudioMixer::linear_to_db(linear);
}
}  // namespace

TEST(AudioManager, ClickFiresTheTapFeedback) {
  AudioManager::click();  // no feedback service yet: nothing happens
  {
    // The inner scope ends the service's life before the check that follows it.
    RecordingFeel feel;
    GameFeel::set_instance(&feel);
    AudioManager::click();
    AudioManager::click();
    EXPECT_EQ(feel.fired, (QStringList{"UI_TAP", "UI_TAP"}));
  }
  EXPECT_EQ(GameFeel::instance(), nullptr);  // a freed service uninstalls itself
  AudioManager::click();
}

TEST(AudioManager, TheBusFollowsTheFirstMatchingPrefix) {
  // capture_whoosh and capture_impact share their first word but not their bus, so the table has
  // to tell them apart by a longer prefix. Names that match nothing, the empty one included, fall
  // to Effects.
  const std::map<QString, QString> cases = {
      {"capture_whoosh", "Pieces"},
      {"capture_impact", "Impact"},
      {"capture_burst", "Impact"},
      {"your_turn", "UI"},
      {"turn", "UI"},
      {"custom_01", "Effects"},
      {"release_unlock", "Effects"},
      {"dice_six", "Dice"},
      {"denied", "UI"},
      {"step_hi", "Pieces"},
      {"blockade", "Impact"},
      {"", "Effects"},
  };
  for (const auto& [name, bus] : cases) EXPECT_EQ(AudioManager::bus_for(name), bus) << name.toStdString();

  // Counts the listed effects per bus, 52 in all. Adding, removing or renaming an effect can
  // change these numbers, which then need to be updated here.
  std::map<QString, int> split;
  for (const char* n : AudioManager::SFX) ++split[AudioManager::bus_for(n)];
  EXPECT_EQ(split, (std::map<QString, int>{{"Pieces", 14}, {"Dice", 10}, {"UI", 6}, {"Impact", 8}, {"Effects", 14}}));
}

TEST(AudioManager, EveryEffectNameHasAPackagedSound) {
  Rig r;
  QStringList names;
  for (const char* n : AudioManager::SFX) names << n;
  for (const char* n : AudioManager::EXTRA) names << n;
  for (const QString& n : names) {
    const SoundRef s = r.audio->stream(n);
    ASSERT_TRUE(s) << n.toStdString();
    EXPECT_EQ(s->sample_rate(), 44100);
    EXPECT_EQ(s->channels(), 1);
    EXPECT_GT(s->length_s(), 0.0);
    EXPECT_LT(s->length_s(), 1.5) << n.toStdString();
    // Loading a sound registers it with the budget under this prefix plus its name.
    EXPECT_TRUE(r.budget->has("native_audio:" + n));
  }
  // The recipe list names exactly these sounds.
  QFile list(QStringLiteral(ZBK_SOURCE_DIR "/tools/sounds/effects.txt"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  QStringList listed;
  for (const QByteArray& line : list.readAll().split('\n')) {
    // The first word of a line is the sound's name; blank lines and those starting with # are
    // skipped.
    const QString l = QString::fromUtf8(line).trimmed();
    if (!l.isEmpty() && !l.startsWith('#')) listed << l.section(' ', 0, 0);
  }
  // List comparison depends on order, so both sides are sorted; a name that is missing or doubled
  // on either side still shows.
  names.sort();
  listed.sort();
  EXPECT_EQ(listed, names);
}

TEST(AudioManager, StealingFollowsPriorityThenAgeAndMovesTheCursor) {
  Rig r;
  std::vector<AudioPlayer*> first;
  // Fills all sixteen voices with sounds of equal priority. The one millisecond between them gives
  // each its own start time, so age can decide later. After voice 15 the cursor wraps to 0.
  for (int i = 0; i < 16; ++i) {
    first.push_back(r.audio->play("capture_impact"));
    ASSERT_TRUE(first.back());
    EXPECT_EQ(first.back()->index(), i);
    r.clock.advance_ms(1);
  }
  EXPECT_EQ(r.audio->cursor(), 0);
  // With every voice busy at priority 60, a sound of priority 10 may not take any, and the caller
  // gets null.
  EXPECT_EQ(r.audio->play("ui_tap"), nullptr) << "UI (10) is below Impact (60)";

  // Equal priority is enough to steal. Voice 0 is the oldest, and the cursor then stands just
  // after it, at 1.
  AudioPlayer* stolen = r.audio->play("smash");  // Impact too: the earliest of the equals goes
  ASSERT_TRUE(stolen);
  EXPECT_EQ(stolen->index(), 0);
  EXPECT_EQ(r.audio->cursor(), 1);

  // Free two voices: the search starts just after the stolen one, so 3 comes before 7.
  r.audio->voice(7)->stop();
  r.audio->voice(3)->stop();
  // From cursor 1 the search meets 3 first and leaves the cursor at 4; from there the next free
  // voice is 7.
  EXPECT_EQ(r.audio->play("boom")->index(), 3);
  EXPECT_EQ(r.audio->play("boom")->index(), 7);

  // A Dice sound among them is the lowest, and the fanfare takes it whatever its age.
  r.clock.advance_ms(5);
  r.audio->voice(9)->stop();
  // Voice 9 now holds the newest sound, so choosing by age alone would take another one. Priority
  // is compared first, and the fanfare lands here.
  EXPECT_EQ(r.audio->play("dice_hit")->index(), 9);
  AudioPlayer* fanfare = r.audio->play("victory_fanfare");
  ASSERT_TRUE(fanfare);
  EXPECT_EQ(fanfare->index(), 9);
  // The fanfare plays on the Effects bus but has a priority of its own, 90, above the Impact
  // sounds too.
  EXPECT_EQ(fanfare->priority(), 90);
  EXPECT_EQ(fanfare->bus(), "Effects");
  EXPECT_EQ(r.audio->cursor(), 10);
}

TEST(AudioManager, PitchIsClampedAfterTheConfiguredSpeed) {
  Rig r;
  r.configure({{"audio.sounds.step_02.speed", 0.5}, {"audio.sounds.step_03.enabled", false}});
  // The requested pitch is multiplied by the configured speed and the product is held between 0.5
  // and 2. For step_02, 1.2 x 0.5 gives 0.6, while 0.6 x 0.5 gives 0.3 and is raised to 0.5;
  // clamping before the multiplication would have left 0.3.
  const struct {
    const char* name;
    double pitch;
    double plays_at;
  } cases[] = {{"step_01", 3.0, 2.0}, {"step_01", 0.1, 0.5}, {"step_02", 1.2, 0.6}, {"step_02", 0.6, 0.5}};
  for (const auto& c : cases) {
    AudioPlayer* v = r.audio->play(c.name, c.pitch);
    ASSERT_TRUE(v) << c.name;
    EXPECT_DOUBLE_EQ(v->pitch(), c.plays_at) << c.name << " " << c.pitch;
  }
  EXPECT_EQ(r.audio->play("step_03"), nullptr) << "disabled by the configuration";
  // Zero volume has no finite decibel value, so it is floored at -80. The voice is still started,
  // unlike the disabled sound above.
  AudioPlayer* quiet = r.audio->play("step_04", 1.0, 0.0);
  ASSERT_TRUE(quiet);
  EXPECT_DOUBLE_EQ(quiet->volume_db(), -80.0);
}

TEST(AudioManager, OnlyPlainEffectNamesReachAResourcePath) {
  Rig r;
  // Each name breaks one rule: empty, dots, a capital, a space, a slash, a resource path, or 65
  // characters. The last two are spelled correctly but belong to music and ambience, which are
  // refused as effects.
  for (const QString& bad :
       {QString(""), QString("../step_01"), QString("Step_01"), QString("step 01"), QString("dice/six"),
        QString(":/assets/audio/step_01"), QString(65, 'a'), QString("music_match"), QString("ambience_table")}) {
    EXPECT_EQ(r.audio->play(bad), nullptr) << bad.toStdString();
    EXPECT_EQ(r.audio->stream(bad), nullptr) << bad.toStdString();
  }
  EXPECT_EQ(r.audio->play("no_such_sound"), nullptr);
  // 64 characters is still accepted, so the bound lies exactly between this name and the 65 above.
  EXPECT_TRUE(AudioManager::valid_name(QString(64, 'a')));
}

TEST(AudioManager, ALineDucksTheEffectsAndANewLineFallsFromWhereItIs) {
  Rig r;
  const double base = r.sfx_db();
  EXPECT_DOUBLE_EQ(base, db(0.9));
  ASSERT_TRUE(r.audio->play_voice(tone(0.1)));  // held for the 0.2 s minimum

  std::vector<double> factor;  // the duck factor after each 10 ms frame
  // Entry i is taken at (i + 1) x 10 ms. The fall lasts 0.12 s, the hold 0.2 s and the rise 0.6 s,
  // which puts the end at 0.92 s. Entry 5, at 0.06 s, is half-way down: 1 - 0.25 x 0.5 = 0.875.
  for (int i = 0; i < 100; ++i) {
    r.frame();
    factor.push_back(r.audio->duck_factor());
  }
  EXPECT_NEAR(factor[5], 1.0 - 0.25 * 0.06 / 0.12, 0.03);  // falling
  EXPECT_NEAR(factor[12], 0.75, 1e-9);                     // down after 0.12 s
  EXPECT_NEAR(factor[30], 0.75, 1e-9);                     // still held at 0.31 s
  EXPECT_GT(factor[40], 0.75);                             // rising from 0.32 s
  EXPECT_LT(factor[40], 0.8);
  EXPECT_NEAR(factor[62], 0.25 * 0.3 / 0.6 + 0.75, 0.03);  // half-way up
  EXPECT_NEAR(factor[93], 1.0, 1e-9);                      // back at 0.92 s
  EXPECT_DOUBLE_EQ(r.sfx_db(), base);
  EXPECT_TRUE(r.audio->mixer()->is_bus_mute("Music"));

  // A second line during the rise starts its fall from the present factor.
  ASSERT_TRUE(r.audio->play_voice(tone(0.1)));
  // 0.4 s after the start the rise has run for 0.08 of its 0.6 s, so the factor is about 0.75 +
  // 0.25 x 0.13 = 0.78.
  for (int i = 0; i < 40; ++i) r.frame();
  const double present = r.audio->duck_factor();
  ASSERT_GT(present, 0.75);
  ASSERT_LT(present, 0.9);
  r.audio->play_voice(tone(1.0));
  r.frame();
  // From about 0.78 down to 0.75 over 0.12 s, one frame lowers the factor by roughly 0.003.
  // Starting again from 1 would fail the first check, and dropping straight to 0.75 the second.
  EXPECT_LT(r.audio->duck_factor(), present);
  EXPECT_GT(r.audio->duck_factor(), present - 0.01) << "no jump before falling";
  // The duck multiplies the linear volume before the conversion to decibels, so the user's 0.9 is
  // kept as the base.
  EXPECT_NEAR(r.sfx_db(), db(0.9 * r.audio->duck_factor()), 1e-9);
}

TEST(AudioManager, SwitchingSoundsOffStopsThemAtOnce) {
  Rig r;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(r.audio->play("dice_shake"));
  r.frame();
  // No frame runs between this call and the checks, so the voices must be stopped inside the
  // change of setting itself.
  r.settings->set_value("sfx", false);
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(r.audio->voice(i)->playing()) << i;
  EXPECT_TRUE(r.audio->mixer()->is_bus_mute("SFX"));
  EXPECT_EQ(r.audio->play("dice_shake"), nullptr);
  EXPECT_EQ(r.audio->play_stream(tone(0.3), 1.0, 1.0, "Dice"), nullptr);
  r.settings->set_value("sfx", true);
  EXPECT_FALSE(r.audio->mixer()->is_bus_mute("SFX"));

  ASSERT_TRUE(r.audio->play_voice(tone(2.0)));
  // 0.2 s is past the 0.12 s fall, so the duck is fully down when the voice is switched off.
  for (int i = 0; i < 20; ++i) r.frame();
  ASSERT_LT(r.audio->duck_factor(), 1.0);
  r.settings->set_value("voice", false);
  EXPECT_FALSE(r.audio->voice_player()->playing());
  EXPECT_EQ(r.audio->duck_factor(), 1.0);
  EXPECT_DOUBLE_EQ(r.sfx_db(), db(0.9));
  EXPECT_TRUE(r.audio->mixer()->is_bus_mute("Voice"));
  EXPECT_EQ(r.audio->play_voice(tone(0.5)), nullptr);
  // One more step of the scheduler would let a tween that was still running write its old factor
  // again.
  r.frame();
  EXPECT_EQ(r.audio->duck_factor(), 1.0) << "a cancelled duck does not come back";
}

TEST(AudioManager, BusLevelsFollowSettingsAndConfiguration) {
  Rig r;
  AudioMixer* m = r.audio->mixer();
  r.settings->set_value("master_volume", 0.5);
  r.settings->set_value("sfx_volume", 0.4);
  r.settings->set_value("voice_volume", 1.0);
  EXPECT_DOUBLE_EQ(m->bus_volume_db("Master"), db(0.5));
  EXPECT_DOUBLE_EQ(m->bus_volume_db("SFX"), db(0.4));
  // The voice bus is the setting times the announcer's configured volume, which is 0.9 by default:
  // 1.0 x 0.9. After the override below it is 1.0 x 0.5.
  EXPECT_DOUBLE_EQ(m->bus_volume_db("Voice"), db(0.9));
  EXPECT_TRUE(m->is_bus_mute("Music"));
  EXPECT_TRUE(m->is_bus_mute("Ambience"));
  EXPECT_DOUBLE_EQ(m->reverb_wet("Pieces"), 0.06);

  r.configure({{"audio.sfx_gain", 2.0}, {"audio.announcer.volume", 0.5}, {"audio.step.reverb", 0.2}});
  // The configured gain multiplies the user's level: 0.4 x 2.0 = 0.8.
  EXPECT_DOUBLE_EQ(m->bus_volume_db("SFX"), db(0.8));
  EXPECT_DOUBLE_EQ(m->bus_volume_db("Voice"), db(0.5));
  EXPECT_DOUBLE_EQ(m->reverb_wet("Pieces"), 0.2);

  // A level this close to zero mutes the bus as well as lowering it, and a higher one has to lift
  // the mute again.
  r.settings->set_value("master_volume", 0.001);
  EXPECT_TRUE(m->is_bus_mute("Master"));
  r.settings->set_value("master_volume", 1.0);
  EXPECT_FALSE(m->is_bus_mute("Master"));

  // The preview's pause holds the master mute whatever the levels do meanwhile.
  EXPECT_FALSE(r.audio->master_muted());
  r.audio->set_master_muted(true);
  // Changing the level works out the mute again, and 0.8 alone would clear it; the pause has to be
  // kept apart from the level and win over it.
  r.settings->set_value("master_volume", 0.8);
  EXPECT_TRUE(m->is_bus_mute("Master"));
  r.audio->set_master_muted(false);
  EXPECT_FALSE(m->is_bus_mute("Master"));

  r.configure({{"audio.announcer.enabled", false}});
  EXPECT_EQ(r.audio->play_voice(tone(0.5)), nullptr);
}

TEST(AudioManager, MusicAndAmbienceStaySilent) {
  Rig r;
  r.settings->set_value("music", true);
  for (const char* state : {"menu", "match", "tension", "victory"}) {
    r.audio->set_music_state(state);
    EXPECT_EQ(r.audio->music_state(), "off");
  }
  r.audio->set_ambience(true);
  EXPECT_FALSE(r.audio->ambience_on());
  // Applying a configuration, even an empty one, must not start the music either.
  r.configure({});
  EXPECT_EQ(r.audio->music_state(), "off");
  EXPECT_EQ(r.audio->play("music_match"), nullptr);
  EXPECT_EQ(r.audio->stream("music_menu"), nullptr);
  EXPECT_EQ(r.audio->play_stream(tone(0.5), 1.0, 1.0, "Music"), nullptr);
  EXPECT_EQ(r.audio->play_stream(tone(0.5), 1.0, 1.0, "Ambience"), nullptr);
  // The Voice bus leads to the single announcer player and not to one of the pool's voices.
  EXPECT_EQ(r.audio->play_stream(tone(0.5), 1.0, 1.0, "Voice"), r.audio->voice_player());
}

TEST(AudioManager, OverridesComeBeforeThePackagedSound) {
  // The overrides below capture these by reference, so they are declared before the rig and
  // outlive the manager that calls them. The checks compare pointers: equal means the very same
  // sound.
  const SoundRef pack = tone(0.3, 0.2f), equipped = tone(0.4, 0.3f);
  AudioManagerOptions o;
  o.sound_override = [&](const QString& name) { return name == "only_skin" || name == "step" ? equipped : nullptr; };
  o.sound_override_in = [&](const QString& profile, const QString& name) {
    return profile == "pack_a" && name == "step" ? pack : nullptr;
  };
  Rig r(AudioOutput::OFFLINE, o);
  // An override makes a name known without anything being loaded into the cache.
  EXPECT_TRUE(r.audio->has_sound("only_skin"));
  EXPECT_FALSE(r.audio->cached("only_skin"));
  EXPECT_FALSE(r.audio->has_sound("not_anywhere"));
  // The named profile is asked first, then the equipped override, then the packaged sounds. pack_b
  // has no answer of its own and so gets the equipped one.
  EXPECT_EQ(r.audio->play("step", 1, 1, "", "pack_a")->sound(), pack);
  EXPECT_EQ(r.audio->play("step", 1, 1, "", "pack_b")->sound(), equipped);
  EXPECT_EQ(r.audio->play("step")->sound(), equipped);
  // Overrides match the whole name: "step" does not cover step_hi, which stays with the packaged
  // sound.
  EXPECT_EQ(r.audio->play("step_hi")->sound(), r.audio->stream("step_hi"));
  EXPECT_EQ(r.audio->play("only_skin", 1, 1, "Dice")->bus(), "Dice");
  EXPECT_EQ(r.audio->play("only_skin", 1, 1, "Nowhere")->bus(), "SFX") << "a bus the layout lacks: the effects bus";
}

TEST(AudioManager, ARefusedAdmissionIsAskedAgainNextTime) {
  Rig r;
  // A recently used resource as large as the limit: nothing more fits.
  auto hog = std::make_shared<int>(0);
  // The budget must not keep the tracked object alive by itself, since the reset below is expected
  // to free its bytes.
  r.budget->track("remote:hog", hog, r.budget->limit_bytes(), [] {});
  EXPECT_EQ(r.audio->stream("dice_throw"), nullptr);
  EXPECT_EQ(r.audio->play("dice_throw"), nullptr);
  // The refusal is not remembered as a result; otherwise the later request would fail as well.
  EXPECT_FALSE(r.audio->cached("dice_throw"));
  hog.reset();  // gone: its bytes no longer count
  ASSERT_TRUE(r.audio->stream("dice_throw"));
  EXPECT_TRUE(r.audio->cached("dice_throw"));
  // The budget may drop it; the next use loads it again.
  r.clock.advance_ms(ResourceBudget::RECENT_MS + 1);
  // Trimming to zero spares what was used recently, so the clock is first moved just past that
  // span.
  r.budget->trim(0);
  EXPECT_FALSE(r.audio->cached("dice_throw"));
  EXPECT_TRUE(r.audio->play("dice_throw"));
}

TEST(AudioManager, OnTheNullBackendVoicesEndAfterTheirLength) {
  Rig r(AudioOutput::SILENT);
  ASSERT_EQ(r.audio->backend()->kind(), "null");
  // The cast is valid because the check above ends the test for any other kind of backend.
  auto* null = static_cast<NullAudioBackend*>(r.audio->backend());
  AudioPlayer* v = r.audio->play("step_01");  // 90 ms
  AudioPlayer* line = r.audio->play_voice(tone(0.3));
  ASSERT_TRUE(v && line);
  int finished = 0;
  QObject::connect(v, &AudioPlayer::finished, [&] { ++finished; });
  // This backend notices the end of a sound when it is advanced, not when the clock moves. The 90
  // ms step still plays at 50 ms and is over at 100; the 300 ms line plays on and is over at 350.
  r.clock.advance_ms(50);
  null->advance();
  EXPECT_TRUE(v->playing());
  r.clock.advance_ms(50);
  null->advance();
  EXPECT_FALSE(v->playing());
  // The finished voice lets go of its sound, so it no longer keeps that memory in use.
  EXPECT_EQ(v->sound(), nullptr);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(line->playing());
  r.clock.advance_ms(250);
  null->advance();
  EXPECT_FALSE(line->playing());
  EXPECT_EQ(r.audio->mixer()->playing_count(), 0);
}

TEST(AudioManager, TheDeviceBackendFallsBackToTheClockOffscreen) {
  Rig r(AudioOutput::DEVICE);
  EXPECT_EQ(r.audio->backend()->kind(), "null");  // tests run offscreen: no sound card needed
  EXPECT_TRUE(r.audio->play("ui_tap"));
}

/*
 * Checks how GameFeel turns a named game event into sounds, delayed layers, custom slots, haptic
 * pulses and announcer lines. Most tests give a FeelRig a small theme as JSON text, set
 * configuration keys, fire an event and look at what is sounding. Time moves only through the
 * rig's frame and run calls, so delays can be checked closely, and silence clears the voices
 * between firings. The packaged themes are checked as data near the end.
 */
#include "services/game_feel.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <set>

#include "core/haptic_system.h"
#include "core/json_util.h"
#include "core/vibrator.h"
#include "feel_fixture.h"
#include "services/announcer.h"

using namespace zbk;
using zbk::test::FeelRig;

namespace {

// A rig whose sound theme is the given text.
std::unique_ptr<FeelRig> themed(const QByteArray& text) {
  // The theme file lives in its own folder: the rig's folder exists only with the rig.
  static QTemporaryDir files;
  // A new number per call gives each rig its own file, so two rigs in one test cannot overwrite
  // each other's theme.
  static int n = 0;
  const QString path = files.filePath(QStringLiteral("themes_%1.json").arg(++n));
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text);
  // Closed before the rig is built, so the full text is on disk when the theme is loaded.
  f.close();
  GameFeelOptions o;
  o.themes_path = path;
  return std::make_unique<FeelRig>(o);
}

// Installs a recording motor (HapticSystem is class-level) for one test.
struct Motor {
  RecordingVibrator vibrator;
  explicit Motor(FeelRig& r) { GameFeel::install_haptics(&vibrator, r.settings.get(), r.config.get()); }
  ~Motor() { GameFeel::install_haptics(nullptr); }
};

QStringList events_of(const QJsonObject& theme) {
  return json::obj(theme, "events").keys();
}

}  // namespace

TEST(GameFeel, AnInheritingThemeOverridesFieldByField) {
  // SELF names itself as its parent and ORPHAN names a theme that does not exist. Both must load
  // with just their own events, without looping or being dropped.
  auto r = themed(R"({"default": "BASE", "themes": {
      "BASE": {"events": {
          "PIECE_LANDED": {"sounds": ["piece_land", "block"], "volume": 1.0, "haptic": "LIGHT"},
          "PIECE_SPAWN": {"sounds": ["piece_spawn"]}}},
      "CHILD": {"inherits": "BASE", "events": {
          "PIECE_LANDED": {"volume": 0.4},
          "UI_TAP": {"sounds": ["ui_tap"]}}},
      "SELF": {"inherits": "SELF", "events": {"UI_TAP": {"volume": 0.2}}},
      "ORPHAN": {"inherits": "MISSING", "events": {"UI_TAP": {"volume": 0.3}}}}})");
  const QJsonObject themes = r->feel->themes();
  const QJsonObject child = json::obj(json::obj(themes, "CHILD"), "events");
  // Only the volume changes from 1.0 to 0.4; sounds and haptic come from BASE field by field.
  EXPECT_EQ(child.value("PIECE_LANDED").toObject(),
            (QJsonObject{{"sounds", QJsonArray{"piece_land", "block"}}, {"volume", 0.4}, {"haptic", "LIGHT"}}));
  // An event the child does not mention is inherited whole.
  EXPECT_EQ(child.value("PIECE_SPAWN").toObject(), (QJsonObject{{"sounds", QJsonArray{"piece_spawn"}}}));
  EXPECT_EQ(child.value("UI_TAP").toObject(), (QJsonObject{{"sounds", QJsonArray{"ui_tap"}}}));
  EXPECT_EQ(events_of(themes.value("SELF").toObject()), QStringList{"UI_TAP"});
  EXPECT_EQ(events_of(themes.value("ORPHAN").toObject()), QStringList{"UI_TAP"});
  // The base is untouched by its child.
  EXPECT_EQ(json::obj(json::obj(json::obj(themes, "BASE"), "events"), "PIECE_LANDED").value("volume"), 1.0);

  // The active theme: the configured one, else the file's default.
  EXPECT_EQ(r->feel->theme_id(), "BASE");
  EXPECT_EQ(r->feel->spec("PIECE_LANDED").value("volume"), 1.0);
  r->configure({{"audio.sound_theme", "CHILD"}});
  EXPECT_EQ(r->feel->spec("PIECE_LANDED").value("volume"), 0.4);
  r->configure({{"audio.sound_theme", "NO_SUCH_THEME"}});
  // An unknown theme id falls back to the file's default theme, while an unknown event, as below,
  // yields an empty spec.
  EXPECT_EQ(r->feel->spec("PIECE_LANDED").value("volume"), 1.0);
  EXPECT_EQ(r->feel->spec("NOT_AN_EVENT"), QJsonObject());
}

// Themes that inherit from a theme that inherits: the file's order decides,
// and these names sort the other way round.
TEST(GameFeel, InheritanceFollowsTheFileOrder) {
  // top_has_base_event tells whether the last theme in the chain also receives the event from the
  // first.
  struct Case {
    const char* text;
    bool top_has_base_event;
  };
  // Each theme takes what its parent holds at that moment. With C_BASE first, B_MID already has
  // PIECE_SPAWN when A_TOP copies it. With A_TOP first, B_MID still has only UI_TAP, so
  // PIECE_SPAWN never reaches A_TOP. QJsonObject sorts its keys, so a loader that walked one would
  // treat both texts alike and fail the first case.
  const Case cases[] = {
      {R"({"themes": {
          "C_BASE": {"events": {"PIECE_SPAWN": {"sounds": ["piece_spawn"]}}},
          "B_MID": {"inherits": "C_BASE", "events": {"UI_TAP": {"sounds": ["ui_tap"]}}},
          "A_TOP": {"inherits": "B_MID", "events": {}}}})",
       true},
      {R"({"themes": {
          "A_TOP": {"inherits": "B_MID", "events": {}},
          "B_MID": {"inherits": "C_BASE", "events": {"UI_TAP": {"sounds": ["ui_tap"]}}},
          "C_BASE": {"events": {"PIECE_SPAWN": {"sounds": ["piece_spawn"]}}}}})",
       false},
  };
  for (const Case& c : cases) {
    auto r = themed(c.text);
    const QJsonObject themes = r->feel->themes();
    const QStringList top = events_of(themes.value("A_TOP").toObject());
    EXPECT_TRUE(top.contains("UI_TAP"));
    EXPECT_EQ(top.contains("PIECE_SPAWN"), c.top_has_base_event) << c.text;
    // A direct parent's own events arrive in either order; only the grandparent's depend on it.
    EXPECT_TRUE(events_of(themes.value("B_MID").toObject()).contains("PIECE_SPAWN"));
  }
}

TEST(GameFeel, WithoutAThemeFileOnlyCustomSlotsPlay) {
  GameFeelOptions o;
  o.themes_path = "/nonexistent/themes.json";
  FeelRig r(o);
  EXPECT_EQ(r.feel->theme(), QJsonObject());
  r.configure({{"audio.sounds.custom_03.event", "PIECE_LANDED"}});
  // Custom slots listen for the event name itself, so they play even when the theme has no spec
  // for it.
  r.feel->event("PIECE_LANDED");
  EXPECT_EQ(r.sounding_names(), QStringList{"custom_03"});
}

TEST(GameFeel, NoRepeatWithTwoSoundsAlternates) {
  auto r = themed(R"({"themes": {"T": {"events": {
      "UI_TAP": {"sounds": ["ui_tap", "ui_click"], "no_repeat": true}}}}, "default": "T"})");
  // Starts empty, so the first sound passes the comparison whatever it is.
  QString last;
  std::set<QString> seen;
  for (int i = 0; i < 40; ++i) {
    r->feel->event("UI_TAP");
    const QStringList now = r->sounding_names();
    ASSERT_EQ(now.size(), 1);
    EXPECT_NE(now[0], last) << i;
    last = now[0];
    seen.insert(last);
    // Without this the previous sound could still be playing and the next pass would count two.
    r->silence();
  }
  EXPECT_EQ(seen.size(), 2u);
}

TEST(GameFeel, TheSpecSetsVolumePitchAndBus) {
  auto r = themed(R"({"themes": {"T": {"events": {
      "REWARD": {"sounds": ["coin_collect"], "volume": 0.5, "pitch": 1.2, "bus": "UI", "volume_key": "test.gain"}}}},
      "default": "T"})");
  r->configure({{"test.gain", 0.5}});
  r->feel->event("REWARD", {{"volume", 0.8}, {"pitch", 1.1}});
  const auto s = r->sounding();
  ASSERT_EQ(s.size(), 1u);
  // Three linear gains multiply before the conversion to decibels: 0.5 from the theme, 0.8 from
  // the event's context and 0.5 from the key named by volume_key, giving 0.2.
  EXPECT_NEAR(s[0].volume_db, AudioMixer::linear_to_db(0.5 * 0.8 * 0.5), 1e-6);
  // Theme pitch and context pitch multiply: 1.2 × 1.1 = 1.32.
  EXPECT_NEAR(s[0].pitch, 1.2 * 1.1, 1e-9);
  EXPECT_EQ(s[0].bus, "UI");
}

TEST(GameFeel, AnAlternativeAppliesWholeOrNotAtAll) {
  auto r = themed(R"({"themes": {"T": {"events": {
      "PIECE_CAPTURED": {"sounds": ["capture_impact", "smash"], "layers": [["capture_burst", 0.06], ["boom"]]}}}},
      "default": "T"})");
  const QJsonObject spec = r->feel->spec("PIECE_CAPTURED");
  // The packaged lab file has one alternative for captures; its sounds all exist.
  EXPECT_EQ(r->feel->variant_spec("PIECE_CAPTURED", spec), spec);  // "ORIGINAL" by default
  r->configure({{"audio.lab.PIECE_CAPTURED.active", "HEAVY"}});
  const QJsonObject heavy = r->feel->variant_spec("PIECE_CAPTURED", spec);
  // Names are swapped in place and the layer delay of 0.06 is kept. Each name is mapped once:
  // smash becomes capture here, but the smash that replaces capture_burst in the layers is not
  // mapped again.
  EXPECT_EQ(heavy.value("sounds").toArray(), (QJsonArray{"boom", "capture"}));
  EXPECT_EQ(heavy.value("layers").toArray(), (QJsonArray{QJsonArray{"smash", 0.06}, QJsonArray{"boom"}}));
  r->configure({{"audio.lab.PIECE_CAPTURED.active", "NO_SUCH_ALTERNATIVE"}});
  // An alternative that the lab file does not declare leaves the spec as it was.
  EXPECT_EQ(r->feel->variant_spec("PIECE_CAPTURED", spec), spec);

  // A lab file whose alternative names one sound that does not exist.
  static QTemporaryDir files;
  const QString lab = files.filePath("lab.json");
  QFile f(lab);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"events": {"PIECE_CAPTURED": {"alternatives": {
      "HALF": {"map": {"capture_impact": "boom", "smash": "no_such_sound"}},
      "EMPTY": {"map": {}}}}}})");
  f.close();
  GameFeelOptions o;
  // A Qt resource path, so the packaged theme is used together with the lab file written above.
  o.themes_path = ":/config/sound_themes.json";
  o.lab_path = lab;
  FeelRig half(o);
  const QJsonObject packaged = half.feel->spec("PIECE_CAPTURED");
  // In HALF, boom exists but no_such_sound does not, so the valid half of the map must not be used
  // either. EMPTY has nothing to swap.
  for (const char* alt : {"HALF", "EMPTY"}) {
    half.configure({{"audio.lab.PIECE_CAPTURED.active", alt}});
    EXPECT_EQ(half.feel->variant_spec("PIECE_CAPTURED", packaged), packaged) << alt;
    half.feel->event("PIECE_CAPTURED");
    const QStringList now = half.sounding_names();
    ASSERT_FALSE(now.isEmpty());
    // A partly applied map would let boom show up here in place of capture_impact.
    EXPECT_TRUE(now[0] == "capture_impact" || now[0] == "smash") << alt;
    half.silence();
  }
}

TEST(GameFeel, TheLabSwitchSilencesTheWholeEvent) {
  FeelRig r;
  Motor m(r);
  r.configure({{"audio.sounds.custom_01.event", "PIECE_CAPTURED"}, {"audio.lab.PIECE_CAPTURED.enabled", false}});
  zbk::test::Fired fired(r.feel.get());
  r.feel->event("PIECE_CAPTURED");
  // Gives delayed layers and voice lines time to appear if any had been scheduled in spite of the
  // switch.
  r.run(1.0);
  EXPECT_EQ(fired.count(), 1);  // the notice comes before the switch
  EXPECT_TRUE(r.sounding_names().isEmpty());
  EXPECT_TRUE(m.vibrator.pulses.empty());
  EXPECT_FALSE(r.announcer().is_speaking());
  EXPECT_EQ(r.announcer().pending_event(), "");

  // And the same event sounds in full when switched on again.
  r.configure({{"audio.sounds.custom_01.event", "PIECE_CAPTURED"}});
  r.feel->event("PIECE_CAPTURED");
  const QStringList now = r.sounding_names();
  EXPECT_TRUE(now.contains("custom_01"));
  EXPECT_EQ(now.size(), 2);  // a capture sound and the slot; the layers come later
  EXPECT_FALSE(m.vibrator.pulses.empty());
  EXPECT_TRUE(r.announcer().is_speaking());
}

TEST(GameFeel, SlotDelaysFollowTheAnimationSpeedAndLayerDelaysDoNot) {
  auto r = themed(R"({"themes": {"T": {"events": {
      "REWARD": {"sounds": ["reward_ready"], "layers": [["coin_collect", 0.5]]}}}}, "default": "T"})");
  r->settings->set_value("anim_speed", "FAST");
  ASSERT_DOUBLE_EQ(r->settings->anim_multiplier(), 1.6);
  r->configure({{"audio.sounds.custom_02.event", "REWARD"},
                {"audio.sounds.custom_02.delay", 0.5},
                {"audio.sounds.custom_02.volume", 0.5}});
  // Taken before firing, so the start times below count from the event.
  const int64_t t0 = r->clock.monotonic_ms();
  r->feel->event("REWARD", {{"volume", 0.8}});
  QHash<QString, int64_t> started;
  QHash<QString, double> db;
  // The loop has to run past 500 ms to catch the layer. Each name is recorded the first time it is
  // seen, with its start time and volume.
  for (int i = 0; i < 70; ++i) {
    r->frame();
    for (const auto& s : r->sounding())
      if (!started.contains(s.name)) {
        started.insert(s.name, s.started_ms - t0);
        db.insert(s.name, s.volume_db);
      }
  }
  EXPECT_EQ(started.value("reward_ready", -1), 0);
  // 0.5 s at speed 1.6 is 312.5 ms; the tolerance allows for a start that falls on a frame. The
  // default of -1 makes a sound that never started fail.
  EXPECT_NEAR(started.value("custom_02", -1), 312, 12);  // 0.5 / 1.6 s
  EXPECT_NEAR(started.value("coin_collect", -1), 500, 12);
  // The slot's own volume of 0.5 is scaled by the event's 0.8.
  EXPECT_NEAR(db.value("custom_02"), AudioMixer::linear_to_db(0.5 * 0.8), 1e-6);
}

TEST(GameFeel, LayersAndSlotsOutliveTheScreenThatFiredThem) {
  // What fires the event is gone at once; the service's timers still run.
  auto r = themed(R"({"themes": {"T": {"events": {
      "REWARD": {"layers": [["coin_collect", 0.2]]}}}}, "default": "T"})");
  {
    // Stands in for a screen that is destroyed before the 0.2 s layer is due.
    rt::Anchor screen;
    r->feel->event("REWARD");
  }
  r->run(0.3);
  EXPECT_EQ(r->sounding_names(), QStringList{"coin_collect"});
}

TEST(GameFeel, DiceCollisionTimersGoWithTheirOwner) {
  FeelRig r;
  r.configure({{"audio.dice.collisions", 3}});
  zbk::test::Fired fired(r.feel.get());
  auto kept = std::make_unique<rt::Anchor>();
  auto dropped = std::make_unique<rt::Anchor>();
  r.feel->schedule_dice_collisions(kept.get(), 1.0, 0.55);
  r.feel->schedule_dice_collisions(dropped.get(), 1.0);
  // Destroying the owner before time moves cancels its three timers, so three collisions are
  // expected below and not six.
  dropped.reset();
  r.run(1.0);
  ASSERT_EQ(fired.count(), 3);
  for (const auto& [event, ctx] : fired.calls) {
    EXPECT_EQ(event, "DICE_COLLISION");
    // The second owner was scheduled without a volume, so 0.55 shows that the events left belong
    // to the first.
    EXPECT_EQ(ctx, (QJsonObject{{"volume", 0.55}}));
  }
  // All within 0.12..0.85 of the spin: nothing before 0.12 s.
  FeelRig early;
  zbk::test::Fired first(early.feel.get());
  rt::Anchor die;
  early.feel->schedule_dice_collisions(&die, 1.0);
  early.run(0.11);
  EXPECT_EQ(first.count(), 0);
  // Brings the total to 0.86 s, just past the end of the window, so the last collision must have
  // fired.
  early.run(0.75);
  EXPECT_EQ(first.count(), 3);
}

TEST(GameFeel, StepsVaryWithoutRepeatsAndRiseInPitch) {
  FeelRig r;  // the packaged theme: six step sounds
  // Switches off the random pitch change so the exact rise can be compared.
  r.configure({{"audio.step.pitch_random", 0.0}});
  const QStringList six = {"step_01", "step_02", "step_03", "step_04", "step_05", "step_06"};
  QStringList heard;
  for (int move = 0; move < 5; ++move) {
    for (int i = 0; i < 8; ++i) {
      const auto s = r.feel->step(i);
      ASSERT_TRUE(s);
      const auto now = r.sounding();
      ASSERT_EQ(now.size(), 1u);
      // step returns the index of the sound it chose, which must match the one playing.
      EXPECT_EQ(now[0].name, six[s->index]);
      EXPECT_EQ(now[0].bus, "Pieces");
      // The rise stops at the seventh step. For i = 7 the factor still uses 6: pitch 1.072 and
      // volume 0.8 × 1.18 = 0.944.
      EXPECT_NEAR(now[0].pitch, 1.0 + 0.012 * std::min(i, 6), 1e-9);
      EXPECT_NEAR(now[0].volume_db, AudioMixer::linear_to_db(0.8 * (1.0 + 0.03 * std::min(i, 6))), 1e-6);
      // Within a move a step differs from the two before it. Nothing is compared across the start
      // of a new move, hence the guards on i.
      if (i >= 1) {
        EXPECT_NE(now[0].name, heard.back());
      }
      if (i >= 2) {
        EXPECT_NE(now[0].name, heard[heard.size() - 2]);
      }
      heard << now[0].name;
      r.silence();
    }
  }

  // With two sounds no choice can differ from both earlier steps, so just the last one is avoided
  // and the result is strict alternation.
  auto two = themed(R"({"themes": {"T": {"events": {
      "PIECE_STEP": {"sounds": ["step_01", "step_02"], "volume": 0.5, "bus": "UI", "announcer": "CAPTURE"}}}},
      "default": "T"})");
  QStringList alternating;
  for (int i = 0; i < 6; ++i) {
    two->feel->step(i);
    alternating << two->sounding_names();
    two->silence();
  }
  // Six entries from six steps mean that each step played exactly one sound.
  ASSERT_EQ(alternating.size(), 6);
  for (int i = 1; i < 6; ++i) EXPECT_NE(alternating[i], alternating[i - 1]);
  EXPECT_FALSE(two->announcer().is_speaking());  // steps take no announcer line
}

TEST(GameFeel, NoHapticAndNoVoiceStillSound) {
  FeelRig r;
  Motor m(r);
  r.feel->event("PIECE_CAPTURED", {{"no_haptic", true}, {"no_voice", true}});
  EXPECT_FALSE(r.sounding_names().isEmpty());
  EXPECT_TRUE(m.vibrator.pulses.empty());
  EXPECT_FALSE(r.announcer().is_speaking());
  r.silence();

  r.feel->event("PIECE_CAPTURED", {{"haptic_profile", "strong"}});
  ASSERT_EQ(m.vibrator.pulses.size(), 1u);
  // The profile lengthens the pulse by a factor of 1.3: 70 × 1.3 = 91.
  EXPECT_EQ(m.vibrator.pulses[0].ms, 91);  // STRONG 70 ms shaped by "strong"
  EXPECT_TRUE(r.announcer().is_speaking());
  // The announcer has its own event names: PIECE_CAPTURED speaks the line called CAPTURE.
  EXPECT_EQ(r.announcer().speaking_event(), "CAPTURE");
}

TEST(GameFeel, CelebrationsComeAfterTheConfiguredDelay) {
  FeelRig r;
  r.configure({{"audio.announcer.capture_delay", 0.3}});
  r.feel->celebrate("MULTI_CAPTURE_2");
  // Stops just short of the 0.3 s delay; the next run brings the total to 0.32 s.
  r.run(0.28);
  EXPECT_FALSE(r.announcer().is_speaking());
  r.run(0.04);
  EXPECT_EQ(r.announcer().speaking_event(), "MULTI_CAPTURE_2");

  FeelRig now;
  now.configure({{"audio.announcer.capture_delay", 0.0}});
  now.feel->celebrate("MULTI_CAPTURE_4");
  // With no delay the line starts inside the call, before any frame has run.
  EXPECT_EQ(now.announcer().speaking_event(), "MULTI_CAPTURE_4");
}

TEST(GameFeel, WarmsTheActiveAlternativesOnePerTenthOfASecond) {
  FeelRig r;
  EXPECT_TRUE(r.feel->warm_list().isEmpty());
  r.overrides.insert("smash", r.tone_file("smash_override", 0.1));
  r.configure({{"audio.lab.PIECE_CAPTURED.active", "HEAVY"}});  // rebuilt when the configuration is applied
  EXPECT_EQ(r.feel->warm_list(), (QStringList{"boom", "capture", "smash"}));
  // Cleared so that the request for smash found below can only come from the warming.
  r.asked.clear();
  r.frame(0.06);
  // 0.06 s is still short of the first tenth; the next frame reaches 0.12 s and takes one entry,
  // boom, from the front of the list.
  EXPECT_EQ(r.feel->warm_list().size(), 3);
  r.frame(0.06);
  EXPECT_EQ(r.feel->warm_list().size(), 2);
  EXPECT_TRUE(r.audio->cached("boom"));
  r.settings->set_value("sfx", false);  // paused while effects are off
  // Half a second would be enough for both remaining sounds if the pause did not hold.
  r.run(0.5);
  EXPECT_EQ(r.feel->warm_list().size(), 2);
  r.settings->set_value("sfx", true);
  r.frame(0.01);
  r.frame(0.1);
  EXPECT_TRUE(r.feel->warm_list().isEmpty());
  EXPECT_TRUE(r.asked.contains("smash"));
  EXPECT_FALSE(r.audio->cached("smash"));  // the cosmetic override provides it
}

// The packaged theme covers every event the client fires, with sounds that exist.
TEST(GameFeel, ThePackagedThemesAreComplete) {
  FeelRig r;
  EXPECT_EQ(r.feel->theme_id(), "PREMIUM_DEFAULT_V1");
  // This list is kept by hand, so an event newly fired by the client is covered only once it is
  // added here.
  const QStringList fired = {
      "UI_TAP",           "MATCH_START",    "SPECIAL_EVENT",   "YOUR_TURN",       "NO_MOVES",
      "PIECE_MOVE_START", "PIECE_STEP",     "PIECE_LANDED",    "PIECE_SPAWN",     "PIECE_CAPTURE_LEAP",
      "PIECE_CAPTURED",   "PIECE_PRISONED", "PIECE_RELEASED",  "PIECE_FINISHED",  "FINAL_PATH_ENTERED",
      "BLOCK_CREATED",    "BLOCK_CROSSED",  "WORLD_LOOP",      "STEP_BONUS",      "REROLL",
      "MATCH_WON",        "MATCH_LOST",     "PLACE_SECOND",    "DICE_SIX",        "DOUBLE",
      "DOUBLE_SIX",       "COMEBACK",       "CAPTURE_COMBO_2", "CAPTURE_COMBO_3", "CAPTURE_COMBO_4",
      "DICE_THROWN",      "DICE_COLLISION", "DICE_RESULT",     "PIECE_SELECTED",  "EMOJI_SENT",
      "GIFT_SENT",        "GIFT_RECEIVED",  "REWARD"};
  QStringList announcer_events;
  for (const auto& e : Announcer::EVENTS) announcer_events << e.event;
  const QJsonObject themes = r.feel->themes();
  ASSERT_GE(themes.size(), 2);
  for (const QString& id : themes.keys()) {
    // Themes are checked after inheritance, so one that overrides a few fields still has to end up
    // with every event.
    const QJsonObject events = json::obj(themes.value(id).toObject(), "events");
    for (const QString& ev : fired) {
      const QJsonObject spec = events.value(ev).toObject();
      EXPECT_FALSE(json::arr(spec, "sounds").isEmpty()) << id.toStdString() << " " << ev.toStdString();
      for (const QJsonValue& s : json::arr(spec, "sounds"))
        EXPECT_TRUE(r.audio->has_sound(s.toString())) << s.toString().toStdString();
      for (const QJsonValue& l : json::arr(spec, "layers"))
        EXPECT_TRUE(r.audio->has_sound(l.toArray().at(0).toString())) << ev.toStdString();
      // Haptic and announcer are optional in a spec, but a name that is given must be known to the
      // system that uses it.
      if (spec.contains("haptic")) {
        EXPECT_TRUE(HapticSystem::params(spec.value("haptic").toString()));
      }
      if (spec.contains("announcer")) {
        EXPECT_TRUE(announcer_events.contains(spec.value("announcer").toString()));
      }
    }
  }
  EXPECT_EQ(json::arr(r.feel->spec("PIECE_STEP"), "sounds"),
            (QJsonArray{"step_01", "step_02", "step_03", "step_04", "step_05", "step_06"}));
  // The small theme overrides only the volume of a landing and keeps the rest.
  const QJsonObject soft = json::obj(themes.value("SOFT_TABLE_V1").toObject(), "events");
  EXPECT_EQ(soft.value("PIECE_LANDED").toObject().value("volume"), 0.6);
  EXPECT_EQ(soft.value("PIECE_LANDED").toObject().value("sounds"), QJsonArray{"piece_land"});
}

TEST(GameFeel, TheSoundLabForcesAnnouncerLines) {
  FeelRig r;
  zbk::test::Lines lines(&r.announcer());
  r.feel->event("PIECE_CAPTURED");
  r.feel->event("PIECE_CAPTURED");  // within the gap, over the speaking line: refused
  // No time passes between these calls, so the first line is still speaking throughout.
  EXPECT_EQ(lines.count(), 1);
  r.feel->set_lab(true);
  r.feel->event("PIECE_CAPTURED");
  r.feel->event("YOUR_TURN");  // far below the speaking line, and a 12 % chance
  // Both events in lab mode speak despite the gap, the priority and the chance: 1 + 2 = 3 lines.
  EXPECT_EQ(lines.count(), 3);
  EXPECT_EQ(r.announcer().speaking_event(), "YOUR_TURN");
  r.feel->set_lab(false);
  r.feel->event("PIECE_CAPTURED");
  // With lab mode off the usual rules refuse the line again, so the count stays at 3.
  EXPECT_EQ(lines.count(), 3);
}

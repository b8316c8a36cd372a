/*
 * Checks how a vibration request becomes motor pulses. A name is turned into a level, configured
 * values are laid over the level's parameters, a profile reshapes them, and play schedules the
 * result on the installed vibrator. The vibrator, the on/off switch and the configuration lookup
 * are shared by the whole process, so tests that need them install them through a guard object
 * that clears them at the end.
 */
#include "core/haptic_system.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/vibrator.h"

using namespace zbk;

namespace {
using Params = HapticSystem::Params;

// Installs a recording motor and switches for one test, and takes them away again.
struct Motor {
  RecordingVibrator vibrator;
  bool on = true;
  QJsonObject config;
  Motor() {
    HapticSystem::set_vibrator(&vibrator);
    // Both lambdas capture this, so a copied Motor would leave them pointing at the first object.
    // The destructor replaces them with empty functions before the members go.
    HapticSystem::set_switches([this] { return on; }, [this](const QString& k) { return config.value(k); });
  }
  ~Motor() {
    HapticSystem::set_vibrator(nullptr);
    HapticSystem::set_switches({}, {});
  }
  std::vector<std::tuple<int, int, double>> pulses() const {
    std::vector<std::tuple<int, int, double>> out;
    for (const auto& p : vibrator.pulses) out.emplace_back(p.at_ms, p.ms, p.amplitude);
    return out;
  }
};
}  // namespace

TEST(HapticSystem, LevelsAndOlderNames) {
  EXPECT_EQ(HapticSystem::params("YOUR_TURN"), (Params{140, 1.0, 2, 120}));
  EXPECT_EQ(HapticSystem::params("CELEBRATION"), (Params{60, 0.9, 3, 90}));
  EXPECT_FALSE(HapticSystem::params("turn"));  // older names are mapped by play, not here
  EXPECT_FALSE(HapticSystem::params("NOPE"));
  // Walks the whole legacy table, so an older name mapped to a level that does not exist fails
  // here.
  for (const auto& l : HapticSystem::LEGACY) EXPECT_TRUE(HapticSystem::params(HapticSystem::level_of(l.name)));
  EXPECT_EQ(HapticSystem::level_of("slam"), "STRONG");
  EXPECT_EQ(HapticSystem::level_of("MEDIUM"), "MEDIUM");
  // Case matters: a name that is neither a level nor an older name gives an empty string.
  EXPECT_EQ(HapticSystem::level_of("medium"), "");
}

TEST(HapticSystem, ProfilesShapeTheLevels) {
  struct Case {
    const char* level;
    const char* profile;
    Params want;
  };
  // The wanted values are duration, amplitude, pulse count and gap. Thunder, for example, takes
  // MEDIUM's 35 ms times 1.5 to 52.5 and its 0.6 times 1.2 to 0.72.
  const Case cases[] = {
      {"LIGHT", "heartbeat", {15, 0.27, 2, 120}},      // two 15 ms pulses at 0.27, 135 ms apart
      {"MEDIUM", "thunder", {53, 0.72, 2, 40}},        // 52.5 rounds away from zero; 93 ms apart
      {"LIGHT", "thunder", {15, 0.3, 1, 0}},           // below thunder's bound
      {"STEP", "thunder", {8, 0.15, 1, 0}},            //
      {"YOUR_TURN", "thunder", {140, 1.0, 2, 120}},    // outside the order: below every bound
      {"CRUSHED", "thunder", {180, 1.0, 1, 0}},        //
      {"STRONG", "thunder", {105, 1.0, 2, 40}},        // from the bound up, amplitude capped at 1
      {"CELEBRATION", "pulse", {60, 0.9, 4, 60}},      // 3 + 1 pulses
      {"CELEBRATION", "thunder", {90, 1.0, 4, 40}},    //
      {"YOUR_TURN", "heartbeat", {140, 0.9, 2, 120}},  // already two pulses
      {"CRUSHED", "strong", {200, 1.0, 1, 0}},         // 234 ms capped at 200
      {"STEP", "soft", {6, 0.09, 1, 0}},               // 5.6 rounds to 6
      {"MEDIUM", "soft", {25, 0.36, 1, 0}},            // 24.5 rounds to 25
      {"MEDIUM", "none", {0, 0.6, 1, 0}},              //
      {"MEDIUM", "", {35, 0.6, 1, 0}},                 //
      {"MEDIUM", "sparkly", {35, 0.6, 1, 0}},          // an unknown profile changes nothing
  };
  for (const Case& c : cases) {
    const auto got = HapticSystem::params_for(c.level, c.profile);
    ASSERT_TRUE(got) << c.level << " " << c.profile;
    EXPECT_EQ(got->ms, c.want.ms) << c.level << " " << c.profile;
    // A product such as 0.6 * 1.2 need not equal the literal 0.72 exactly, hence the tolerance.
    EXPECT_NEAR(got->amp, c.want.amp, 1e-9) << c.level << " " << c.profile;
    EXPECT_EQ(got->pulses, c.want.pulses) << c.level << " " << c.profile;
    EXPECT_EQ(got->gap_ms, c.want.gap_ms) << c.level << " " << c.profile;
  }
}

TEST(HapticSystem, ConfigurationOverridesDurationAndAmplitudeWithinBounds) {
  const QJsonObject config{{"audio.haptic_level.MEDIUM.ms", 500},
                           {"audio.haptic_level.MEDIUM.amp", 1.7},
                           {"audio.haptic_level.LIGHT.ms", -4},
                           {"audio.haptic_level.LIGHT.amp", 0.5}};
  const auto lookup = [&config](const QString& k) { return config.value(k); };
  // 500 ms is held to 200 and 1.7 to 1, while LIGHT's -4 ms is raised to 0.
  EXPECT_EQ(HapticSystem::params("MEDIUM", lookup), (Params{200, 1.0, 1, 0}));
  EXPECT_EQ(HapticSystem::params("LIGHT", lookup), (Params{0, 0.5, 1, 0}));
  EXPECT_EQ(HapticSystem::params("YOUR_TURN", lookup), (Params{140, 1.0, 2, 120}));  // pulses and gap are fixed

  // Without a lookup of its own, the installed configuration answers.
  Motor m;
  m.config = config;
  EXPECT_EQ(HapticSystem::params("MEDIUM"), (Params{200, 1.0, 1, 0}));
  // The profile works on the configured values: 0.5 * 1.25 = 0.625, and a duration of 0 stays 0.
  EXPECT_EQ(HapticSystem::params_for("LIGHT", "strong"), (Params{0, 0.625, 1, 0}));
}

TEST(HapticSystem, PlaySchedulesThePulses) {
  Motor m;
  using P = std::vector<std::tuple<int, int, double>>;
  HapticSystem::play("YOUR_TURN");
  // A gap runs from the end of one pulse to the start of the next: 140 + 120 puts the second at
  // 260 ms.
  EXPECT_EQ(m.pulses(), (P{{0, 140, 1.0}, {260, 140, 1.0}}));
  m.vibrator.pulses.clear();
  HapticSystem::play("CELEBRATION");
  EXPECT_EQ(m.pulses(), (P{{0, 60, 0.9}, {150, 60, 0.9}, {300, 60, 0.9}}));
  m.vibrator.pulses.clear();
  HapticSystem::play("capture", "thunder");  // an older name, then the profile
  ASSERT_EQ(m.vibrator.pulses.size(), 2u);
  // The older name plays as MEDIUM, whose thunder form lasts 53 ms with a 40 ms gap.
  EXPECT_EQ(m.vibrator.pulses[1].at_ms, 93);
  EXPECT_EQ(m.vibrator.pulses[1].ms, 53);
}

TEST(HapticSystem, NothingVibratesWhenItShouldNot) {
  Motor m;
  HapticSystem::play("MEDIUM", "none");
  HapticSystem::play("UNKNOWN");
  // A configured duration of 0 silences a single level.
  m.config.insert("audio.haptic_level.STRONG.ms", 0);
  HapticSystem::play("STRONG");
  m.on = false;
  HapticSystem::play("MEDIUM");
  EXPECT_TRUE(m.vibrator.pulses.empty());

  m.on = true;
  // A vibrator may be installed and still be unable to vibrate; play must then do nothing, just as
  // with none installed.
  DesktopVibrator desktop;
  HapticSystem::set_vibrator(&desktop);
  EXPECT_FALSE(HapticSystem::can_vibrate());
  HapticSystem::play("MEDIUM");
  HapticSystem::set_vibrator(nullptr);
  EXPECT_FALSE(HapticSystem::can_vibrate());
  HapticSystem::play("MEDIUM");
  EXPECT_TRUE(m.vibrator.pulses.empty());
}

#pragma once
// Vibration by name: seven levels, nine older names mapped onto them, and the
// skin haptic profiles that shape a level (longer, softer, more pulses). Used
// through class-level calls; the client installs the motor and the switches
// once at start-up, and without them nothing vibrates.
#include <QJsonValue>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace zbk {

class Vibrator;

class HapticSystem {
 public:
  static constexpr int MAX_MS = 200;
  static constexpr int MAX_PULSES = 4;

  struct Params {
    int ms = 0;
    double amp = 0.0;
    int pulses = 1;
    int gap_ms = 0;
    bool operator==(const Params&) const = default;
  };
  struct Level {
    const char* name;
    Params params;
  };
  struct Legacy {
    const char* name;
    const char* level;
  };
  // Absent factors are 1, absent counts and gaps leave the level's own.
  struct Profile {
    const char* name;
    double ms_factor = 1.0;
    double amp_factor = 1.0;
    int min_pulses = 0;
    int extra_pulses = 0;
    int gap_ms = -1;
    const char* from_level = nullptr;  // levels below it stay as they are
    bool silent = false;
  };

  static const std::array<Level, 7> LEVELS;
  static const std::array<Legacy, 9> LEGACY;
  static const std::array<Profile, 7> PROFILES;
  static const std::array<const char*, 5> ORDER;

  // The configuration value of a key, or undefined.
  using ConfigLookup = std::function<QJsonValue(const QString& key)>;

  // A new level name, or the level an older name maps to; "" for neither.
  static QString level_of(const QString& name);
  // The level's parameters with the configuration overrides of its duration
  // and amplitude (from `config`, else the installed configuration); none for
  // a name not in the table (older names are not mapped here).
  static std::optional<Params> params(const QString& level, const ConfigLookup& config = {});
  // The same shaped by a profile ("" or an unknown profile changes nothing).
  static std::optional<Params> params_for(const QString& level, const QString& profile,
                                          const ConfigLookup& config = {});

  // Vibrates for a level name (new or older) shaped by a profile: the first
  // pulse at once, pulse k after (ms + gap) * k. Nothing when the device cannot
  // vibrate or vibration is off.
  static void play(const QString& level, const QString& profile = {});
  static bool can_vibrate();
  // The "vibration" setting and the "enable_haptics" flag, as installed.
  static bool enabled();

  // The client's motor (not owned) and switches; null or empty: none.
  static void set_vibrator(Vibrator* vibrator);
  static Vibrator* vibrator();
  static void set_switches(std::function<bool()> enabled, ConfigLookup config);
};

}  // namespace zbk

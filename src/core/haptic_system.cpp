/*
 * Turns a level name into timed motor pulses. play() maps the name with level_of, then params_for
 * takes the table values, lets configuration override duration and amplitude, and applies the
 * profile last. The motor, the on/off switch and the installed configuration are file-wide globals
 * that set_vibrator and set_switches replace, so they affect all later calls.
 */
#include "core/haptic_system.h"

#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "core/vibrator.h"

namespace zbk {

namespace {
// Held as a raw pointer that is never deleted here, so the installer must clear it with null or
// replace it before destroying the motor.
Vibrator* g_vibrator = nullptr;
std::function<bool()> g_enabled;
HapticSystem::ConfigLookup g_config;

// YOUR_TURN and CRUSHED are not in ORDER and get -1, so a profile with a from_level leaves them
// unchanged.
int order_of(const QString& level) {
  for (size_t i = 0; i < HapticSystem::ORDER.size(); ++i)
    if (level == QLatin1String(HapticSystem::ORDER[i])) return static_cast<int>(i);
  return -1;  // below every bound
}
}  // namespace

const std::array<HapticSystem::Level, 7> HapticSystem::LEVELS = {{
    {"STEP", {8, 0.15, 1, 0}},
    {"LIGHT", {15, 0.3, 1, 0}},
    {"MEDIUM", {35, 0.6, 1, 0}},
    {"STRONG", {70, 1.0, 1, 0}},
    {"CELEBRATION", {60, 0.9, 3, 90}},
    {"YOUR_TURN", {140, 1.0, 2, 120}},
    {"CRUSHED", {180, 1.0, 1, 0}},
}};

const std::array<HapticSystem::Legacy, 9> HapticSystem::LEGACY = {{
    {"turn", "LIGHT"},
    {"dice_roll", "LIGHT"},
    {"step", "STEP"},
    {"capture", "MEDIUM"},
    {"slam", "STRONG"},
    {"prison", "MEDIUM"},
    {"block", "LIGHT"},
    {"finish", "MEDIUM"},
    {"gift", "LIGHT"},
}};

const std::array<HapticSystem::Profile, 7> HapticSystem::PROFILES = {{
    {.name = ""},
    {.name = "soft", .ms_factor = 0.7, .amp_factor = 0.6},
    {.name = "strong", .ms_factor = 1.3, .amp_factor = 1.25},
    {.name = "pulse", .extra_pulses = 1, .gap_ms = 60},
    {.name = "heartbeat", .amp_factor = 0.9, .min_pulses = 2, .gap_ms = 120},
    {.name = "thunder", .ms_factor = 1.5, .amp_factor = 1.2, .extra_pulses = 1, .gap_ms = 40, .from_level = "MEDIUM"},
    {.name = "none", .silent = true},
}};

const std::array<const char*, 5> HapticSystem::ORDER = {"STEP", "LIGHT", "MEDIUM", "STRONG", "CELEBRATION"};

// Matching is case-sensitive, and current names win over older ones. The older "turn" gives LIGHT,
// not YOUR_TURN.
QString HapticSystem::level_of(const QString& name) {
  for (const Level& l : LEVELS)
    if (name == QLatin1String(l.name)) return name;
  for (const Legacy& l : LEGACY)
    if (name == QLatin1String(l.name)) return QString::fromLatin1(l.level);
  return {};
}

std::optional<HapticSystem::Params> HapticSystem::params(const QString& level, const ConfigLookup& config) {
  const auto it =
      std::find_if(LEVELS.begin(), LEVELS.end(), [&](const Level& l) { return level == QLatin1String(l.name); });
  if (it == LEVELS.end()) return std::nullopt;
  Params p = it->params;
  // A lookup passed in replaces the installed one entirely; a key it lacks falls back to the
  // table, not to g_config.
  const ConfigLookup& lookup = config ? config : g_config;
  if (lookup) {
    const QString key = QStringLiteral("audio.haptic_level.") + level;
    const QJsonValue ms = lookup(key + QStringLiteral(".ms"));
    // Other types, such as undefined or null, keep the table value, and so does text that is not a
    // number.
    if (ms.isDouble() || ms.isString()) p.ms = std::clamp(json::to_int(ms, p.ms), 0, MAX_MS);
    const QJsonValue amp = lookup(key + QStringLiteral(".amp"));
    if (amp.isDouble() || amp.isString()) p.amp = std::clamp(json::to_double(amp, p.amp), 0.0, 1.0);
  }
  return p;
}

std::optional<HapticSystem::Params> HapticSystem::params_for(const QString& level, const QString& profile,
                                                             const ConfigLookup& config) {
  std::optional<Params> p = params(level, config);
  if (!p) return p;
  const auto it = std::find_if(PROFILES.begin(), PROFILES.end(),
                               [&](const Profile& f) { return profile == QLatin1String(f.name); });
  if (it == PROFILES.end()) return p;
  if (it->silent) {
    // Zero duration is the mark of silence that play() tests.
    p->ms = 0;
    return p;
  }
  if (it->from_level && order_of(level) < order_of(QString::fromLatin1(it->from_level))) return p;
  // Limits apply after scaling: "strong" on CRUSHED gives 180 * 1.3 = 234, cut to 200. "thunder"
  // on MEDIUM gives 35 * 1.5 = 52.5, rounded to 53.
  p->ms = std::clamp(static_cast<int>(std::lround(p->ms * it->ms_factor)), 0, MAX_MS);
  p->amp = std::clamp(p->amp * it->amp_factor, 0.0, 1.0);
  // The minimum is raised before extras are added. "heartbeat" lifts one pulse to 2, and "pulse"
  // takes CELEBRATION from 3 to 4, which is also the cap.
  p->pulses = std::max(p->pulses, it->min_pulses);
  p->pulses = std::min(p->pulses + it->extra_pulses, MAX_PULSES);
  // Only a negative gap means "keep the level's own"; 0 would be a real gap.
  if (it->gap_ms >= 0) p->gap_ms = it->gap_ms;
  return p;
}

void HapticSystem::play(const QString& level, const QString& profile) {
  const std::optional<Params> p = params_for(level_of(level), profile);
  // An unknown name became "" and has no parameters. can_vibrate() also covers a null motor, which
  // the loop below dereferences.
  if (!p || p->ms <= 0 || !enabled() || !can_vibrate()) return;
  // All pulses are handed over at once with their start offsets: YOUR_TURN, 140 ms with a 120 ms
  // gap, starts at 0 and 260.
  for (int k = 0; k < p->pulses; ++k) g_vibrator->vibrate((p->ms + p->gap_ms) * k, p->ms, p->amp);
}

bool HapticSystem::can_vibrate() {
  return g_vibrator && g_vibrator->can_vibrate();
}

bool HapticSystem::enabled() {
  // With no switch installed, vibration counts as on.
  return !g_enabled || g_enabled();
}

void HapticSystem::set_vibrator(Vibrator* vibrator) {
  g_vibrator = vibrator;
}

Vibrator* HapticSystem::vibrator() {
  return g_vibrator;
}

void HapticSystem::set_switches(std::function<bool()> enabled, ConfigLookup config) {
  g_enabled = std::move(enabled);
  g_config = std::move(config);
}

}  // namespace zbk

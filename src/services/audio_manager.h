#pragma once
// The client's sound pool. It finds a named effect (a cosmetic override, else
// a packaged file under :/assets/audio/), picks the bus from the name, and
// plays it on one of 16 pooled voices, stealing by priority when all are
// busy; announcer lines play on one voice player and duck the effects. Bus
// levels follow the settings and the remote configuration. Music and
// ambience are accepted and answered by stopping them: none is ever heard.
//
// Failures are silent: a missing, disabled, over-budget or outranked sound
// plays nothing and the caller gets nullptr. Voices end through the mixer's
// own end notice on every backend, so the pool never fills with sounds that
// never finish.
#include <QHash>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "runtime/tween.h"
#include "services/audio_sound.h"

namespace zbk {

namespace rt {
class Scheduler;
}
class AudioBackend;
class AudioMixer;
class Clock;
class GameConfig;
class OfflineAudioBackend;
class ResourceBudget;
class Settings;

// One player of the pool: what it plays, on which bus, since when.
class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  AudioPlayer(AudioMixer* mixer, int index, QString bus, QObject* parent = nullptr);
  int index() const { return _index; }  // 0..15 in the effect pool; -1 for the others
  bool playing() const;
  SoundRef sound() const { return _sound; }
  QString bus() const { return _bus; }
  double pitch() const { return _pitch; }
  double volume_db() const { return _volume_db; }
  int priority() const { return _priority; }
  int64_t started_ms() const { return _started_ms; }
  // Stops and forgets the sound.
  void stop();

 signals:
  void finished();

 private:
  friend class AudioManager;
  void _play(SoundRef sound, const QString& bus, double pitch, double volume_db, int priority, int64_t now_ms);
  void _ended(uint64_t handle);

  AudioMixer* _mixer;
  int _index;
  QString _bus;
  SoundRef _sound;
  uint64_t _handle = 0;
  double _pitch = 1.0;
  double _volume_db = 0.0;
  int _priority = 0;
  int64_t _started_ms = 0;
};

enum class AudioOutput {
  DEVICE,   // the default output; the clock takes over where none listens
  SILENT,   // the clock alone
  OFFLINE,  // rendered on demand through offline()
};

struct AudioManagerOptions {
  Settings* settings = nullptr;        // the process-wide store when null
  GameConfig* config = nullptr;        // the process-wide configuration when null
  ResourceBudget* budget = nullptr;    // the process-wide budget when null; none admits everything
  rt::Scheduler* scheduler = nullptr;  // runs the duck tween; without one a duck is applied at once
  const Clock* clock = nullptr;        // system clock when null
  AudioOutput output = AudioOutput::DEVICE;
  QString folder = QStringLiteral(":/assets/audio");
  // The cosmetic sound overrides: the equipped pack's sound for a name, and a
  // named pack's sound for a name. Null or an empty answer: none.
  std::function<SoundRef(const QString& name)> sound_override;
  std::function<SoundRef(const QString& profile, const QString& name)> sound_override_in;
};

class AudioManager : public QObject {
  Q_OBJECT

 public:
  static constexpr int VOICES = 16;
  static constexpr double DUCK_FALL_S = 0.12;
  static constexpr double DUCK_RISE_S = 0.6;
  static constexpr double MIN_DUCK_HOLD_S = 0.2;

  static const std::array<const char*, 52> SFX;
  static const std::array<const char*, 5> MUSIC;
  struct BusRule {
    const char* prefix;
    const char* bus;
  };
  static const std::array<BusRule, 14> BUS_OF;
  // The names other callers play besides SFX ("reward_ready" ... "custom_08").
  static const std::array<const char*, 13> EXTRA;

  using Options = AudioManagerOptions;

  explicit AudioManager(Options options = {}, QObject* parent = nullptr);
  ~AudioManager() override;

  // Loading.
  SoundRef stream(const QString& name);
  bool has_sound(const QString& name);
  static QString bus_for(const QString& name);
  static int default_priority(const QString& bus);
  static bool valid_name(const QString& name);
  static bool is_music(const QString& name);

  // Playing.
  AudioPlayer* play(const QString& name, double pitch = 1.0, double volume = 1.0, const QString& bus = {},
                    const QString& profile = {});
  AudioPlayer* play_stream(const SoundRef& sound, double pitch = 1.0, double volume = 1.0,
                           const QString& bus = QStringLiteral("Effects"), int priority = 0);
  AudioPlayer* play_voice(const SoundRef& sound, double volume = 1.0);
  // Fires "UI_TAP" through the feedback service; nothing when there is none.
  static void click();
  void duck(double amount, double seconds);
  void set_music_state(const QString& state);
  void set_ambience(bool on);

  // Bus levels from the settings and the configuration (start, changes).
  void apply_bus_levels();
  // A mute held from outside (the live preview's pause) on top of the levels.
  void set_master_muted(bool muted);
  bool master_muted() const;

  // Inspection.
  AudioPlayer* voice(int index) const { return _pool[static_cast<size_t>(index)]; }
  AudioPlayer* voice_player() const { return _voice; }
  int cursor() const { return _cursor; }
  double duck_factor() const { return _duck; }
  QString music_state() const { return _music_state; }
  bool ambience_on() const { return false; }
  bool cached(const QString& name) const { return _cache.contains(name); }
  AudioMixer* mixer() const { return _mixer.get(); }
  AudioBackend* backend() const { return _backend.get(); }
  OfflineAudioBackend* offline() const;

  static AudioManager* instance();
  static void set_instance(AudioManager* audio);

 private:
  Settings* _settings() const;
  GameConfig* _config() const;
  ResourceBudget* _budget() const;
  bool _setting_bool(const QString& key, bool def) const;
  double _setting_real(const QString& key, double def) const;
  double _cfg_real(const QString& key, double def) const;
  bool _cfg_bool(const QString& key, bool def) const;
  int64_t _now_ms() const;
  void _set_duck(double factor);
  void _apply_sfx_level();
  void _cancel_duck();

  Options _options;
  std::unique_ptr<AudioMixer> _mixer;
  std::unique_ptr<AudioBackend> _backend;  // after the mixer: gone before it
  std::array<AudioPlayer*, VOICES> _pool{};
  AudioPlayer* _voice = nullptr;
  std::array<AudioPlayer*, 2> _music{};
  AudioPlayer* _ambience = nullptr;
  int _cursor = 0;
  QHash<QString, std::shared_ptr<const AudioSound>> _cache;
  double _duck = 1.0;
  rt::TweenRef _duck_tween;
  QString _music_state = QStringLiteral("off");
  bool _master_held = false;
  bool _master_level_mute = false;
};

}  // namespace zbk

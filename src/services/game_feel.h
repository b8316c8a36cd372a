#pragma once
// The feedback service: screens fire named feedback events ("UI_TAP",
// "DICE_THROWN" ...) with a small context, and it turns each into sounds,
// delayed sound layers, a vibration and an announcer line by looking the
// event up in the active sound theme. Remotely configured audio-lab
// alternatives can swap a theme's sounds (all of them or none), and eight
// configured custom sounds can hang on any event. It also plays the steps of
// a moving piece, scatters dice collisions over a spin and delays capture
// celebrations.
//
// Timers of layers, custom slots and celebrations belong to this service and
// fire even after the screen that fired the event has closed; dice collision
// timers belong to the spinning element and go with it. The announcer is a
// child of this service.
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/dice_manager.h"
#include "core/piece_step_audio.h"
#include "runtime/anchor.h"

namespace zbk {

namespace rt {
class Scheduler;
}
class Announcer;
class AudioManager;
class Clock;
class GameConfig;
class Settings;
class Vibrator;

struct GameFeelOptions {
  Settings* settings = nullptr;        // the process-wide store when null
  GameConfig* config = nullptr;        // the process-wide configuration when null
  AudioManager* audio = nullptr;       // the process-wide sound pool when null
  rt::Scheduler* scheduler = nullptr;  // runs the delays; without one a delayed sound plays at once
  const Clock* clock = nullptr;        // the announcer's clock; system clock when null
  QString themes_path = QStringLiteral(":/config/sound_themes.json");
  QString lab_path = QStringLiteral(":/config/audio_lab.json");
  QString packs_path = QStringLiteral(":/config/voice_packs.json");
  // The player's cosmetic sound for a name (a file path, "" for none). Null:
  // the process-wide cosmetics service's.
  std::function<QString(const QString& name)> sound_override;
  std::function<QString()> lang;  // the game language; null: the translation service's
  int64_t seed = -1;              // negative: drawn from the system
};

class GameFeel : public QObject, public rt::Anchor {
  Q_OBJECT

 public:
  static constexpr const char* DEFAULT_THEME = "PREMIUM_DEFAULT_V1";
  static constexpr int CUSTOM_SLOTS = 8;
  static constexpr double WARM_STEP_S = 0.1;

  using Options = GameFeelOptions;

  explicit GameFeel(Options options = {}, QObject* parent = nullptr);
  ~GameFeel() override;

  // Fires a feedback event. Context keys: "volume", "pitch", "profile",
  // "haptic_profile", "no_haptic", "no_voice".
  virtual void event(const QString& name, const QJsonObject& context = {});
  // The step sound of hop `i` of a move (0 for the first); what the step
  // variation gave, or none when no step sound plays.
  std::optional<PieceStepAudio::Step> step(int i, const QJsonObject& context = {});
  // An announcer line as a celebration, after a short delay.
  virtual void celebrate(const QString& line);
  // Collision sounds scattered over a dice spin; `owner` is the spinning
  // element, and the timers go with it.
  void schedule_dice_collisions(rt::Anchor* owner, double spin_time, double volume = 1.0);

  // The event's entry with the active audio-lab alternative applied, whole or not at all.
  QJsonObject variant_spec(const QString& name, const QJsonObject& spec);
  QJsonObject theme();
  QJsonObject spec(const QString& event);
  QJsonObject themes();
  QString theme_id() const { return _theme_id; }

  Announcer* announcer() const { return _announcer; }
  bool lab() const { return _lab; }
  void set_lab(bool on) { _lab = on; }

  // Every frame: the warm-up of alternative sounds and the announcer's frame.
  void tick(double dt);
  // The remote configuration or the content catalogue was applied.
  void content_applied();
  // The alternative sounds still to warm up, in order.
  QStringList warm_list() const { return _warm.mid(_warm_cursor); }

  bool anchor_active(bool) const override { return true; }  // a service's delays run through pauses

  // Installs the motor and the vibration switches of HapticSystem: the
  // "vibration" setting and the "enable_haptics" flag (null: the
  // process-wide store and configuration at each call).
  static void install_haptics(Vibrator* vibrator, Settings* settings = nullptr, GameConfig* config = nullptr);

  // The process-wide service (not owned); nullptr when none was installed.
  static GameFeel* instance();
  static void set_instance(GameFeel* feel);

 signals:
  // Every event (before its lab switch) and every step that passes its switch.
  void fired(const QString& event, const QJsonObject& context);

 private:
  Settings* _settings() const;
  GameConfig* _config() const;
  AudioManager* _audio() const;
  double _cfg_f(const QString& key, double fallback) const;
  bool _cfg_b(const QString& key, bool fallback) const;
  QString _cfg_s(const QString& key, const QString& fallback) const;
  bool _lab_enabled(const QString& name) const;
  double _unit();
  void _load_themes();
  void _play_slots(const QString& name, const QJsonObject& ctx);
  void _play_spec_sound(const QString& sound, const QJsonObject& spec, const QJsonObject& ctx);
  // Runs `fn` after `seconds` on a timer of `owner`; at once for 0 or less.
  void _after(double seconds, rt::Anchor* owner, std::function<void()> fn);

  Options _options;
  bool _themes_loaded = false;
  QJsonObject _themes;
  QString _theme_id = QString::fromLatin1(DEFAULT_THEME);
  // Audio-lab alternatives: event -> alternative -> (effect, replacement)
  // pairs, in file order, like the events themselves.
  using LabMap = QList<std::pair<QString, QString>>;
  QHash<QString, QHash<QString, LabMap>> _lab_events;
  QStringList _lab_order;
  Announcer* _announcer = nullptr;
  PieceStepAudio _steps;
  QHash<QString, int> _last_index;
  bool _lab = false;
  SeededRandom _random;
  QStringList _warm;
  int _warm_cursor = 0;
  double _warm_elapsed = 0.0;
};

}  // namespace zbk

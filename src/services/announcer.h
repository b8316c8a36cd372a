#pragma once
// The announcer: short voice lines at match moments. It is asked far more
// often than it should speak, so it arbitrates: each event has a priority and
// a probability, the same event waits 8 s before it is spoken again, a
// cooldown after each line lets only higher priorities start, a line never
// cuts into another except as a celebration or when forced (the sound lab),
// and one higher-priority request may wait up to 4 s for the line to end.
//
// A line is one of the event's recordings, never the one drawn last time:
// a configured alternative voice first, then the player's cosmetic override
// of that line, then the packaged voice pack. Lines play on the sound pool's
// voice player, which ducks the effects. Times come from the injected clock.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "core/dice_manager.h"
#include "services/audio_sound.h"

namespace zbk {

class AudioManager;
class Clock;
class GameConfig;
class Settings;

struct AnnouncerOptions {
  Settings* settings = nullptr;   // the process-wide store when null
  GameConfig* config = nullptr;   // the process-wide configuration when null
  AudioManager* audio = nullptr;  // the process-wide sound pool when null
  const Clock* clock = nullptr;   // system clock when null
  QString packs_path = QStringLiteral(":/config/voice_packs.json");
  // The player's cosmetic sound for a name (a file path, "" for none); asking
  // starts its download. Null: the process-wide cosmetics service's.
  std::function<QString(const QString& name)> sound_override;
  // The game language ("pt", "en", "fr"); null: the translation service's.
  std::function<QString()> lang;
  int64_t seed = -1;  // negative: drawn from the system
};

class Announcer : public QObject {
  Q_OBJECT

 public:
  struct Entry {
    const char* event;
    int priority;
    double probability;
  };
  static const std::array<Entry, 20> EVENTS;
  static constexpr int DEFAULT_PRIORITY = 10;
  static constexpr double DEFAULT_PROBABILITY = 0.5;
  static constexpr double SAME_EVENT_GAP_S = 8.0;
  static constexpr double PENDING_LIFE_S = 4.0;
  static constexpr double WARM_STEP_S = 0.2;
  static constexpr const char* PACK = "deep_cinematic_pt";
  static constexpr const char* VOICE_FOLDER = ":/assets/voice/";

  using Options = AnnouncerOptions;

  explicit Announcer(Options options = {}, QObject* parent = nullptr);
  ~Announcer() override;

  // True when the line starts or is left waiting, false when refused.
  bool request(const QString& ev, bool force = false, bool celebration = false);
  // Stops the line and forgets the waiting line, gaps, cooldown and the
  // speaking event; the last line drawn per event stays.
  void reset();
  bool is_speaking();
  QString speaking_event() { return is_speaking() ? _speaking_event : QString(); }
  QString pending_event() const { return _pending; }

  int priority_of(const QString& ev) const;
  double probability_of(const QString& ev) const;
  // {"events": {event: [paths]}} of the pack, or {}.
  QJsonObject pack() const { return _pack; }
  // The alternative-voice line of an event, or null (lang empty: the game language).
  SoundRef eleven_line(const QString& ev, const QString& lang = {});
  // The packaged file of an alternative voice, "" when the voice or the event
  // is not a plain name (both come from outside: configuration and callers).
  static QString eleven_path(const QString& lang, const QString& voice, const QString& ev);
  // "en" when the translation service says English, else "pt".
  static QString game_lang();

  // Every frame: the override warm-up and the waiting line.
  void tick(double dt);
  // The configuration or the catalogue was applied: warm the overrides again.
  void content_applied() { _warm_cursor = 0; }

 signals:
  // A line began to play: the event and its 1-based line number.
  void line_started(const QString& ev, int line);

 private:
  Settings* _settings() const;
  GameConfig* _config() const;
  AudioManager* _audio() const;
  double _now() const;
  bool _voice_on() const;
  bool _enabled() const;
  double _unit();
  QString _lang() const;
  QString _override(const QString& name) const;
  SoundRef _load(const QString& path);
  SoundRef _line_sound(const QString& ev, int line);
  void _on_voice_end();

  Options _options;
  QJsonObject _pack;
  SeededRandom _random;
  QHash<QString, SoundRef> _loaded;
  bool _speaking = false;
  QString _speaking_event;
  QString _pending;
  double _pending_expires = 0.0;
  QHash<QString, double> _last_spoken;  // absent: never spoken
  QHash<QString, int> _last_line;       // 0-based
  int _last_priority = -1;
  double _cooldown_end = 0.0;
  int _warm_cursor = 0;
  double _warm_elapsed = 0.0;
};

}  // namespace zbk

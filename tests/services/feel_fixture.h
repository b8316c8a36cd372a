#pragma once
// The services the feedback service reads, on a temporary folder, a
// hand-driven clock and frame loop, and the offline sound backend, with a
// way to see which effects are sounding and since when.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "runtime/scheduler.h"
#include "services/announcer.h"
#include "services/audio_backend.h"
#include "services/audio_manager.h"
#include "services/audio_mixer.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"

namespace zbk::test {

struct Sounding {
  QString name;
  int64_t started_ms;
  double pitch;
  double volume_db;
  QString bus;
};

// What a signal carried, call by call.
struct Fired {
  QList<std::pair<QString, QJsonObject>> calls;
  explicit Fired(GameFeel* feel) {
    QObject::connect(feel, &GameFeel::fired, [this](const QString& e, const QJsonObject& c) { calls.append({e, c}); });
  }
  int count() const { return static_cast<int>(calls.size()); }
};
struct Lines {
  QList<std::pair<QString, int>> calls;
  explicit Lines(Announcer* a) {
    QObject::connect(a, &Announcer::line_started, [this](const QString& e, int n) { calls.append({e, n}); });
  }
  int count() const { return static_cast<int>(calls.size()); }
};

struct FeelRig {
  QTemporaryDir dir;
  ManualClock clock;
  rt::Scheduler scheduler;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<AudioManager> audio;
  std::unique_ptr<GameFeel> feel;
  QHash<QString, QString> overrides;  // cosmetic sound name -> file
  QStringList asked;                  // cosmetic sound names asked for
  QString lang = "pt";

  explicit FeelRig(GameFeelOptions o = {}) {
    SettingsOptions so;
    so.folder = dir.path();
    so.clock = &clock;
    settings = std::make_unique<Settings>(so);
    GameConfigOptions co;
    co.folder = dir.path();
    co.clock = &clock;
    config = std::make_unique<GameConfig>(co);
    settings->set_config(config.get());
    AudioManagerOptions ao;
    ao.settings = settings.get();
    ao.config = config.get();
    ao.scheduler = &scheduler;
    ao.clock = &clock;
    ao.output = AudioOutput::OFFLINE;
    audio = std::make_unique<AudioManager>(ao);
    o.settings = settings.get();
    o.config = config.get();
    o.audio = audio.get();
    o.scheduler = &scheduler;
    o.clock = &clock;
    if (o.seed < 0) o.seed = 11;
    o.sound_override = [this](const QString& name) {
      asked << name;
      return overrides.value(name);
    };
    o.lang = [this] { return lang; };
    feel = std::make_unique<GameFeel>(std::move(o));
  }

  void configure(const QJsonObject& values) { config->apply_override_set(values, "t", "test", "test"); }
  Announcer& announcer() { return *feel->announcer(); }

  // One frame of the loop: the clock, timers, the service's frame and the samples move together.
  void frame(double dt = 0.01) {
    clock.advance_ms(static_cast<int64_t>(dt * 1000 + 0.5));
    scheduler.step(dt);
    feel->tick(dt);
    audio->offline()->render(static_cast<int>(dt * AudioMixer::SAMPLE_RATE));
  }
  void run(double seconds, double dt = 0.01) {
    for (double t = 0.0; t < seconds - 1e-9; t += dt) frame(dt);
  }

  // The effects sounding now, in pool order, named by the packaged sound they play.
  std::vector<Sounding> sounding() {
    std::vector<Sounding> out;
    for (int i = 0; i < AudioManager::VOICES; ++i) {
      const AudioPlayer* v = audio->voice(i);
      if (!v->playing()) continue;
      out.push_back({name_of(v->sound()), v->started_ms(), v->pitch(), v->volume_db(), v->bus()});
    }
    std::sort(out.begin(), out.end(), [](const Sounding& a, const Sounding& b) { return a.started_ms < b.started_ms; });
    return out;
  }
  QStringList sounding_names() {
    QStringList n;
    for (const Sounding& s : sounding()) n << s.name;
    return n;
  }
  void silence() {
    for (int i = 0; i < AudioManager::VOICES; ++i) audio->voice(i)->stop();
  }
  QString name_of(const SoundRef& s) {
    for (const char* n : AudioManager::SFX)
      if (audio->stream(n) == s) return n;
    for (const char* n : AudioManager::EXTRA)
      if (audio->stream(n) == s) return n;
    return "?";
  }

  // A mono tone file of `seconds`, for cosmetic overrides and voice lines.
  QString tone_file(const QString& name, double seconds) {
    const QString path = dir.filePath(name + ".wav");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
      f.write(wav_bytes_16(std::vector<float>(static_cast<size_t>(seconds * 44100), 0.3f), 1, 44100));
    return path;
  }
  QString write(const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    return path;
  }
};

}  // namespace zbk::test

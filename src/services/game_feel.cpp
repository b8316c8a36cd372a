#include "services/game_feel.h"

#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>

#include "core/haptic_system.h"
#include "core/json_util.h"
#include "runtime/scheduler.h"
#include "services/announcer.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/ordered_json.h"
#include "services/settings.h"

namespace zbk {

namespace {
GameFeel* g_instance = nullptr;

using Json = ordered_json::Json;

std::optional<Json> read_ordered(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

int64_t seed_of(int64_t seed) {
  return seed >= 0 ? seed : static_cast<int64_t>(QRandomGenerator::system()->generate64() >> 1);
}

QStringList sounds_of(const QJsonObject& spec) {
  QStringList out;
  for (const QJsonValue& v : json::arr(spec, QStringLiteral("sounds")))
    if (v.isString()) out << v.toString();
  return out;
}
}  // namespace

GameFeel::GameFeel(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _random(seed_of(_options.seed)) {
  _steps = PieceStepAudio(6, static_cast<int64_t>(_random.next() >> 1));

  // The audio-lab file is read in file order: the warm-up follows it.
  if (const std::optional<Json> lab = read_ordered(_options.lab_path)) {
    const auto events = lab->find("events");
    if (events != lab->end() && events->is_object()) {
      for (const auto& [event, entry] : events->items()) {
        _lab_order << qs(event);
        auto& alternatives = _lab_events[qs(event)];
        if (!entry.is_object() || !entry.contains("alternatives") || !entry["alternatives"].is_object()) continue;
        for (const auto& [alt, body] : entry["alternatives"].items()) {
          LabMap& map = alternatives[qs(alt)];
          if (!body.is_object() || !body.contains("map") || !body["map"].is_object()) continue;
          for (const auto& [from, to] : body["map"].items())
            if (to.is_string()) map.push_back({qs(from), qs(to.get<std::string>())});
        }
      }
    }
  } else {
    qWarning("GameFeel: %s is missing or not a JSON object", qPrintable(_options.lab_path));
  }
  _load_themes();

  AnnouncerOptions ao;
  ao.settings = _options.settings;
  ao.config = _options.config;
  ao.audio = _options.audio;
  ao.clock = _options.clock;
  ao.packs_path = _options.packs_path;
  ao.sound_override = _options.sound_override;
  ao.lang = _options.lang;
  ao.seed = static_cast<int64_t>(_random.next() >> 1);
  _announcer = new Announcer(std::move(ao), this);

  if (GameConfig* c = _config()) connect(c, &GameConfig::config_applied, this, &GameFeel::content_applied);
  content_applied();
}

GameFeel::~GameFeel() {
  if (g_instance == this) g_instance = nullptr;
  release_anchor();
}

GameFeel* GameFeel::instance() {
  return g_instance;
}
void GameFeel::set_instance(GameFeel* feel) {
  g_instance = feel;
}

void GameFeel::install_haptics(Vibrator* vibrator, Settings* settings, GameConfig* config) {
  HapticSystem::set_vibrator(vibrator);
  HapticSystem::set_switches(
      [settings, config] {
        const Settings* s = settings ? settings : Settings::instance();
        const GameConfig* c = config ? config : GameConfig::instance();
        return (!s || json::to_bool(s->get_value(QStringLiteral("vibration"), true), true)) &&
               (!c || c->flag(QStringLiteral("enable_haptics")));
      },
      [config](const QString& key) {
        const GameConfig* c = config ? config : GameConfig::instance();
        return c ? c->v(key) : QJsonValue(QJsonValue::Undefined);
      });
}

Settings* GameFeel::_settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}
GameConfig* GameFeel::_config() const {
  return _options.config ? _options.config : GameConfig::instance();
}
AudioManager* GameFeel::_audio() const {
  return _options.audio ? _options.audio : AudioManager::instance();
}
double GameFeel::_cfg_f(const QString& key, double fallback) const {
  const GameConfig* c = _config();
  return c ? c->f(key, fallback) : fallback;
}
bool GameFeel::_cfg_b(const QString& key, bool fallback) const {
  const GameConfig* c = _config();
  return c ? c->b(key, fallback) : fallback;
}
QString GameFeel::_cfg_s(const QString& key, const QString& fallback) const {
  const GameConfig* c = _config();
  return c ? c->s(key, fallback) : fallback;
}
bool GameFeel::_lab_enabled(const QString& name) const {
  return _cfg_b(QStringLiteral("audio.lab.%1.enabled").arg(name), true);
}
double GameFeel::_unit() {
  return static_cast<double>(_random.next() >> 11) * 0x1.0p-53;
}

// ---- themes ----

void GameFeel::_load_themes() {
  const std::optional<Json> doc = read_ordered(_options.themes_path);
  if (!doc) return;
  _themes_loaded = true;
  const auto def = doc->find("default");
  if (def != doc->end() && def->is_string()) _theme_id = qs(def->get<std::string>());
  const auto themes = doc->find("themes");
  if (themes == doc->end() || !themes->is_object()) return;
  QJsonObject all = ordered_json::to_qt(*themes).toObject();
  // One pass in file order: a base that inherits is seen merged only when it
  // stands earlier in the file, so the order is kept from the text.
  for (const auto& [key, raw] : themes->items()) {
    const QString id = qs(key);
    if (!raw.is_object() || !raw.contains("inherits") || !raw["inherits"].is_string()) continue;
    const QString base = qs(raw["inherits"].get<std::string>());
    if (base == id || !all.contains(base)) continue;
    const QJsonObject base_events = json::obj(all.value(base).toObject(), QStringLiteral("events"));
    QJsonObject theme = all.value(id).toObject();
    const QJsonObject own = json::obj(theme, QStringLiteral("events"));
    QJsonObject events = base_events;
    for (auto it = own.begin(); it != own.end(); ++it) {
      QJsonObject merged = base_events.value(it.key()).toObject();
      const QJsonObject fields = it.value().toObject();
      for (auto f = fields.begin(); f != fields.end(); ++f) merged.insert(f.key(), f.value());
      events.insert(it.key(), merged);
    }
    theme.insert(QStringLiteral("events"), events);
    all.insert(id, theme);
  }
  _themes = all;
}

QJsonObject GameFeel::themes() {
  if (!_themes_loaded) _load_themes();
  return _themes;
}

QJsonObject GameFeel::theme() {
  const QJsonObject all = themes();
  const QString id = _cfg_s(QStringLiteral("audio.sound_theme"), _theme_id);
  if (all.contains(id)) return all.value(id).toObject();
  return all.value(_theme_id).toObject();
}

QJsonObject GameFeel::spec(const QString& event) {
  return json::obj(json::obj(theme(), QStringLiteral("events")), event);
}

QJsonObject GameFeel::variant_spec(const QString& name, const QJsonObject& spec) {
  const QString alt = _cfg_s(QStringLiteral("audio.lab.%1.active").arg(name), QStringLiteral("ORIGINAL"));
  if (alt == QLatin1String("ORIGINAL")) return spec;
  const LabMap map = _lab_events.value(name).value(alt);
  if (map.isEmpty()) return spec;
  AudioManager* audio = _audio();
  // Whole or not at all: one missing replacement keeps the theme's sounds.
  for (const auto& [from, to] : map)
    if (!audio || !audio->has_sound(to)) return spec;
  const auto swap = [&map](const QString& s) {
    for (const auto& [from, to] : map)
      if (from == s) return to;
    return s;
  };
  QJsonObject out = spec;
  if (out.contains(QStringLiteral("sounds"))) {
    QJsonArray sounds;
    for (const QJsonValue& v : json::arr(spec, QStringLiteral("sounds")))
      sounds.append(v.isString() ? QJsonValue(swap(v.toString())) : v);
    out.insert(QStringLiteral("sounds"), sounds);
  }
  if (out.contains(QStringLiteral("layers"))) {
    QJsonArray layers;
    for (const QJsonValue& v : json::arr(spec, QStringLiteral("layers"))) {
      QJsonArray layer = v.toArray();
      if (!layer.isEmpty() && layer.at(0).isString()) layer.replace(0, swap(layer.at(0).toString()));
      layers.append(layer);
    }
    out.insert(QStringLiteral("layers"), layers);
  }
  return out;
}

// ---- firing ----

void GameFeel::_after(double seconds, rt::Anchor* owner, std::function<void()> fn) {
  if (seconds <= 0.0 || !_options.scheduler) {
    fn();
    return;
  }
  _options.scheduler->create_timer(seconds, owner)->on_timeout(std::move(fn));
}

void GameFeel::_play_spec_sound(const QString& sound, const QJsonObject& spec, const QJsonObject& ctx) {
  AudioManager* audio = _audio();
  if (!audio) return;
  double volume = json::real(spec, QStringLiteral("volume"), 1.0) * json::real(ctx, QStringLiteral("volume"), 1.0);
  const QString volume_key = json::str(spec, QStringLiteral("volume_key"));
  if (!volume_key.isEmpty()) volume *= _cfg_f(volume_key, 1.0);
  const double r = json::real(spec, QStringLiteral("pitch_random"), 0.0);
  const double pitch = json::real(spec, QStringLiteral("pitch"), 1.0) * json::real(ctx, QStringLiteral("pitch"), 1.0) *
                       (1.0 + (r != 0.0 ? (_unit() * 2.0 - 1.0) * r : 0.0));
  audio->play(sound, pitch, volume, json::str(spec, QStringLiteral("bus")), json::str(ctx, QStringLiteral("profile")));
}

void GameFeel::_play_slots(const QString& name, const QJsonObject& ctx) {
  const Settings* settings = _settings();
  const double multiplier = settings ? settings->anim_multiplier() : 1.0;
  for (int n = 1; n <= CUSTOM_SLOTS; ++n) {
    const QString slot = QStringLiteral("custom_%1").arg(n, 2, 10, QLatin1Char('0'));
    const QString key = QStringLiteral("audio.sounds.") + slot;
    if (_cfg_s(key + QStringLiteral(".event"), QString()) != name || name.isEmpty()) continue;
    const double volume = _cfg_f(key + QStringLiteral(".volume"), 1.0) * json::real(ctx, QStringLiteral("volume"), 1.0);
    // Slots follow the animation speed; the theme's own layers do not.
    const double delay = _cfg_f(key + QStringLiteral(".delay"), 0.0) / std::max(multiplier, 0.05);
    _after(delay, this, [this, slot, volume] {
      if (AudioManager* audio = _audio()) audio->play(slot, 1.0, volume);
    });
  }
}

void GameFeel::event(const QString& name, const QJsonObject& context) {
  // 1-2. The event's entry through the lab, and the notice.
  const QJsonObject spec = variant_spec(name, this->spec(name));
  emit fired(name, context);
  // 3. The lab switch silences all of it.
  if (!_lab_enabled(name)) return;
  // 4-5. Custom slots play even for an event the theme lacks.
  _play_slots(name, context);
  if (spec.isEmpty()) return;
  // 6. One of the sounds.
  const QStringList sounds = sounds_of(spec);
  if (!sounds.isEmpty()) {
    int index = sounds.size() == 1 ? 0 : static_cast<int>(_random.uniform(0, static_cast<int>(sounds.size()) - 1));
    if (json::boolean(spec, QStringLiteral("no_repeat")) && index == _last_index.value(name, -1))
      index = (index + 1) % static_cast<int>(sounds.size());
    _last_index.insert(name, index);
    _play_spec_sound(sounds.at(index), spec, context);
  }
  // 7. Layers after their own delays, at any animation speed.
  for (const QJsonValue& v : json::arr(spec, QStringLiteral("layers"))) {
    const QJsonArray layer = v.toArray();
    const QString sound = layer.at(0).toString();
    if (sound.isEmpty()) continue;
    _after(json::to_double(layer.at(1), 0.0), this,
           [this, sound, spec, context] { _play_spec_sound(sound, spec, context); });
  }
  // 8. Vibration.
  const QString haptic = json::str(spec, QStringLiteral("haptic"));
  if (!haptic.isEmpty() && !json::boolean(context, QStringLiteral("no_haptic")))
    HapticSystem::play(haptic, json::str(context, QStringLiteral("haptic_profile")));
  // 9. The announcer, forced in the sound lab.
  const QString line = json::str(spec, QStringLiteral("announcer"));
  if (!line.isEmpty() && !json::boolean(context, QStringLiteral("no_voice"))) _announcer->request(line, _lab);
}

std::optional<PieceStepAudio::Step> GameFeel::step(int i, const QJsonObject& context) {
  const QString name = QStringLiteral("PIECE_STEP");
  // 1-3. The event's entry, the lab switch, the notice and the slots.
  const QJsonObject entry = variant_spec(name, this->spec(name));
  if (!_lab_enabled(name)) return std::nullopt;
  emit fired(name, context);
  _play_slots(name, context);
  // 4-5. The variations follow the theme's step sounds; a new move starts afresh.
  const QStringList sounds = sounds_of(entry);
  if (sounds.isEmpty()) return std::nullopt;
  if (sounds.size() != _steps.count())
    _steps = PieceStepAudio(static_cast<int>(sounds.size()), static_cast<int64_t>(_random.next() >> 1));
  if (i == 0) _steps.reset();
  // 6. The variation.
  const GameConfig* c = _config();
  const int cells = c ? c->i(QStringLiteral("audio.step.progression_cells"), 6) : 6;
  const PieceStepAudio::Step s = _steps.next(i, _cfg_f(QStringLiteral("audio.step.pitch_random"), 0.04),
                                             _cfg_f(QStringLiteral("audio.step.progression"), 0.012), cells,
                                             _cfg_f(QStringLiteral("audio.step.volume_rise"), 0.03));
  // 7. The sound; steps take neither layers, vibration level, announcer nor pitch_random of the entry.
  const QString volume_key = json::str(entry, QStringLiteral("volume_key"), QStringLiteral("audio.step_volume"));
  const double volume = json::real(entry, QStringLiteral("volume"), 1.0) * _cfg_f(volume_key, 0.8) * s.volume *
                        json::real(context, QStringLiteral("volume"), 1.0);
  const double pitch = s.pitch * json::real(entry, QStringLiteral("pitch"), 1.0);
  const QString bus = json::str(entry, QStringLiteral("bus"), QStringLiteral("Pieces"));
  if (AudioManager* audio = _audio())
    audio->play(sounds.at(s.index), pitch, volume, bus, json::str(context, QStringLiteral("profile")));
  // 8. An optional tick of vibration.
  if (_cfg_b(QStringLiteral("audio.step.haptic"), false))
    HapticSystem::play(QStringLiteral("STEP"), json::str(context, QStringLiteral("haptic_profile")));
  return s;
}

void GameFeel::celebrate(const QString& line) {
  _after(_cfg_f(QStringLiteral("audio.announcer.capture_delay"), 0.12), this,
         [this, line] { _announcer->request(line, _lab, true); });
}

void GameFeel::schedule_dice_collisions(rt::Anchor* owner, double spin_time, double volume) {
  if (!owner) return;
  const GameConfig* c = _config();
  const int n = c ? c->i(QStringLiteral("audio.dice.collisions"), 3) : 3;
  const QJsonObject ctx{{"volume", volume}};
  for (int k = 0; k < n; ++k) {
    const double at = spin_time * (0.12 + _unit() * (0.85 - 0.12));
    // On the owner's timers: a spin whose die is gone makes no more noise.
    _after(at, owner, [self = QPointer<GameFeel>(this), ctx] {
      if (self) self->event(QStringLiteral("DICE_COLLISION"), ctx);
    });
  }
}

// ---- warm-up ----

void GameFeel::content_applied() {
  _warm.clear();
  _warm_cursor = 0;
  for (const QString& event : _lab_order) {
    const QString alt = _cfg_s(QStringLiteral("audio.lab.%1.active").arg(event), QStringLiteral("ORIGINAL"));
    if (alt == QLatin1String("ORIGINAL")) continue;
    for (const auto& [from, to] : _lab_events.value(event).value(alt))
      if (!_warm.contains(to)) _warm << to;
  }
  _announcer->content_applied();
}

void GameFeel::tick(double dt) {
  _warm_elapsed += dt;
  const Settings* s = _settings();
  const bool sfx = !s || json::to_bool(s->get_value(QStringLiteral("sfx"), true), true);
  if (_warm_elapsed >= WARM_STEP_S && sfx && _warm_cursor < _warm.size()) {
    const QString name = _warm.at(_warm_cursor++);
    const QString over =
        _options.sound_override
            ? _options.sound_override(name)
            : (CosmeticsManager::instance() ? CosmeticsManager::instance()->sound_override(name) : QString());
    if (over.isEmpty())
      if (AudioManager* audio = _audio()) audio->stream(name);
    _warm_elapsed = 0.0;
  }
  _announcer->tick(dt);
}

}  // namespace zbk

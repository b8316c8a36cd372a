/*
 * Turns an effect name into a playing voice, and works out the gain and mute of the mixer's buses
 * from settings, configuration, ducking and an outside mute. play() settles the name, the switches
 * and the sound, then play_stream() picks a pooled player, which asks the mixer for a voice.
 * Decoded files are shared through a cache that the resource budget can empty entry by entry. A
 * handle ties each player to its mixer voice, so a late end notice cannot disturb a newer sound.
 * An announcer line lowers the effects through a tween on one factor that the level code
 * multiplies in.
 */
#include "services/audio_manager.h"

#include <QFile>
#include <QPointer>
#include <algorithm>

#include "core/clock.h"
#include "runtime/scheduler.h"
#include "services/audio_backend.h"
#include "services/audio_mixer.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/resource_budget.h"
#include "services/settings.h"

namespace zbk {

namespace {
// Not owned: set_instance() installs it, and the destructor clears it if it still points at the
// object going away.
AudioManager* g_instance = nullptr;
// A linear level. Zero converts to -80 dB and not to minus infinity, so levels at or below this
// are muted outright.
constexpr double SILENT_LEVEL = 0.001;
const QString MASTER = QStringLiteral("Master");
const QString SFX_BUS = QStringLiteral("SFX");
const QString VOICE_BUS = QStringLiteral("Voice");
const QString MUSIC_BUS = QStringLiteral("Music");
const QString AMBIENCE_BUS = QStringLiteral("Ambience");
const QString PIECES_BUS = QStringLiteral("Pieces");
}  // namespace

const std::array<const char*, 52> AudioManager::SFX = {
    "dice_shake",
    "dice_hit",
    "step",
    "step_hi",
    "capture",
    "prison",
    "release",
    "block",
    "enter",
    "finish",
    "victory",
    "ui_click",
    "turn",
    "world_loop",
    "bonus",
    "denied",
    "boom",
    "smash",
    "uup",
    "gift_whoosh",
    "gift_pop",
    "step_01",
    "step_02",
    "step_03",
    "step_04",
    "step_05",
    "step_06",
    "move_start",
    "piece_land",
    "piece_select",
    "piece_spawn",
    "final_path_enter",
    "piece_finish",
    "dice_throw",
    "dice_collision_01",
    "dice_collision_02",
    "dice_collision_03",
    "dice_final_land",
    "dice_six",
    "dice_double",
    "dice_double_six",
    "capture_whoosh",
    "capture_impact",
    "capture_burst",
    "prison_lock",
    "release_unlock",
    "world_loop_sweep",
    "ui_tap",
    "ui_confirm",
    "your_turn",
    "victory_fanfare",
    "defeat_soft",
};

const std::array<const char*, 5> AudioManager::MUSIC = {"music_menu", "music_match", "music_tension", "music_loop",
                                                        "ambience_table"};

// The first matching prefix wins, so capture_whoosh has to stand before capture; the other way
// round it would go to Impact. your_turn needs its own row because matching starts at the first
// letter. Names that match nothing, such as victory, fall to Effects.
const std::array<AudioManager::BusRule, 14> AudioManager::BUS_OF = {{
    {"step", "Pieces"},
    {"move", "Pieces"},
    {"piece", "Pieces"},
    {"capture_whoosh", "Pieces"},
    {"dice", "Dice"},
    {"ui", "UI"},
    {"denied", "UI"},
    {"your_turn", "UI"},
    {"turn", "UI"},
    {"capture", "Impact"},
    {"prison", "Impact"},
    {"boom", "Impact"},
    {"smash", "Impact"},
    {"block", "Impact"},
}};

const std::array<const char*, 13> AudioManager::EXTRA = {
    "reward_ready", "coin_collect", "gem_collect", "box_open",  "item_acquired", "custom_01", "custom_02",
    "custom_03",    "custom_04",    "custom_05",   "custom_06", "custom_07",     "custom_08",
};

// ---- AudioPlayer ----

AudioPlayer::AudioPlayer(AudioMixer* mixer, int index, QString bus, QObject* parent)
    : QObject(parent), _mixer(mixer), _index(index), _bus(std::move(bus)) {
  // Each player hears of every voice that ends in the mixer; _ended() picks out its own by handle.
  connect(mixer, &AudioMixer::voice_ended, this, [this](quint64 h) { _ended(h); });
}

bool AudioPlayer::playing() const {
  return _handle != 0 && _mixer->is_playing(_handle);
}

// With the handle cleared, the mixer's later end notice for this voice no longer matches.
// finished() is therefore emitted for a sound that runs out, but not for one that is stopped or
// replaced.
void AudioPlayer::stop() {
  if (_handle) _mixer->stop(_handle);
  _handle = 0;
  _sound.reset();
  _priority = 0;
}

void AudioPlayer::_play(SoundRef sound, const QString& bus, double pitch, double volume_db, int priority,
                        int64_t now_ms) {
  // Has to come first: stop() needs the old handle, and it resets the priority that is recorded
  // below.
  stop();
  _bus = bus;
  _pitch = pitch;
  _volume_db = volume_db;
  _priority = priority;
  _started_ms = now_ms;
  _handle = _mixer->play(sound, bus, pitch, AudioMixer::db_to_linear(volume_db));
  // A handle of 0 means that the mixer refused the sound; the player then keeps no reference to it
  // and playing() is false.
  if (_handle) _sound = std::move(sound);
}

void AudioPlayer::_ended(uint64_t handle) {
  // A player restarted from handle 7 to handle 8 ignores the notice for 7 that arrives afterwards.
  if (handle == 0 || handle != _handle) return;
  _handle = 0;
  _sound.reset();
  emit finished();
}

// ---- AudioManager ----

AudioManager* AudioManager::instance() {
  return g_instance;
}
void AudioManager::set_instance(AudioManager* audio) {
  g_instance = audio;
}

void AudioManager::click() {
  if (GameFeel* feel = GameFeel::instance()) feel->event(QStringLiteral("UI_TAP"));
}

AudioManager::AudioManager(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _mixer(std::make_unique<AudioMixer>()) {
  switch (_options.output) {
    case AudioOutput::OFFLINE:
      _backend = std::make_unique<OfflineAudioBackend>(_mixer.get());
      break;
    case AudioOutput::SILENT:
      _backend = std::make_unique<NullAudioBackend>(_mixer.get(), _options.clock);
      break;
    case AudioOutput::DEVICE:
      _backend = std::make_unique<DeviceAudioBackend>(_mixer.get(), _options.clock);
      break;
  }
  for (int i = 0; i < VOICES; ++i) _pool[static_cast<size_t>(i)] = new AudioPlayer(_mixer.get(), i, SFX_BUS, this);
  _voice = new AudioPlayer(_mixer.get(), -1, VOICE_BUS, this);
  for (auto& m : _music) m = new AudioPlayer(_mixer.get(), -1, MUSIC_BUS, this);
  _ambience = new AudioPlayer(_mixer.get(), -1, AMBIENCE_BUS, this);
  if (Settings* s = _settings()) connect(s, &Settings::changed, this, &AudioManager::apply_bus_levels);
  if (GameConfig* c = _config()) {
    connect(c, &GameConfig::config_applied, this, [this] {
      apply_bus_levels();
      if (_setting_bool(QStringLiteral("music"), false)) set_music_state(_music_state);
    });
  }
  // Runs last because it stops the music players, and depending on the switches the voice line and
  // the pool, so all of them must exist by now.
  apply_bus_levels();
}

AudioManager::~AudioManager() {
  if (g_instance == this) g_instance = nullptr;
  // The tween's getter and setter capture this object, so it is let go before the members they use
  // disappear.
  if (_duck_tween) _duck_tween->abandon();
  // The players go with this object (their children); the backend before the mixer it pulls from.
  _backend.reset();
}

OfflineAudioBackend* AudioManager::offline() const {
  return dynamic_cast<OfflineAudioBackend*>(_backend.get());
}

// An injected store wins over the process-wide one, which is looked up on each call. The result
// can be null, and the readers below then answer with their defaults.
Settings* AudioManager::_settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}
GameConfig* AudioManager::_config() const {
  return _options.config ? _options.config : GameConfig::instance();
}
ResourceBudget* AudioManager::_budget() const {
  return _options.budget ? _options.budget : ResourceBudget::instance();
}
// A switch may be stored as a number: 0 reads as false and any other number as true. Text or null
// gives the default.
bool AudioManager::_setting_bool(const QString& key, bool def) const {
  const Settings* s = _settings();
  const QJsonValue v = s ? s->get_value(key, def) : QJsonValue(def);
  return v.isBool() ? v.toBool() : v.isDouble() ? v.toDouble() != 0.0 : def;
}
double AudioManager::_setting_real(const QString& key, double def) const {
  const Settings* s = _settings();
  return s ? s->get_value(key, def).toDouble(def) : def;
}
double AudioManager::_cfg_real(const QString& key, double def) const {
  const GameConfig* c = _config();
  return c ? c->f(key, def) : def;
}
bool AudioManager::_cfg_bool(const QString& key, bool def) const {
  const GameConfig* c = _config();
  return c ? c->b(key, def) : def;
}
// A monotonic time keeps "earliest started" right even when the wall clock is set while sounds are
// playing.
int64_t AudioManager::_now_ms() const {
  return (_options.clock ? _options.clock : SystemClock::instance())->monotonic_ms();
}

// ---- names ----

bool AudioManager::valid_name(const QString& name) {
  // The name becomes part of a resource path: nothing but the effect alphabet.
  if (name.isEmpty() || name.size() > 64) return false;
  // The slash and the dot are outside the alphabet, so a name can neither leave the sound folder
  // nor bring its own extension.
  return std::all_of(name.begin(), name.end(),
                     [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'; });
}

bool AudioManager::is_music(const QString& name) {
  return std::any_of(MUSIC.begin(), MUSIC.end(), [&](const char* m) { return name == QLatin1String(m); });
}

QString AudioManager::bus_for(const QString& name) {
  for (const BusRule& r : BUS_OF)
    if (name.startsWith(QLatin1String(r.prefix))) return QString::fromLatin1(r.bus);
  return QStringLiteral("Effects");
}

// Used when the caller passes priority 0. A higher number holds its voice longer in a full pool,
// and a bus not listed here gets the same 20 as Pieces.
int AudioManager::default_priority(const QString& bus) {
  if (bus == QLatin1String("UI")) return 10;
  if (bus == QLatin1String("Pieces")) return 20;
  if (bus == QLatin1String("Dice")) return 30;
  if (bus == QLatin1String("Effects")) return 45;
  if (bus == QLatin1String("Impact")) return 60;
  return 20;
}

// ---- loading ----

SoundRef AudioManager::stream(const QString& name) {
  if (is_music(name) || !valid_name(name)) return nullptr;
  const QString key = QStringLiteral("native_audio:") + name;
  ResourceBudget* budget = _budget();
  // Touched before the cache is searched, so that a hit counts as use just as a fresh load does.
  if (budget) budget->touch(key);
  if (auto it = _cache.constFind(name); it != _cache.constEnd()) return it.value();

  QString path = _options.folder + QLatin1Char('/') + name + QStringLiteral(".wav");
  if (!QFile::exists(path)) path = _options.folder + QLatin1Char('/') + name + QStringLiteral(".ogg");
  QFile file(path);
  // A missing or undecodable file is not cached, so each call for it goes back to the resource.
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  SoundRef sound = AudioSound::decode(file.readAll());
  if (!sound) return nullptr;
  const int64_t bytes = sound->memory_bytes();
  // A refusal is not remembered: the next call asks again.
  if (budget && !budget->admit(bytes)) return nullptr;
  _cache.insert(name, sound);
  if (budget) {
    // The guarded pointer turns the callback into a no-op if it runs after the manager is gone. A
    // player that is still sounding holds its own reference, so losing the cache entry does not
    // take the sound from it.
    QPointer<AudioManager> self(this);
    budget->track(key, std::const_pointer_cast<AudioSound>(sound), bytes, [self, name] {
      if (self) self->_cache.remove(name);
    });
  }
  return sound;
}

// Answers by loading: the first call for a packaged name decodes and caches the file, and a
// refusal by the budget reads as false.
bool AudioManager::has_sound(const QString& name) {
  if (_options.sound_override && _options.sound_override(name)) return true;
  return stream(name) != nullptr;
}

// ---- playing ----

AudioPlayer* AudioManager::play(const QString& name, double pitch, double volume, const QString& bus,
                                const QString& profile) {
  // 1. Music names, bad names and effects switched off play nothing.
  if (!valid_name(name) || is_music(name) || !_setting_bool(QStringLiteral("sfx"), true)) return nullptr;
  // For step the keys are audio.sounds.step.enabled and audio.sounds.step.speed. A pitch of 1.2
  // with a speed of 1.5 asks for 1.8; play_stream() clamps the product, not the parts.
  const QString cfg = QStringLiteral("audio.sounds.") + name;
  // 2. An effect the configuration disables.
  if (!_cfg_bool(cfg + QStringLiteral(".enabled"), true)) return nullptr;
  // 3. The configured speed.
  pitch *= _cfg_real(cfg + QStringLiteral(".speed"), 1.0);
  // 4. The sound: the named pack's override, the equipped override, the packaged file.
  SoundRef sound;
  // Each source is asked only while the ones before it gave nothing, so an override also spares
  // decoding the packaged file.
  if (!profile.isEmpty() && _options.sound_override_in) sound = _options.sound_override_in(profile, name);
  if (!sound && _options.sound_override) sound = _options.sound_override(name);
  if (!sound) sound = stream(name);
  if (!sound) return nullptr;
  // 5-7. Bus, priority, voice.
  const QString b = bus.isEmpty() ? bus_for(name) : bus;
  // 90 lies above the highest default priority, 60, so these sounds can take a voice from a pool
  // full of default-priority effects. 0 leaves the choice to the bus.
  const bool high = name == QLatin1String("victory_fanfare") || name == QLatin1String("defeat_soft") ||
                    name.startsWith(QLatin1String("sfx_match_"));
  return play_stream(sound, pitch, volume, b, high ? 90 : 0);
}

AudioPlayer* AudioManager::play_stream(const SoundRef& sound, double pitch, double volume, const QString& bus,
                                       int priority) {
  // 1. Buses that never sound here, the voice line, effects switched off.
  if (!sound || bus == MUSIC_BUS || bus == AMBIENCE_BUS) return nullptr;
  // The announcer has a player of its own, so pitch and priority are dropped here and the effects
  // switch is not asked.
  if (bus == VOICE_BUS) return play_voice(sound, volume);
  if (!_setting_bool(QStringLiteral("sfx"), true)) return nullptr;
  // 2. The bus's default priority.
  if (priority == 0) priority = default_priority(bus);
  // 3. An idle voice, searching from the cursor.
  int chosen = -1;
  // Starting at the cursor spreads sounds over the pool: from 14 the search goes 14, 15, 0, 1 and
  // so on.
  for (int k = 0; k < VOICES && chosen < 0; ++k) {
    const int i = (_cursor + k) % VOICES;
    if (!_pool[static_cast<size_t>(i)]->playing()) chosen = i;
  }
  // 4. All busy: the lowest priority, the earliest started among equals, the first in pool order on a tie.
  if (chosen < 0) {
    int cand = 0;
    for (int i = 1; i < VOICES; ++i) {
      const AudioPlayer* v = _pool[static_cast<size_t>(i)];
      const AudioPlayer* c = _pool[static_cast<size_t>(cand)];
      if (v->priority() < c->priority() || (v->priority() == c->priority() && v->started_ms() < c->started_ms()))
        cand = i;
    }
    // An equal priority may steal, a lower one may not. With all voices at 20, a UI sound at 10 is
    // refused, while a Pieces sound at 20 replaces the one that started first.
    if (priority < _pool[static_cast<size_t>(cand)]->priority()) return nullptr;
    chosen = cand;
  }
  // 5. The cursor moves past the chosen voice.
  _cursor = (chosen + 1) % VOICES;
  // 6. Stop, record and play; a bus the layout lacks plays through the effects bus.
  AudioPlayer* v = _pool[static_cast<size_t>(chosen)];
  const QString target = _mixer->has_bus(bus) ? bus : SFX_BUS;
  // The volume travels in decibels and _play() turns it back into a linear gain: 0.5 becomes about
  // -6 dB and 0 becomes -80 dB.
  v->_play(sound, target, std::clamp(pitch, 0.5, 2.0), AudioMixer::linear_to_db(volume), priority, _now_ms());
  // The result names a pool player, not one sound: once this sound ends or is stolen, the same
  // player serves another. It is null when the mixer refused, for example because it had no free
  // slot.
  return v->playing() ? v : nullptr;
}

AudioPlayer* AudioManager::play_voice(const SoundRef& sound, double volume) {
  if (!sound || !_setting_bool(QStringLiteral("voice"), true) ||
      !_cfg_bool(QStringLiteral("audio.announcer.enabled"), true))
    return nullptr;
  // With a single player, a new line cuts off the one still playing. Priority 0 has no effect, as
  // this player takes no part in the pool search.
  _voice->_play(sound, VOICE_BUS, 1.0, AudioMixer::linear_to_db(volume), 0, _now_ms());
  if (!_voice->playing()) return nullptr;
  // Ducks only once the line is really playing. For a line of 2.5 s the level falls for 0.12 s,
  // holds for 2.5 s and rises for 0.6 s, 3.22 s in all.
  duck(_cfg_real(QStringLiteral("audio.announcer.duck"), 0.75), std::max(sound->length_s(), MIN_DUCK_HOLD_S));
  return _voice;
}

// ---- ducking and levels ----

void AudioManager::_cancel_duck() {
  // Leaves _duck at the value it had reached. A caller that wants the full level back has to set
  // it to 1.0 itself.
  if (_duck_tween) _duck_tween->kill();
  _duck_tween.reset();
}

// Called for each step of the tween. Pieces, Dice, UI, Impact and Effects all feed the SFX bus, so
// one factor lowers them together, while Voice feeds Master directly and keeps its level.
void AudioManager::_set_duck(double factor) {
  _duck = factor;
  _apply_sfx_level();
  _mixer->set_bus_mute(MUSIC_BUS, true);
}

void AudioManager::duck(double amount, double seconds) {
  _cancel_duck();
  // Without a frame loop nothing would bring the level back: no duck at all then.
  if (!_options.scheduler) return;
  // The amount is what remains, not what is taken away: 0.75 leaves three quarters of the level,
  // and 0 is raised to 0.2.
  const double to = std::clamp(amount, 0.2, 1.0);
  const double hold = std::max(seconds, MIN_DUCK_HOLD_S);
  _duck_tween = _options.scheduler->create_tween();
  const auto get = [this] { return _duck; };
  const auto set = [this](const double& f) { _set_duck(f); };
  // The fall starts from the present factor, so a new line during a duck does not jump.
  _duck_tween->tween_property<double>(get, set, to, DUCK_FALL_S, this).set_trans(rt::Trans::LINEAR);
  _duck_tween->tween_interval(hold);
  _duck_tween->tween_property<double>(get, set, 1.0, DUCK_RISE_S, this).set_trans(rt::Trans::LINEAR);
}

void AudioManager::_apply_sfx_level() {
  // With the default values and a duck of 0.75 this is 0.9 * 1.0 * 0.75 = 0.675, about -3.4 dB.
  const double level =
      _setting_real(QStringLiteral("sfx_volume"), 0.9) * _cfg_real(QStringLiteral("audio.sfx_gain"), 1.0) * _duck;
  _mixer->set_bus_volume_db(SFX_BUS, AudioMixer::linear_to_db(level));
  _mixer->set_bus_mute(SFX_BUS, !_setting_bool(QStringLiteral("sfx"), true) || level <= SILENT_LEVEL);
}

void AudioManager::apply_bus_levels() {
  const double master = _setting_real(QStringLiteral("master_volume"), 1.0);
  // Master can be muted for two reasons, and either is enough. They are kept apart so that raising
  // the volume does not lift an outside hold, and ending the hold does not unmute a volume of
  // zero.
  _master_level_mute = master <= SILENT_LEVEL;
  _mixer->set_bus_volume_db(MASTER, AudioMixer::linear_to_db(master));
  _mixer->set_bus_mute(MASTER, _master_level_mute || _master_held);
  _mixer->set_bus_mute(MUSIC_BUS, true);
  _apply_sfx_level();
  const bool voice_on = _setting_bool(QStringLiteral("voice"), true);
  const double voice =
      _setting_real(QStringLiteral("voice_volume"), 0.9) * _cfg_real(QStringLiteral("audio.announcer.volume"), 0.9);
  _mixer->set_bus_volume_db(VOICE_BUS, AudioMixer::linear_to_db(voice));
  _mixer->set_bus_mute(VOICE_BUS, !voice_on || voice <= SILENT_LEVEL);
  _mixer->set_bus_mute(AMBIENCE_BUS, true);

  if (!voice_on || !_cfg_bool(QStringLiteral("audio.announcer.enabled"), true)) {
    // The tween goes before the factor is reset, or its next step would write a ducked value
    // again. The SFX level is applied a second time because the call above still used the old
    // factor.
    _cancel_duck();
    _voice->stop();
    _duck = 1.0;
    _apply_sfx_level();
  }
  // Stopping the voices, on top of the mute, keeps a long effect from coming back halfway through
  // when effects are switched on again.
  if (!_setting_bool(QStringLiteral("sfx"), true))
    for (AudioPlayer* v : _pool) v->stop();
  if (_mixer->bus_has_reverb(PIECES_BUS))
    _mixer->set_reverb_wet(PIECES_BUS, _cfg_real(QStringLiteral("audio.step.reverb"), 0.06));
  for (AudioPlayer* m : _music) m->stop();
}

void AudioManager::set_master_muted(bool muted) {
  _master_held = muted;
  _mixer->set_bus_mute(MASTER, _master_level_mute || _master_held);
}

// Tells of the outside hold alone: a master volume of zero also mutes the bus, yet this can still
// return false.
bool AudioManager::master_muted() const {
  return _master_held;
}

// The requested name is ignored, so music_state() reads "off" whatever was asked for.
void AudioManager::set_music_state(const QString&) {
  for (AudioPlayer* m : _music) m->stop();
  _music_state = QStringLiteral("off");
}

void AudioManager::set_ambience(bool) {
  _ambience->stop();
}

}  // namespace zbk

/*
 * Decides whether a requested event may speak now, picks one of its recordings and hands the
 * decoded sound to the voice player. A request passes its checks in a fixed order and ends
 * refused, waiting or started; a start records the time, priority and cooldown that later requests
 * are measured against. One waiting event is kept by name and goes through the same checks again
 * from tick(), which therefore has to run every frame. Settings, configuration, sound pool and
 * clock are looked up at each use, with the process-wide ones standing in for options left null.
 */
#include "services/announcer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

#include "core/clock.h"
#include "core/json_util.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/settings.h"

namespace zbk {

namespace {
// Voice names come from the remote configuration and event names from any
// caller; both end up in a resource path, so only plain names pass.
bool plain_name(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,40}$"));
  return re.match(s).hasMatch();
}

// A pack entry names a packaged file under assets/voice/; anything else is no line.
QString pack_path(const QString& entry) {
  // Slashes are allowed for subfolders, so doubled ones are refused separately. A dot is accepted
  // only before the extension, which keeps ".." out.
  static const QRegularExpression re(QStringLiteral("^(:/)?assets/voice/[A-Za-z0-9_/]{1,80}\\.(ogg|wav)$"));
  if (!re.match(entry).hasMatch() || entry.contains(QLatin1String("//"))) return {};
  return entry.startsWith(QLatin1String(":/")) ? entry : QStringLiteral(":/") + entry;
}
}  // namespace

// Built-in priority and probability per event; the configuration can override both. The order here
// is also the order in which tick() warms the overrides.
const std::array<Announcer::Entry, 20> Announcer::EVENTS = {{
    {"MATCH_START", 20, 1.0},     {"YOUR_TURN", 10, 0.12},      {"DOUBLE", 45, 0.5},
    {"DOUBLE_SIX", 80, 1.0},      {"CAPTURE", 50, 1.0},         {"PRISON", 55, 0.6},
    {"RELEASE", 40, 0.5},         {"WORLD_LOOP", 60, 0.8},      {"MULTI_CAPTURE_2", 76, 1.0},
    {"MULTI_CAPTURE_3", 82, 1.0}, {"MULTI_CAPTURE_4", 88, 1.0}, {"REVENGE", 74, 0.8},
    {"FINAL_PATH", 30, 0.3},      {"PIECE_FINISHED", 70, 0.6},  {"COMEBACK", 75, 0.8},
    {"FIRST_PLACE", 90, 1.0},     {"SECOND_PLACE", 85, 1.0},    {"VICTORY", 100, 1.0},
    {"DEFEAT", 95, 1.0},          {"SPECIAL_EVENT", 65, 1.0},
}};

// The shift drops one bit of the system's 64-bit number, so the drawn seed is never negative as an
// int64_t.
Announcer::Announcer(Options options, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _random(_options.seed >= 0 ? _options.seed
                                 : static_cast<int64_t>(QRandomGenerator::system()->generate64() >> 1)) {
  QFile f(_options.packs_path);
  QJsonObject doc;
  // A file that can't be read or parsed leaves the pack empty; lines can then come only from an
  // alternative voice or an override.
  if (f.open(QIODevice::ReadOnly) && json::parse_object(f.readAll(), &doc))
    _pack = json::obj(json::obj(doc, QStringLiteral("packs")), QString::fromLatin1(PACK));
  if (AudioManager* a = _audio()) connect(a->voice_player(), &AudioPlayer::finished, this, &Announcer::_on_voice_end);
}

Announcer::~Announcer() = default;

Settings* Announcer::_settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}
GameConfig* Announcer::_config() const {
  return _options.config ? _options.config : GameConfig::instance();
}
AudioManager* Announcer::_audio() const {
  return _options.audio ? _options.audio : AudioManager::instance();
}
double Announcer::_now() const {
  return static_cast<double>((_options.clock ? _options.clock : SystemClock::instance())->monotonic_ms()) / 1000.0;
}
// Scales the draw by 2^-53 after dropping its 11 low bits, so a 64-bit draw gives a value from 0
// up to but excluding 1. A probability of 1.0 therefore never refuses.
double Announcer::_unit() {
  return static_cast<double>(_random.next() >> 11) * 0x1.0p-53;
}

bool Announcer::_voice_on() const {
  const Settings* s = _settings();
  return !s || json::to_bool(s->get_value(QStringLiteral("voice"), true), true);
}
bool Announcer::_enabled() const {
  const GameConfig* c = _config();
  return _voice_on() && (!c || c->b(QStringLiteral("audio.announcer.enabled"), true));
}

int Announcer::priority_of(const QString& ev) const {
  int p = DEFAULT_PRIORITY;
  for (const Entry& e : EVENTS)
    if (ev == QLatin1String(e.event)) p = e.priority;
  const GameConfig* c = _config();
  return c ? c->i(QStringLiteral("audio.announcer.priority.") + ev, p) : p;
}

double Announcer::probability_of(const QString& ev) const {
  double p = DEFAULT_PROBABILITY;
  for (const Entry& e : EVENTS)
    if (ev == QLatin1String(e.event)) p = e.probability;
  const GameConfig* c = _config();
  return std::clamp(c ? c->f(QStringLiteral("audio.announcer.prob.") + ev, p) : p, 0.0, 1.0);
}

QString Announcer::game_lang() {
  const I18n* i = I18n::instance();
  return i && i->lang() == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("pt");
}

// Every language but English falls back to "pt", so "fr" gives "pt".
QString Announcer::_lang() const {
  if (!_options.lang) return game_lang();
  return _options.lang() == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("pt");
}

QString Announcer::_override(const QString& name) const {
  if (_options.sound_override) return _options.sound_override(name);
  const CosmeticsManager* m = CosmeticsManager::instance();
  return m ? m->sound_override(name) : QString();
}

// Only decoded sounds are cached. A file that is absent or fails to decode is tried again at the
// next request, so one that appears later is picked up.
SoundRef Announcer::_load(const QString& path) {
  if (path.isEmpty()) return nullptr;
  if (auto it = _loaded.constFind(path); it != _loaded.constEnd()) return it.value();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return nullptr;
  SoundRef s = AudioSound::decode(f.readAll());
  if (s) _loaded.insert(path, s);
  return s;
}

QString Announcer::eleven_path(const QString& lang, const QString& voice, const QString& ev) {
  if (!plain_name(lang) || !plain_name(voice) || !plain_name(ev) || voice == QLatin1String("ORIGINAL")) return {};
  return QString::fromLatin1(VOICE_FOLDER) + QStringLiteral("eleven/%1_%2_%3.ogg").arg(lang, voice, ev);
}

// The voice is configured per language and event. "ORIGINAL", also used in place of a malformed
// name, yields an empty path and so no alternative line.
SoundRef Announcer::eleven_line(const QString& ev, const QString& lang) {
  const QString l = lang.isEmpty() ? _lang() : (lang == QLatin1String("en") ? lang : QStringLiteral("pt"));
  const GameConfig* c = _config();
  QString voice = c ? c->s(QStringLiteral("audio.announcer.voice.%1.%2").arg(l, ev), QStringLiteral("ORIGINAL"))
                    : QStringLiteral("ORIGINAL");
  if (!plain_name(voice)) voice = QStringLiteral("ORIGINAL");
  const QString path = eleven_path(l, voice, ev);
  if (path.isEmpty()) return nullptr;
  if (SoundRef s = _load(_override(QStringLiteral("voe_%1_%2_%3").arg(l, voice, ev)))) return s;
  return _load(path);
}

// The line number is 1-based and has no effect on an alternative voice, which has one recording
// per event.
SoundRef Announcer::_line_sound(const QString& ev, int line) {
  if (SoundRef s = eleven_line(ev)) return s;
  if (plain_name(ev))
    if (SoundRef s = _load(_override(QStringLiteral("vo_%1_%2").arg(ev).arg(line)))) return s;
  const QJsonArray lines = json::arr(json::obj(_pack, QStringLiteral("events")), ev);
  if (line < 1 || line > lines.size()) return nullptr;
  return _load(pack_path(lines.at(line - 1).toString()));
}

bool Announcer::request(const QString& ev, bool force, bool celebration) {
  // 1. Voice off or the announcer disabled.
  if (!_enabled()) return false;
  // 2. Priority and time.
  const int priority = priority_of(ev);
  const double now = _now();
  // 3. A celebration outranks everything but a higher line, then goes on as forced.
  const bool speaking = is_speaking();
  // With CAPTURE (50) playing, a DOUBLE_SIX (80) celebration may cut in; with VICTORY (100)
  // playing it is refused. Equal priority passes.
  if (celebration && !force) {
    if (speaking && _last_priority > priority) return false;
    if (_unit() > probability_of(ev)) return false;
    force = true;
  }
  // 4. An ordinary request: gap, cooldown, the speaking line, probability.
  const bool ordinary = !force && !celebration;
  if (ordinary) {
    if (auto it = _last_spoken.constFind(ev); it != _last_spoken.constEnd() && now - it.value() < SAME_EVENT_GAP_S)
      return false;
    // Within the cooldown only a strictly higher priority passes: after CAPTURE (50), DOUBLE (45)
    // is refused and PIECE_FINISHED (70) goes on.
    if (now < _cooldown_end && priority <= _last_priority) return false;
    if (speaking && _last_priority >= priority) return false;
    if (_unit() > probability_of(ev)) return false;
  }
  // 5. The event switched off.
  const GameConfig* c = _config();
  if (c && !c->b(QStringLiteral("audio.sounds.vo_%1_1.enabled").arg(ev), true)) return false;
  // 6. The line, never the one drawn last time.
  const int lines = static_cast<int>(json::arr(json::obj(_pack, QStringLiteral("events")), ev).size());
  int index = 0;
  if (lines > 1) {
    index = _random.uniform(0, lines - 1);
    // A repeat moves to the next line, wrapping at the end: with 3 lines, drawing index 2 twice
    // running gives 0 the second time.
    if (index == _last_line.value(ev, -1)) index = (index + 1) % lines;
  }
  _last_line.insert(ev, index);
  // 7. Its sound.
  const SoundRef sound = _line_sound(ev, index + 1);
  if (!sound) return false;
  // 8. An ordinary request over a speaking line waits, one at a time.
  if (speaking && ordinary) {
    // On equal priority the event already waiting stays.
    if (!_pending.isEmpty() && priority_of(_pending) >= priority) return false;
    // Only the name is kept, so the recording is drawn afresh when the event is asked again.
    _pending = ev;
    _pending_expires = now + PENDING_LIFE_S;
    return true;
  }
  // 9. The line starts.
  AudioManager* audio = _audio();
  if (!audio) return false;
  _last_spoken.insert(ev, now);
  _last_priority = priority;
  // The cooldown runs from the start of the line, not from its end.
  _cooldown_end = now + (c ? c->f(QStringLiteral("audio.announcer.cooldown"), 4.0) : 4.0);
  // The flag is down while the old line is stopped and goes up only once play_voice accepts the
  // new one.
  _speaking = false;
  audio->voice_player()->stop();
  if (!audio->play_voice(sound, 1.0)) return true;  // muted on the way: counted as spoken, nothing heard
  _speaking = true;
  _speaking_event = ev;
  emit line_started(ev, index + 1);
  return true;
}

bool Announcer::is_speaking() {
  // The end notice says when a line ran out; a line stopped from outside (the
  // voice switched off) gives none, so the player is asked as well.
  if (_speaking) {
    const AudioManager* a = _audio();
    if (!a || !a->voice_player()->playing()) _on_voice_end();
  }
  return _speaking;
}

void Announcer::_on_voice_end() {
  _speaking = false;
  _speaking_event.clear();
}

// Decoded sounds and the warm-up position are kept as well.
void Announcer::reset() {
  if (AudioManager* a = _audio()) a->voice_player()->stop();
  _speaking = false;
  _speaking_event.clear();
  _pending.clear();
  _pending_expires = 0.0;
  _last_spoken.clear();
  _last_priority = -1;
  _cooldown_end = 0.0;
}

void Announcer::tick(double dt) {
  // 1. Warm-up: one cosmetic override asked for per step, so none stalls a frame.
  _warm_elapsed += dt;
  // With 20 events and 0.2 s between steps, a full round takes about 4 s.
  if (_voice_on() && _warm_cursor < static_cast<int>(EVENTS.size()) && _warm_elapsed >= WARM_STEP_S) {
    _override(QStringLiteral("vo_%1_1").arg(QLatin1String(EVENTS[static_cast<size_t>(_warm_cursor)].event)));
    ++_warm_cursor;
    _warm_elapsed = 0.0;
  }
  // 2. Voice off: the waiting line goes.
  if (!_enabled()) {
    _pending.clear();
    return;
  }
  // 3. The waiting line asks again once the line has ended (gap, cooldown and chance apply again).
  if (!_pending.isEmpty() && !is_speaking()) {
    // Cleared before asking, so the event gets a single retry whatever the answer. Its 4 s count
    // from the original request, and once they have passed it is dropped silently.
    const QString ev = _pending;
    _pending.clear();
    if (_now() < _pending_expires) request(ev);
  }
}

}  // namespace zbk

/*
 * Runs the voice chat as a small state machine stepped by process(): open, join, wait for "ready",
 * then exchange audio. connect_table() starts a first attempt, and _connection_lost() decides
 * whether a timer opens another. Incoming frames go through _handle() to _play(), which fills one
 * buffer per speaker for the mixer; outgoing sound goes from the capture through _encode() to
 * _send(). _conn, voice_ready, mic_on and _awaiting tie these paths together, and _mic_off() has
 * to come before _drop_connection() if the relay is to hear that the microphone went off.
 */
#include "net/table_voice.h"

#include <QJsonDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "runtime/app_lifecycle.h"
#include "services/audio_manager.h"
#include "services/audio_mixer.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk {

namespace {

const QString OFF = QStringLiteral("Microfone desligado");
const QString WEB_ONLY = QStringLiteral("A conversa de voz só funciona na app Android");
const QString CONNECTING = QStringLiteral("A ligar a conversa");

AudioMixer* default_mixer() {
  AudioManager* audio = AudioManager::instance();
  return audio ? audio->mixer() : nullptr;
}

}  // namespace

TableVoice::TableVoice(Options options)
    : _options(std::move(options)), _build(_options.build ? *_options.build : BuildInfo::current()) {
  // The mixer has to be settled first, because the own capture made next is given that pointer.
  if (!_options.mixer) _options.mixer = default_mixer();
  if (!_options.capture) _own_capture = std::make_unique<MixerVoiceCapture>(_options.mixer);
  if (!_options.permission) _own_permission = std::make_unique<DesktopMicPermission>();
  _transports = _options.transports ? _options.transports : VoiceTransportFactory::instance();
  _capture = _options.capture ? _options.capture : _own_capture.get();
  _permission = _options.permission ? _options.permission : _own_permission.get();
  rt::AppLifecycle* life = _options.lifecycle ? _options.lifecycle : &rt::AppLifecycle::instance();
  connect(life, &rt::AppLifecycle::went_to_background, this, [this] {
    if (mic_on || _awaiting) _mic_off();
  });
  set_process(true);
}

TableVoice::~TableVoice() {
  // The screen that listens is being torn down around us: no more `changed`.
  blockSignals(true);
  if (mic_on || _awaiting) _mic_off();
  _drop_connection();
}

// ---- The sample codec ----

uint8_t TableVoice::encode_sample(double x) {
  // The low seven bits hold the magnitude and the top bit the sign: 0.5 gives 111.2, stored as
  // 111, and -0.5 gives 239. decode_sample() turns 111 back into about 0.495.
  const double c = std::clamp(x, -1.0, 1.0);
  // std::round takes halves away from zero.
  const double m = std::round(std::log(1.0 + 255.0 * std::abs(c)) / std::log(256.0) * 127.0);
  const int bits = std::clamp(static_cast<int>(m), 0, 127);
  return static_cast<uint8_t>((c < 0.0 ? 128 : 0) | bits);
}

double TableVoice::decode_sample(uint8_t b) {
  const double v = (std::pow(256.0, (b & 127) / 127.0) - 1.0) / 255.0;
  return (b & 128) ? -v : v;
}

// ---- Connecting ----

void TableVoice::_set_status(const QString& text) {
  status = text;
  emit changed();
}

int TableVoice::_retry_limit() const {
  return match_id.startsWith(QLatin1String("room:")) ? ROOM_RETRIES : TABLE_RETRIES;
}

void TableVoice::connect_table(const QString& id) {
  // _open() leaves the count alone, so the retry timer can call it without earning new retries.
  _retries = 0;
  _open(id);
}

void TableVoice::_open(const QString& id) {
  // A dedicated server never links the client, so every build here has a display.
  if (_build.web) {
    _set_status(WEB_ONLY);
    return;
  }
  // Kept even when the address check below fails, since toggle_mic() connects again with it.
  match_id = id;
  const GameConfig* cfg = _options.config ? _options.config : GameConfig::instance();
  QString base = _options.content_url ? _options.content_url() : cfg ? cfg->content_url() : QString();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (!base.startsWith(QLatin1String("https://"))) {
    _set_status(QStringLiteral("Voz indisponível: ligação segura necessária"));
    return;
  }
  _drop_connection();
  _conn = !_transports ? nullptr
                       : _transports->open(QUrl(QStringLiteral("wss://") + base.mid(8) + QStringLiteral("/voice")));
  _join_sent = false;
  _became_ready = false;
  _attempt_s = 0.0;
  _ping_s = 0.0;
  _set_status(_conn ? CONNECTING : QStringLiteral("Conversa indisponível"));
}

void TableVoice::_drop_connection() {
  if (_conn) _conn->close();
  _conn.reset();
  voice_ready = false;
  members = QJsonArray();
  // keys() returns a copy, which lets _remove_speaker() erase from the hash during the loop.
  for (const QString& id : _speakers.keys()) _remove_speaker(id);
}

void TableVoice::_connection_lost() {
  // Only an attempt that never got to "ready" is repeated; a chat that broke off later waits for a
  // tap. With two retries, attempts that each time out take three times 12 s plus two pauses of 2
  // s, about 40 s, before the chat gives up.
  const bool retry = !_became_ready && _retries < _retry_limit();
  _mic_off();
  _drop_connection();
  if (!retry) {
    _set_status(QStringLiteral("Conversa indisponível; toca para tentar novamente"));
    return;
  }
  _retries += 1;
  _set_status(CONNECTING);
  create_timer(RETRY_DELAY_S)->on_timeout([this] {
    // A tap may have opened a connection during the delay; it is then left alone.
    if (!_conn) _open(match_id);
  });
}

void TableVoice::_send(const QJsonObject& msg) {
  if (_conn) _conn->send_text(QJsonDocument(msg).toJson(QJsonDocument::Compact));
}

// ---- Every frame ----

void TableVoice::process(double dt) {
  if (!_conn) return;
  // 1. The attempt's age.
  _attempt_s += dt;
  // 2. Closed, or no "ready" in time: retry while it never became ready.
  if (_conn->state() == VoiceTransport::State::CLOSED || (!voice_ready && _attempt_s >= READY_TIMEOUT_S)) {
    _connection_lost();
    return;
  }
  // 3. Still opening.
  if (_conn->state() != VoiceTransport::State::OPEN) return;
  // 4. The join, once per connection.
  if (!_join_sent) {
    Settings* s = _options.settings ? _options.settings : Settings::instance();
    _send(QJsonObject{{"type", "join"},
                      {"codec", QLatin1String(CODEC)},
                      {"match_id", match_id},
                      {"player_id", s ? s->get_value(QStringLiteral("player_id")).toString() : QString()},
                      {"token", s ? s->get_value(QStringLiteral("token")).toString() : QString()}});
    _join_sent = true;
  }
  _ping_s += dt;
  if (_ping_s >= PING_EVERY_S) {
    _ping_s = 0.0;
    _conn->ping();
  }
  // 5. What the relay said.
  for (const QByteArray& f : _conn->take_frames()) {
    _handle(f);
    // _handle() emits `changed`, and a listener that reconnects from there can leave no
    // connection.
    if (!_conn) return;
  }
  // 6. The permission wait.
  if (_awaiting) {
    _wait_s += dt;
    // The grant is polled, and tested before the time limit, so one that shows up in the last
    // frame still counts. Losing the connection ends the wait through _mic_off().
    if (_permission->granted(_permission_name)) {
      _start_mic();
    } else if (_wait_s > PERMISSION_WAIT_S) {
      _mic_off();
      _set_status(QStringLiteral("Microfone não autorizado"));
    }
  }
  // 7. The microphone.
  if (mic_on) _encode();
}

void TableVoice::_handle(const QByteArray& frame) {
  const QJsonDocument doc = QJsonDocument::fromJson(frame);
  if (!doc.isObject()) return;
  const QJsonObject msg = doc.object();
  const QString type = msg.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("ready")) {
    voice_ready = true;
    _became_ready = true;
    _set_status(OFF);
  } else if (type == QLatin1String("roster")) {
    members = msg.value(QStringLiteral("members")).toArray();
    // A player who left gives the place up, which matters because _play() admits at most three
    // speakers.
    for (const QString& id : _speakers.keys())
      if (!_is_member(id)) _remove_speaker(id);
    emit changed();
  } else if (type == QLatin1String("audio")) {
    _play(msg);
  }
}

// ---- Playing ----

bool TableVoice::_is_member(const QString& id) const {
  return std::any_of(members.begin(), members.end(), [&id](const QJsonValue& m) {
    return m.toObject().value(QStringLiteral("player_id")).toString() == id;
  });
}

void TableVoice::_remove_speaker(const QString& id) {
  const auto it = _speakers.find(id);
  if (it == _speakers.end()) return;
  // The handle is stored only in the speaker, so the voice must be stopped before the entry goes.
  if (_options.mixer && it->voice) _options.mixer->stop(it->voice);
  _speakers.erase(it);
}

void TableVoice::_play(const QJsonObject& msg) {
  // 1. Muted: nothing is heard.
  if (!listening) return;
  // 2. Oneself, strangers and frames of the wrong size.
  const QString pid = msg.value(QStringLiteral("player_id")).toString();
  Settings* s = _options.settings ? _options.settings : Settings::instance();
  const QString own = s ? s->get_value(QStringLiteral("player_id")).toString() : QString();
  if (pid.isEmpty() || pid == own || !_is_member(pid)) return;
  const QByteArray data = QByteArray::fromBase64(msg.value(QStringLiteral("data")).toString().toLatin1());
  if (data.size() != FRAME) return;
  // 3. A new speaker, while there is room for one.
  auto it = _speakers.find(pid);
  if (it == _speakers.end()) {
    if (_speakers.size() >= MAX_SPEAKERS) return;
    Speaker sp;
    sp.buffer = std::make_shared<AudioStream>(static_cast<int>(PLAYBACK_S * RATE), RATE);
    if (_options.mixer) sp.voice = _options.mixer->play_stream(sp.buffer, QLatin1String(PLAYBACK_BUS));
    it = _speakers.insert(pid, sp);
  }
  // 4. In order only.
  const int seq = msg.value(QStringLiteral("seq")).toInt(-1);
  // A missing number reads as -1, which is not above the initial last_seq, so the frame is
  // dropped. Gaps are accepted: after 7, a 9 plays and a late 8 does not.
  if (seq <= it->last_seq) return;
  it->last_seq = seq;
  // 5. Fallen behind: start over rather than let the delay grow.
  if (it->buffer->room() < static_cast<int>(MIN_ROOM_S * RATE)) {
    // The buffer holds 3200 sample frames and must have 1280 free, so three waiting audio frames
    // (1920) still pass and four (2560) start it over.
    if (_options.mixer && it->voice) _options.mixer->stop(it->voice);
    it->buffer = std::make_shared<AudioStream>(static_cast<int>(PLAYBACK_S * RATE), RATE);
    it->voice = _options.mixer ? _options.mixer->play_stream(it->buffer, QLatin1String(PLAYBACK_BUS),
                                                             AudioMixer::db_to_linear(it->gain_db))
                               : 0;
    it->restarts += 1;
  }
  // 6. Both channels alike.
  float stereo[2 * FRAME];
  for (int i = 0; i < FRAME; ++i)
    stereo[2 * i] = stereo[2 * i + 1] = static_cast<float>(decode_sample(static_cast<uint8_t>(data[i])));
  it->buffer->push(stereo, FRAME);
}

void TableVoice::toggle_listening() {
  listening = !listening;
  for (Speaker& sp : _speakers) {
    // Muting turns the voices down but keeps them, so sound already buffered goes quiet too, while
    // _play() refuses new frames.
    sp.gain_db = listening ? 0.0 : AudioMixer::FLOOR_DB;
    if (_options.mixer && sp.voice) _options.mixer->set_voice_gain(sp.voice, AudioMixer::db_to_linear(sp.gain_db));
  }
  emit changed();
}

// ---- The microphone ----

void TableVoice::toggle_mic() {
  // 1. On, or waiting for the permission: off, and nothing more.
  if (mic_on || _awaiting) {
    _mic_off();
    return;
  }
  // 2. No voice in the browser.
  if (_build.web) {
    _set_status(WEB_ONLY);
    return;
  }
  // 3. Not ready: connect again when nothing is under way.
  if (!voice_ready) {
    // connect_table() sets a status of its own, which the next line replaces. The microphone is
    // not switched on when the chat becomes ready, so the user has to tap again.
    if (!_conn || _conn->state() == VoiceTransport::State::CLOSED) connect_table(match_id);
    _set_status(QStringLiteral("A ligar a conversa; tenta novamente"));
    return;
  }
  // 4. Older iPhones cannot record alongside playback.
  if (_options.ios_major > 0 && _options.ios_major < 17) {
    _set_status(QStringLiteral("Microfone no iPhone requer iOS 17 ou mais recente"));
    return;
  }
  // 5. The platform's permission.
  const QString name = _build.android           ? QLatin1String(ANDROID_PERMISSION)
                       : _options.ios_major > 0 ? QLatin1String(IOS_PERMISSION)
                                                : QString();
  if (!name.isEmpty() && !_permission->granted(name)) {
    _permission->request(name);
    _awaiting = true;
    _wait_s = 0.0;
    _permission_name = name;
    _set_status(QStringLiteral("Autoriza o microfone no telemóvel"));
    return;
  }
  // 6. Granted, or none needed.
  _start_mic();
}

void TableVoice::_start_mic() {
  _awaiting = false;
  // No input device (a desktop without a microphone): the microphone stays
  // off rather than claim to be sending.
  if (!_capture->start()) {
    mic_on = false;
    _set_status(OFF);
    return;
  }
  mic_on = true;
  // Set directly, so that `changed` comes once, after the message to the relay.
  status = QStringLiteral("Microfone ligado");
  _send(QJsonObject{{"type", "mic"}, {"enabled", true}});
  emit changed();
}

void TableVoice::_mic_off() {
  _awaiting = false;
  mic_on = false;
  _capture->stop();
  // A half-built frame and its sums are discarded, so the next recording does not begin with old
  // speech.
  _frame.clear();
  _phase = 0.0;
  _sum = 0.0;
  _count = 0;
  _level = 0.0;
  if (voice_ready && _conn && _conn->state() == VoiceTransport::State::OPEN)
    _send(QJsonObject{{"type", "mic"}, {"enabled", false}});
  // Callers with a more specific message set it after this call, or OFF would replace it.
  _set_status(OFF);
}

void TableVoice::_encode() {
  const int rate = std::max(_capture->rate(), 1);
  // 1. A backlog is dropped: late speech is worse than a gap.
  if (_capture->available() > BACKLOG_S * rate) {
    // At a capture rate of 48 kHz the limit is 7680 frames, the length of four audio frames. The
    // partial frame goes too, because it would join speech from both sides of the gap.
    _capture->clear();
    _frame.clear();
    _level = 0.0;
  }
  // _phase counts output samples: at 48 kHz the step is 1/3, so three input frames are averaged
  // into one. At 44.1 kHz it is about 0.363, and the remainder carried in _phase makes some
  // averages take two frames instead of three.
  const double step = static_cast<double>(RATE) / rate;
  _scratch.resize(2 * 1024);
  for (;;) {
    const int got = _capture->read(_scratch.data(), 1024);
    if (got <= 0) break;
    for (int i = 0; i < got; ++i) {
      // 2. Box-average down to 16 kHz.
      _sum += (_scratch[static_cast<size_t>(2 * i)] + _scratch[static_cast<size_t>(2 * i + 1)]) * 0.5;
      _count += 1;
      _phase += step;
      if (_phase < 1.0) continue;
      _phase -= 1.0;
      const double out = _sum / std::max(_count, 1);
      _sum = 0.0;
      _count = 0;
      // 3. One byte a sample.
      _frame.append(static_cast<char>(encode_sample(out)));
      _level += std::abs(out);
      if (_frame.size() < FRAME) continue;
      // 4. A full frame goes unless quiet or congested.
      if (_level / FRAME > QUIET_LEVEL && _conn && _conn->bytes_to_write() < CONGESTED_BYTES) {
        // The number grows only for frames that pass the gate, and nothing sets it back: _play()
        // drops numbers not above the last one, so starting again at 1 would silence this player
        // for the others.
        _seq += 1;
        _send(QJsonObject{
            {"type", "audio"}, {"seq", static_cast<qint64>(_seq)}, {"data", QString::fromLatin1(_frame.toBase64())}});
      }
      // Emptied whether or not it was sent, so a held-back frame is lost rather than delayed.
      _frame.clear();
      _level = 0.0;
    }
  }
}

}  // namespace zbk

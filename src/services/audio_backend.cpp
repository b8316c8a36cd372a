/*
 * Pulls stereo float frames from the mixer on demand, by the clock or through a sound device, and
 * lets pump() follow on the caller's side. In the device backend the sink's reads and a 10 ms
 * timer share _covered_ms, the clock time up to which samples were produced. Reads move it
 * forward, and when it falls too far behind, the timer renders the gap and drops the samples, so
 * voices go on without a listener.
 */
#include "services/audio_backend.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QGuiApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "services/audio_mixer.h"

namespace zbk {

namespace {
// Mixes and drops `frames` frames in blocks; what the clock-driven paths do.
void render_silently(AudioMixer* mixer, std::vector<float>& scratch, int64_t frames) {
  // The scratch buffer must hold two floats for each frame of a full block, which is why longer
  // spans are split. A count of zero or less does nothing.
  while (frames > 0) {
    const int n = static_cast<int>(std::min<int64_t>(frames, AudioMixer::MAX_BLOCK));
    mixer->render(scratch.data(), n);
    frames -= n;
  }
}
}  // namespace

// A count of zero or less gives an empty vector and leaves the frame total alone, but pump() still
// runs.
std::vector<float> OfflineAudioBackend::render(int frames) {
  std::vector<float> out(static_cast<size_t>(2 * std::max(frames, 0)), 0.0f);
  if (frames > 0) _mixer->render(out.data(), frames);
  _frames += std::max(frames, 0);
  _mixer->pump();
  return out;
}

NullAudioBackend::NullAudioBackend(AudioMixer* mixer, const Clock* clock, bool poll, QObject* parent)
    : AudioBackend(mixer, parent), _clock(clock ? clock : SystemClock::instance()) {
  _start_ms = _clock->monotonic_ms();
  _scratch.assign(2 * AudioMixer::MAX_BLOCK, 0.0f);
  if (poll) {
    auto* t = new QTimer(this);
    t->setInterval(10);
    connect(t, &QTimer::timeout, this, &NullAudioBackend::advance);
    t->start();
  }
}

void NullAudioBackend::advance() {
  // Counted from the start and not from the last call, so rounding does not add up. At a rate of
  // 44100, 7 ms would give 308 frames and 14 ms 617, where two separate steps of 7 ms would lose
  // one.
  const int64_t target = (_clock->monotonic_ms() - _start_ms) * AudioMixer::SAMPLE_RATE / 1000;
  if (target > _frames) {
    render_silently(_mixer, _scratch, target - _frames);
    _frames = target;
  }
  _mixer->pump();
}

// The sink's source: 16-bit stereo mixed as it is read.
class DeviceAudioBackend::MixDevice final : public QIODevice {
 public:
  MixDevice(AudioMixer* mixer, const Clock* clock, std::atomic<int64_t>* covered)
      : _mixer(mixer), _clock(clock), _covered(covered) {
    _buf.assign(2 * AudioMixer::MAX_BLOCK, 0.0f);
  }
  bool isSequential() const override { return true; }
  // A fixed figure, since samples are made on demand and the source does not run dry.
  qint64 bytesAvailable() const override { return 1 << 20; }

 protected:
  qint64 readData(char* data, qint64 maxlen) override {
    auto* out = reinterpret_cast<int16_t*>(data);
    // A frame is two 16-bit samples, so 4 bytes. A request for 4098 bytes yields 1024 frames and
    // returns 4096.
    qint64 frames = maxlen / 4;
    const qint64 total = frames;
    while (frames > 0) {
      const int n = static_cast<int>(std::min<qint64>(frames, AudioMixer::MAX_BLOCK));
      _mixer->render(_buf.data(), n);
      // Clamped before scaling, because voices can add up beyond full level: 1.2 would become
      // 39320, which does not fit in 16 bits.
      for (int i = 0; i < 2 * n; ++i)
        *out++ = static_cast<int16_t>(std::lround(std::clamp(_buf[static_cast<size_t>(i)], -1.0f, 1.0f) * 32767.0f));
      frames -= n;
    }
    // Marks the time of this read, from which _tick() measures how late the sink is.
    _covered->store(_clock->monotonic_ms(), std::memory_order_relaxed);
    return total * 4;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  AudioMixer* _mixer;
  const Clock* _clock;
  std::atomic<int64_t>* _covered;
  std::vector<float> _buf;
};

DeviceAudioBackend::DeviceAudioBackend(AudioMixer* mixer, const Clock* clock, QObject* parent)
    : AudioBackend(mixer, parent), _clock(clock ? clock : SystemClock::instance()) {
  _scratch.assign(2 * AudioMixer::MAX_BLOCK, 0.0f);
  // Set before the timer starts; from its initial 0 the first tick would render all the time the
  // clock has ever counted.
  _covered_ms = _clock->monotonic_ms();
  _device = std::make_unique<MixDevice>(mixer, _clock, &_covered_ms);
  _device->open(QIODevice::ReadOnly);
  _timer = new QTimer(this);
  _timer->setInterval(10);
  connect(_timer, &QTimer::timeout, this, &DeviceAudioBackend::_tick);
  _timer->start();
  // Offscreen runs have no one listening; a device there would only make tests depend on a sound card.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  _devices = new QMediaDevices(this);
  connect(_devices, &QMediaDevices::audioOutputsChanged, this, &DeviceAudioBackend::rebuild);
  rebuild();
}

// The sink reads from _device, a member that is destroyed before QObject deletes its children, so
// the sink has to go first.
DeviceAudioBackend::~DeviceAudioBackend() {
  _close();
}

QString DeviceAudioBackend::kind() const {
  return _sink ? QStringLiteral("device") : QStringLiteral("null");
}

void DeviceAudioBackend::_close() {
  if (!_sink) return;
  _sink->stop();
  delete _sink;
  _sink = nullptr;
}

// A return without a sink is no failure for the voices: _sink stays null and the timer drives the
// mixer by the clock.
void DeviceAudioBackend::rebuild() {
  _close();
  const QAudioDevice out = QMediaDevices::defaultAudioOutput();
  if (out.isNull()) return;
  QAudioFormat format;
  format.setSampleRate(AudioMixer::SAMPLE_RATE);
  format.setChannelCount(2);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!out.isFormatSupported(format)) return;
  _sink = new QAudioSink(out, format, this);
  // Rate times 4 bytes is one second of sound, and a twentieth of it is the buffer.
  _sink->setBufferSize(AudioMixer::SAMPLE_RATE * 4 / 20);  // 50 ms
  connect(_sink, &QAudioSink::stateChanged, this, [this](QAudio::State) {
    // An underrun is only a gap in the supply, so the sink is kept.
    if (_sink && _sink->error() != QAudio::NoError && _sink->error() != QAudio::UnderrunError) {
      // The clock takes over from here; the sink goes when the loop is back.
      QAudioSink* dead = _sink;
      // Cleared at once, so that kind() and _tick() already see no device while the deletion is
      // pending.
      _sink = nullptr;
      dead->deleteLater();
    }
  });
  // Gives the new sink the full waiting time before the clock steps in.
  _covered_ms = _clock->monotonic_ms();
  _sink->start(_device.get());
  if (_sink->error() != QAudio::NoError) _close();
}

void DeviceAudioBackend::_tick() {
  // A sink that stopped pulling (or none) leaves the clock to move the voices on.
  const int64_t now = _clock->monotonic_ms();
  const int64_t covered = _covered_ms.load(std::memory_order_relaxed);
  // With a sink, the wait is five times its 50 ms buffer, so the clock does not mix alongside a
  // device that is still reading. Once it is exceeded the whole gap is rendered: 300 ms late means
  // 300 ms of frames. Without a sink each tick renders whatever time has passed.
  const int64_t late_ms = _sink ? 250 : 0;
  if (now - covered > late_ms) {
    render_silently(_mixer, _scratch, (now - covered) * AudioMixer::SAMPLE_RATE / 1000);
    _covered_ms.store(now, std::memory_order_relaxed);
  }
  // Needed on each tick even when the sink does the mixing, because readData() does not call
  // pump() itself.
  _mixer->pump();
}

}  // namespace zbk

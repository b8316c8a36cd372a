/*
 * Carries microphone sound through the mixer: _drain_input() converts what the device delivers to
 * stereo floats in _input, a mixer voice plays that into the capture bus, and _capture collects
 * the bus for read(). start() builds this chain from the device up, and stop() takes it down, also
 * after a start that failed halfway.
 */
#include "net/voice_capture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <algorithm>
#include <cstring>
#include <vector>

#include "services/audio_mixer.h"

namespace zbk {

MixerVoiceCapture::MixerVoiceCapture(AudioMixer* mixer, QObject* parent) : QObject(parent), _mixer(mixer) {}

MixerVoiceCapture::~MixerVoiceCapture() {
  stop();
}

int MixerVoiceCapture::rate() const {
  return AudioMixer::SAMPLE_RATE;
}

bool MixerVoiceCapture::start() {
  stop();
  if (!_mixer) return false;
  const QAudioDevice dev = QMediaDevices::defaultAudioInput();
  if (dev.isNull()) return false;
  QAudioFormat fmt = dev.preferredFormat();
  // _drain_input() reads these two sample types alone, so any other preference is changed to
  // Int16.
  if (fmt.sampleFormat() != QAudioFormat::Float && fmt.sampleFormat() != QAudioFormat::Int16)
    fmt.setSampleFormat(QAudioFormat::Int16);
  if (!dev.isFormatSupported(fmt)) return false;
  const QString bus = QString::fromLatin1(BUS);
  // stop() leaves the bus in place, so a later start finds it and adds none.
  if (!_mixer->has_bus(bus) && !_mixer->add_bus(bus, QStringLiteral("Master"), true)) return false;
  _in_channels = std::max(fmt.channelCount(), 1);
  _in_format = static_cast<int>(fmt.sampleFormat());
  _capture =
      std::make_shared<AudioStream>(static_cast<int>(BUFFER_S * AudioMixer::SAMPLE_RATE), AudioMixer::SAMPLE_RATE);
  // This stream runs at the device's rate, while _capture runs at the mixer's, the one rate()
  // reports.
  _input = std::make_shared<AudioStream>(static_cast<int>(BUFFER_S * fmt.sampleRate()), fmt.sampleRate());
  _source = new QAudioSource(dev, fmt, this);
  _device = _source->start();
  if (!_device || _source->error() != QAudio::NoError) {
    stop();
    return false;
  }
  connect(_device, &QIODevice::readyRead, this, &MixerVoiceCapture::_drain_input);
  _mixer->add_capture(bus, _capture);
  _voice = _mixer->play_stream(_input, bus);
  return true;
}

void MixerVoiceCapture::_drain_input() {
  if (!_device || !_input) return;
  const QByteArray bytes = _device->readAll();
  const int sample_bytes = _in_format == static_cast<int>(QAudioFormat::Float) ? 4 : 2;
  const int frames = static_cast<int>(bytes.size()) / (sample_bytes * _in_channels);
  std::vector<float> stereo(static_cast<size_t>(2 * frames));
  for (int f = 0; f < frames; ++f) {
    float ch[2] = {0.0f, 0.0f};
    for (int c = 0; c < std::min(_in_channels, 2); ++c) {
      // The stride is a whole device frame, so channels beyond the second are passed over.
      const char* at = bytes.constData() + (f * _in_channels + c) * sample_bytes;
      float v = 0.0f;
      if (sample_bytes == 4) {
        std::memcpy(&v, at, 4);
      } else {
        int16_t s = 0;
        std::memcpy(&s, at, 2);
        // Scales to the float range: 16384 becomes 0.5 and -32768 becomes -1.0.
        v = static_cast<float>(s) / 32768.0f;
      }
      ch[c] = v;
    }
    if (_in_channels == 1) ch[1] = ch[0];
    stereo[static_cast<size_t>(2 * f)] = ch[0];
    stereo[static_cast<size_t>(2 * f + 1)] = ch[1];
  }
  _input->push(stereo.data(), frames);
}

void MixerVoiceCapture::stop() {
  if (_source) {
    _source->stop();
    delete _source;
    _source = nullptr;
    // The device belongs to the source and went with it; the null makes _drain_input() return
    // early.
    _device = nullptr;
  }
  if (_mixer) {
    if (_voice) _mixer->stop(_voice);
    _mixer->remove_captures(QString::fromLatin1(BUS));
  }
  _voice = 0;
  _capture.reset();
  _input.reset();
}

}  // namespace zbk

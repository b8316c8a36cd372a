#pragma once
// The microphone as the table voice reads it: stereo float frames at the
// mixer's output rate, drained once a frame. The desktop form plays the
// default input device into the muted "TableMicCapture" bus of the mixer and
// captures that bus, so the player never hears themself. start() answers
// false when no input can be opened (no microphone, an offscreen run).
#include <QObject>
#include <memory>

#include "services/audio_stream.h"

class QAudioSource;
class QIODevice;

namespace zbk {

class AudioMixer;

class VoiceCapture {
 public:
  virtual ~VoiceCapture() = default;
  virtual bool start() = 0;
  virtual void stop() = 0;
  // Frames a second of what read() gives.
  virtual int rate() const = 0;
  virtual int available() const = 0;
  // Up to `max_frames` interleaved stereo frames, oldest first.
  virtual int read(float* out, int max_frames) = 0;
  // Drops what waits.
  virtual void clear() = 0;
};

class MixerVoiceCapture final : public QObject, public VoiceCapture {
  Q_OBJECT

 public:
  static constexpr const char* BUS = "TableMicCapture";
  static constexpr double BUFFER_S = 0.2;

  explicit MixerVoiceCapture(AudioMixer* mixer, QObject* parent = nullptr);
  ~MixerVoiceCapture() override;

  bool start() override;
  void stop() override;
  int rate() const override;
  int available() const override { return _capture ? _capture->available() : 0; }
  int read(float* out, int max_frames) override { return _capture ? _capture->pop(out, max_frames) : 0; }
  void clear() override {
    if (_capture) _capture->clear();
  }

 private:
  void _drain_input();

  AudioMixer* _mixer;
  std::shared_ptr<AudioStream> _capture;  // the bus's audio, drained by the voice
  std::shared_ptr<AudioStream> _input;    // the microphone, played into the bus
  uint64_t _voice = 0;
  QAudioSource* _source = nullptr;
  QIODevice* _device = nullptr;
  int _in_channels = 1;
  int _in_format = 0;
};

}  // namespace zbk

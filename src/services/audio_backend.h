#pragma once
// Who pulls samples from the mixer, and when. The device backend feeds a
// QAudioSink in pull mode and falls back to the project clock whenever no
// device takes the samples (none present, an offscreen run, an open error, a
// sink that stopped pulling), so voices always end and the sound pool never
// jams. The null backend is that clock alone; the offline backend renders on
// demand, for tests and the sound tool. Every backend delivers voice ends on
// the main loop through the mixer's pump().
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QAudioSink;
class QMediaDevices;
class QTimer;

namespace zbk {

class AudioMixer;
class Clock;

class AudioBackend : public QObject {
  Q_OBJECT

 public:
  explicit AudioBackend(AudioMixer* mixer, QObject* parent = nullptr) : QObject(parent), _mixer(mixer) {}
  // "device", "null" or "offline": what is pulling samples right now.
  virtual QString kind() const = 0;
  AudioMixer* mixer() const { return _mixer; }

 protected:
  AudioMixer* _mixer;
};

class OfflineAudioBackend final : public AudioBackend {
  Q_OBJECT

 public:
  using AudioBackend::AudioBackend;
  QString kind() const override { return QStringLiteral("offline"); }
  // Renders `frames` stereo frames (interleaved) and delivers the voice ends they held.
  std::vector<float> render(int frames);
  int64_t frames_rendered() const { return _frames; }

 private:
  int64_t _frames = 0;
};

class NullAudioBackend final : public AudioBackend {
  Q_OBJECT

 public:
  // With `poll`, a 10 ms timer of the main loop advances it; tests call advance() themselves.
  NullAudioBackend(AudioMixer* mixer, const Clock* clock, bool poll = true, QObject* parent = nullptr);
  QString kind() const override { return QStringLiteral("null"); }
  // Mixes and drops the frames the clock moved on since the last call.
  void advance();

 private:
  const Clock* _clock;
  int64_t _start_ms;
  int64_t _frames = 0;
  std::vector<float> _scratch;
};

class DeviceAudioBackend final : public AudioBackend {
  Q_OBJECT

 public:
  DeviceAudioBackend(AudioMixer* mixer, const Clock* clock, QObject* parent = nullptr);
  ~DeviceAudioBackend() override;
  QString kind() const override;
  // Closes the sink and opens one on the present default output (device changes).
  void rebuild();

 private:
  class MixDevice;
  void _tick();
  void _close();

  const Clock* _clock;
  std::unique_ptr<MixDevice> _device;
  QAudioSink* _sink = nullptr;
  QMediaDevices* _devices = nullptr;
  QTimer* _timer = nullptr;
  std::atomic<int64_t> _covered_ms{0};  // the clock time the samples produced so far reach
  std::vector<float> _scratch;
};

}  // namespace zbk

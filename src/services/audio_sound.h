#pragma once
// One playable sound, decoded once and shared: a wave file's sample data as
// it was stored, or an Ogg Vorbis file kept compressed and decoded while it
// plays. Readers turn either into stereo float frames at the sound's own
// rate; the mixer resamples. Every size in a file is checked against the
// bytes actually there before anything is read.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace zbk {

// Reads a sound from its start. Made and freed on the main loop; read from
// the audio side.
class SoundReader {
 public:
  virtual ~SoundReader() = default;
  // Up to `frames` stereo frames into `out` (interleaved); fewer only at the end.
  virtual int read(float* out, int frames) = 0;
};

class AudioSound : public std::enable_shared_from_this<AudioSound> {
 public:
  enum class Format { U8, S16, S24, S32, F32, VORBIS };

  // A RIFF/WAVE file (PCM 8/16/24/32-bit or 32-bit float, mono or stereo);
  // null when the file is malformed. `error` says why.
  static std::shared_ptr<const AudioSound> from_wav(const QByteArray& bytes, QString* error = nullptr);
  // An Ogg Vorbis file, mono or stereo; null when it does not decode.
  static std::shared_ptr<const AudioSound> from_ogg(const QByteArray& bytes, QString* error = nullptr);
  // Generated samples: interleaved float frames of one or two channels.
  static std::shared_ptr<const AudioSound> from_samples(std::vector<float> samples, int channels, int sample_rate);
  // By the file's own signature: wave, then Ogg.
  static std::shared_ptr<const AudioSound> decode(const QByteArray& bytes, QString* error = nullptr);

  Format format() const { return _format; }
  int channels() const { return _channels; }
  int sample_rate() const { return _rate; }
  int64_t frames() const { return _frames; }
  double length_s() const { return _rate > 0 ? static_cast<double>(_frames) / _rate : 0.0; }
  // What the memory budget counts: a wave file's sample data; for Ogg the
  // estimate of length × 24000 + 4096 bytes (it stays compressed).
  int64_t memory_bytes() const;

  // A reader from the start; null when the stream cannot be opened.
  std::unique_ptr<SoundReader> open() const;

  // The stored bytes: sample data, or the whole compressed file.
  const QByteArray& data() const { return _data; }
  const std::vector<float>& generated() const { return _generated; }

  AudioSound() = default;

 private:
  Format _format = Format::S16;
  int _channels = 1;
  int _rate = 44100;
  int64_t _frames = 0;
  QByteArray _data;
  std::vector<float> _generated;  // from_samples only (format F32)
};

using SoundRef = std::shared_ptr<const AudioSound>;

// 16-bit PCM wave bytes of interleaved float frames (clipped), for the tools.
QByteArray wav_bytes_16(const std::vector<float>& samples, int channels, int sample_rate);

}  // namespace zbk

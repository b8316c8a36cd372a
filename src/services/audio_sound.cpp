/*
 * Turns WAV bytes, Ogg Vorbis bytes or generated floats into a shared sound, and reads such a
 * sound back as stereo float frames. from_wav keeps only the sample bytes it finds among the
 * chunks, while from_ogg opens the stream once to learn its shape and keeps it compressed. open()
 * then picks the reader: PcmReader converts stored samples by index, VorbisReader runs a decoder
 * of its own over the shared bytes. The position lives in the reader and the sound is not changed
 * once built, so several readers can play one sound at once.
 */
#include "services/audio_sound.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zbk {

namespace {

// Goes through unsigned char so that bytes above 127 are not sign-extended into the higher ones:
// 44 AC 00 00 (hex) gives 44100.
uint32_t le32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 | static_cast<uint32_t>(u[2]) << 16 |
         static_cast<uint32_t>(u[3]) << 24;
}
uint16_t le16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | u[1] << 8);
}

// Callers write `return fail(...), nullptr`: the comma drops the false and returns the null
// pointer once the reason is stored.
bool fail(QString* error, const char* why) {
  if (error) *error = QString::fromLatin1(why);
  return false;
}

// The frames of stored PCM as floats in -1..1.
float pcm_sample(const char* p, AudioSound::Format f) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  switch (f) {
    case AudioSound::Format::U8:
      // Unsigned, with silence at 128: 0 becomes -1.0, 128 becomes 0.0 and 255 about 0.992.
      return (static_cast<float>(u[0]) - 128.0f) / 128.0f;
    case AudioSound::Format::S16:
      return static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
    case AudioSound::Format::S24: {
      // The three bytes go to the top of the word so that their sign bit lands in bit 31, and the
      // shift back by 8 then extends it: FF FF FF gives -256, then -1.
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(u[0]) << 8 | static_cast<uint32_t>(u[1]) << 16 |
                                       static_cast<uint32_t>(u[2]) << 24);
      return static_cast<float>(v >> 8) / 8388608.0f;
    }
    case AudioSound::Format::S32:
      return static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p))) / 2147483648.0);
    case AudioSound::Format::F32: {
      uint32_t bits = le32(p);
      float v;
      std::memcpy(&v, &bits, sizeof v);
      // A NaN or infinity from a file would spread into everything it is mixed with, so it plays
      // as silence.
      if (!std::isfinite(v)) return 0.0f;
      return std::clamp(v, -1.0f, 1.0f);
    }
    case AudioSound::Format::VORBIS:
      break;
  }
  return 0.0f;
}

int bytes_of(AudioSound::Format f) {
  switch (f) {
    case AudioSound::Format::U8:
      return 1;
    case AudioSound::Format::S16:
      return 2;
    case AudioSound::Format::S24:
      return 3;
    default:
      return 4;
  }
}

class PcmReader final : public SoundReader {
 public:
  explicit PcmReader(std::shared_ptr<const AudioSound> s) : _s(std::move(s)) {}
  int read(float* out, int frames) override {
    // Once the frames are used up this is 0, so further calls keep returning 0 and touch no data.
    const int64_t left = _s->frames() - _pos;
    const int n = static_cast<int>(std::min<int64_t>(frames, std::max<int64_t>(left, 0)));
    const int ch = _s->channels();
    // F32 covers both float wave files and generated samples; a filled vector tells them apart.
    // Generated floats are copied as they are, without pcm_sample's clamp. An empty generated
    // sound takes the other branch, where n is 0.
    if (_s->format() == AudioSound::Format::F32 && !_s->generated().empty()) {
      const float* g = _s->generated().data() + _pos * ch;
      for (int i = 0; i < n; ++i) {
        out[2 * i] = g[i * ch];
        // ch - 1 is 0 for mono and 1 for stereo, so a mono sample goes to both sides.
        out[2 * i + 1] = g[i * ch + (ch - 1)];
      }
    } else {
      const int bps = bytes_of(_s->format());
      const char* p = _s->data().constData() + _pos * ch * bps;
      for (int i = 0; i < n; ++i, p += ch * bps) {
        out[2 * i] = pcm_sample(p, _s->format());
        out[2 * i + 1] = ch == 2 ? pcm_sample(p + bps, _s->format()) : out[2 * i];
      }
    }
    _pos += n;
    return n;
  }

 private:
  std::shared_ptr<const AudioSound> _s;
  int64_t _pos = 0;
};

// libvorbisfile reading from the bytes in memory.
struct MemoryFile {
  const QByteArray* bytes = nullptr;
  int64_t pos = 0;
};
// Follows fread: the result counts whole items, not bytes. With 10 bytes left, size 4 and count 5
// it copies 8 bytes and returns 2. A size of 0 must leave early because of the division below.
size_t mem_read(void* ptr, size_t size, size_t count, void* src) {
  auto* m = static_cast<MemoryFile*>(src);
  if (size == 0) return 0;
  const int64_t left = m->bytes->size() - m->pos;
  const size_t n = std::min<size_t>(count, static_cast<size_t>(std::max<int64_t>(left, 0)) / size);
  std::memcpy(ptr, m->bytes->constData() + m->pos, n * size);
  m->pos += static_cast<int64_t>(n * size);
  return n;
}
int mem_seek(void* src, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemoryFile*>(src);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->bytes->size();
  const int64_t to = base + offset;
  // A refused seek leaves the position where it was. The end itself is allowed, since seeking
  // there and asking for the position is how the library learns the length.
  if (to < 0 || to > m->bytes->size()) return -1;
  m->pos = to;
  return 0;
}
long mem_tell(void* src) {
  return static_cast<long>(static_cast<MemoryFile*>(src)->pos);
}
// There is no close callback: the bytes belong to the sound, so ov_clear has nothing of ours to
// release.
const ov_callbacks MEMORY_CALLBACKS = {mem_read, mem_seek, nullptr, mem_tell};

class VorbisReader final : public SoundReader {
 public:
  // _file points into the sound's own byte array, which _s keeps alive. The decoder in turn holds
  // the address of _file, so the reader must stay at one address after open().
  explicit VorbisReader(std::shared_ptr<const AudioSound> s) : _s(std::move(s)) { _file.bytes = &_s->data(); }
  ~VorbisReader() override {
    if (_open) ov_clear(&_vf);
  }
  bool open() {
    _open = ov_open_callbacks(&_file, &_vf, nullptr, 0, MEMORY_CALLBACKS) == 0;
    return _open;
  }
  int read(float* out, int frames) override {
    int done = 0;
    while (done < frames && !_end) {
      float** pcm = nullptr;
      int section = 0;
      // One call often yields fewer frames than asked for, hence the loop. The samples stay in the
      // decoder's buffers, one array per channel, and hold only until the next call, so they are
      // interleaved into `out` at once.
      const long n = ov_read_float(&_vf, &pcm, frames - done, &section);
      if (n == OV_HOLE) continue;  // a gap in the stream: keep going
      // Zero is the end of the stream and other negative values are errors; both end the sound for
      // good through _end.
      if (n <= 0) {
        _end = true;
        break;
      }
      // A chained file may change its channel count between sections, so it is looked up for every
      // block.
      const vorbis_info* info = ov_info(&_vf, section);
      const int ch = info ? info->channels : 1;
      for (long i = 0; i < n; ++i) {
        out[2 * (done + i)] = pcm[0][i];
        out[2 * (done + i) + 1] = ch >= 2 ? pcm[1][i] : pcm[0][i];
      }
      done += static_cast<int>(n);
    }
    return done;
  }

 private:
  std::shared_ptr<const AudioSound> _s;
  MemoryFile _file;
  OggVorbis_File _vf{};
  bool _open = false;
  bool _end = false;
};

}  // namespace

std::shared_ptr<const AudioSound> AudioSound::from_wav(const QByteArray& bytes, QString* error) {
  const char* b = bytes.constData();
  const int64_t size = bytes.size();
  if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    return fail(error, "not a RIFF/WAVE file"), nullptr;
  // The RIFF size may be too large on files cut short; the chunks below are checked one by one.
  int64_t pos = 12;
  bool have_fmt = false;
  int tag = 0, channels = 0, bits = 0, align = 0;
  int64_t rate = 0;
  while (pos + 8 <= size) {
    const char* h = b + pos;
    // Kept in 64 bits so that body + len cannot wrap, even for a length close to 4 GiB.
    const int64_t len = le32(h + 4);
    const int64_t body = pos + 8;
    if (std::memcmp(h, "fmt ", 4) == 0) {
      if (len < 16 || body + len > size) return fail(error, "fmt chunk runs past the file"), nullptr;
      tag = le16(b + body);
      channels = le16(b + body + 2);
      rate = le32(b + body + 4);
      align = le16(b + body + 12);
      bits = le16(b + body + 14);
      if (tag == 0xFFFE) {  // extensible: the sub-format's first two bytes are the real tag
        // The sub-format tag sits at bytes 24 and 25 of the chunk, beyond the 16 bytes checked so
        // far.
        if (len < 40) return fail(error, "short extensible fmt chunk"), nullptr;
        tag = le16(b + body + 24);
      }
      have_fmt = true;
    } else if (std::memcmp(h, "data", 4) == 0) {
      if (!have_fmt) return fail(error, "data before fmt"), nullptr;
      if (body + len > size) return fail(error, "data chunk runs past the file"), nullptr;
      Format f;
      if (tag == 1 && bits == 8)
        f = Format::U8;
      else if (tag == 1 && bits == 16)
        f = Format::S16;
      else if (tag == 1 && bits == 24)
        f = Format::S24;
      else if (tag == 1 && bits == 32)
        f = Format::S32;
      else if (tag == 3 && bits == 32)
        f = Format::F32;
      else
        return fail(error, "unsupported sample format"), nullptr;
      if (channels != 1 && channels != 2) return fail(error, "only mono or stereo"), nullptr;
      if (rate < 1000 || rate > 384000) return fail(error, "unsupported sample rate"), nullptr;
      // Stereo at 16 bits must give 4. As channels and bits are known to be valid here, this also
      // rules out a zero align before the division below.
      if (align != channels * bits / 8) return fail(error, "block align does not match the format"), nullptr;
      auto s = std::make_shared<AudioSound>();
      s->_format = f;
      s->_channels = channels;
      s->_rate = static_cast<int>(rate);
      // Rounds down, so a partial last frame is dropped: 10 bytes at align 4 make 2 frames, and 8
      // bytes are kept.
      s->_frames = len / align;
      s->_data = bytes.mid(body, s->_frames * align);
      return s;
    }
    if (body + len > size) break;  // a trailing chunk cut short: no data chunk follows
    // A 5-byte chunk whose body starts at 20 puts the next header at 26. Each pass moves at least
    // 8 bytes on, so the loop ends.
    pos = body + len + (len & 1);  // chunks are padded to an even size
  }
  return fail(error, "no data chunk"), nullptr;
}

std::shared_ptr<const AudioSound> AudioSound::from_ogg(const QByteArray& bytes, QString* error) {
  auto s = std::make_shared<AudioSound>();
  s->_format = Format::VORBIS;
  s->_data = bytes;
  // Reads the copy the sound keeps. This decoder only probes the stream and is gone on return;
  // each reader opens another.
  MemoryFile file{&s->_data, 0};
  OggVorbis_File vf{};
  if (ov_open_callbacks(&file, &vf, nullptr, 0, MEMORY_CALLBACKS) != 0) return fail(error, "not Ogg Vorbis"), nullptr;
  const vorbis_info* info = ov_info(&vf, -1);
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  const bool ok =
      info && (info->channels == 1 || info->channels == 2) && info->rate >= 1000 && info->rate <= 384000 && total >= 0;
  if (ok) {
    s->_channels = info->channels;
    s->_rate = static_cast<int>(info->rate);
    s->_frames = total;
  }
  // `info` points into the decoder, so the fields are copied out before this. It runs for refused
  // streams too.
  ov_clear(&vf);
  if (!ok) return fail(error, "unsupported Ogg Vorbis stream"), nullptr;
  return s;
}

std::shared_ptr<const AudioSound> AudioSound::from_samples(std::vector<float> samples, int channels, int sample_rate) {
  if ((channels != 1 && channels != 2) || sample_rate <= 0) return nullptr;
  auto s = std::make_shared<AudioSound>();
  s->_format = Format::F32;
  s->_channels = channels;
  s->_rate = sample_rate;
  // A trailing half frame is cut off: 5 stereo samples become 2 frames, and the vector shrinks to
  // 4.
  s->_frames = static_cast<int64_t>(samples.size()) / channels;
  samples.resize(static_cast<size_t>(s->_frames * channels));
  s->_generated = std::move(samples);
  return s;
}

// Whatever does not start with the Ogg signature goes to from_wav, so an unknown file type is
// reported as not being RIFF/WAVE.
std::shared_ptr<const AudioSound> AudioSound::decode(const QByteArray& bytes, QString* error) {
  if (bytes.startsWith("OggS")) return from_ogg(bytes, error);
  return from_wav(bytes, error);
}

int64_t AudioSound::memory_bytes() const {
  // Ten seconds count as 244096 bytes, whatever the compressed size is.
  if (_format == Format::VORBIS) return static_cast<int64_t>(length_s() * 24000.0) + 4096;
  if (!_generated.empty()) return static_cast<int64_t>(_generated.size() * sizeof(float));
  return _data.size();
}

// The sound must already be owned by a shared_ptr, as those from the factories are; otherwise
// shared_from_this throws.
std::unique_ptr<SoundReader> AudioSound::open() const {
  // A reader keeps its sound alive for as long as it plays.
  auto self = shared_from_this();
  if (_format != Format::VORBIS) return std::make_unique<PcmReader>(std::move(self));
  auto r = std::make_unique<VorbisReader>(std::move(self));
  if (!r->open()) return nullptr;
  return r;
}

QByteArray wav_bytes_16(const std::vector<float>& samples, int channels, int sample_rate) {
  QByteArray out;
  const auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const auto put16 = [&out](uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
  };
  const auto data_len = static_cast<uint32_t>(samples.size() * 2);
  out.append("RIFF");
  // The RIFF size leaves out its own 8 bytes: 36 remaining header bytes plus the data.
  put32(36 + data_len);
  out.append("WAVEfmt ");
  put32(16);
  put16(1);
  put16(static_cast<uint16_t>(channels));
  put32(static_cast<uint32_t>(sample_rate));
  put32(static_cast<uint32_t>(sample_rate * channels * 2));
  put16(static_cast<uint16_t>(channels * 2));
  put16(16);
  out.append("data");
  put32(data_len);
  for (float s : samples) {
    // Clipped before scaling, because 1.5 would become 49151 and not fit in 16 bits. Full scale
    // maps to 32767 and -32767.
    const float c = std::clamp(s, -1.0f, 1.0f);
    put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
  }
  return out;
}

}  // namespace zbk

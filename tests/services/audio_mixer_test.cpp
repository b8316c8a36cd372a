/*
 * Drives the mixer, its buses and the sound decoders through back ends that advance when told to,
 * so results can be checked as frame counts and sample values. A sound is built in memory or
 * decoded, played onto a bus, and the block returned by a render is measured. That block is
 * interleaved stereo: the left sample of frame f stands at index 2 * f. Gains move over part of a
 * block, so tests of a settled level render once first and measure the next block.
 */
#include "services/audio_mixer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "services/audio_backend.h"
#include "services/audio_sound.h"

using namespace zbk;

namespace {

// One channel, so the sample count equals the frame count: 4410 frames at 44100 Hz last 0.1 s. A
// flat signal makes an output sample equal to the gain times this value, which is what the tests
// compare.
SoundRef constant(float value, int frames, int rate = AudioMixer::SAMPLE_RATE) {
  return AudioSound::from_samples(std::vector<float>(static_cast<size_t>(frames), value), 1, rate);
}

// Frames of the left channel louder than a whisper.
int audible_frames(const std::vector<float>& out, float above = 1e-4f) {
  // Steps by 2 over left and right pairs so a frame counts once; the comparison adds 0 or 1.
  int n = 0;
  for (size_t i = 0; i < out.size(); i += 2) n += std::fabs(out[i]) > above;
  return n;
}

// Covers both channels and gives 0 for an empty block. A peak of exactly 0 therefore means that no
// sample on either side differs from zero.
float peak(const std::vector<float>& out) {
  float p = 0.0f;
  for (float s : out) p = std::max(p, std::fabs(s));
  return p;
}

// The back end holds the mixer's address, so the mixer is declared first and outlives it. The
// connected lambda captures this, which ties the recorder to the one place where the Bench was
// built.
struct Bench {
  AudioMixer mixer;
  OfflineAudioBackend backend{&mixer};
  std::vector<quint64> ended;
  Bench() {
    QObject::connect(&mixer, &AudioMixer::voice_ended, [this](quint64 h) { ended.push_back(h); });
  }
};

// A wave file's bytes with the given header fields, for the decoder cases.
QByteArray wav(int tag, int channels, int rate, int bits, const QByteArray& samples, int align = -1) {
  // Builds a 44-byte header and then the samples. The malformed cases below patch it by position:
  // the fmt chunk's size is at byte 16 and the data size at byte 40.
  QByteArray b;
  const auto u32 = [&b](uint32_t v) {
    // Least significant byte first, as RIFF stores its numbers, whatever the byte order of the
    // machine.
    for (int i = 0; i < 4; ++i) b.append(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const auto u16 = [&b](uint32_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8 & 0xFF));
  };
  // A negative align asks for the usual frame size: 2 channels of 16 bits give 4. The division
  // drops fractions, 12 / 8 giving 1 and 4 / 8 giving 0, so the odd-width cases pass their own.
  if (align < 0) align = channels * bits / 8;
  b.append("RIFF");
  // What follows this field before the samples: 4 bytes of WAVE, 24 of the fmt chunk and 8 of the
  // data chunk's header, 36 in all.
  u32(static_cast<uint32_t>(36 + samples.size()));
  b.append("WAVEfmt ");
  u32(16);
  u16(static_cast<uint32_t>(tag));
  u16(static_cast<uint32_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * align));
  u16(static_cast<uint32_t>(align));
  u16(static_cast<uint32_t>(bits));
  b.append("data");
  u32(static_cast<uint32_t>(samples.size()));
  b.append(samples);
  return b;
}

// Decodes from a heap buffer of exactly the file's size, so a read past it is an address error.
SoundRef decode_exact(const QByteArray& bytes, QString* why = nullptr) {
  // fromRawData does not copy, and this buffer is freed on return. Callers go on reading the
  // sound, so the decoder has to hold samples of its own.
  std::vector<char> heap(bytes.begin(), bytes.end());
  return AudioSound::from_wav(QByteArray::fromRawData(heap.data(), static_cast<qsizetype>(heap.size())), why);
}

std::vector<float> read_all(const SoundRef& s) {
  // Has room for 4 frames more than the sound claims and asks for them too, so a reader that runs
  // past its end shows up in the result's size. A 10-frame sound should come back as 20 floats,
  // not 28.
  std::vector<float> out(static_cast<size_t>(2 * s->frames() + 8), 0.0f);
  auto r = s->open();
  const int n = r->read(out.data(), static_cast<int>(s->frames()) + 4);
  out.resize(static_cast<size_t>(2 * n));
  return out;
}

}  // namespace

TEST(AudioMixer, BusesRouteEffectsThroughSfxIntoMaster) {
  AudioMixer m;
  // Compares the order as well as the names.
  EXPECT_EQ(m.bus_names(),
            (QStringList{"Master", "Music", "SFX", "Voice", "Ambience", "Pieces", "Dice", "UI", "Impact", "Effects"}));
  for (const char* b : {"Pieces", "Dice", "UI", "Impact", "Effects"}) EXPECT_EQ(m.bus_send(b), "SFX") << b;
  for (const char* b : {"SFX", "Voice", "Music", "Ambience"}) EXPECT_EQ(m.bus_send(b), "Master") << b;
  EXPECT_EQ(m.bus_send("Master"), "");
  EXPECT_TRUE(m.bus_has_reverb("Pieces"));
  EXPECT_FALSE(m.bus_has_reverb("Impact"));

  // The voice chat's capture bus comes later, muted; a name twice or a missing parent is refused.
  EXPECT_TRUE(m.add_bus("TableMicCapture", "Master", true));
  EXPECT_TRUE(m.is_bus_mute("TableMicCapture"));
  EXPECT_FALSE(m.add_bus("TableMicCapture"));
  EXPECT_FALSE(m.add_bus("Orphan", "Nowhere"));
}

TEST(AudioMixer, AnEffectBusReachesMasterOnlyThroughSfx) {
  Bench b;
  b.backend.render(512);
  const uint64_t impact = b.mixer.play(constant(0.5f, 44100), "Impact");
  std::vector<float> out = b.backend.render(512);
  // Index 600 is the left sample of frame 300.
  EXPECT_NEAR(out[600], 0.5f, 1e-4);  // unity all the way down

  b.mixer.set_bus_mute("SFX", true);
  b.backend.render(512);  // the mute ramps in
  EXPECT_EQ(peak(b.backend.render(512)), 0.0f);

  // A voice line beside it still sounds: only the effects' road was cut.
  b.mixer.play(constant(0.25f, 44100), "Voice");
  out = b.backend.render(512);
  EXPECT_NEAR(out[100], 0.25f, 1e-4);
  b.mixer.set_bus_mute("SFX", false);
  b.backend.render(512);
  // Both voices are heard at Master again: 0.5 + 0.25. The render before this one took up the
  // unmute ramp, so frame 0 is already at full level.
  EXPECT_NEAR(b.backend.render(16)[0], 0.75f, 1e-4);
  // A muted bus does not stop its voices. This one has used some 2600 of its 44100 frames.
  EXPECT_TRUE(b.mixer.is_playing(impact));
}

TEST(AudioMixer, MutedOrSilentBusesAreSilent) {
  // Mutes the voice's own bus, then its parent, then the root; any one of them on the path is
  // enough.
  for (const char* bus : {"Dice", "SFX", "Master"}) {
    Bench b;
    b.mixer.set_bus_mute(bus, true);
    // Lets the mute's ramp finish before the voice starts. The bus added muted further down needs
    // no such block, as it starts out closed.
    b.backend.render(512);
    b.mixer.play(constant(0.8f, 4000), "Dice");
    EXPECT_EQ(peak(b.backend.render(2048)), 0.0f) << bus;
  }
  Bench b;
  b.mixer.add_bus("TableMicCapture", "Master", true);
  b.mixer.play(constant(0.8f, 4000), "TableMicCapture");
  EXPECT_EQ(peak(b.backend.render(2048)), 0.0f) << "a bus added muted never lets a sample through";

  Bench floor;
  // Below the floor the level is held at FLOOR_DB, and there the output is exactly zero, not just
  // faint.
  floor.mixer.set_bus_volume_db("UI", -120.0);
  EXPECT_EQ(floor.mixer.bus_volume_db("UI"), AudioMixer::FLOOR_DB);
  floor.backend.render(512);
  floor.mixer.play(constant(0.8f, 4000), "UI");
  EXPECT_EQ(peak(floor.backend.render(1024)), 0.0f);
}

TEST(AudioMixer, AStreamVoicePlaysWhatIsPushedAtItsRateAndSilenceWhenDry) {
  Bench b;
  // Room for 3200 frames at 16 kHz, or 0.2 s.
  auto stream = std::make_shared<AudioStream>(3200, 16000);
  const uint64_t h = b.mixer.play_stream(stream, "Master");
  ASSERT_NE(h, 0u);
  const std::vector<float> half(2 * 1600, 0.5f);
  EXPECT_EQ(stream->push(half.data(), 1600), 1600);
  // 1600 frames at 16 kHz last 0.1 s: about 4410 frames of the mixer.
  const std::vector<float> out = b.backend.render(8820);
  // The block is twice as long as the pushed audio, so its second half is the dry part. The
  // tolerance of 8 frames leaves room for the resampler's edges.
  EXPECT_NEAR(audible_frames(out), 4410, 8);
  EXPECT_NEAR(out[2 * 1000], 0.5f, 1e-4f);
  b.mixer.pump();
  EXPECT_TRUE(b.mixer.is_playing(h)) << "running dry is no end";
  EXPECT_TRUE(b.ended.empty());
  // A full stream takes only what fits.
  const std::vector<float> lots(2 * 4000, 0.1f);
  // All 3200 places are free again because the render drained the first 1600 frames.
  EXPECT_EQ(stream->push(lots.data(), 4000), 3200);
  b.mixer.stop(h);
  b.backend.render(64);
  b.mixer.pump();
  EXPECT_EQ(b.ended, std::vector<quint64>{h});
}

TEST(AudioMixer, ACaptureHearsItsMutedBusAndStopsWhenRemoved) {
  Bench b;
  ASSERT_TRUE(b.mixer.add_bus("TableMicCapture", "Master", true));
  auto heard = std::make_shared<AudioStream>(8820, AudioMixer::SAMPLE_RATE);
  // An unknown bus is refused, and nothing is attached.
  EXPECT_FALSE(b.mixer.add_capture("NoSuchBus", heard));
  ASSERT_TRUE(b.mixer.add_capture("TableMicCapture", heard));
  EXPECT_EQ(b.mixer.capture_count("TableMicCapture"), 1);
  b.mixer.play(constant(0.25f, 44100), "TableMicCapture");
  EXPECT_EQ(peak(b.backend.render(1000)), 0.0f) << "nothing reaches the speakers";
  ASSERT_EQ(heard->available(), 1000);
  // The capture takes the bus before its mute: 0.25 here, while the speakers got 0.
  EXPECT_NEAR(heard->peek()[2 * 500], 0.25f, 1e-4f);
  // Frames beyond the capture's room are dropped, not queued.
  b.backend.render(10000);
  EXPECT_EQ(heard->available(), 8820);
  // Emptied first, so that the zero at the end shows that nothing new arrived. The voice is still
  // sounding then, with 12000 of its 44100 frames played.
  heard->clear();
  b.mixer.remove_captures("TableMicCapture");
  EXPECT_EQ(b.mixer.capture_count("TableMicCapture"), 0);
  b.backend.render(1000);
  EXPECT_EQ(heard->available(), 0);
}

TEST(AudioMixer, RateTwoEndsInHalfTheFrames) {
  // Expected frames are 4410 * 44100 / sound_rate / rate. Rate 2 gives 2205; a 22050 Hz sound at
  // rate 1 gives 8820.
  struct Case {
    double rate;
    int sound_rate;
    int expect;  // audible output frames of a 4410-frame sound
  };
  for (const Case c :
       {Case{1.0, 44100, 4410}, Case{2.0, 44100, 2205}, Case{0.5, 44100, 8820}, Case{1.0, 22050, 8820}}) {
    Bench b;
    const uint64_t h = b.mixer.play(constant(0.5f, 4410, c.sound_rate), "Effects", c.rate);
    // Longer than the longest case, 8820 frames, so the voice ends inside this one render.
    const std::vector<float> out = b.backend.render(10000);
    EXPECT_NEAR(audible_frames(out), c.expect, 2) << c.rate << " " << c.sound_rate;
    EXPECT_EQ(b.ended, std::vector<quint64>{h});
    EXPECT_FALSE(b.mixer.is_playing(h));
  }
}

TEST(AudioMixer, ResamplingInterpolatesAndStopsEndAVoice) {
  Bench b;
  // A ramp i / 1000 played at rate 0.5 gives the values half-way between.
  std::vector<float> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000.0f;
  b.mixer.play(AudioSound::from_samples(ramp, 1, AudioMixer::SAMPLE_RATE), "Effects", 0.5);
  const std::vector<float> out = b.backend.render(1200);  // runs through several source windows
  // Output frame f reads source position f / 2. Frame 3 falls at 1.5, between 0.001 and 0.002, and
  // gives 0.0015. The 1200 frames use 600 of the 1000 source samples, so the ramp does not run
  // out.
  for (int f : {1, 3, 701, 1199}) EXPECT_NEAR(out[static_cast<size_t>(2 * f)], f / 2000.0f, 1e-5) << f;

  const uint64_t h = b.mixer.play(constant(0.5f, 44100), "Effects");
  b.backend.render(64);
  b.mixer.stop(h);
  EXPECT_FALSE(b.mixer.is_playing(h));  // at once for the main loop
  // is_playing is false as soon as stop is called, while the ended signal is looked for only after
  // another render.
  b.backend.render(64);
  EXPECT_EQ(b.ended.back(), h);
}

TEST(AudioMixer, GainChangesRampInsteadOfJumping) {
  Bench b;
  const uint64_t h = b.mixer.play(constant(1.0f, 44100), "Effects");
  b.backend.render(256);
  b.mixer.set_voice_gain(h, 0.0);
  const std::vector<float> out = b.backend.render(512);
  EXPECT_GT(out[2 * 10], 0.9f);
  EXPECT_LT(out[2 * 200], 0.3f);
  EXPECT_GT(out[2 * 200], 0.0f);
  // The ramp has to land on its target exactly by frame 400, and the loop below checks that it
  // never rises on the way.
  EXPECT_EQ(out[2 * 400], 0.0f);
  for (int f = 1; f < 400; ++f) ASSERT_LE(out[static_cast<size_t>(2 * f)], out[static_cast<size_t>(2 * f - 2)]);

  // The same for a bus level: ducking never steps.
  const uint64_t g = b.mixer.play(constant(1.0f, 44100), "Dice");
  b.backend.render(16);
  b.mixer.set_bus_volume_db("SFX", -20.0);
  const std::vector<float> duck = b.backend.render(512);
  EXPECT_GT(duck[2 * 5], 0.9f);
  // -20 dB is a factor of 10^(-20 / 20) = 0.1.
  EXPECT_NEAR(duck[2 * 400], 0.1f, 1e-3);
  EXPECT_TRUE(b.mixer.is_playing(g));
}

TEST(AudioMixer, TheReverbOfPiecesLeavesATail) {
  for (double wet : {0.0, 0.5}) {
    Bench b;
    b.mixer.set_reverb_wet("Pieces", wet);
    EXPECT_EQ(b.mixer.reverb_wet("Pieces"), wet);
    b.mixer.play(constant(0.8f, 2000), "Pieces");
    // Plays the 2000 frames of the sound to their end, so whatever the next block holds comes from
    // the reverb.
    b.backend.render(2000);
    const float tail = peak(b.backend.render(4000));
    if (wet == 0.0)
      EXPECT_EQ(tail, 0.0f);
    else
      EXPECT_GT(tail, 1e-3f);
  }
  AudioMixer m;
  m.set_reverb_wet("Impact", 0.5);  // no reverb there: ignored
  EXPECT_EQ(m.reverb_wet("Impact"), 0.0);
}

TEST(AudioSound, WaveFormatsDecodeToTheSameSamples) {
  struct Case {
    int tag, bits;
    // Stored as the file holds it. 8-bit samples are unsigned around 128, the wider integer ones
    // signed and little-endian; tag 3 marks floats.
    QByteArray half;  // one sample of +0.5
  };
  const Case cases[] = {
      {1, 8, QByteArray("\xC0", 1)},
      {1, 16, QByteArray("\x00\x40", 2)},
      {1, 24, QByteArray("\x00\x00\x40", 3)},
      {1, 32, QByteArray("\x00\x00\x00\x40", 4)},
      {3, 32, QByteArray("\x00\x00\x00\x3F", 4)},
  };
  for (const Case& c : cases) {
    for (int channels : {1, 2}) {
      QByteArray frames;
      for (int i = 0; i < 10 * channels; ++i) frames.append(c.half);
      const SoundRef s = decode_exact(wav(c.tag, channels, 22050, c.bits, frames));
      ASSERT_TRUE(s) << c.bits << " bits";
      EXPECT_EQ(s->channels(), channels);
      EXPECT_EQ(s->frames(), 10);
      // The 44 header bytes are not counted: 16-bit stereo gives 10 * 2 * 2 = 40.
      EXPECT_EQ(s->memory_bytes(), frames.size());  // the sample data, as stored
      const std::vector<float> out = read_all(s);
      ASSERT_EQ(out.size(), 20u);
      EXPECT_NEAR(out[0], 0.5f, 1e-6);
      EXPECT_NEAR(out[19], 0.5f, 1e-6);  // mono reaches both sides
    }
  }
}

TEST(AudioSound, MalformedWaveFilesAreRefusedWithoutReadingPastThem) {
  // 200 bytes of 16-bit mono, which is 100 frames in a file of 244 bytes. The damaged files below
  // start from this one, so it has to decode first.
  const QByteArray good = wav(1, 1, 44100, 16, QByteArray(200, '\x10'));
  ASSERT_TRUE(decode_exact(good));
  QByteArray lying_data = good;
  lying_data[41] = '\x01';  // data size 200 + 256: more than there is
  QByteArray lying_fmt = good;
  lying_fmt[16] = '\x7F';  // fmt chunk of 127 bytes
  QByteArray huge_chunk = good;
  // A check that adds this size to a position in 32 bits would wrap: 20 + 0xFFFFFFF0 becomes 4,
  // which seems to fit.
  std::memcpy(huge_chunk.data() + 16, "\xF0\xFF\xFF\xFF", 4);  // a size near 2^32
  // Goes in after the 12 bytes of RIFF header and claims 65535 bytes, far more than follow it.
  const QByteArray junk_first = good.left(12) + QByteArray("LIST\xFF\xFF\x00\x00", 8) + good.mid(12);

  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"empty", {}},
      {"riff only", good.left(4)},
      {"cut in fmt", good.left(30)},
      {"cut before data", good.left(40)},
      {"cut in data", good.left(100)},
      {"data size lies", lying_data},
      {"fmt size lies", lying_fmt},
      {"huge chunk size", huge_chunk},
      {"junk chunk runs past the end", junk_first},
      {"not wave", QByteArray("RIFF\x04\x00\x00\x00"
                              "AVI ",
                              12)},
      {"three channels", wav(1, 3, 44100, 16, QByteArray(60, 0))},
      {"12-bit", wav(1, 1, 44100, 12, QByteArray(60, 0), 2)},
      {"adpcm", wav(2, 1, 44100, 4, QByteArray(60, 0), 1)},
      {"64-bit float", wav(3, 1, 44100, 64, QByteArray(64, 0))},
      {"align lies", wav(1, 2, 44100, 16, QByteArray(60, 0), 2)},
      {"rate zero", wav(1, 1, 0, 16, QByteArray(60, 0))},
  };
  // A refusal must also give its reason, since callers show or log why.
  for (const auto& c : cases) {
    QString why;
    EXPECT_FALSE(decode_exact(c.bytes, &why)) << c.what;
    EXPECT_FALSE(why.isEmpty()) << c.what;
  }
  // An odd-sized chunk before the data is padded, and read past correctly.
  const QByteArray padded = good.left(12) + QByteArray("junk\x03\x00\x00\x00xyz\x00", 12) + good.mid(12);
  const SoundRef s = decode_exact(padded);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frames(), 100);
}

TEST(AudioSound, AnOggFixtureDecodes) {
  QFile f(QStringLiteral(ZBK_BINARY_DIR "/test_fixtures/tone.ogg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the build makes this fixture with sox";
  const QByteArray bytes = f.readAll();
  const SoundRef s = AudioSound::decode(bytes);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->format(), AudioSound::Format::VORBIS);
  EXPECT_EQ(s->sample_rate(), 44100);
  EXPECT_NEAR(s->length_s(), 0.25, 0.01);
  // A compressed sound is charged by its length, not its sample count: a quarter of a second comes
  // to 0.25 * 24000 + 4096 = 10096.
  EXPECT_EQ(s->memory_bytes(), static_cast<int64_t>(s->length_s() * 24000) + 4096);
  EXPECT_EQ(s->data().size(), bytes.size());  // held compressed

  const std::vector<float> pcm = read_all(s);
  EXPECT_EQ(static_cast<int64_t>(pcm.size()), 2 * s->frames());
  EXPECT_GT(peak(pcm), 0.2f);

  Bench b;
  b.mixer.play(s, "Effects");
  // 0.25 s at 44100 Hz is 11025 frames. The wide tolerance allows for samples of the tone that
  // fall under the threshold near its zero crossings.
  EXPECT_NEAR(audible_frames(b.backend.render(20000), 1e-3f), 11025, 400);
  EXPECT_EQ(b.ended.size(), 1u);

  // Neither a file cut after 60 bytes nor the right first four letters alone make a sound.
  EXPECT_FALSE(AudioSound::from_ogg(bytes.left(60)));
  EXPECT_FALSE(AudioSound::decode(QByteArray("OggS not really")));
}

TEST(AudioBackend, TheNullBackendEndsVoicesOnTheClock) {
  ManualClock clock;
  AudioMixer m;
  NullAudioBackend backend(&m, &clock, false);
  const uint64_t h = m.play(constant(0.5f, 4410), "UI");  // 100 ms
  // Voices move on only when advance is called after the clock has moved: at 60 ms the 100 ms
  // sound still plays, at 120 ms it is over.
  clock.advance_ms(60);
  backend.advance();
  EXPECT_TRUE(m.is_playing(h));
  clock.advance_ms(60);
  backend.advance();
  EXPECT_FALSE(m.is_playing(h));
  EXPECT_EQ(m.playing_count(), 0);
}

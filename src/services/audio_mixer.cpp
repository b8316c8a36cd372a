/*
 * Mixes voices through a tree of buses into interleaved stereo, split into a main side that
 * callers use and an audio side that render() runs. The main side keeps its own records and posts
 * each change as a command; render() applies the commands, mixes, and returns a notice for each
 * voice that ended. pump() has to be called regularly on the main side: it offers waiting commands
 * again, deletes returned readers, frees their slots and emits voice_ended. Handles count upwards,
 * so a command or notice for an older voice is told apart from the slot's present one.
 */
#include "services/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zbk {

// A small room: four damped combs and two all-passes per channel, the right
// channel's lines a little longer for width. Buffers are made with the bus.
struct AudioMixer::Reverb {
  // A delay line with damped feedback. An impulse of 1.0 comes out as 1.0 after one trip round the
  // buffer and goes back in as 0.8 * 0.78 = 0.624, so the echoes die away. The buffer must not be
  // empty, because the index wraps by its size.
  struct Comb {
    std::vector<float> buf;
    size_t i = 0;
    float store = 0.0f;
    float process(float x) {
      const float y = buf[i];
      store = y * 0.8f + store * 0.2f;  // damping
      buf[i] = x + store * 0.78f;       // feedback: room size
      i = (i + 1) % buf.size();
      return y;
    }
  };
  // An impulse of 1.0 leaves at once as -1.0, then as 1.0 after one trip round the buffer and 0.5
  // after the next, which turns a few echoes into many.
  struct AllPass {
    std::vector<float> buf;
    size_t i = 0;
    float process(float x) {
      const float b = buf[i];
      buf[i] = x + b * 0.5f;
      i = (i + 1) % buf.size();
      return b - x;
    }
  };
  std::array<std::array<Comb, 4>, 2> combs;
  std::array<std::array<AllPass, 2>, 2> passes;

  Reverb() {
    static constexpr int COMB[4] = {1116, 1188, 1277, 1356};
    static constexpr int PASS[2] = {556, 441};
    for (int ch = 0; ch < 2; ++ch) {
      // The first comb is 1116 frames long on the left and 1139 on the right.
      for (int k = 0; k < 4; ++k) combs[ch][k].buf.assign(static_cast<size_t>(COMB[k] + 23 * ch), 0.0f);
      for (int k = 0; k < 2; ++k) passes[ch][k].buf.assign(static_cast<size_t>(PASS[k] + 23 * ch), 0.0f);
    }
  }
  void process(float* buf, int frames, float wet) {
    for (int f = 0; f < frames; ++f) {
      // Both channels feed the reverb as one scaled-down sum, because the combs build the level
      // up. A steady 1.0 on both sides gives 0.03 here; each comb settles near 0.03 / 0.22 =
      // 0.136, and the four together near 0.55 before wet is applied.
      const float in = (buf[2 * f] + buf[2 * f + 1]) * 0.015f;
      for (int ch = 0; ch < 2; ++ch) {
        float acc = 0.0f;
        // The combs run side by side and are summed, then the all-passes follow one after the
        // other. The result is added to the dry signal, which keeps its own level.
        for (Comb& c : combs[ch]) acc += c.process(in);
        for (AllPass& a : passes[ch]) acc = a.process(acc);
        buf[2 * f + ch] += acc * wet;
      }
    }
  }
};

// Each bus is listed after the one it sends to, because add_bus() refuses a send that it cannot
// find.
const std::vector<AudioMixer::BusLayout>& AudioMixer::standard_layout() {
  static const std::vector<BusLayout> layout = {
      {"Master", "", false},         {"Music", "Master", false}, {"SFX", "Master", false}, {"Voice", "Master", false},
      {"Ambience", "Master", false}, {"Pieces", "SFX", true},    {"Dice", "SFX", false},   {"UI", "SFX", false},
      {"Impact", "SFX", false},      {"Effects", "SFX", false},
  };
  return layout;
}

// Gives exactly 0 at the floor and below, so that a floored bus can take the silent path in
// _mix_block(). -6 dB gives about 0.5.
double AudioMixer::db_to_linear(double db) {
  return db <= FLOOR_DB ? 0.0 : std::pow(10.0, db / 20.0);
}
// The lower bound keeps log10 away from zero: an input of 0 or less gives -80 dB.
double AudioMixer::linear_to_db(double linear) {
  return 20.0 * std::log10(std::max(linear, 0.0001));
}

AudioMixer::AudioMixer(QObject* parent) : QObject(parent) {
  // Room is set aside now so that queueing ended voices during a render does not normally
  // allocate.
  _unsent.reserve(MAX_VOICES);
  for (AudioBus& b : _abus) b.buf.assign(2 * MAX_BLOCK, 0.0f);
  for (const BusLayout& l : standard_layout()) {
    add_bus(QString::fromLatin1(l.name), QString::fromLatin1(l.send));
    if (l.reverb) {
      const int i = _bus_index(QString::fromLatin1(l.name));
      // The reverb is wired straight into the audio side, without a command. That works only
      // because nothing can render before the constructor has returned.
      _buses[static_cast<size_t>(i)].reverb = true;
      _reverbs.push_back(std::make_unique<Reverb>());
      _abus[static_cast<size_t>(i)].reverb = _reverbs.back().get();
    }
  }
  pump();
}

// A reader sits in one place at a time: in a waiting command, in a voice, or in a notice on its
// way back. Sweeping both rings, both overflow lists and the voices therefore frees each reader
// once.
AudioMixer::~AudioMixer() {
  // No backend renders any more: the readers still out are ours to free.
  Command c;
  while (_commands.pop(c)) delete c.reader;
  for (const Command& b : _backlog) delete b.reader;
  Notice n;
  while (_notices.pop(n)) delete n.reader;
  for (const Notice& u : _unsent) delete u.reader;
  for (AudioVoice& v : _avoice) delete v.reader;
}

// Buses are only ever appended, so an index stays valid and means the same bus on both sides.
int AudioMixer::_bus_index(const QString& name) const {
  for (size_t i = 0; i < _buses.size(); ++i)
    if (_buses[i].name == name) return static_cast<int>(i);
  return -1;
}

bool AudioMixer::add_bus(const QString& name, const QString& send, bool muted) {
  if (name.isEmpty() || has_bus(name) || static_cast<int>(_buses.size()) >= MAX_BUSES) return false;
  // The first bus becomes the root whatever its send says. Each later one needs an existing
  // parent, so a parent's index is always smaller than its child's; the summing loop in
  // _mix_block() relies on this.
  const int parent = _buses.empty() ? -1 : _bus_index(send);
  if (!_buses.empty() && parent < 0) return false;
  MainBus b;
  b.name = name;
  b.parent = parent;
  b.mute = muted;
  _buses.push_back(b);
  Command c;
  c.kind = Command::BUS_ADD;
  c.slot = static_cast<int>(_buses.size()) - 1;
  c.bus = parent;
  c.value = muted ? 0.0f : 1.0f;
  _send(c);
  return true;
}

QStringList AudioMixer::bus_names() const {
  QStringList out;
  for (const MainBus& b : _buses) out << b.name;
  return out;
}

QString AudioMixer::bus_send(const QString& name) const {
  const int i = _bus_index(name);
  if (i < 0 || _buses[static_cast<size_t>(i)].parent < 0) return {};
  return _buses[static_cast<size_t>(_buses[static_cast<size_t>(i)].parent)].name;
}

// Mute and volume reach the audio side as one gain. The volume itself is kept here, so unmuting
// brings back the last level set, even one set during the mute.
void AudioMixer::_send_bus_gain(int index) {
  const MainBus& b = _buses[static_cast<size_t>(index)];
  Command c;
  c.kind = Command::BUS_GAIN;
  c.slot = index;
  c.value = b.mute ? 0.0f : static_cast<float>(db_to_linear(b.db));
  _send(c);
}

void AudioMixer::set_bus_volume_db(const QString& name, double db) {
  const int i = _bus_index(name);
  if (i < 0) return;
  _buses[static_cast<size_t>(i)].db = std::max(db, FLOOR_DB);
  _send_bus_gain(i);
}
double AudioMixer::bus_volume_db(const QString& name) const {
  const int i = _bus_index(name);
  return i < 0 ? 0.0 : _buses[static_cast<size_t>(i)].db;
}
void AudioMixer::set_bus_mute(const QString& name, bool mute) {
  const int i = _bus_index(name);
  if (i < 0) return;
  _buses[static_cast<size_t>(i)].mute = mute;
  _send_bus_gain(i);
}
bool AudioMixer::is_bus_mute(const QString& name) const {
  const int i = _bus_index(name);
  return i >= 0 && _buses[static_cast<size_t>(i)].mute;
}
bool AudioMixer::bus_has_reverb(const QString& name) const {
  const int i = _bus_index(name);
  return i >= 0 && _buses[static_cast<size_t>(i)].reverb;
}
void AudioMixer::set_reverb_wet(const QString& name, double wet) {
  const int i = _bus_index(name);
  if (i < 0 || !_buses[static_cast<size_t>(i)].reverb) return;
  _buses[static_cast<size_t>(i)].wet = std::clamp(wet, 0.0, 1.0);
  Command c;
  c.kind = Command::WET;
  c.slot = i;
  c.value = static_cast<float>(_buses[static_cast<size_t>(i)].wet);
  _send(c);
}
double AudioMixer::reverb_wet(const QString& name) const {
  const int i = _bus_index(name);
  return i < 0 ? 0.0 : _buses[static_cast<size_t>(i)].wet;
}

int AudioMixer::_slot_of(uint64_t handle) const {
  // Free slots carry handle 0, so without this test a lookup of 0 would find one of them.
  if (handle == 0) return -1;
  for (size_t i = 0; i < _slots.size(); ++i)
    if (_slots[i].handle == handle) return static_cast<int>(i);
  return -1;
}

uint64_t AudioMixer::play(const SoundRef& sound, const QString& bus, double rate, double gain) {
  const int b = _bus_index(bus);
  // The negated comparison refuses NaN along with zero and negative rates.
  if (!sound || b < 0 || !(rate > 0.0)) return 0;
  // A full mixer turns the sound away before a reader is opened for it.
  if (std::none_of(_slots.begin(), _slots.end(), [](const MainSlot& s) { return s.handle == 0; })) return 0;
  std::unique_ptr<SoundReader> reader = sound->open();
  if (!reader) return 0;
  // The sound's own rate folds into the playback rate: the mixer runs at one rate.
  return _start(std::move(reader), b, bus, static_cast<double>(sound->sample_rate()) / SAMPLE_RATE, rate, gain);
}

namespace {

// Never short: a stream that runs dry plays silence instead of ending the voice.
class StreamReader final : public SoundReader {
 public:
  explicit StreamReader(std::shared_ptr<AudioStream> stream) : _stream(std::move(stream)) {}
  int read(float* out, int frames) override {
    const int got = _stream->pop(out, frames);
    std::fill(out + 2 * got, out + 2 * frames, 0.0f);
    // Claiming the full count keeps _frame() from marking the end, so such a voice lasts until it
    // is stopped.
    return frames;
  }

 private:
  std::shared_ptr<AudioStream> _stream;
};

}  // namespace

uint64_t AudioMixer::play_stream(std::shared_ptr<AudioStream> stream, const QString& bus, double gain) {
  const int b = _bus_index(bus);
  if (!stream || b < 0) return 0;
  if (std::none_of(_slots.begin(), _slots.end(), [](const MainSlot& s) { return s.handle == 0; })) return 0;
  const double factor = static_cast<double>(stream->sample_rate()) / SAMPLE_RATE;
  return _start(std::make_unique<StreamReader>(std::move(stream)), b, bus, factor, 1.0, gain);
}

uint64_t AudioMixer::_start(std::unique_ptr<SoundReader> reader, int bus, const QString& bus_name, double rate_factor,
                            double rate, double gain) {
  int slot = -1;
  // A slot becomes free when pump() handles the notice of its last voice, not when stop() is
  // called. Stopping one sound and starting another straight away therefore takes two slots for a
  // while.
  for (size_t i = 0; i < _slots.size() && slot < 0; ++i)
    if (_slots[i].handle == 0) slot = static_cast<int>(i);
  if (slot < 0) return 0;
  MainSlot& s = _slots[static_cast<size_t>(slot)];
  s.handle = _next_handle++;
  s.playing = true;
  s.bus = bus_name;
  s.rate_factor = rate_factor;
  // The number of source frames to advance per output frame: a sound at half the mixer's sample
  // rate, played at rate 1.5, advances by 0.75.
  s.rate = rate * s.rate_factor;
  Command c;
  c.kind = Command::PLAY;
  c.slot = slot;
  c.bus = bus;
  c.handle = s.handle;
  // From here the command owns the reader, which comes back in a notice and is deleted on the main
  // side.
  c.reader = reader.release();
  c.rate = s.rate;
  c.value = static_cast<float>(std::max(gain, 0.0));
  _send(c);
  return s.handle;
}

bool AudioMixer::add_capture(const QString& bus, std::shared_ptr<AudioStream> stream) {
  const int b = _bus_index(bus);
  if (b < 0 || !stream) return false;
  for (size_t i = 0; i < _captures.size(); ++i) {
    if (_captures[i].bus >= 0) continue;
    // The shared reference stays on the main side and keeps the stream alive; the audio side gets
    // only the raw pointer.
    _captures[i] = {b, stream};
    Command c;
    c.kind = Command::CAPTURE;
    c.slot = static_cast<int>(i);
    c.bus = b;
    c.stream = stream.get();
    _send(c);
    return true;
  }
  return false;
}

void AudioMixer::remove_captures(const QString& bus) {
  const int b = _bus_index(bus);
  if (b < 0) return;
  for (size_t i = 0; i < _captures.size(); ++i) {
    if (_captures[i].bus != b) continue;
    Command c;
    c.kind = Command::CAPTURE;
    c.slot = static_cast<int>(i);
    // Bus -1 matches no bus in the mixing loop, which ends the capture.
    c.bus = -1;
    _send(c);
    // The audio side may still be writing into the stream, so the reference is parked with the
    // current render count instead of being dropped here.
    _retired.emplace_back(_renders.load(std::memory_order_acquire), std::move(_captures[i].stream));
    _captures[i] = MainCapture{};
  }
}

int AudioMixer::capture_count(const QString& bus) const {
  const int b = _bus_index(bus);
  return b < 0 ? 0 : static_cast<int>(std::count_if(_captures.begin(), _captures.end(), [b](const MainCapture& c) {
    return c.bus == b;
  }));
}

void AudioMixer::stop(uint64_t handle) {
  const int slot = _slot_of(handle);
  if (slot < 0 || !_slots[static_cast<size_t>(slot)].playing) return;
  // is_playing() turns false at once and a second stop() does nothing, but the handle keeps its
  // slot until the notice arrives.
  _slots[static_cast<size_t>(slot)].playing = false;
  Command c;
  c.kind = Command::STOP;
  c.slot = slot;
  c.handle = handle;
  _send(c);
}

void AudioMixer::set_voice_gain(uint64_t handle, double gain) {
  const int slot = _slot_of(handle);
  if (slot < 0) return;
  Command c;
  c.kind = Command::VOICE_GAIN;
  c.slot = slot;
  c.handle = handle;
  c.value = static_cast<float>(std::max(gain, 0.0));
  _send(c);
}

void AudioMixer::set_voice_rate(uint64_t handle, double rate) {
  const int slot = _slot_of(handle);
  if (slot < 0 || !(rate > 0.0)) return;
  MainSlot& s = _slots[static_cast<size_t>(slot)];
  Command c;
  c.kind = Command::VOICE_RATE;
  c.slot = slot;
  c.handle = handle;
  // The caller's rate is relative to the sound's natural speed, so the sample-rate factor has to
  // be multiplied in again.
  s.rate = rate * s.rate_factor;
  c.rate = s.rate;
  _send(c);
}

bool AudioMixer::is_playing(uint64_t handle) const {
  const int slot = _slot_of(handle);
  return slot >= 0 && _slots[static_cast<size_t>(slot)].playing;
}

int AudioMixer::playing_count() const {
  return static_cast<int>(std::count_if(_slots.begin(), _slots.end(), [](const MainSlot& s) { return s.playing; }));
}

void AudioMixer::_send(const Command& c) {
  _flush_backlog();
  // Once something is waiting, new commands queue behind it. Otherwise a STOP could overtake its
  // own PLAY, find nothing to stop, and leave the sound running.
  if (!_backlog.empty() || !_commands.push(c)) _backlog.push_back(c);
}

void AudioMixer::_flush_backlog() {
  while (!_backlog.empty() && _commands.push(_backlog.front())) _backlog.pop_front();
}

void AudioMixer::pump() {
  _flush_backlog();
  // A render that began before a removal may still be writing into the
  // stream; two finished renders later none can be.
  if (_backlog.empty()) {
    const uint64_t done = _renders.load(std::memory_order_acquire);
    std::erase_if(_retired, [done](const auto& r) { return done >= r.first + 2; });
  }
  Notice n;
  std::vector<uint64_t> ended;
  while (_notices.pop(n)) {
    // Readers are deleted here, on the main side, so that render() does not spend time freeing
    // them.
    delete n.reader;
    MainSlot& s = _slots[static_cast<size_t>(n.slot)];
    if (s.handle == n.handle) s = MainSlot{};
    ended.push_back(n.handle);
  }
  // Signals go out only after the ring is drained and the slots are cleared, so a handler that
  // starts a new sound finds them free. Stopped voices are reported here as well as those that ran
  // out.
  for (uint64_t h : ended) emit voice_ended(h);
}

// ---- audio side ----

void AudioMixer::_apply(const Command& c) {
  switch (c.kind) {
    case Command::PLAY: {
      AudioVoice& v = _avoice[static_cast<size_t>(c.slot)];
      if (v.active) {  // cannot happen while slots are freed only by notices; keep the old reader safe anyway
        _unsent.push_back({c.slot, v.handle, v.reader});
        v.reader = nullptr;
      }
      v.active = true;
      v.handle = c.handle;
      v.bus = c.bus;
      v.reader = c.reader;
      v.rate = c.rate;
      v.pos = 0.0;
      v.gain = v.target = c.value;  // a new sound starts at its level: no fade on its attack
      v.ramp = 0;
      // An empty window makes _frame() read from the new reader before it returns anything.
      v.win_len = 0;
      v.eof = false;
      break;
    }
    case Command::STOP: {
      AudioVoice& v = _avoice[static_cast<size_t>(c.slot)];
      // If the voice ran out before the STOP arrived, its reader has already been handed back, and
      // the command must not return it twice.
      if (v.active && v.handle == c.handle) {
        v.active = false;
        _unsent.push_back({c.slot, v.handle, v.reader});
        v.reader = nullptr;
      }
      break;
    }
    case Command::VOICE_GAIN: {
      AudioVoice& v = _avoice[static_cast<size_t>(c.slot)];
      if (v.active && v.handle == c.handle) {
        v.target = c.value;
        v.ramp = RAMP_FRAMES;
        // The ramp starts from the gain reached so far, even in the middle of an earlier ramp, so
        // there is no jump. From 1.0 to 0.25, each frame moves by -0.75 / RAMP_FRAMES.
        v.step = (v.target - v.gain) / RAMP_FRAMES;
      }
      break;
    }
    case Command::VOICE_RATE: {
      AudioVoice& v = _avoice[static_cast<size_t>(c.slot)];
      if (v.active && v.handle == c.handle) v.rate = c.rate;
      break;
    }
    case Command::BUS_GAIN: {
      AudioBus& b = _abus[static_cast<size_t>(c.slot)];
      b.target = c.value;
      b.ramp = RAMP_FRAMES;
      b.step = (b.target - b.gain) / RAMP_FRAMES;
      break;
    }
    case Command::BUS_ADD: {
      AudioBus& b = _abus[static_cast<size_t>(c.slot)];
      b.active = true;
      b.parent = c.bus;
      b.gain = b.target = c.value;
      b.ramp = 0;
      break;
    }
    case Command::WET:
      _abus[static_cast<size_t>(c.slot)].wet = c.value;
      break;
    case Command::CAPTURE:
      _acapture[static_cast<size_t>(c.slot)] = c.stream;
      _acapture_bus[static_cast<size_t>(c.slot)] = c.bus;
      break;
  }
}

// Fetches frame i, counted from the start of the window, and returns false when the source ends
// before it. A slide moves v.pos too: with 4 frames loaded, v.pos at 3.25 and i at 4, frame 3
// becomes frame 0, v.pos becomes 0.25 and i becomes 1. Indexes the caller worked out earlier are
// then stale.
bool AudioMixer::_frame(AudioVoice& v, int64_t i, float& l, float& r) {
  // The window slides forward keeping its last frame, so frame i and i + 1 are always at hand.
  while (i >= v.win_len) {
    if (v.eof) return false;
    int keep = 0;
    if (v.win_len > 0) {
      v.win[0] = v.win[static_cast<size_t>(2 * (v.win_len - 1))];
      v.win[1] = v.win[static_cast<size_t>(2 * (v.win_len - 1) + 1)];
      keep = 1;
      i -= v.win_len - 1;
      v.pos -= v.win_len - 1;
    }
    const int got = v.reader->read(v.win.data() + 2 * keep, WINDOW - keep);
    // A short read is taken as the end of the sound, so a reader has to fill the whole request for
    // as long as it has frames left.
    if (got < WINDOW - keep) v.eof = true;
    v.win_len = keep + got;
    if (got == 0 && i >= v.win_len) return false;
  }
  l = v.win[static_cast<size_t>(2 * i)];
  r = v.win[static_cast<size_t>(2 * i + 1)];
  return true;
}

void AudioMixer::_mix_block(float* out, int frames) {
  // frames must not exceed MAX_BLOCK, the length the bus buffers were made for; render() splits
  // larger requests.
  const size_t n = static_cast<size_t>(2 * frames);
  for (AudioBus& b : _abus)
    if (b.active) std::fill(b.buf.begin(), b.buf.begin() + static_cast<ptrdiff_t>(n), 0.0f);

  for (size_t s = 0; s < _avoice.size(); ++s) {
    AudioVoice& v = _avoice[s];
    if (!v.active) continue;
    float* dst = _abus[static_cast<size_t>(v.bus)].buf.data();
    for (int f = 0; f < frames; ++f) {
      float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;
      if (!_frame(v, static_cast<int64_t>(std::floor(v.pos)), l0, r0)) {
        v.active = false;
        break;
      }
      // Reading the next frame may slide the window (keeping this one): index again after.
      if (!_frame(v, static_cast<int64_t>(std::floor(v.pos)) + 1, l1, r1)) {
        // The last frame has no successor, so it is held for the interpolation.
        l1 = l0;
        r1 = r0;
      }
      const auto k = static_cast<int64_t>(std::floor(v.pos));
      l0 = v.win[static_cast<size_t>(2 * k)];
      r0 = v.win[static_cast<size_t>(2 * k + 1)];
      // The fraction for linear interpolation: at position 10.25, between samples 0.2 and 0.6, the
      // result is 0.2 + 0.4 * 0.25 = 0.3.
      const auto t = static_cast<float>(v.pos - static_cast<double>(k));
      if (v.ramp > 0) {
        v.gain += v.step;
        if (--v.ramp == 0) v.gain = v.target;
      }
      dst[2 * f] += (l0 + (l1 - l0) * t) * v.gain;
      dst[2 * f + 1] += (r0 + (r1 - r0) * t) * v.gain;
      v.pos += v.rate;
    }
    if (!v.active) {
      // The main side still counts this slot as taken, and the voice as playing, until pump()
      // reads the notice.
      _unsent.push_back({static_cast<int>(s), v.handle, v.reader});
      v.reader = nullptr;
    }
  }

  // Children come after their parents: summing from the end reaches the master last.
  for (int b = MAX_BUSES - 1; b >= 0; --b) {
    AudioBus& bus = _abus[static_cast<size_t>(b)];
    if (!bus.active) continue;
    float* buf = bus.buf.data();
    if (bus.reverb && bus.wet > 0.0f) bus.reverb->process(buf, frames, bus.wet);
    // A capture gets the bus after its reverb but before its own gain, so muting or lowering that
    // bus does not change what is captured.
    for (size_t k = 0; k < _acapture.size(); ++k)
      if (_acapture[k] && _acapture_bus[k] == b) _acapture[k]->push(buf, frames);
    float* dst = bus.parent >= 0 ? _abus[static_cast<size_t>(bus.parent)].buf.data() : out;
    // A settled silent bus adds nothing and is skipped, but the root must still write zeros, since
    // nothing else fills the output. A running ramp keeps the bus in the loop even when its gain
    // is 0 at the start.
    if (bus.ramp == 0 && bus.gain == 0.0f) {
      if (bus.parent < 0) std::fill(out, out + n, 0.0f);
      continue;
    }
    for (int f = 0; f < frames; ++f) {
      if (bus.ramp > 0) {
        bus.gain += bus.step;
        // Landing on the target removes the rounding left by the steps; a fade to zero must end at
        // exactly 0 for the silent path above to be taken.
        if (--bus.ramp == 0) bus.gain = bus.target;
      }
      if (bus.parent >= 0) {
        dst[2 * f] += buf[2 * f] * bus.gain;
        dst[2 * f + 1] += buf[2 * f + 1] * bus.gain;
      } else {
        // The root assigns where the others add, so the caller's buffer need not be cleared
        // beforehand.
        dst[2 * f] = buf[2 * f] * bus.gain;
        dst[2 * f + 1] = buf[2 * f + 1] * bus.gain;
      }
    }
  }
}

void AudioMixer::render(float* out, int frames) {
  // Keeps two renders apart. The main side posts its commands without taking this lock, so it does
  // not wait for a render to finish.
  std::lock_guard<std::mutex> lock(_render_lock);
  Command c;
  while (_commands.pop(c)) _apply(c);
  while (frames > 0) {
    // A request of 2.5 * MAX_BLOCK frames is mixed in three passes. Commands were applied before
    // the first, so one that arrives meanwhile waits for the next render() call.
    const int n = std::min(frames, MAX_BLOCK);
    _mix_block(out, n);
    out += 2 * n;
    frames -= n;
  }
  // Voice ends go back to the main loop; a full ring keeps them for the next pass.
  size_t sent = 0;
  while (sent < _unsent.size() && _notices.push(_unsent[sent])) ++sent;
  _unsent.erase(_unsent.begin(), _unsent.begin() + static_cast<ptrdiff_t>(sent));
  // Raised after the mixing, so it counts finished renders; remove_captures() and pump() use it to
  // judge the age of a removed stream.
  _renders.fetch_add(1, std::memory_order_release);
}

}  // namespace zbk

#pragma once
// The client's own mixer: named buses in a tree (effect buses into "SFX",
// "SFX", "Voice", "Music" and "Ambience" into "Master"), each with a level in
// decibels and a mute, and voices that play a sound on a bus at a gain and a
// playback rate. Gains move over a few milliseconds, so ducking and mutes make
// no clicks; "Pieces" carries a reverb whose wet level the owner sets.
//
// Two sides. The main loop calls the control methods, which only queue
// commands; render() runs wherever the backend pulls samples and takes no lock
// the main loop holds, allocates nothing and frees nothing. Voice ends come
// back through pump() on the main loop as voice_ended(). A backend (device,
// null or offline, audio_backend.h) decides who calls render() and when.
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "services/audio_sound.h"
#include "services/audio_stream.h"

namespace zbk {

class AudioMixer : public QObject {
  Q_OBJECT

 public:
  static constexpr int SAMPLE_RATE = 44100;
  static constexpr int MAX_BLOCK = 1024;  // frames mixed in one pass; render() loops over longer requests
  static constexpr int MAX_BUSES = 16;
  static constexpr int MAX_VOICES = 64;
  static constexpr int RAMP_FRAMES = 256;  // about 6 ms for every gain change
  static constexpr double FLOOR_DB = -80.0;

  struct BusLayout {
    const char* name;
    const char* send;  // "" for the master
    bool reverb;
  };
  // The project's bus layout, parents before children.
  static const std::vector<BusLayout>& standard_layout();

  explicit AudioMixer(QObject* parent = nullptr);
  ~AudioMixer() override;

  // Buses. Unknown names are ignored by every setter and read as defaults.
  // add_bus sends into an existing bus; false for a known name or a full table.
  bool add_bus(const QString& name, const QString& send = QStringLiteral("Master"), bool muted = false);
  bool has_bus(const QString& name) const { return _bus_index(name) >= 0; }
  QStringList bus_names() const;
  QString bus_send(const QString& name) const;
  void set_bus_volume_db(const QString& name, double db);
  double bus_volume_db(const QString& name) const;
  void set_bus_mute(const QString& name, bool mute);
  bool is_bus_mute(const QString& name) const;
  // Whether the bus's first effect is the reverb, and its wet level (0..1).
  bool bus_has_reverb(const QString& name) const;
  void set_reverb_wet(const QString& name, double wet);
  double reverb_wet(const QString& name) const;

  // Voices. play() answers a handle (0 when the sound cannot be opened or
  // every voice slot is taken); the voice ends by itself at the sound's end
  // or by stop(), and either way voice_ended(handle) follows from pump().
  uint64_t play(const SoundRef& sound, const QString& bus, double rate = 1.0, double gain = 1.0);
  // A voice that plays whatever is pushed into `stream`, at the stream's own
  // rate, and silence while it runs dry; it ends only by stop().
  uint64_t play_stream(std::shared_ptr<AudioStream> stream, const QString& bus, double gain = 1.0);
  void stop(uint64_t handle);
  void set_voice_gain(uint64_t handle, double gain);
  void set_voice_rate(uint64_t handle, double rate);
  // As the main loop sees it: started and neither stopped nor reported ended.
  bool is_playing(uint64_t handle) const;
  int playing_count() const;

  // Captures: every block that reaches the bus (before its own level and
  // mute, so a muted bus is heard only by its captures) is copied into
  // `stream`; frames that do not fit are dropped. False for an unknown bus
  // or a full table.
  static constexpr int MAX_CAPTURES = 4;
  bool add_capture(const QString& bus, std::shared_ptr<AudioStream> stream);
  void remove_captures(const QString& bus);
  int capture_count(const QString& bus) const;

  // Audio side: mixes `frames` stereo frames into `out` (interleaved floats).
  void render(float* out, int frames);
  // Main loop: hands queued commands over, delivers voice ends, frees readers.
  void pump();

  static double db_to_linear(double db);
  static double linear_to_db(double linear);  // with the -80 dB floor

 signals:
  void voice_ended(quint64 handle);

 private:
  struct Command {
    enum Kind : uint8_t { PLAY, STOP, VOICE_GAIN, VOICE_RATE, BUS_GAIN, BUS_ADD, WET, CAPTURE };
    Kind kind = PLAY;
    int slot = 0;  // voice slot, or bus index
    int bus = 0;   // bus of a play, parent of an added bus
    uint64_t handle = 0;
    SoundReader* reader = nullptr;
    float value = 0.0f;  // gain or wet
    double rate = 1.0;
    AudioStream* stream = nullptr;  // CAPTURE: the slot's stream, null to clear it
  };
  struct Notice {
    int slot = 0;
    uint64_t handle = 0;
    SoundReader* reader = nullptr;
  };
  // Single producer, single consumer; fixed capacity, no allocation after start.
  template <class T, int N>
  struct Ring {
    std::array<T, N> items;
    std::atomic<uint32_t> head{0}, tail{0};
    bool push(const T& v) {
      const uint32_t t = tail.load(std::memory_order_relaxed);
      if (t - head.load(std::memory_order_acquire) >= N) return false;
      items[t % N] = v;
      tail.store(t + 1, std::memory_order_release);
      return true;
    }
    bool pop(T& v) {
      const uint32_t h = head.load(std::memory_order_relaxed);
      if (h == tail.load(std::memory_order_acquire)) return false;
      v = items[h % N];
      head.store(h + 1, std::memory_order_release);
      return true;
    }
  };

  struct Reverb;
  struct AudioBus {
    int parent = -1;
    bool active = false;
    float gain = 1.0f, target = 1.0f, step = 0.0f;
    int ramp = 0;
    float wet = 0.0f;
    Reverb* reverb = nullptr;
    std::vector<float> buf;  // 2 × MAX_BLOCK
  };
  static constexpr int WINDOW = 512;  // source frames a voice holds for interpolation
  struct AudioVoice {
    bool active = false;
    uint64_t handle = 0;
    int bus = 0;
    SoundReader* reader = nullptr;
    double rate = 1.0;
    double pos = 0.0;  // source frame, relative to the window start
    float gain = 1.0f, target = 1.0f, step = 0.0f;
    int ramp = 0;
    int win_len = 0;
    bool eof = false;
    std::array<float, 2 * WINDOW> win{};
  };
  struct MainBus {
    QString name;
    int parent = -1;
    double db = 0.0;
    bool mute = false;
    bool reverb = false;
    double wet = 0.0;
  };
  struct MainSlot {
    uint64_t handle = 0;  // 0: free
    bool playing = false;
    double rate = 1.0;
    double rate_factor = 1.0;  // the sound's sample rate over the mixer's
    QString bus;
  };

  int _bus_index(const QString& name) const;
  int _slot_of(uint64_t handle) const;
  uint64_t _start(std::unique_ptr<SoundReader> reader, int bus, const QString& bus_name, double rate_factor,
                  double rate, double gain);
  void _send(const Command& c);
  void _send_bus_gain(int index);
  void _flush_backlog();
  void _apply(const Command& c);
  void _mix_block(float* out, int frames);
  bool _frame(AudioVoice& v, int64_t i, float& l, float& r);

  // main loop
  std::vector<MainBus> _buses;
  std::array<MainSlot, MAX_VOICES> _slots{};
  uint64_t _next_handle = 1;
  std::deque<Command> _backlog;  // commands the full ring could not take yet
  struct MainCapture {
    int bus = -1;  // -1: free
    std::shared_ptr<AudioStream> stream;
  };
  std::array<MainCapture, MAX_CAPTURES> _captures{};
  // Removed capture streams stay alive until every render that may still hold them has finished.
  std::vector<std::pair<uint64_t, std::shared_ptr<AudioStream>>> _retired;
  std::atomic<uint64_t> _renders{0};
  std::array<AudioStream*, MAX_CAPTURES> _acapture{};
  std::array<int, MAX_CAPTURES> _acapture_bus{};
  // audio side
  std::array<AudioBus, MAX_BUSES> _abus{};
  std::array<AudioVoice, MAX_VOICES> _avoice{};
  std::vector<std::unique_ptr<Reverb>> _reverbs;
  std::mutex _render_lock;  // one renderer at a time when a backend changes hands
  Ring<Command, 1024> _commands;
  Ring<Notice, 1024> _notices;
  std::vector<Notice> _unsent;  // ends the full notice ring could not take (reserved, never grows past the slots)
};

}  // namespace zbk

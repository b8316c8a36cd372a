// zbk_sound: plays named effects, feedback events, piece steps and announcer
// lines through the real sound pool, mixer, feedback service and announcer on
// the offline backend, and writes what the master bus gave as a wave file.
// The frame loop, the services' clock and the samples move on together, so
// delays, ducks and voice ends fall where they would in real time. Vibration
// goes to a recording motor and is printed.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/clock.h"
#include "core/haptic_system.h"
#include "core/vibrator.h"
#include "runtime/scheduler.h"
#include "services/announcer.h"
#include "services/audio_backend.h"
#include "services/audio_manager.h"
#include "services/audio_mixer.h"
#include "services/audio_sound.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"

using namespace zbk;

namespace {

constexpr const char* HELP =
    "Usage: zbk_sound --out=FILE.wav [options]\n"
    "Renders effect sounds, feedback events and announcer lines into a 16-bit stereo 44.1 kHz wave file.\n"
    "\n"
    "  --out=FILE.wav            where the rendered sound goes (required)\n"
    "  --play=NAME[:PITCH[:START]]\n"
    "                            plays the effect NAME at PITCH (1.0) from START seconds (0); repeatable\n"
    "  --event=NAME[:START]      fires the feedback event NAME at START seconds (0); repeatable\n"
    "  --steps=N                 the N hops of one move, one every 0.16 s from the start\n"
    "  --haptic=LEVEL[:PROFILE]  vibrates a level shaped by a haptic profile at the start; repeatable\n"
    "  --announce=EVENT[:START]  an ordinary announcer request at START seconds (0); repeatable\n"
    "  --seconds=S               length of the rendering; without it, until every voice has ended\n"
    "  --set=KEY=VALUE           a setting before playing, e.g. sfx=false or master_volume=0.5; repeatable\n"
    "  --help                    this text\n"
    "\n"
    "Prints one line per play: play NAME bus=<bus> voice=<index|none>; per event: event NAME;\n"
    "per hop: step I index=<k> pitch=<p> volume=<v>; per pulse: vibrate at=<ms> ms=<d> amp=<a>;\n"
    "per announcer line that starts: announcer EVENT line=<n>\n";

struct Play {
  QString name;
  double pitch = 1.0;
  double start = 0.0;
};

// Something to do at a moment of the rendering.
struct Action {
  // Seconds from the start of the rendering, not from the action before.
  double start = 0.0;
  std::function<void()> run;
};

// NAME[:START] with START in 0..600 seconds.
bool name_and_start(const QString& text, QString* name, double* start) {
  // "x:2.5" gives x at 2.5, and "x" or "x:" gives x at 0. "x:1:2" and ":1" are refused. Both
  // results are written even when the answer is false, so callers must test it first.
  const QStringList parts = text.split(QLatin1Char(':'));
  *name = parts.value(0);
  *start = 0.0;
  bool ok = true;
  if (parts.size() > 1 && !parts[1].isEmpty()) *start = parts[1].toDouble(&ok);
  return ok && parts.size() <= 2 && !name->isEmpty() && *start >= 0.0 && *start <= 600.0;
}

// Returns the exit code for bad options, so main can report and leave in one statement.
int usage_error(const QString& why) {
  std::fprintf(stderr, "zbk_sound: %s\n%s", qPrintable(why), HELP);
  return 2;
}

// "false", "0.5", "\"text\"" read as JSON; anything else is a plain string.
QJsonValue setting_value(const QString& text) {
  // The brackets make a bare value a whole JSON document. "0.5" becomes [0.5] and gives a number,
  // while "abc" doesn't parse and "1,2" gives two elements, so both stay plain text.
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + "]");
  if (doc.isArray() && doc.array().size() == 1) return doc.array().at(0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString out_path;
  // Negative means that no length was given, and the loop then ends by itself.
  double seconds = -1.0;
  std::vector<Play> plays;
  std::vector<std::pair<QString, double>> events;
  std::vector<std::pair<QString, double>> announces;
  std::vector<std::pair<QString, QString>> haptics;
  int steps = 0;
  std::vector<std::pair<QString, QJsonValue>> sets;
  for (const QString& a : app.arguments().mid(1)) {
    if (a == QLatin1String("--help")) {
      std::fputs(HELP, stdout);
      return 0;
    }
    if (a.startsWith(QLatin1String("--out="))) {
      out_path = a.mid(6);
    } else if (a.startsWith(QLatin1String("--seconds="))) {
      bool ok = false;
      seconds = a.mid(10).toDouble(&ok);
      if (!ok || seconds < 0.0 || seconds > 600.0) return usage_error("bad --seconds: " + a.mid(10));
    } else if (a.startsWith(QLatin1String("--play="))) {
      const QStringList parts = a.mid(7).split(QLatin1Char(':'));
      Play p;
      p.name = parts.value(0);
      bool ok = true;
      // An empty part keeps its default, so "x::2" plays at pitch 1.0 from second 2. The next
      // conversion runs only while ok holds, as it would otherwise overwrite a failure in the
      // pitch.
      if (parts.size() > 1 && !parts[1].isEmpty()) p.pitch = parts[1].toDouble(&ok);
      if (ok && parts.size() > 2 && !parts[2].isEmpty()) p.start = parts[2].toDouble(&ok);
      if (!ok || parts.size() > 3 || p.name.isEmpty() || p.start < 0.0 || p.start > 600.0)
        return usage_error("bad --play: " + a.mid(7));
      plays.push_back(p);
    } else if (a.startsWith(QLatin1String("--event="))) {
      QString name;
      double start = 0.0;
      if (!name_and_start(a.mid(8), &name, &start)) return usage_error("bad --event: " + a.mid(8));
      events.emplace_back(name, start);
    } else if (a.startsWith(QLatin1String("--announce="))) {
      QString name;
      double start = 0.0;
      if (!name_and_start(a.mid(11), &name, &start)) return usage_error("bad --announce: " + a.mid(11));
      announces.emplace_back(name, start);
    } else if (a.startsWith(QLatin1String("--steps="))) {
      bool ok = false;
      steps = a.mid(8).toInt(&ok);
      if (!ok || steps < 1 || steps > 100) return usage_error("bad --steps: " + a.mid(8));
    } else if (a.startsWith(QLatin1String("--haptic="))) {
      const QStringList parts = a.mid(9).split(QLatin1Char(':'));
      if (parts.value(0).isEmpty() || parts.size() > 2) return usage_error("bad --haptic: " + a.mid(9));
      haptics.emplace_back(parts.value(0), parts.value(1));
    } else if (a.startsWith(QLatin1String("--set="))) {
      const QString kv = a.mid(6);
      // Split at the first equals sign, so the value may contain more of them. A missing sign
      // gives -1 and an empty key 0, both refused.
      const qsizetype eq = kv.indexOf(QLatin1Char('='));
      if (eq <= 0) return usage_error("bad --set: " + kv);
      sets.emplace_back(kv.left(eq), setting_value(kv.mid(eq + 1)));
    } else {
      return usage_error("unknown option " + a);
    }
  }
  if (out_path.isEmpty()) return usage_error("--out=FILE.wav is required");

  // Settings and config live in a folder deleted at exit, so a run starts without the user's own
  // settings and leaves them unchanged. The folder, clock and scheduler are declared before the
  // services that use them, and so are destroyed after them.
  QTemporaryDir data;
  ManualClock clock;
  rt::Scheduler scheduler;
  SettingsOptions so;
  so.folder = data.path();
  so.clock = &clock;
  Settings settings(so);
  GameConfigOptions co;
  co.folder = data.path();
  co.clock = &clock;
  GameConfig config(co);
  // Set before the audio manager and the feedback service are built, so both find the values in
  // place from the start.
  for (const auto& [key, value] : sets) settings.set_value(key, value);

  AudioManagerOptions ao;
  ao.settings = &settings;
  ao.config = &config;
  ao.scheduler = &scheduler;
  ao.clock = &clock;
  ao.output = AudioOutput::OFFLINE;
  AudioManager audio(ao);
  // This backend gives sound only when render is called, which lets the loop below set the pace.
  OfflineAudioBackend* offline = audio.offline();

  const int64_t start_ms = clock.monotonic_ms();
  QTextStream print(stdout);
  // Vibration is printed, never felt: a recording motor, switched on.
  RecordingVibrator motor;
  GameFeel::install_haptics(&motor, &settings, &config);
  // The motor's list only grows. This index marks how far it has been printed, so print_pulses can
  // be called at any point without repeating a pulse.
  size_t printed_pulses = 0;
  const auto print_pulses = [&] {
    for (; printed_pulses < motor.pulses.size(); ++printed_pulses) {
      const RecordingVibrator::Pulse& p = motor.pulses[printed_pulses];
      // p.at_ms counts from the moment of the request: a pulse 40 ms ahead, asked for at 320 ms,
      // prints 360. It must therefore be printed before the clock moves on.
      print << "vibrate at=" << (clock.monotonic_ms() - start_ms + p.at_ms) << " ms=" << p.ms
            << " amp=" << QString::number(p.amplitude, 'g', 4) << "\n";
    }
    print.flush();
  };

  GameFeelOptions fo;
  fo.settings = &settings;
  fo.config = &config;
  fo.audio = &audio;
  fo.scheduler = &scheduler;
  fo.clock = &clock;
  fo.sound_override = [](const QString&) { return QString(); };
  GameFeel feel(fo);
  QObject::connect(feel.announcer(), &Announcer::line_started, [&print](const QString& ev, int line) {
    print << "announcer " << ev << " line=" << line << "\n";
    print.flush();
  });

  std::vector<Action> actions;
  for (const Play& p : plays) {
    // p is captured by value, as the action runs later, when the loop variable is gone.
    actions.push_back({p.start, [&audio, &print, p] {
                         // play can answer null when no voice was given. The bus is then looked up
                         // from the name and the voice printed as none.
                         AudioPlayer* v = audio.play(p.name, p.pitch);
                         print << "play " << p.name << " bus=" << (v ? v->bus() : AudioManager::bus_for(p.name))
                               << " voice=" << (v ? QString::number(v->index()) : QStringLiteral("none")) << "\n";
                         print.flush();
                       }});
  }
  for (const auto& [name, start] : events) {
    actions.push_back({start, [&feel, &print, name] {
                         // Printed before the event fires, so lines it causes at once come below
                         // its name.
                         print << "event " << name << "\n";
                         print.flush();
                         feel.event(name);
                       }});
  }
  for (int i = 0; i < steps; ++i) {
    // Hop 3, for example, is due at 0.48 s.
    actions.push_back({0.16 * i, [&feel, &print, i] {
                         const auto s = feel.step(i);
                         print << "step " << i;
                         if (s)
                           print << " index=" << s->index << " pitch=" << QString::number(s->pitch, 'f', 4)
                                 << " volume=" << QString::number(s->volume, 'f', 4);
                         else
                           print << " none";
                         print << "\n";
                         print.flush();
                       }});
  }
  for (const auto& [level, profile] : haptics)
    actions.push_back({0.0, [level, profile] { HapticSystem::play(level, profile); }});
  for (const auto& [name, start] : announces)
    actions.push_back({start, [&feel, name] { feel.announcer()->request(name); }});

  // Stable, so actions with the same start run in the order they were added: plays, events, steps,
  // haptics, announcer requests. The loop and last_start both rely on the sorted list.
  std::stable_sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) { return a.start < b.start; });
  const int64_t rate = AudioMixer::SAMPLE_RATE;
  // 735 samples at 44100 a second. Times in samples count one for both channels together.
  const int64_t frame = rate / 60;  // one 60 Hz frame of samples
  const int64_t fixed = seconds >= 0.0 ? static_cast<int64_t>(seconds * rate) : -1;
  const int64_t last_start = actions.empty() ? 0 : static_cast<int64_t>(actions.back().start * rate);
  // Feedback events may still have delayed layers and slots to come when every voice is quiet.
  const int64_t settle = (events.empty() && announces.empty()) ? 0 : rate;
  const int64_t cap = last_start + 60 * rate;  // voices that never end would otherwise run for ever
  std::vector<float> samples;
  size_t next = 0;
  int64_t done = 0;
  int64_t quiet_since = -1;  // without --seconds: a short tail after the last voice, for the reverb
  // Each round starts what is due, renders a block, and then moves the clock, the scheduler and
  // the feedback service on by the same length. Moving only some of them would shift delays
  // against the sound.
  while (fixed >= 0 ? done < fixed : done < cap) {
    // Actions start on block edges. One due at 0.16 s, near sample 7056, waits for the block at
    // 7350, about 0.167 s. With --seconds, an action due at or after the end never runs.
    while (next < actions.size() && static_cast<int64_t>(actions[next].start * rate) <= done) {
      actions[next++].run();
      // Called after each action, while the clock still shows the time of the request.
      print_pulses();
    }
    // The last block is cut to give the exact length: 0.02 s is 882 samples, rendered as 735 and
    // 147.
    const int64_t n = fixed >= 0 ? std::min(frame, fixed - done) : frame;
    const std::vector<float> block = offline->render(static_cast<int>(n));
    samples.insert(samples.end(), block.begin(), block.end());
    // A block lasts 16.67 ms, but the clock takes whole milliseconds. The difference of two
    // rounded totals advances it by 16, 17 and 17, which is 50 after three blocks, so the rounding
    // never adds up.
    const int64_t ms_before = done * 1000 / rate;
    done += n;
    clock.advance_ms(done * 1000 / rate - ms_before);
    // Stepped after the clock, so whatever runs from here reads the time at the end of the block.
    scheduler.step(static_cast<double>(n) / rate);
    feel.tick(static_cast<double>(n) / rate);
    print_pulses();
    // No end is considered until every action has started and the settling time is over, which is
    // one second after the last start if there are events or announcer requests.
    if (fixed < 0 && done >= last_start + settle && next == actions.size()) {
      // A voice that sounds again restarts the wait. The silence must last a tenth of a second,
      // 4410 samples or six blocks, before the loop ends.
      if (audio.mixer()->playing_count() > 0)
        quiet_since = -1;
      else if (quiet_since < 0)
        quiet_since = done;
      if (quiet_since >= 0 && done - quiet_since >= rate / 10) break;
    }
  }

  // The motor is a local of main, so it's taken out of the haptics before it is destroyed.
  GameFeel::install_haptics(nullptr);
  QSaveFile file(out_path);
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed write
  // leaves an existing file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(wav_bytes_16(samples, 2, AudioMixer::SAMPLE_RATE)) < 0 ||
      !file.commit()) {
    std::fprintf(stderr, "zbk_sound: cannot write %s\n", qPrintable(out_path));
    return 1;
  }
  return 0;
}

#pragma once
// Lets an offline match survive the system ending the app: the offline match
// source hands its match over after its event batches and when the app goes
// to the background, and this service writes it as a checkpoint file with an
// integrity digest. At the next start the shell asks once whether the
// checkpoint is recent (saved at most 30 s before the start); a valid recent
// one is restored into a new offline source and opened. A match left in the
// background for more than 30 s is abandoned when the app returns.
//
// Off in a process without a display, in the web build and in the admin
// preview: then nothing is saved, read or deleted.
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <cstdint>

#include "services/build_info.h"
#include "services/checkpoint_keeper.h"

namespace zbk {

namespace rt {
class AppLifecycle;
}
class AppShell;
class Clock;
class GameConfig;
class MatchManager;
class OfflineMatchSource;

struct TrainingRecoveryOptions {
  QString folder;                          // writable data folder; empty: the app's standard one
  BuildInfo build = BuildInfo::current();  // headless and web builds keep no checkpoint
  const Clock* clock = nullptr;            // system clock when null
  const GameConfig* config = nullptr;      // the admin preview keeps no checkpoint
};

class TrainingRecovery : public QObject, public CheckpointKeeper {
  Q_OBJECT

 public:
  static constexpr double RESUME_SECONDS = 30.0;
  static constexpr qint64 MAX_FILE_BYTES = 131072;
  static constexpr int VERSION = 1;
  static constexpr const char* FILE_NAME = "training_checkpoint.json";

  using Options = TrainingRecoveryOptions;

  explicit TrainingRecovery(Options options = {}, QObject* parent = nullptr);
  ~TrainingRecovery() override;

  bool enabled() const { return _enabled; }
  QString path() const { return _path; }

  // Checkpoints the source's match; a match that is over deletes the checkpoint instead.
  void save_source(OfflineMatchSource& source);
  // The same for a record the source built: {state, match_id, local_arm,
  // difficulty, hotseat, owner_arm, rng_seed, rng_state}; the service adds
  // the version and the time of the save.
  void save_checkpoint(const QJsonObject& record) override;
  void clear_checkpoint() override { clear(); }
  // The checkpoint record when the file passes every test, else {}.
  QJsonObject read_checkpoint() const;
  void clear();
  // Saved at most 30 s before `now`, and not after it.
  static bool is_recent(const QJsonObject& data, double now);
  // Once per run: a valid checkpoint saved at most 30 s before `now` (the
  // shell's creation; the current time when below 0) is restored and opened
  // on the shell; any other is deleted.
  bool resume_if_recent(AppShell* app, double now = -1.0);

  // Restores the match of a checkpoint record into a match manager: state,
  // match id and its log, and the dice generator where it left off. False,
  // with a reason, when the rules refuse the state or the generator texts.
  static bool restore_match(const QJsonObject& record, MatchManager& manager, const Clock* clock = nullptr,
                            QString* error = nullptr);

  // Lifecycle: to the background (the open offline match is saved and timed),
  // back to the foreground (judged in the next frame step).
  void on_pause();
  void on_resume();
  void follow(rt::AppLifecycle* lifecycle);
  // The per-frame step: the return from the background is handled here.
  void tick(double dt);

  // The shell whose stack holds the offline match.
  void set_app(AppShell* app) { _app = app; }
  AppShell* app() const { return _app; }
  bool offered() const { return _offered; }
  double background_since() const { return _background_unix; }

  static TrainingRecovery* instance();
  static void set_instance(TrainingRecovery* recovery);

 signals:
  void saved(const QString& match_id);
  void cleared();
  void resumed(const QString& match_id);
  void abandoned();

 private:
  double _now_unix() const;
  void _handle_return();

  Options _options;
  const Clock* _clock;
  QString _path;
  bool _enabled = true;
  bool _offered = false;
  bool _return_pending = false;
  double _background_unix = -1.0;
  AppShell* _app = nullptr;
};

}  // namespace zbk

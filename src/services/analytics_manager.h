#pragma once
// Product analytics of the client: each event becomes a self-describing
// record that is appended to a daily file, kept in a persisted outbox and
// delivered to the game server in acknowledged batches of at most 100. The
// outbox survives restarts, a sent but unacknowledged batch included, which
// then goes again with the same id. Off for the whole run in a server process.
//
// All work happens on the main loop: tick() once per frame with real seconds,
// and the lifecycle hooks when the app pauses, resumes or closes.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "services/build_info.h"
#include "services/event_tracker.h"

namespace zbk {

namespace rt {
class AppLifecycle;
}
class AppShell;
class Clock;
class GameConfig;
class ServerLink;
class Settings;

struct AnalyticsOptions {
  QString folder;                          // writable data folder; empty: the app's standard one
  BuildInfo build = BuildInfo::current();  // release, development, headless ...
  const Clock* clock = nullptr;            // system clock when null
  Settings* settings = nullptr;            // install id, first-open time, the first-open mark
  const GameConfig* config = nullptr;      // the flush period; 5 s when absent
  ServerLink* link = nullptr;              // delivery; records only wait in the outbox when null
  // The process's command line and user arguments; null: the application's.
  std::function<QStringList()> arguments;
  QString platform;                          // empty: this operating system's name
  QString app_version;                       // empty: this build's version
  std::function<void(const QString&)> warn;  // refused names; qWarning when null
};

class AnalyticsManager : public QObject, public EventTracker {
  Q_OBJECT

 public:
  static constexpr int SCHEMA_VERSION = 1;
  static constexpr int OUTBOX_LIMIT = 2000;
  static constexpr int BATCH_LIMIT = 100;
  static constexpr int RECENT_LIMIT = 200;
  static constexpr double HEARTBEAT_S = 60.0;
  static constexpr double NEW_SESSION_AFTER_S = 1800.0;
  static constexpr int64_t PERSIST_EVERY_MS = 60000;
  static constexpr double MAX_FRAME_S = 0.5;  // a long frame counts this much foreground time at most
  static constexpr double DEFAULT_FLUSH_S = 5.0;
  static constexpr const char* FOLDER = "analytics";
  static constexpr const char* OUTBOX_FILE = "outbox.json";

  using Options = AnalyticsOptions;

  explicit AnalyticsManager(Options options = {}, QObject* parent = nullptr);
  ~AnalyticsManager() override;

  // The start-up steps: outbox read and upgraded, a new session, "app_open",
  // the back-dated "app_first_open" once per install, "session_start".
  void start();

  // Records an event now, or at `occurred_at_unix` when above 0. Names outside
  // the client catalogue, and server-only ones, are refused with a warning.
  void track(const QString& event, const QJsonObject& props = {}) override;
  void track(const QString& event, const QJsonObject& props, double occurred_at_unix);

  // The per-frame step, with the frame's real seconds.
  void tick(double dt);

  // Lifecycle: the system paused the app, the window is closing, the app is back.
  void on_pause();
  void on_close();
  void on_resume();
  // Connects the three hooks to a lifecycle source.
  void follow(rt::AppLifecycle* lifecycle);

  // The shell whose top screen gives "in_match".
  void set_app(AppShell* app) { _app = app; }
  // The connection, when it is made after this service; heard from the next frame.
  void set_link(ServerLink* link) { _options.link = link; }

  bool enabled() const { return _enabled; }
  QString session_id() const { return _session_id; }
  int64_t session_start_ms() const { return _session_start_ms; }
  // The last 200 records of this run, oldest first.
  const QList<QJsonObject>& recent() const { return _recent; }
  int count(const QString& event) const { return _counts.value(event); }
  const QJsonArray& outbox() const { return _outbox; }
  QString pending_batch() const { return _pending_batch; }
  int pending_batch_size() const { return _batch_size; }
  bool in_foreground() const { return _foreground; }
  int days_since_install() const;
  QString log_dir_absolute() const;
  QString outbox_path() const;
  // analytics/events_YYYY-MM-DD.jsonl for the UTC day of `unix_time`.
  QString daily_path(double unix_time) const;

  // The catalogue: 88 names, 11 of them the server's alone.
  static const QStringList& known_events();
  static const QStringList& server_only_events();
  static bool client_may_record(const QString& event);

  static AnalyticsManager* instance();
  static void set_instance(AnalyticsManager* manager);

 signals:
  void tracked(const QJsonObject& record);
  void outbox_written(int records);
  void batch_sent(const QString& batch_id, int records);
  void batch_acknowledged(const QString& batch_id, int records);

 private:
  QJsonObject _make_record(const QString& event, const QJsonObject& props, double occurred_at_unix) const;
  void _read_outbox();
  void _upgrade_outbox();
  void _flush();
  void _append_daily();
  void _persist();
  void _send_batch();
  void _on_message(const QJsonObject& msg);
  void _new_session();
  QString _in_match() const;
  double _now_unix() const;
  int64_t _now_ms() const;

  Options _options;
  const Clock* _clock;
  QString _folder;
  QString _platform;
  QString _app_version;
  bool _enabled = true;
  bool _started = false;
  ServerLink* _listening = nullptr;  // the link whose messages are heard
  AppShell* _app = nullptr;

  QString _session_id;
  int64_t _session_start_ms = 0;
  QList<QJsonObject> _recent;
  QHash<QString, int> _counts;
  QList<QByteArray> _daily_lines;

  QJsonArray _outbox;
  QString _pending_batch;
  int _batch_size = 0;
  bool _outbox_dirty = false;
  int64_t _last_persist_ms = 0;
  double _flush_timer = 0.0;

  double _foreground_s = 0.0;
  double _paused_at_unix = 0.0;
  bool _foreground = true;
};

}  // namespace zbk

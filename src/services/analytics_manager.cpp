/*
 * Records the client's app events as JSON objects and delivers them to the server in batches that
 * are repeated until acknowledged. track() checks the name, builds the record and keeps it in
 * memory: in the recent list, among the lines for the daily file and, while there is room, in the
 * outbox. tick() drives the rest through _flush(), which writes the daily lines, saves the outbox
 * and sends the records at its front; _on_message() removes them once the server acknowledges
 * their batch. start() must run before anything is tracked, since it loads the saved outbox and
 * opens the session whose id the records carry.
 */
#include "services/analytics_manager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/app_lifecycle.h"
#include "services/app_shell.h"
#include "services/app_version.h"
#include "services/game_config.h"
#include "services/server_link.h"
#include "services/settings.h"

namespace zbk {

namespace {

// Not owned: set_instance() stores the pointer as given and nothing here deletes it. The
// destructor clears it only when it still names the dying manager, so one registered later stays.
// Callers of instance() must expect null.
AnalyticsManager* g_instance = nullptr;

QString key(const char* k) {
  return QString::fromLatin1(k);
}

// Ids for records, sessions and batches: always the cryptographic source, so
// two installs never mint the same id.
QString random_hex(int bytes) {
  // The buffer holds 16 bytes, so `bytes` must not exceed 16. The count rounds up to whole words:
  // 8 bytes take 2 words and give 16 digits, 12 bytes take 3 words and give 24.
  quint32 words[4] = {};
  const int count = std::min(4, (bytes + 3) / 4);
  QRandomGenerator::system()->fillRange(words, count);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), bytes).toHex());
}

// The UTC spec makes Qt end the text with Z: 0 gives 1970-01-01T00:00:00Z.
QString utc_text(int64_t unix_seconds) {
  return QDateTime::fromSecsSinceEpoch(unix_seconds, Qt::UTC).toString(Qt::ISODate);
}

// The Android test has to stay ahead of the Linux one: Qt defines Q_OS_LINUX for Android builds
// too, so in the other order they would report Linux.
QString this_platform() {
#if defined(Q_OS_ANDROID)
  return QStringLiteral("Android");
#elif defined(Q_OS_IOS)
  return QStringLiteral("iOS");
#elif defined(Q_OS_WASM)
  return QStringLiteral("Web");
#elif defined(Q_OS_WIN)
  return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("Linux");
#else
  return QSysInfo::productType();
#endif
}

// Bounds the times read from a saved outbox before they are cast to qint64, since converting a
// double beyond the integer's range is undefined.
constexpr double MAX_TS = 253402300799.0;  // 9999-12-31T23:59:59Z

// The form an event id must have to survive _upgrade_outbox(). The 24 digits random_hex(12) makes
// are the shortest accepted, so shortening the ids made here would get them replaced at the next
// start.
bool is_hex_id(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{24,64}$"));
  return re.match(s).hasMatch();
}

}  // namespace

// A name missing here is refused by track() with a warning, so a new event must be added before
// its first use. One that the client must not record goes into server_only_events() as well.
const QStringList& AnalyticsManager::known_events() {
  static const QStringList names = {"app_first_open",
                                    "account_created",
                                    "menu_opened",
                                    "promo_card_impression",
                                    "promo_card_clicked",
                                    "promo_card_dismissed",
                                    "rewarded_ad_requested",
                                    "rewarded_ad_loaded",
                                    "rewarded_ad_started",
                                    "rewarded_ad_completed",
                                    "rewarded_ad_failed",
                                    "reward_claimed",
                                    "daily_mission_completed",
                                    "event_completed",
                                    "pass_progressed",
                                    "item_viewed",
                                    "item_purchased",
                                    "notification_sent",
                                    "notification_opened",
                                    "matchmaking_found",
                                    "matchmaking_cancelled",
                                    "matchmaking_timeout",
                                    "matchmaking_fallback_shown",
                                    "matchmaking_ai_selected",
                                    "matchmaking_invite_selected",
                                    "invite_sent",
                                    "invite_opened",
                                    "referral_started",
                                    "referral_qualified",
                                    "event_viewed",
                                    "event_joined",
                                    "creator_link_opened",
                                    "match_completed",
                                    "ai_match_completed",
                                    "onboarding_started",
                                    "onboarding_completed",
                                    "tutorial_started",
                                    "tutorial_completed",
                                    "client_errors",
                                    "app_open",
                                    "session_start",
                                    "mode_selected",
                                    "ai_match_started",
                                    "matchmaking_started",
                                    "matchmaking_wait",
                                    "match_found",
                                    "private_room_created",
                                    "private_room_joined",
                                    "whatsapp_invite",
                                    "match_started",
                                    "match_perf",
                                    "roll",
                                    "double_roll",
                                    "six_roll",
                                    "piece_entered",
                                    "piece_moved",
                                    "capture",
                                    "prison",
                                    "release",
                                    "block_created",
                                    "block_crossed",
                                    "world_loop",
                                    "home_entry",
                                    "piece_finished",
                                    "disconnect",
                                    "reconnect",
                                    "report",
                                    "match_abandoned",
                                    "first_place",
                                    "second_place",
                                    "match_finished",
                                    "rematch_requested",
                                    "rematch_started",
                                    "session_end",
                                    "camera_mode_used",
                                    "manual_zoom_used",
                                    "camera_recenter_used",
                                    "ambiguous_piece_selector_used",
                                    "gift_sent",
                                    "session_heartbeat",
                                    "session_paused",
                                    "session_resumed",
                                    "tester_feedback",
                                    "app_restart_after_away",
                                    "app_update_open",
                                    "app_update_card",
                                    "tutorial_offered",
                                    "tutorial_finished"};
  return names;
}

// These names stand in known_events() too; client_may_record() takes them out again for the
// client.
const QStringList& AnalyticsManager::server_only_events() {
  static const QStringList names = {"account_created",         "reward_claimed",   "item_purchased",
                                    "match_completed",         "match_abandoned",  "referral_qualified",
                                    "daily_mission_completed", "event_completed",  "pass_progressed",
                                    "rewarded_ad_completed",   "notification_sent"};
  return names;
}

// Both sets are built from the lists on the first call and kept. "roll" passes; "match_completed"
// is known but refused as server-only; a misspelt name is refused as unknown.
bool AnalyticsManager::client_may_record(const QString& event) {
  static const QSet<QString> known(known_events().begin(), known_events().end());
  static const QSet<QString> server(server_only_events().begin(), server_only_events().end());
  return known.contains(event) && !server.contains(event);
}

AnalyticsManager* AnalyticsManager::instance() {
  return g_instance;
}
void AnalyticsManager::set_instance(AnalyticsManager* manager) {
  g_instance = manager;
}

// Options left empty fall back to the system clock, the app's data folder, the build's platform
// and the app's version. No records are loaded yet; that waits for start().
AnalyticsManager::AnalyticsManager(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _clock = _options.clock ? _options.clock : SystemClock::instance();
  QString folder = _options.folder;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  _folder = QDir(folder).filePath(key(FOLDER));
  _platform = _options.platform.isEmpty() ? this_platform() : _options.platform;
  _app_version = _options.app_version.isEmpty() ? zbk::app_version() : _options.app_version;
  const QStringList args = _options.arguments ? _options.arguments() : QCoreApplication::arguments();
  // A server process records nothing: its own analytics are the server's.
  _enabled = !args.contains(QStringLiteral("--server"));
  // The save interval counts from construction, so the first timed save in _flush() comes
  // PERSIST_EVERY_MS later at the earliest.
  _session_start_ms = _now_ms();
  _last_persist_ms = _session_start_ms;
}

AnalyticsManager::~AnalyticsManager() {
  if (g_instance == this) g_instance = nullptr;
}

// Wall time dates the records and measures absences; the monotonic clock below measures session
// length and the save interval, which a changed system date must not disturb.
double AnalyticsManager::_now_unix() const {
  return _clock->unix_time();
}
int64_t AnalyticsManager::_now_ms() const {
  return _clock->monotonic_ms();
}

QString AnalyticsManager::log_dir_absolute() const {
  return QDir(_folder).absolutePath();
}
QString AnalyticsManager::outbox_path() const {
  return QDir(_folder).filePath(key(OUTBOX_FILE));
}
// Days are cut in UTC, so the file changes at UTC midnight whatever the player's time zone.
QString AnalyticsManager::daily_path(double unix_time) const {
  const QDate day = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(unix_time)), Qt::UTC).date();
  return QDir(_folder).filePath(QStringLiteral("events_%1.jsonl").arg(day.toString(QStringLiteral("yyyy-MM-dd"))));
}

// Whole days, rounded down: 2.9 days after the first opening gives 2. A missing first opening
// gives 0, and so does one that lies in the future because the clock was set back.
int AnalyticsManager::days_since_install() const {
  const double first =
      _options.settings ? json::to_double(_options.settings->get_value(QStringLiteral("first_open_unix")), 0.0) : 0.0;
  if (!(first > 0.0)) return 0;
  return std::max(0, static_cast<int>(std::floor((_now_unix() - first) / 86400.0)));
}

// The order matters: the saved records must enter an empty outbox, because a pending batch is
// counted from its front, and the session must exist before _upgrade_outbox() gives its id to
// records lacking one. A second call does nothing.
void AnalyticsManager::start() {
  if (!_enabled || _started) return;
  _started = true;
  // 2. The folder and the outbox of earlier runs.
  QDir().mkpath(_folder);
  _read_outbox();
  // 4. A new session.
  _new_session();
  // 5. Records of older versions take the current form.
  _upgrade_outbox();
  // 6-8. The opening events.
  track(QStringLiteral("app_open"), QJsonObject{{key("platform"), _platform}, {key("version"), _app_version}});
  Settings* s = _options.settings;
  if (s && !json::to_bool(s->get_value(QStringLiteral("analytics_first_open_sent")), false)) {
    const double first = json::to_double(s->get_value(QStringLiteral("first_open_unix")), 0.0);
    if (first > 0.0) {
      track(QStringLiteral("app_first_open"),
            QJsonObject{{key("source"), key("local_install_timestamp")}, {key("backfill"), true}}, first);
    }
    // Set even when no first opening time was found, so the backfill is attempted once per install
    // and not at each start.
    s->set_value(QStringLiteral("analytics_first_open_sent"), true);
  }
  track(QStringLiteral("session_start"), QJsonObject{{key("days_since_install"), days_since_install()}});
}

void AnalyticsManager::_new_session() {
  _session_id = random_hex(8);
  _session_start_ms = _now_ms();
}

// Restores the records and any batch still awaiting its acknowledgement, so that it goes out again
// under its old id. A missing file or broken JSON leaves the outbox as it was.
void AnalyticsManager::_read_outbox() {
  QByteArray bytes;
  if (!read_file(outbox_path(), &bytes)) return;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  QJsonArray events;
  int batch = 0;
  if (doc.isArray()) {
    events = doc.array();  // the older form: the records alone
  } else if (doc.isObject()) {
    const QJsonObject o = doc.object();
    events = json::arr(o, key("events"));
    _pending_batch = json::str(o, key("pending_batch"));
    batch = json::integer(o, key("batch_size"));
  }
  for (const QJsonValue& v : events) {
    if (_outbox.size() >= OUTBOX_LIMIT) break;
    if (v.isObject()) _outbox.append(v);
  }
  // A batch cannot be larger than what was loaded: a saved size of 50 with 30 records becomes 30.
  // The next two lines keep the id and the size in step: either both are set or neither is, which
  // _send_batch() and _on_message() rely on.
  _batch_size = std::clamp(batch, 0, static_cast<int>(_outbox.size()));
  if (_batch_size == 0) _pending_batch.clear();
  if (_pending_batch.isEmpty()) _batch_size = 0;
}

// Fills in what a saved record lacks and leaves its existing install, session, platform and
// version values alone. Records already in the current form pass through with the same event id,
// so a resent batch keeps its ids.
void AnalyticsManager::_upgrade_outbox() {
  const double now = _now_unix();
  for (qsizetype i = 0; i < _outbox.size(); ++i) {
    QJsonObject r = _outbox.at(i).toObject();
    if (json::integer(r, key("schema_version")) < SCHEMA_VERSION) r.insert(key("schema_version"), SCHEMA_VERSION);
    if (!is_hex_id(json::str(r, key("event_id")))) r.insert(key("event_id"), random_hex(12));
    // A time that no date can show (an edited file) counts as absent.
    const double ts = r.value(key("ts")).toDouble(-1.0);
    // Fractions are dropped, so 1700000000.9 becomes 1700000000. The text form below is rebuilt
    // from the same number, which keeps the two in agreement.
    const qint64 t = static_cast<qint64>(std::floor(ts >= 0.0 && ts <= MAX_TS ? ts : now));
    r.insert(key("ts"), t);
    r.insert(key("ts_utc"), utc_text(t));
    const QString install =
        _options.settings ? json::to_string(_options.settings->get_value(key("install_id"))) : QString();
    if (!r.contains(key("install_id"))) r.insert(key("install_id"), install);
    if (!r.contains(key("session_id"))) r.insert(key("session_id"), _session_id);
    if (!r.contains(key("platform"))) r.insert(key("platform"), _platform);
    if (!r.contains(key("app_version"))) r.insert(key("app_version"), _app_version);
    if (!r.value(key("props")).isObject()) r.insert(key("props"), QJsonObject());
    _outbox[i] = r;
  }
  _outbox_dirty = true;
}

// A time of 0 or less means now; a positive one backdates the record, as start() does for the
// first opening. Without settings the install id is empty.
QJsonObject AnalyticsManager::_make_record(const QString& event, const QJsonObject& props,
                                           double occurred_at_unix) const {
  const double when = occurred_at_unix > 0.0 ? occurred_at_unix : _now_unix();
  const qint64 ts = static_cast<qint64>(std::floor(when));
  const QString install =
      _options.settings ? json::to_string(_options.settings->get_value(QStringLiteral("install_id"))) : QString();
  return QJsonObject{{QStringLiteral("schema_version"), SCHEMA_VERSION},
                     {QStringLiteral("event_id"), random_hex(12)},
                     {QStringLiteral("event"), event},
                     {QStringLiteral("ts"), ts},
                     {QStringLiteral("ts_utc"), utc_text(ts)},
                     {QStringLiteral("install_id"), install},
                     {QStringLiteral("session_id"), _session_id},
                     {QStringLiteral("platform"), _platform},
                     {QStringLiteral("app_version"), _app_version},
                     {QStringLiteral("props"), props}};
}

void AnalyticsManager::track(const QString& event, const QJsonObject& props) {
  track(event, props, 0.0);
}

// Takes effect in memory alone; the files and the network wait for _flush() or on_pause(). A
// disabled manager returns before the name check, so it does not warn either.
void AnalyticsManager::track(const QString& event, const QJsonObject& props, double occurred_at_unix) {
  if (!_enabled) return;
  if (!client_may_record(event)) {
    const QString text = QStringLiteral("Analytics: unknown or server-only event ") + event;
    // The fallback passes the text as an argument to "%s", so a percent sign in an event name is
    // not read as a format.
    if (_options.warn)
      _options.warn(text);
    else
      qWarning("%s", qPrintable(text));
    return;
  }
  const QJsonObject record = _make_record(event, props, occurred_at_unix);
  // Counts, recent list and daily lines take the record even when the outbox is full. The signal
  // comes last, so its listeners find all of them up to date.
  _counts[event] += 1;
  _recent.append(record);
  while (_recent.size() > RECENT_LIMIT) _recent.removeFirst();
  // Compact JSON escapes line breaks inside strings, so each record stays on one line of the daily
  // file.
  _daily_lines.append(QJsonDocument(record).toJson(QJsonDocument::Compact));
  // A full outbox keeps what it holds: the newest records reach only the daily file.
  if (_outbox.size() < OUTBOX_LIMIT) {
    _outbox.append(record);
    _outbox_dirty = true;
  }
  emit tracked(record);
}

// Empty when no app is attached; otherwise whatever match mode the app reports.
QString AnalyticsManager::_in_match() const {
  return _app ? _app->top_match_mode() : QString();
}

void AnalyticsManager::tick(double dt) {
  if (!_enabled) return;
  // Written as a negation so that NaN is turned into 0 along with negative steps; otherwise it
  // would stick in both timers.
  if (!(dt > 0.0)) dt = 0.0;
  // The acknowledgements are heard from the first frame on, once the
  // connection exists.
  if (_options.link && _listening != _options.link) {
    // Remembering the link makes this subscribe once per link rather than once per frame, which
    // would handle an acknowledgement many times over.
    _listening = _options.link;
    _options.link->listen(this, [this](const QJsonObject& msg) { _on_message(msg); });
  }
  if (_foreground) {
    // A long stall adds at most MAX_FRAME_S to the foreground time, so a frozen or suspended frame
    // does not pass for play. The flush timer below takes the full step, so a flush that fell due
    // during the stall happens at once.
    _foreground_s += std::min(dt, MAX_FRAME_S);
    if (_foreground_s >= HEARTBEAT_S) {
      track(
          QStringLiteral("session_heartbeat"),
          QJsonObject{{key("fg_s"), static_cast<qint64>(std::llround(_foreground_s))}, {key("in_match"), _in_match()}});
      _foreground_s = 0.0;
    }
  }
  _flush_timer += dt;
  // Read again on each tick, so a changed setting applies to the interval already running.
  const double every = _options.config
                           ? _options.config->f(QStringLiteral("network.analytics_flush_seconds"), DEFAULT_FLUSH_S)
                           : DEFAULT_FLUSH_S;
  if (_flush_timer >= every) {
    _flush_timer = 0.0;
    _flush();
  }
}

// The daily lines go out on each flush, while the outbox, rewritten whole, is saved at most once
// per PERSIST_EVERY_MS. Sending needs a link that is online; until then the records wait in the
// outbox.
void AnalyticsManager::_flush() {
  _append_daily();
  if (_outbox_dirty && _now_ms() - _last_persist_ms >= PERSIST_EVERY_MS) _persist();
  if (!_outbox.isEmpty() && _options.link && _options.link->is_online()) _send_batch();
}

// The folder must already exist, since opening for append creates the file but not its folder;
// start() makes it. The file is chosen by the time of writing, so a record made just before UTC
// midnight can land in the next day's file.
void AnalyticsManager::_append_daily() {
  if (_daily_lines.isEmpty()) return;
  // Two records become "A\nB\n": the closing line break keeps the next flush from continuing the
  // last line.
  QByteArray text = _daily_lines.join('\n');
  text.append('\n');
  _daily_lines.clear();
  QFile f(daily_path(_now_unix()));
  // One write per flush; an unwritable file loses only the daily copy.
  if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(text);
}

void AnalyticsManager::_persist() {
  const QJsonObject file{
      {key("events"), _outbox}, {key("pending_batch"), _pending_batch}, {key("batch_size"), _batch_size}};
  // Noted before the write, so after a failure _flush() waits a full interval instead of trying
  // again each time. The dirty flag stays set until a write succeeds.
  _last_persist_ms = _now_ms();
  QDir().mkpath(_folder);
  if (!write_file_atomic(outbox_path(), QJsonDocument(file).toJson(QJsonDocument::Compact))) return;
  _outbox_dirty = false;
  emit outbox_written(static_cast<int>(_outbox.size()));
}

// Needs a link and a non-empty outbox, both checked by _flush(): an empty one would give a batch
// of size 0 with an id.
void AnalyticsManager::_send_batch() {
  // The batch is fixed when its id is made. With 3 records waiting and a larger limit its size is
  // 3, and a fourth tracked meanwhile is appended behind it and waits for the next batch. The same
  // id thus stands for the same records.
  if (_pending_batch.isEmpty()) {
    _pending_batch = random_hex(12);
    _batch_size = std::min(BATCH_LIMIT, static_cast<int>(_outbox.size()));
    _outbox_dirty = true;
  }
  QJsonArray events;
  for (int i = 0; i < _batch_size; ++i) events.append(_outbox.at(i));
  // Until it is acknowledged the same batch goes again at every flush, with
  // the same id, so the server can tell a repeat from a new batch.
  const QJsonObject msg{{protocol::field::TYPE, protocol::msg::ANALYTICS},
                        {protocol::field::BATCH_ID, _pending_batch},
                        {protocol::field::EVENTS, events}};
  // A refused send changes nothing: the batch stays pending and the next flush tries it again.
  if (_options.link->send(msg)) emit batch_sent(_pending_batch, _batch_size);
}

// Handles the acknowledgement sent for a batch; other message types pass by untouched.
void AnalyticsManager::_on_message(const QJsonObject& msg) {
  if (json::str(msg, protocol::field::TYPE) != protocol::msg::ANALYTICS_ACK) return;
  const QString id = json::str(msg, protocol::field::BATCH_ID);
  // Because a batch may be sent several times, its acknowledgement may arrive several times too.
  // Without this check a late one would remove records of the next batch that the server has not
  // confirmed.
  if (_pending_batch.isEmpty() || id != _pending_batch) return;
  // The server may have refused single records; the whole batch goes anyway.
  const int n = _batch_size;
  // The batch is the front of the outbox, since track() appends at the end and records leave here
  // alone. Those tracked since it was formed move up and stay.
  for (int i = 0; i < n && !_outbox.isEmpty(); ++i) _outbox.removeFirst();
  _pending_batch.clear();
  _batch_size = 0;
  _outbox_dirty = true;
  // Saved at once, without the interval, so that a restart does not bring back records the server
  // already has.
  _persist();
  emit batch_acknowledged(id, n);
}

// Reached when the app goes to the background and, through on_close(), when it closes. A close
// that follows a pause skips the block below, so the pause is neither recorded twice nor given a
// later time, but it does add another session_end.
void AnalyticsManager::on_pause() {
  if (!_enabled || !_started) return;
  if (_foreground) {
    track(QStringLiteral("session_paused"),
          QJsonObject{{key("fg_s"), static_cast<qint64>(std::llround(_foreground_s))}, {key("in_match"), _in_match()}});
    _foreground_s = 0.0;
    _foreground = false;
    _paused_at_unix = _now_unix();
  }
  // Measured from the session's start, time spent away included. A session resumed after a short
  // absence gets a further session_end at its next pause, so the last one holds the full length.
  const int64_t duration_s = (_now_ms() - _session_start_ms) / 1000;
  track(QStringLiteral("session_end"), QJsonObject{{key("duration_s"), static_cast<qint64>(duration_s)}});
  // Both files are written now, because no further tick is certain: a system may end an app in the
  // background.
  _append_daily();
  _persist();
}

void AnalyticsManager::on_close() {
  on_pause();
}

// Does nothing unless a pause came first, so a repeated foreground signal cannot start a second
// session.
void AnalyticsManager::on_resume() {
  if (!_enabled || !_started || _foreground) return;
  _foreground = true;
  _foreground_s = 0.0;
  // If the clock was set back while the app was away, this is negative and counts as a short
  // absence: the old session resumes.
  const qint64 away = static_cast<qint64>(std::floor(_now_unix() - _paused_at_unix));
  if (static_cast<double>(away) >= NEW_SESSION_AFTER_S) {
    // The new id must be in place before the event is tracked, or session_start would carry the id
    // of the session before it.
    _new_session();
    track(QStringLiteral("session_start"),
          QJsonObject{{key("days_since_install"), days_since_install()}, {key("after_away_s"), away}});
  } else {
    track(QStringLiteral("session_resumed"), QJsonObject{{key("away_s"), away}});
  }
}

// Call it once per lifecycle: Qt connects the same slot again on a second call, and each pause
// would then be recorded twice. Qt drops the connections when either object is destroyed.
void AnalyticsManager::follow(rt::AppLifecycle* lifecycle) {
  if (!lifecycle) return;
  connect(lifecycle, &rt::AppLifecycle::went_to_background, this, &AnalyticsManager::on_pause);
  connect(lifecycle, &rt::AppLifecycle::came_to_foreground, this, &AnalyticsManager::on_resume);
  connect(lifecycle, &rt::AppLifecycle::close_requested, this, &AnalyticsManager::on_close);
}

}  // namespace zbk

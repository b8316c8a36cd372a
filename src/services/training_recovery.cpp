/*
 * Saves an offline match to a checkpoint file, restores it at start, and gives up a match left too
 * long in the background. Saving wraps the record as body text plus a digest; reading returns the
 * record only after its checks pass, and resume_if_recent() then tests its age and passes it to
 * the shell. Going to the background saves the match and notes the time, while coming back only
 * sets a flag that the next tick() acts on. Times are unix seconds from the same clock, and a
 * disabled service leaves the file alone.
 */
#include "services/training_recovery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <cmath>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/game_state.h"
#include "core/match_manager.h"
#include "protocol/keys.h"
#include "runtime/app_lifecycle.h"
#include "services/app_shell.h"
#include "services/game_config.h"
#include "services/offline_match_source.h"
#include "services/ordered_json.h"

namespace zbk {

namespace {

// Not owned: the destructor resets it when the registered object goes away, so instance() can
// return null.
TrainingRecovery* g_instance = nullptr;

QString key(const char* k) {
  return QString::fromLatin1(k);
}

// A whole number in [lo, hi].
bool whole_in(const QJsonValue& v, int lo, int hi, int* out = nullptr) {
  if (!v.isDouble()) return false;
  const double d = v.toDouble();
  // JSON numbers arrive as doubles: 2.0 passes and 2.5 is refused. The range is tested before the
  // cast, which would be undefined for a value that does not fit an int. On failure out is left
  // untouched.
  if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi) return false;
  if (out) *out = static_cast<int>(d);
  return true;
}

bool has_all(const QJsonObject& o, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (!o.contains(key(k))) return false;
  return true;
}

bool is_list(const QJsonObject& o, const char* k, qsizetype max = -1) {
  const QJsonValue v = o.value(key(k));
  // A negative max means no limit on the length.
  return v.isArray() && (max < 0 || v.toArray().size() <= max);
}

// Accepts the generator texts as JSON strings or as numbers; any other kind gives an empty string.
QString text_of(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return QString();
}

QByteArray sha256_hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

}  // namespace

TrainingRecovery* TrainingRecovery::instance() {
  return g_instance;
}
void TrainingRecovery::set_instance(TrainingRecovery* recovery) {
  g_instance = recovery;
}

TrainingRecovery::TrainingRecovery(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _clock = _options.clock ? _options.clock : SystemClock::instance();
  const QString folder =
      _options.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : _options.folder;
  _path = QDir(folder).filePath(key(FILE_NAME));
  const bool preview = _options.config && _options.config->is_preview();
  // Decided once here; the methods that touch the file test this flag first.
  _enabled = !_options.build.headless && !_options.build.web && !preview;
}

TrainingRecovery::~TrainingRecovery() {
  if (g_instance == this) g_instance = nullptr;
}

double TrainingRecovery::_now_unix() const {
  return _clock->unix_time();
}

void TrainingRecovery::save_source(OfflineMatchSource& source) {
  if (!_enabled) return;
  MatchManager* mm = source.match_manager();
  if (!mm) return;
  // The dice generator is saved with the state, so that a restored match continues the same
  // sequence of rolls.
  save_checkpoint(QJsonObject{{key("state"), mm->state.to_dict()},
                              {protocol::field::MATCH_ID, source.match_id()},
                              {key("local_arm"), source.local_arm()},
                              {key("difficulty"), source.difficulty()},
                              {key("hotseat"), source.hotseat()},
                              {key("owner_arm"), source.owner_arm()},
                              {key("rng_seed"), mm->dice().seed_text()},
                              {key("rng_state"), mm->dice().state_text()}});
}

void TrainingRecovery::save_checkpoint(const QJsonObject& record) {
  if (!_enabled) return;
  const QJsonObject state = record.value(key("state")).toObject();
  if (state.value(key("phase")).toInt(-1) == MATCH_OVER) {
    // A finished match must not be offered again, so the older checkpoint goes as well.
    clear();
    return;
  }
  const QString match_id = record.value(protocol::field::MATCH_ID).toString();
  // The body keeps its keys in this order; QJsonObject would sort them.
  ordered_json::Json body_json = ordered_json::Json::object();
  body_json["version"] = VERSION;
  body_json["state"] = ordered_json::from_qt(state);
  body_json[protocol::field::MATCH_ID.toStdString()] = match_id.toStdString();
  // A key missing from the record is written as 0, false or empty text, not left out.
  body_json["local_arm"] = record.value(key("local_arm")).toInt();
  body_json["difficulty"] = record.value(key("difficulty")).toInt();
  body_json["hotseat"] = record.value(key("hotseat")).toBool();
  body_json["owner_arm"] = record.value(key("owner_arm")).toInt();
  body_json["saved_at"] = _now_unix();
  body_json["rng_seed"] = record.value(key("rng_seed")).toString().toStdString();
  body_json["rng_state"] = record.value(key("rng_state")).toString().toStdString();
  const QByteArray body = ordered_json::dump(body_json);
  // The body is stored as a string inside the envelope, not as a nested object. Reading can then
  // hash the very same bytes; serialising the object again could change key order or number format
  // and break the digest.
  const QJsonObject envelope{{key("body"), QString::fromUtf8(body)},
                             {key("hash"), QString::fromLatin1(sha256_hex(body))}};
  // The data folder may not exist yet, and the write needs it.
  QDir().mkpath(QFileInfo(_path).absolutePath());
  // A failed write leaves the previous checkpoint whole.
  if (write_file_atomic(_path, QJsonDocument(envelope).toJson(QJsonDocument::Compact))) emit saved(match_id);
}

QJsonObject TrainingRecovery::read_checkpoint() const {
  // 1. Enabled, and the file opens.
  if (!_enabled) return {};
  QFile f(_path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // 2. At most 131072 bytes, whatever it holds (never read further than one past).
  const QByteArray bytes = f.read(MAX_FILE_BYTES + 1);
  if (bytes.size() > MAX_FILE_BYTES) return {};
  // 3. An object whose "body" is text.
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  if (!doc.isObject()) return {};
  const QJsonObject envelope = doc.object();
  if (!envelope.value(key("body")).isString()) return {};
  const QByteArray body = envelope.value(key("body")).toString().toUtf8();
  // 4. The digest of the body.
  if (envelope.value(key("hash")).toString().toLatin1() != sha256_hex(body)) return {};
  // 5. Version 1 with a state.
  const QJsonDocument body_doc = QJsonDocument::fromJson(body);
  if (!body_doc.isObject()) return {};
  const QJsonObject record = body_doc.object();
  const QJsonValue version = record.value(key("version"));
  if (!version.isDouble() || version.toDouble() != VERSION || !record.value(key("state")).isObject()) return {};
  // 6. The record's keys.
  if (!record.contains(protocol::field::MATCH_ID) ||
      !has_all(record, {"local_arm", "difficulty", "rng_seed", "rng_state"}))
    return {};
  // 7. The state's keys.
  const QJsonObject state = record.value(key("state")).toObject();
  if (!has_all(state,
               {"config", "players", "pieces", "current", "phase", "dice", "roll_size", "roll_is_double",
                "roll_is_double_six", "pending_rerolls", "bonus_chain", "turn_number", "placements", "winner_arm"}))
    return {};
  // 8. The shapes of the lists.
  if (!is_list(state, "players")) return {};
  const QJsonArray players = state.value(key("players")).toArray();
  // The player count also bounds the seat on turn below: with 2 players, current may be 0 or 1.
  if (players.size() < 2 || players.size() > 4) return {};
  if (!is_list(state, "pieces", 32) || !state.value(key("config")).isObject() || !is_list(state, "dice", 128) ||
      !is_list(state, "pending_rerolls") || !is_list(state, "placements"))
    return {};
  // 9. Players on distinct arms 0 to 3.
  QSet<int> arms;
  for (const QJsonValue& v : players) {
    if (!v.isObject()) return {};
    const QJsonObject p = v.toObject();
    if (!has_all(p, {"arm", "name", "is_bot", "rank", "abandoned"})) return {};
    int arm = -1;
    // A repeated arm is refused here. The collected set then serves the local player and the
    // pieces: with players on arms 0 and 2, a piece owned by arm 1 rejects the whole file.
    if (!whole_in(p.value(key("arm")), 0, 3, &arm) || arms.contains(arm)) return {};
    arms.insert(arm);
  }
  // 10. The local player is one of them.
  int local_arm = -1;
  if (!whole_in(record.value(key("local_arm")), 0, 3, &local_arm) || !arms.contains(local_arm)) return {};
  // 11. Pieces of those arms, index 0 to 3, a piece state.
  for (const QJsonValue& v : state.value(key("pieces")).toArray()) {
    if (!v.isObject()) return {};
    const QJsonObject p = v.toObject();
    if (!has_all(p, {"id", "owner", "index", "state", "progress", "home_index", "world_laps", "captor"})) return {};
    int owner = -1;
    if (!whole_in(p.value(key("owner")), 0, 3, &owner) || !arms.contains(owner)) return {};
    if (!whole_in(p.value(key("index")), 0, 3) || !whole_in(p.value(key("state")), OUTSIDE, FINISHED)) return {};
  }
  // 12. Dice.
  for (const QJsonValue& v : state.value(key("dice")).toArray()) {
    if (!v.isObject() || !has_all(v.toObject(), {"value", "used"})) return {};
  }
  // 13. A seat on turn and a phase the match can go on from.
  if (!whole_in(state.value(key("current")), 0, static_cast<int>(players.size()) - 1)) return {};
  int phase = -1;
  // Other phases are valid values but are refused, as the match could not be picked up from them.
  if (!whole_in(state.value(key("phase")), WAITING, MATCH_OVER, &phase) || (phase != AWAIT_ROLL && phase != AWAIT_MOVE))
    return {};
  return record;
}

void TrainingRecovery::clear() {
  if (!_enabled) return;
  // The signal is sent only when a file was really deleted; clearing twice is harmless.
  if (QFile::exists(_path) && QFile::remove(_path)) emit cleared();
}

bool TrainingRecovery::is_recent(const QJsonObject& data, double now) {
  const QJsonValue v = data.value(key("saved_at"));
  if (!v.isDouble()) return false;
  const double saved = v.toDouble();
  const double age = now - saved;
  // With now at 1000, a save at 970 is accepted and one at 969 is too old. A save at 1001 has a
  // negative age, as after the clock was set back, and is refused.
  return saved > 0.0 && age >= 0.0 && age <= RESUME_SECONDS;
}

bool TrainingRecovery::resume_if_recent(AppShell* app, double now) {
  if (!_enabled || _offered) return false;
  // Set before the file is read, so a failed attempt uses up the single try of this run too.
  _offered = true;
  if (now < 0.0) now = _now_unix();
  const QJsonObject record = read_checkpoint();
  // An unreadable or damaged file comes back as an empty record, so it is deleted just like an old
  // one.
  if (record.isEmpty() || !is_recent(record, now)) {
    clear();
    return false;
  }
  // A record that passes the tests may still hold a state the rules refuse:
  // then it is as good as absent.
  if (!app || !app->start_restored_match(record)) {
    clear();
    return false;
  }
  emit resumed(record.value(protocol::field::MATCH_ID).toString());
  return true;
}

bool TrainingRecovery::restore_match(const QJsonObject& record, MatchManager& manager, const Clock* clock,
                                     QString* error) {
  // The state is parsed into a local first. If it or the generator texts are refused, the
  // manager's state, match id and log have not been replaced.
  std::optional<GameState> state = GameState::from_dict(record.value(key("state")).toObject(), error);
  if (!state) return false;
  DiceManager& dice = manager.dice();
  if (!dice.set_seed_text(text_of(record.value(key("rng_seed")))) ||
      !dice.set_state_text(text_of(record.value(key("rng_state"))))) {
    if (error) *error = key("bad_rng");
    return false;
  }
  manager.mutable_state() = std::move(*state);
  const QString id = record.value(protocol::field::MATCH_ID).toString();
  // The id names the match log's file: only the shape the system makes is taken.
  manager.match_id =
      MatchLog::is_valid_match_id(id) ? id : MatchManager::new_match_id(clock ? *clock : *SystemClock::instance());
  // The log is built from manager.match_id, so the id must be settled first.
  manager.match_log() = MatchLog(manager.match_id, clock);
  manager.capture_streak = 0;
  return true;
}

void TrainingRecovery::on_pause() {
  if (!_enabled || !_app) return;
  OfflineMatchSource* source = _app->open_offline_match();
  // With no offline match open no time is noted, and the return has nothing to judge.
  if (!source) return;
  // Noted even if the save then fails to write, because the time away is judged without the file.
  _background_unix = _now_unix();
  save_source(*source);
}

void TrainingRecovery::on_resume() {
  if (!_enabled) return;
  // Leaving the match and changing the screen wait for the frame step instead of running inside
  // the lifecycle signal.
  _return_pending = true;
}

void TrainingRecovery::tick(double) {
  if (!_return_pending) return;
  // Lowered before the handling, so one return is judged once.
  _return_pending = false;
  _handle_return();
}

void TrainingRecovery::_handle_return() {
  // Below zero means no time away is being measured.
  if (_background_unix < 0.0) return;
  const double elapsed = _now_unix() - _background_unix;
  // Reset before the early exits, so a later return is not measured from this old time.
  _background_unix = -1.0;
  // Exactly 30 s away keeps the match and 31 s ends it. A clock set back while away gives a
  // negative time, which also keeps it.
  if (elapsed <= RESUME_SECONDS || !_app) return;
  // Asked for again rather than remembered from on_pause(), since the match may have closed in
  // between.
  OfflineMatchSource* source = _app->open_offline_match();
  if (!source) return;
  source->leave();  // clears the checkpoint
  _app->home();
  emit abandoned();
}

void TrainingRecovery::follow(rt::AppLifecycle* lifecycle) {
  if (!lifecycle) return;
  // Qt drops these connections when either object is destroyed, so nothing has to disconnect them.
  connect(lifecycle, &rt::AppLifecycle::went_to_background, this, &TrainingRecovery::on_pause);
  connect(lifecycle, &rt::AppLifecycle::came_to_foreground, this, &TrainingRecovery::on_resume);
}

}  // namespace zbk

/*
 * Keeps the settings in memory as insertion-ordered JSON and writes the whole document back to one
 * file. The constructor fills in defaults; load_settings() lays the file over them, migrates the
 * addresses, loads the statistics and creates an identity if there is none. Later writes come
 * through set_value(), which applies the audio rules and saves, or store_value(), which leaves
 * saving to the caller. Statistics live in a typed record beside the JSON and are copied into it
 * at each save. The address functions decide from the build type which saved or received URLs may
 * be used.
 */
#include "services/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/countries.h"
#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "services/game_config.h"
#include "services/ordered_json.h"

namespace zbk {

namespace {

using ordered = zbk::ordered_json::Json;

Settings* g_instance = nullptr;

std::string utf8(const QString& s) {
  return s.toStdString();
}

// QJsonObject sorts its keys, so the store keeps its data as ordered JSON and
// converts at the edges.
ordered to_ordered(const QJsonValue& v) {
  return zbk::ordered_json::from_qt(v);
}

QJsonValue from_ordered(const ordered& j) {
  return zbk::ordered_json::to_qt(j);
}

// Removes outer spaces and one trailing slash, so a path that starts with a slash can be appended
// directly.
QString normalise_address(const QString& saved) {
  QString s = saved.trimmed();
  if (s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

// Matches by suffix, so master_volume and volume keys added later are clamped by set_value() too.
bool is_volume_key(const QString& key) {
  return key.endsWith(QLatin1String("_volume"));
}

}  // namespace

// Defined here so that settings.h does not need the ordered JSON type.
struct Settings::Data {
  ordered data = ordered::object();
};

Settings::Settings(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _d(std::make_unique<Data>()) {
  QString folder = _options.folder;
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  _path = QDir(folder).filePath(QString::fromLatin1(FILE_NAME));

  // The 27 defaults, in this order; other keys are added by their writers.
  ordered& d = _d->data;
  d["install_id"] = "";
  d["first_open_unix"] = 0;
  d["nickname"] = "";
  d["avatar"] = 0;
  d["country"] = "AO";
  d["music"] = false;
  d["sfx"] = true;
  d["vibration"] = true;
  d["music_volume"] = 0.0;
  d["master_volume"] = 1.0;
  d["sfx_volume"] = 0.9;
  d["voice"] = true;
  d["voice_volume"] = 0.9;
  d["effects_quality"] = "AUTO";
  d["anim_speed"] = "FAST";
  d["server_url"] = DEFAULT_SERVER_URL;
  d["content_url"] = "";
  d["board_debug"] = false;
  d["last_pieces"] = 4;
  d["last_world_loop"] = true;
  d["last_ai_players"] = 2;
  d["ai_difficulty"] = 1;
  d["stats"] = ordered::object();
  d["token"] = "";
  d["player_id"] = "";
  d["coins"] = 1000;
  d["competitive_points"] = 0;
}

Settings::~Settings() {
  if (g_instance == this) g_instance = nullptr;
}

Settings* Settings::instance() {
  return g_instance;
}
void Settings::set_instance(Settings* settings) {
  g_instance = settings;
}

double Settings::now_unix() const {
  const Clock* clock = _options.clock ? _options.clock : SystemClock::instance();
  return clock->unix_time();
}

void Settings::load_settings() {
  bool resave = false;
  QByteArray bytes;
  if (read_file(_path, &bytes)) {
    // Exceptions are off: text that fails to parse gives a value that is not an object and so
    // reaches the branch that keeps a copy.
    const ordered file = ordered::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (file.is_object()) {
      // Merged key by key at the top level: a key missing from the file keeps its default, an
      // unknown one is added at the end, and a nested record is replaced whole.
      for (auto it = file.begin(); it != file.end(); ++it) _d->data[it.key()] = *it;
    } else if (!bytes.trimmed().isEmpty()) {
      // The new identity is about to be saved over it: keep the damaged file,
      // which may still hold the only copy of a guest account's token.
      write_file_atomic(_path + QStringLiteral(".corrupt"), bytes, {true, 0600});
    }
  }
  // Migration runs on the defaults too, so a release build's first file
  // already holds the public content address.
  const bool dev = _options.build.development_enabled();
  const QJsonValue server = get_value(QStringLiteral("server_url"));
  const QString migrated_server = migrate_server_url(server.toString(), dev);
  // A saved value that is not a string reads as empty text, so the type is tested as well;
  // otherwise a wrong type could stay in the store when the migrated address is empty too.
  if (!server.isString() || migrated_server != server.toString()) {
    store_value(QStringLiteral("server_url"), migrated_server);
    resave = true;
  }
  const QJsonValue content = get_value(QStringLiteral("content_url"));
  const QString migrated_content = migrate_content_url(content.toString(), dev);
  if (!content.isString() || migrated_content != content.toString()) {
    store_value(QStringLiteral("content_url"), migrated_content);
    resave = true;
  }
  // Statistics come in before the first-run save, so a file that lost its
  // identity but kept its statistics does not lose them too.
  _stats.load_dict(get_value(QStringLiteral("stats")).toObject());

  // An empty id means a new installation or a file that lost its identity. first_run() saves
  // everything, the migrated addresses included, so the pending save is dropped.
  if (get_value(QStringLiteral("install_id")).toString().isEmpty()) {
    first_run();
    resave = false;
  }
  // Music stays off whatever the file says, and set_value() enforces the same. This happens in
  // memory and does not by itself cause a save.
  _d->data["music"] = false;
  _d->data["music_volume"] = 0.0;
  if (resave) save_settings();
}

// Uses store_value() throughout, so the new identity, country and avatar reach the file in one
// save.
void Settings::first_run() {
  new_identity();
  store_value(QStringLiteral("country"), guess_country());
  const QString sim = _options.sim_country ? _options.sim_country().toUpper() : QString();
  // Records whether the country came from the SIM or from the locale and default. The SIM counts
  // only if its code is in Countries, the same test guess_country() makes.
  store_value(QStringLiteral("country_source"), Countries::has(sim) ? QStringLiteral("sim") : QStringLiteral("guess"));
  QRandomGenerator* rng = _options.random ? _options.random : QRandomGenerator::system();
  // The upper bound is exclusive, so the avatar is 0 to 11.
  store_value(QStringLiteral("avatar"), static_cast<qint64>(rng->bounded(AVATAR_COUNT)));
  save_settings();
}

void Settings::new_identity() {
  // The install id identifies this installation everywhere: always from the
  // cryptographic source, whatever generator the caller injected.
  quint32 words[4];
  // Four 32-bit words make 16 bytes, written as 32 hexadecimal digits.
  QRandomGenerator::system()->fillRange(words);
  const QByteArray raw(reinterpret_cast<const char*>(words), sizeof(words));
  store_value(QStringLiteral("install_id"), QString::fromLatin1(raw.toHex()));
  store_value(QStringLiteral("first_open_unix"), static_cast<qint64>(std::floor(now_unix())));
  store_value(QStringLiteral("nickname"), random_nickname());
}

QString Settings::random_nickname() const {
  QRandomGenerator* rng = _options.random ? _options.random : QRandomGenerator::system();
  // Padded to three digits: a draw of 7 gives "Jogador007", and the highest is "Jogador999".
  return QStringLiteral("Jogador%1").arg(rng->bounded(1000), 3, 10, QLatin1Char('0'));
}

// The SIM comes first, then the locale's second part: "pt_BR" gives BR if Countries knows it. A
// locale without a region, such as "pt", falls through to AO.
QString Settings::guess_country() const {
  const QString sim = _options.sim_country ? _options.sim_country().toUpper() : QString();
  if (Countries::has(sim)) return sim;
  const QString locale = _options.locale_name.isEmpty() ? QLocale::system().name() : _options.locale_name;
  const QStringList parts = locale.split(QLatin1Char('_'));
  if (parts.size() >= 2) {
    const QString code = parts.at(1).left(2).toUpper();
    if (Countries::has(code)) return code;
  }
  return QStringLiteral("AO");
}

QString Settings::country_name(const QString& code) const {
  return Countries::name_of(code);
}

// def stands in for an absent key only. A stored value of an unexpected type comes back as it is,
// so callers convert it themselves.
QJsonValue Settings::get_value(const QString& key, const QJsonValue& def) const {
  const auto it = _d->data.find(utf8(key));
  if (it == _d->data.end()) return def;
  return from_ordered(*it);
}

bool Settings::has(const QString& key) const {
  return _d->data.contains(utf8(key));
}

QStringList Settings::keys() const {
  QStringList out;
  for (auto it = _d->data.begin(); it != _d->data.end(); ++it) out << QString::fromStdString(it.key());
  return out;
}

QStringList Settings::record_keys(const QString& key) const {
  QStringList out;
  const auto it = _d->data.find(utf8(key));
  if (it == _d->data.end() || !it->is_object()) return out;
  for (auto k = it->begin(); k != it->end(); ++k) out << QString::fromStdString(k.key());
  return out;
}

void Settings::store_value(const QString& key, const QJsonValue& value) {
  // The typed record is the one that is saved, so a written dictionary goes there.
  if (key == QLatin1String("stats")) _stats.load_dict(value.toObject());
  // For "stats" this copy is provisional: save_settings() overwrites it from the typed record.
  _d->data[utf8(key)] = to_ordered(value);
}

// Keeps each sound switch and its volume in agreement. Setting sfx_volume to 0 also turns sfx off;
// turning sfx on while its volume is 0 raises the volume to 0.8. The linked key is written with
// store_value(), so these rules do not trigger each other and there is one save per call.
void Settings::set_value(const QString& key, const QJsonValue& value) {
  QJsonValue v = value;
  if (key == QLatin1String("music")) v = false;
  if (key == QLatin1String("music_volume")) v = 0.0;
  if (is_volume_key(key)) {
    const double d = json::to_double(v, 0.0);
    // A volume of 1.7 becomes 1.0. NaN and infinity are caught before the clamp, which would let
    // NaN through, and become 0.
    v = std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 0.0;
  }
  store_value(key, v);

  if ((key == QLatin1String("music") || key == QLatin1String("sfx") || key == QLatin1String("voice")) &&
      json::to_bool(v)) {
    const QString volume_key = key + QStringLiteral("_volume");
    if (json::to_double(get_value(volume_key, 0.8), 0.8) <= 0.001) store_value(volume_key, 0.8);
  }
  if (key == QLatin1String("music_volume") || key == QLatin1String("sfx_volume") ||
      key == QLatin1String("voice_volume")) {
    // "_volume" has 7 characters, so "sfx_volume" becomes "sfx". master_volume has no switch and
    // is left out of the condition.
    store_value(key.chopped(7), v.toDouble() > 0.001);
  }
  save_settings();
}

void Settings::save_settings() {
  // The typed record may have changed since the last save, so it is copied in before the document
  // is turned into text.
  _d->data["stats"] = to_ordered(_stats.to_dict());
  // With the replace handler, a string holding invalid UTF-8 is written with substitute
  // characters; the default handler would throw and the save would be lost.
  const std::string text = _d->data.dump(2, ' ', false, ordered::error_handler_t::replace);
  // Owner-only: the file holds the session token and the guest identity.
  const QString folder = QFileInfo(_path).absolutePath();
  if (ensure_folder(folder, 0700)) {
    AtomicWriteOptions opts;
    opts.mode = 0600;
    write_file_atomic(_path, QByteArray::fromStdString(text), opts);
  }
  // Listeners follow the values in memory, so the signal does not depend on the outcome of the
  // write.
  emit changed();
}

// What is not written here survives, the statistics included. The changes are batched with
// store_value(), so the new identity and the cleared token reach the file together.
void Settings::forget_account() {
  new_identity();
  store_value(QStringLiteral("analytics_first_open_sent"), false);
  store_value(QStringLiteral("player_id"), QString());
  store_value(QStringLiteral("token"), QString());
  store_value(QStringLiteral("account_linked"), false);
  store_value(QStringLiteral("account_photos"), QJsonObject());
  store_value(QStringLiteral("skin_photo"), QString());
  save_settings();
}

// A release build ignores the saved address altogether; a development build keeps it, tidied.
QString Settings::migrate_server_url(const QString& saved, bool allow_development) {
  if (!allow_development) return QString::fromLatin1(DEFAULT_SERVER_URL);
  return normalise_address(saved);
}

QString Settings::migrate_content_url(const QString& saved, bool allow_development) {
  const QString s = normalise_address(saved);
  if (!allow_development) return QString::fromLatin1(DEFAULT_CONTENT_URL);
  // Only the host is compared, so the retired address is recognised with any scheme, port or path.
  if (!s.isEmpty() && QUrl(s).host().compare(QLatin1String(RETIRED_DEVELOPMENT_HOST), Qt::CaseInsensitive) == 0) {
    return QString::fromLatin1(DEFAULT_CONTENT_URL);
  }
  return s;
}

// The build is checked again on reading, because set_value() can store another server_url after
// the migration has run.
QString Settings::effective_server_url() const {
  if (!_options.build.development_enabled()) return QString::fromLatin1(DEFAULT_SERVER_URL);
  return json::to_string(get_value(QStringLiteral("server_url")), QString::fromLatin1(DEFAULT_SERVER_URL));
}

// Turns a file reference into a full URL, or an empty string when it is refused. "/cdn/a.png" is
// appended to the given base; a full URL on another host with that same path is moved to the
// public content host.
QString Settings::resolve_public_file_url(const QString& value, const QString& base_in, bool allow_development,
                                          bool apk) {
  const QString v = value.trimmed();
  const QString content = QString::fromLatin1(DEFAULT_CONTENT_URL);
  QString base = base_in;
  QString path = v;
  // The package path counts only when the caller passes apk, and its query is ignored in the
  // comparison, so "/api/client/app/apk?v=3" matches.
  const auto is_public_path = [apk](const QString& p) {
    if (p.startsWith(QLatin1String("/cdn/"))) return true;
    return apk && p.section(QLatin1Char('?'), 0, 0) == QLatin1String("/api/client/app/apk");
  };
  if (v.startsWith(QLatin1String("http://")) || v.startsWith(QLatin1String("https://"))) {
    const qsizetype after_scheme = v.indexOf(QLatin1String("://")) + 3;
    const qsizetype slash = v.indexOf(QLatin1Char('/'), after_scheme);
    const QString origin = slash < 0 ? v : v.left(slash);
    path = slash < 0 ? QStringLiteral("/") : v.mid(slash);
    // A URL already on the content origin keeps just its path and is joined to the caller's base.
    // A foreign one outside the public paths is returned unchanged in development and refused in
    // release.
    if (origin != content) {
      if (!is_public_path(path)) return allow_development ? v : QString();
      base = content;
    }
  }
  if (!allow_development) {
    // A path that begins with /cdn/ could still lead out of it through "..", a backslash or an
    // encoded character, so release builds accept none of these.
    if (path.contains(QLatin1String("..")) || path.contains(QLatin1Char('%')) || path.contains(QLatin1Char('\\'))) {
      return QString();
    }
    if (!is_public_path(path)) return QString();
  }
  // The result needs exactly one leading slash: a relative name such as "a.png" or a path opening
  // with two slashes gives an empty string.
  if (path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("//"))) return base + path;
  return QString();
}

// An unknown speed name counts as FAST. The configuration can replace each built-in multiplier,
// but 0.01 is raised to 0.05 and a value that is not finite gives way to the built-in one.
double Settings::anim_multiplier() const {
  const QString speed = json::to_string(get_value(QStringLiteral("anim_speed")), QStringLiteral("FAST"));
  QString key = QStringLiteral("animation.speed.fast");
  double fallback = SPEED_FAST;
  if (speed == QLatin1String("NORMAL")) {
    key = QStringLiteral("animation.speed.normal");
    fallback = SPEED_NORMAL;
  } else if (speed == QLatin1String("VERY_FAST")) {
    key = QStringLiteral("animation.speed.very_fast");
    fallback = SPEED_VERY_FAST;
  }
  const double m = _config ? _config->f(key, fallback) : fallback;
  return std::isfinite(m) ? std::max(0.05, m) : fallback;
}

// An explicit choice wins. AUTO is worked out on each call, so on mobile the answer can move
// between MEDIUM and LOW as memory pressure changes; other builds get HIGH.
QString Settings::effects_quality() const {
  const QString q = json::to_string(get_value(QStringLiteral("effects_quality")), QStringLiteral("AUTO"));
  if (q != QLatin1String("AUTO")) return q;
  if (_options.build.mobile) {
    const bool strained = _options.memory_pressure && _options.memory_pressure();
    return strained ? QStringLiteral("LOW") : QStringLiteral("MEDIUM");
  }
  return QStringLiteral("HIGH");
}

double Settings::effects_scale() const {
  const QString q = effects_quality();
  if (q == QLatin1String("LOW")) return 0.4;
  if (q == QLatin1String("MEDIUM")) return 0.7;
  // HIGH and any unrecognised name get the full scale.
  return 1.0;
}

// The result goes into the typed record under default economy rules, and the save then carries it
// to the file.
void Settings::record_training_result(int rank, int player_count) {
  _stats.record(QStringLiteral("training"), rank, player_count, false, EconomyRulesConfig());
  save_settings();
}

}  // namespace zbk

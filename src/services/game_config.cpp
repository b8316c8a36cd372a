/*
 * Holds the configuration values in force and decides when a new set may replace them.
 * Construction builds _defaults from the schema and the packaged files, then lays the cached set
 * over them unless this is the preview. A set parked with set_pending enters through
 * apply_safe_overrides once the match counter is 0. apply_override_set rebuilds _values from
 * _defaults and emits config_applied, and the typed reads look only in _values. The rest works out
 * the web base address and talks to the preview's page.
 */
#include "services/game_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "services/page_bridge.h"
#include "services/settings.h"
#include "services/web_backend.h"

namespace zbk {

namespace {

GameConfig* g_instance = nullptr;

// These prefixes mark what the packaged design may set, and what load_cache drops from an older
// cached set.
bool is_design_key(const QString& key) {
  return key.startsWith(QLatin1String("design.")) || key.startsWith(QLatin1String("ui.startup."));
}

// A file that cannot be read gives an empty object, so callers treat missing and empty alike.
QJsonObject read_object(const QString& path) {
  QByteArray bytes;
  QJsonObject out;
  if (read_file(path, &bytes)) json::parse_object(bytes, &out);
  return out;
}

// Leading digits of a version part; anything else reads 0.
qint64 version_part(const QStringList& parts, int i) {
  if (i >= parts.size()) return 0;
  qint64 n = 0;
  for (QChar c : parts.at(i).trimmed()) {
    // The limit is tested before multiplying: at most 10^17 * 10 + 9, about 10^18, which fits a
    // qint64.
    if (c < QLatin1Char('0') || c > QLatin1Char('9') || n > 100000000000000000LL) break;
    n = n * 10 + (c.unicode() - '0');
  }
  return n;
}

}  // namespace

GameConfig::GameConfig(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  // The order matters: build_defaults needs the schema, and load_cache needs the folder, the
  // defaults and the packaged design version.
  _schema = std::make_unique<ConfigSchema>(_options.schema_path);
  _folder =
      _options.folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : _options.folder;
  ensure_folder(QDir(_folder).filePath(QStringLiteral("remote")), 0700);
  // A back end made here has this object as its parent and is deleted with it.
  _web = _options.web ? _options.web : new WebBackend(_options.clock, this);
  build_defaults();
  if (!_options.preview) load_cache();
  // Only the preview's page talks to us; desktop and phone builds have none.
  if (_options.preview) {
    if (PageBridge* page = PageBridge::instance()) {
      // The page may still hold the handler when this object is gone; the QPointer then reads null
      // and the message is dropped.
      QPointer<GameConfig> self = this;
      page->listen([self](const QString& origin, const QByteArray& data) {
        if (self) self->receive_page_message(origin, data);
      });
    }
  }
}

GameConfig::~GameConfig() {
  if (_options.preview) {
    if (PageBridge* page = PageBridge::instance()) page->listen(nullptr);
  }
  // Cleared only while it still points here, so destroying a replaced instance leaves its
  // successor registered.
  if (g_instance == this) g_instance = nullptr;
}

GameConfig* GameConfig::instance() {
  return g_instance;
}
void GameConfig::set_instance(GameConfig* config) {
  g_instance = config;
}

QString GameConfig::cache_path() const {
  return QDir(_folder).filePath(QString::fromLatin1(CACHE_FILE));
}

double GameConfig::now_unix() const {
  return (_options.clock ? _options.clock : SystemClock::instance())->unix_time();
}

void GameConfig::build_defaults() {
  _defaults = _schema->defaults();
  const auto lay = [this](const QJsonObject& layer, bool design_only) {
    for (auto it = layer.begin(); it != layer.end(); ++it) {
      if (design_only && !is_design_key(it.key())) continue;
      // Unknown keys and values that fail the schema are skipped one by one, leaving the lower
      // layer's value in place.
      if (!_schema->has(it.key()) || !_schema->check_value(it.key(), it.value()).isEmpty()) continue;
      _defaults.insert(it.key(), _schema->normalised(it.key(), it.value()));
    }
  };
  const QJsonObject packaged = read_object(_options.defaults_path);
  // The packaged file may hold the values under "values" or be the plain object of values itself.
  lay(packaged.value(QLatin1String("values")).isObject() ? packaged.value(QLatin1String("values")).toObject()
                                                         : packaged,
      false);
  // The preview starts without the packaged design, and its design version stays empty. Elsewhere
  // this layer comes last, so it wins over the packaged defaults, but only for design keys.
  if (!_options.preview) {
    const QJsonObject design = read_object(_options.design_path);
    if (design.value(QLatin1String("values")).isObject()) {
      _design_version = design.value(QLatin1String("production_version")).toString();
      lay(design.value(QLatin1String("values")).toObject(), true);
    }
  }
  _values = _defaults;
  _version = QStringLiteral("default");
  _channel = QStringLiteral("default");
  _source = QStringLiteral("defaults");
}

void GameConfig::load_cache() {
  const QString path = cache_path();
  if (!QFileInfo::exists(path)) return;
  const QJsonObject cfg = read_object(path);
  const ConfigValidation check = validate_config(cfg);
  if (!check.ok) {
    _last_error = QStringLiteral("cache inválida: ") + check.errors.join(QStringLiteral(", "));
    // A rejected cache is deleted so that the next start does not meet it again; the defaults
    // built earlier stay in force.
    QFile::remove(path);
    return;
  }
  QJsonObject values = check.values;
  const QString version = json::str(cfg, QStringLiteral("version"), QStringLiteral("?"));
  // A newer packaged design wins over the design of an older cached set.
  if (design_version_newer(_design_version, version)) {
    for (const QString& key : values.keys()) {
      if (is_design_key(key)) values.remove(key);
    }
  }
  _minimum_supported_version = json::str(cfg, QStringLiteral("minimum_supported_app_version"));
  apply_override_set(values, version, json::str(cfg, QStringLiteral("channel"), QStringLiteral("cache")),
                     QStringLiteral("cache"));
}

ConfigValidation GameConfig::validate_config(const QJsonValue& cfg) const {
  ConfigValidation bad;
  const QJsonObject env = cfg.toObject();
  if (!cfg.isObject() || !env.value(QLatin1String("values_json")).isString() || !env.contains(QLatin1String("hash"))) {
    bad.errors << QStringLiteral("envelope inválido");
    return bad;
  }
  // The hash covers the UTF-8 bytes of the text as delivered, before parsing, because writing
  // parsed JSON out again could change spacing or key order. The comparison is case-sensitive
  // against lower-case hex.
  const QByteArray text = env.value(QLatin1String("values_json")).toString().toUtf8();
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
  if (digest != env.value(QLatin1String("hash")).toString()) {
    bad.errors << QStringLiteral("hash incorreto");
    return bad;
  }
  const QJsonDocument doc = QJsonDocument::fromJson(text);
  // Text that is broken or not an object becomes Undefined, and the schema's validation gives the
  // verdict.
  const QJsonValue parsed = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(QJsonValue::Undefined);
  return _schema->validate(parsed, true);
}

bool GameConfig::cache_last_known_good(const QJsonObject& cfg) {
  const QString channel = json::str(cfg, QStringLiteral("channel"));
  // Keeps the envelope's form, with values_json and hash copied unchanged, so that load_cache can
  // verify it at the next start. Nothing is validated here.
  const QJsonObject out{
      {"version", json::str(cfg, QStringLiteral("version"))},
      {"channel", channel.isEmpty() ? QStringLiteral("production") : channel},
      {"values_json", json::str(cfg, QStringLiteral("values_json"))},
      {"hash", json::str(cfg, QStringLiteral("hash"))},
      {"fetched_unix", now_unix()},
      {"minimum_supported_app_version", json::str(cfg, QStringLiteral("minimum_supported_app_version"))},
  };
  const QString path = cache_path();
  if (!ensure_folder(QFileInfo(path).absolutePath(), 0700)) return false;
  AtomicWriteOptions opts;
  opts.mode = 0600;
  return write_file_atomic(path, QJsonDocument(out).toJson(QJsonDocument::Indented), opts);
}

void GameConfig::apply_override_set(const QJsonObject& overrides, const QString& version, const QString& channel,
                                    const QString& source) {
  // Always from the defaults, so a key the new set no longer overrides
  // returns to its default.
  QJsonObject next = _defaults;
  // Values go in unchecked, so callers must pass a set that has already been validated.
  for (auto it = overrides.begin(); it != overrides.end(); ++it) next.insert(it.key(), it.value());
  _values = next;
  _version = version;
  _channel = channel;
  _source = source;
  // Emitted last, so that handlers already read the new values and version.
  emit config_applied(version);
}

void GameConfig::set_pending(const QJsonObject& values, const QString& version, const QString& channel) {
  // A second set replaces one still waiting; the two are not merged.
  _pending.present = true;
  _pending.values = values;
  _pending.version = version;
  _pending.channel = channel;
}

bool GameConfig::apply_safe_overrides() {
  if (!_pending.present || _in_match > 0) return false;
  // Copied and cleared before applying, because config_applied handlers run inside that call: one
  // that calls back here finds nothing to apply twice, and a set it parks is not wiped afterwards.
  const Pending p = _pending;
  _pending = Pending{};
  apply_override_set(p.values, p.version, p.channel, QStringLiteral("remote"));
  return true;
}

void GameConfig::enter_preview() {
  // Set before build_defaults, which would otherwise lay the packaged design again.
  _options.preview = true;
  _in_match = 0;
  _design_version.clear();
  build_defaults();
  if (PageBridge* page = PageBridge::instance()) {
    QPointer<GameConfig> self = this;
    page->listen([self](const QString& origin, const QByteArray& data) {
      if (self) self->receive_page_message(origin, data);
    });
  }
  emit config_applied(_version);
}

QString GameConfig::preview_origin() const {
  if (!_options.preview) return QString();
  if (!_preview_origin.isEmpty()) return _preview_origin;
  const PageBridge* page = PageBridge::instance();
  return page ? page->origin() : QString();
}

void GameConfig::_post_to_admin(const QByteArray& json_text) const {
  PageBridge* page = PageBridge::instance();
  const QString origin = preview_origin();
  // Pictures and texts of the player's screen: only ever to the admin page itself.
  if (!page || origin.isEmpty()) return;
  page->post_to_parent(json_text, origin);
}

void GameConfig::set_in_match(bool on) {
  if (_options.preview) {
    _in_match = 0;
  } else {
    // A counter rather than a switch, so overlapping match screens work: on, on, off leaves 1 and
    // the pending set still waits. An unmatched off stops at 0.
    _in_match = std::max(0, _in_match + (on ? 1 : -1));
  }
  if (_in_match == 0) apply_safe_overrides();
}

double GameConfig::server_now() const {
  return now_unix() + _server_time_offset;
}

QString GameConfig::content_url() const {
  if (_options.preview) return preview_origin();
  const Settings* settings = _options.settings ? _options.settings : Settings::instance();
  const BuildInfo& build = settings ? settings->build() : BuildInfo::current();
  // Without development mode the stored addresses are ignored and the built-in one is used.
  if (!build.development_enabled()) return QString::fromLatin1(Settings::DEFAULT_CONTENT_URL);
  if (!settings) return QString();
  // An address stored for content comes before one derived from the game server.
  const QString own =
      Settings::migrate_content_url(json::to_string(settings->get_value(QStringLiteral("content_url"))), true);
  if (!own.isEmpty()) return own;
  const QString server = json::to_string(settings->get_value(QStringLiteral("server_url"))).trimmed();
  if (server.isEmpty()) return QString();
  if (server == QLatin1String(Settings::DEFAULT_SERVER_URL) || server == QLatin1String(Settings::FALLBACK_SERVER_URL))
    return QString::fromLatin1(Settings::DEFAULT_CONTENT_URL);
  // The host ends at the first slash or colon, which drops the server's own port: a ws server on
  // port 9000 gives http on the same host with port 8920.
  static const QRegularExpression pattern(QStringLiteral("^(wss?)://([^/:]+)"));
  const QRegularExpressionMatch m = pattern.match(server);
  if (!m.hasMatch()) return QString();
  const QString scheme = m.captured(1) == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http");
  return scheme + QStringLiteral("://") + m.captured(2) + QLatin1Char(':') + QString::number(ADMIN_HTTP_PORT);
}

QString GameConfig::public_file_url(const QString& value, bool apk) const {
  const Settings* settings = _options.settings ? _options.settings : Settings::instance();
  const BuildInfo& build = settings ? settings->build() : BuildInfo::current();
  return Settings::resolve_public_file_url(value, content_url(), build.development_enabled() || _options.preview, apk);
}

// Compares part by part as numbers and ignores what follows "+". "1.10" is newer than "1.9"
// because 10 > 9; "1.2" and "1.2.0" are equal, since a missing part reads 0, and equal gives
// false.
bool GameConfig::design_version_newer(const QString& candidate, const QString& previous) {
  const QStringList a = candidate.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
  const QStringList b = previous.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
  const int n = static_cast<int>(std::max(a.size(), b.size()));
  for (int k = 0; k < n; ++k) {
    const qint64 x = version_part(a, k);
    const qint64 y = version_part(b, k);
    if (x != y) return x > y;
  }
  return false;
}

// Returns the stored value unconverted, even a JSON null; only an absent key gives the fallback.
QJsonValue GameConfig::v(const QString& key, const QJsonValue& fallback) const {
  const auto it = _values.constFind(key);
  return it == _values.constEnd() ? fallback : it.value();
}

double GameConfig::f(const QString& key, double fallback) const {
  const auto it = _values.constFind(key);
  return it == _values.constEnd() ? fallback : json::to_double(it.value(), fallback);
}

int GameConfig::i(const QString& key, int fallback) const {
  const auto it = _values.constFind(key);
  return it == _values.constEnd() ? fallback : json::to_int(it.value(), fallback);
}

bool GameConfig::b(const QString& key, bool fallback) const {
  const auto it = _values.constFind(key);
  return it == _values.constEnd() ? fallback : json::to_bool(it.value(), fallback);
}

QString GameConfig::s(const QString& key, const QString& fallback) const {
  const auto it = _values.constFind(key);
  return it == _values.constEnd() ? fallback : json::to_string(it.value(), fallback);
}

double GameConfig::layout(const QString& profile, const QString& element, const QString& prop, double fallback) const {
  // The three names are filled in together, so a "%2" inside one is not replaced: "phone",
  // "board", "x" reads "layout.phone.board.x".
  return f(QStringLiteral("layout.%1.%2.%3").arg(profile, element, prop), fallback);
}

}  // namespace zbk

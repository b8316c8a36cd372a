/*
 * Keeps the server in step with a back end: it pulls a JSON reply over HTTP at intervals, applies
 * it to the configuration, economy rules and catalogue, and posts launch data the other way.
 * setup() must come first, since it records the local base values, finds address and key, applies
 * the cached reply and starts the first pull. After that frame() drives everything: network
 * callbacks only queue a Completion, and frame() takes it from the queue and hands pulls to
 * apply(). At most one pull and one post are under way at a time, each in its own Request slot.
 */
#include "server/hub/admin_sync.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <cmath>
#include <utility>

#include "core/atomic_file.h"
#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "server/hub/catalog_core.h"
#include "server/hub/server_config.h"
#include "server/store/server_store.h"

namespace zbk::server {

const QString AdminSync::CACHE_FILE = QStringLiteral("admin_sync_cache.json");
const QString AdminSync::BOOTSTRAP_PATH = QStringLiteral("/api/server/bootstrap");
const QString AdminSync::LAUNCH_PATH = QStringLiteral("/api/server/launch");

// Each pair holds the back end's key first and the server configuration's key second, so a reply's
// ads.daily_cap is stored as ads_daily_cap. apply() only carries over keys listed here or in
// COLLECTION_MAP.
const QList<std::pair<QString, QString>> AdminSync::CONFIG_MAP = {
    {QStringLiteral("matchmaking.turn_time_seconds"), QStringLiteral("turn_time_seconds")},
    {QStringLiteral("matchmaking.auto_roll_delay_ms"), QStringLiteral("auto_roll_delay_ms")},
    {QStringLiteral("matchmaking.auto_move_delay_ms"), QStringLiteral("auto_move_delay_ms")},
    {QStringLiteral("matchmaking.online_entry"), QStringLiteral("online_entry")},
    {QStringLiteral("matchmaking.rematch_window_seconds"), QStringLiteral("rematch_window_seconds")},
    {QStringLiteral("matchmaking.private_rooms_ranked"), QStringLiteral("private_rooms_ranked")},
    {QStringLiteral("network.reconnect_grace_seconds"), QStringLiteral("reconnect_grace_seconds")},
    {QStringLiteral("network.minimum_supported_app_version"), QStringLiteral("min_client_version")},
    {QStringLiteral("ranking.weekly.utc_offset_hours"), QStringLiteral("weekly_utc_offset")},
    {QStringLiteral("ranking.weekly.prize_gems_1"), QStringLiteral("weekly_prize_gems_1")},
    {QStringLiteral("ranking.weekly.prize_gems_2"), QStringLiteral("weekly_prize_gems_2")},
    {QStringLiteral("ranking.weekly.prize_gems_3"), QStringLiteral("weekly_prize_gems_3")},
    {QStringLiteral("ads.enabled"), QStringLiteral("ads_enabled")},
    {QStringLiteral("ads.daily_cap"), QStringLiteral("ads_daily_cap")},
    {QStringLiteral("ads.cooldown_seconds"), QStringLiteral("ads_cooldown_seconds")},
    {QStringLiteral("ads.reward_coins"), QStringLiteral("ads_reward_coins")},
    {QStringLiteral("ads.video_rewards"), QStringLiteral("ads_video_rewards")},
    {QStringLiteral("liveops.reward_claim_days"), QStringLiteral("reward_claim_days")},
    {QStringLiteral("liveops.tutorial_reward_coins"), QStringLiteral("tutorial_reward_coins")},
    {QStringLiteral("liveops.duplicate_item_coins"), QStringLiteral("duplicate_item_coins")},
};

const QList<std::pair<QString, QString>> AdminSync::COLLECTION_MAP = {
    {QStringLiteral("collections.owned_only"), QStringLiteral("collections_owned_only")},
    {QStringLiteral("collections.default_items"), QStringLiteral("collections_default_items")},
};

// A key added here also needs a branch in economy_value and in set_economy_value: the first
// returns the house rake for a key it does not name, the second changes nothing.
const QStringList AdminSync::ECONOMY_KEYS = {
    QStringLiteral("economy.starting_balance"), QStringLiteral("economy.refill_below"),
    QStringLiteral("economy.refill_to"), QStringLiteral("economy.second_refund_pct"),
    QStringLiteral("economy.house_rake_pct")};

// The last match wins: for the prefix --x=, the arguments --x=1 --x=2 give 2. first_of below stops
// at the first match instead.
QString argument_value(const QStringList& args, const QString& prefix) {
  QString found;
  for (const QString& a : args)
    if (a.startsWith(prefix)) found = a.mid(prefix.size());
  return found;
}

namespace {
enum class Source { ARGUMENT, ENVIRONMENT, CONFIG };

// Looks in the arguments, then the environment, then the configuration. An argument counts even
// with nothing after its prefix, so a bare --admin-url= hides the other two, while an empty
// environment variable is passed over. The source is reported so that setup() can warn about a key
// given on the command line.
QString first_of(const QStringList& args, const QString& prefix, const char* env, const QString& config_value,
                 Source* source = nullptr) {
  for (const QString& a : args) {
    if (!a.startsWith(prefix)) continue;
    if (source) *source = Source::ARGUMENT;
    return a.mid(prefix.size());
  }
  const QString e = qEnvironmentVariable(env);
  if (!e.isEmpty()) {
    if (source) *source = Source::ENVIRONMENT;
    return e;
  }
  if (source) *source = Source::CONFIG;
  return config_value;
}

// The key travels in a header: only over TLS, or to this machine.
bool safe_address(const QString& url) {
  const QUrl u(url);
  if (u.scheme() == QLatin1String("https")) return !u.host().isEmpty();
  if (u.scheme() != QLatin1String("http")) return false;
  if (u.host() == QLatin1String("localhost")) return true;
  // QHostAddress parses only literal addresses and does no name lookup, so any host name other
  // than localhost gives a null address and is refused over plain http.
  const QHostAddress host(u.host());
  return !host.isNull() && host.isLoopback();
}

// Versions may arrive as a number or as text: 12 and "12" both give "12". Null, arrays and objects
// give an empty string.
QString text_of(const QJsonValue& v) {
  if (v.isDouble()) return QString::number(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return v.toString();
}

QJsonValue economy_value(const EconomyRulesConfig& e, const QString& key) {
  if (key == QLatin1String("economy.starting_balance")) return static_cast<qint64>(e.starting_balance);
  if (key == QLatin1String("economy.refill_below")) return static_cast<qint64>(e.refill_below);
  if (key == QLatin1String("economy.refill_to")) return static_cast<qint64>(e.refill_to);
  if (key == QLatin1String("economy.second_refund_pct")) return e.second_refund_pct;
  return e.house_rake_pct;
}

// The present value is handed to each conversion as its fallback.
void set_economy_value(EconomyRulesConfig& e, const QString& key, const QJsonValue& v) {
  if (key == QLatin1String("economy.starting_balance"))
    e.starting_balance = json::to_i64(v, e.starting_balance);
  else if (key == QLatin1String("economy.refill_below"))
    e.refill_below = json::to_i64(v, e.refill_below);
  else if (key == QLatin1String("economy.refill_to"))
    e.refill_to = json::to_i64(v, e.refill_to);
  else if (key == QLatin1String("economy.second_refund_pct"))
    e.second_refund_pct = json::to_double(v, e.second_refund_pct);
  else if (key == QLatin1String("economy.house_rake_pct"))
    e.house_rake_pct = json::to_double(v, e.house_rake_pct);
}
}  // namespace

AdminSync::AdminSync(Clock* clock) : _clock(clock ? clock : SystemClock::instance()) {
  _rules_version = _schema.rules_version();
}

AdminSync::~AdminSync() {
  // Replies belong to the access manager; none may report into a gone link.
  for (Request* r : {&_pull, &_post})
    if (r->reply) {
      // Disconnecting comes before abort(), because abort() emits finished and would run the
      // callback from _watch on an object being destroyed.
      r->reply->disconnect();
      r->reply->abort();
    }
}

void AdminSync::_log(const QString& text) const {
  if (_targets.log) _targets.log(text);
}

// The order of the steps matters: the base values are taken before the cached reply is applied,
// otherwise values from the back end would become the base and could no longer be withdrawn.
// Config, economy and store may each be null, and their steps are then skipped.
void AdminSync::setup(const QStringList& args, const Targets& targets) {
  _targets = targets;
  const ServerConfig empty_config;
  const ServerConfig& config = _targets.config ? *_targets.config : empty_config;
  // 1. The base values a key returns to when the back end stops sending it.
  _base_config = config.values();
  if (_targets.economy)
    for (const QString& k : ECONOMY_KEYS) _base_economy.insert(k, economy_value(*_targets.economy, k));
  _rules_version = _schema.rules_version();
  const double timeout = config.real(QStringLiteral("admin_timeout_seconds"), TIMEOUT_S);
  // Zero, negative and non-finite timeouts fall back to the default, and long ones are cut to an
  // hour: 9000 becomes 3600.
  _timeout_s = std::isfinite(timeout) && timeout > 0.0 ? std::min(timeout, 3600.0) : TIMEOUT_S;

  // 2. Address and key.
  _url = first_of(args, QStringLiteral("--admin-url="), "ZBK_ADMIN_URL", config.text(QStringLiteral("admin_url")));
  // The request paths start with a slash of their own, so one at the end of the address would be
  // doubled.
  if (_url.endsWith(QLatin1Char('/'))) _url.chop(1);
  Source key_source = Source::CONFIG;
  _key = first_of(args, QStringLiteral("--admin-key="), "ZBK_ADMIN_KEY",
                  config.text(QStringLiteral("admin_server_key")), &key_source);
  if (!_key.isEmpty() && key_source == Source::ARGUMENT)
    _log(
        QStringLiteral("Admin Studio: a chave dada em --admin-key= fica visível a outros utilizadores na lista de "
                       "processos; usa --admin-key-file=."));
  if (_key.isEmpty()) {
    // The key file is consulted only when no key was found directly. Trimming drops the line break
    // that an editor leaves at the end of the file, which must not end up in the header.
    const QString file = first_of(args, QStringLiteral("--admin-key-file="), "ZBK_ADMIN_KEY_FILE",
                                  config.text(QStringLiteral("admin_server_key_file")));
    QByteArray bytes;
    if (!file.isEmpty() && read_file(file, &bytes)) _key = QString::fromUtf8(bytes).trimmed();
  }
  bool refused = false;
  if (!_url.isEmpty() && !safe_address(_url)) {
    _log(
        QStringLiteral("Admin Studio: admin_url recusado (só https, ou http num endereço local), porque a chave "
                       "segue em cada pedido."));
    _url.clear();
    // Remembered so that the step for a missing link does not add a second message about an
    // address that was given but refused.
    refused = true;
  }

  // 3. The last accepted reply, applied but never written back.
  if (_targets.store) {
    QByteArray bytes;
    QJsonObject cached;
    // The cached reply passes the same validation as a fresh one; if it is refused, the local
    // values stay in force. This happens before the link is checked, so a server without a link
    // uses it too.
    if (read_file(_targets.store->dir() + QLatin1Char('/') + CACHE_FILE, &bytes) && json::parse_object(bytes, &cached))
      apply(cached);
  }

  // 4. No link: the server runs on its local and cached values.
  if (!enabled()) {
    if (!refused) _log(QStringLiteral("Admin Studio: sem admin_url/chave — a usar os valores locais do servidor."));
    return;
  }
  // 5. The link: pull at once.
  _net = std::make_unique<QNetworkAccessManager>();
  // This class deletes its replies itself, in _watch or _expire, so the manager must not do it as
  // well.
  _net->setAutoDeleteReplies(false);
  fetch();
}

bool AdminSync::is_tester(const QJsonObject& profile) const {
  return _testers.contains(profile.value(QStringLiteral("install_id")).toString());
}

// ---------------------------------------------------------------- requests

void AdminSync::fetch() {
  // The timer restarts even when no request leaves. If a pull is still under way, the next attempt
  // therefore comes a whole interval later and not on every frame.
  _pull_timer = 0.0;
  if (!_net || !enabled() || _pull.reply) return;
  QNetworkRequest req(QUrl(_url + BOOTSTRAP_PATH));
  req.setRawHeader("X-Server-Key", _key.toUtf8());
  req.setRawHeader("Accept", "application/json");
  // The key must never follow a redirect to another host.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // A reply from an HTTP cache could hide a change, so each pull goes to the network.
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  _pull.reply = _net->get(req);
  _watch(_pull, true);
}

void AdminSync::_send_post() {
  QNetworkRequest req(QUrl(_url + LAUNCH_PATH));
  req.setRawHeader("X-Server-Key", _key.toUtf8());
  req.setRawHeader("Content-Type", "application/json");
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // With _launch_post set, the body is the text frame() has just had it fill in, and the exchange
  // empties that text for the next round. Otherwise a snapshot is taken here, at the moment of
  // sending.
  _post.reply = _net->post(req, _launch_post ? std::exchange(_post_text, {}) : json::compact(_launch_snapshot()));
  _watch(_post, false);
}

// Stamps the slot for _expire and arranges for the outcome to be queued. The callback applies
// nothing itself; it frees the slot, so a new request can start, and leaves the result to frame().
void AdminSync::_watch(Request& slot, bool pull) {
  slot.sent_ms = _clock->monotonic_ms();
  QNetworkReply* reply = slot.reply;
  QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, pull] {
    Completion done;
    done.pull = pull;
    done.transport = static_cast<int>(reply->error());
    // Without an HTTP response the attribute is missing and the status is 0.
    done.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (pull) done.body = reply->readAll();
    _done.push_back(std::move(done));
    Request& r = pull ? _pull : _post;
    // The slot is cleared only if it still holds this reply, so that a newer request is not
    // forgotten.
    if (r.reply == reply) r.reply.clear();
    reply->deleteLater();
  });
}

void AdminSync::_expire(Request& slot, bool pull) {
  // Measured on the monotonic clock, so a change of the system's date neither ends a request early
  // nor prolongs it.
  if (!slot.reply || _clock->monotonic_ms() - slot.sent_ms < static_cast<int64_t>(_timeout_s * 1000.0)) return;
  QNetworkReply* reply = slot.reply;
  // The slot is freed and the callback cut off before the abort, so the request is reported once:
  // by the completion built here, which carries a timeout and status 0. It is queued after this
  // frame's queue was emptied and takes effect in the next.
  slot.reply.clear();
  reply->disconnect();
  reply->abort();
  reply->deleteLater();
  Completion done;
  done.pull = pull;
  done.transport = static_cast<int>(QNetworkReply::TimeoutError);
  _done.push_back(std::move(done));
}

void AdminSync::frame(double delta) {
  // Finished requests take effect here, between frames' work, never mid-frame.
  while (!_done.empty()) {
    const Completion done = std::move(_done.front());
    _done.pop_front();
    // Only a pull has a body to act on; a finished post is just taken off the queue.
    if (done.pull) _finish_pull(done);
  }
  if (!enabled() || !_net) return;
  _expire(_pull, true);
  _expire(_post, false);
  // 1. The post: while one is under way the timer keeps running, so the next leaves once it is done.
  _post_timer += delta;
  // The call to _launch_post stands last because it fills _post_text: it is asked only when the
  // interval has passed and the slot is free. If it returns false the timer is not reset, so it is
  // asked again on the next frame.
  if (_post_timer >= POST_INTERVAL_S && (_launch_snapshot || _launch_post) && !_post.reply &&
      (!_launch_post || _launch_post(&_post_text))) {
    _post_timer = 0.0;
    _send_post();
  }
  // 2. The pull.
  _pull_timer += delta;
  // fetch() resets the pull timer itself.
  if (_pull_timer >= INTERVAL_S) fetch();
}

void AdminSync::_finish_pull(const Completion& done) {
  // Both tests are needed. Redirects are not followed, so a 302 can arrive with no transport error
  // and is caught by its status; a timeout has a transport error and status 0. A failed pull
  // changes only the error text, and the values applied earlier stay in force.
  if (done.transport != 0 || done.status != 200) {
    _last_error = QStringLiteral("Admin indisponível (%1/%2)").arg(done.transport).arg(done.status);
    return;
  }
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(done.body, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    _last_error = QStringLiteral("resposta inválida");
    return;
  }
  // Written whole or not at all: a torn cache would start the server without catalogue or policy.
  // Only the next start reads it, and a lost write leaves the older reply there: not awaited.
  if (apply(doc.object()) && _targets.store)
    _targets.store->write_json(_targets.store->dir() + QLatin1Char('/') + CACHE_FILE, doc.object());
}

// ---------------------------------------------------------------- applying

bool AdminSync::apply(const QJsonObject& reply) {
  // 1. Every configuration value against the whole schema; one bad value refuses the reply.
  const QJsonObject config = reply.value(QStringLiteral("config")).toObject();
  // A reply without values counts as an empty set, which sends every mapped key back to its base.
  // Values of the wrong type are passed on as they are, for the schema to judge.
  const QJsonValue values =
      config.contains(QStringLiteral("values")) ? config.value(QStringLiteral("values")) : QJsonValue(QJsonObject());
  const ConfigValidation check = _schema.validate(values, false);
  // This is the only point where a reply is refused, and it lies before the first write to any
  // target. A step added below must not fail, or the server would be left with half a reply.
  if (!check.ok) {
    _last_error = QStringLiteral("config do Admin rejeitada: ") + check.errors.join(QStringLiteral(", "));
    _log(_last_error);
    return false;
  }
  const QJsonObject& valid = check.values;
  // 2. The server configuration from its base, with the mapped values over it.
  if (_targets.config) {
    // Starting from the base each time, not from the current values, lets a withdrawn key fall
    // back. With a base ads_daily_cap of 5, a reply carrying 8 gives 8, and a later reply without
    // the key gives 5 again.
    QJsonObject next = _base_config;
    for (const auto& rows : {CONFIG_MAP, COLLECTION_MAP})
      for (const auto& [admin_key, server_key] : rows)
        if (valid.contains(admin_key)) next.insert(server_key, valid.value(admin_key));
    for (auto it = next.begin(); it != next.end(); ++it) _targets.config->set(it.key(), it.value());
    // A mapped key with no base value goes again once the back end stops sending it.
    for (const auto& rows : {CONFIG_MAP, COLLECTION_MAP})
      for (const auto& row : rows)
        if (!next.contains(row.second)) _targets.config->remove(row.second);
  }
  // 3. The economy rules.
  if (_targets.economy)
    for (const QString& k : ECONOMY_KEYS)
      set_economy_value(*_targets.economy, k, valid.contains(k) ? valid.value(k) : _base_economy.value(k));
  // 4. Versions of the configuration.
  const QJsonValue version = config.value(QStringLiteral("version"));
  _config_version = version.isUndefined() || version.isNull() ? QStringLiteral("?") : text_of(version);
  // The rules version is kept from before when the reply does not name one, whereas a missing
  // configuration version becomes a question mark.
  if (config.contains(QStringLiteral("rules_version")))
    _rules_version = text_of(config.value(QStringLiteral("rules_version")));
  // 5. Catalogue items by id.
  const QJsonArray items = reply.value(QStringLiteral("items")).toArray();
  // Rebuilt from nothing so that items the back end dropped disappear. Entries without an id are
  // left out here, while the catalogue below receives the whole array.
  _items.clear();
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    const QString id = item.value(QStringLiteral("id")).toString();
    if (!id.isEmpty()) _items.insert(id, item);
  }
  // 6. The process's catalogue, for the chat and gift checks.
  _catalog_source = reply.value(QStringLiteral("catalog_source")).toString();
  if (_targets.catalog) {
    _targets.catalog->set_items(items);
    _targets.catalog->native_controls = reply.value(QStringLiteral("native_controls")).toObject();
    _targets.catalog->quick_messages = reply.value(QStringLiteral("quick_messages")).toObject();
    _targets.catalog->catalog_policy = reply.value(QStringLiteral("catalog_policy")).toString();
    _targets.catalog->catalog_source = _catalog_source;
  }
  // 7. Live ops and the launch programme (only its first form is understood).
  _liveops = reply.value(QStringLiteral("liveops")).toArray();
  if (_targets.catalog) _targets.catalog->set_events(_liveops);
  _launch = reply.value(QStringLiteral("launch")).toObject();
  // An absent version is read as 1; a programme with any other version is replaced by an empty
  // object, while the rest of the reply still applies.
  if (json::integer(_launch, QStringLiteral("version"), 1) != 1) _launch = QJsonObject();
  // 8. The version history and policy.
  const QJsonValue history = reply.value(QStringLiteral("app_versions"));
  // A field that is missing or of the wrong type becomes empty, so an earlier history or policy
  // does not outlive the reply that brought it.
  _app_versions = history.isArray() ? history.toArray() : QJsonArray();
  const QJsonValue policy = reply.value(QStringLiteral("version_policy"));
  _version_policy = policy.isObject() ? policy.toObject() : QJsonObject();
  // 9. Testers.
  _testers.clear();
  for (const QJsonValue& v : reply.value(QStringLiteral("testers")).toArray())
    if (v.isString()) _testers.insert(v.toString());
  // 10. The back end's clock.
  if (reply.contains(QStringLiteral("server_time")))
    _server_time_offset =
        json::to_double(reply.value(QStringLiteral("server_time")), _clock->unix_time()) - _clock->unix_time();
  // 11. Accepted.
  _last_ok_unix = _clock->unix_time();
  _last_error.clear();
  return true;
}

// ---------------------------------------------------------------- versions

VersionGate AdminSync::version_gate(const QJsonObject& profile, const QString& version) const {
  // A client that names no version gets the default gate, without the history or policy being
  // consulted.
  if (version.isEmpty()) return {};
  return ServerVersions::check(_app_versions, _version_policy, profile, version, now());
}

double AdminSync::retire_at(const QString& version) const {
  return ServerVersions::retire_at(_version_policy, version);
}

QString AdminSync::retire_message(double retire_at) const {
  (void)retire_at;
  return ServerVersions::RETIRED_MESSAGE;
}

QString AdminSync::warning_message(double retire_at) const {
  return ServerVersions::warning_message(retire_at);
}

}  // namespace zbk::server

#pragma once
// The link to the web back end. Every 30 s it pulls the server bootstrap
// (configuration, catalogue items, live ops, launch settings, the version
// history and policy, testers, the back end's clock), validates it whole,
// overlays the mapped values on the server configuration and the economy
// rules (a key the back end stops sending returns to its base value), and
// caches the accepted reply so that a restart without the back end starts
// from it. At most every 15 s it posts the launch telemetry snapshot.
//
// Requests are asynchronous; their completions are only queued and take
// effect in the frame step, so the modules never see values change under
// them mid-frame. At most one pull and one post are under way at a time.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/config_schema.h"
#include "server/hub/server_versions.h"

class QNetworkAccessManager;

namespace zbk {
class EconomyRulesConfig;
}

namespace zbk::server {

class CatalogCore;
class ServerConfig;
class ServerStore;

using VersionGate = VersionCheck;

class AdminSync {
 public:
  static constexpr double INTERVAL_S = 30.0;
  static constexpr double POST_INTERVAL_S = 15.0;
  // Whole-request time-out; the setting "admin_timeout_seconds" replaces it.
  static constexpr double TIMEOUT_S = 10.0;
  static const QString CACHE_FILE;
  static const QString BOOTSTRAP_PATH;
  static const QString LAUNCH_PATH;
  // Admin key -> server configuration key.
  static const QList<std::pair<QString, QString>> CONFIG_MAP;
  static const QList<std::pair<QString, QString>> COLLECTION_MAP;
  static const QStringList ECONOMY_KEYS;

  // What the link writes into: the hub's configuration, the store's economy
  // rules and the process's catalogue; `store` keeps the cached reply in its
  // folder, written through its writer; `log` writes a server log line.
  struct Targets {
    ServerConfig* config = nullptr;
    EconomyRulesConfig* economy = nullptr;
    CatalogCore* catalog = nullptr;
    ServerStore* store = nullptr;
    std::function<void(const QString&)> log;
  };

  explicit AdminSync(Clock* clock);
  ~AdminSync();
  AdminSync(const AdminSync&) = delete;
  AdminSync& operator=(const AdminSync&) = delete;

  // Takes the base values, resolves address and key (argument, then environment,
  // then the configuration; the key may also come from a key file), applies the
  // cached reply, and when the link is on pulls at once.
  void setup(const QStringList& args, const Targets& targets);
  bool enabled() const { return !_url.isEmpty() && !_key.isEmpty(); }
  // Sends the pull unless one is under way; the pull timer restarts either way.
  void fetch();
  // Applies a bootstrap reply as a whole, or nothing of it (false, `last_error` says why).
  bool apply(const QJsonObject& reply);
  // Takes finished requests, aborts overdue ones, and runs the post and pull timers.
  void frame(double delta);
  // The launch telemetry snapshot; posts start only once it is set.
  void set_launch_snapshot(std::function<QJsonObject()> snapshot) {
    _launch_snapshot = std::move(snapshot);
    _launch_post = nullptr;
    _post_text.clear();
  }
  // In its place, the post's text made over frames: once a post is due, called each frame with
  // the text so far until it says the text is whole; then the post leaves with it.
  using PostStep = std::function<bool(QByteArray* text)>;
  void set_launch_post(PostStep step) {
    _launch_post = std::move(step);
    _launch_snapshot = nullptr;
    _post_text.clear();
  }

  // ---- the clock and the testers ----
  // Unix seconds on the back end's clock.
  double now() const { return _clock->unix_time() + _server_time_offset; }
  bool is_tester(const QJsonObject& profile) const;

  // ---- the version policy on this link's history, policy and clock ----
  VersionGate version_gate(const QJsonObject& profile, const QString& version) const;
  // Retirement time (unix s) of a client version; -1 when none.
  double retire_at(const QString& version) const;
  QString retire_message(double retire_at) const;
  QString warning_message(double retire_at) const;

  // ---- what other modules read ----
  const QString& url() const { return _url; }
  const QString& key() const { return _key; }
  const QHash<QString, QJsonObject>& items() const { return _items; }
  const QJsonArray& liveops() const { return _liveops; }
  const QJsonObject& launch() const { return _launch; }
  const QJsonArray& app_versions() const { return _app_versions; }
  const QJsonObject& version_policy() const { return _version_policy; }
  const QString& catalog_source() const { return _catalog_source; }
  const QString& config_version() const { return _config_version; }
  const QString& rules_version() const { return _rules_version; }
  double last_ok_unix() const { return _last_ok_unix; }
  const QString& last_error() const { return _last_error; }
  double server_time_offset() const { return _server_time_offset; }
  bool pull_in_flight() const { return _pull.reply != nullptr; }
  bool post_in_flight() const { return _post.reply != nullptr; }

 private:
  struct Request {
    QPointer<QNetworkReply> reply;
    int64_t sent_ms = 0;
  };
  struct Completion {
    bool pull = true;
    int transport = 0;
    int status = 0;
    QByteArray body;
  };

  void _log(const QString& text) const;
  void _send_post();
  void _watch(Request& slot, bool pull);
  void _finish_pull(const Completion& done);
  void _expire(Request& slot, bool pull);

  Clock* _clock;
  Targets _targets;
  ConfigSchema _schema;
  QString _url;
  QString _key;
  double _timeout_s = TIMEOUT_S;
  QString _config_version = QStringLiteral("default");
  QString _rules_version;
  QHash<QString, QJsonObject> _items;
  QString _catalog_source;
  QJsonArray _liveops;
  QJsonObject _launch;
  QJsonArray _app_versions;
  QJsonObject _version_policy;
  QSet<QString> _testers;
  double _server_time_offset = 0.0;
  double _last_ok_unix = 0.0;
  QString _last_error;
  QJsonObject _base_config;
  QJsonObject _base_economy;

  std::unique_ptr<QNetworkAccessManager> _net;
  Request _pull;
  Request _post;
  std::deque<Completion> _done;
  double _pull_timer = 0.0;
  double _post_timer = 0.0;
  std::function<QJsonObject()> _launch_snapshot;
  PostStep _launch_post;
  QByteArray _post_text;
};

// The value of the last argument with `prefix` ("--port="), or a null text.
QString argument_value(const QStringList& args, const QString& prefix);

}  // namespace zbk::server

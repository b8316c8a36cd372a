#pragma once
// The client's tunable values in force, built in layers: schema defaults, the
// packaged default values, the packaged design values, the last known good
// remote configuration cached on disk, and a newer set that waits until no
// match screen is open. Every read takes its call site's fallback.
#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "core/config_schema.h"
#include "services/client_reports.h"

namespace zbk {

namespace rt {
class AppLifecycle;
}
class Clock;
class ContentSync;
class PageBridge;
class RemoteContent;
class ServerLink;
class Settings;
class WebBackend;
class WebTransfer;

struct GameConfigOptions {
  QString folder;  // writable data folder; empty: the app's standard one
  QString schema_path = QString::fromLatin1(ConfigSchema::DEFAULT_PATH);
  QString defaults_path = QString::fromLatin1(ConfigSchema::DEFAULT_VALUES_PATH);
  QString design_path = QString::fromLatin1(":/config/bundled_design.json");
  bool preview = false;  // the admin page's live preview (web build)
  const Clock* clock = nullptr;
  const Settings* settings = nullptr;  // addresses; the process-wide store when null
  WebBackend* web = nullptr;           // its own when null
  QString app_version;                 // empty: this build's version
  QString platform;                    // empty: the operating system's name
  QString device_model;                // empty: the platform's product name
};

class GameConfig : public QObject, public ClientReports {
  Q_OBJECT

 public:
  static constexpr const char* CACHE_FILE = "remote/config_lkg.json";
  static constexpr const char* DESIGN_PATH = ":/config/bundled_design.json";
  static constexpr int ADMIN_HTTP_PORT = 8920;
  static constexpr const char* BOOTSTRAP_PATH = "/api/client/bootstrap";
  static constexpr int REQUEST_TIMEOUT_MS = 10000;
  static constexpr int REPORT_LIMIT = 50;
  static constexpr double ERROR_REFRESH_S = 15.0;
  static constexpr double MENU_FETCH_GAP_S = 10.0;

  struct ClientReport {
    QString kind;
    QJsonObject detail;
    double ts = 0.0;
    QString config_version;
    QString app_version;
  };

  using Options = GameConfigOptions;

  // A validated override set waiting to come into force.
  struct Pending {
    bool present = false;
    QJsonObject values;
    QString version;
    QString channel;
  };

  explicit GameConfig(Options options = {}, QObject* parent = nullptr);
  ~GameConfig() override;

  // Typed reads: the fallback when the key is absent, else the value converted.
  QJsonValue v(const QString& key, const QJsonValue& fallback = QJsonValue()) const;
  double f(const QString& key, double fallback = 0.0) const;
  int i(const QString& key, int fallback = 0) const;
  bool b(const QString& key, bool fallback = false) const;
  QString s(const QString& key, const QString& fallback = QString()) const;
  // Feature flags are on unless the configuration says otherwise.
  bool flag(const QString& name) const { return b(QStringLiteral("flags.") + name, true); }
  double layout(const QString& profile, const QString& element, const QString& prop, double fallback = 0.0) const;

  // Checks a published configuration {version, channel, values_json, hash, ...}.
  ConfigValidation validate_config(const QJsonValue& cfg) const;
  // Writes the envelope to remote/config_lkg.json (owner-only, atomically).
  bool cache_last_known_good(const QJsonObject& cfg);
  // Holds a validated set until a safe moment (set by the bootstrap fetch).
  void set_pending(const QJsonObject& values, const QString& version, const QString& channel);
  // Brings the pending set into force when no match is open; true when it did.
  bool apply_safe_overrides();
  // Lays a set over the defaults and brings it into force at once (the cache
  // at start, the pending set, the live preview).
  void apply_override_set(const QJsonObject& overrides, const QString& version, const QString& channel,
                          const QString& source);
  // The admin page's live preview: defaults again without the packaged design,
  // and the match counter held at 0 from now on.
  void enter_preview();
  void set_in_match(bool on);
  bool is_in_match() const { return _in_match > 0; }
  double server_now() const;
  // The web back end's base address, no trailing slash; "" when there is none.
  QString content_url() const;
  // A public file reference as a URL on that base ("" when the rule refuses it).
  QString public_file_url(const QString& value, bool apk = false) const;
  // The embedding page's origin in the live preview (the base there).
  void set_preview_origin(const QString& origin) { _preview_origin = origin; }
  static bool design_version_newer(const QString& candidate, const QString& previous);

  const QJsonObject& values() const { return _values; }
  const QJsonObject& defaults() const { return _defaults; }
  const Pending& pending() const { return _pending; }
  QString version() const { return _version; }
  QString channel() const { return _channel; }
  QString source() const { return _source; }
  QString last_error() const { return _last_error; }
  void set_last_error(const QString& e) { _last_error = e; }
  QString minimum_supported_version() const { return _minimum_supported_version; }
  void set_minimum_supported_version(const QString& v) { _minimum_supported_version = v; }
  double server_time_offset() const { return _server_time_offset; }
  void set_server_time_offset(double seconds) { _server_time_offset = seconds; }
  QString packaged_design_version() const { return _design_version; }
  bool is_preview() const { return _options.preview; }
  // The admin page's origin in the live preview: the one set, else the page's own; "" elsewhere.
  QString preview_origin() const;
  // Posts a JSON text to the admin page, to its own origin only; nothing
  // outside the live preview, without a page or without an origin.
  void _post_to_admin(const QByteArray& json_text) const;
  const ConfigSchema& schema() const { return *_schema; }
  QString cache_path() const;
  // The writable data folder and the packaged design file in use.
  QString folder() const { return _folder; }
  QString design_path() const { return _options.design_path; }

  // ---- the bootstrap fetch ----
  // The services the fetch reaches; each may be null.
  void set_link(ServerLink* link) { _link = link; }
  void set_content(RemoteContent* content) { _content = content; }
  void set_sync(ContentSync* sync) { _sync = sync; }
  // Back in the foreground: failed downloads again, and a fetch next frame.
  void follow(rt::AppLifecycle* lifecycle);
  // The live preview's page: its address qualifies ("preview=1", "/play/").
  static bool page_is_preview(const PageBridge* page);

  QString bootstrap_query() const;
  // "" without a base address.
  QString bootstrap_url() const;
  // Once at start-up: the preview says it is ready; elsewhere syncing begins.
  void start_sync();
  void fetch_remote_config();
  // The home screen is showing.
  void on_menu();
  // The frame step, also while the game is paused.
  void tick(double dt);
  void came_to_foreground();
  // Takes a bootstrap into force (content sync decides when).
  bool ingest_bootstrap(const QJsonObject& data);
  bool sync_enabled() const { return _sync_enabled; }
  bool fetching() const { return _fetching; }
  QString etag() const { return _etag; }
  void clear_etag() { _etag.clear(); }
  double last_fetch_unix() const { return _last_fetch_unix; }
  QString device_status() const { return _device_status; }

  // ---- reports ----
  void report(const QString& kind, const QJsonObject& detail) override;
  const QList<ClientReport>& queued_reports() const { return _reports; }

  // ---- the test device ----
  void request_test_device(const QString& device_name, std::function<void(bool, const QString&)> on_done);
  // The status, or "error:" and the message.
  QCoro::Task<QString> request_test_device_await(QString device_name);
  QString short_device_code() const;

  // ---- the live preview's page ----
  // A message from the page; taken only from the preview's origin.
  void receive_page_message(const QString& origin, const QByteArray& data);
  bool apply_preview_values(const QJsonValue& values);

  // The process-wide service, set by the app at start-up.
  static GameConfig* instance();
  static void set_instance(GameConfig* config);

 signals:
  void config_applied(const QString& version);
  // Emitted by the bootstrap fetch, the reports and the preview bridge.
  void bootstrap_received(const QJsonObject& data);
  void update_required(const QString& min_version);
  void device_status_changed(const QString& status);
  void preview_command(const QString& cmd, const QJsonObject& data);

 private:
  void build_defaults();
  void load_cache();
  double now_unix() const;
  const Settings* _settings() const;
  QString _setting(const QString& key) const;
  QString _app_version() const;
  QString _platform() const;
  void _handle_reply(int error, int status, const QList<QPair<QByteArray, QByteArray>>& headers,
                     const QByteArray& body);
  void _post_reports();
  void _post_json_to_admin(const QJsonObject& msg) const;
  QJsonObject _test_device_body(const QString& device_name) const;
  bool _test_device_reply(int error, int status, const QByteArray& body, QString* text);

  Options _options;
  WebBackend* _web = nullptr;
  ServerLink* _link = nullptr;
  RemoteContent* _content = nullptr;
  ContentSync* _sync = nullptr;
  bool _sync_enabled = false;
  bool _fetching = false;
  bool _fetch_next_frame = false;
  QString _etag;
  double _last_fetch_unix = 0.0;
  double _refresh_timer = 0.0;
  QString _device_status;
  QList<ClientReport> _reports;
  QPointer<WebTransfer> _bootstrap_request;
  QPointer<WebTransfer> _report_request;
  std::unique_ptr<ConfigSchema> _schema;
  QString _folder;
  QJsonObject _defaults;
  QJsonObject _values;
  QString _version = QStringLiteral("default");
  QString _channel = QStringLiteral("default");
  QString _source = QStringLiteral("defaults");
  Pending _pending;
  QString _last_error;
  QString _minimum_supported_version;
  double _server_time_offset = 0.0;
  QString _design_version;
  int _in_match = 0;
  QString _preview_origin;
};

}  // namespace zbk

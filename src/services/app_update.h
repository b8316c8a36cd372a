#pragma once
// The app's own version and the player's account: whether a newer build
// exists and how to get it, the lifecycle markers and memory line of the
// client log, the upload of the previous run's log, the linking of the guest
// profile to a sign-in account, and the connection test. One process-wide
// service of the client; the dedicated game server never creates it.
//
// Its two halves live in app_update.cpp (update check, markers, diagnostics)
// and app_update_account.cpp (sign-in, account linking, the connection test).
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/task.h"
#include "services/app_update_view.h"
#include "services/build_info.h"

namespace zbk {

namespace rt {
class AppLifecycle;
class Node;
class Scheduler;
}  // namespace rt
class AnalyticsManager;
class AppShell;
class ContentSyncView;
class DeviceInfo;
class WebBackend;
class WebTransfer;
class ClientMetrics;
class Clock;
class CosmeticsManager;
class GameConfig;
class PageBridge;
class PlayerConnection;
class RemoteContent;
class ResourceBudget;
class Settings;
class SocketFactory;
class WebBackend;
class ZbkLogin;
struct WebReply;

// The colour of a toast of the account flows: gold on the way, green when
// linked, red when a flow ended without success.
enum class ToastTone { GOLD, GREEN, RED };

struct AppUpdateOptions {
  QString folder;                          // writable data folder; empty: the app's standard one
  BuildInfo build = BuildInfo::current();  // release, development, web, mobile ...
  QString app_version;                     // empty: this build's version
  Settings* settings = nullptr;
  GameConfig* config = nullptr;
  PlayerConnection* net = nullptr;
  RemoteContent* content = nullptr;  // images figure of the memory line; -1 when null
  ResourceBudget* budget = nullptr;  // cache figure of the memory line
  AnalyticsManager* analytics = nullptr;
  ClientMetrics* metrics = nullptr;
  const Clock* clock = nullptr;             // system clock when null
  rt::Scheduler* scheduler = nullptr;       // the frame clock the flows wait on
  std::function<void(const QString&)> log;  // one client log line; stdout when null
  // Update check, markers and diagnostics.
  WebBackend* web = nullptr;              // its own when null
  const ContentSyncView* sync = nullptr;  // the required-update dialog waits while it applies
  DeviceInfo* device = nullptr;           // the desktop answer when null
  QString log_file;                       // the current run's log file; none when empty
  bool play_store_build = false;          // built with the "play_store" feature
  QString store_url;                      // the store listing; the build's own when empty
  std::function<void()> quit;             // ends the app after the store page opened; the application's when empty
  bool back_end = true;                   // false: no update check and no upload (a tool given no back end)
  // Account linking and the connection test.
  CosmeticsManager* cosmetics = nullptr;  // where an account photo goes; none when null
  SocketFactory* sockets = nullptr;       // the connection test's sockets; the connection's when null
  ZbkLogin* plugin = nullptr;             // the phone plugin; ZbkLogin::instance() when null
  PageBridge* page = nullptr;             // the web build's page; PageBridge::instance() when null
  // The shell's toast in a colour (the web build's return from the provider);
  // the connection's shell, without colour, when null.
  std::function<void(const QString& text, ToastTone tone)> toast;
  // "en", "pt" ...: the translation in use; the translation service's when null.
  std::function<QString()> language;
};

class AppUpdate : public QObject, public AppUpdateView {
  Q_OBJECT

 public:
  using Options = AppUpdateOptions;

  // A build switch read by the sign-in screens: no Facebook button while false.
  static constexpr bool FACEBOOK_LOGIN = false;

  explicit AppUpdate(Options options, QObject* parent = nullptr);
  ~AppUpdate() override;

  static AppUpdate* instance() { return _instance; }
  static void set_instance(AppUpdate* service) { _instance = service; }

  const Options& options() const { return _options; }
  // Once per frame, with real seconds.
  void tick(double dt);

  // --- Update check, lifecycle markers and diagnostics -------------------
  static constexpr const char* SENT_PATH = "diag_sent.txt";
  static constexpr const char* LOGS_FOLDER = "logs";
  static constexpr int MAX_LOG = 120000;
  static constexpr std::array<int, 5> CRASH_EXIT_REASONS = {4, 5, 6, 7, 9};
  static constexpr int MAX_NATIVE_TRACE = 262144;
  static constexpr int CHECK_TIMEOUT_MS = 15000;
  static constexpr int DIAG_TIMEOUT_MS = 20000;
  static constexpr double FIRST_CHECK_S = 3.0;
  static constexpr double PREVIOUS_RUN_S = 5.0;
  static constexpr double CHECK_EVERY_S = 30.0;
  static constexpr double MEMORY_EVERY_S = 30.0;
  static constexpr const char* PLAY_INSTALLER = "com.android.vending";

  // The store decision, the exit records and the first memory line (the
  // start marker was written on construction); the first check and the
  // previous-run upload follow on tick().
  void start();
  // The pause, resume and close markers follow the lifecycle.
  void follow(rt::AppLifecycle* lifecycle);
  // The shell the required-update dialog is asked of.
  void set_shell(AppShell* shell, QObject* alive = nullptr);

  // This build's version; "0.0.0" when unset.
  static QString build_version();
  // v is not empty, not the same text, and not lower by the dotted comparison.
  static bool version_newer(const QString& v, const QString& than);
  QString app_version() const override { return _app_version; }
  bool is_newer(const QString& v, const QString& than) const override { return version_newer(v, than); }

  void check_update();
  void set_latest(const QJsonObject& info);
  QJsonObject latest() const override { return _latest; }
  bool has_update() const override;
  bool uses_play_store() const override { return _play_store; }
  QString download_url() const override;
  void open_download() override;
  void start_update() override;
  bool offered() const { return _offered; }
  // The settings screen's manual check may offer the card again.
  void clear_offered() { _offered = false; }
  bool check_in_flight() const { return _check != nullptr; }

  // Memory figures in bytes (images in MiB); a negative one is written -1.
  struct MemoryFigures {
    double ram = -1, avail = -1, allocator = -1, video = -1, images_mb = -1, cache = -1;
    int objects = 0;
  };
  static QString memory_line(const MemoryFigures& f);
  // The figures of this process, the content service and the budget of the options.
  MemoryFigures memory_figures() const;
  QString memory_line() const { return memory_line(memory_figures()); }
  // The operating system warns of low memory.
  void low_memory();

  static QString classify(const QString& text, int exit_reason = -1);
  // True when the upload could be started.
  bool send_log(const QString& kind = QStringLiteral("manual"), const QString& text = {}, const QString& receipt = {});
  // The most recent earlier run's log: classified, uploaded or recorded.
  void upload_previous_run();
  QString sent_path() const;
  QString logs_folder() const;
  QString exit_trail() const { return _exit_trail; }
  int last_exit_reason() const { return _last_exit_reason; }
  QByteArray native_trace() const { return _native_trace; }

  // --- Account linking and sign-in, the connection test ------------------

  static constexpr const char* WEB_LOGIN_KEY = "zbk_web_login";
  static constexpr int64_t FACEBOOK_WEB_FOR_MS = 600000;
  static constexpr int64_t PREPARED_WEB_FOR_MS = 240000;
  static constexpr double PENDING_WEB_FOR_S = 600.0;

  // Where a flow reports: (text, done, ok). Done on the last report of a
  // flow, ok only on a successful last one. With an owner, the sink is gone
  // once the owner is: its reports are dropped and the flow runs to its end.
  class StatusSink {
   public:
    using Fn = std::function<void(const QString& text, bool done, bool ok)>;
    StatusSink() = default;
    StatusSink(Fn fn, QObject* owner = nullptr) : _fn(std::move(fn)), _owner(owner), _owned(owner != nullptr) {}
    bool gone() const { return !_fn || (_owned && !_owner); }
    void operator()(const QString& text, bool done, bool ok) const {
      if (!gone()) _fn(text, done, ok);
    }

   private:
    Fn _fn;
    QPointer<QObject> _owner;
    bool _owned = false;
  };
  using LineFn = std::function<void(const QString& text, bool ok)>;

  // The flows are coroutines on the frame clock: await them from a task, or
  // start them with run().
  // provider "google" or "facebook".
  rt::Task<void> social_login(QString provider, StatusSink on_status);
  // Asks the browser polling of a busy sign-in to stop.
  void cancel_social_login();
  // {"google": bool, "facebook": bool, "email": bool}; {} when unreachable.
  rt::Task<QJsonObject> social_providers();
  // {"ok": true, "request_id", "resend_in"} or {"ok": false, "text"}.
  rt::Task<QJsonObject> email_start(QString email);
  // {"status", "attempts_left"} for a refused code, {"status": "ok"} once
  // linked, {"status": "error"} otherwise.
  rt::Task<QJsonObject> email_verify(QString request_id, QString code, StatusSink on_status);
  static bool valid_email(const QString& email);
  rt::Task<void> social_photo(QString provider, StatusSink on_status);
  // Returns when every line is reported.
  rt::Task<void> connection_test(LineFn on_line);
  // The web build, back from the provider's page.
  rt::Task<void> resume_web_login();

  // Starts a flow owned by this service; `then` runs when it ends.
  void run(rt::Task<void> flow, std::function<void()> then = {});
  void run(rt::Task<QJsonObject> flow, std::function<void(const QJsonObject&)> then);

  bool login_busy() const { return _login_busy; }
  bool last_login_ok() const { return _last_login_ok; }
  const QJsonObject& native_config() const { return _native_config; }
  bool email_login_enabled() const { return _email_login_enabled; }
  // 0 when no Facebook web fallback is pending.
  int64_t facebook_web_until_ms() const { return _facebook_web_until_ms; }
  bool has_prepared_web_login() const { return !_prepared.provider.isEmpty(); }

 signals:
  void update_available(const QJsonObject& info);
  void status_changed();

 private:
  Options _options;
  static inline AppUpdate* _instance = nullptr;

  // --- Update check, lifecycle markers and diagnostics: state ------------
  void _out(const QString& line) const;
  void _err(const QString& line) const;
  void _read_exit_records();
  void _on_play_update(const QString& status, const QString& detail);
  void _required_gate();
  void _offer(const QJsonObject& info);
  QString _content_base() const;
  QString _store_version() const;

  QString _app_version;
  QString _folder;
  bool _started = false;
  bool _off = false;  // the web build: markers only
  bool _play_store = false;
  bool _play_ready = false;
  bool _offered = false;
  QJsonObject _latest;
  QObject* _provider = nullptr;  // the plugin when it runs the in-app update
  WebBackend* _web = nullptr;
  WebTransfer* _check = nullptr;
  AppShell* _shell = nullptr;
  QPointer<QObject> _shell_alive;
  bool _shell_tracked = false;
  double _since_start = 0.0;
  bool _first_check_done = false;
  bool _previous_done = false;
  double _check_timer = 0.0;
  double _memory_timer = 0.0;
  QString _exit_trail;
  int _last_exit_reason = -1;
  QByteArray _native_trace;

  // --- Account linking and sign-in, the connection test: state -----------
  struct PreparedWebLogin {
    QString provider;
    QString url;
    QString pending;  // the local-storage record as JSON text
    int64_t at_ms = 0;
  };
  // The flows' anchor and the service's own web and socket clients, made on
  // first use (shared_ptr: the other half's destructor needs no definition).
  struct AccountParts;
  enum class Outcome { HANDLED, UNHANDLED };

  // Per frame; on the first, the web build resumes a sign-in that left the page.
  void _tick_account(double dt);

  rt::Task<Outcome> _native_login(QString provider, StatusSink on_status);
  rt::Task<void> _browser_login(QString provider, StatusSink on_status);
  rt::Task<void> _poll_login(QString provider, QString state, QString poll_key, StatusSink on_status);
  rt::Task<bool> _finish_login(QJsonObject reply, StatusSink on_status);
  rt::Task<QString> _game_line(QString address);
  rt::Task<WebReply> _get(QString url, int timeout_ms);
  rt::Task<WebReply> _post(QString url, QJsonObject body, int timeout_ms);
  void _report(const StatusSink& sink, const QString& text, bool done, bool ok = false);
  void _reopen_prepared(const StatusSink& on_status);
  void _toast(const QString& text, ToastTone tone);
  void _account_log(const QString& line) const;
  void _account_metric(const QString& kind, const QJsonObject& values);
  bool _can_link() const;
  bool _browser_url_allowed(const QUrl& url) const;
  QJsonObject _identity() const;
  QString _language() const;
  WebBackend* _web_backend();
  SocketFactory* _socket_factory();
  ZbkLogin* _plugin() const;
  PageBridge* _page() const;
  int64_t _mono_ms() const;
  double _unix_s() const;
  double _frame_s() const;

  AccountParts& _parts();
  std::shared_ptr<AccountParts> _account_parts;
  bool _login_busy = false;
  bool _login_cancel = false;
  bool _last_login_ok = false;
  int64_t _facebook_web_until_ms = 0;
  PreparedWebLogin _prepared;
  QJsonObject _native_config;
  bool _email_login_enabled = false;
  bool _account_started = false;
};

}  // namespace zbk

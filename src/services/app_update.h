#pragma once
// The app's own version and the player's account: whether a newer build
// exists and how to get it, the lifecycle markers and memory line of the
// client log, the upload of the previous run's log, the linking of the guest
// profile to a sign-in account, and the connection test. One process-wide
// service of the client; the dedicated game server never creates it.
//
// Its two halves live in app_update.cpp (update check, markers, diagnostics)
// and app_update_account.cpp (sign-in, account linking, the connection test).
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/task.h"
#include "services/app_update_view.h"
#include "services/build_info.h"

namespace zbk {

namespace rt {
class Scheduler;
}  // namespace rt
class AnalyticsManager;
class ClientMetrics;
class Clock;
class CosmeticsManager;
class GameConfig;
class NetworkManager;
class PageBridge;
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
  NetworkManager* net = nullptr;
  RemoteContent* content = nullptr;  // images figure of the memory line; -1 when null
  ResourceBudget* budget = nullptr;  // cache figure of the memory line
  AnalyticsManager* analytics = nullptr;
  ClientMetrics* metrics = nullptr;
  const Clock* clock = nullptr;             // system clock when null
  rt::Scheduler* scheduler = nullptr;       // the frame clock the flows wait on
  std::function<void(const QString&)> log;  // one client log line; stdout when null
  // Account linking and the connection test.
  CosmeticsManager* cosmetics = nullptr;  // where an account photo goes; none when null
  WebBackend* web = nullptr;              // its own when null
  SocketFactory* sockets = nullptr;       // the connection test's sockets; Qt WebSockets when null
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
  QString _content_base() const;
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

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
#include <QString>
#include <functional>

#include "services/app_update_view.h"
#include "services/build_info.h"

namespace zbk {

namespace rt {
class Scheduler;
}  // namespace rt
class AnalyticsManager;
class ClientMetrics;
class Clock;
class GameConfig;
class NetworkManager;
class RemoteContent;
class ResourceBudget;
class Settings;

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
  const Clock* clock = nullptr;       // system clock when null
  rt::Scheduler* scheduler = nullptr;  // the frame clock the flows wait on
  std::function<void(const QString&)> log;  // one client log line; stdout when null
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

 signals:
  void update_available(const QJsonObject& info);
  void status_changed();

 private:
  Options _options;
  static inline AppUpdate* _instance = nullptr;

  // --- Update check, lifecycle markers and diagnostics: state ------------

  // --- Account linking and sign-in, the connection test: state -----------
};

}  // namespace zbk

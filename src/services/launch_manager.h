#pragma once
// Launch cards, referral codes and presence. Every 15 s, while online, it
// tells the game server whether the player is in the menus or in a local
// match and asks for the launch information (the player's launch record and
// how many players are online); it fetches the card list from the web back
// end, keeps it in the settings between runs, and picks the one card the home
// menu may show now. It also captures a referral code once per install (from
// the web page's address or the phone's install referrer) and sends it once.
//
// One process-wide service of the client; a dedicated server process never
// runs it. Main loop only.
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "services/build_info.h"

namespace zbk {

class AppShell;
class Clock;
class EventTracker;
class GameConfig;
class I18n;
class PageBridge;
class ServerLink;
class Settings;
class WebBackend;
class ZbkLogin;

struct LaunchManagerOptions {
  BuildInfo build = BuildInfo::current();  // web builds read the page's address
  QStringList arguments;                   // command line and user arguments; "--server" switches it off
  Settings* settings = nullptr;            // required
  const GameConfig* config = nullptr;      // the content base and the live preview
  ServerLink* link = nullptr;
  WebBackend* web = nullptr;  // its own when null
  EventTracker* analytics = nullptr;
  std::function<QString()> session_id;     // the analytics session; "" when empty
  const I18n* i18n = nullptr;              // the current language; Portuguese when null
  std::function<AppShell*()> shell;        // the App shell; none when empty
  std::function<QJsonObject()> profile;    // the player's profile from the connection
  std::function<QString()> system_locale;  // e.g. "en_GB"; the system's when empty
  std::function<QString()> base_url;       // the content base; the configuration's when empty
  const PageBridge* page = nullptr;        // the web page; the process-wide one when null
  ZbkLogin* plugin = nullptr;              // the phone plugin; the process-wide one when null
  const Clock* clock = nullptr;            // system clock when null
};

class LaunchManager : public QObject {
  Q_OBJECT

 public:
  using Options = LaunchManagerOptions;

  static constexpr double POLL_S = 15.0;
  static constexpr int LIST_TIMEOUT_MS = 8000;
  static constexpr int SESSION_CARDS = 2;
  static constexpr int64_t SESSION_GAP_S = 300;
  static constexpr int64_t FRESH_S = 120;
  static constexpr int64_t DISMISS_S = 86400;

  explicit LaunchManager(Options options, QObject* parent = nullptr);
  ~LaunchManager() override;

  static LaunchManager* instance() { return _instance; }
  static void set_instance(LaunchManager* service) { _instance = service; }

  // Readable state.
  int online = -1;  // players online from the last answer; -1 before it and while offline
  QJsonObject info;
  QJsonArray announcements;
  QString invite_code;

  bool disabled() const { return _disabled; }

  // Once per frame, with real seconds.
  void tick(double dt);
  // The connection's status (NetworkManager::Status as an integer).
  void connection_status(int status);

  // The card the home menu may show now; {} when none.
  QJsonObject announcement();
  void record_impression(const QJsonObject& card);
  void record_click(const QJsonObject& card);
  void record_dismissal(const QJsonObject& card);

  QString localized_text(const QJsonObject& card, const QString& field) const;
  // The banner's asset reference; {} when none.
  QJsonObject image_for(const QJsonObject& card) const;

  // The referral code in a referrer or page address; "" when none.
  static QString parse_invite(const QString& text);

 signals:
  void updated();

 private:
  int64_t _now() const;
  bool _online() const;
  QString _lang() const;
  bool _fresh_context(int64_t now) const;
  bool _audience_matches(const QString& audience, int64_t now) const;
  bool _eligible(const QString& text, int64_t now) const;
  void _follow_session();
  void _poll();
  void _fetch();
  void _on_message(const QJsonObject& msg);
  void _capture_referral();
  void _on_referrer(const QString& value);
  void _send_referral();
  void _track(const QString& event, const QJsonObject& card);

  Options _options;
  WebBackend* _web = nullptr;
  std::unique_ptr<WebBackend> _own_web;
  ZbkLogin* _plugin = nullptr;
  bool _disabled = false;
  double _timer = POLL_S - 1.0;
  bool _fetching = false;
  int _last_status = -1;
  // Per analytics session.
  QString _session;
  int _session_count = 0;
  int64_t _session_last = 0;
  QSet<QString> _session_shown;

  static inline LaunchManager* _instance = nullptr;
};

}  // namespace zbk

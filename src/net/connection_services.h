#pragma once
// What the connection needs of services that other parts of the client build:
// each is a small interface its owner implements. Every pointer may be null
// while that service does not exist yet; the connection then skips the step.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zbk {

// The cosmetics manager: the equipped skins travel in the hello and in
// the profile message, and the account's skins are adopted on every welcome.
class AccountSkins {
 public:
  virtual ~AccountSkins() = default;
  virtual void adopt_account_skins(const QJsonObject& skins) = 0;
  virtual QJsonObject my_skins() const = 0;
};

// The reward reveal: while it holds a shown balance, the coin and gem settings
// go back to it after a profile update, so counters do not jump early.
class ShownBalance {
 public:
  virtual ~ShownBalance() = default;
  virtual void keep_shown_balance() = 0;
};

// The content catalogue: owned items, live-ops progress and the reward inbox.
class InventorySink {
 public:
  virtual ~InventorySink() = default;
  virtual void set_inventory(const QJsonObject& items, const QJsonObject& progress, const QJsonArray& inbox) = 0;
};

// Translation: the language follows the player's country.
class LanguageByCountry {
 public:
  virtual ~LanguageByCountry() = default;
  virtual void apply_country(const QString& country) = 0;
};

// Analytics events of the connection ("reconnect", "disconnect").
class EventTracker {
 public:
  virtual ~EventTracker() = default;
  virtual void track(const QString& event, const QJsonObject& props) = 0;
};

// Client metrics ("rtt", "socket_closed", time-outs, "websocket_send").
class MetricRecorder {
 public:
  virtual ~MetricRecorder() = default;
  virtual void record(const QString& kind, const QJsonObject& values) = 0;
};

// The app shell, as far as a deleted account needs it.
class AppShell {
 public:
  virtual ~AppShell() = default;
  virtual void home() = 0;
  virtual void toast(const QString& text) = 0;
};

struct ConnectionServices {
  AccountSkins* cosmetics = nullptr;
  ShownBalance* reward_reveal = nullptr;
  InventorySink* content = nullptr;
  LanguageByCountry* translation = nullptr;
  EventTracker* analytics = nullptr;
  MetricRecorder* metrics = nullptr;
};

}  // namespace zbk

#pragma once
// What the connection needs of services that other parts of the client build:
// each is a small interface its owner implements. Every pointer may be null
// while that service does not exist yet; the connection then skips the step.
// The interfaces that client services implement (analytics, metrics, the app
// shell) live with the services: net may include services, not the reverse.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "services/app_shell.h"
#include "services/event_tracker.h"
#include "services/metric_recorder.h"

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

struct ConnectionServices {
  AccountSkins* cosmetics = nullptr;
  ShownBalance* reward_reveal = nullptr;
  InventorySink* content = nullptr;
  LanguageByCountry* translation = nullptr;
  EventTracker* analytics = nullptr;  // "reconnect", "disconnect"
  MetricRecorder* metrics = nullptr;  // "rtt", "socket_closed", time-outs, "websocket_send"
};

}  // namespace zbk

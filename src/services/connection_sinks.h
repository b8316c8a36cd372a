#pragma once
// What the connection hands to client services as the server speaks: each is
// a small interface the service implements and the connection (src/net)
// calls, so the services never include the net layer.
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

}  // namespace zbk

#pragma once
// The app's own Android plugin: SIM country, install referrer, the store's
// in-app update, native sign-in, billing and rewarded videos. Only the phone
// build has one; everywhere else instance() is null and every caller takes its
// non-phone road. Every call and signal runs on the main loop.
#include <QObject>
#include <QString>

namespace zbk {

class ZbkLogin : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~ZbkLogin() override = default;

  // Whether this build of the plugin emits the signal of that name
  // ("install_referrer", "app_update", "login_result", "billing_event", "ad_event").
  virtual bool offers(const QString& signal_name) const = 0;

  // SIM country code, any case; "" when none.
  virtual QString country() = 0;
  // Asks for the install referrer; answered once by install_referrer().
  virtual void install_referrer() = 0;
  // false: check for an update; true: start the in-app update.
  virtual void app_update(bool start) = 0;
  virtual void google(const QString& client_id) = 0;
  virtual void facebook(const QString& app_id, const QString& client_token, bool web) = 0;
  // The link that opened the app, handed over once; "" when none.
  virtual QString take_link() = 0;
  virtual void billing_start() = 0;
  // Ids joined by commas.
  virtual void billing_products(const QString& ids) = 0;
  virtual void billing_pending() = 0;
  // account_tag: 64 hex digits.
  virtual void billing_buy(const QString& product_id, const QString& account_tag) = 0;
  virtual void ads_init() = 0;
  virtual void ad_load(const QString& unit, const QString& player_id, const QString& ticket) = 0;
  virtual void ad_show() = 0;

  // The plugin of a phone build; null on desktop.
  static ZbkLogin* instance() { return _instance; }
  static void set_instance(ZbkLogin* plugin) { _instance = plugin; }

 signals:
  // Same names as the calls that ask for them: connect with qOverload.
  void install_referrer(const QString& value);
  void app_update(const QString& status, const QString& detail);
  void login_result(const QString& provider, const QString& status, const QString& value);
  // kind "purchase": value is a JSON object {"state": "pending" or "purchased",
  // "products": [ids], "purchase_token", "order_id"}; the token and order id
  // are what a server-side check of the purchase verifies.
  void billing_event(const QString& kind, const QString& value);
  void ad_event(const QString& kind, const QString& value);

 private:
  static inline ZbkLogin* _instance = nullptr;
};

}  // namespace zbk

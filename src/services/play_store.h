#pragma once
// The products sold for money (gem packs, items, bundles, passes) as the web
// back end lists them, the store's own price texts, and the start of a
// purchase through the phone plugin. Outside the phone app nothing can be
// bought; the screens then show prices computed from the list.
//
// A purchase the plugin reports changes nothing on this side: coins, gems and
// ownership come only from the game server's "profile" and "inventory".
// One process-wide service of the client. Main loop only.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace zbk {

class AppShell;
class GameConfig;
class MetricRecorder;
class ServerLink;
class WebBackend;
class ZbkLogin;

struct PlayStoreOptions {
  const GameConfig* config = nullptr;  // the content base
  ServerLink* link = nullptr;
  WebBackend* web = nullptr;  // its own when null
  MetricRecorder* metrics = nullptr;
  std::function<QString()> player_id;  // "" before the first welcome
  std::function<AppShell*()> shell;    // where the toasts show; none when empty
  std::function<QString()> base_url;   // the content base; the configuration's when empty
  ZbkLogin* plugin = nullptr;          // the phone plugin; the process-wide one when null
};

class PlayStore : public QObject {
  Q_OBJECT

 public:
  using Options = PlayStoreOptions;

  static constexpr int LIST_TIMEOUT_MS = 15000;
  // Prefixed to the player id before hashing, so the store's account tag
  // cannot be turned back into the id.
  static constexpr const char* ACCOUNT_TAG_PREFIX = "zembrik-store-account:";

  static constexpr const char* GONE_TEXT = "Este produto já não está à venda.";
  static constexpr const char* NO_STORE_TEXT =
      "As compras com dinheiro só estão disponíveis na app Android (Google Play).";
  static constexpr const char* NOT_READY_TEXT = "A Google Play ainda não está pronta. Tenta daqui a pouco.";
  static constexpr const char* OFFLINE_TEXT = "Liga-te ao jogo para comprar.";
  static constexpr const char* PENDING_TEXT = "Pagamento pendente. Entregamos assim que a Google o confirmar.";
  static constexpr const char* OPEN_FAILED_TEXT = "Não foi possível abrir o pagamento. Tenta outra vez.";

  explicit PlayStore(Options options, QObject* parent = nullptr);
  ~PlayStore() override;

  static PlayStore* instance() { return _instance; }
  static void set_instance(PlayStore* service) { _instance = service; }

  // Product ids in list order, and each one's record.
  QStringList product_ids;
  QHash<QString, QJsonObject> products;
  QHash<QString, QString> local_prices;
  bool busy = false;

  ZbkLogin* plugin() const { return _plugin; }
  bool billing_ready() const { return _ready; }
  bool available() const { return _plugin && _ready; }

  // The first product of that kind selling `ref`; "" when none.
  QString product_for(const QString& kind, const QString& ref) const;
  // The "GEMS" products, fewest gems first.
  QJsonArray gem_packs() const;
  QString price_label(const QString& product_id) const;
  // The price of the list, e.g. "€ 4,99".
  static QString computed_price(qint64 price_micros, const QString& currency);
  static QString account_tag(const QString& player_id);

  void refresh();
  void buy(const QString& product_id);

 signals:
  void changed();
  // The plugin reported the product bought; rewards are the product's reward
  // texts from the list (none when it has none). Balances are not touched.
  void purchased(const QString& product_id, const QStringList& rewards);

 private:
  void _toast(const QString& text);
  void _send_ids();
  void _on_billing(const QString& kind, const QString& value);
  void _on_purchase(const QString& value);

  Options _options;
  WebBackend* _web = nullptr;
  std::unique_ptr<WebBackend> _own_web;
  ZbkLogin* _plugin = nullptr;
  bool _ready = false;
  bool _fetching = false;

  static inline PlayStore* _instance = nullptr;
};

}  // namespace zbk

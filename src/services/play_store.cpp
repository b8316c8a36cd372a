/*
 * Fetches the product list from the web back end, passes its ids to the phone plugin for local
 * prices, and starts purchases there. The plugin's answers return as billing events, which update
 * the ready and busy flags, the prices and the screens. The list and the plugin's "ready" may come
 * in either order; whichever is second sends the ids. A reported purchase is announced with a
 * signal and alters no balance here.
 */
#include "services/play_store.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "core/text_util.h"
#include "protocol/messages.h"
#include "services/app_shell.h"
#include "services/game_config.h"
#include "services/metric_recorder.h"
#include "services/server_link.h"
#include "services/web_backend.h"
#include "services/zbk_login.h"

namespace zbk {

PlayStore::PlayStore(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  _web = _options.web;
  if (!_web) {
    _own_web = std::make_unique<WebBackend>();
    _web = _own_web.get();
  }
  ZbkLogin* plugin = _options.plugin ? _options.plugin : ZbkLogin::instance();
  // A plugin that does not offer billing events is not adopted: _plugin stays null, and buy()
  // answers with the no-store text.
  if (plugin && plugin->offers(QStringLiteral("billing_event"))) {
    _plugin = plugin;
    connect(_plugin, &ZbkLogin::billing_event, this,
            [this](const QString& kind, const QString& value) { _on_billing(kind, value); });
  }
  // Every welcome brings the list again.
  if (_options.link)
    _options.link->listen(this, [this](const QJsonObject& m) {
      if (m.value(protocol::field::TYPE).toString() == protocol::msg::WELCOME) refresh();
    });
}

PlayStore::~PlayStore() {
  // Another instance may have been set since; that one must stay.
  if (_instance == this) _instance = nullptr;
}

// --- Reads ----------------------------------------------------------------------

QString PlayStore::product_for(const QString& kind, const QString& ref) const {
  for (const QString& id : product_ids) {
    const QJsonObject& p = products[id];
    if (json::str(p, QStringLiteral("kind")) != kind) continue;
    const QJsonValue r = p.value(QStringLiteral("ref"));
    // The list may give ref as a number or a text; both compare as text, so 12 matches "12".
    const QString text = r.isDouble() ? QString::number(r.toInteger()) : r.toString();
    if (text == ref) return id;
  }
  return QString();
}

QJsonArray PlayStore::gem_packs() const {
  QList<QJsonObject> packs;
  for (const QString& id : product_ids) {
    QJsonObject p = products[id];
    if (json::str(p, QStringLiteral("kind")) != QLatin1String("GEMS")) continue;
    p.insert(QStringLiteral("product_id"), id);
    packs.append(p);
  }
  // Packs with equal gems keep their list order.
  std::stable_sort(packs.begin(), packs.end(), [](const QJsonObject& a, const QJsonObject& b) {
    return json::i64(a, QStringLiteral("gems")) < json::i64(b, QStringLiteral("gems"));
  });
  QJsonArray out;
  for (const QJsonObject& p : packs) out.append(p);
  return out;
}

QString PlayStore::computed_price(qint64 price_micros, const QString& currency) {
  // Micros are millionths of the currency unit, so 10000 make a cent: 4990000 gives 499 and, in
  // EUR, "€ 4,99". The cents are padded to two digits, so 5000000 ends in ",00".
  const qint64 cents = std::llround(static_cast<double>(price_micros) / 10000.0);
  QString sign;
  if (currency == QLatin1String("USD"))
    sign = QStringLiteral("US$ ");
  else if (currency == QLatin1String("EUR"))
    sign = QStringLiteral("€ ");
  else if (currency == QLatin1String("BRL"))
    sign = QStringLiteral("R$ ");
  else if (currency == QLatin1String("AOA"))
    sign = QStringLiteral("Kz ");
  else
    sign = currency + QLatin1Char(' ');
  return sign + QString::number(cents / 100) + QLatin1Char(',') +
         QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString PlayStore::price_label(const QString& product_id) const {
  const QString local = local_prices.value(product_id);
  // The store's own price text wins over the computed one. A product known to neither gives an
  // empty label.
  if (!local.isEmpty()) return local;
  const auto it = products.constFind(product_id);
  if (it == products.constEnd()) return QString();
  return computed_price(json::i64(*it, QStringLiteral("price_micros")),
                        json::str(*it, QStringLiteral("currency"), QStringLiteral("USD")));
}

QString PlayStore::account_tag(const QString& player_id) {
  const QByteArray text = QByteArray(ACCOUNT_TAG_PREFIX) + player_id.toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

// --- The product list -------------------------------------------------------------

void PlayStore::refresh() {
  // One request at a time; a call during a running one is dropped, not queued.
  if (_fetching) return;
  QString base = _options.base_url ? _options.base_url() : (_options.config ? _options.config->content_url() : "");
  if (base.isEmpty()) return;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // The reply may come after this object is destroyed; the guarded pointer is null then.
  QPointer<PlayStore> self(this);
  WebTransfer* t = _web->get(base + QLatin1String(WebBackend::STORE_PRODUCTS_PATH), {}, LIST_TIMEOUT_MS,
                             [self](const WebReply& reply) {
                               if (!self) return;
                               // Cleared before the reply is checked, so a failed fetch does not
                               // block later ones.
                               self->_fetching = false;
                               QJsonObject body;
                               // A failed or unreadable reply leaves the previous list in place.
                               if (!reply.ok() || !reply.object(&body)) return;
                               self->product_ids.clear();
                               self->products.clear();
                               for (const QJsonValue& v : body.value(QStringLiteral("products")).toArray()) {
                                 const QJsonObject p = v.toObject();
                                 const QString id = json::str(p, QStringLiteral("product_id"));
                                 // The first record of a repeated id wins, which keeps product_ids
                                 // and products in step, one record per id.
                                 if (id.isEmpty() || self->products.contains(id)) continue;
                                 self->product_ids.append(id);
                                 self->products.insert(id, p);
                               }
                               emit self->changed();
                               if (!self->_plugin) return;
                               // Before the plugin is ready the ids wait: billing is started, and
                               // its "ready" event sends them.
                               if (self->_ready)
                                 self->_send_ids();
                               else
                                 self->_plugin->billing_start();
                             });
  // With no transfer started the flag stays false, so the next refresh can try again.
  _fetching = t != nullptr;
}

void PlayStore::_send_ids() {
  _plugin->billing_products(product_ids.join(QLatin1Char(',')));
}

// --- Buying ---------------------------------------------------------------------

void PlayStore::_toast(const QString& text) {
  AppShell* shell = _options.shell ? _options.shell() : nullptr;
  if (shell) shell->toast(text);
}

// Checks run from the product to the plugin, then the connection, and the first that fails shows
// its toast and stops. Past them, busy stays set until a billing event clears it.
void PlayStore::buy(const QString& product_id) {
  if (!products.contains(product_id)) return _toast(QString::fromUtf8(GONE_TEXT));
  if (!_plugin) return _toast(QString::fromUtf8(NO_STORE_TEXT));
  if (!_ready) {
    _toast(QString::fromUtf8(NOT_READY_TEXT));
    // The purchase itself is not remembered: the player has to press again once billing is ready.
    _plugin->billing_start();
    return;
  }
  const QString pid = _options.player_id ? _options.player_id() : QString();
  // The player id is needed for the account tag handed to the store, so an empty one counts as
  // offline.
  if (pid.isEmpty() || !_options.link || !_options.link->is_online()) return _toast(QString::fromUtf8(OFFLINE_TEXT));
  busy = true;
  emit changed();
  _plugin->billing_buy(product_id, account_tag(pid));
}

// --- Billing events -----------------------------------------------------------------

void PlayStore::_on_billing(const QString& kind, const QString& value) {
  if (kind == QLatin1String("ready")) {
    _ready = true;
    // With no list yet there is nothing to send; the list's reply does it later, as _ready is now
    // true.
    if (!product_ids.isEmpty()) _send_ids();
    _plugin->billing_pending();
  } else if (kind == QLatin1String("products")) {
    for (const QJsonValue& v : QJsonDocument::fromJson(value.toUtf8()).array()) {
      const QJsonObject o = v.toObject();
      const QString id = json::str(o, QStringLiteral("id"));
      const QString price = json::str(o, QStringLiteral("price"));
      // Prices are merged into those already known: an entry lacking its id or price is skipped
      // and an older price stays.
      if (!id.isEmpty() && !price.isEmpty()) local_prices.insert(id, price);
    }
    emit changed();
  } else if (kind == QLatin1String("purchase")) {
    _on_purchase(value);
  } else if (kind == QLatin1String("cancel")) {
    busy = false;
    emit changed();
  } else if (kind == QLatin1String("disconnected")) {
    // The next buy() or successful refresh() starts billing again.
    _ready = false;
  } else if (kind == QLatin1String("error")) {
    busy = false;
    if (_options.metrics)
      _options.metrics->record(QStringLiteral("billing_error"), {{"detail", text::left(value, 160)}});
    // Errors beginning with one of these words also tell the player; the others are just recorded,
    // where a recorder is set.
    if (value.startsWith(QLatin1String("compra")) || value.startsWith(QLatin1String("produto")))
      _toast(QString::fromUtf8(OPEN_FAILED_TEXT));
    emit changed();
  }
}

void PlayStore::_on_purchase(const QString& value) {
  QJsonObject p;
  json::parse_object(value.toUtf8(), &p);
  const QString state = json::str(p, QStringLiteral("state"));
  if (state == QLatin1String("pending")) {
    // The screens are freed while the payment waits, and purchased is not emitted for it.
    busy = false;
    _toast(QString::fromUtf8(PENDING_TEXT));
  } else if (state == QLatin1String("purchased")) {
    // The plugin's word proves nothing: balances and ownership stay as the
    // server last said. The payload's purchase token and order id are what a
    // server-side check would verify.
    for (const QJsonValue& v : p.value(QStringLiteral("products")).toArray()) {
      // An entry may be an object with an id or the bare id text.
      const QString id = v.isObject() ? json::str(v.toObject(), QStringLiteral("id")) : v.toString();
      if (id.isEmpty()) continue;
      // The texts come from the product list, never from the plugin's payload.
      QStringList rewards;
      // A product no longer in the list gives no rewards but is still announced.
      for (const QJsonValue& r : products.value(id).value(QStringLiteral("rewards")).toArray())
        if (r.isString()) rewards << r.toString();
      // Cleared before the signal, so its receivers already see the store free.
      busy = false;
      emit purchased(id, rewards);
    }
  }
  emit changed();
}

}  // namespace zbk

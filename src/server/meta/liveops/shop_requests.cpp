#include "server/meta/liveops/shop_requests.h"

#include <algorithm>

#include "core/countries.h"
#include "core/json_util.h"
#include "core/text_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/catalog_core.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
const QString K_TUTORIAL = QStringLiteral("tutorial");
const QString K_COINS = QStringLiteral("coins");
const QString K_GEMS = QStringLiteral("gems");
constexpr qsizetype ITEM_ID_CHARS = 40;
constexpr qsizetype REWARD_ID_CHARS = 200;
}  // namespace

const std::vector<TypeHandler<ShopRequests>>& ShopRequests::_table() {
  static const std::vector<TypeHandler<ShopRequests>> table = {
      {msg::INVENTORY_REQUEST, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_inventory_request(c, o); }},
      {msg::BUY_ITEM, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_buy_item(c, o); }},
      {msg::CLAIM_REWARD, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_claim_reward(c, o); }},
      {msg::CONFIRM_COUNTRY, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_confirm_country(c, o); }},
      {msg::TUTORIAL_DONE, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_tutorial_done(c, o); }},
  };
  return table;
}

bool ShopRequests::handles(const QString& type) const {
  return find_handler(_table(), type) != nullptr;
}

void ShopRequests::handle(Conn& c, const QJsonObject& msg) {
  if (const auto* h = find_handler(_table(), msg.value(field::TYPE).toString())) h->run(*this, c, msg);
}

void ShopRequests::housekeeping() {
  _liveops->_tick_inbox();
}

void ShopRequests::_send_inventory(const QString& player_id) {
  QJsonObject* p = _hub->store().edit(player_id);
  if (p) _hub->send_to(player_id, _liveops->inventory_msg(*p));
}

bool ShopRequests::update_tutorial(QJsonObject& p) {
  const QString state = json::str(p, K_TUTORIAL);
  if (state == QStringLiteral("done") || state == QStringLiteral("skipped")) return false;
  const qint64 matches =
      std::max(json::i64(p.value(QStringLiteral("stats")).toObject(), QStringLiteral("matches")),
               json::i64(p.value(QStringLiteral("general_stats")).toObject(), QStringLiteral("matches")));
  if (!state.isEmpty() && matches <= 0) return false;
  p.insert(K_TUTORIAL, matches > 0 ? QStringLiteral("skipped") : QStringLiteral("pending"));
  return true;
}

// ---------------------------------------------------------------- requests

void ShopRequests::_on_inventory_request(Conn& c, const QJsonObject& m) {
  (void)m;
  _send_inventory(c.player_id);
}

void ShopRequests::_on_buy_item(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  const QString item_id = text::left(json::str(m, field::ITEM_ID), ITEM_ID_CHARS);
  const QJsonObject r = _liveops->buy(pid, item_id);
  const bool ok = json::boolean(r, field::OK);
  _hub->_send(c,
              msg::make(msg::PURCHASE_RESULT, QJsonObject{{field::ITEM_ID, item_id},
                                                          {field::OK, ok},
                                                          {field::CODE, ok ? QString() : json::str(r, field::CODE)}}));
  if (!ok) return;
  _hub->store().mark_dirty();
  if (_club_post) {
    QString name = CatalogCore::text(_liveops->catalog_item(item_id).value(QStringLiteral("name")));
    if (name.isEmpty()) name = QStringLiteral("um item");
    _club_post(pid, QStringLiteral("comprou %1 na loja").arg(name), QStringLiteral("purchase"));
  }
  _send_inventory(pid);
  _hub->_send_profile(pid);
  _hub->_analytics(QStringLiteral("item_purchased"),
                   QJsonObject{{QStringLiteral("player_id"), pid}, {QStringLiteral("item_id"), item_id}});
}

void ShopRequests::_on_claim_reward(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  const QString id = text::left(json::str(m, field::ID), REWARD_ID_CHARS);
  QJsonObject r = _liveops->claim(pid, id);
  // Looked up after the claim: a failed save restored the record in place.
  const QJsonObject* p = _hub->store().find(pid);
  r.insert(field::TYPE, msg::REWARD_CLAIMED);
  r.insert(field::BALANCE, p ? qint64{json::i64(*p, K_COINS)} : qint64{0});
  r.insert(field::GEMS_BALANCE, p ? qint64{json::i64(*p, K_GEMS)} : qint64{0});
  _hub->_send(c, r);
  _send_inventory(pid);
  if (!json::boolean(r, field::OK)) return;
  _hub->_send_profile(pid);
  _hub->_analytics(QStringLiteral("reward_claimed"),
                   QJsonObject{{QStringLiteral("player_id"), pid}, {QStringLiteral("reward_id"), id}});
}

void ShopRequests::_on_confirm_country(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  ServerStore& store = _hub->store();
  QJsonObject* p = store.edit(pid);
  if (!p) return;
  const QString code = json::str(m, field::COUNTRY).trimmed().toUpper();
  if (json::boolean(*p, QStringLiteral("country_confirmed"))) {
    _hub->_error(c, err::COUNTRY_LOCKED, QStringLiteral("O país já foi confirmado. Só o suporte o pode mudar."));
    return;
  }
  if (code.isEmpty() || !Countries::has(code)) {
    _hub->_error(c, err::INVALID_COUNTRY);
    return;
  }
  const QJsonObject before = *p;
  p->insert(QStringLiteral("country"), code);
  p->insert(QStringLiteral("country_confirmed"), true);
  if (store.competitive()) store.competitive()->invalidate_player(pid);
  if (!store.save_now()) {
    // Not confirmed unless it is on disk: the player may try again.
    if (QJsonObject* again = store.edit(pid)) *again = before;
    store.mark_dirty();
    _hub->_error(c, err::STORAGE_UNAVAILABLE);
    return;
  }
  _hub->_send(c, msg::make(msg::COUNTRY_CONFIRMED, QJsonObject{{field::COUNTRY, code}}));
  _hub->_send_profile(pid);
}

void ShopRequests::_on_tutorial_done(Conn& c, const QJsonObject& m) {
  (void)m;
  const QString pid = c.player_id;
  ServerStore& store = _hub->store();
  QJsonObject* p = store.edit(pid);
  if (!p) return;
  qint64 paid = 0;
  if (json::str(*p, K_TUTORIAL) == QStringLiteral("pending")) {
    const QJsonObject before = *p;
    p->insert(K_TUTORIAL, QStringLiteral("done"));
    const qint64 reward = std::max<qint64>(0, _hub->config().integer(QStringLiteral("tutorial_reward_coins"), 1000));
    const QString tid = QStringLiteral("tutorial_reward");
    if (reward > 0 && !p->value(QStringLiteral("economy_transactions")).toObject().contains(tid)) {
      const qint64 coins = json::i64(*p, K_COINS);
      p->insert(K_COINS, coins + reward);
      store.record_coins(*p, coins, tid, tid);
      paid = reward;
    }
    if (!store.save_now()) {
      if (QJsonObject* again = store.edit(pid)) *again = before;
      store.mark_dirty();
      _hub->_error(c, err::STORAGE_UNAVAILABLE);
      return;
    }
    _hub->_analytics(QStringLiteral("tutorial_completed"),
                     QJsonObject{{QStringLiteral("player_id"), pid}, {QStringLiteral("coins"), paid}});
  }
  const QJsonObject* saved = store.find(pid);
  _hub->_send(c, msg::make(msg::TUTORIAL_REWARD,
                           QJsonObject{{K_COINS, paid},
                                       {field::BALANCE, saved ? qint64{json::i64(*saved, K_COINS)} : qint64{0}}}));
  _hub->_send_profile(pid);
}

}  // namespace zbk::server

/*
 * Answers the shop, reward, country, tutorial, ranking and rewarded-video messages of connected
 * players, passing purchases and claims to the live-ops object. A message is looked up by type in
 * one table and, unless that player already has a save under way, run at once by its handler.
 * Handlers that grant or lock something change the profile in memory, wait for the save, and only
 * then report success; if the save fails they report that instead. While a save is pending,
 * _saving holds an entry for the player, and further messages in the table queue there until
 * _release replays them in arrival order.
 */
#include "server/meta/liveops/shop_requests.h"

#include <algorithm>
#include <memory>

#include "core/countries.h"
#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "protocol/social_requests.h"
#include "server/hub/catalog_core.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/match/fair_play.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/liveops/rewarded_ads.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/profile_change.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
const QString K_TUTORIAL = QStringLiteral("tutorial");
// This key and the gems key below name balances in stored profiles and amounts in prizes, and also
// appear in replies, so a changed string affects saved data and clients alike.
const QString K_COINS = QStringLiteral("coins");
const QString K_GEMS = QStringLiteral("gems");
const QString K_ADS = QStringLiteral("ads");
const QString K_REWARDS = QStringLiteral("rewards");
}  // namespace

// The single list of message types answered here: both handles() and handle() search it, so a new
// message needs just one row. The lambdas capture nothing and receive the instance as an argument,
// which lets one static table serve any ShopRequests object.
const std::vector<TypeHandler<ShopRequests>>& ShopRequests::_table() {
  static const std::vector<TypeHandler<ShopRequests>> table = {
      {msg::INVENTORY_REQUEST, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_inventory_request(c, o); }},
      {msg::BUY_ITEM, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_buy_item(c, o); }},
      {msg::CLAIM_REWARD, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_claim_reward(c, o); }},
      {msg::CONFIRM_COUNTRY, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_confirm_country(c, o); }},
      {msg::TUTORIAL_DONE, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_tutorial_done(c, o); }},
      {msg::BUY_PASS, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_buy_pass(c, o); }},
      {msg::BUY_BUNDLE, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_buy_bundle(c, o); }},
      {msg::LIVEOPS_RANKING, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_liveops_ranking(c, o); }},
      {msg::AD_STATUS, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_ad_status(c, o); }},
      {msg::AD_START, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_ad_start(c, o); }},
      {msg::AD_REWARD, [](ShopRequests& m, Conn& c, const QJsonObject& o) { m._on_ad_reward(c, o); }},
  };
  return table;
}

bool ShopRequests::handles(const QString& type) const {
  return find_handler(_table(), type) != nullptr;
}

// Unknown types are dropped before the hold check, so they never enter a player's queue. Known
// ones are held even when they only read, such as an inventory request, because a reply sent now
// could show a balance that a failed save is about to undo. A held message comes back through this
// same method later.
void ShopRequests::handle(Conn& c, const QJsonObject& msg) {
  const auto* h = find_handler(_table(), msg.value(field::TYPE).toString());
  if (!h || _hold_while_saving(c, msg)) return;
  h->run(*this, c, msg);
}

// The names cross over here: this method drives the live-ops frame() and key upkeep, while the
// live-ops tick() is driven by housekeeping(). The elapsed time is not used.
void ShopRequests::tick(double delta) {
  (void)delta;
  _liveops->frame();
  _liveops->keep_up_keys();
}

void ShopRequests::housekeeping() {
  _liveops->tick();
}

// Does nothing for an id without a profile, so inventory_for is asked only about players the store
// knows.
void ShopRequests::_send_inventory(const QString& player_id) {
  if (_hub->store().has_profile(player_id)) _hub->send_to(player_id, _liveops->inventory_for(player_id));
}

// Settles the tutorial state of profile p in place and returns true only if it wrote something.
// "done" and "skipped" are final. A profile with no state and 0 matches becomes "pending"; one
// with 3 matches becomes "skipped", even if it was "pending" before.
bool ShopRequests::update_tutorial(QJsonObject& p) {
  const QString state = json::str(p, K_TUTORIAL);
  if (state == QStringLiteral("done") || state == QStringLiteral("skipped")) return false;
  // The larger of the two counters decides, so a player with matches recorded in just one of them
  // still counts as having played: 0 and 5 give 5.
  const qint64 matches =
      std::max(json::i64(p.value(QStringLiteral("stats")).toObject(), QStringLiteral("matches")),
               json::i64(p.value(QStringLiteral("general_stats")).toObject(), QStringLiteral("matches")));
  // Already "pending" and still without a match: nothing to change, so the caller is told so.
  if (!state.isEmpty() && matches <= 0) return false;
  p.insert(K_TUTORIAL, matches > 0 ? QStringLiteral("skipped") : QStringLiteral("pending"));
  return true;
}

// ---------------------------------------------------------------- requests

void ShopRequests::_on_inventory_request(Conn& c, const QJsonObject& m) {
  (void)protocol::InventoryRequest::from_json(m);
  _send_inventory(c.player_id);
}

// The first lambda runs inside _answer_when_saved, so it may capture by reference; the second can
// run long after this method has returned and therefore copies pid and item_id.
void ShopRequests::_on_buy_item(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  const QString item_id = protocol::BuyItemRequest::from_json(m).item_id;
  _answer_when_saved(
      c, [&](ServerLiveOps::Done done) { _liveops->buy(pid, item_id, std::move(done)); },
      [this, pid, item_id](Conn* asked, const QJsonObject& r) {
        const bool ok = json::boolean(r, field::OK);
        if (asked)
          _hub->_send(*asked, msg::make(msg::PURCHASE_RESULT,
                                        QJsonObject{{field::ITEM_ID, item_id},
                                                    {field::OK, ok},
                                                    {field::CODE, ok ? QString() : json::str(r, field::CODE)}}));
        // From here on the purchase stands. The club post and the analytics row happen even if the
        // buyer has disconnected; only the messages to the buyer depend on asked.
        if (!ok) return;
        if (_club_post) {
          QString name = CatalogCore::text(_liveops->catalog_item(item_id).value(QStringLiteral("name")));
          if (name.isEmpty()) name = QStringLiteral("um item");
          _club_post(pid, QStringLiteral("comprou %1 na loja").arg(name), QStringLiteral("purchase"));
        }
        if (asked) {
          _send_inventory(pid);
          _hub->_send_profile(pid);
        }
        _hub->_analytics(QStringLiteral("item_purchased"),
                         QJsonObject{{QStringLiteral("player_id"), pid}, {QStringLiteral("item_id"), item_id}});
      });
}

// The reply is the live-ops result itself with a type and both balances added, which is why the
// lambda takes r by value. It goes out for refused claims too, and the inventory follows in either
// case, so the client can redraw from current data. Analytics and the profile are for successful
// claims only.
void ShopRequests::_on_claim_reward(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  const QString id = protocol::ClaimRewardRequest::from_json(m).id;
  _answer_when_saved(
      c, [&](ServerLiveOps::Done done) { _liveops->claim(pid, id, std::move(done)); },
      [this, pid, id](Conn* asked, QJsonObject r) {
        // The balances as they are now: a lost save has taken the claim back already.
        const QJsonObject* p = _hub->store().find(pid);
        r.insert(field::TYPE, msg::REWARD_CLAIMED);
        // A profile that no longer exists reports 0 for both balances.
        r.insert(field::BALANCE, p ? qint64{json::i64(*p, K_COINS)} : qint64{0});
        r.insert(field::GEMS_BALANCE, p ? qint64{json::i64(*p, K_GEMS)} : qint64{0});
        if (asked) {
          _hub->_send(*asked, r);
          _send_inventory(pid);
        }
        if (!json::boolean(r, field::OK)) return;
        if (asked) _hub->_send_profile(pid);
        _hub->_analytics(QStringLiteral("reward_claimed"),
                         QJsonObject{{QStringLiteral("player_id"), pid}, {QStringLiteral("reward_id"), id}});
      });
}

// Sets the country once. An already confirmed profile is refused before the code is even examined,
// and a code must be in Countries after trimming and upper-casing, so " pt " is looked up as "PT".
void ShopRequests::_on_confirm_country(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  ServerStore& store = _hub->store();
  ProfileEdit p = store.change(pid);
  if (!p) return;
  const QString code = protocol::ConfirmCountryRequest::from_json(m).country.trimmed().toUpper();
  if (json::boolean(*p, QStringLiteral("country_confirmed"))) {
    _hub->_error(c, err::COUNTRY_LOCKED, QStringLiteral("O país já foi confirmado. Só o suporte o pode mudar."));
    return;
  }
  if (code.isEmpty() || !Countries::has(code)) {
    _hub->_error(c, err::INVALID_COUNTRY);
    return;
  }
  // Kept as raw values so that an absent field stays distinguishable from an empty one: an
  // undefined value makes the undo below remove the key rather than write something in its place.
  const QJsonValue had_country = p->value(QStringLiteral("country"));
  const QJsonValue had_confirmed = p->value(QStringLiteral("country_confirmed"));
  p->insert(QStringLiteral("country"), code);
  p->insert(QStringLiteral("country_confirmed"), true);
  // The competitive system is optional, hence the null check. It is told again in the undo, since
  // the country changes back there.
  if (CompetitiveSystem* cs = _hub->competitive()) cs->invalidate_player(pid);
  p.commit();
  // The entry must exist before save_then is called, so that the callback finds it to release
  // however soon it runs, and so that a second confirmation waits for the outcome of this one.
  _saving.insert(pid, {});
  // The id is copied instead of keeping the Conn reference, because the connection may be gone
  // when the save is heard.
  const int conn_id = c.id;
  store.save_then([this, pid, conn_id, code, had_country, had_confirmed](bool saved) {
    ServerStore& store = _hub->store();
    Conn* asked = _hub->connection_of(pid);
    // Someone who asked on connection 7 and came back on connection 9 did not ask there, so the
    // new connection gets no reply to the old request. The other save callbacks make the same
    // check.
    if (asked && asked->id != conn_id) asked = nullptr;
    if (!saved) {
      // Not confirmed unless it is on disk: the player may try again. Only these two fields go
      // back, and only while they are still ours: the profile may have changed meanwhile.
      ProfileEdit again = store.change(pid);
      if (again && json::str(*again, QStringLiteral("country")) == code &&
          json::boolean(*again, QStringLiteral("country_confirmed"))) {
        for (const auto& [key, had] : {std::pair{QStringLiteral("country"), had_country},
                                       std::pair{QStringLiteral("country_confirmed"), had_confirmed}}) {
          if (had.isUndefined())
            again->remove(key);
          else
            again->insert(key, had);
        }
        if (CompetitiveSystem* cs = _hub->competitive()) cs->invalidate_player(pid);
      }
      again.commit();
      if (asked) _hub->_error(*asked, err::STORAGE_UNAVAILABLE);
    } else if (asked) {
      _hub->_send(*asked, msg::make(msg::COUNTRY_CONFIRMED, QJsonObject{{field::COUNTRY, code}}));
      _hub->_send_profile(pid);
    }
    // Released last, so this reply is sent before the replies to the requests that waited behind
    // it.
    _release(pid);
  });
}

// Completes a pending tutorial and pays its coins once. Any other state is answered with 0 coins
// and the current balance, so a repeated message gets a normal reply without a second payment.
void ShopRequests::_on_tutorial_done(Conn& c, const QJsonObject& m) {
  (void)protocol::TutorialDoneRequest::from_json(m);
  const QString pid = c.player_id;
  ServerStore& store = _hub->store();
  ProfileEdit p = store.change(pid);
  if (!p) return;
  // Shared by the immediate reply and the one after the save. The balance is read when the reply
  // is sent, so it includes whatever else changed while the save ran.
  const auto answer = [this, pid](Conn& to, qint64 paid) {
    const QJsonObject* saved = _hub->store().find(pid);
    _hub->_send(to, msg::make(msg::TUTORIAL_REWARD,
                              QJsonObject{{K_COINS, paid},
                                          {field::BALANCE, saved ? qint64{json::i64(*saved, K_COINS)} : qint64{0}}}));
    _hub->_send_profile(pid);
  };
  if (json::str(*p, K_TUTORIAL) != QStringLiteral("pending")) {
    answer(c, 0);
    return;
  }
  p->insert(K_TUTORIAL, QStringLiteral("done"));
  // A configured value of 0 or less means no payment; the tutorial is still marked done and saved.
  const qint64 reward = std::max<qint64>(0, _hub->config().integer(QStringLiteral("tutorial_reward_coins"), 1000));
  const QString tid = QStringLiteral("tutorial_reward");
  qint64 paid = 0;
  // paid stays 0 unless the credit reports DONE, and it is this figure that the reply, the
  // analytics row and the undo use, not the configured reward.
  if (reward > 0 && p.credit(Currency::COINS, reward, tid, tid) == Money::DONE) paid = reward;
  p.commit();
  _saving.insert(pid, {});
  const int conn_id = c.id;
  store.save_then([this, pid, conn_id, paid, tid, answer](bool saved) {
    ServerStore& store = _hub->store();
    Conn* asked = _hub->connection_of(pid);
    if (asked && asked->id != conn_id) asked = nullptr;
    if (!saved) {
      // Taken back as it was given: the tutorial pending again and the reward with its ledger
      // row out, leaving whatever else the profile gained meanwhile.
      if (ProfileEdit again = store.change(pid)) {
        again->insert(K_TUTORIAL, QStringLiteral("pending"));
        // Uses the same tid the credit was booked under, and is skipped when nothing was paid.
        if (paid > 0) store.take_back(*again, Currency::COINS, tid);
        again.commit();
      }
      if (asked) _hub->_error(*asked, err::STORAGE_UNAVAILABLE);
      _release(pid);
      return;
    }
    _hub->_analytics(QStringLiteral("tutorial_completed"),
                     QJsonObject{{QStringLiteral("player_id"), pid}, {QStringLiteral("coins"), paid}});
    if (asked) answer(*asked, paid);
    _release(pid);
  });
}

// Returns true if the message was taken into the queue, in which case the caller must not run it.
// The closure copies the message and the ids, because both references end with the current call. A
// held message is dropped if its player has left or reconnected.
bool ShopRequests::_hold_while_saving(Conn& c, const QJsonObject& m) {
  const auto it = _saving.find(c.player_id);
  if (it == _saving.end()) return false;
  it->push_back([this, pid = c.player_id, conn_id = c.id, m] {
    // Looked up again: the connection may have closed while it waited.
    Conn* now = _hub->connection_of(pid);
    if (now && now->id == conn_id) handle(*now, m);
  });
  return true;
}

// Runs a live-ops operation whose result may come during the call or after a save, and passes it
// to answer together with the asking connection, or null if that has gone. answer must therefore
// cope with null and own what it captures.
void ShopRequests::_answer_when_saved(Conn& c, const std::function<void(ServerLiveOps::Done)>& ask,
                                      std::function<void(Conn* asked, const QJsonObject& result)> answer) {
  const QString pid = c.player_id;
  const int conn_id = c.id;
  // Answered while still in here (a refusal) the player waits for nothing; otherwise the
  // player's requests wait behind the save until it is heard.
  enum { ASKING, ANSWERED, WAITING };
  // Shared with the callback, which can outlive this call. An immediate refusal moves it from
  // ASKING to ANSWERED and no hold is made. If it is still ASKING after the call it becomes
  // WAITING, and the later callback then releases the hold. Without this, an immediate answer
  // would leave behind an entry that nothing removes, blocking the player's later requests.
  auto stage = std::make_shared<int>(ASKING);
  ask([this, pid, conn_id, stage, answer = std::move(answer)](const QJsonObject& result) {
    Conn* asked = _hub->connection_of(pid);
    if (asked && asked->id != conn_id) asked = nullptr;
    answer(asked, result);
    if (*stage == WAITING)
      _release(pid);
    else
      *stage = ANSWERED;
  });
  if (*stage == ASKING) {
    *stage = WAITING;
    _saving.insert(pid, {});
  }
}

// Ends a player's hold and runs what was queued. With A, B and C held, if A starts a new save then
// B and C pass through handle() again and line up behind it, still in that order.
void ShopRequests::_release(const QString& player_id) {
  // Taken out first: a held request that saves again holds the ones after it anew, in order.
  const std::vector<std::function<void()>> held = _saving.take(player_id);
  for (const auto& run : held) run();
}

// ---------------------------------------------------------------- passes, bundles and rankings

void ShopRequests::_on_buy_pass(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  const QString event_id = protocol::BuyPassRequest::from_json(m).event_id;
  _answer_when_saved(
      c, [&](ServerLiveOps::Done done) { _liveops->buy_pass(pid, event_id, std::move(done)); },
      [this, pid, event_id](Conn* asked, const QJsonObject& r) {
        const bool ok = json::boolean(r, field::OK);
        if (asked)
          _hub->_send(*asked, msg::make(msg::PASS_RESULT,
                                        QJsonObject{{field::EVENT_ID, event_id},
                                                    {field::OK, ok},
                                                    {field::CODE, ok ? QString() : json::str(r, field::CODE)}}));
        if (!ok) return;
        if (!asked) return;
        _send_inventory(pid);
        _hub->_send_profile(pid);
      });
}

void ShopRequests::_on_buy_bundle(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  const QString bundle_id = protocol::BuyBundleRequest::from_json(m).bundle_id;
  _answer_when_saved(
      c, [&](ServerLiveOps::Done done) { _liveops->buy_bundle(pid, bundle_id, std::move(done)); },
      [this, pid, bundle_id](Conn* asked, const QJsonObject& r) {
        const bool ok = json::boolean(r, field::OK);
        if (asked)
          _hub->_send(*asked, msg::make(msg::BUNDLE_RESULT,
                                        QJsonObject{{field::BUNDLE_ID, bundle_id},
                                                    {field::OK, ok},
                                                    {field::CODE, ok ? QString() : json::str(r, field::CODE)},
                                                    {K_REWARDS, ok ? r.value(K_REWARDS).toArray() : QJsonArray()}}));
        if (!ok) return;
        if (asked) {
          _send_inventory(pid);
          _hub->_send_profile(pid);
        }
        _hub->_analytics(QStringLiteral("bundle_purchased"),
                         QJsonObject{{QStringLiteral("player_id"), pid}, {field::BUNDLE_ID, bundle_id}});
      });
}

// Without a profile the ranking is still built, from an empty object in place of the player's own
// data.
void ShopRequests::_on_liveops_ranking(Conn& c, const QJsonObject& m) {
  const QJsonObject* p = _hub->store().find(c.player_id);
  _hub->_send(
      c, _liveops->campaign_ranking(protocol::LiveOpsRankingRequest::from_json(m).event_id, p ? *p : QJsonObject()));
}

// ---------------------------------------------------------------- rewarded videos

qint64 ShopRequests::_ad_day() const {
  // The day boundary follows the configured UTC offset, so status, start and reward requests all
  // agree on which day a video belongs to.
  return RewardedAds::ad_day(_hub->admin_now(), _hub->config().real(QStringLiteral("weekly_utc_offset"), 1.0));
}

// Brings the profile's ad record up to the current day before counting, so p may be modified:
// callers hold a ProfileEdit and commit it, and read K_ADS only after this call. The type lets the
// same fields serve as a status, a refused ticket or a result.
QJsonObject ShopRequests::_ad_status(QJsonObject& p, const QString& type) {
  RewardedAds::ensure(p, _ad_day());
  const qint64 cap = _hub->config().integer(QStringLiteral("ads_daily_cap"), 10);
  const qint64 count = json::i64(p.value(K_ADS).toObject(), QStringLiteral("count"));
  return QJsonObject{{field::TYPE, type},
                     {QStringLiteral("enabled"), _hub->config().boolean(QStringLiteral("ads_enabled"), true)},
                     {QStringLiteral("remaining"), std::max<qint64>(0, cap - count)},
                     {QStringLiteral("daily_cap"), cap},
                     {QStringLiteral("reward_coins"), _hub->config().integer(QStringLiteral("ads_reward_coins"), 200)}};
}

void ShopRequests::_on_ad_status(Conn& c, const QJsonObject& m) {
  (void)protocol::AdStatusRequest::from_json(m);
  ProfileEdit p = _hub->store().change(c.player_id);
  if (!p) return;
  const QJsonObject status = _ad_status(*p, msg::AD_STATUS);
  p.commit();
  _hub->_send(c, status);
}

// Issues the ticket that _on_ad_reward will demand. Refusals send the full status plus a code and
// a wait time; success sends just the ticket. The checks run in order, so a player at the daily
// limit hears of the limit even while the cooldown is also running.
void ShopRequests::_on_ad_start(Conn& c, const QJsonObject& m) {
  (void)protocol::AdStartRequest::from_json(m);
  ProfileEdit p = _hub->store().change(c.player_id);
  if (!p) return;
  QJsonObject status = _ad_status(*p, msg::AD_TICKET);
  QJsonObject ads = p->value(K_ADS).toObject();
  const double now = _hub->admin_now();
  const double cooldown = _hub->config().real(QStringLiteral("ads_cooldown_seconds"), 30.0);
  const qint64 cap = _hub->config().integer(QStringLiteral("ads_daily_cap"), 10);
  const double last = json::real(ads, QStringLiteral("last"));
  QString code;
  if (!json::boolean(status, QStringLiteral("enabled")))
    code = QStringLiteral("ads_disabled");
  else if (json::i64(ads, QStringLiteral("count")) >= cap)
    code = QStringLiteral("ads_daily_limit");
  else if (now - last < cooldown)
    code = QStringLiteral("ads_cooldown");
  if (!code.isEmpty()) {
    status.insert(field::OK, false);
    status.insert(field::CODE, code);
    status.insert(QStringLiteral("wait"), RewardedAds::wait_seconds(now, last, cooldown));
    p.commit();  // the day's count as the status found it
    _hub->_send(c, status);
    return;
  }
  // A new ticket replaces an older one.
  const QString ticket = ServerStore::random_token(RewardedAds::TICKET_BYTES);
  ads.insert(field::TICKET, ticket);
  // The issue time is stored beside the ticket because its age decides whether the reward is
  // accepted.
  ads.insert(QStringLiteral("ticket_t"), now);
  p->insert(K_ADS, ads);
  p.commit();
  _hub->_send(c, msg::make(msg::AD_TICKET, QJsonObject{{field::OK, true}, {field::TICKET, ticket}}));
}

// Exchanges a ticket for a prize. All changes are made in memory first, then compared with a
// snapshot, so that a failed save can undo this reward without touching other changes to the
// profile.
void ShopRequests::_on_ad_reward(Conn& c, const QJsonObject& m) {
  const QString pid = c.player_id;
  ServerStore& store = _hub->store();
  ProfileEdit p = store.change(pid);
  if (!p) return;
  QJsonObject status = _ad_status(*p, msg::AD_RESULT);
  // Where the reward starts, so that a lost save takes back just it, the ticket's use included.
  const QJsonObject before = *p;
  // Live-ops counters live outside the profile, so the snapshot above does not cover them;
  // counted_since later works out what this reward added.
  const QHash<QString, qint64> counters = _liveops->serials();
  QJsonObject ads = p->value(K_ADS).toObject();
  const double now = _hub->admin_now();
  const qint64 cap = _hub->config().integer(QStringLiteral("ads_daily_cap"), 10);
  const QString ticket = protocol::AdRewardRequest::from_json(m).ticket;
  const double age = now - json::real(ads, QStringLiteral("ticket_t"));
  const QString stored = json::str(ads, field::TICKET);
  // 1. The ticket is used up either way.
  ads.insert(field::TICKET, QString());
  p->insert(K_ADS, ads);
  // The empty check matters because a used ticket is stored as an empty string, which an empty
  // request would otherwise match. Ages equal to either limit are accepted. The cap is tested
  // again here since it may have been reached or changed after the ticket was issued.
  if (ticket.isEmpty() || ticket != stored || age < RewardedAds::MIN_TICKET_AGE || age > RewardedAds::MAX_TICKET_AGE ||
      json::i64(ads, QStringLiteral("count")) >= cap) {
    p.commit();
    _hub->fair().incident(pid, QStringLiteral("ad_reward_rejected"), QString(),
                          QJsonObject{{QStringLiteral("age"), age}});
    status.insert(field::OK, false);
    _hub->_send(c, status);
    return;
  }
  // 2. The video counts.
  const qint64 n = json::i64(ads, QStringLiteral("count")) + 1;
  ads.insert(QStringLiteral("count"), n);
  ads.insert(QStringLiteral("last"), now);
  ads.insert(QStringLiteral("total"), qint64{json::i64(ads, QStringLiteral("total")) + 1});
  // ads is a copy, so the new counts reach the profile only through this insert. It must precede
  // the later steps that receive the profile.
  p->insert(K_ADS, ads);
  QJsonObject prize = RewardedAds::table_prize(_hub->config().text(QStringLiteral("ads_video_rewards")), n);
  qint64 coins = json::i64(prize, K_COINS);
  const qint64 gems = json::i64(prize, K_GEMS);
  const QString item_id = json::str(prize, field::ITEM_ID);
  // The flat coin reward applies only if the table gives nothing at all for this video; a prize of
  // gems alone does not gain coins as well.
  if (coins <= 0 && gems <= 0 && item_id.isEmpty())
    coins = std::max<qint64>(0, _hub->config().integer(QStringLiteral("ads_reward_coins"), 200));
  // 3. Coins, once per ticket.
  if (coins > 0 && p.credit(Currency::COINS, coins, QStringLiteral("ad_reward"), QStringLiteral("ad:") + ticket,
                            QJsonObject{{field::TICKET, ticket}}) != Money::DONE)
    coins = 0;
  // 4. Gems and items through the live-ops gift path, then the events the video advances.
  qint64 gems_given = 0;
  QString item_given;
  if (gems > 0 || !item_id.isEmpty()) {
    // The gift path is measured by its effect: balance and ownership are noted before it and
    // compared after it. A rise from 20 to 25 gems is reported as 5, and an item already owned is
    // reported as no item.
    const qint64 gems_before = json::i64(*p, K_GEMS);
    const bool owned = p->value(QStringLiteral("inventory")).toObject().contains(item_id);
    QJsonObject gift{{K_COINS, 0}, {K_GEMS, gems}};
    if (!item_id.isEmpty()) gift.insert(field::ITEM_ID, item_id);
    _liveops->_give(*p, pid, gift, QStringLiteral("ad_prize:") + ticket, QJsonObject{{QStringLiteral("video"), n}});
    gems_given = std::max<qint64>(0, json::i64(*p, K_GEMS) - gems_before);
    if (!item_id.isEmpty() && !owned && p->value(QStringLiteral("inventory")).toObject().contains(item_id))
      item_given = item_id;
  }
  // Must run before the commit and the comparison below, so that what watching the video earns in
  // events is saved, and undone, together with the prize.
  const QJsonArray grants = _liveops->on_ad_watched(*p, pid);
  p.commit();
  // 5. The answer waits for the disk: a reward told and then lost to a crash was never paid.
  const ProfileChange change = ProfileChange::between(before, *store.find(pid));
  const ServerLiveOps::Counted counted = _liveops->counted_since(counters);
  _saving.insert(pid, {});
  const int conn_id = c.id;
  store.save_then([this, pid, conn_id, change, counted, coins, gems_given, item_given, n, grants](bool saved) {
    ServerStore& store = _hub->store();
    Conn* asked = _hub->connection_of(pid);
    if (asked && asked->id != conn_id) asked = nullptr;
    ProfileEdit p = store.change(pid);
    const bool found = static_cast<bool>(p);
    if (!saved) {
      // Just this reward goes: the profile may have gained or spent since.
      if (found) change.take_back(*p);
      // Runs even if the profile is gone, because these counts are not stored in it.
      _liveops->give_back_counts(counted);
      if (asked && found) {
        // Built after the take-back, so the remaining count no longer includes this video: with a
        // cap of 10 and the count back from 4 to 3, the player sees 7.
        QJsonObject refused = _ad_status(*p, msg::AD_RESULT);
        refused.insert(field::OK, false);
        refused.insert(field::CODE, err::STORAGE_UNAVAILABLE);
        _hub->_send(*asked, refused);
      }
      p.commit();
      _release(pid);
      return;
    }
    if (asked && found) {
      QJsonObject status = _ad_status(*p, msg::AD_RESULT);
      p.commit();
      status.insert(field::OK, true);
      status.insert(K_COINS, coins);
      status.insert(K_GEMS, gems_given);
      status.insert(field::ITEM_ID, item_given);
      status.insert(QStringLiteral("video"), n);
      _hub->_send(*asked, status);
      store.fault_point("after_ad_result");
    }
    // 6. The grants, then inventory, profile and the analytics rows.
    const bool pending = found && ServerLiveOps::claims_enabled(*store.find(pid));
    for (const QJsonValue& g : grants) {
      QJsonObject grant = g.toObject();
      // Club posts go out for each grant even if the player has disconnected, while the grant
      // messages need the original connection.
      if (_club_post)
        _club_post(pid,
                   QStringLiteral("conquistou o prémio %1")
                       .arg(CatalogCore::text(grant.value(QStringLiteral("name")), QStringLiteral("pt"))),
                   QStringLiteral("achievement"));
      grant.insert(field::TYPE, msg::REWARD_GRANTED);
      grant.insert(QStringLiteral("pending"), pending);
      if (asked) _hub->_send(*asked, grant);
    }
    if (asked) {
      _send_inventory(pid);
      _hub->_send_profile(pid);
    }
    _hub->_analytics(QStringLiteral("ad_rewarded"), QJsonObject{{QStringLiteral("player_id"), pid}});
    _hub->_analytics(
        QStringLiteral("rewarded_ad_completed"),
        QJsonObject{{QStringLiteral("player_id"), pid}, {QStringLiteral("placement"), QStringLiteral("free_screen")}});
    _release(pid);
  });
}

}  // namespace zbk::server

// The reward gate of live ops: one payment per source key, credited at once or
// held in the claim inbox, and the inbox's claims, expiry and season rewards.
// The source key is at once the receipt id, the inbox id and the ledger id of
// a reward, which is what makes every payment idempotent.
#include <QJsonDocument>
#include <algorithm>

#include "core/capabilities.h"
#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/hub/hub.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
// Profile fields used throughout. The inbox and the receipts are both JSON objects keyed by the
// source key, so one lookup tells whether a reward is already held or paid.
const QString K_INBOX = QStringLiteral("reward_inbox");
const QString K_RECEIPTS = QStringLiteral("reward_receipts");
const QString K_INVENTORY = QStringLiteral("inventory");
const QString K_COINS = QStringLiteral("coins");
const QString K_GEMS = QStringLiteral("gems");
const QString K_ITEM_IDS = QStringLiteral("item_ids");
// No balance may pass this bound.
constexpr qint64 BALANCE_BOUND = 9000000000000000000LL;

QJsonObject localised(const QString& pt, const QString& en) {
  return QJsonObject{{QStringLiteral("pt"), pt}, {QStringLiteral("en"), en}};
}

// The part before the first colon, or the whole key when it has none: "mission:a:b" gives
// "mission". _give compares it with HELD_SOURCES, and label_for picks its text by it, so the
// prefix of a source key decides how a reward is treated.
QString kind_of_key(const QString& key) {
  return key.section(QLatin1Char(':'), 0, 0);
}

// The label of one held reward by its source kind.
QJsonObject label_for(const QString& kind, const QJsonObject& context, const QJsonObject& definition) {
  // The context counts tiers from zero and the label from one, so a stored tier of 4 reads "Tier
  // 5". Only the two tier labels below use it.
  const qint64 tier = json::i64(context, QStringLiteral("tier")) + 1;
  if (kind == QStringLiteral("pass"))
    return localised(QStringLiteral("Patamar %1").arg(tier), QStringLiteral("Tier %1").arg(tier));
  if (kind == QStringLiteral("pass_paid"))
    return localised(QStringLiteral("Patamar %1 · VIP").arg(tier), QStringLiteral("Tier %1 · VIP").arg(tier));
  if (kind == QStringLiteral("pass_grand"))
    return localised(QStringLiteral("Grande Prémio"), QStringLiteral("Grand Prize"));
  // The mission's own name serves as the label. A mission that the definition no longer lists, or
  // one without a usable name, falls through the remaining tests to the general "Goal completed"
  // text.
  if (kind == QStringLiteral("mission")) {
    const QString mission_id = json::str(context, QStringLiteral("mission_id"));
    for (const QJsonValue& v : definition.value(QStringLiteral("missions")).toArray()) {
      const QJsonObject m = v.toObject();
      if (json::str(m, QStringLiteral("id")) != mission_id) continue;
      const QJsonValue name = m.value(QStringLiteral("name"));
      // An object is taken as a ready set of translations; a plain string is used for both
      // languages.
      if (name.isObject() && !name.toObject().isEmpty()) return name.toObject();
      if (name.isString() && !name.toString().isEmpty()) return localised(name.toString(), name.toString());
    }
  }
  if (kind == QStringLiteral("milestone"))
    return localised(QStringLiteral("Prémio de bónus"), QStringLiteral("Bonus prize"));
  if (kind == QStringLiteral("competition")) {
    // Unlike the tier, the position is already counted from one and is shown as it stands; without
    // one the label says first place.
    const qint64 position = json::i64(context, QStringLiteral("position"), 1);
    return localised(QStringLiteral("%1º lugar").arg(position), QStringLiteral("Place %1").arg(position));
  }
  if (kind == QStringLiteral("community"))
    return localised(QStringLiteral("Meta da comunidade"), QStringLiteral("Community goal"));
  // The label for the "event" kind and for any kind not tested above.
  return localised(QStringLiteral("Objectivo concluído"), QStringLiteral("Goal completed"));
}
}  // namespace

// Checks that each named item is in the catalogue, that the amounts are not negative and, when a
// profile is passed, that its balances can take them. Without an AdminSync the catalogue counts as
// empty, so a reward of coins or gems alone can still pass while one that names an item cannot.
bool ServerLiveOps::reward_valid(const QJsonObject& rw, const QJsonObject* p) const {
  const QHash<QString, QJsonObject> none;
  const QHash<QString, QJsonObject>& items = _admin ? _admin->items() : none;
  for (const QJsonValue& v : rw.value(K_ITEM_IDS).toArray())
    if (!items.contains(v.toString())) return false;
  const qint64 coins = json::i64(rw, K_COINS);
  const qint64 gems = json::i64(rw, K_GEMS);
  // A negative amount has to stop here: _credit would skip it but still write the receipt, which
  // uses up the key.
  if (coins < 0 || gems < 0) return false;
  // The amount is subtracted from the bound instead of added to the balance, because the sum could
  // overflow qint64. With a balance of 8999999999999999990 and 20 coins, the limit becomes
  // 8999999999999999980 and the reward is refused.
  if (p && (json::i64(*p, K_COINS) > BALANCE_BOUND - coins || json::i64(*p, K_GEMS) > BALANCE_BOUND - gems))
    return false;
  const QString one = json::str(rw, QStringLiteral("item_id"));
  return one.isEmpty() || items.contains(one);
}

// Decides between inbox and direct payment by the app version in the profile's launch data. A
// profile with no version counts as an old client, so its rewards are credited at once and do not
// wait in an inbox it may be unable to show.
bool ServerLiveOps::claims_enabled(const QJsonObject& p) {
  const QString app = json::str(p.value(QStringLiteral("launch")).toObject(), QStringLiteral("app_version"));
  return !app.isEmpty() && Capabilities::version_at_least(app, CLAIM_MIN_VERSION);
}

// Turns a reward into display texts in a fixed order: item ids, coins, gems, experience. Amounts
// of zero are left out. Item ids ["a"] with item_id "a" and 50 coins give "a" and "50 moedas".
QJsonArray ServerLiveOps::describe(const QJsonObject& rw) {
  QJsonArray out;
  QStringList ids;
  for (const QJsonValue& v : rw.value(K_ITEM_IDS).toArray()) ids.append(v.toString());
  const QString one = json::str(rw, QStringLiteral("item_id"));
  // A reward may name its item in the list, in the single field or in both; an item named in both
  // appears once.
  if (!one.isEmpty() && !ids.contains(one)) ids.append(one);
  for (const QString& id : ids) out.append(id);
  if (const qint64 c = json::i64(rw, K_COINS); c > 0) out.append(QStringLiteral("%1 moedas").arg(c));
  if (const qint64 g = json::i64(rw, K_GEMS); g > 0) out.append(QStringLiteral("%1 gemas").arg(g));
  if (const qint64 x = json::i64(rw, QStringLiteral("xp")); x > 0) out.append(QStringLiteral("%1 XP").arg(x));
  return out;
}

// The held rewards as a list, oldest first. Anything but an object in the inbox field gives an
// empty list.
QJsonArray ServerLiveOps::inbox_list(const QJsonObject& p) {
  const QJsonValue inbox = p.value(K_INBOX);
  if (!inbox.isObject()) return {};
  std::vector<QJsonObject> rows;
  const QJsonObject o = inbox.toObject();
  for (auto it = o.begin(); it != o.end(); ++it) rows.push_back(it.value().toObject());
  std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
    const double ta = json::real(a, QStringLiteral("at"));
    const double tb = json::real(b, QStringLiteral("at"));
    if (ta != tb) return ta < tb;
    // Rewards held at the same moment are ordered by id, so the list keeps the same order from one
    // message to the next.
    return json::str(a, QStringLiteral("id")) < json::str(b, QStringLiteral("id"));
  });
  QJsonArray out;
  for (const QJsonObject& r : rows) out.append(r);
  return out;
}

// The current definition from AdminSync comes first. When it has none with this id, the copy kept
// in the player's own event state is used, so a reward of an event that has been withdrawn still
// gets its name and end time. The result is {} when neither exists.
QJsonObject ServerLiveOps::_definition(const QJsonObject& p, const QString& id) const {
  if (id.isEmpty()) return {};
  if (_admin)
    for (const QJsonValue& v : _admin->liveops())
      if (json::str(v.toObject(), QStringLiteral("id")) == id) return v.toObject();
  return p.value(QStringLiteral("liveops"))
      .toObject()
      .value(id)
      .toObject()
      .value(QStringLiteral("definition"))
      .toObject();
}

// ---------------------------------------------------------------- the gate

QJsonArray ServerLiveOps::_give(QJsonObject& p, const QString& pid, const QJsonObject& rw, const QString& source,
                                const QJsonObject& context) {
  // 1. Paid once per key; an invalid reward stays with its caller to retry.
  if (p.value(K_RECEIPTS).toObject().contains(source) || !reward_valid(rw)) return {};
  // 2. and 3. The items, and nothing to give at all.
  QJsonArray ids = rw.value(K_ITEM_IDS).toArray();
  // The single item joins the list because _credit and hold read only the list; left in its own
  // field it would not be given.
  const QString one = json::str(rw, QStringLiteral("item_id"));
  if (!one.isEmpty() && !ids.contains(one)) ids.append(one);
  const qint64 coins = json::i64(rw, K_COINS);
  const qint64 gems = json::i64(rw, K_GEMS);
  // Nothing is recorded for an empty reward, so its key stays unused and a later call with the
  // same key can still pay.
  if (ids.isEmpty() && coins == 0 && gems == 0) return {};
  // The reward is rebuilt from these three fields, so other fields of the definition do not pass
  // the gate. Experience gets into the inbox only when a caller hands it to hold directly.
  const QJsonObject reward{{K_COINS, coins}, {K_GEMS, gems}, {K_ITEM_IDS, ids}};
  // 4. and 5. Held for a client with the inbox, else credited.
  if (claims_enabled(p) && HELD_SOURCES.contains(kind_of_key(source))) return hold(p, pid, reward, source, context);
  // Reached by clients without the inbox, and by source kinds outside HELD_SOURCES whatever the
  // client's version.
  return _credit(p, pid, reward, source, context);
}

// Pays into the profile at once and writes a GRANTED receipt. It does not look for an earlier
// receipt itself, so a caller must have made that check, as _give does. The caller also has to
// commit the profile. An owned item is not turned into coins here, as it is in _release.
QJsonArray ServerLiveOps::_credit(QJsonObject& p, const QString& pid, const QJsonObject& rw, const QString& source,
                                  const QJsonObject& context) {
  QJsonArray texts;
  QJsonArray delivered;
  for (const QJsonValue& v : rw.value(K_ITEM_IDS).toArray()) {
    const QString id = v.toString();
    // Has to be read before _grant, which puts the item into the inventory; afterwards every item
    // would look owned. The receipt thus lists as delivered just the items that were new to the
    // player.
    if (!p.value(K_INVENTORY).toObject().contains(id)) delivered.append(id);
    _grant(p, id, source);
    texts.append(id);
  }
  const qint64 coins = json::i64(rw, K_COINS);
  // The text is added only when the store reports the credit as DONE, so the returned list does
  // not announce coins that were not booked by this call.
  if (coins > 0 &&
      _store->credit(p, Currency::COINS, coins, QStringLiteral("event_reward"), source, context) == Money::DONE)
    texts.append(QStringLiteral("%1 moedas").arg(coins));
  const qint64 gems = json::i64(rw, K_GEMS);
  if (gems > 0 && _store->credit(p, Currency::GEMS, gems, QStringLiteral("event_reward"), source) == Money::DONE)
    texts.append(QStringLiteral("%1 gemas").arg(gems));
  // The receipt names the event the reward came from or, for a purchase without an event, the
  // bundle.
  QString campaign = json::str(context, QStringLiteral("event_id"));
  if (campaign.isEmpty()) campaign = json::str(context, QStringLiteral("bundle_id"));
  QJsonObject receipts = p.value(K_RECEIPTS).toObject();
  receipts.insert(source, QJsonObject{{QStringLiteral("schema_version"), 1},
                                      {QStringLiteral("id"), source},
                                      {QStringLiteral("player_id"), pid},
                                      {QStringLiteral("source"), kind_of_key(source)},
                                      {QStringLiteral("reason"), QStringLiteral("campaign_reward")},
                                      {QStringLiteral("at"), _now()},
                                      {QStringLiteral("status"), QStringLiteral("GRANTED")},
                                      {QStringLiteral("campaign_id"), campaign},
                                      {QStringLiteral("context"), context},
                                      {QStringLiteral("reward"), rw},
                                      {QStringLiteral("delivered_item_ids"), delivered}});
  // QJsonObject is a value, so the changed copy must be put back. From here on _give and hold
  // refuse this key.
  p.insert(K_RECEIPTS, receipts);
  return texts;
}

// Puts a reward into the inbox without paying it. The entry and a PENDING receipt are written
// together under the same key, so the reward counts as given from now on and cannot be earned
// again while it waits. An empty result means that the key was already used. The reward is not
// validated here; _give does that before it calls.
QJsonArray ServerLiveOps::hold(QJsonObject& p, const QString& pid, const QJsonObject& rw, const QString& source,
                               const QJsonObject& context, const QJsonObject& extra) {
  QJsonObject inbox = p.value(K_INBOX).toObject();
  QJsonObject receipts = p.value(K_RECEIPTS).toObject();
  if (receipts.contains(source) || inbox.contains(source)) return {};
  const QString group = json::str(context, QStringLiteral("event_id"));
  const QJsonObject definition = _definition(p, group);
  const double now = _now();
  // The end of the event in this player's own time, but never earlier than now, so that a reward
  // earned after the close still gets its full claim period. Without a definition the period
  // starts now.
  const double ends_at = definition.isEmpty() ? now : std::max(now, window_for(definition, p).second);
  QJsonObject reward{{K_COINS, static_cast<qint64>(json::i64(rw, K_COINS))},
                     {K_GEMS, static_cast<qint64>(json::i64(rw, K_GEMS))},
                     {K_ITEM_IDS, rw.value(K_ITEM_IDS).toArray()}};
  // Copied only when present, so that other entries carry no experience field.
  if (rw.contains(QStringLiteral("xp")))
    reward.insert(QStringLiteral("xp"), static_cast<qint64>(json::i64(rw, QStringLiteral("xp"))));
  const QString kind = json::str(definition, QStringLiteral("kind"));
  QJsonObject entry{{QStringLiteral("id"), source},
                    {QStringLiteral("group"), group},
                    {QStringLiteral("kind"), kind.isEmpty() ? QStringLiteral("EVENT") : kind},
                    {QStringLiteral("name"), definition.value(QStringLiteral("name")).toObject()},
                    {QStringLiteral("label"), label_for(kind_of_key(source), context, definition)},
                    {QStringLiteral("reward"), reward},
                    {QStringLiteral("at"), now},
                    {QStringLiteral("ends_at"), ends_at},
                    {QStringLiteral("context"), context}};
  // The caller's fields come after the standard ones and replace them, which is how season_grant
  // sets its own group, kind, name and label. They come before the expiry is worked out, so an
  // "ends_at" given here moves the expiry, while an "expires_at" would be overwritten.
  for (auto it = extra.begin(); it != extra.end(); ++it) entry.insert(it.key(), it.value());
  const double claim_days = json::to_double(_config(QStringLiteral("reward_claim_days"), 7), 7.0);
  // With the fallback of 7 days, a reward from an event that runs for 2 more days expires in 9
  // days, and one from an event that is already over in 7.
  entry.insert(QStringLiteral("expires_at"), json::real(entry, QStringLiteral("ends_at")) + claim_days * 86400.0);
  inbox.insert(source, entry);
  // The campaign is taken from the finished entry, so a group set through `extra` appears in the
  // receipt too. The delivered items stay empty until _release knows which ones were new.
  receipts.insert(source, QJsonObject{{QStringLiteral("schema_version"), 1},
                                      {QStringLiteral("id"), source},
                                      {QStringLiteral("player_id"), pid},
                                      {QStringLiteral("source"), kind_of_key(source)},
                                      {QStringLiteral("reason"), QStringLiteral("campaign_reward")},
                                      {QStringLiteral("at"), now},
                                      {QStringLiteral("status"), QStringLiteral("PENDING")},
                                      {QStringLiteral("campaign_id"), json::str(entry, QStringLiteral("group"))},
                                      {QStringLiteral("context"), context},
                                      {QStringLiteral("reward"), reward},
                                      {QStringLiteral("delivered_item_ids"), QJsonArray()}});
  p.insert(K_INBOX, inbox);
  p.insert(K_RECEIPTS, receipts);
  return describe(rw);
}

// ---------------------------------------------------------------- release and claims

QJsonObject ServerLiveOps::_release(QJsonObject& p, const QJsonObject& entry, const QString& how) {
  // The id is the source key and serves below as grant source, ledger id and receipt key. Callers
  // set it from the inbox key before the call, so an entry stored without one is released
  // correctly as well.
  const QString id = json::str(entry, QStringLiteral("id"));
  const QJsonObject reward = entry.value(QStringLiteral("reward")).toObject();
  const QJsonObject context = entry.value(QStringLiteral("context")).toObject();
  const qint64 duplicate = json::to_i64(_config(QStringLiteral("duplicate_item_coins"), 2000), 2000);
  // 1. and 2. Coins, with an item that is gone or owned turned into coins.
  qint64 coins = json::i64(reward, K_COINS);
  QJsonArray items;
  QJsonArray delivered;
  for (const QJsonValue& v : reward.value(K_ITEM_IDS).toArray()) {
    const QString item_id = v.toString();
    const bool known = _admin && _admin->items().contains(item_id);
    // The inventory is read again for each item, so an id listed twice is granted the first time
    // and paid in coins the second. A reward of 500 coins and one owned item pays 2500 with the
    // fallback of 2000. Without an AdminSync no item is known and all of them become coins.
    if (!known || p.value(K_INVENTORY).toObject().contains(item_id)) {
      coins += duplicate;
      items.append(QJsonObject{
          {QStringLiteral("id"), item_id}, {QStringLiteral("new"), false}, {QStringLiteral("coins"), duplicate}});
    } else {
      _grant(p, item_id, id);
      delivered.append(item_id);
      items.append(
          QJsonObject{{QStringLiteral("id"), item_id}, {QStringLiteral("new"), true}, {QStringLiteral("coins"), 0}});
    }
  }
  // The amounts start at zero and are filled in only once credited. The total in coins already
  // contains what the converted items brought, so the coins shown beside each item must not be
  // added to it again.
  QJsonObject result{{QStringLiteral("ok"), true}, {QStringLiteral("id"), id},      {K_COINS, 0}, {K_GEMS, 0},
                     {QStringLiteral("xp"), 0},    {QStringLiteral("items"), items}};
  // 3. and 4. Coins and gems, once per key.
  if (coins > 0 &&
      _store->credit(p, Currency::COINS, coins, QStringLiteral("event_reward"), id, context) == Money::DONE)
    result.insert(K_COINS, coins);
  const qint64 gems = json::i64(reward, K_GEMS);
  if (gems > 0 && _store->credit(p, Currency::GEMS, gems, QStringLiteral("event_reward"), id) == Money::DONE)
    result.insert(K_GEMS, gems);
  // 5. Experience, up to the rules' cap.
  const qint64 xp = json::i64(reward, QStringLiteral("xp"));
  if (xp > 0) {
    const CompetitiveSystem* cs = _server ? _server->competitive() : nullptr;
    // Runs before the progression is read, because it may change the profile; a copy taken earlier
    // would overwrite that when it is put back.
    if (cs) cs->ensure(p);
    const qint64 cap = cs ? cs->rules().whole(QStringLiteral("max_xp"), 100000000000000LL) : 100000000000000LL;
    QJsonObject progression = p.value(QStringLiteral("progression")).toObject();
    const qint64 total = json::i64(progression, QStringLiteral("total_xp"));
    // The addend is limited first and the sum after it, which keeps the addition far from
    // overflow. With the fallback cap, a total of 99999999999990 and 50 more points stops at
    // 100000000000000.
    progression.insert(QStringLiteral("total_xp"), std::min(cap, total + std::min(xp, cap)));
    p.insert(QStringLiteral("progression"), progression);
    result.insert(QStringLiteral("xp"), xp);
  }
  // 6. The receipt is granted for good and the entry leaves the inbox.
  QJsonObject receipts = p.value(K_RECEIPTS).toObject();
  QJsonObject receipt = receipts.value(id).toObject();
  // An entry without a receipt gets a new one. Once the entry has left the inbox, the receipt is
  // all that stops the same key from being paid again.
  if (receipt.isEmpty())
    receipt = QJsonObject{{QStringLiteral("schema_version"), 1},
                          {QStringLiteral("id"), id},
                          {QStringLiteral("player_id"), json::str(p, QStringLiteral("player_id"))},
                          {QStringLiteral("source"), kind_of_key(id)},
                          {QStringLiteral("reward"), reward}};
  // The receipt moves from PENDING to GRANTED and keeps how it was released: CLAIMED by the
  // player, EXPIRED by time, or OLD_APP when everything is released at once.
  receipt.insert(QStringLiteral("status"), QStringLiteral("GRANTED"));
  receipt.insert(QStringLiteral("released"), how);
  receipt.insert(QStringLiteral("released_at"), _now());
  receipt.insert(QStringLiteral("delivered_item_ids"), delivered);
  receipts.insert(id, receipt);
  p.insert(K_RECEIPTS, receipts);
  QJsonObject inbox = p.value(K_INBOX).toObject();
  // The entry is removed in the same profile change that paid it, so the payment and the removal
  // are committed together by the caller.
  inbox.remove(id);
  p.insert(K_INBOX, inbox);
  return result;
}

// Works in two steps: _claim pays in memory, then _save_then waits for the disk before the player
// hears of success. A refusal changes nothing and is answered at once.
void ServerLiveOps::claim(const QString& player_id, const QString& id, Done done) {
  Unsaved unsaved;
  const QJsonObject refusal = _claim(player_id, id, &unsaved);
  _save_then(refusal, std::move(unsaved), std::move(done));
}

// Returns a refusal, or {} once the reward is released and `unsaved` describes the change.
QJsonObject ServerLiveOps::_claim(const QString& player_id, const QString& id, Unsaved* unsaved) {
  const QJsonObject not_found{
      {QStringLiteral("ok"), false}, {QStringLiteral("code"), QStringLiteral("not_found")}, {QStringLiteral("id"), id}};
  ProfileEdit p = _store->change(player_id);
  if (!p) return not_found;
  const QJsonValue inbox = p->value(K_INBOX);
  // A second request for the same reward ends here, because the first one has already taken the
  // entry out of the inbox in memory, even if its save is still pending.
  if (!inbox.isObject() || !inbox.toObject().contains(id)) return not_found;
  QJsonObject entry = inbox.toObject().value(id).toObject();
  entry.insert(QStringLiteral("id"), id);
  // QJsonObject is a value: this holds the record as it is now, to tell what the claim changed.
  const QJsonObject before = *p;
  // Must be taken before _release, whose grants may hand out serials; the difference shows which
  // counts to give back if the save is lost. QHash shares its data until one side changes, so the
  // copy is cheap.
  const QHash<QString, qint64> counters = _serials;
  const QJsonObject result = _release(*p, entry, QStringLiteral("CLAIMED"));
  p.commit();
  *unsaved = _unsaved_since(player_id, before, counters);
  // May run at a later frame, so the ids and the result are captured by value. The log row is
  // written only after a successful save; a claim that was taken back leaves none.
  unsaved->result = [this, player_id, id, result](bool saved) {
    if (!saved)
      return QJsonObject{{QStringLiteral("ok"), false},
                         {QStringLiteral("code"), QStringLiteral("storage_unavailable")},
                         {QStringLiteral("id"), id}};
    _store->append_jsonl(INVENTORY_LOG, QJsonObject{{QStringLiteral("ts"), _system_now()},
                                                    {QStringLiteral("player_id"), player_id},
                                                    {QStringLiteral("source"), QStringLiteral("claim")},
                                                    {QStringLiteral("reward_id"), id},
                                                    {QStringLiteral("result"), result}});
    return result;
  };
  return {};
}

// Releases the held rewards that have expired, or all of them when `all` is set, and returns how
// many. It changes only the profile passed in; the caller commits when the count is above zero.
int ServerLiveOps::release_due(QJsonObject& p, bool all) {
  const QJsonValue inbox = p.value(K_INBOX);
  if (!inbox.isObject() || inbox.toObject().isEmpty()) return 0;
  const double now = _now();
  int released = 0;
  // keys() returns a list of its own, so _release can remove entries during the loop. Each entry
  // is read afresh from the profile, which _release has changed by then.
  for (const QString& key : inbox.toObject().keys()) {
    QJsonObject entry = p.value(K_INBOX).toObject().value(key).toObject();
    entry.insert(QStringLiteral("id"), key);
    if (all) {
      _release(p, entry, QStringLiteral("OLD_APP"));
    } else if (now >= json::real(entry, QStringLiteral("expires_at"))) {
      _release(p, entry, QStringLiteral("EXPIRED"));
    } else {
      continue;
    }
    ++released;
  }
  return released;
}

// These keys let the server find the profiles concerned without going through all of them;
// _tick_inbox asks for "inbox". The texts must stay the same here and where they are looked up.
QStringList ServerLiveOps::profile_keys(const QJsonObject& p) {
  QStringList keys;
  if (!p.value(K_INBOX).toObject().isEmpty()) keys.append(QStringLiteral("inbox"));
  const QJsonObject states = p.value(QStringLiteral("liveops")).toObject();
  // A state "ev7" with a bought count of 1 gives the key "bought:ev7"; a count of zero gives none.
  for (auto it = states.begin(); it != states.end(); ++it)
    if (json::i64(it.value().toObject(), QStringLiteral("bought")) > 0)
      keys.append(QStringLiteral("bought:") + it.key());
  return keys;
}

// The work is limited per frame, so a profile may be filed a few frames after its change.
void ServerLiveOps::keep_up_keys() {
  _keys.keep_up(ProfileKeys::KEEP_UP_PER_FRAME);
}

void ServerLiveOps::_tick_inbox() {
  // Paced on the monotonic clock: a correction of the back end's clock must not stop expiry.
  const qint64 now_ms = _store->clock()->monotonic_ms();
  // The initial -1 lets the first call through at once; after that a run needs 60 seconds since
  // the last one.
  if (_last_inbox_ms >= 0 && now_ms - _last_inbox_ms < INBOX_PACE_MS) return;
  _last_inbox_ms = now_ms;
  for (const QString& id : _keys.holders(QStringLiteral("inbox"))) {
    ProfileEdit p = _store->change(id);
    // The index only says that the inbox held something when the profile was filed. Whether
    // anything is due is decided on the profile itself, and without a release there is nothing to
    // commit or send.
    if (!p || release_due(*p) == 0) continue;
    p.commit();
    // The messages go out after the commit, and only to a player who is connected: the inventory
    // without the released entries, then the profile with its new balances.
    if (_server && _server->connection_of(id)) {
      _server->send_to(id, inventory_for(id));
      _server->_send_profile(id);
    }
  }
}

// Gives a season item directly to a client without the inbox and holds it for the others. It calls
// hold itself and not _give, so neither HELD_SOURCES nor the validity check applies.
void ServerLiveOps::season_grant(QJsonObject& p, const QString& item_id, const QString& source) {
  if (!claims_enabled(p)) {
    _grant(p, item_id, source);
    return;
  }
  // The item id is part of the key, so several items of one season are held side by side. Source
  // "season:12" with item "hat" gives the key "season:12:hat", the season id "12" and the group
  // "season:12". The context names no event, so the claim period starts now.
  hold(p, json::str(p, QStringLiteral("player_id")),
       QJsonObject{{K_COINS, 0}, {K_GEMS, 0}, {K_ITEM_IDS, QJsonArray{item_id}}}, source + QLatin1Char(':') + item_id,
       QJsonObject{{QStringLiteral("season_id"), source.section(QLatin1Char(':'), 1)}},
       QJsonObject{{QStringLiteral("group"), source},
                   {QStringLiteral("kind"), QStringLiteral("SEASON")},
                   {QStringLiteral("name"), localised(QStringLiteral("Temporada"), QStringLiteral("Season"))},
                   {QStringLiteral("label"),
                    localised(QStringLiteral("Prémio da temporada"), QStringLiteral("Season reward"))}});
}

}  // namespace zbk::server

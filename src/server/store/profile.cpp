/*
 * Converts a stored profile between its JSON object and typed parts without losing what the types
 * cannot express. Reading hands one shrinking copy of the object from part to part; each part
 * removes the keys it understands, and the remainder ends up in the identity part. Writing starts
 * from that remainder and lays the typed values over it. Ledger rows, statistics and inventory
 * items repeat the same scheme one level down, each with its own remainder, and some places keep a
 * raw value where an object was expected.
 */
#include "server/store/profile.h"

#include <algorithm>
#include <limits>

namespace zbk::server {

namespace {

// Passed to toInteger as the fallback, so getting it back means the value is no exact integer. A
// stored number equal to this minimum is treated the same way and stays among the unknown keys.
constexpr qint64 NOT_INTEGER = std::numeric_limits<qint64>::min();
constexpr qint64 EXACT = qint64(1) << 53;  // doubles past it no longer hold every integer

// Each take_* moves `key` out of `o` into `out` when its value has the expected type; any other
// value stays in `o`, which ends up as the part's unknown keys, so it is written back as read.
void take(QJsonObject& o, QLatin1String key, OptInt& out) {
  const auto at = o.find(key);
  if (at == o.end() || !(*at).isDouble()) return;
  const QJsonValue v = *at;
  // For example 12 is taken, while 12.5 returns the fallback and stays in the object as it was.
  const qint64 i = v.toInteger(NOT_INTEGER);
  if (i == NOT_INTEGER) return;  // a fraction, or out of range
  out = i;
  o.erase(at);
}

void take(QJsonObject& o, QLatin1String key, OptReal& out) {
  const auto at = o.find(key);
  if (at == o.end() || !(*at).isDouble()) return;
  const QJsonValue v = *at;
  const qint64 i = v.toInteger(NOT_INTEGER);
  if (i != NOT_INTEGER && (i > EXACT || i < -EXACT)) return;  // a double would round it
  out = v.toDouble();
  o.erase(at);
}

void take(QJsonObject& o, QLatin1String key, OptText& out) {
  const auto at = o.find(key);
  if (at == o.end() || !(*at).isString()) return;
  out = (*at).toString();
  o.erase(at);
}

void take(QJsonObject& o, QLatin1String key, OptFlag& out) {
  const auto at = o.find(key);
  if (at == o.end() || !(*at).isBool()) return;
  out = (*at).toBool();
  o.erase(at);
}

void take(QJsonObject& o, QLatin1String key, OptObject& out) {
  const auto at = o.find(key);
  if (at == o.end() || !(*at).isObject()) return;
  out = (*at).toObject();
  o.erase(at);
}

void take(QJsonObject& o, QLatin1String key, OptArray& out) {
  const auto at = o.find(key);
  if (at == o.end() || !(*at).isArray()) return;
  out = (*at).toArray();
  o.erase(at);
}

template <class T>
void put(QJsonObject& o, QLatin1String key, const std::optional<T>& v) {
  // An unset member writes nothing, so a value of an unexpected type that was left in the
  // remainder survives. Once the member is set, it replaces that leftover under the same key.
  if (v) o.insert(key, *v);
}

// The whole part's keys, by name and member, once for reading and once for writing.
#define ZBK_FIELD(name) f(QLatin1String(#name), name)

}  // namespace

// ---------------------------------------------------------------- identity

template <class Self, class F>
static void identity_fields(Self& s, F&& f) {
  // The names bind by position, and the macro turns each name into its JSON key. The list must
  // therefore follow the member order of the struct: swapping two members of one type there would
  // still compile, but store each under the other's key. A new member breaks the build here until
  // it is listed, and it also needs its own line below to be read and written.
  auto& [player_id, nickname, country, public_id, install_id, token, tutorial, avatar, avatar_choice, banned,
         country_confirmed, created, last_seen, expired, social_accounts, friends, notices, rest] = s;
  (void)rest;
  ZBK_FIELD(player_id);
  ZBK_FIELD(nickname);
  ZBK_FIELD(country);
  ZBK_FIELD(public_id);
  ZBK_FIELD(install_id);
  ZBK_FIELD(token);
  ZBK_FIELD(tutorial);
  ZBK_FIELD(avatar);
  ZBK_FIELD(avatar_choice);
  ZBK_FIELD(banned);
  ZBK_FIELD(country_confirmed);
  ZBK_FIELD(created);
  ZBK_FIELD(last_seen);
  ZBK_FIELD(expired);
  ZBK_FIELD(social_accounts);
  ZBK_FIELD(friends);
  ZBK_FIELD(notices);
}

void ProfileIdentity::take_from(QJsonObject& o) {
  // The generic lambda lets the type of each member choose the matching take, so the field list
  // carries no types. Members whose key is missing or of another type are not reset, which is why
  // this is meant for a fresh part.
  identity_fields(*this, [&](QLatin1String k, auto& m) { take(o, k, m); });
}

void ProfileIdentity::put_into(QJsonObject& o) const {
  identity_fields(*this, [&](QLatin1String k, const auto& m) { put(o, k, m); });
}

// ---------------------------------------------------------------- wallet

void ProfileWallet::take_from(QJsonObject& o) {
  take(o, QLatin1String("coins"), coins);
  take(o, QLatin1String("gems"), gems);
}

void ProfileWallet::put_into(QJsonObject& o) const {
  put(o, QLatin1String("coins"), coins);
  put(o, QLatin1String("gems"), gems);
}

// ---------------------------------------------------------------- ledgers

template <class Self, class F>
static void row_fields(Self& s, F&& f) {
  // Bound by position like the identity fields. The id is the row's key in the ledger object, not
  // a field inside it, and the remainder and raw value are handled by the callers.
  auto& [id, transaction_id, player_id, currency, reason, source, match_id, item_id, event_id, command_id, actor,
         before, delta, after, timestamp, rest, raw] = s;
  (void)id;
  (void)rest;
  (void)raw;
  ZBK_FIELD(transaction_id);
  ZBK_FIELD(player_id);
  ZBK_FIELD(currency);
  ZBK_FIELD(reason);
  ZBK_FIELD(source);
  ZBK_FIELD(match_id);
  ZBK_FIELD(item_id);
  ZBK_FIELD(event_id);
  ZBK_FIELD(command_id);
  ZBK_FIELD(actor);
  ZBK_FIELD(before);
  ZBK_FIELD(delta);
  ZBK_FIELD(after);
  ZBK_FIELD(timestamp);
}

LedgerRow LedgerRow::from_json(const QString& id, const QJsonObject& o) {
  LedgerRow r;
  r.id = id;
  // The row starts with the whole object as its remainder, and each field taken is erased from it;
  // what is left is exactly what the fields could not hold.
  r.rest = o;
  row_fields(r, [&](QLatin1String k, auto& m) { take(r.rest, k, m); });
  return r;
}

QJsonObject LedgerRow::to_json() const {
  // Starts from the remainder so that a set field wins over a leftover with the same key. The id
  // and the raw value are not written here; the ledger does that.
  QJsonObject o = rest;
  row_fields(*this, [&](QLatin1String k, const auto& m) { put(o, k, m); });
  return o;
}

const LedgerRow* Ledger::find(const QString& id) const {
  // A binary search, valid only while the rows stay in ascending id order. The pointer returned
  // refers into the rows, so do not hold it across an insert or a remove.
  const auto at =
      std::lower_bound(rows.cbegin(), rows.cend(), id, [](const LedgerRow& r, const QString& k) { return r.id < k; });
  return at != rows.cend() && at->id == id ? &*at : nullptr;
}

LedgerRow& Ledger::insert(LedgerRow row) {
  // The position found is both where an equal id would be and where a new one belongs: "b" into
  // rows "a", "c" lands before "c", which keeps the order without sorting.
  auto at =
      std::lower_bound(rows.begin(), rows.end(), row.id, [](const LedgerRow& r, const QString& k) { return r.id < k; });
  // An id already present has its whole row replaced, so ids stay unique.
  if (at != rows.end() && at->id == row.id) {
    *at = std::move(row);
    return *at;
  }
  return *rows.insert(at, std::move(row));
}

bool Ledger::remove(const QString& id) {
  const auto at =
      std::lower_bound(rows.begin(), rows.end(), id, [](const LedgerRow& r, const QString& k) { return r.id < k; });
  // The search may stop at the next larger id, so equality has to be checked before erasing.
  if (at == rows.end() || at->id != id) return false;
  rows.erase(at);
  return true;
}

Ledger Ledger::from_json(const QJsonValue& v) {
  Ledger l;
  // Anything but an object, null included, is kept whole, and the ledger has no rows.
  if (!v.isObject()) {
    l.raw = v;
    return l;
  }
  const QJsonObject o = v.toObject();
  l.rows.reserve(static_cast<size_t>(o.size()));
  // No sort follows this loop: the binary searches rely on the object yielding its keys in
  // ascending order.
  for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
    if (it.value().isObject()) {
      l.rows.push_back(LedgerRow::from_json(it.key(), it.value().toObject()));
    } else {
      LedgerRow r;
      r.id = it.key();
      // An entry that is not an object still becomes a row, so it keeps its place among the ids
      // and is written back unchanged.
      r.raw = it.value();
      l.rows.push_back(std::move(r));
    }
  }
  return l;
}

QJsonValue Ledger::to_json() const {
  // A ledger kept raw goes back as it was read, without consulting the rows.
  if (raw) return *raw;
  QJsonObject o;
  for (const LedgerRow& r : rows) o.insert(r.id, r.raw ? *r.raw : QJsonValue(r.to_json()));
  return o;
}

// ---------------------------------------------------------------- statistics

template <class Self, class F>
static void general_fields(Self& s, F&& f) {
  // Positional binding again: keep this list in the struct's member order, with the remainder
  // last.
  auto& [abandons, best_streak, draws, losses, matches, streak, wins, placements, rest] = s;
  (void)rest;
  ZBK_FIELD(abandons);
  ZBK_FIELD(best_streak);
  ZBK_FIELD(draws);
  ZBK_FIELD(losses);
  ZBK_FIELD(matches);
  ZBK_FIELD(streak);
  ZBK_FIELD(wins);
  ZBK_FIELD(placements);
}

GeneralStats GeneralStats::from_json(const QJsonObject& o) {
  GeneralStats g;
  g.rest = o;
  general_fields(g, [&](QLatin1String k, auto& m) { take(g.rest, k, m); });
  return g;
}

QJsonObject GeneralStats::to_json() const {
  QJsonObject o = rest;
  general_fields(*this, [&](QLatin1String k, const auto& m) { put(o, k, m); });
  return o;
}

template <class Self, class F>
static void match_stat_fields(Self& s, F&& f) {
  // The same positional rule holds here; several of these counters share names with the general
  // statistics but belong to a separate JSON object.
  auto& [abandons, best_streak, kills, losses, matches, points, seconds, team_wins, wins, wins_2p, wins_4p,
         metrics_partial, rest] = s;
  (void)rest;
  ZBK_FIELD(abandons);
  ZBK_FIELD(best_streak);
  ZBK_FIELD(kills);
  ZBK_FIELD(losses);
  ZBK_FIELD(matches);
  ZBK_FIELD(points);
  ZBK_FIELD(seconds);
  ZBK_FIELD(team_wins);
  ZBK_FIELD(wins);
  ZBK_FIELD(wins_2p);
  ZBK_FIELD(wins_4p);
  ZBK_FIELD(metrics_partial);
}

MatchStats MatchStats::from_json(const QJsonObject& o) {
  MatchStats m;
  m.rest = o;
  match_stat_fields(m, [&](QLatin1String k, auto& v) { take(m.rest, k, v); });
  return m;
}

QJsonObject MatchStats::to_json() const {
  QJsonObject o = rest;
  match_stat_fields(*this, [&](QLatin1String k, const auto& v) { put(o, k, v); });
  return o;
}

void ProfileStatistics::take_from(QJsonObject& o) {
  // Only an object is parsed and removed. Any other value under this key stays in the profile's
  // remainder, and the part has no statistics of this kind.
  if (const auto at = o.find(QLatin1String("stats")); at != o.end() && (*at).isObject()) {
    stats = MatchStats::from_json((*at).toObject());
    o.erase(at);
  }
  if (const auto at = o.find(QLatin1String("general_stats")); at != o.end() && (*at).isObject()) {
    general = GeneralStats::from_json((*at).toObject());
    o.erase(at);
  }
  take(o, QLatin1String("total_earnings"), total_earnings);
  take(o, QLatin1String("risk_score"), risk_score);
  take(o, QLatin1String("disconnects_today"), disconnects_today);
  take(o, QLatin1String("disconnect_day"), disconnect_day);
  take(o, QLatin1String("progression"), progression);
}

void ProfileStatistics::put_into(QJsonObject& o) const {
  // An absent block writes no key at all, while a block read from an empty object is written back
  // as an empty object.
  if (stats) o.insert(QLatin1String("stats"), stats->to_json());
  if (general) o.insert(QLatin1String("general_stats"), general->to_json());
  put(o, QLatin1String("total_earnings"), total_earnings);
  put(o, QLatin1String("risk_score"), risk_score);
  put(o, QLatin1String("disconnects_today"), disconnects_today);
  put(o, QLatin1String("disconnect_day"), disconnect_day);
  put(o, QLatin1String("progression"), progression);
}

// ---------------------------------------------------------------- inventory

InventoryItem InventoryItem::from_json(const QString& id, const QJsonValue& v) {
  InventoryItem i;
  i.id = id;
  // An entry that is not an object still counts as an item with its id; only its content is kept
  // raw.
  if (!v.isObject()) {
    i.raw = v;
    return i;
  }
  i.rest = v.toObject();
  take(i.rest, QLatin1String("acquired_at"), i.acquired_at);
  take(i.rest, QLatin1String("serial_number"), i.serial_number);
  take(i.rest, QLatin1String("source"), i.source);
  return i;
}

QJsonValue InventoryItem::to_json() const {
  if (raw) return *raw;
  QJsonObject o = rest;
  put(o, QLatin1String("acquired_at"), acquired_at);
  put(o, QLatin1String("serial_number"), serial_number);
  put(o, QLatin1String("source"), source);
  return o;
}

void ProfileInventory::take_from(QJsonObject& o) {
  if (const auto at = o.find(QLatin1String("inventory")); at != o.end()) {
    if ((*at).isObject()) {
      const QJsonObject list = (*at).toObject();
      // Creates the list even when the object is empty, so an empty inventory is written back as
      // {} and a missing one stays missing.
      items.emplace();
      items->reserve(static_cast<size_t>(list.size()));
      for (auto it = list.constBegin(); it != list.constEnd(); ++it)
        items->push_back(InventoryItem::from_json(it.key(), it.value()));
    } else {
      items_raw = *at;
    }
    // Reached for both forms: unlike most keys, this one leaves the remainder whatever its type,
    // because the raw copy above preserves it.
    o.erase(at);
  }
  take(o, QLatin1String("skins"), skins);
}

void ProfileInventory::put_into(QJsonObject& o) const {
  if (items) {
    QJsonObject list;
    for (const InventoryItem& i : *items) list.insert(i.id, i.to_json());
    o.insert(QLatin1String("inventory"), list);
  } else if (items_raw) {
    // Used only when there is no parsed list; if both were set, the list would win.
    o.insert(QLatin1String("inventory"), *items_raw);
  }
  put(o, QLatin1String("skins"), skins);
}

const InventoryItem* ProfileInventory::item(const QString& id) const {
  // No answer here covers both a missing inventory and one kept raw. The search below is linear
  // and needs no order; its pointer refers into the list and lasts only while the list is
  // unchanged.
  if (!items) return nullptr;
  for (const InventoryItem& i : *items)
    if (i.id == id) return &i;
  return nullptr;
}

// ---------------------------------------------------------------- live ops, launch, competitive

void ProfileLiveOps::take_from(QJsonObject& o) {
  take(o, QLatin1String("liveops"), liveops);
  take(o, QLatin1String("reward_inbox"), reward_inbox);
  take(o, QLatin1String("reward_receipts"), reward_receipts);
  take(o, QLatin1String("tournament_trophies"), tournament_trophies);
  take(o, QLatin1String("last_refill_day"), last_refill_day);
}

void ProfileLiveOps::put_into(QJsonObject& o) const {
  put(o, QLatin1String("liveops"), liveops);
  put(o, QLatin1String("reward_inbox"), reward_inbox);
  put(o, QLatin1String("reward_receipts"), reward_receipts);
  put(o, QLatin1String("tournament_trophies"), tournament_trophies);
  put(o, QLatin1String("last_refill_day"), last_refill_day);
}

void ProfileLaunch::take_from(QJsonObject& o) {
  take(o, QLatin1String("launch"), launch);
  take(o, QLatin1String("utc_offset"), utc_offset);
  take(o, QLatin1String("utc_offset_at"), utc_offset_at);
}

void ProfileLaunch::put_into(QJsonObject& o) const {
  put(o, QLatin1String("launch"), launch);
  put(o, QLatin1String("utc_offset"), utc_offset);
  put(o, QLatin1String("utc_offset_at"), utc_offset_at);
}

void ProfileCompetitive::take_from(QJsonObject& o) {
  take(o, QLatin1String("competitive"), competitive);
  // The stored key has a leading underscore that the member lacks, so the two are paired by hand;
  // both directions must use the same spelling.
  take(o, QLatin1String("_competitive_checkpoint_sequence"), checkpoint_sequence);
}

void ProfileCompetitive::put_into(QJsonObject& o) const {
  put(o, QLatin1String("competitive"), competitive);
  put(o, QLatin1String("_competitive_checkpoint_sequence"), checkpoint_sequence);
}

// ---------------------------------------------------------------- the whole profile

Profile Profile::from_json(const QJsonObject& o) {
  Profile p;
  // A working copy that shrinks as the parts take from it; the caller's object is not touched.
  QJsonObject rest = o;
  p.wallet.take_from(rest);
  if (const auto at = rest.find(QLatin1String("economy_transactions")); at != rest.end()) {
    // Taken whatever its type, since a ledger can keep a raw value. A null under this key thus
    // comes back as null, while a missing key leaves the ledger unset and is not written.
    p.coin_ledger = Ledger::from_json(*at);
    rest.erase(at);
  }
  if (const auto at = rest.find(QLatin1String("gem_transactions")); at != rest.end()) {
    p.gem_ledger = Ledger::from_json(*at);
    rest.erase(at);
  }
  p.statistics.take_from(rest);
  p.inventory.take_from(rest);
  p.liveops.take_from(rest);
  p.launch.take_from(rest);
  p.competitive.take_from(rest);
  p.identity.take_from(rest);  // last: what no part took stays with it
  p.identity.rest = std::move(rest);
  return p;
}

QJsonObject Profile::to_json() const {
  // The remainder has to go in first. If "coins" was read with a type the wallet refused, that
  // value sits here and is written back, unless the wallet has since been given a number, which
  // then overwrites it.
  QJsonObject o = identity.rest;
  identity.put_into(o);
  wallet.put_into(o);
  if (coin_ledger) o.insert(QLatin1String("economy_transactions"), coin_ledger->to_json());
  if (gem_ledger) o.insert(QLatin1String("gem_transactions"), gem_ledger->to_json());
  statistics.put_into(o);
  inventory.put_into(o);
  liveops.put_into(o);
  launch.put_into(o);
  competitive.put_into(o);
  return o;
}

#undef ZBK_FIELD

}  // namespace zbk::server

/*
 * Decides which live-ops events a profile sees, builds the player's inventory message and sells
 * catalogue items. A purchase changes the profile and the serial counters in memory first; the
 * answer then waits for the store, and a lost save takes back that purchase's changes before the
 * caller hears of it. The counters in _serials are shared by loading, granting and giving back,
 * and their file is written through the store's own queue. Definitions come from the admin data:
 * without it no event is active and nothing can be bought.
 */
#include "server/meta/liveops/server_liveops.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/liveops/liveops_lifecycle.h"
#include "server/store/inventory_grant.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
const QString K_INVENTORY = QStringLiteral("inventory");
const QString K_LIVEOPS = QStringLiteral("liveops");
const QString K_COINS = QStringLiteral("coins");
const QString K_GEMS = QStringLiteral("gems");
const QString K_SERIAL = QStringLiteral("serial_number");

// Tier indices come back from the profiles file as reals: compare them as numbers.
bool has_number(const QJsonArray& a, double n) {
  return std::any_of(a.begin(), a.end(), [n](const QJsonValue& v) { return v.isDouble() && v.toDouble() == n; });
}

// Amounts of 0 or below count as nothing. A reward may name its items in the `item_ids` list or in
// the single `item_id`, so both have to be empty.
bool reward_empty(const QJsonObject& rw) {
  return json::i64(rw, K_COINS) <= 0 && json::i64(rw, K_GEMS) <= 0 &&
         rw.value(QStringLiteral("item_ids")).toArray().isEmpty() && json::str(rw, QStringLiteral("item_id")).isEmpty();
}

// A stored null is treated like a missing field, so the client gets the default in both cases; a
// stored false or 0 is kept.
QJsonValue field_or(const QJsonObject& o, const QString& key, const QJsonValue& def) {
  const QJsonValue v = o.value(key);
  return v.isUndefined() || v.isNull() ? def : v;
}

qint64 condition_target(const QJsonObject& e) {
  const QJsonValue c = e.value(QStringLiteral("condition"));
  if (!c.isObject()) return 1;
  return json::i64(c.toObject(), QStringLiteral("target"), 1);
}

QString kind_of(const QJsonObject& e) {
  const QString k = json::str(e, QStringLiteral("kind"));
  return k.isEmpty() ? QStringLiteral("EVENT") : k;
}

QString event_type_of(const QJsonObject& e) {
  const QString t = json::str(e, QStringLiteral("event_type"));
  return t.isEmpty() ? QStringLiteral("SIMPLE") : t;
}
}  // namespace

ServerLiveOps::ServerLiveOps(ServerStore* store, const AdminSync* admin, Hub* server)
    : _store(store),
      _admin(admin),
      _server(server),
      _closing(std::make_unique<ClosingPass>(*this)),
      _keys(store, profile_keys) {
  // Loading walks the stored profiles and looks items up in the catalogue, so the store and the
  // admin data must already be filled when this object is built.
  _load_serials();
  _keys.count(QString());  // filed now, at the start, rather than by the first request
}

// Defaulted here rather than in the header because destroying the closing pass needs the complete
// ClosingPass type.
ServerLiveOps::~ServerLiveOps() = default;

double ServerLiveOps::_now() const {
  return _admin ? _admin->now() : _system_now();
}

// The store's clock, which does not follow the admin clock. Purchase rows, grant times and the new
// and returning segments use it, while event windows and sale windows go by the admin clock.
double ServerLiveOps::_system_now() const {
  return _store->clock()->unix_time();
}

QJsonObject ServerLiveOps::catalog_item(const QString& id) const {
  return _admin ? _admin->items().value(id) : QJsonObject();
}

QJsonValue ServerLiveOps::_config(const QString& key, const QJsonValue& fallback) const {
  if (!_server) return fallback;
  const QJsonValue v = _server->config().values().value(key);
  return v.isUndefined() || v.isNull() ? fallback : v;
}

// ---------------------------------------------------------------- serial counters

void ServerLiveOps::_load_serials() {
  // The counters start from the file and can only be raised by what the profiles show. With 5 in
  // the file, 7 as the highest serial in the inventories and 9 holders of a collector item, the
  // counter ends at 9. An unreadable file leaves the profiles as the one source.
  QByteArray bytes;
  QJsonObject saved;
  if (read_file(_store->dir() + QLatin1Char('/') + SERIALS_FILE, &bytes) && json::parse_object(bytes, &saved))
    for (auto it = saved.begin(); it != saved.end(); ++it)
      _serials.insert(it.key(), std::max<qint64>(0, json::to_i64(it.value())));
  // The inventories may be ahead of the file; for a collector item without serial numbers
  // the number of holders is the count sold.
  QHash<QString, qint64> holders;
  _store->for_each([&](const QString&, const QJsonObject& p) {
    const QJsonObject inv = p.value(K_INVENTORY).toObject();
    for (auto it = inv.begin(); it != inv.end(); ++it) {
      const qint64 serial = json::i64(it.value().toObject(), K_SERIAL);
      if (serial > _serials.value(it.key())) _serials.insert(it.key(), serial);
      if (json::boolean(catalog_item(it.key()).value(QStringLiteral("collector")).toObject(),
                        QStringLiteral("is_collector")))
        holders[it.key()] += 1;
    }
  });
  for (auto it = holders.begin(); it != holders.end(); ++it)
    if (it.value() > _serials.value(it.key())) _serials.insert(it.key(), it.value());
}

void ServerLiveOps::_write_serials() {
  // Queued behind whatever the store wrote before: the file never runs behind a saved grant.
  _store->write_json(_store->dir() + QLatin1Char('/') + SERIALS_FILE, serial_snapshot());
}

QJsonObject ServerLiveOps::serial_snapshot() const {
  QJsonObject o;
  for (auto it = _serials.begin(); it != _serials.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

// ---------------------------------------------------------------- changes that wait for the disk

ServerLiveOps::Unsaved ServerLiveOps::_unsaved_since(const QString& player_id, const QJsonObject& before,
                                                     const QHash<QString, qint64>& counters) const {
  // To be called after the commit, because the difference is taken between `before` and the
  // profile as the store now has it. `before` and `counters` must have been copied ahead of the
  // first change.
  Unsaved u;
  u.player_id = player_id;
  if (const QJsonObject* p = _store->find(player_id)) u.change = ProfileChange::between(before, *p);
  u.counted = counted_since(counters);
  return u;
}

ServerLiveOps::Counted ServerLiveOps::counted_between(const QHash<QString, qint64>& before,
                                                      const QHash<QString, qint64>& after) {
  // A counter missing from `before` reads as 0, so a first grant is noted as {0, 1}. The pair
  // holds both ends because give_back_counts must know the value to return to and the value it
  // expects to find.
  Counted counted;
  for (auto it = after.begin(); it != after.end(); ++it) {
    const qint64 had = before.value(it.key());
    if (it.value() != had) counted.insert(it.key(), {had, it.value()});
  }
  return counted;
}

// Undoes counter steps whose save was lost. If a grant took the counter from 4 to 5 and it still
// stands at 5, it returns to 4; if a later grant has made it 6, it stays at 6 and number 5 is not
// handed out again.
void ServerLiveOps::give_back_counts(const Counted& counted) {
  if (counted.isEmpty()) return;
  for (auto it = counted.begin(); it != counted.end(); ++it) {
    const auto [had, set] = it.value();
    // Another grant numbered after this one: its serial stays taken, and so does this one's.
    if (_serials.value(it.key()) != set) continue;
    // A counter at zero is none at all, as it was before the first grant.
    if (had == 0)
      _serials.remove(it.key());
    else
      _serials.insert(it.key(), had);
  }
  // Written even when every counter stays: until a loss is heard the writer refuses what was
  // queued after it, later grants' copies of this file among them.
  _write_serials();
}

void ServerLiveOps::_save_then(const QJsonObject& refusal, Unsaved unsaved, Done done) {
  // No result function means that nothing was changed, so the refusal goes out at once without
  // waiting for the disk.
  if (!unsaved.result) {
    done(refusal);
    return;
  }
  // The callback runs later and uses this object, which therefore has to exist until the store has
  // answered. The change and the caller's function are moved in because the locals are gone by
  // then.
  _store->save_then([this, unsaved = std::move(unsaved), done = std::move(done)](bool saved) {
    if (!saved) {
      // Just this change goes: the profile may have gained or spent since.
      if (ProfileEdit p = _store->change(unsaved.player_id)) {
        unsaved.change.take_back(*p);
        p.commit();
      }
      // Outside the profile check on purpose: the counters are shared by all players and go back
      // even if the profile can no longer be opened. Both steps come before the answer, so the
      // caller finds the state already restored.
      give_back_counts(unsaved.counted);
    }
    done(unsaved.result(saved));
  });
}

// ---------------------------------------------------------------- player clock and windows

void ServerLiveOps::set_utc_offset(QJsonObject& p, const QJsonValue& raw, double now) {
  zbk::server::set_utc_offset(p, raw, static_cast<qint64>(now));
}

// Start and end of the event for this player, in seconds. In local mode the stored times are
// wall-clock times and the player's offset is subtracted: a local_start of 36000 with an offset of
// 7200 starts at 28800. If either local time is missing, the common start_at and end_at apply.
std::pair<double, double> ServerLiveOps::window_for(const QJsonObject& e, const QJsonObject& p) {
  if (json::str(e, QStringLiteral("time_mode")) == QStringLiteral("local") &&
      e.contains(QStringLiteral("local_start")) && e.contains(QStringLiteral("local_end"))) {
    const double offset = json::real(p, QStringLiteral("utc_offset"), static_cast<double>(DEFAULT_UTC_OFFSET));
    return {json::real(e, QStringLiteral("local_start")) - offset, json::real(e, QStringLiteral("local_end")) - offset};
  }
  return {json::real(e, QStringLiteral("start_at")), json::real(e, QStringLiteral("end_at"))};
}

// ---------------------------------------------------------------- activity

QJsonArray ServerLiveOps::_active_for(const QJsonObject& p) const {
  // Returns the definitions themselves, in catalogue order. An event has to pass all the checks
  // below, and the tester flag and the clock are read once so that one call judges all events
  // alike.
  QJsonArray out;
  if (!_admin) return out;
  const double now = _admin->now();
  const bool tester = _admin->is_tester(p);
  const bool launch_events = json::to_bool(
      _admin->launch().value(QStringLiteral("values")).toObject().value(QStringLiteral("launch.launch_events_enabled")),
      true);
  for (const QJsonValue& v : _admin->liveops()) {
    const QJsonObject e = v.toObject();
    // 1. Lifecycle.
    const QString lifecycle = json::str(e, QStringLiteral("lifecycle"));
    if (lifecycle == QStringLiteral("SUSPENDED") || lifecycle == QStringLiteral("ENDED") ||
        lifecycle == QStringLiteral("ARCHIVED"))
      continue;
    // 2. Launch events switched off.
    if (json::boolean(e, QStringLiteral("launch_event")) && !launch_events) continue;
    // 3. Testing events for testers only.
    if (json::boolean(e, QStringLiteral("testing")) && !tester) continue;
    // 4. The window; an event without an end is never active.
    const auto [start, end] = window_for(e, p);
    // The start belongs to the window and the end does not: with 100 and 200 the event is active
    // at 100 and over at 200.
    if (now < start || now >= end) continue;
    // 5. to 7. Eligibility, segment, an earlier run already finished.
    if (!_eligibility_ok(e.value(QStringLiteral("eligibility")), p)) continue;
    if (!_segment_ok(e.value(QStringLiteral("segment")), p, tester)) continue;
    if (_done_before(p, e)) continue;
    out.append(e);
  }
  return out;
}

// Criteria that are absent become an empty object, whose defaults let in levels 1 to 1000000 with
// no matches played. Without the competitive system a player counts as level 1, so a min_level of
// 2 then shuts everyone out.
bool ServerLiveOps::_eligibility_ok(const QJsonValue& criteria, const QJsonObject& p) const {
  const QJsonObject c = criteria.toObject();
  const CompetitiveSystem* cs = _server ? _server->competitive() : nullptr;
  const int level = cs ? cs->level(&p) : 1;
  if (level < json::i64(c, QStringLiteral("min_level"), 1)) return false;
  if (level > json::i64(c, QStringLiteral("max_level"), 1000000)) return false;
  const qint64 matches = json::i64(p.value(QStringLiteral("general_stats")).toObject(), QStringLiteral("matches"));
  if (matches < json::i64(c, QStringLiteral("min_matches"), 0)) return false;
  // Here new_days is an upper limit on the profile's age: with 7, a profile must be younger than
  // 604800 seconds, and one of exactly that age is refused.
  if (c.contains(QStringLiteral("new_days")) &&
      !(_now() - json::real(p, QStringLiteral("created")) < json::real(c, QStringLiteral("new_days")) * 86400.0))
    return false;
  return true;
}

// A fixed hash of the id, so a player keeps the same place in percentage segments and raising the
// percentage only adds players. The id "1" gives 5381 * 33 + 49 = 177622, which is 22 modulo 100:
// a segment of 22 leaves it out and one of 23 lets it in. Changing the start value or the factor
// would reshuffle running segments.
quint32 ServerLiveOps::segment_hash(const QString& player_id) {
  quint32 h = 5381;
  for (const char32_t cp : player_id.toUcs4()) h = h * 33u + static_cast<quint32>(cp);  // wraps modulo 2^32
  return h & 0x7fffffffu;
}

// An event without a segment object is open to everyone, while a type not known here admits
// nobody, so a misspelt type hides the event.
bool ServerLiveOps::_segment_ok(const QJsonValue& seg, const QJsonObject& p, bool tester) const {
  if (!seg.isObject()) return true;
  const QJsonObject s = seg.toObject();
  const QString type = json::str(s, QStringLiteral("type"), QStringLiteral("ALL"));
  const QJsonValue value = s.value(QStringLiteral("value"));
  // Used by the two age segments below, with 7 days when the value is not a number. They split at
  // the same border, so for one value a player is in exactly one of them.
  const double days = json::to_double(value, 7.0) * 86400.0;
  if (type == QStringLiteral("ALL")) return true;
  if (type == QStringLiteral("TESTERS")) return tester;
  if (type == QStringLiteral("COUNTRY")) {
    QString list = json::to_string(value).toUpper();
    list.remove(QRegularExpression(QStringLiteral("\\s")));
    const QString country = json::str(p, QStringLiteral("country")).toUpper();
    // An empty part of the list would otherwise admit every player without a country.
    const QStringList parts = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return !country.isEmpty() && parts.contains(country);
  }
  if (type == QStringLiteral("APP_VERSION")) {
    const QString app = json::str(p.value(QStringLiteral("launch")).toObject(), QStringLiteral("app_version"));
    // The minimum may be stored as a number as well as a text. An app version that was not
    // reported counts as "0", which fails a minimum above that.
    const QString minimum = value.isDouble() ? QString::number(value.toDouble()) : json::to_string(value);
    return _version_ok(app.isEmpty() ? QStringLiteral("0") : app, minimum.isEmpty() ? QStringLiteral("0") : minimum);
  }
  if (type == QStringLiteral("NEW_USERS")) return _system_now() - json::real(p, QStringLiteral("created")) < days;
  if (type == QStringLiteral("RETURNING_USERS"))
    return _system_now() - json::real(p, QStringLiteral("created")) >= days;
  if (type == QStringLiteral("PERCENTAGE"))
    return static_cast<double>(segment_hash(json::str(p, QStringLiteral("player_id"))) % 100u) <
           json::to_double(value, 0.0);
  return false;
}

// Compares part by part as numbers, not as text: "1.10" passes a minimum of "1.9" because 10 is
// above 9. Missing parts count as 0, so "2" satisfies "2.0.0", and a part that does not parse is 0
// as well.
bool ServerLiveOps::_version_ok(const QString& current, const QString& minimum) {
  const QStringList a = current.split(QLatin1Char('.'));
  const QStringList b = minimum.split(QLatin1Char('.'));
  const qsizetype n = std::max(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const qint64 x = i < a.size() ? a[i].trimmed().toLongLong() : 0;
    const qint64 y = i < b.size() ? b[i].trimmed().toLongLong() : 0;
    if (x != y) return x > y;
  }
  return true;
}

// True when the player finished an earlier run listed in `flashback_of`. For a bundle that means
// it was bought up to this event's limit; with a limit of 0 or less a bundle is not held to be
// finished. Other kinds go by the claimed flag of the earlier state.
bool ServerLiveOps::_done_before(const QJsonObject& p, const QJsonObject& e) const {
  const QJsonValue states = p.value(K_LIVEOPS);
  const QJsonValue earlier = e.value(QStringLiteral("flashback_of"));
  if (!states.isObject() || !earlier.isArray()) return false;
  const bool bundle = kind_of(e) == QStringLiteral("BUNDLE");
  const qint64 limit = json::i64(e.value(QStringLiteral("bundle")).toObject(), QStringLiteral("limit"), 1);
  for (const QJsonValue& id : earlier.toArray()) {
    const QJsonValue st = states.toObject().value(id.toString());
    if (!st.isObject()) continue;
    if (bundle) {
      if (limit > 0 && json::i64(st.toObject(), QStringLiteral("bought")) >= limit) return true;
    } else if (st.toObject().value(QStringLiteral("claimed")).toBool()) {
      return true;
    }
  }
  return false;
}

// Tells whether a claimed state still covers the definition, which may have gained content since.
// If something is left to earn, the claimed flag in `st` is cleared and false returned; saving
// `st` is up to the caller.
bool ServerLiveOps::claimed_now(const QJsonObject& e, QJsonObject& st) {
  if (st.value(QStringLiteral("claimed")) != QJsonValue(true)) return false;
  bool grown = false;
  if (kind_of(e) == QStringLiteral("PASS")) {
    const QJsonObject pass = e.value(QStringLiteral("pass")).toObject();
    const QJsonArray given = st.value(QStringLiteral("tiers")).toArray();
    const qsizetype n = pass.value(QStringLiteral("tiers")).toArray().size();
    // With tiers 0, 1 and 2 given and a fourth added to the definition, index 3 is not found and
    // the pass opens again.
    for (qsizetype i = 0; i < n && !grown; ++i) grown = !has_number(given, static_cast<double>(i));
    const QJsonObject grand = pass.value(QStringLiteral("grand")).toObject().value(QStringLiteral("reward")).toObject();
    // The grand reward reopens a pass just for players who paid for it, and not when it holds
    // nothing to give.
    if (st.value(QStringLiteral("paid")).toBool() && !st.value(QStringLiteral("grand")).toBool() &&
        !reward_empty(grand))
      grown = true;
  } else if (event_type_of(e) != QStringLiteral("SIMPLE")) {
    const QJsonObject missions = st.value(QStringLiteral("missions")).toObject();
    for (const QJsonValue& v : e.value(QStringLiteral("missions")).toArray()) {
      const QJsonObject m = v.toObject();
      // A mission switched off cannot reopen the event. One without a stored record counts as
      // completed 0 times, so a newly added mission does.
      if (!json::boolean(m, QStringLiteral("active"), true)) continue;
      const QJsonObject ms = missions.value(json::str(m, QStringLiteral("id"))).toObject();
      if (json::i64(ms, QStringLiteral("completions")) < json::i64(m, QStringLiteral("limit"), 1)) grown = true;
    }
    // Community milestones are paid by the common total in the closing pass, so one missing from
    // the player's own state does not mean the player has something left to claim.
    if (event_type_of(e) != QStringLiteral("COMMUNITY")) {
      const QJsonArray given = st.value(QStringLiteral("milestones")).toArray();
      for (const QJsonValue& v : e.value(QStringLiteral("milestones")).toArray()) {
        const QJsonObject m = v.toObject();
        if (!reward_empty(m.value(QStringLiteral("reward")).toObject()) &&
            !given.contains(m.value(QStringLiteral("id"))))
          grown = true;
      }
    }
  }
  if (grown) st.insert(QStringLiteral("claimed"), false);
  return !grown;
}

// ---------------------------------------------------------------- the inventory message

QJsonObject ServerLiveOps::inventory_msg(QJsonObject& p) {
  // Builds the message in three passes over `progress`. An id filled by an earlier pass is skipped
  // by the later ones, so their order decides which source wins. The profile is taken by reference
  // because claimed flags that no longer hold are cleared in it.
  QJsonObject progress;
  QJsonObject states = p.value(K_LIVEOPS).toObject();
  bool states_changed = false;
  // 1. Active events, from their stored states.
  for (const QJsonValue& v : _active_for(p)) {
    const QJsonObject e = v.toObject();
    const QString id = json::str(e, QStringLiteral("id"));
    if (progress.contains(id)) continue;
    // Remembered so that looking at an event does not create a state for a player who has none.
    const bool stored = states.value(id).isObject();
    QJsonObject s = states.value(id).toObject();
    QJsonObject row{{QStringLiteral("value"), field_or(s, QStringLiteral("value"), 0)},
                    {QStringLiteral("tiers"), field_or(s, QStringLiteral("tiers"), QJsonArray())},
                    {QStringLiteral("bought"), field_or(s, QStringLiteral("bought"), 0)},
                    {QStringLiteral("paid"), field_or(s, QStringLiteral("paid"), false)},
                    {QStringLiteral("paid_tiers"), field_or(s, QStringLiteral("paid_tiers"), QJsonArray())},
                    {QStringLiteral("grand"), field_or(s, QStringLiteral("grand"), false)},
                    {QStringLiteral("missions"), field_or(s, QStringLiteral("missions"), QJsonObject())},
                    {QStringLiteral("milestones"), field_or(s, QStringLiteral("milestones"), QJsonArray())},
                    {QStringLiteral("closed"), field_or(s, QStringLiteral("closed"), false)},
                    {QStringLiteral("target"), condition_target(e)}};
    // Read before claimed_now, which may clear the flag in `s`; comparing afterwards shows whether
    // the state has to be written back.
    const bool was = s.value(QStringLiteral("claimed")).toBool();
    row.insert(QStringLiteral("claimed"), claimed_now(e, s));
    if (stored && was != s.value(QStringLiteral("claimed")).toBool()) {
      states.insert(id, s);
      states_changed = true;
    }
    progress.insert(id, row);
  }
  // 2. Stored states of events that are not active.
  for (auto it = states.begin(); it != states.end(); ++it) {
    // Runs after the states were corrected above but skips those events, as their rows are already
    // complete. These rows carry no target, since the definition is not consulted here.
    if (progress.contains(it.key()) || !it.value().isObject()) continue;
    const QJsonObject s = it.value().toObject();
    progress.insert(
        it.key(), QJsonObject{{QStringLiteral("value"), field_or(s, QStringLiteral("value"), 0)},
                              {QStringLiteral("claimed"), field_or(s, QStringLiteral("claimed"), false)},
                              {QStringLiteral("missions"), field_or(s, QStringLiteral("missions"), QJsonObject())},
                              {QStringLiteral("milestones"), field_or(s, QStringLiteral("milestones"), QJsonArray())},
                              {QStringLiteral("closed"), field_or(s, QStringLiteral("closed"), false)},
                              {QStringLiteral("tiers"), field_or(s, QStringLiteral("tiers"), QJsonArray())},
                              {QStringLiteral("paid"), field_or(s, QStringLiteral("paid"), false)},
                              {QStringLiteral("paid_tiers"), field_or(s, QStringLiteral("paid_tiers"), QJsonArray())}});
  }
  if (states_changed) p.insert(K_LIVEOPS, states);
  // 3. Live definitions the player finished in an earlier run.
  if (_admin) {
    // The player has no state under the new id, so a finished one is made up for the message:
    // value equal to target, every tier given and the bundle bought to its limit. It is not stored
    // in the profile; `done_before` marks it for the client.
    for (const QJsonValue& v : _admin->liveops()) {
      const QJsonObject e = v.toObject();
      const QString id = json::str(e, QStringLiteral("id"));
      if (progress.contains(id) || !_done_before(p, e)) continue;
      QJsonArray tiers;
      const qsizetype n = e.value(QStringLiteral("pass")).toObject().value(QStringLiteral("tiers")).toArray().size();
      for (qsizetype i = 0; i < n; ++i) tiers.append(static_cast<qint64>(i));
      const qint64 target = condition_target(e);
      progress.insert(id, QJsonObject{{QStringLiteral("value"), target},
                                      {QStringLiteral("target"), target},
                                      {QStringLiteral("claimed"), true},
                                      {QStringLiteral("tiers"), tiers},
                                      {QStringLiteral("bought"),
                                       static_cast<qint64>(json::i64(e.value(QStringLiteral("bundle")).toObject(),
                                                                     QStringLiteral("limit"), 1))},
                                      {QStringLiteral("done_before"), true}});
    }
  }
  const QJsonValue items = p.value(K_INVENTORY);
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("inventory")},
                     {QStringLiteral("items"), items.isObject() ? items : QJsonValue(QJsonObject())},
                     {QStringLiteral("progress"), progress},
                     {QStringLiteral("inbox"), inbox_list(p)}};
}

// Opens the profile for change rather than reading it, since building the message may correct
// stored states. An unknown player gets an empty object.
QJsonObject ServerLiveOps::inventory_for(const QString& player_id) {
  ProfileEdit p = _store->change(player_id);
  if (!p) return {};
  const QJsonObject message = inventory_msg(*p);
  p.commit();
  return message;
}

// ---------------------------------------------------------------- the shop

namespace {
QJsonObject refused(const QString& code) {
  return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("code"), code}};
}
}  // namespace

// A refused purchase leaves `unsaved` without a result, and that is how _save_then tells a refusal
// from a purchase that has to wait for the disk.
void ServerLiveOps::buy(const QString& player_id, const QString& item_id, Done done) {
  Unsaved unsaved;
  const QJsonObject refusal = _buy(player_id, item_id, &unsaved);
  _save_then(refusal, std::move(unsaved), std::move(done));
}

// Makes the checks that need no change first, then takes the price, then gives the item. An empty
// return means the purchase stands in memory and `unsaved->result` will supply the real answer.
QJsonObject ServerLiveOps::_buy(const QString& player_id, const QString& item_id, Unsaved* unsaved) {
  static const QString NOT_AVAILABLE = QStringLiteral("not_available");
  ProfileEdit p = _store->change(player_id);
  if (!p || !_admin) return refused(NOT_AVAILABLE);
  // 1. to 3. In the catalogue, visible to the player, and on sale.
  if (!_admin->items().contains(item_id)) return refused(NOT_AVAILABLE);
  const QJsonObject item = _admin->items().value(item_id);
  const bool testing = json::boolean(item, QStringLiteral("testing"));
  if (testing && !_admin->is_tester(*p)) return refused(NOT_AVAILABLE);
  const QString obtain = json::str(item, QStringLiteral("obtain"));
  // A testing item may be bought before it is LIVE, because the check above has already limited it
  // to testers. It still needs a price in coins or gems.
  if ((obtain != QStringLiteral("COINS") && obtain != QStringLiteral("GEMS")) ||
      (json::str(item, QStringLiteral("status")) != QStringLiteral("LIVE") && !testing))
    return refused(NOT_AVAILABLE);
  // 4. Owned already.
  if (p->value(K_INVENTORY).toObject().contains(item_id)) return refused(QStringLiteral("already_owned"));
  // 5. A collector item's sale window (milliseconds) and its limited quantity.
  const QJsonObject collector = item.value(QStringLiteral("collector")).toObject();
  if (json::boolean(collector, QStringLiteral("is_collector"))) {
    const double now_ms = _admin->now() * 1000.0;
    const double from = json::real(collector, QStringLiteral("available_from"));
    const double until = json::real(collector, QStringLiteral("available_until"));
    // A bound of 0 leaves that side open. The last moment of sale is just before
    // `available_until`, as the end itself is refused.
    if ((from > 0 && now_ms < from) || (until > 0 && now_ms >= until)) return refused(NOT_AVAILABLE);
    const qint64 limited = json::i64(collector, QStringLiteral("limited_quantity"));
    // The counter holds the number already granted: with a limit of 100 it sells at 99 and refuses
    // at 100.
    if (limited > 0 && _serials.value(item_id) >= limited) return refused(QStringLiteral("sold_out"));
  }
  // 6. Where the purchase starts, so that a lost save takes back just it.
  const QJsonObject before = *p;
  const QHash<QString, qint64> counters = _serials;
  // 7. The price; nothing is ever given for free, a price of 0 included.
  const qint64 price = json::i64(item, QStringLiteral("price"));
  // The id is the same for each purchase of this item by the player, which lets the ledger itself
  // show that it was bought before.
  const QString tid = QStringLiteral("purchase:") + item_id;
  // A row of an earlier purchase of the item is on the ledger: it was bought once, and a price
  // taken without its row would leave the balance apart from its ledger.
  const bool gems = obtain == QStringLiteral("GEMS");
  if (ServerStore::has_transaction(*p, gems ? Currency::GEMS : Currency::COINS, tid))
    return refused(QStringLiteral("already_owned"));
  // The price test stands first, so the debit is not tried for a price of 0 or less; such an item
  // is answered as if the funds were short. A debit that does not report DONE ends here, before
  // the item is given.
  if (price <= 0 ||
      _store->debit(*p, gems ? Currency::GEMS : Currency::COINS, price, QStringLiteral("purchase"), tid,
                    gems ? QJsonObject() : QJsonObject{{QStringLiteral("item_id"), item_id}}) != Money::DONE)
    return refused(gems ? QStringLiteral("insufficient_gems") : QStringLiteral("insufficient_coins"));
  // 8. The item.
  _grant(*p, item_id, QStringLiteral("purchase"));
  p.commit();
  // 9. On disk before the answer; otherwise no trace of the purchase is left.
  *unsaved = _unsaved_since(player_id, before, counters);
  // Runs after the save has been decided, hence the captures by value. The log row is added on
  // success alone, so a purchase that was taken back leaves none.
  unsaved->result = [this, player_id, item_id, price](bool saved) {
    if (!saved) return refused(QStringLiteral("storage_unavailable"));
    // 10. The purchase row.
    _store->append_jsonl(INVENTORY_LOG, QJsonObject{{QStringLiteral("ts"), _system_now()},
                                                    {QStringLiteral("player_id"), player_id},
                                                    {QStringLiteral("item_id"), item_id},
                                                    {QStringLiteral("source"), QStringLiteral("purchase")},
                                                    {QStringLiteral("price"), price}});
    return QJsonObject{{QStringLiteral("ok"), true}};
  };
  return {};
}

QJsonObject ServerLiveOps::_grant(QJsonObject& p, const QString& item_id, const QString& source) {
  if (!p.value(K_INVENTORY).isObject()) p.insert(K_INVENTORY, QJsonObject());
  const QJsonObject inv = p.value(K_INVENTORY).toObject();
  // An item already held is returned as it is, without using up a serial number. The caller
  // commits the profile.
  if (inv.contains(item_id)) return inv.value(item_id).toObject();
  qint64 serial = 0;
  const QJsonObject collector = catalog_item(item_id).value(QStringLiteral("collector")).toObject();
  if (json::boolean(collector, QStringLiteral("is_collector"))) {
    // Every grant of a collector item counts towards its limited quantity, numbered or not.
    const qint64 counter = _serials.value(item_id) + 1;
    _serials.insert(item_id, counter);
    _write_serials();
    if (json::boolean(collector, QStringLiteral("serial_number_enabled"))) serial = counter;
  }
  return grant_inventory_item(p, item_id, source, _system_now(), serial);
}

}  // namespace zbk::server

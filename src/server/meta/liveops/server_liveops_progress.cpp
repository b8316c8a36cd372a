// Event progress: what a settled match (or a paid video) adds to the
// player's simple events, passes and campaigns, and the rewards it earns.
// Everything here works on the profile it is handed; the caller's
// transaction decides whether the changes stay.
#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/meta/liveops/liveops_campaigns.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
const QString K_LIVEOPS = QStringLiteral("liveops");
const QString K_VALUE = QStringLiteral("value");
// The same key serves two places: in a pass definition it holds the list of tier objects, in the
// player's state the indices of the tiers already given.
const QString K_TIERS = QStringLiteral("tiers");
const QString K_PAID_TIERS = QStringLiteral("paid_tiers");

// Tier indices come back from the profiles file as reals: 2 and 2.0 are one tier.
bool has_index(const QJsonArray& a, qsizetype i) {
  const double n = static_cast<double>(i);
  return std::any_of(a.begin(), a.end(), [n](const QJsonValue& v) { return v.isDouble() && v.toDouble() == n; });
}

// An amount of zero or less counts as no reward. Only the grand prize is tested with this, so a
// pass without one never marks it as given.
bool reward_empty(const QJsonObject& rw) {
  return json::i64(rw, QStringLiteral("coins")) <= 0 && json::i64(rw, QStringLiteral("gems")) <= 0 &&
         rw.value(QStringLiteral("item_ids")).toArray().isEmpty() && json::str(rw, QStringLiteral("item_id")).isEmpty();
}

QString kind_of(const QJsonObject& e) {
  return json::str(e, QStringLiteral("kind"), QStringLiteral("EVENT"));
}

// A definition without an event type counts as a simple event.
bool campaign(const QJsonObject& e) {
  const QString t = json::str(e, QStringLiteral("event_type"));
  return !t.isEmpty() && t != QStringLiteral("SIMPLE");
}

// On a key both objects have, the value from the second one wins.
QJsonObject merged(QJsonObject base, const QJsonObject& over) {
  for (auto it = over.begin(); it != over.end(); ++it) base.insert(it.key(), it.value());
  return base;
}

QJsonObject grant_of(const QJsonObject& e, const QJsonArray& rewards) {
  const QJsonValue name = e.value(QStringLiteral("name"));
  return QJsonObject{{QStringLiteral("event"), json::str(e, QStringLiteral("id"))},
                     {QStringLiteral("name"), name.isObject() ? name : QJsonValue(QJsonObject())},
                     {QStringLiteral("rewards"), rewards}};
}

// Qt hands out nested JSON objects as copies, so a changed state reaches the profile only when
// both levels are inserted again. A caller that changes a state and leaves this out loses the
// change.
void store_state(QJsonObject& p, const QString& id, const QJsonObject& st) {
  QJsonObject states = p.value(K_LIVEOPS).toObject();
  states.insert(id, st);
  p.insert(K_LIVEOPS, states);
}

QJsonObject new_state() {
  return QJsonObject{{K_VALUE, 0}, {QStringLiteral("claimed"), false}};
}
}  // namespace

// The offset is in seconds and moves midnight to the player's own. With now at 172000 and an
// offset of 3600, the sum 175600 falls in day 2, while 172000 alone is still day 1. Rounding down
// rather than towards zero keeps days before the epoch apart from day 0.
QString ServerLiveOps::local_day(const QJsonObject& p, double now) {
  const double offset = json::real(p, QStringLiteral("utc_offset"), static_cast<double>(DEFAULT_UTC_OFFSET));
  return QString::number(static_cast<qint64>(std::floor((now + offset) / 86400.0)));
}

// Both callbacks hold this object's pointer, so the returned owner must not outlive it.
LiveOpsCampaigns::Owner ServerLiveOps::campaign_owner() {
  LiveOpsCampaigns::Owner o;
  o.valid = [this](const QJsonObject& rw, const QJsonObject& p) { return reward_valid(rw, &p); };
  o.give = [this](QJsonObject& p, const QString& pid, const QJsonObject& rw, const QString& source,
                  const QJsonObject& context) { return _give(p, pid, rw, source, context); };
  return o;
}

// Turns one match into points for a simple condition. A type not listed here, such as WATCH_ADS,
// adds nothing from a match. Captures and earned coins count even when the seat abandoned the
// match; the other types need it played to the end.
qint64 ServerLiveOps::simple_increment(const QJsonObject& e, const QJsonObject& facts) {
  const QJsonObject c = e.value(QStringLiteral("condition")).toObject();
  const QString type = json::str(c, QStringLiteral("type"));
  const bool abandoned = json::boolean(facts, QStringLiteral("abandoned"));
  const bool won = json::i64(facts, QStringLiteral("rank")) == 1;
  const qint64 stake = json::i64(facts, QStringLiteral("stake"));
  // A match without a stake never counts as a staked one, even where the condition asks for no
  // minimum.
  const bool stake_ok = stake >= json::i64(c, QStringLiteral("min_stake")) && stake > 0;
  if (type == QStringLiteral("PLAY_MATCHES")) return abandoned ? 0 : 1;
  if (type == QStringLiteral("WIN_MATCHES")) return won && !abandoned ? 1 : 0;
  if (type == QStringLiteral("CAPTURES")) return std::max<qint64>(0, json::i64(facts, QStringLiteral("captures")));
  if (type == QStringLiteral("PLAY_STAKE_MATCHES")) return stake_ok && !abandoned ? 1 : 0;
  if (type == QStringLiteral("WIN_STAKE_MATCHES")) return stake_ok && !abandoned && won ? 1 : 0;
  // Only a net gain counts: an entry of 100 with a payout of 180 adds 80, while a lost entry gives
  // -100 and adds 0.
  if (type == QStringLiteral("EARN_COINS")) return std::max<qint64>(0, json::i64(facts, QStringLiteral("profit")));
  return 0;
}

QHash<QString, QJsonArray> ServerLiveOps::on_match_finished(const FinishedMatch& m) {
  QHash<QString, QJsonArray> grants;
  if (!_admin) return grants;
  const double now = _now();
  const LiveOpsCampaigns::Owner owner = campaign_owner();
  const QString payout_tid = QStringLiteral("payout:") + m.id;
  for (const FinishedSeat& seat : m.seats) {
    // Unknown players and bots are left out before anything is changed.
    ProfileEdit edit = _store->change(seat.player_id);
    if (!edit || json::boolean(*edit, QStringLiteral("ai_bot"))) continue;
    QJsonObject& p = *edit;
    if (!p.value(K_LIVEOPS).isObject()) p.insert(K_LIVEOPS, QJsonObject());
    // Settlement paid out before this step: the payout row is there.
    const std::optional<LedgerRow> payout = _store->ledger_row(seat.player_id, Currency::COINS, payout_tid);
    // Profit is the ledger payout less the entry. Without a payout row, or with a row that has no
    // delta, the payout counts as 0 and the profit is the entry as a loss.
    const QJsonObject facts{{QStringLiteral("match_id"), m.id},
                            {QStringLiteral("at"), now},
                            {QStringLiteral("day"), local_day(p, now)},
                            {QStringLiteral("rank"), seat.rank},
                            {QStringLiteral("abandoned"), seat.abandoned},
                            {QStringLiteral("captures"), seat.captures},
                            {QStringLiteral("stake"), m.entry},
                            {QStringLiteral("profit"), (payout ? payout->delta.value_or(0) : 0) - m.entry}};
    const QJsonObject context{{QStringLiteral("match_id"), m.id}};
    for (const QJsonValue& v : _active_for(p)) {
      const QJsonObject e = v.toObject();
      const QString id = json::str(e, QStringLiteral("id"));
      // 1. Bundles and other modes.
      if (kind_of(e) == QStringLiteral("BUNDLE")) continue;
      // A missing list means online and private matches; an empty list is still a list and lets no
      // mode through.
      const QJsonValue modes = e.value(QStringLiteral("allowed_modes"));
      const QJsonArray allowed =
          modes.isArray() ? modes.toArray() : QJsonArray{QStringLiteral("online"), QStringLiteral("private")};
      if (!allowed.contains(m.mode)) continue;
      // 2. The state.
      const QJsonValue stored = p.value(K_LIVEOPS).toObject().value(id);
      // The state is read from the profile anew for each event, because a campaign earlier in this
      // loop may have just stored bonus points for a pass that comes later.
      QJsonObject st = stored.isObject() ? stored.toObject() : new_state();
      // 3. Campaigns.
      if (campaign(e)) {
        // A match created before the campaign opened for this player does not count, even if it
        // ended inside the window. A creation time of 0 skips this check.
        if (m.created_unix > 0 && m.created_unix < window_for(e, p).first) continue;
        if (json::boolean(p, QStringLiteral("test_account")) && !json::boolean(e, QStringLiteral("testing"))) continue;
        // Kept so that the pass bonus is paid on what this match added, not on the whole score:
        // going from 40 to 55 passes on 15.
        const qint64 before = json::i64(st, K_VALUE);
        const QJsonArray texts = LiveOpsCampaigns::advance(owner, p, e, st, facts);
        store_state(p, id, st);
        _pass_bonus(p, e, json::i64(st, K_VALUE) - before, context);
        if (!texts.isEmpty()) grants[seat.player_id].append(grant_of(e, texts));
        continue;
      }
      // 4. Simple events and passes, each match counted once.
      QJsonArray matches = st.value(QStringLiteral("matches")).toArray();
      if (matches.contains(m.id)) continue;
      matches.append(m.id);
      // The match is noted before its points are worked out, so one that adds 0, or arrives after
      // the reward was claimed, is also remembered and a repeated call passes over it.
      st.insert(QStringLiteral("matches"), matches);
      if (claimed_now(e, st)) {
        store_state(p, id, st);
        continue;
      }
      // This changes the state in place and may change the profile too; the state itself reaches
      // the profile only through the store below, which is needed with or without a grant.
      const QJsonObject grant = _progress(p, seat.player_id, e, st, simple_increment(e, facts), context);
      if (!grant.isEmpty()) grants[seat.player_id].append(grant);
      store_state(p, id, st);
    }
    edit.commit();
  }
  return grants;
}

// Adds points to a state and gives the reward once the target is met. The caller must store the
// state afterwards, also when the result is empty, since empty only means that there is nothing to
// announce.
QJsonObject ServerLiveOps::_progress(QJsonObject& p, const QString& pid, const QJsonObject& e, QJsonObject& st,
                                     qint64 add, const QJsonObject& context) {
  if (kind_of(e) == QStringLiteral("PASS")) return _pass_progress(p, pid, e, st, add, context);
  const qint64 value = json::i64(st, K_VALUE);
  const qint64 inc = std::max<qint64>(0, add);
  // Comparing with the room left avoids an overflowing sum. With the value 5 below the bound,
  // adding 10 stops at the bound and adding 3 is a plain sum. The value keeps growing past the
  // target.
  st.insert(K_VALUE, inc >= LiveOpsCampaigns::POINTS_BOUND - value ? LiveOpsCampaigns::POINTS_BOUND : value + inc);
  st.insert(QStringLiteral("definition"), e);
  const qint64 target = json::i64(e.value(QStringLiteral("condition")).toObject(), QStringLiteral("target"), 1);
  if (json::i64(st, K_VALUE) < target || json::boolean(st, QStringLiteral("claimed"))) return {};
  const QJsonObject rw = e.value(QStringLiteral("reward")).toObject();
  // Left unclaimed: the closing tick retries once the reward can be given.
  if (!reward_valid(rw, &p)) return {};
  const QString id = json::str(e, QStringLiteral("id"));
  const QJsonArray texts =
      _give(p, pid, rw, QStringLiteral("event:") + id, merged(QJsonObject{{QStringLiteral("event_id"), id}}, context));
  st.insert(QStringLiteral("claimed"), true);
  return grant_of(e, texts);
}

// Every call walks all tiers, so a tier whose reward could not be given earlier is tried again.
// Adding 0 points is therefore useful: buying the paid track does so to collect the tiers already
// reached.
QJsonObject ServerLiveOps::_pass_progress(QJsonObject& p, const QString& pid, const QJsonObject& e, QJsonObject& st,
                                          qint64 add, const QJsonObject& context) {
  const QJsonObject pass = e.value(QStringLiteral("pass")).toObject();
  const QJsonArray tiers = pass.value(K_TIERS).toArray();
  if (tiers.isEmpty()) return {};
  const QString id = json::str(e, QStringLiteral("id"));
  const qsizetype n = tiers.size();
  const auto tier_at = [&](qsizetype i) {
    // A tier without a threshold is reached at 0 points, but the last one then needs 1, so an
    // untouched pass is not complete.
    return json::i64(tiers[i].toObject(), QStringLiteral("at"), i == n - 1 ? 1 : 0);
  };
  // The last tier's threshold caps the value, so tiers must be listed in rising order: an earlier
  // tier with a higher threshold could not be reached.
  const qint64 last = tier_at(n - 1);
  const qint64 value = json::i64(st, K_VALUE);
  const qint64 inc = std::max<qint64>(0, add);
  // With the last tier at 100 and a value of 90, adding 30 gives 100 and adding 5 gives 95. A
  // stored value of 120, above the last tier, comes down to 100.
  const qint64 now_value = std::min(last, inc >= last - std::min(value, last) ? last : value + inc);
  st.insert(K_VALUE, now_value);
  QJsonArray texts;
  const auto give = [&](const QJsonObject& rw, const QString& source, const QJsonObject& ctx) {
    for (const QJsonValue& t : _give(p, pid, rw, source, merged(ctx, context))) texts.append(t);
  };
  const bool paid = json::boolean(st, QStringLiteral("paid"));
  QJsonArray given = st.value(K_TIERS).toArray();
  QJsonArray paid_given = st.value(K_PAID_TIERS).toArray();
  for (qsizetype i = 0; i < n; ++i) {
    if (tier_at(i) > now_value) continue;
    const QJsonObject tier = tiers[i].toObject();
    const QJsonObject ctx{{QStringLiteral("event_id"), id}, {QStringLiteral("tier"), static_cast<qint64>(i)}};
    const QJsonObject rw = tier.value(QStringLiteral("reward")).toObject();
    // Validity is tested tier by tier, against the profile as the rewards before it left it. The
    // free and paid tracks keep separate index lists, so a paid track bought late still pays its
    // early tiers.
    if (!has_index(given, i) && reward_valid(rw, &p)) {
      given.append(static_cast<qint64>(i));
      give(rw, QStringLiteral("pass:%1:%2").arg(id).arg(i), ctx);
    }
    const QJsonObject prw = tier.value(QStringLiteral("paid_reward")).toObject();
    if (paid && !has_index(paid_given, i) && reward_valid(prw, &p)) {
      paid_given.append(static_cast<qint64>(i));
      give(prw, QStringLiteral("pass_paid:%1:%2").arg(id).arg(i), ctx);
    }
  }
  const QJsonObject grand = pass.value(QStringLiteral("grand")).toObject().value(QStringLiteral("reward")).toObject();
  // The grand prize belongs to the paid track, needs the last tier's points and is given once; its
  // own flag records that.
  if (!reward_empty(grand) && paid && !json::boolean(st, QStringLiteral("grand")) && now_value >= last &&
      reward_valid(grand, &p)) {
    st.insert(QStringLiteral("grand"), true);
    give(grand, QStringLiteral("pass_grand:") + id,
         QJsonObject{{QStringLiteral("event_id"), id}, {QStringLiteral("grand"), true}});
  }
  st.insert(K_TIERS, given);
  if (paid || st.contains(K_PAID_TIERS)) st.insert(K_PAID_TIERS, paid_given);
  // Only the free track decides this: with three tiers, [0, 1] is not yet claimed and [0, 1, 2]
  // is, whatever the paid list holds.
  st.insert(QStringLiteral("claimed"), given.size() >= n);
  st.insert(QStringLiteral("definition"), e);
  if (texts.isEmpty()) return {};
  return grant_of(e, texts);
}

// Turns points gained in a campaign into progress on the pass it names. If that pass is not active
// for the player, the points are dropped.
void ServerLiveOps::_pass_bonus(QJsonObject& p, const QJsonObject& e, qint64 points, const QJsonObject& context) {
  const QJsonValue xp = e.value(QStringLiteral("pass_xp"));
  if (points <= 0 || !xp.isObject()) return;
  const QString pass_id = json::str(xp.toObject(), QStringLiteral("pass_id"));
  const qint64 per_point = json::i64(xp.toObject(), QStringLiteral("per_point"), 1);
  if (pass_id.isEmpty() || per_point <= 0) return;
  // Dividing the bound first keeps the product from overflowing: 12 points at 5 each give 60, and
  // anything that would pass the bound becomes the bound.
  const qint64 add =
      points > LiveOpsCampaigns::POINTS_BOUND / per_point ? LiveOpsCampaigns::POINTS_BOUND : points * per_point;
  for (const QJsonValue& v : _active_for(p)) {
    const QJsonObject pe = v.toObject();
    if (kind_of(pe) != QStringLiteral("PASS") || json::str(pe, QStringLiteral("id")) != pass_id) continue;
    const QJsonValue stored = p.value(K_LIVEOPS).toObject().value(pass_id);
    // The match is not added to this pass's own list, so the bonus comes on top of what the match
    // earns by the pass's own condition.
    QJsonObject st = stored.isObject() ? stored.toObject() : new_state();
    // The rewards show in the next inventory message, not as a grant.
    _pass_progress(p, json::str(p, QStringLiteral("player_id")), pe, st, add, context);
    store_state(p, pass_id, st);
    return;
  }
}

// Each call counts as one watched video and nothing here detects a repeat, so the caller must call
// once per video. It must also commit the profile, which is only changed in place.
QJsonArray ServerLiveOps::on_ad_watched(QJsonObject& p, const QString& pid) {
  QJsonArray grants;
  for (const QJsonValue& v : _active_for(p)) {
    const QJsonObject e = v.toObject();
    if (kind_of(e) == QStringLiteral("BUNDLE")) continue;
    const QJsonValue c = e.value(QStringLiteral("condition"));
    if (!c.isObject() || json::str(c.toObject(), QStringLiteral("type")) != QStringLiteral("WATCH_ADS")) continue;
    const QString id = json::str(e, QStringLiteral("id"));
    const QJsonValue stored = p.value(K_LIVEOPS).toObject().value(id);
    QJsonObject st = stored.isObject() ? stored.toObject() : new_state();
    if (claimed_now(e, st)) {
      store_state(p, id, st);
      continue;
    }
    const QJsonObject grant = _progress(p, pid, e, st, 1, QJsonObject());
    if (!grant.isEmpty()) grants.append(grant);
    store_state(p, id, st);
  }
  return grants;
}

}  // namespace zbk::server

// Bundles and the paid track of passes bought with coins or gems, the module's
// timer and the ranking view of competitive and community events. A purchase
// either reaches the disk whole or is taken back: its price and ledger row,
// what it gave, its counts and the serial counters it moved.
#include <QElapsedTimer>
#include <QJsonArray>
#include <algorithm>

#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/meta/liveops/liveops_campaigns.h"
#include "server/meta/liveops/liveops_lifecycle.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
const QString K_LIVEOPS = QStringLiteral("liveops");
const QString K_COINS = QStringLiteral("coins");
const QString K_GEMS = QStringLiteral("gems");
const QString K_BOUGHT = QStringLiteral("bought");
const QString K_SALES = QStringLiteral("liveops_bundle_sales");
const QString K_RESULTS = QStringLiteral("liveops_results");
constexpr int RANKING_ROWS = 100;

QJsonObject refused(const QString& code) {
  return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("code"), code}};
}

QString kind_of(const QJsonObject& e) {
  return json::str(e, QStringLiteral("kind"), QStringLiteral("EVENT"));
}

// A price that is not an object counts as absent.
bool price_ok(const QJsonValue& price, qint64* amount, QString* currency) {
  const QJsonObject o = price.toObject();
  *amount = json::i64(o, QStringLiteral("amount"));
  *currency = json::str(o, QStringLiteral("currency"));
  return price.isObject() && *amount > 0 &&
         (*currency == QStringLiteral("COINS") || *currency == QStringLiteral("GEMS"));
}

QJsonObject state_of(const QJsonObject& p, const QString& id, const QJsonObject& fresh) {
  const QJsonValue v = p.value(K_LIVEOPS).toObject().value(id);
  return v.isObject() ? v.toObject() : fresh;
}

void store_state(QJsonObject& p, const QString& id, const QJsonObject& st) {
  QJsonObject states = p.value(K_LIVEOPS).toObject();
  states.insert(id, st);
  p.insert(K_LIVEOPS, states);
}
}  // namespace

void ServerLiveOps::buy_bundle(const QString& player_id, const QString& bundle_id, Done done) {
  Unsaved unsaved;
  const QJsonObject refusal = _buy_bundle(player_id, bundle_id, &unsaved);
  if (!unsaved.result) {
    done(refusal);
    return;
  }
  // The answer waits for the disk, as a shop purchase does. A commit the disk refused is undone
  // by the store; the counters are this module's own to give back.
  _store->after_commit([this, unsaved = std::move(unsaved), done = std::move(done)](bool durable) {
    if (!durable) give_back_counts(unsaved.counted);
    done(unsaved.result(durable));
  });
}

QJsonObject ServerLiveOps::_buy_bundle(const QString& player_id, const QString& bundle_id, Unsaved* unsaved) {
  static const QString NOT_AVAILABLE = QStringLiteral("not_available");
  const QJsonObject* p = _store->find(player_id);
  if (!p) return refused(NOT_AVAILABLE);
  // 1. Active for the player; the last definition with the id wins.
  QJsonObject e;
  for (const QJsonValue& v : _active_for(*p))
    if (kind_of(v.toObject()) == QStringLiteral("BUNDLE") && json::str(v.toObject(), QStringLiteral("id")) == bundle_id)
      e = v.toObject();
  if (e.isEmpty()) return refused(NOT_AVAILABLE);
  const QJsonObject bundle = e.value(QStringLiteral("bundle")).toObject();
  // 2. A price.
  qint64 amount = 0;
  QString currency;
  if (!price_ok(bundle.value(QStringLiteral("price")), &amount, &currency)) return refused(NOT_AVAILABLE);
  // 3. The player's own limit.
  QJsonObject st = state_of(
      *p, bundle_id, QJsonObject{{QStringLiteral("value"), 0}, {QStringLiteral("claimed"), false}, {K_BOUGHT, 0}});
  const qint64 bought = json::i64(st, K_BOUGHT);
  const qint64 limit = json::i64(bundle, QStringLiteral("limit"), 1);
  if (limit > 0 && bought >= limit) return refused(QStringLiteral("limit_reached"));
  // 4. Everybody's limit; without a stored count the profiles are counted.
  const QJsonObject sales = _store->competitive_state().value(K_SALES).toObject();
  qint64 sold = 0;
  if (sales.contains(bundle_id)) {
    sold = json::i64(sales, bundle_id);
  } else {
    for (const QString& id : _keys.holders(QStringLiteral("bought:") + bundle_id))
      sold += json::i64(_store->find(id)->value(K_LIVEOPS).toObject().value(bundle_id).toObject(), K_BOUGHT);
  }
  const qint64 total_limit = json::i64(bundle, QStringLiteral("total_limit"));
  if (total_limit > 0 && sold >= total_limit) return refused(QStringLiteral("limit_reached"));
  // 5. to 7. Contents that can be given, that are not all owned, and that fit the balance after paying.
  QJsonObject contents;
  for (const QString& k : {QStringLiteral("item_ids"), QStringLiteral("item_id"), K_COINS, K_GEMS})
    if (bundle.contains(k)) contents.insert(k, bundle.value(k));
  if (!reward_valid(contents)) return refused(NOT_AVAILABLE);
  const QJsonArray item_ids = contents.value(QStringLiteral("item_ids")).toArray();
  if (!item_ids.isEmpty() && json::i64(contents, K_COINS) <= 0 && json::i64(contents, K_GEMS) <= 0) {
    const QJsonObject inv = p->value(QStringLiteral("inventory")).toObject();
    if (std::all_of(item_ids.begin(), item_ids.end(), [&](const QJsonValue& v) { return inv.contains(v.toString()); }))
      return refused(QStringLiteral("already_owned"));
  }
  const QString balance_key = currency == QStringLiteral("GEMS") ? K_GEMS : K_COINS;
  QJsonObject after = *p;
  after.insert(balance_key, json::i64(*p, balance_key) - amount);
  if (!reward_valid(contents, &after)) return refused(NOT_AVAILABLE);
  // 8. The price, on a copy that the commit makes the profile: the store keeps the profile as it
  // was, to put back should the disk refuse the commit.
  QJsonObject paid = *p;
  const QHash<QString, qint64> counters = _serials;
  const qint64 n = bought + 1;
  const QString tid = QStringLiteral("bundle:%1:%2").arg(bundle_id).arg(n);
  // A row under this purchase's id already on the ledger: the count is behind what was paid.
  const bool gems = currency == QStringLiteral("GEMS");
  switch (_store->debit(paid, gems ? Currency::GEMS : Currency::COINS, amount, QStringLiteral("purchase"), tid)) {
    case Money::DONE:
      break;
    case Money::BELOW_ZERO:
      return refused(gems ? QStringLiteral("insufficient_gems") : QStringLiteral("insufficient_coins"));
    default:
      return refused(NOT_AVAILABLE);
  }
  // 9. Bundle contents are never held.
  const QJsonArray texts = _give(paid, player_id, contents, QStringLiteral("bundle_reward:%1:%2").arg(bundle_id).arg(n),
                                 QJsonObject{{QStringLiteral("bundle_id"), bundle_id}});
  // 10. The counts.
  st.insert(K_BOUGHT, n);
  store_state(paid, bundle_id, st);
  QJsonObject next = _store->competitive_state();
  QJsonObject next_sales = next.value(K_SALES).toObject();
  next_sales.insert(bundle_id, sold + 1);
  next.insert(K_SALES, next_sales);
  // 11. One journalled commit of the profile, the count and the receipt.
  const QJsonObject receipt{{QStringLiteral("id"), QStringLiteral("bundle-purchase-") + ServerStore::random_token(16)},
                            {QStringLiteral("kind"), QStringLiteral("liveops_purchase")},
                            {QStringLiteral("at"), _now()},
                            {QStringLiteral("event_id"), bundle_id}};
  const Counted counted = counted_since(counters);
  if (!_store->commit_competitive(QJsonObject{{player_id, paid}}, next, receipt)) {
    // The profile was never touched.
    give_back_counts(counted);
    return refused(QStringLiteral("storage_unavailable"));
  }
  unsaved->counted = counted;
  unsaved->player_id = player_id;
  unsaved->result = [texts](bool durable) {
    if (!durable) return refused(QStringLiteral("storage_unavailable"));
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("rewards"), texts}};
  };
  return {};
}

void ServerLiveOps::buy_pass(const QString& player_id, const QString& event_id, Done done) {
  Unsaved unsaved;
  const QJsonObject refusal = _buy_pass(player_id, event_id, &unsaved);
  _save_then(refusal, std::move(unsaved), std::move(done));
}

QJsonObject ServerLiveOps::_buy_pass(const QString& player_id, const QString& event_id, Unsaved* unsaved) {
  static const QString NOT_AVAILABLE = QStringLiteral("not_available");
  ProfileEdit p = _store->change(player_id);
  if (!p) return refused(NOT_AVAILABLE);
  // 1. and 2. An active pass with a price.
  QJsonObject e;
  for (const QJsonValue& v : _active_for(*p))
    if (kind_of(v.toObject()) == QStringLiteral("PASS") && json::str(v.toObject(), QStringLiteral("id")) == event_id) {
      e = v.toObject();
      break;
    }
  if (e.isEmpty()) return refused(NOT_AVAILABLE);
  qint64 amount = 0;
  QString currency;
  if (!price_ok(e.value(QStringLiteral("price")), &amount, &currency)) return refused(NOT_AVAILABLE);
  // 3. and 4. Not owned yet, and affordable.
  QJsonObject st =
      state_of(*p, event_id, QJsonObject{{QStringLiteral("value"), 0}, {QStringLiteral("claimed"), false}});
  if (json::boolean(st, QStringLiteral("paid"))) return refused(QStringLiteral("already_owned"));
  const bool gems = currency == QStringLiteral("GEMS");
  if (json::i64(*p, gems ? K_GEMS : K_COINS) < amount)
    return refused(gems ? QStringLiteral("insufficient_gems") : QStringLiteral("insufficient_coins"));
  // 5. Where the purchase starts, then the price.
  const QJsonObject before_purchase = *p;
  const QHash<QString, qint64> counters = _serials;
  const QString tid = QStringLiteral("pass:") + event_id;
  // A pass paid before has its row on the ledger: it is not paid for twice.
  if (_store->debit(*p, gems ? Currency::GEMS : Currency::COINS, amount, QStringLiteral("purchase"), tid,
                    gems ? QJsonObject() : QJsonObject{{QStringLiteral("event_id"), event_id}}) != Money::DONE)
    return refused(QStringLiteral("already_owned"));
  // 6. The paid track pays every tier already reached at once.
  st.insert(QStringLiteral("paid"), true);
  _pass_progress(*p, player_id, e, st, 0, QJsonObject());
  store_state(*p, event_id, st);
  p.commit();
  // 7. On disk before the answer; a lost save takes back the price, the pass and what it paid.
  *unsaved = _unsaved_since(player_id, before_purchase, counters);
  unsaved->result = [](bool saved) {
    return saved ? QJsonObject{{QStringLiteral("ok"), true}} : refused(QStringLiteral("storage_unavailable"));
  };
  return {};
}

void ServerLiveOps::tick() {
  // Paced on the monotonic clock: a correction of the back end's clock must not stop event closing.
  const qint64 now_ms = _store->clock()->monotonic_ms();
  if (_last_tick_ms < 0 || now_ms - _last_tick_ms >= TICK_PACE_MS) {
    _last_tick_ms = now_ms;
    _closing->start();
    frame();
  }
  _tick_inbox();
}

void ServerLiveOps::frame() {
  QElapsedTimer spent;
  spent.start();
  const auto out_of_time = [&spent] { return spent.nsecsElapsed() >= STEP_BUDGET_NS; };
  if (_closing->running())
    _closing->step(out_of_time);
  else
    _closing->index().refresh(out_of_time);
}

QJsonObject ServerLiveOps::campaign_ranking(const QString& event_id, const QJsonObject& viewer) {
  QJsonObject reply{{QStringLiteral("type"), QStringLiteral("liveops_ranking")},
                    {QStringLiteral("event_id"), event_id}};
  QJsonObject e;
  if (_admin) {
    const bool tester = _admin->is_tester(viewer);
    const bool has_state = viewer.value(K_LIVEOPS).toObject().value(event_id).isObject();
    for (const QJsonValue& v : _admin->liveops()) {
      const QJsonObject d = v.toObject();
      const QString type = json::str(d, QStringLiteral("event_type"));
      if (json::str(d, QStringLiteral("id")) != event_id ||
          (type != QStringLiteral("COMPETITIVE") && type != QStringLiteral("COMMUNITY")))
        continue;
      if (json::boolean(d, QStringLiteral("testing")) && !tester) continue;
      if (!has_state && (!_segment_ok(d.value(QStringLiteral("segment")), viewer, tester) ||
                         !_eligibility_ok(d.value(QStringLiteral("eligibility")), viewer)))
        continue;
      e = d;
      break;
    }
  }
  if (e.isEmpty()) {
    reply.insert(QStringLiteral("error"), QStringLiteral("not_available"));
    return reply;
  }
  // A closed event answers from its frozen result.
  const QJsonValue frozen = _store->competitive_state().value(K_RESULTS).toObject().value(event_id);
  const QString tie = json::str(e.value(QStringLiteral("competition")).toObject(), QStringLiteral("tie_break"),
                                LiveOpsCampaigns::EARLIEST);
  if (!frozen.isObject()) {
    // The index keeps both orders sorted: the first rows are read, not ranked anew.
    LiveOpsIndex& index = _closing->index();
    index.refresh_for(json::str(viewer, QStringLiteral("player_id")), LiveOpsIndex::READ_MOST);
    const bool earliest = tie == LiveOpsCampaigns::EARLIEST;
    QJsonArray first;
    LiveOpsIndex::Row r;
    for (qint64 position = 1;
         first.size() < RANKING_ROWS && index.next_row(event_id, position == 1 ? nullptr : &r, &r, earliest);
         ++position)
      first.append(QJsonObject{{QStringLiteral("player_id"), r.player_id},
                               {QStringLiteral("nickname"), r.nickname},
                               {QStringLiteral("points"), r.points},
                               {QStringLiteral("at"), r.at},
                               {QStringLiteral("position"), position}});
    reply.insert(QStringLiteral("rows"), first);
    reply.insert(QStringLiteral("participants"), static_cast<qint64>(index.row_count(event_id)));
    reply.insert(QStringLiteral("total_points"), index.total(event_id, LiveOpsCampaigns::POINTS_BOUND));
    return reply;
  }
  const QJsonArray rows = frozen.toObject().value(QStringLiteral("rows")).toArray();
  qint64 total = 0;
  QJsonArray first;
  for (const QJsonValue& r : rows) {
    const qint64 pts = json::i64(r.toObject(), QStringLiteral("points"));
    total = pts >= LiveOpsCampaigns::POINTS_BOUND - total ? LiveOpsCampaigns::POINTS_BOUND : total + pts;
    if (first.size() < RANKING_ROWS) first.append(r);
  }
  reply.insert(QStringLiteral("rows"), first);
  reply.insert(QStringLiteral("participants"), static_cast<qint64>(rows.size()));
  reply.insert(QStringLiteral("total_points"), total);
  return reply;
}

}  // namespace zbk::server

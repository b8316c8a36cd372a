#include "server/meta/liveops/liveops_lifecycle.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>
#include <vector>

#include "core/json_util.h"
#include "server/hub/admin_sync.h"
#include "server/hub/hub.h"
#include "server/meta/liveops/liveops_campaigns.h"
#include "server/meta/liveops/liveops_conditions.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
const QString K_LIVEOPS = QStringLiteral("liveops");
const QString K_DEFINITION = QStringLiteral("definition");
const QString K_MILESTONES = QStringLiteral("milestones");
const QString K_RESULTS = QStringLiteral("liveops_results");
const QString K_CLOSED = QStringLiteral("closed");

bool has_index(const QJsonArray& a, qsizetype i) {
  const double n = static_cast<double>(i);
  for (const QJsonValue& v : a)
    if (v.isDouble() && v.toDouble() == n) return true;
  return false;
}

bool is_campaign(const QJsonObject& e) {
  const QString t = json::str(e, QStringLiteral("event_type"));
  return !t.isEmpty() && t != QStringLiteral("SIMPLE");
}

bool is_ranked_type(const QJsonObject& e) {
  const QString t = json::str(e, QStringLiteral("event_type"));
  return t == QStringLiteral("COMPETITIVE") || t == QStringLiteral("COMMUNITY");
}

struct Message {
  QString player_id;
  QJsonObject msg;
};

Message grant_message(const QString& pid, const QJsonObject& e, const QJsonArray& rewards) {
  const QJsonValue name = e.value(QStringLiteral("name"));
  return Message{pid, QJsonObject{{QStringLiteral("player_id"), pid},
                                  {QStringLiteral("type"), QStringLiteral("reward_granted")},
                                  {QStringLiteral("event"), json::str(e, QStringLiteral("id"))},
                                  {QStringLiteral("name"), name.isObject() ? name : QJsonValue(QJsonObject())},
                                  {QStringLiteral("rewards"), rewards}}};
}

void store_state(QJsonObject& p, const QString& id, const QJsonObject& st) {
  QJsonObject states = p.value(K_LIVEOPS).toObject();
  states.insert(id, st);
  p.insert(K_LIVEOPS, states);
}
}  // namespace

bool LiveOpsLifecycle::ended(const QJsonObject& e, double now) {
  const QString lifecycle = json::str(e, QStringLiteral("lifecycle"));
  return now >= json::real(e, QStringLiteral("end_at")) || lifecycle == QStringLiteral("ENDED") ||
         lifecycle == QStringLiteral("ARCHIVED");
}

bool LiveOpsLifecycle::needs_recovery(const QJsonObject& st) {
  const QJsonObject e = st.value(K_DEFINITION).toObject();
  if (e.isEmpty()) return false;
  const qint64 value = json::i64(st, QStringLiteral("value"));
  if (json::str(e, QStringLiteral("kind")) == QStringLiteral("PASS") && !is_campaign(e)) {
    const QJsonArray tiers = e.value(QStringLiteral("pass")).toObject().value(QStringLiteral("tiers")).toArray();
    const QJsonArray given = st.value(QStringLiteral("tiers")).toArray();
    const QJsonArray paid_given = st.value(QStringLiteral("paid_tiers")).toArray();
    const bool paid = json::boolean(st, QStringLiteral("paid"));
    for (qsizetype i = 0; i < tiers.size(); ++i) {
      const qint64 at = json::i64(tiers[i].toObject(), QStringLiteral("at"), i == tiers.size() - 1 ? 1 : 0);
      if (at > value) continue;
      if (!has_index(given, i) || (paid && !has_index(paid_given, i))) return true;
    }
    return false;
  }
  if (!is_campaign(e)) {
    const qint64 target = json::i64(e.value(QStringLiteral("condition")).toObject(), QStringLiteral("target"), 1);
    return !json::boolean(st, QStringLiteral("claimed")) && value >= target;
  }
  const QJsonObject missions = st.value(QStringLiteral("missions")).toObject();
  const QString last_day = json::str(st, QStringLiteral("last_day"));
  for (const QJsonValue& v : e.value(QStringLiteral("missions")).toArray()) {
    const QJsonObject m = v.toObject();
    const QJsonObject ms = missions.value(json::str(m, QStringLiteral("id"))).toObject();
    if (!ms.value(QStringLiteral("pending_rewards")).toArray().isEmpty()) return true;
    if (!json::boolean(m, QStringLiteral("active"), true)) continue;
    if (json::i64(ms, QStringLiteral("completions")) >= json::i64(m, QStringLiteral("limit"), 1)) continue;
    const QString completed_day = json::str(ms, QStringLiteral("completed_day"));
    if (json::str(m, QStringLiteral("repeat")) == QStringLiteral("DAILY") && !completed_day.isEmpty() &&
        completed_day == last_day)
      continue;
    if (LiveOpsConditions::done(m.value(QStringLiteral("condition")).toObject(),
                                ms.value(QStringLiteral("counters")).toObject()))
      return true;
  }
  if (json::str(e, QStringLiteral("event_type")) != QStringLiteral("COMMUNITY")) {
    const QJsonArray given = st.value(K_MILESTONES).toArray();
    for (const QJsonValue& v : e.value(K_MILESTONES).toArray()) {
      const QJsonObject ml = v.toObject();
      if (json::i64(ml, QStringLiteral("at")) <= value && !given.contains(ml.value(QStringLiteral("id")))) return true;
    }
  }
  return false;
}

void LiveOpsLifecycle::tick(ServerLiveOps& owner) {
  ServerStore& store = *owner.store();
  // 1. Never beside an open settlement or over a store that failed to load.
  if (store.settlement_open() || !store.load_error().isEmpty()) return;
  const double now = owner.now();

  // 2. Definitions: the copies in the states, then the live ones over them.
  QStringList order;
  QHash<QString, QJsonObject> defs;
  const auto add_def = [&](const QJsonObject& d) {
    const QString id = json::str(d, QStringLiteral("id"));
    if (id.isEmpty()) return;
    if (!defs.contains(id)) order.append(id);
    defs.insert(id, d);
  };
  QStringList recover;
  store.for_each([&](const QString& pid, const QJsonObject& p) {
    const QJsonObject states = p.value(K_LIVEOPS).toObject();
    bool due = false;
    for (auto it = states.begin(); it != states.end(); ++it) {
      const QJsonObject st = it.value().toObject();
      if (!defs.contains(it.key())) {
        const QJsonObject d = st.value(K_DEFINITION).toObject();
        if (!d.isEmpty()) add_def(d);
      }
      if (!due && needs_recovery(st)) due = true;
    }
    if (due) recover.append(pid);
  });
  if (owner.admin())
    for (const QJsonValue& v : owner.admin()->liveops()) add_def(v.toObject());

  // 3. Copies of everything the pass may change.
  QJsonObject next = store.competitive_state();
  QJsonObject results = next.value(K_RESULTS).toObject();
  const QHash<QString, qint64> counters = owner.serials();
  QHash<QString, QJsonObject> patches;
  std::vector<Message> messages;
  const LiveOpsCampaigns::Owner gate = owner.campaign_owner();

  // 4. Recovery, on a copy of each profile concerned.
  for (const QString& pid : recover) {
    const QJsonObject* stored = store.find(pid);
    if (!stored) continue;
    QJsonObject copy = *stored;
    const QStringList ids = copy.value(K_LIVEOPS).toObject().keys();
    for (const QString& id : ids) {
      QJsonObject st = copy.value(K_LIVEOPS).toObject().value(id).toObject();
      if (!needs_recovery(st)) continue;
      const QJsonObject e = st.value(K_DEFINITION).toObject();
      QJsonArray texts;
      if (is_campaign(e)) {
        const qint64 before = json::i64(st, QStringLiteral("value"));
        const QJsonObject facts{{QStringLiteral("match_id"), QString()},
                                {QStringLiteral("recovery"), true},
                                {QStringLiteral("day"), json::str(st, QStringLiteral("last_day"))},
                                {QStringLiteral("at"), json::real(st, QStringLiteral("last_at"), now)}};
        texts = LiveOpsCampaigns::advance(gate, copy, e, st, facts);
        store_state(copy, id, st);
        owner._pass_bonus(copy, e, json::i64(st, QStringLiteral("value")) - before, QJsonObject());
      } else {
        texts = owner._progress(copy, pid, e, st, 0, QJsonObject()).value(QStringLiteral("rewards")).toArray();
        store_state(copy, id, st);
      }
      if (!texts.isEmpty()) messages.push_back(grant_message(pid, e, texts));
    }
    if (json::compact(copy) != json::compact(*stored)) patches.insert(pid, copy);
  }

  // 5. The ranking view: the store's profiles with the patches over them.
  const LiveOpsCampaigns::ProfileWalk view = [&](const LiveOpsCampaigns::ProfileVisitor& fn) {
    store.for_each([&](const QString& pid, const QJsonObject& p) {
      const auto it = patches.constFind(pid);
      fn(pid, it == patches.cend() ? p : it.value());
    });
  };

  // 6. Closing. A competitive event that has not ended has nothing to do with its rows, and
  // an ended one with a frozen result uses those: only the others are ranked, in one walk.
  QHash<QString, QString> ties;
  for (const QString& id : order) {
    const QJsonObject e = defs.value(id);
    if (!is_ranked_type(e)) continue;
    const bool competitive = json::str(e, QStringLiteral("event_type")) == QStringLiteral("COMPETITIVE");
    const bool over = ended(e, now);
    if ((competitive && !over) || (over && results.value(id).isObject())) continue;
    ties.insert(id, json::str(e.value(QStringLiteral("competition")).toObject(), QStringLiteral("tie_break"),
                              LiveOpsCampaigns::EARLIEST));
  }
  const QHash<QString, QJsonArray> ranked = LiveOpsCampaigns::rankings(view, ties);
  bool frozen_now = false;
  for (const QString& id : order) {
    const QJsonObject e = defs.value(id);
    if (!is_ranked_type(e)) continue;
    const bool competitive = json::str(e, QStringLiteral("event_type")) == QStringLiteral("COMPETITIVE");
    const QJsonObject competition = e.value(QStringLiteral("competition")).toObject();
    QJsonArray rows = ranked.value(id);
    qint64 total = 0;
    for (const QJsonValue& r : rows) {
      const qint64 pts = json::i64(r.toObject(), QStringLiteral("points"));
      total = pts >= LiveOpsCampaigns::POINTS_BOUND - total ? LiveOpsCampaigns::POINTS_BOUND : total + pts;
    }
    const bool over = ended(e, now);
    if (over) {
      if (results.value(id).isObject()) {
        const QJsonObject frozen = results.value(id).toObject();
        rows = frozen.value(QStringLiteral("rows")).toArray();
        total = json::i64(frozen, QStringLiteral("total"));
      } else {
        results.insert(
            id,
            QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("total"), total}, {QStringLiteral("at"), now}});
        frozen_now = true;
      }
    }
    if (competitive && !over) continue;
    const qint64 min_participants = json::i64(competition, QStringLiteral("min_participants"), 1);
    const qint64 min_contribution =
        json::i64(e.value(QStringLiteral("community")).toObject(), QStringLiteral("min_contribution"), 1);
    for (const QJsonValue& rv : rows) {
      const QJsonObject row = rv.toObject();
      const QString pid = json::str(row, QStringLiteral("player_id"));
      const QJsonObject* stored = store.find(pid);
      if (!stored) continue;
      if (stored->value(K_LIVEOPS).toObject().value(id).toObject().value(K_CLOSED).toBool()) continue;
      QJsonObject working = patches.contains(pid) ? patches.value(pid) : *stored;
      QJsonObject st = working.value(K_LIVEOPS).toObject().value(id).toObject();
      if (st.value(K_CLOSED).toBool()) continue;
      const qint64 position = json::i64(row, QStringLiteral("position"));
      bool changed = false;
      QJsonArray texts;
      const auto give = [&](const QJsonObject& rw, const QString& source, const QJsonObject& ctx) {
        for (const QJsonValue& t : owner._give(working, pid, rw, source, ctx)) texts.append(t);
      };
      if (competitive) {
        if (rows.size() >= min_participants) {
          bool holding = false;
          bool paid = false;
          for (const QJsonValue& pv : competition.value(QStringLiteral("prizes")).toArray()) {
            const QJsonObject prize = pv.toObject();
            if (position < json::i64(prize, QStringLiteral("from")) ||
                position > json::i64(prize, QStringLiteral("to")))
              continue;
            holding = true;
            const QJsonObject rw = prize.value(QStringLiteral("reward")).toObject();
            if (!owner.reward_valid(rw, &working)) continue;
            paid = true;
            // One key per position: overlapping ranges pay it once, from the first.
            give(rw, QStringLiteral("competition:%1:%2").arg(id).arg(position),
                 QJsonObject{{QStringLiteral("event_id"), id}, {QStringLiteral("position"), position}});
          }
          if (!holding || paid) {
            st.insert(K_CLOSED, true);
            changed = true;
          }
        } else {
          st.insert(K_CLOSED, true);
          st.insert(QStringLiteral("close_reason"), QStringLiteral("minimum_participants"));
          changed = true;
        }
      } else {
        const qint64 points = json::i64(row, QStringLiteral("points"));
        QJsonArray given = st.value(K_MILESTONES).toArray();
        bool settled = true;
        for (const QJsonValue& mv : e.value(K_MILESTONES).toArray()) {
          const QJsonObject ml = mv.toObject();
          const QJsonValue mid = ml.value(QStringLiteral("id"));
          const bool reached = json::i64(ml, QStringLiteral("at")) <= total;
          if (points >= min_contribution && reached && !given.contains(mid) &&
              owner.reward_valid(ml.value(QStringLiteral("reward")).toObject(), &working)) {
            give(ml.value(QStringLiteral("reward")).toObject(),
                 QStringLiteral("community:%1:%2").arg(id, json::to_string(mid)),
                 QJsonObject{{QStringLiteral("event_id"), id}, {QStringLiteral("milestone_id"), mid}});
            given.append(mid);
            changed = true;
          }
          if (reached && !given.contains(mid) && points >= min_contribution) settled = false;
        }
        st.insert(K_MILESTONES, given);
        if (over && settled) {
          st.insert(K_CLOSED, true);
          changed = true;
        }
      }
      if (!changed) continue;
      st.insert(QStringLiteral("final_position"), position);
      st.insert(QStringLiteral("community_total"), total);
      store_state(working, id, st);
      patches.insert(pid, working);
      if (!texts.isEmpty()) messages.push_back(grant_message(pid, e, texts));
    }
  }

  // 7. and 8. One commit of everything, or nothing at all.
  if (patches.isEmpty() && !frozen_now) return;
  next.insert(K_RESULTS, results);
  QJsonObject patch_set;
  for (auto it = patches.cbegin(); it != patches.cend(); ++it) patch_set.insert(it.key(), it.value());
  const QJsonObject receipt{{QStringLiteral("id"), QStringLiteral("liveops-") + ServerStore::random_token(16)},
                            {QStringLiteral("kind"), QStringLiteral("liveops_close")},
                            {QStringLiteral("at"), now}};
  // The prizes' serials, to give back should the commit be lost: by the time a deferred loss is
  // heard, other grants may have numbered after them.
  const ServerLiveOps::Counted counted = owner.counted_since(counters);
  if (!store.commit_competitive(patch_set, next, receipt)) {
    // The profiles were never touched: the next pass starts over.
    owner.give_back_counts(counted);
    return;
  }
  // 9. The players hear of it once the commit is durable.
  const QStringList patched = patches.keys();
  store.after_commit([&owner, messages, patched, counted](bool durable) {
    if (!durable) {
      owner.give_back_counts(counted);
      return;
    }
    Hub* hub = owner.server();
    if (!hub) return;
    ServerStore& s = *owner.store();
    for (Message m : messages) {
      const QJsonObject* p = s.find(m.player_id);
      m.msg.insert(QStringLiteral("pending"), p && ServerLiveOps::claims_enabled(*p));
      hub->send_to(m.player_id, m.msg);
    }
    for (const QString& pid : patched) {
      if (!hub->connection_of(pid)) continue;
      if (QJsonObject* p = s.edit(pid)) hub->send_to(pid, owner.inventory_msg(*p));
      hub->_send_profile(pid);
    }
  });
}

}  // namespace zbk::server

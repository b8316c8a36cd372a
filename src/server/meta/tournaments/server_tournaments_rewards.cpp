// Podium rewards: a trophy, XP and an optional item for the champion and the
// runner-up, each paid in one journalled commit whose receipt makes a second
// payment impossible, across failed commits and restarts alike.
#include <algorithm>

#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/tournaments/server_tournaments.h"
#include "server/meta/tournaments/tournament_keys.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {

struct Place {
  QString key;  // podium field
  QString trophy;
  QString xp_key;
  qint64 xp_default;
  QString item_key;
  QString word;
  QString label_pt;
  QString label_en;
};

const Place PLACES[] = {
    {QStringLiteral("champion"), QStringLiteral("gold"), QStringLiteral("tournament_xp_champion"), 500,
     QStringLiteral("tournament_champion_item"), QStringLiteral("ouro"), QStringLiteral("Campeão"),
     QStringLiteral("Champion")},
    {QStringLiteral("runner_up"), QStringLiteral("silver"), QStringLiteral("tournament_xp_runner_up"), 250,
     QStringLiteral("tournament_runner_up_item"), QStringLiteral("prata"), QStringLiteral("Vice-campeão"),
     QStringLiteral("Runner-up")},
};

const QString K_REWARDS = QStringLiteral("tournament_rewards");
const QString K_TROPHIES = QStringLiteral("tournament_trophies");

}  // namespace

bool ServerTournaments::_rewards_pending(const TournamentRecord& t) const {
  for (const Place& place : PLACES) {
    const QString pid = json::str(t.podium, place.key);
    if (!pid.isEmpty() && !t.rewards_done.contains(pid)) return true;
  }
  return false;
}

bool ServerTournaments::_pay_rewards(TournamentRecord& t) {
  ServerStore& store = _hub->store();
  bool changed = false;
  for (const Place& place : PLACES) {
    // Step 1. Nobody there, paid already, or an account that is gone (which counts as done).
    const QString pid = json::str(t.podium, place.key);
    if (pid.isEmpty() || t.rewards_done.contains(pid)) continue;
    const QJsonObject* stored = store.find(pid);
    if (!stored) {
      t.rewards_done.insert(pid, QStringLiteral("skipped"));
      changed = true;
      continue;
    }
    // Step 2. A receipt in the store, or the profile's own record, means it was paid before a restart.
    const QString receipt = QStringLiteral("tournament_reward:") + t.id + QLatin1Char(':') + pid;
    if (!store.competitive_receipt(receipt).isEmpty() || json::obj(*stored, K_REWARDS).contains(t.id)) {
      t.rewards_done.insert(pid, receipt);
      changed = true;
      continue;
    }
    // Step 3. A copy with its competitive parts; an inbox-capable client gets XP and item held.
    QJsonObject p = *stored;
    const CompetitiveSystem* cs = _hub->competitive();
    if (cs) cs->ensure(p);
    const bool held = _w.liveops && ServerLiveOps::claims_enabled(p);
    const qint64 xp = std::max<qint64>(0, _whole(place.xp_key, place.xp_default));
    // Step 4. XP at once when not held.
    if (!held && xp > 0) {
      const qint64 cap = cs ? cs->rules().whole(QStringLiteral("max_xp"), 100000000000000LL) : 100000000000000LL;
      QJsonObject progression = json::obj(p, QStringLiteral("progression"));
      const qint64 total = json::i64(progression, QStringLiteral("total_xp"));
      progression.insert(QStringLiteral("total_xp"), std::min(cap, total + std::min(xp, cap)));
      p.insert(QStringLiteral("progression"), progression);
    }
    // Step 5. The trophy is always at once.
    QJsonObject trophies = json::obj(p, K_TROPHIES);
    for (const QString& k : {QStringLiteral("gold"), QStringLiteral("silver")})
      if (!trophies.contains(k)) trophies.insert(k, 0);
    trophies.insert(place.trophy, static_cast<qint64>(json::i64(trophies, place.trophy) + 1));
    p.insert(K_TROPHIES, trophies);
    QJsonObject entry{{QStringLiteral("place"), place.key}, {QStringLiteral("at"), _now()}, {QStringLiteral("xp"), xp}};
    // Step 6. The texts, and the item when the catalogue knows it.
    QJsonArray texts{QStringLiteral("troféu de ") + place.word, QStringLiteral("%1 XP").arg(xp)};
    const QString item = _hub->config().text(place.item_key, QString());
    const bool known_item = !item.isEmpty() && _w.liveops && !_w.liveops->catalog_item(item).isEmpty();
    if (known_item) {
      if (!held) _w.liveops->_grant(p, item, receipt);
      texts.append(item);
      entry.insert(QStringLiteral("item"), item);
    }
    QJsonObject rewards = json::obj(p, K_REWARDS);
    rewards.insert(t.id, entry);
    p.insert(K_REWARDS, rewards);
    // Step 7. Held: XP and item wait in the claim inbox.
    if (held) {
      QJsonObject rw{{QStringLiteral("coins"), 0}, {QStringLiteral("gems"), 0}, {QStringLiteral("xp"), xp}};
      rw.insert(QStringLiteral("item_ids"), known_item ? QJsonArray{item} : QJsonArray());
      const QJsonObject name{{QStringLiteral("pt"), t.name}, {QStringLiteral("en"), t.name}};
      _w.liveops->hold(p, pid, rw, receipt,
                       QJsonObject{{QStringLiteral("tournament_id"), t.id}, {QStringLiteral("place"), place.key}},
                       QJsonObject{{QStringLiteral("group"), QStringLiteral("tournament:") + t.id},
                                   {QStringLiteral("kind"), QStringLiteral("TOURNAMENT")},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("label"), QJsonObject{{QStringLiteral("pt"), place.label_pt},
                                                                         {QStringLiteral("en"), place.label_en}}}});
    }
    // Step 8. One journalled commit; a refusal leaves the player unpaid for the next beat.
    QJsonObject state = store.competitive_state();
    if (!store.commit_competitive(
            QJsonObject{{pid, p}}, state,
            QJsonObject{{QStringLiteral("id"), receipt}, {field::KIND, QStringLiteral("tournament_reward")}})) {
      _audit(t, QStringLiteral("reward_failed"), QJsonObject{{field::PLAYER_ID, pid}});
      continue;
    }
    // Step 9. Done; the player hears of it once the commit is on disk.
    t.rewards_done.insert(pid, receipt);
    changed = true;
    _audit(t, QStringLiteral("reward"),
           QJsonObject{{field::PLAYER_ID, pid},
                       {QStringLiteral("place"), place.key},
                       {tkey::RECEIPT, receipt},
                       {QStringLiteral("rewards"), texts}});
    const QJsonObject granted = msg::make(
        msg::REWARD_GRANTED,
        QJsonObject{{QStringLiteral("event"), QStringLiteral("tournament:") + t.id},
                    {field::NAME, QJsonObject{{QStringLiteral("pt"), t.name}, {QStringLiteral("en"), t.name}}},
                    {QStringLiteral("rewards"), texts},
                    {QStringLiteral("pending"), held}});
    store.after_commit([this, tid = t.id, pid, granted](bool durable) {
      TournamentRecord* rec = find(tid);
      if (!durable) {
        // The store undid the profile: the place is unpaid again and the beat retries it.
        if (rec) {
          rec->rewards_done.remove(pid);
          _audit(*rec, QStringLiteral("reward_failed"), QJsonObject{{field::PLAYER_ID, pid}});
          _save(*rec);
        }
        return;
      }
      _hub->send_to(pid, granted);
      _hub->_send_profile(pid);
      if (_w.push_inventory) _w.push_inventory(pid);
    });
  }
  return changed;
}

}  // namespace zbk::server

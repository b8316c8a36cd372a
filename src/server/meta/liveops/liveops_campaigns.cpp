/*
 * Advances a player's state in a campaign event after a match and builds the ranking of each event
 * from the stored states. advance takes the event definition, the state and the match facts, then
 * updates points, missions and milestones in that order, because missions can add points and
 * milestones are measured against the total. It writes value and points_at into the state, and
 * rankings later reads both from the profiles. Rewards are paid through the owner, and mission
 * rewards that are not valid yet wait in the state for a later call.
 */
#include "server/meta/liveops/liveops_campaigns.h"

#include <algorithm>
#include <vector>

#include "core/json_util.h"
#include "server/meta/liveops/liveops_conditions.h"

namespace zbk::server {

namespace {
const QString K_MISSIONS = QStringLiteral("missions");
const QString K_MILESTONES = QStringLiteral("milestones");
const QString K_COUNTERS = QStringLiteral("counters");
const QString K_PENDING = QStringLiteral("pending_rewards");
const QString K_COMPLETIONS = QStringLiteral("completions");

// Adds without passing POINTS_BOUND. Comparing b with the room left avoids computing a sum that
// could overflow: with 3 left below the bound, adding 5 gives the bound. Zero or negative amounts
// leave a unchanged, so points never fall here.
qint64 bounded_add(qint64 a, qint64 b) {
  if (b <= 0) return a;
  return b >= LiveOpsCampaigns::POINTS_BOUND - a ? LiveOpsCampaigns::POINTS_BOUND : a + b;
}

// Points one match is worth for a source. Unknown sources give 0, and so does MISSION_POINTS,
// whose points come from completed missions instead. A loss in EARN_COINS counts as 0.
qint64 source_points(const QString& source, const QJsonObject& facts) {
  if (source == QStringLiteral("CAPTURES")) return json::i64(facts, QStringLiteral("captures"));
  if (source == QStringLiteral("WIN_MATCHES")) return json::i64(facts, QStringLiteral("rank")) == 1 ? 1 : 0;
  if (source == QStringLiteral("PLAY_MATCHES")) return 1;
  if (source == QStringLiteral("EARN_COINS")) return std::max<qint64>(0, json::i64(facts, QStringLiteral("profit")));
  return 0;
}
}  // namespace

QString LiveOpsCampaigns::score_source(const QJsonObject& e) {
  return json::str(e, QStringLiteral("score_source"), QStringLiteral("MISSION_POINTS"));
}

// One of these flags is enough to keep a profile out of the rankings; it doesn't stop advance from
// updating that profile's state.
bool LiveOpsCampaigns::ranked_profile(const QJsonObject& p) {
  return !json::boolean(p, QStringLiteral("banned")) && !json::boolean(p, QStringLiteral("test_account")) &&
         !json::boolean(p, QStringLiteral("ai_bot"));
}

// Changes st and, through the owner, p; returns the texts of the rewards given. In recovery mode
// no match is counted and no condition moves, but waiting rewards, conditions already met and
// milestones are still settled.
QJsonArray LiveOpsCampaigns::advance(const Owner& owner, QJsonObject& p, const QJsonObject& e, QJsonObject& st,
                                     const QJsonObject& facts) {
  QJsonArray texts;
  const QString eid = json::str(e, QStringLiteral("id"));
  const QString pid = json::str(p, QStringLiteral("player_id"));
  const bool recovery = json::boolean(facts, QStringLiteral("recovery"));
  const QString match_id = json::str(facts, QStringLiteral("match_id"));
  const QString today = json::str(facts, QStringLiteral("day"));
  const double at = json::real(facts, QStringLiteral("at"));
  const auto give = [&](const QJsonObject& rw, const QString& source, const QJsonObject& context) {
    for (const QJsonValue& t : owner.give(p, pid, rw, source, context)) texts.append(t);
  };

  // 1. The match, counted once.
  st.insert(QStringLiteral("schema_version"), 2);
  if (!recovery) {
    QJsonArray matches = st.value(QStringLiteral("matches")).toArray();
    // A match already in the list ends the call before points or missions change, so reporting it
    // twice can't count twice.
    if (matches.contains(match_id)) return texts;
    matches.append(match_id);
    st.insert(QStringLiteral("matches"), matches);
    st.insert(QStringLiteral("definition"), e);
    if (!st.contains(QStringLiteral("first_at"))) st.insert(QStringLiteral("first_at"), at);
    st.insert(QStringLiteral("last_at"), at);
    st.insert(QStringLiteral("last_day"), today);
    QJsonObject days = st.value(QStringLiteral("days")).toObject();
    days.insert(today, qint64{json::i64(days, today) + 1});
    st.insert(QStringLiteral("days"), days);
  }

  // 2. Points from the score source.
  const QString source = score_source(e);
  // A negative stored value is raised to 0, which also keeps the subtraction in bounded_add in
  // range.
  qint64 points = std::max<qint64>(0, json::i64(st, QStringLiteral("value")));
  // An abandoned match or one below the event's minimum stake earns no source points, though it
  // has been counted above and still reaches the mission conditions.
  if (source != QStringLiteral("MISSION_POINTS") && !recovery && !json::boolean(facts, QStringLiteral("abandoned")) &&
      json::i64(facts, QStringLiteral("stake")) >= json::i64(e, QStringLiteral("score_min_stake")))
    points = bounded_add(points, source_points(source, facts));

  // 3. Completions as they stood before this step.
  QJsonObject missions = st.value(K_MISSIONS).toObject();
  // Completion counts by mission id, handed to the conditions as a fact. It covers every mission
  // in the state, including ones the definition no longer lists.
  QJsonObject completed;
  for (auto it = missions.begin(); it != missions.end(); ++it)
    completed.insert(it.key(), qint64{json::i64(it.value().toObject(), K_COMPLETIONS)});

  // 4. Missions in definition order.
  bool all_done = true;
  for (const QJsonValue& mv : e.value(K_MISSIONS).toArray()) {
    const QJsonObject m = mv.toObject();
    if (!json::boolean(m, QStringLiteral("active"), true)) continue;
    const QString mid = json::str(m, QStringLiteral("id"));
    const QString prefix = QStringLiteral("mission:%1:%2:").arg(eid, mid);
    QJsonObject ms = missions.value(mid).toObject();
    if (!ms.contains(K_COMPLETIONS)) ms.insert(K_COMPLETIONS, 0);
    // Rewards that were not valid when earned.
    QJsonArray waiting;
    // Waiting rewards are retried before the limit check, so a mission that has reached its limit
    // can still pay. The stored completion number rebuilds the same source key as at the time of
    // earning, such as "mission:ev:m1:2".
    for (const QJsonValue& jv : ms.value(K_PENDING).toArray()) {
      const QJsonObject job = jv.toObject();
      const QJsonObject rw = job.value(QStringLiteral("reward")).toObject();
      if (!owner.valid(rw, p)) {
        waiting.append(job);
        continue;
      }
      give(rw, prefix + QString::number(json::i64(job, QStringLiteral("completion"))),
           job.value(QStringLiteral("context")).toObject());
    }
    ms.insert(K_PENDING, waiting);
    const qint64 limit = json::i64(m, QStringLiteral("limit"), 1);
    const QString repeat = json::str(m, QStringLiteral("repeat"), QStringLiteral("ONCE"));
    const bool daily = repeat == QStringLiteral("DAILY");
    // ms is a copy, so each way out of this loop body must call keep or the changes, including the
    // shortened waiting list, are lost.
    const auto keep = [&] { missions.insert(mid, ms); };
    if (json::i64(ms, K_COMPLETIONS) >= limit) {
      keep();
      continue;
    }
    const QString completed_day = json::str(ms, QStringLiteral("completed_day"));
    // A daily mission completes at most once per day. It is below its limit here, so the event
    // can't be over yet.
    if (daily && !completed_day.isEmpty() && completed_day == today) {
      all_done = false;
      keep();
      continue;
    }
    // On a new day unfinished progress is thrown away: 2 of 3 captures yesterday start again from
    // 0 today.
    if (daily && json::str(ms, QStringLiteral("day")) != today) {
      ms.insert(K_COUNTERS, QJsonObject());
      ms.insert(QStringLiteral("day"), today);
    }
    const QJsonObject condition = m.value(QStringLiteral("condition")).toObject();
    QJsonObject counters = ms.value(K_COUNTERS).toObject();
    if (!recovery) {
      QJsonObject f = facts;
      // Points include what earlier missions in this same loop have added, so the order of the
      // definition matters.
      f.insert(QStringLiteral("points"), points);
      f.insert(QStringLiteral("completed"), completed);
      LiveOpsConditions::advance(condition, counters, f);
    }
    // At most one completion per mission and call, however far the counters went past the goal.
    if (LiveOpsConditions::done(condition, counters)) {
      const qint64 n = json::i64(ms, K_COMPLETIONS) + 1;
      ms.insert(K_COMPLETIONS, n);
      ms.insert(QStringLiteral("completed_day"), today);
      // A "ONCE" mission keeps its counters: a condition that stays done completes again.
      if (repeat != QStringLiteral("ONCE")) counters = QJsonObject();
      if (source == QStringLiteral("MISSION_POINTS"))
        points = bounded_add(points, json::i64(m, QStringLiteral("points")));
      // Missions later in the list see this completion at once; earlier ones see it on the next
      // call.
      completed.insert(mid, n);
      const QJsonObject rw = m.value(QStringLiteral("reward")).toObject();
      const QJsonObject context{{QStringLiteral("event_id"), eid},
                                {QStringLiteral("match_id"), match_id},
                                {QStringLiteral("mission_id"), mid}};
      // The completion and its points count either way; only the reward is put off when it isn't
      // valid now.
      if (owner.valid(rw, p)) {
        give(rw, prefix + QString::number(n), context);
      } else {
        QJsonArray jobs = ms.value(K_PENDING).toArray();
        jobs.append(QJsonObject{
            {QStringLiteral("completion"), n}, {QStringLiteral("reward"), rw}, {QStringLiteral("context"), context}});
        ms.insert(K_PENDING, jobs);
      }
    }
    ms.insert(K_COUNTERS, counters);
    if (json::i64(ms, K_COMPLETIONS) < limit) all_done = false;
    keep();
  }
  st.insert(K_MISSIONS, missions);

  // 5. Points and the time they were reached.
  st.insert(QStringLiteral("value"), points);
  // The time moves only when points rise, so going from 40 to 40 keeps the old time and 40 to 55
  // takes the new one. The earliest tie rule in rankings depends on this.
  if (points > json::i64(st, QStringLiteral("previous_points")) || !st.contains(QStringLiteral("points_at")))
    st.insert(QStringLiteral("points_at"), at);
  st.insert(QStringLiteral("previous_points"), points);

  // 6. Milestones on the player's own points; a community's follow the common total.
  QJsonArray given = st.value(K_MILESTONES).toArray();
  const bool community = json::str(e, QStringLiteral("event_type")) == QStringLiteral("COMMUNITY");
  bool all_given = true;
  for (const QJsonValue& v : e.value(K_MILESTONES).toArray()) {
    const QJsonObject ml = v.toObject();
    const QJsonValue mlid = ml.value(QStringLiteral("id"));
    // A milestone that is reached but whose reward isn't valid stays out of the given list, so the
    // next call tries it again without a waiting entry.
    if (!community && !given.contains(mlid) && json::i64(ml, QStringLiteral("at")) <= points &&
        owner.valid(ml.value(QStringLiteral("reward")).toObject(), p)) {
      give(ml.value(QStringLiteral("reward")).toObject(),
           QStringLiteral("milestone:%1:%2").arg(eid, json::to_string(mlid)),
           QJsonObject{{QStringLiteral("event_id"), eid},
                       {QStringLiteral("milestone_id"), mlid},
                       {QStringLiteral("match_id"), match_id}});
      given.append(mlid);
    }
    // Nothing is given here for a community event, so a milestone missing from its state's list
    // keeps claimed false.
    if (!given.contains(mlid)) all_given = false;
  }
  st.insert(K_MILESTONES, given);

  // 7. Over once every mission reached its limit and every milestone was given.
  st.insert(QStringLiteral("claimed"), all_done && all_given);
  return texts;
}

// An id without ranked players gives an empty array, since rankings fills in an entry for each
// requested id.
QJsonArray LiveOpsCampaigns::ranking(const ProfileWalk& profiles, const QString& id, const QString& tie) {
  return rankings(profiles, QHash<QString, QString>{{id, tie}}).value(id);
}

// ties maps each wanted event id to its tie rule and also limits the work to those events.
QHash<QString, QJsonArray> LiveOpsCampaigns::rankings(const ProfileWalk& profiles,
                                                      const QHash<QString, QString>& ties) {
  struct Row {
    QString player_id;
    QString nickname;
    qint64 points;
    double at;
  };
  QHash<QString, std::vector<Row>> rows;
  // One pass: a profile takes part in few events, so its states are looked at, not every event.
  profiles([&](const QString& pid, const QJsonObject& p) {
    const QJsonValue states = p.value(QStringLiteral("liveops"));
    if (!states.isObject()) return;
    const QJsonObject all = states.toObject();
    bool checked = false;
    bool ranked = false;
    for (auto it = all.begin(); it != all.end(); ++it) {
      if (!ties.contains(it.key()) || !it.value().isObject()) continue;
      const QJsonObject st = it.value().toObject();
      const qint64 points = json::i64(st, QStringLiteral("value"));
      if (points <= 0) continue;
      // The flags are read at most once per profile, and only when it has points in a wanted
      // event.
      if (!checked) {
        ranked = ranked_profile(p);
        checked = true;
      }
      // Leaves the callback for this profile only; the walk goes on with the next one.
      if (!ranked) return;
      rows[it.key()].push_back(
          Row{pid, json::str(p, QStringLiteral("nickname")), points, json::real(st, QStringLiteral("points_at"))});
    }
  });
  QHash<QString, QJsonArray> out;
  for (auto t = ties.cbegin(); t != ties.cend(); ++t) {
    std::vector<Row>& list = rows[t.key()];
    const bool earliest = t.value() == EARLIEST;
    // Higher points come first, then the earlier time if the event asks for it. The player id
    // settles what is left, so the order doesn't depend on how the profiles were walked.
    std::sort(list.begin(), list.end(), [earliest](const Row& a, const Row& b) {
      if (a.points != b.points) return a.points > b.points;
      if (earliest && a.at != b.at) return a.at < b.at;
      return a.player_id < b.player_id;
    });
    QJsonArray arr;
    qint64 position = 0;
    // Positions run 1, 2, 3 without sharing, even for players with equal points.
    for (const Row& r : list)
      arr.append(QJsonObject{{QStringLiteral("player_id"), r.player_id},
                             {QStringLiteral("nickname"), r.nickname},
                             {QStringLiteral("points"), r.points},
                             {QStringLiteral("at"), r.at},
                             {QStringLiteral("position"), ++position}});
    out.insert(t.key(), arr);
  }
  return out;
}

}  // namespace zbk::server

/*
 * Recovers rewards that event states still hold and pays out ranked events, in a pass that can be
 * spread over many short steps. A pass refreshes the index, plans, recovers profiles, then takes
 * the planned events one by one: an ended event has its ranking frozen and is paid by the frozen
 * rows, a running community drive is paid from the live ranking. Changed profiles gather as
 * patches, and each payment builds on an earlier patch of the same player. _flush commits patches
 * and frozen results together and lets the players know afterwards. The place in the pass lives in
 * members, so step can return between any two units of work.
 */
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
#include "server/meta/liveops/liveops_index.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
const QString K_LIVEOPS = QStringLiteral("liveops");
const QString K_DEFINITION = QStringLiteral("definition");
const QString K_MILESTONES = QStringLiteral("milestones");
const QString K_RESULTS = QStringLiteral("liveops_results");
const QString K_CLOSED = QStringLiteral("closed");

// JSON numbers are doubles, so the index is compared as one; an entry that is not a number never
// matches.
bool has_index(const QJsonArray& a, qsizetype i) {
  const double n = static_cast<double>(i);
  for (const QJsonValue& v : a)
    if (v.isDouble() && v.toDouble() == n) return true;
  return false;
}

// An event without a type counts as simple.
bool is_campaign(const QJsonObject& e) {
  const QString t = json::str(e, QStringLiteral("event_type"));
  return !t.isEmpty() && t != QStringLiteral("SIMPLE");
}

bool is_ranked_type(const QJsonObject& e) {
  const QString t = json::str(e, QStringLiteral("event_type"));
  return t == QStringLiteral("COMPETITIVE") || t == QStringLiteral("COMMUNITY");
}

using Message = ClosingPass::Message;

Message grant_message(const QString& pid, const QJsonObject& e, const QJsonArray& rewards) {
  const QJsonValue name = e.value(QStringLiteral("name"));
  return Message{pid, QJsonObject{{QStringLiteral("player_id"), pid},
                                  {QStringLiteral("type"), QStringLiteral("reward_granted")},
                                  {QStringLiteral("event"), json::str(e, QStringLiteral("id"))},
                                  {QStringLiteral("name"), name.isObject() ? name : QJsonValue(QJsonObject())},
                                  {QStringLiteral("rewards"), rewards}}};
}

// Qt's JSON values are copies, so the changed inner object has to be inserted again at each level.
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

// Must depend on the state alone, including the definition copy inside it: LiveOpsIndex keeps the
// verdict for as long as the state's JSON stays equal. A clock or another part of the profile read
// here would leave that verdict stale.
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
      // A tier without a threshold reads as 0, except the last, which reads as 1, so the last is
      // not reached with no points.
      const qint64 at = json::i64(tiers[i].toObject(), QStringLiteral("at"), i == tiers.size() - 1 ? 1 : 0);
      if (at > value) continue;
      // With value 50 and tiers at 10, 40 and 100, given [0, 1] settles the free track. If the
      // state is paid and paid_tiers is [0], tier 1 is still owed there.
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
    // Asked before the active flag and the limit, so a held reward counts even when the mission is
    // switched off or used up.
    if (!ms.value(QStringLiteral("pending_rewards")).toArray().isEmpty()) return true;
    if (!json::boolean(m, QStringLiteral("active"), true)) continue;
    if (json::i64(ms, QStringLiteral("completions")) >= json::i64(m, QStringLiteral("limit"), 1)) continue;
    const QString completed_day = json::str(ms, QStringLiteral("completed_day"));
    // Compared with the state's own last_day, not with today's date, so a daily mission does not
    // become due just because time passes.
    if (json::str(m, QStringLiteral("repeat")) == QStringLiteral("DAILY") && !completed_day.isEmpty() &&
        completed_day == last_day)
      continue;
    if (LiveOpsConditions::done(m.value(QStringLiteral("condition")).toObject(),
                                ms.value(QStringLiteral("counters")).toObject()))
      return true;
  }
  // Community milestones are measured by the total of all players, which one state cannot tell;
  // ClosingPass::_pay handles them.
  if (json::str(e, QStringLiteral("event_type")) != QStringLiteral("COMMUNITY")) {
    const QJsonArray given = st.value(K_MILESTONES).toArray();
    for (const QJsonValue& v : e.value(K_MILESTONES).toArray()) {
      const QJsonObject ml = v.toObject();
      if (json::i64(ml, QStringLiteral("at")) <= value && !given.contains(ml.value(QStringLiteral("id")))) return true;
    }
  }
  return false;
}

// Runs a whole pass at once. Without a clock _more neither stops for time nor at MAX_PATCHES, so
// everything goes into one commit. A pass already under way is carried on from its place.
void LiveOpsLifecycle::tick(ServerLiveOps& owner) {
  ServerStore& store = *owner.store();
  if (store.settlement_open() || !store.load_error().isEmpty()) return;
  ClosingPass& pass = owner.closing();
  pass.start();
  while (!pass.step({})) {
    // Without a clock, step returns false just when one of these two conditions blocks it; looping
    // on would never end.
    if (store.settlement_open() || !store.load_error().isEmpty()) return;
  }
}

ClosingPass::ClosingPass(ServerLiveOps& owner) : _owner(owner), _index(owner.store()) {
  _patches.reserve(MAX_PATCHES);
}

ClosingPass::~ClosingPass() = default;

void ClosingPass::start() {
  // A pass in progress keeps its phase and its place.
  if (_phase == Phase::IDLE) _phase = Phase::REFRESH;
}

// Used for the normal end as well as after a refused commit. The index is kept, so the next pass
// takes in changed profiles instead of building anew.
void ClosingPass::_abort() {
  _phase = Phase::IDLE;
  _recover.clear();
  _events.clear();
  _rows_json = QJsonArray();
  _patches.clear();
  _messages.clear();
  _freeze = QJsonObject();
}

bool ClosingPass::_more(const std::function<bool()>& out_of_time) {
  if (!out_of_time) return true;
  // Asked ahead of the free units, so a timed step ends at the patch limit even with time left,
  // which bounds the size of a commit.
  if (_patches.size() >= MAX_PATCHES) return false;
  // A few units of work come before the clock is asked: a small pass ends in one step.
  return ++_units <= MIN_UNITS || !out_of_time();
}

const QJsonObject* ClosingPass::_patched(const QString& pid) const {
  // A step holds a few dozen: a walk costs less than keeping a hash.
  for (const Patch& p : _patches)
    if (p.player_id == pid) return &p.profile;
  return nullptr;
}

// The later profile replaces the earlier one whole, so callers must start from _patched when it
// finds something, or the first change is lost.
void ClosingPass::_patch(const QString& pid, const QJsonObject& profile) {
  for (Patch& p : _patches)
    if (p.player_id == pid) {
      p.profile = profile;
      return;
    }
  _patches.push_back(Patch{pid, profile});
}

bool ClosingPass::step(const std::function<bool()>& out_of_time) {
  ServerStore& store = *_owner.store();
  // Never beside an open settlement or over a store that failed to load.
  if (_phase == Phase::IDLE) return true;
  // False without losing the place: the same phase goes on once the block is gone.
  if (store.settlement_open() || !store.load_error().isEmpty()) return false;
  _units = 0;
  const auto more = [&] { return _more(out_of_time); };
  // Out of time: what this step changed is committed; true only when that ended the pass.
  const auto pause = [&] {
    _flush();
    return _phase == Phase::IDLE;
  };
  if (_phase == Phase::REFRESH) {
    // Nothing is patched in this phase, so there is nothing to flush on the way out.
    if (!_index.refresh([&] { return !more(); })) return false;
    // The plan reads the index's due list and definition copies, so it has to follow a finished
    // refresh.
    _plan();
    _phase = Phase::RECOVER;
    if (!more()) return false;
  }
  if (_phase == Phase::RECOVER) {
    while (_at < _recover.size()) {
      // The place moves on before the work, so a pause after it resumes with the next profile.
      // After the last one no pause is asked for, and the events follow in the same step.
      _recover_one(_recover[_at++]);
      if (_at < _recover.size() && !more()) return pause();
    }
    _recover.clear();
    _phase = Phase::EVENT;
    _event = 0;
  }
  while (_event < _events.size()) {
    Planned& ev = _events[_event];
    if (_phase == Phase::EVENT) {
      // Chooses the phase for this event, or moves _event on and stays in EVENT. In that case both
      // blocks below are passed over and the loop takes the next event.
      _begin_event(ev);
      if (!more()) return pause();
    }
    if (_phase == Phase::FREEZE) {
      // Each row starts as a copy of one with every key in place, so that filling it in asks the
      // heap for a few blocks of the right size rather than growing it key by key.
      static const QJsonObject shape{{QStringLiteral("player_id"), QString()},
                                     {QStringLiteral("nickname"), QString()},
                                     {QStringLiteral("points"), 0},
                                     {QStringLiteral("at"), 0.0},
                                     {QStringLiteral("position"), 0}};
      LiveOpsIndex::Row r;
      // _at, _last and the rows gathered so far outlive the step, so a long ranking can be frozen
      // over several of them.
      while (_next(ev, &r)) {
        ++_at;
        QJsonObject row = shape;
        row.insert(QStringLiteral("player_id"), r.player_id);
        row.insert(QStringLiteral("nickname"), r.nickname);
        row.insert(QStringLiteral("points"), r.points);
        row.insert(QStringLiteral("at"), r.at);
        // _at has already been raised, so the first row gets position 1.
        row.insert(QStringLiteral("position"), _at);
        _rows_json.append(row);
        // The clock is asked at rows 4, 8, 12 and so on, not at each one.
        if (_at % 4 == 0 && !more()) return pause();
      }
      // Held in _freeze until the next flush writes it into the competitive state.
      _freeze.insert(ev.id, QJsonObject{{QStringLiteral("rows"), _rows_json},
                                        {QStringLiteral("total"), _total},
                                        {QStringLiteral("at"), _now}});
      // The result is committed with the first payouts by it, before any later ones: a restart
      // pays the rest by the frozen rows.
      _phase = Phase::PAY;
      // Payment starts again from the first row, now reading _rows_json.
      _at = 0;
    }
    if (_phase == Phase::PAY) {
      if (ev.from_json) {
        while (_at < _rows_json.size()) {
          const QJsonObject row = _rows_json[_at++].toObject();
          _pay(ev, json::str(row, QStringLiteral("player_id")), json::i64(row, QStringLiteral("position")),
               json::i64(row, QStringLiteral("points")));
          if (_at < _rows_json.size() && !more()) return pause();
        }
      } else {
        LiveOpsIndex::Row r;
        while (_next(ev, &r)) {
          _pay(ev, r.player_id, ++_at, r.points);
          // A pause after the last row is harmless: the next step finds no further row and closes
          // the event.
          if (!more()) return pause();
        }
      }
      _rows_json = QJsonArray();
      ++_event;
      _phase = Phase::EVENT;
    }
  }
  _flush();
  // Back to IDLE, whether the flush succeeded or has already aborted the pass.
  _abort();
  return true;
}

void ClosingPass::_plan() {
  ServerStore& store = *_owner.store();
  // Read once, so all events of the pass are judged against the same moment, however many steps it
  // takes.
  _now = _owner.now();
  // Definitions: the copies in the states, then the live ones over them.
  QStringList order;
  QHash<QString, QJsonObject> defs;
  _index.copies(&order, &defs);
  if (_owner.admin())
    for (const QJsonValue& v : _owner.admin()->liveops()) {
      const QJsonObject d = v.toObject();
      const QString id = json::str(d, QStringLiteral("id"));
      if (id.isEmpty()) continue;
      if (!defs.contains(id)) order.append(id);
      // The live definition replaces a copy but keeps the copy's place in the order.
      defs.insert(id, d);
    }
  _recover = _index.due();
  _at = 0;
  // The starting mark for serials: _flush counts what was numbered since then, so it has to be
  // taken before the first grant.
  _counters = _owner.serials();
  // A competitive event that has not ended has nothing to do with its rows, and an ended one
  // with a frozen result pays by those.
  const QJsonObject results = store.competitive_state().value(K_RESULTS).toObject();
  _events.clear();
  for (const QString& id : order) {
    const QJsonObject e = defs.value(id);
    if (!is_ranked_type(e)) continue;
    Planned p;
    p.id = id;
    p.e = e;
    p.competitive = json::str(e, QStringLiteral("event_type")) == QStringLiteral("COMPETITIVE");
    p.over = LiveOpsLifecycle::ended(e, _now);
    // A running community drive stays in the plan, because its milestones are paid while it runs.
    if (p.competitive && !p.over) continue;
    p.from_json = p.over;
    p.tie = json::str(e.value(QStringLiteral("competition")).toObject(), QStringLiteral("tie_break"),
                      LiveOpsCampaigns::EARLIEST);
    _events.push_back(std::move(p));
  }
}

void ClosingPass::_recover_one(const QString& pid) {
  ServerStore& store = *_owner.store();
  const QJsonObject* stored = store.find(pid);
  // The list of due profiles was made when the pass was planned, and a profile may have gone
  // since.
  if (!stored) return;
  const QJsonObject* patched = _patched(pid);
  QJsonObject copy = patched ? *patched : *stored;
  const QStringList ids = copy.value(K_LIVEOPS).toObject().keys();
  const LiveOpsCampaigns::Owner gate = _owner.campaign_owner();
  for (const QString& id : ids) {
    // Read anew for each event, because rewards given for the one before may have changed the
    // copy.
    QJsonObject st = copy.value(K_LIVEOPS).toObject().value(id).toObject();
    if (!LiveOpsLifecycle::needs_recovery(st)) continue;
    const QJsonObject e = st.value(K_DEFINITION).toObject();
    QJsonArray texts;
    if (is_campaign(e)) {
      // advance may raise the points by itself; the difference from this value is what _pass_bonus
      // gets. A state going from 120 to 150 passes on 30.
      const qint64 before = json::i64(st, QStringLiteral("value"));
      const QJsonObject facts{{QStringLiteral("match_id"), QString()},
                              {QStringLiteral("recovery"), true},
                              {QStringLiteral("day"), json::str(st, QStringLiteral("last_day"))},
                              {QStringLiteral("at"), json::real(st, QStringLiteral("last_at"), _now)}};
      texts = LiveOpsCampaigns::advance(gate, copy, e, st, facts);
      // advance changes st, which is a separate copy, so it is put back before _pass_bonus works
      // on the profile.
      store_state(copy, id, st);
      _owner._pass_bonus(copy, e, json::i64(st, QStringLiteral("value")) - before, QJsonObject());
    } else {
      texts = _owner._progress(copy, pid, e, st, 0, QJsonObject()).value(QStringLiteral("rewards")).toArray();
      store_state(copy, id, st);
    }
    if (!texts.isEmpty()) _messages.push_back(grant_message(pid, e, texts));
  }
  // A recovery that changed nothing leaves no patch, and so causes no commit.
  if (json::compact(copy) != json::compact(*stored)) _patch(pid, copy);
}

// _at at 0 means the start of the ranking, and _last is then not read. The caller must raise _at
// after each row, or it would get the first one again.
bool ClosingPass::_next(const Planned& ev, LiveOpsIndex::Row* r) {
  // Found again after the last row taken: a row that moved meanwhile is met where it now stands.
  if (!_index.next_row(ev.id, _at == 0 ? nullptr : &_last, r, ev.tie == LiveOpsCampaigns::EARLIEST)) return false;
  _last = *r;
  return true;
}

void ClosingPass::_begin_event(Planned& ev) {
  _at = 0;
  _rows_json = QJsonArray();
  _total = 0;
  // A result frozen by an earlier pass or step decides the rows and the total; points that changed
  // afterwards have no effect on the payout.
  const QJsonObject frozen = _owner.store()->competitive_state().value(K_RESULTS).toObject().value(ev.id).toObject();
  if (ev.over && !frozen.isEmpty()) {
    // Everyone it ranked was closed: nothing is left to pay.
    if (!_index.open_rows(ev.id)) {
      ++_event;
      return;
    }
    _rows_json = frozen.value(QStringLiteral("rows")).toArray();
    _total = json::i64(frozen, QStringLiteral("total"));
    _phase = Phase::PAY;
    return;
  }
  // The ranking is walked in the index's order for the event's tie-break, never copied.
  _total = _index.total(ev.id, LiveOpsCampaigns::POINTS_BOUND);
  // Stands in for the size of the frozen rows when _pay walks the live ranking.
  _count = _index.row_count(ev.id);
  if (ev.over) {
    _phase = Phase::FREEZE;
    return;
  }
  // A running drive pays only milestones its total has reached: before the first, no row has
  // anything to be paid.
  bool reached = false;
  // With a total of 1200, milestones at 1000 and 5000 count as reached, since one is enough. If
  // both lie above the total, the drive is passed over without walking its rows.
  for (const QJsonValue& mv : ev.e.value(K_MILESTONES).toArray())
    if (json::i64(mv.toObject(), QStringLiteral("at")) <= _total) reached = true;
  if (!reached) {
    ++_event;
    _phase = Phase::EVENT;
    return;
  }
  _phase = Phase::PAY;
}

void ClosingPass::_pay(const Planned& ev, const QString& pid, qint64 position, qint64 points) {
  ServerStore& store = *_owner.store();
  const QString& id = ev.id;
  const QJsonObject& e = ev.e;
  const QJsonObject* stored = store.find(pid);
  if (!stored) return;
  // The stored state is asked first, which spares copying a profile already closed. The check is
  // repeated below on the working copy, where a patch not yet committed may have closed it.
  if (stored->value(K_LIVEOPS).toObject().value(id).toObject().value(K_CLOSED).toBool()) return;
  const QJsonObject* patched = _patched(pid);
  QJsonObject working = patched ? *patched : *stored;
  QJsonObject st = working.value(K_LIVEOPS).toObject().value(id).toObject();
  if (st.value(K_CLOSED).toBool()) return;
  const QJsonObject competition = e.value(QStringLiteral("competition")).toObject();
  const qint64 total = _total;
  // The participants counted are the ranked rows.
  const qint64 participants = ev.from_json ? _rows_json.size() : _count;
  bool changed = false;
  QJsonArray texts;
  const auto give = [&](const QJsonObject& rw, const QString& source, const QJsonObject& ctx) {
    // Pays into the working copy, so the validity test of a later prize sees what earlier ones
    // changed.
    for (const QJsonValue& t : _owner._give(working, pid, rw, source, ctx)) texts.append(t);
  };
  if (ev.competitive) {
    const qint64 min_participants = json::i64(competition, QStringLiteral("min_participants"), 1);
    // With 2 ranked players and a minimum of 3, each state is closed with a reason and no prize is
    // paid.
    if (participants >= min_participants) {
      bool holding = false;
      bool paid = false;
      for (const QJsonValue& pv : competition.value(QStringLiteral("prizes")).toArray()) {
        const QJsonObject prize = pv.toObject();
        // Both ends of the range belong to it: from 1 to 3 covers positions 1, 2 and 3.
        if (position < json::i64(prize, QStringLiteral("from")) || position > json::i64(prize, QStringLiteral("to")))
          continue;
        holding = true;
        const QJsonObject rw = prize.value(QStringLiteral("reward")).toObject();
        if (!_owner.reward_valid(rw, &working)) continue;
        paid = true;
        // One key per position: overlapping ranges pay it once, from the first.
        give(rw, QStringLiteral("competition:%1:%2").arg(id).arg(position),
             QJsonObject{{QStringLiteral("event_id"), id}, {QStringLiteral("position"), position}});
      }
      // A position outside every range closes without a prize. One inside a range whose reward is
      // not valid now stays open, so a later pass tries again.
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
    const qint64 min_contribution =
        json::i64(e.value(QStringLiteral("community")).toObject(), QStringLiteral("min_contribution"), 1);
    QJsonArray given = st.value(K_MILESTONES).toArray();
    bool settled = true;
    for (const QJsonValue& mv : e.value(K_MILESTONES).toArray()) {
      const QJsonObject ml = mv.toObject();
      const QJsonValue mid = ml.value(QStringLiteral("id"));
      const bool reached = json::i64(ml, QStringLiteral("at")) <= total;
      // Needs the player's own contribution as well as the common total: with a minimum of 10, a
      // player with 4 points gets nothing, however far the total has come.
      if (points >= min_contribution && reached && !given.contains(mid) &&
          _owner.reward_valid(ml.value(QStringLiteral("reward")).toObject(), &working)) {
        give(ml.value(QStringLiteral("reward")).toObject(),
             QStringLiteral("community:%1:%2").arg(id, json::to_string(mid)),
             QJsonObject{{QStringLiteral("event_id"), id}, {QStringLiteral("milestone_id"), mid}});
        given.append(mid);
        changed = true;
      }
      // Checked after the attempt to pay, so a milestone whose reward was not valid keeps the
      // state open. A player below the minimum contribution has nothing outstanding.
      if (reached && !given.contains(mid) && points >= min_contribution) settled = false;
    }
    // A running drive is not closed even when all reached milestones are paid, since further ones
    // may follow.
    if (ev.over && settled) {
      st.insert(K_CLOSED, true);
      changed = true;
    }
    if (changed) st.insert(K_MILESTONES, given);
  }
  // Without a payment or a closing there is no patch, so repeated passes over a running drive do
  // not rewrite its profiles.
  if (!changed) return;
  // Written with each change, not just at closing: in a running drive these are the place and the
  // total at the latest payout.
  st.insert(QStringLiteral("final_position"), position);
  st.insert(QStringLiteral("community_total"), total);
  store_state(working, id, st);
  _patch(pid, working);
  if (!texts.isEmpty()) _messages.push_back(grant_message(pid, e, texts));
}

bool ClosingPass::_flush() {
  ServerStore& store = *_owner.store();
  if (_patches.empty() && _freeze.isEmpty()) return true;
  // Starts from the present state and adds to its results, so those of other events are kept.
  QJsonObject next = store.competitive_state();
  if (!_freeze.isEmpty()) {
    QJsonObject results = next.value(K_RESULTS).toObject();
    for (auto it = _freeze.begin(); it != _freeze.end(); ++it) results.insert(it.key(), it.value());
    _freeze = QJsonObject();
    next.insert(K_RESULTS, results);
  }
  QJsonObject patch_set;
  for (const Patch& p : _patches) patch_set.insert(p.player_id, p.profile);
  const QJsonObject receipt{{QStringLiteral("id"), QStringLiteral("liveops-") + ServerStore::random_token(16)},
                            {QStringLiteral("kind"), QStringLiteral("liveops_close")},
                            {QStringLiteral("at"), _now}};
  // The prizes' serials, to give back should the commit be lost: by the time a deferred loss is
  // heard, other grants may have numbered after them.
  const ServerLiveOps::Counted counted = _owner.counted_since(_counters);
  // Taken out of the members before the commit, which leaves them empty for the next slice. The
  // callback below works on its own copies.
  const std::vector<Message> messages = std::exchange(_messages, {});
  QStringList patched;
  patched.reserve(static_cast<qsizetype>(_patches.size()));
  for (const Patch& p : _patches) patched.append(p.player_id);
  _patches.clear();
  // The next slice counts from here, so serials of this one cannot be given back twice.
  _counters = _owner.serials();
  if (!store.commit_competitive(patch_set, next, receipt)) {
    // The profiles were never touched: the next pass starts over.
    _owner.give_back_counts(counted);
    _abort();
    return false;
  }
  // The players hear of it once the commit is durable.
  ServerLiveOps& owner = _owner;
  // May be called after later steps have run, so it uses no member of the pass. The owner is held
  // by reference and has to outlive the callback.
  store.after_commit([&owner, messages, patched, counted](bool durable) {
    if (!durable) {
      owner.give_back_counts(counted);
      return;
    }
    Hub* hub = owner.server();
    if (!hub) return;
    ServerStore& s = *owner.store();
    for (Message m : messages) {
      // Looked up when sending, so the pending flag follows the profile as it is then, and a
      // missing profile gives false.
      const QJsonObject* p = s.find(m.player_id);
      m.msg.insert(QStringLiteral("pending"), p && ServerLiveOps::claims_enabled(*p));
      hub->send_to(m.player_id, m.msg);
    }
    for (const QString& pid : patched) {
      // The inventory is not built for players who are not connected.
      if (!hub->connection_of(pid)) continue;
      if (s.has_profile(pid)) hub->send_to(pid, owner.inventory_for(pid));
      hub->_send_profile(pid);
    }
  });
  store.fault_point("liveops_closing_slice");
  return true;
}

}  // namespace zbk::server

// The operations that move ratings: a match's start record and settlement, the
// refund of matches a stop cut off, and the replay that takes a match out again.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/glicko2.h"
#include "core/json_util.h"
#include "server/match/server_match.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {

// Rates finished matches and keeps the records that let a match be refunded or taken out later.
// register_match writes a start record, and settlement removes it while writing the receipt. Both
// settle forms go through _settle, where _rate computes everything on copies, puts the profiles
// live to read the new boards, and leaves the commit to its caller. recover_cancelled_matches
// refunds the start records found at start, and fraud_rebuild replays receipts through the same
// settlement without committing. _state changes only after an accepted commit, except during a
// replay, which puts it back.
const QString K_COMPETITIVE = QStringLiteral("competitive");
const QString K_SEASONS = QStringLiteral("seasons");
const QString K_PROGRESSION = QStringLiteral("progression");
const QString K_GENERAL = QStringLiteral("general_stats");
const QString K_ACTIVE_MATCHES = QStringLiteral("active_matches");
const QString K_OUTCOMES = QStringLiteral("economic_outcomes");
const QString K_RANKED_MATCHES = QStringLiteral("ranked_matches");
const QString K_INVALIDATED = QStringLiteral("invalidated_matches");
const QString K_LAST_RESULT = QStringLiteral("last_result");
const QString K_PLAYER_ID = QStringLiteral("player_id");

QJsonObject refuse(const QString& code) {
  return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
}

// A player missing from the rating results gives an empty object and fails here, as does a value
// that is not a finite number.
bool finite_update(const QJsonObject& u) {
  if (u.isEmpty()) return false;
  for (const char* k : {"rating", "rd", "volatility"}) {
    const QJsonValue v = u.value(QLatin1String(k));
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return false;
  }
  return true;
}

}  // namespace

// Without wait, true means the store accepted the commit; with wait, it means the commit reached
// the disk. durable starts as false, so a callback that reports failure or never comes counts as
// failure. The callback writes to a local variable and therefore has to run before wait_idle
// returns.
bool CompetitiveSystem::_commit(const QJsonObject& patches, QJsonObject& next, const QJsonObject& receipt, bool wait) {
  if (!_store->commit_competitive(patches, next, receipt)) return false;
  if (!wait) return true;
  // At start nobody is served before the commit is on disk.
  bool durable = false;
  _store->after_commit([&durable](bool ok) { durable = ok; });
  _store->wait_idle();
  return durable;
}

// ---------------------------------------------------------------- settle

QJsonObject CompetitiveSystem::settle(const QString& id, const QJsonArray& entries, bool ranked,
                                      const QString& season_id, bool persist, const QStringList& extra_patches,
                                      bool replay) {
  // 1. A settled match answers with its first results; a cancelled one never settles. Inside the
  // store's settlement of this match both were asked as it opened.
  if (!replay && !(_store->settlement_open() && _store->settlement_id() == id)) {
    // The duplicate answer carries the results stored in the receipt, so asking again neither
    // rates the match nor gives XP a second time.
    const QJsonObject done = receipt(id);
    if (!done.isEmpty() && done.value(QStringLiteral("kind")).toString() == QLatin1String("match"))
      return QJsonObject{{QStringLiteral("ok"), true},
                         {QStringLiteral("duplicate"), true},
                         {QStringLiteral("results"), done.value(QStringLiteral("results")).toObject()}};
    if (!_store->load_error().isEmpty() || _store->economic_outcome(id) == QLatin1String("cancelled"))
      return refuse(QStringLiteral("settlement_conflict"));
  }
  // The settlement is filled from the arguments and handed to the same path the store's own
  // settlements take.
  Settlement s;
  s.match_id = id;
  s.entries = entries;
  s.ranked = ranked;
  s.season_id = season_id;
  s.extra_players = extra_patches;
  return _settle(s, persist);
}

// For a caller that already holds the store's open settlement of this match. Any other match id is
// refused, since _settle would then write a commit apart from the open settlement.
QJsonObject CompetitiveSystem::settle(Settlement& s) {
  if (!(_store->settlement_open() && _store->settlement_id() == s.match_id))
    return refuse(QStringLiteral("settlement_conflict"));
  return _settle(s, true);
}

// With persist false nothing is committed, yet the live profiles and _state do change. The caller
// then has to save and restore them, as fraud_rebuild does.
QJsonObject CompetitiveSystem::_settle(Settlement& s, bool persist) {
  QHash<QString, QJsonObject> previous;
  // Each error of _rate comes before it puts a profile live, so there is nothing to undo here.
  const QString error = _rate(s, &previous);
  if (!error.isEmpty()) return refuse(error);
  // 9. One journalled commit carries everything: the store's own settlement of the match, or a
  // match commit of its own.
  if (persist) {
    const bool own = _store->settlement_open() && _store->settlement_id() == s.match_id;
    if (!(own ? _store->commit_settlement(s) : _store->commit_competitive(s.patches, s.state, s.receipt))) {
      // _rate has already put the new profiles live, so a refused commit has to put the earlier
      // ones back and drop the boards computed from them.
      for (auto it = previous.cbegin(); it != previous.cend(); ++it) _store->put_profile(it.key(), it.value());
      invalidate();
      return refuse(QStringLiteral("storage_unavailable"));
    }
  }
  // 10.
  _state = s.state;
  return QJsonObject{
      {QStringLiteral("ok"), true}, {QStringLiteral("duplicate"), false}, {QStringLiteral("results"), s.results}};
}

// Fills the settlement's patches, state, receipt and results, and returns an empty string on
// success or an error code. previous receives each live profile as it was before being replaced,
// for the caller to undo with.
QString CompetitiveSystem::_rate(Settlement& s, QHash<QString, QJsonObject>* previous) {
  const QString& id = s.match_id;
  const QJsonArray& entries = s.entries;
  const bool ranked = s.ranked;
  // 2. The shape of the result and its season.
  const int n = static_cast<int>(entries.size());
  // Two to four seats are accepted.
  if (id.isEmpty() || n < 2 || n > 4) return QStringLiteral("invalid_result");
  // An unrated match may settle without a known season; a rated one may not, as its ratings are
  // stored under the season's id.
  const QString sid = s.season_id.isEmpty() ? _state.value(QStringLiteral("active_season")).toString() : s.season_id;
  if (ranked && season(sid).isEmpty()) return QStringLiteral("invalid_season");
  const double now = this->now();
  // At least one second, so the division below cannot be by zero.
  const double period = std::max(1.0, _rules.real(QStringLiteral("inactivity_period_seconds"), 604800.0));
  const double max_periods = static_cast<double>(_rules.whole(QStringLiteral("max_inactivity_periods"), 52));
  const double max_rd = _rules.real(QStringLiteral("max_rd"), 350.0);
  const qint64 placement = _rules.whole(QStringLiteral("placement_matches"), 1);

  // 3. Copies of every seat with its record before the match.
  QJsonObject patches;
  QJsonObject audit_before;
  QHash<QString, QJsonObject> before;
  QJsonArray inputs;
  QStringList order;
  for (const QJsonValue& v : entries) {
    const QJsonObject e = v.toObject();
    const QString pid = e.value(K_PLAYER_ID).toString();
    const int rank = json::integer(e, QStringLiteral("rank"));
    const QJsonObject* live = _store->find(pid);
    // Each seat needs a different player with a live profile and a rank from 1 to the number of
    // seats. Equal ranks are allowed, so players may share a place.
    if (pid.isEmpty() || order.contains(pid) || !live || rank < 1 || rank > n) return QStringLiteral("invalid_result");
    order.append(pid);
    QJsonObject patch = *live;
    ensure(patch);
    // Taken after ensure and before any change: these are the three parts fraud_rebuild puts back
    // when it replays from this match.
    audit_before.insert(pid, QJsonObject{{K_PROGRESSION, patch.value(K_PROGRESSION)},
                                         {K_GENERAL, patch.value(K_GENERAL)},
                                         {K_COMPETITIVE, patch.value(K_COMPETITIVE)}});
    const QJsonObject d = rating(patch, sid);
    before.insert(pid, d);
    patches.insert(pid, patch);
    // A long pause widens the deviation by the periods after the first.
    const double last = json::real(d, QStringLiteral("last_rated_at"));
    // A player never rated before has no pause. With a period of 604,800 seconds, a pause of 24
    // days is 3 whole periods, of which 2 widen the deviation. A pause under two periods adds
    // nothing.
    const double periods = last > 0 ? std::clamp(std::floor((now - last) / period), 0.0, max_periods) : 0.0;
    const double rd = json::real(d, QStringLiteral("rd"));
    const double vol = json::real(d, QStringLiteral("volatility"));
    const double widened = std::min(
        max_rd, Glicko2::SCALE * std::sqrt(std::pow(rd / Glicko2::SCALE, 2) + std::max(0.0, periods - 1) * vol * vol));
    // The widened deviation, rank and team go only into the solver's input. The record in before
    // keeps its own values, so these helper fields never end up in the profile.
    QJsonObject input = d;
    input.insert(QStringLiteral("rd"), widened);
    input.insert(K_PLAYER_ID, pid);
    input.insert(QStringLiteral("rank"), rank);
    if (e.contains(QStringLiteral("team"))) input.insert(QStringLiteral("team"), e.value(QStringLiteral("team")));
    inputs.append(input);
  }

  // 4. One rating period for the whole match.
  const QJsonObject updates = ranked ? Glicko2::pairwise(inputs, _rules.real(QStringLiteral("tau"), 0.5),
                                                         _rules.real(QStringLiteral("epsilon"), 0.000001))
                                     : QJsonObject();

  // 5. Statistics, XP, the new record and the result, on the copies.
  const qint64 xp_completed = _rules.whole(QStringLiteral("xp_completed"), 20);
  const qint64 xp_win = _rules.whole(QStringLiteral("xp_win"), 30);
  const qint64 max_xp = _rules.whole(QStringLiteral("max_xp"), 100000000);
  QJsonObject results;
  // Still works on copies only: positions are the old ones throughout this loop, and a return from
  // it leaves the live profiles as they were.
  for (const QJsonValue& v : entries) {
    const QJsonObject e = v.toObject();
    const QString pid = e.value(K_PLAYER_ID).toString();
    const int rank = json::integer(e, QStringLiteral("rank"));
    const bool abandoned = json::boolean(e, QStringLiteral("abandoned"));
    const bool draw = json::boolean(e, QStringLiteral("draw"));
    QJsonObject patch = patches.value(pid).toObject();
    const QJsonObject positions_before = positions(pid);
    QJsonObject progression = patch.value(K_PROGRESSION).toObject();
    const qint64 total_before = json::i64(progression, QStringLiteral("total_xp"));
    QJsonObject general = patch.value(K_GENERAL).toObject();
    _record_stats(general, rank, abandoned, draw);
    patch.insert(K_GENERAL, general);
    // With 20 for completing and 30 for winning, a sole winner gets 50, any other finisher or a
    // draw 20, and a player who left 0, even at rank 1.
    const qint64 xp = abandoned ? 0 : xp_completed + (rank == 1 && !draw ? xp_win : 0);
    // Capped at the maximum, and the result reports what was really added: from 99,999,990 with a
    // maximum of 100,000,000, a win worth 50 gives a delta of 10.
    const qint64 total = std::min(max_xp, total_before + xp);
    progression.insert(QStringLiteral("total_xp"), total);
    patch.insert(K_PROGRESSION, progression);

    const QJsonObject d0 = before.value(pid);
    QJsonObject d = d0;
    if (ranked) {
      const QJsonObject u = updates.value(pid).toObject();
      // One unusable update rejects the whole match, because the seats are rated against each
      // other and cannot be stored in part.
      if (!finite_update(u)) return QStringLiteral("glicko_solver_failed");
      const double r = json::real(u, QStringLiteral("rating"));
      d.insert(QStringLiteral("rating"), r);
      d.insert(QStringLiteral("rd"), std::min(max_rd, json::real(u, QStringLiteral("rd"))));
      d.insert(QStringLiteral("volatility"), json::real(u, QStringLiteral("volatility")));
      d.insert(QStringLiteral("last_rated_at"), now);
      _record_stats(d, rank, abandoned, draw);
      // Compared with d0, the record before the match, so the best values never fall after a loss.
      // The default of -1 lets even league index 0 count as a first best.
      d.insert(QStringLiteral("best_rating"), std::max(json::real(d0, QStringLiteral("best_rating")), r));
      d.insert(QStringLiteral("best_league_index"), std::max(json::integer(d0, QStringLiteral("best_league_index"), -1),
                                                             json::integer(_rules.league(r), QStringLiteral("index"))));
      // An unrated match leaves the season's record untouched. d then equals d0, and the result
      // shows a rating change of 0.
      json::set_path(patch, {K_COMPETITIVE, K_SEASONS, sid}, d);
    }
    // Placement compares the match counts before and after. With 5 needed, going from 4 to 5 sets
    // placement_completed and turns UNPLACED into a league name, but league_change stays 0 because
    // there was no shown league before.
    const bool placed_before = json::i64(d0, QStringLiteral("matches")) >= placement;
    const bool placed_after = json::i64(d, QStringLiteral("matches")) >= placement;
    const double r0 = json::real(d0, QStringLiteral("rating"));
    const double r1 = json::real(d, QStringLiteral("rating"));
    const QJsonObject l0 = _rules.league(r0);
    const QJsonObject l1 = _rules.league(r1);
    // The new positions are not known yet, so the old ones stand in until step 7. record is true
    // only when a rated match takes the player above the earlier best rating.
    const QJsonObject result{
        {QStringLiteral("match_id"), id},
        {QStringLiteral("rank"), rank},
        {QStringLiteral("ranked"), ranked},
        {QStringLiteral("xp_delta"), static_cast<qint64>(total - total_before)},
        {QStringLiteral("progression_before"), _rules.progression(total_before)},
        {K_PROGRESSION, _rules.progression(total)},
        {QStringLiteral("rating_before"), r0},
        {QStringLiteral("rating_after"), r1},
        {QStringLiteral("rating_delta"), r1 - r0},
        {QStringLiteral("league_before"), placed_before ? l0.value(QStringLiteral("name")).toString() : UNPLACED},
        {QStringLiteral("league_after"), placed_after ? l1.value(QStringLiteral("name")).toString() : UNPLACED},
        {QStringLiteral("league_change"), placed_before && placed_after ? json::integer(l1, QStringLiteral("index")) -
                                                                              json::integer(l0, QStringLiteral("index"))
                                                                        : 0},
        {QStringLiteral("placement_completed"), placed_after && !placed_before},
        {QStringLiteral("placement_progress"), std::min<qint64>(json::i64(d, QStringLiteral("matches")), placement)},
        {QStringLiteral("placement_matches"), placement},
        {QStringLiteral("record"), ranked && r1 > json::real(d0, QStringLiteral("best_rating"))},
        {QStringLiteral("positions_before"), positions_before},
        {QStringLiteral("positions"), positions_before},
        {QStringLiteral("season_id"), sid},
    };
    json::set_path(patch, {K_COMPETITIVE, K_LAST_RESULT}, result);
    patches.insert(pid, patch);
    results.insert(pid, result);
  }

  // 6. Others changed in the same settlement.
  for (const QString& pid : s.extra_players)
    if (!patches.contains(pid))
      if (const QJsonObject* p = _store->find(pid)) patches.insert(pid, *p);

  // 7. The copies go live; the results take the new boards.
  for (auto it = patches.begin(); it != patches.end(); ++it) {
    // The old profile is saved before put_profile replaces it. Every key here came from a profile
    // found in the store, so the lookup has something to return.
    previous->insert(it.key(), *_store->find(it.key()));
    _store->put_profile(it.key(), it.value().toObject());
  }
  invalidate(patches.keys());
  // A second pass is needed because a place depends on the ratings of all seats: read in the first
  // pass, it would mix new ratings with old ones. The completed result is written to the live
  // profile and to the patch alike, so what is committed equals what is served.
  for (const QString& pid : order) {
    QJsonObject result = results.value(pid).toObject();
    result.insert(QStringLiteral("positions"), positions(pid));
    results.insert(pid, result);
    ProfileEdit p = _store->change(pid);
    json::set_path(*p, {K_COMPETITIVE, K_LAST_RESULT}, result);
    patches.insert(pid, *p);
    p.commit();
  }

  // 8. The next state.
  QJsonObject next = _state;
  // Removing the start record in the commit that settles the match means a restart finds nothing
  // left to refund.
  QJsonObject active = next.value(K_ACTIVE_MATCHES).toObject();
  active.remove(id);
  next.insert(K_ACTIVE_MATCHES, active);
  if (ranked) {
    // Only rated matches are counted per season; fraud_rebuild lowers the same count when it takes
    // one out.
    QJsonObject counts = next.value(K_RANKED_MATCHES).toObject();
    counts.insert(sid, static_cast<qint64>(json::i64(counts, sid) + 1));
    next.insert(K_RANKED_MATCHES, counts);
  }

  // results answer a repeated settlement, while entries, at, ranked and audit_before are what a
  // replay needs. Without the audit, fraud_rebuild refuses the match.
  s.receipt = QJsonObject{{QStringLiteral("id"), id},           {QStringLiteral("kind"), QStringLiteral("match")},
                          {QStringLiteral("season_id"), sid},   {QStringLiteral("at"), now},
                          {QStringLiteral("results"), results}, {QStringLiteral("audit_before"), audit_before},
                          {QStringLiteral("entries"), entries}, {QStringLiteral("ranked"), ranked}};
  // Filled only at the very end, so an error return leaves the caller's settlement without
  // half-made results.
  s.patches = std::move(patches);
  s.state = std::move(next);
  s.results = std::move(results);
  return QString();
}

// ---------------------------------------------------------------- start record

bool CompetitiveSystem::register_match(ServerMatch& m, bool ranked) {
  // A match id met before, settled, cancelled or registered (also under the older receipt
  // name, "start:"), must not take entries again.
  // Older settled outcomes live in the archive, so the settlement receipt is asked too.
  if (!_store->economic_outcome(m.id).isEmpty() || !receipt(m.id).isEmpty() ||
      !receipt(QStringLiteral("start-") + m.id).isEmpty() || !receipt(QStringLiteral("start:") + m.id).isEmpty() ||
      !_store->load_error().isEmpty())
    return false;
  // Without an open season a match cannot be rated: it would wait for a season that never
  // settles it, and hold an expired one from rotating.
  const bool rated = ranked && season_open();
  const QString sid = _state.value(QStringLiteral("active_season")).toString();
  QJsonObject patches;
  QJsonArray players;
  for (const QString& pid : m.human_players()) {
    // The players' present profiles are written in the same commit as the start record. A player
    // without a profile is still listed but has nothing to write.
    if (const QJsonObject* p = _store->find(pid)) patches.insert(pid, *p);
    players.append(pid);
  }
  QJsonObject next = _state;
  QJsonObject active = next.value(K_ACTIVE_MATCHES).toObject();
  // recover_cancelled_matches refunds from this record, so it keeps the players and the entry each
  // of them gets back. ranked holds whether the match will really be rated, not what was asked
  // for.
  active.insert(m.id, QJsonObject{{QStringLiteral("players"), players},
                                  {QStringLiteral("entry"), m.entry},
                                  {QStringLiteral("ranked"), rated},
                                  {QStringLiteral("season_id"), sid},
                                  {QStringLiteral("started_at"), now()}});
  next.insert(K_ACTIVE_MATCHES, active);
  if (!_store->commit_competitive(patches, next,
                                  QJsonObject{{QStringLiteral("id"), QStringLiteral("start-") + m.id},
                                              {QStringLiteral("kind"), QStringLiteral("start")},
                                              {QStringLiteral("match_id"), m.id}}))
    return false;
  _state = next;
  // The match is given its season and rating flag only after the commit; a refused one is left as
  // it was.
  m.ranked = rated;
  m.season_id = sid;
  return true;
}

// ---------------------------------------------------------------- restart refunds

bool CompetitiveSystem::recover_cancelled_matches() {
  // Runs in two passes. The first only checks, and returns false for the whole list if one match
  // is in doubt; the second builds the refunds. No profile and no state changes before the commit,
  // so a false return leaves everything for another try.
  const QJsonObject active = _state.value(K_ACTIVE_MATCHES).toObject();
  // 1.
  if (active.isEmpty()) return true;
  // 2. Nothing is refunded that was paid or decided before.
  const QJsonObject outcomes = _store->economic_outcomes();
  for (auto it = active.begin(); it != active.end(); ++it) {
    const QString mid = it.key();
    // An outcome or receipt for a match still listed as active contradicts the list, so nothing is
    // refunded at all.
    if (outcomes.contains(mid) || !receipt(mid).isEmpty()) return false;
    for (const QJsonValue& v : it.value().toObject().value(QStringLiteral("players")).toArray()) {
      const QString pid = v.toString();
      const QJsonObject* p = _store->find(pid);
      if (!p) {
        // A deleted player has nobody to refund and is passed over. A profile missing without that
        // explanation stops the recovery.
        if (_store->was_deleted(pid)) continue;
        return false;
      }
      if (_store->has_transaction(pid, Currency::COINS, QStringLiteral("payout:") + mid)) return false;
    }
  }
  if (!_store->load_error().isEmpty()) return false;
  // 3. Each seat gets its entry back once.
  QJsonObject patches;
  QJsonObject next_outcomes = outcomes;
  QJsonArray ids;
  for (auto it = active.begin(); it != active.end(); ++it) {
    const QString mid = it.key();
    const QJsonObject record = it.value().toObject();
    const qint64 entry = json::i64(record, QStringLiteral("entry"));
    const QString tid = QStringLiteral("server_cancel:") + mid;
    for (const QJsonValue& v : record.value(QStringLiteral("players")).toArray()) {
      const QString pid = v.toString();
      if (!_store->has_profile(pid)) continue;
      // A player may sit in several cancelled matches. The second refund must start from the
      // patched copy: with entries of 100 and 50, starting from the stored profile again would
      // lose the first 100.
      QJsonObject p = patches.contains(pid) ? patches.value(pid).toObject() : *_store->find(pid);
      // Refunded once: a row under this id means it was given back before.
      if (_store->credit(p, Currency::COINS, entry, QStringLiteral("server_cancel_refund"), tid,
                         QJsonObject{{QStringLiteral("match_id"), mid}}) != Money::DONE)
        continue;
      patches.insert(pid, p);
    }
    // 4.
    next_outcomes.insert(mid, QStringLiteral("cancelled"));
    ids.append(mid);
  }
  QJsonObject next = _state;
  // The whole list is emptied in the same commit as the refunds and outcomes, so a crash cannot
  // leave refunded matches still active.
  next.insert(K_ACTIVE_MATCHES, QJsonObject());
  next.insert(K_OUTCOMES, next_outcomes);
  // 5. On disk before the server listens.
  if (!_commit(patches, next,
               QJsonObject{{QStringLiteral("id"), QStringLiteral("cancel-") + ServerStore::random_token(8)},
                           {QStringLiteral("kind"), QStringLiteral("server_restart_cancel")},
                           {QStringLiteral("match_ids"), ids},
                           {QStringLiteral("at"), now()}},
               true))
    return false;
  _state = next;
  invalidate();
  return true;
}

// ---------------------------------------------------------------- fraud replay

QJsonArray CompetitiveSystem::_match_records() {
  // Gathers the match receipts from the folder and from the store's pending ones, keyed by id so
  // that each match appears once. Pending receipts go in second and replace a file with the same
  // id. Files that cannot be read or parsed are skipped.
  QHash<QString, QJsonObject> by_id;
  const QDir folder(_store->dir() + QStringLiteral("/competitive_receipts"));
  for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
    QByteArray bytes;
    QJsonObject r;
    if (!read_file(folder.filePath(name), &bytes) || !json::parse_object(bytes, &r)) continue;
    if (r.value(QStringLiteral("kind")).toString() == QLatin1String("match"))
      by_id.insert(r.value(QStringLiteral("id")).toString(), r);
  }
  for (const QJsonObject& r : _store->pending_receipts())
    if (r.value(QStringLiteral("kind")).toString() == QLatin1String("match"))
      by_id.insert(r.value(QStringLiteral("id")).toString(), r);
  std::vector<QJsonObject> records(by_id.begin(), by_id.end());
  // The hash gives its values in no useful order, while the replay depends on each match coming
  // after those whose ratings it used.
  std::stable_sort(records.begin(), records.end(), [](const QJsonObject& a, const QJsonObject& b) {
    return json::i64(a, QStringLiteral("sequence")) < json::i64(b, QStringLiteral("sequence"));
  });
  QJsonArray out;
  for (const QJsonObject& r : records) out.append(r);
  return out;
}

// Computes what the profiles and state would be had the match not counted, and returns both for
// the caller to commit. Nothing is stored here. The replay borrows the live profiles, _state and
// the clock, so it has to run to its restoring steps without anything else using them.
QJsonObject CompetitiveSystem::fraud_rebuild(const QString& match_id) {
  // 1. Only a result with its audit, in the running season, can be taken out.
  const QJsonObject target = receipt(match_id);
  if (target.value(QStringLiteral("kind")).toString() != QLatin1String("match") ||
      !target.value(QStringLiteral("audit_before")).isObject())
    return refuse(QStringLiteral("legacy_result_requires_review"));
  const QString sid = target.value(QStringLiteral("season_id")).toString();
  if (sid.isEmpty() || sid != _state.value(QStringLiteral("active_season")).toString() || closing())
    return refuse(QStringLiteral("closed_season_requires_review"));
  // 2.
  QJsonObject invalid = _state.value(K_INVALIDATED).toObject();
  // Marked in a local copy; it takes effect only if the caller commits the returned state.
  invalid.insert(match_id, true);
  // 3. Every settled match, in commit order.
  const QJsonArray records = _match_records();
  // 4. The replay starts at the earliest match of this season taken out.
  qint64 first = json::i64(target, QStringLiteral("sequence"));
  for (const QJsonValue& v : records) {
    const QJsonObject r = v.toObject();
    if (invalid.contains(r.value(QStringLiteral("id")).toString()) &&
        r.value(QStringLiteral("season_id")).toString() == sid)
      first = std::min<qint64>(first, json::i64(r, QStringLiteral("sequence")));
  }
  QJsonArray walk;
  for (const QJsonValue& v : records) {
    const QJsonObject r = v.toObject();
    // From the first match on, each record must belong to this season and have its audit and
    // entries. One that does not breaks the chain, and the whole request is refused rather than
    // leaving a gap.
    if (json::i64(r, QStringLiteral("sequence")) < first) continue;
    if (!r.value(QStringLiteral("audit_before")).isObject() || !r.value(QStringLiteral("entries")).isArray() ||
        r.value(QStringLiteral("season_id")).toString() != sid)
      return refuse(QStringLiteral("dependent_result_requires_review"));
    walk.append(r);
  }

  // 5. Everything the walk touches is put back afterwards.
  const QJsonObject saved_state = _state;
  const double saved_now = now_override;
  QHash<QString, QJsonObject> saved;
  QString error;
  for (const QJsonValue& v : walk) {
    const QJsonObject r = v.toObject();
    const QString rid = r.value(QStringLiteral("id")).toString();
    const QJsonObject audit = r.value(QStringLiteral("audit_before")).toObject();
    for (auto it = audit.begin(); it != audit.end(); ++it) {
      const QString pid = it.key();
      // A player is rewound only at their first match in the walk. For someone in matches 10 and
      // 12, the audit of 10 is put back and 12 then builds on the replayed values; using the audit
      // of 12 as well would undo the replay.
      if (saved.contains(pid)) continue;
      ProfileEdit p = _store->change(pid);
      if (!p) continue;
      saved.insert(pid, *p);
      const QJsonObject parts = it.value().toObject();
      for (const QString& k : {K_PROGRESSION, K_GENERAL, K_COMPETITIVE}) p->insert(k, parts.value(k));
      p.commit();
    }
    // Comes after the rewinding, so the players of a removed match lose its effect even if they
    // played no other match.
    if (invalid.contains(rid)) continue;
    // The match's own time is used, so pauses and last_rated_at come out as they did when it was
    // first settled.
    now_override = json::real(r, QStringLiteral("at"));
    // No commit, and the replay flag skips the duplicate check, which would otherwise answer with
    // the stored results. A seat whose profile is gone makes this fail with invalid_result.
    const QJsonObject replayed = settle(rid, r.value(QStringLiteral("entries")).toArray(),
                                        json::boolean(r, QStringLiteral("ranked")), sid, false, {}, true);
    if (!json::boolean(replayed, QStringLiteral("ok"))) {
      error = replayed.value(QStringLiteral("error")).toString();
      if (error.isEmpty()) error = QStringLiteral("rebuild_failed");
      break;
    }
  }
  // 6. The saved profiles with the replayed parts.
  QJsonObject patches;
  if (error.isEmpty()) {
    for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
      // Starts from the saved profile and replaces only the three replayed parts, so coins, items
      // and everything else the player has now stay as they are.
      QJsonObject p = it.value();
      const QJsonObject* replayed = _store->find(it.key());
      for (const QString& k : {K_PROGRESSION, K_GENERAL, K_COMPETITIVE}) p.insert(k, replayed->value(k));
      json::set_path(p, {K_COMPETITIVE, QStringLiteral("correction_notice")}, CORRECTION_NOTICE);
      patches.insert(it.key(), p);
    }
  }
  // 7.
  for (auto it = saved.cbegin(); it != saved.cend(); ++it) _store->put_profile(it.key(), it.value());
  // Put back after success and failure alike. The error is returned only after this, so a failed
  // replay leaves no trace in memory.
  _state = saved_state;
  now_override = saved_now;
  invalidate();
  if (!error.isEmpty()) return refuse(error);
  // 8. The match counts no more; only a rated one was counted.
  QJsonObject next = saved_state;
  next.insert(K_INVALIDATED, invalid);
  if (json::boolean(target, QStringLiteral("ranked"))) {
    QJsonObject counts = next.value(K_RANKED_MATCHES).toObject();
    // Held at 0 or above, in case the season has no count on record.
    counts.insert(sid, std::max<qint64>(0, json::i64(counts, sid) - 1));
    next.insert(K_RANKED_MATCHES, counts);
  }
  return QJsonObject{
      {QStringLiteral("ok"), true}, {QStringLiteral("patches"), patches}, {QStringLiteral("state"), next}};
}

}  // namespace zbk::server

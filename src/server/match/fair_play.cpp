/*
 * Turns suspicious events into risk scores, audit rows and review requests, and undoes a match
 * once fraud in it is confirmed. The speed, disconnect and forbidden-field checks all feed
 * incident(), which raises the stored score and a tally per match and player; a tally that reaches
 * the threshold queues the match for review, while a player's report queues it directly.
 * confirm_fraud() works on copies of the profiles and hands them to the store in one commit. Row
 * counts and match tallies live in memory until connection_closed() and forget_match() drop them.
 */
#include "server/match/fair_play.h"

#include <QJsonArray>

#include "core/json_util.h"
#include "core/text_util.h"
#include "server/match/match_ratings.h"
#include "server/store/server_store.h"

namespace zbk::server {

int FairPlayManager::weight(const QString& kind) {
  static const QHash<QString, int> weights{
      {QStringLiteral("impossible_move"), 5},  {QStringLiteral("dice_mismatch"), 15},
      {QStringLiteral("wrong_turn"), 2},       {QStringLiteral("duplicate_request"), 1},
      {QStringLiteral("state_mismatch"), 3},   {QStringLiteral("client_incompatible"), 0},
      {QStringLiteral("impossible_speed"), 4}, {QStringLiteral("balance_tamper"), 25},
      {QStringLiteral("illegal_message"), 2},  {QStringLiteral("flood"), 5},
      {QStringLiteral("disconnect_abuse"), 5},
  };
  // An unlisted kind weighs 1. A listed weight of 0, as for client_incompatible, still gets an
  // audit row but does not move the risk.
  return weights.value(kind, 1);
}

namespace {

// Client text is cut so no message can make a row (or a tally key) large: strings
// to their bound, nested records to a few levels and entries.
QJsonValue cut_value(const QJsonValue& v, int depth) {
  constexpr int MAX_ENTRIES = 16;
  const auto cut = [](const QString& s) { return text::left(s, FairPlayManager::MAX_CLIENT_TEXT); };
  if (v.isString()) return cut(v.toString());
  if (v.isObject()) {
    // Past the allowed depth a record becomes null. From a start of 3, the details themselves are
    // cut at 3, a record inside them at 2 and one inside that at 1; a record at the fourth level
    // has 0 left and is dropped.
    if (depth <= 0) return QJsonValue();
    QJsonObject out;
    const QJsonObject o = v.toObject();
    // The bound is on what was kept, not on what was read: two long keys that are equal after the
    // cut share one entry and count once.
    for (auto it = o.begin(); it != o.end() && out.size() < MAX_ENTRIES; ++it)
      out.insert(cut(it.key()), cut_value(it.value(), depth - 1));
    return out;
  }
  if (v.isArray()) {
    if (depth <= 0) return QJsonValue();
    QJsonArray out;
    const QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size() && out.size() < MAX_ENTRIES; ++i) out.append(cut_value(a[i], depth - 1));
    return out;
  }
  // Numbers, booleans and null have no length to cut and pass as they are.
  return v;
}

QJsonObject cut_details(const QJsonObject& details) {
  return cut_value(details, 3).toObject();
}

}  // namespace

void FairPlayManager::incident(const QString& player_id, const QString& kind, const QString& given_match_id,
                               const QJsonObject& given_details) {
  // The cut id is used for the row and for the tally key alike, so both name the match the same
  // way.
  const QString match_id = text::left(given_match_id, MAX_CLIENT_TEXT);
  const QJsonObject details = cut_details(given_details);
  const int w = weight(kind);
  // Without a profile to change the score is skipped, but the row and the match tally below still
  // follow. No ban is decided here; confirm_fraud() does that.
  if (ProfileEdit p = _store->change(player_id)) {
    p->insert(QStringLiteral("risk_score"), static_cast<qint64>(json::i64(*p, QStringLiteral("risk_score")) + w));
    p.commit();
  }
  Rows& rows = _rows[player_id];
  // Only the file is limited, the weight above is already added. With 23 incidents on one
  // connection, 20 rows are written and connection_closed() adds one more with count 3.
  if (rows.written >= MAX_ROWS_PER_CONNECTION) {
    ++rows.dropped;
  } else {
    ++rows.written;
    _store->append_jsonl(QStringLiteral("fairplay/incidents.jsonl"),
                         QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                     {QStringLiteral("player_id"), player_id},
                                     {QStringLiteral("kind"), kind},
                                     {QStringLiteral("weight"), w},
                                     {QStringLiteral("match_id"), match_id},
                                     {QStringLiteral("details"), details}});
  }
  // An incident outside a match has no tally to join.
  if (match_id.isEmpty()) return;
  int& risk = _match_risk[match_id][player_id];
  risk += w;
  // One balance_tamper (25) reaches the threshold of 20 at once; a dice_mismatch (15) needs a
  // second, which makes 30. _queued keeps this to one automatic entry per match, even when another
  // player's tally crosses the threshold later.
  if (risk >= MATCH_REVIEW_THRESHOLD && !_queued.contains(match_id)) {
    _queued.insert(match_id);
    queue_review(match_id, QStringLiteral("auto_detection"), player_id,
                 QJsonObject{{QStringLiteral("match_risk"), risk}});
  }
}

// Shared by automatic detection and player reports. `suspect` is one id from the first and a
// comma-separated list from the second.
void FairPlayManager::queue_review(const QString& match_id, const QString& source, const QString& suspect,
                                   const QJsonObject& details) {
  _store->append_jsonl(QStringLiteral("fairplay/review_queue.jsonl"),
                       QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                   {QStringLiteral("match_id"), match_id},
                                   {QStringLiteral("source"), source},
                                   {QStringLiteral("suspect"), suspect},
                                   {QStringLiteral("details"), details}});
}

void FairPlayManager::connection_closed(const QString& player_id) {
  const auto it = _rows.find(player_id);
  if (it == _rows.end()) return;
  // Written before the erase, since the count is read through the iterator. Erasing the entry
  // gives the player's next connection a full allowance of rows.
  if (it->dropped > 0)
    _store->append_jsonl(QStringLiteral("fairplay/incidents.jsonl"),
                         QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                     {QStringLiteral("player_id"), player_id},
                                     {QStringLiteral("kind"), QStringLiteral("incidents_not_written")},
                                     {QStringLiteral("count"), it->dropped}});
  _rows.erase(it);
}

void FairPlayManager::forget_match(const QString& match_id) {
  // Both go together: a tally kept without its mark could queue the match again, and a mark kept
  // without its tally would hold back a new entry for that id.
  _match_risk.remove(match_id);
  _queued.remove(match_id);
}

bool FairPlayManager::check_balance_tamper(const QString& player_id, const QJsonObject& msg, const QString& match_id) {
  static const char* forbidden[] = {"coins",         "balance", "points",     "risk_score", "reward", "dice_result",
                                    "client_result", "rating",  "new_rating", "mmr",        "xp",     "xp_gained",
                                    "level",         "league",  "position",   "result",     "victory"};
  // The presence of a key counts, whatever its value. The first hit in list order ends the search,
  // so a message yields at most one incident: with both "xp" and "dice_result" it is recorded as
  // dice_mismatch (15), because "dice_result" stands earlier.
  for (const char* key : forbidden) {
    const QString k = QLatin1String(key);
    if (!msg.contains(k)) continue;
    const bool dice = k == QStringLiteral("dice_result") || k == QStringLiteral("client_result");
    incident(player_id, dice ? QStringLiteral("dice_mismatch") : QStringLiteral("balance_tamper"), match_id,
             QJsonObject{{QStringLiteral("field"), k}});
    return true;
  }
  return false;
}

}  // namespace zbk::server

namespace zbk::server {

void FairPlayManager::check_speed(const QString& player_id, qint64 ms, const QString& match_id) {
  // Negative times and times from 120 ms up are ignored; 119 is a strike.
  if (ms < 0 || ms >= MIN_HUMAN_MS) return;
  // Strikes are counted per player across matches, and a slower move does not reset them. The 6th,
  // 12th and 18th each raise an incident, filed under the match of that move.
  int& strikes = _speed_strikes[player_id];
  ++strikes;
  if (strikes % SPEED_STRIKES == 0)
    incident(player_id, QStringLiteral("impossible_speed"), match_id, QJsonObject{{QStringLiteral("ms"), ms}});
}

void FairPlayManager::register_disconnect(const QString& player_id, const QString& match_id) {
  ProfileEdit p = _store->change(player_id);
  if (!p) return;
  const QString today = _store->local_day();
  // The first disconnect of a new local day starts the count from zero.
  if (p->value(QStringLiteral("disconnect_day")).toString() != today) {
    p->insert(QStringLiteral("disconnect_day"), today);
    p->insert(QStringLiteral("disconnects_today"), 0);
  }
  const qint64 count = json::i64(*p, QStringLiteral("disconnects_today")) + 1;
  p->insert(QStringLiteral("disconnects_today"), count);
  // Committed before incident(), which opens its own edit of the same profile to raise the risk
  // score.
  p.commit();
  // Eight in a day pass. The ninth and each one after it is an incident of weight 5, so ten
  // disconnects add 10 to the risk score.
  if (count > DISCONNECTS_PER_DAY)
    incident(player_id, QStringLiteral("disconnect_abuse"), match_id, QJsonObject{{QStringLiteral("today"), count}});
}

void FairPlayManager::report(const QString& reporter, const QString& match_id, const QString& reason,
                             const QStringList& accused) {
  _store->append_jsonl(QStringLiteral("fairplay/reports.jsonl"),
                       QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                   {QStringLiteral("reporter"), reporter},
                                   {QStringLiteral("match_id"), match_id},
                                   {QStringLiteral("reason"), reason},
                                   {QStringLiteral("accused"), QJsonArray::fromStringList(accused)}});
  QJsonObject risk;
  // value() returns a copy and creates no entry, so reporting a match without a tally does not add
  // one to _match_risk. Accused players without a tally are listed with 0.
  const QHash<QString, int> tally = _match_risk.value(match_id);
  for (const QString& id : accused) risk.insert(id, tally.value(id, 0));
  // Not held back by _queued: each report gets its own queue row, even for a match already queued.
  queue_review(match_id, QStringLiteral("player_report"), accused.join(QLatin1Char(',')),
               QJsonObject{{QStringLiteral("reason"), reason}, {QStringLiteral("match_risk"), risk}});
}

QJsonObject FairPlayManager::confirm_fraud(const QString& match_id, const QString& cheater, int severity) {
  auto refuse = [](const QString& code) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
  };
  // The same id names the receipt, the coin movements and the commit, which is how a second
  // confirmation of this match is recognised.
  const QString tid = QStringLiteral("fraud:") + match_id;
  // 1.-4. Every check before any change.
  if (!_store->competitive_receipt(tid).isEmpty()) return refuse(QStringLiteral("already_invalidated"));
  // The whole index is read and the last row for the match wins.
  QJsonObject summary;
  for (const QJsonValue& v : _store->read_jsonl(QStringLiteral("matches/index.jsonl")))
    if (v.toObject().value(QStringLiteral("match_id")).toString() == match_id) summary = v.toObject();
  if (summary.isEmpty()) return refuse(QStringLiteral("match_not_found"));
  const QJsonObject results = summary.value(QStringLiteral("results")).toObject();
  if (!results.contains(cheater)) return refuse(QStringLiteral("cheater_not_in_match"));
  // The audit file is asked as well as the receipt, so a match listed there is refused even
  // without a receipt.
  for (const QJsonValue& v : _store->read_jsonl(QStringLiteral("fairplay/invalidated.jsonl")))
    if (v.toObject().value(QStringLiteral("match_id")).toString() == match_id)
      return refuse(QStringLiteral("already_invalidated"));
  // The constructor allows a null `ratings`; such a manager can record incidents but not correct a
  // match.
  if (!_ratings) return refuse(QStringLiteral("storage_unavailable"));
  // 5. Ratings as if the match had not counted.
  const QJsonObject rebuilt = _ratings->fraud_rebuild(match_id);
  // A failed rebuild is passed on as it is, with its own error.
  if (!json::boolean(rebuilt, QStringLiteral("ok"))) return rebuilt;
  QJsonObject patches = rebuilt.value(QStringLiteral("patches")).toObject();
  QJsonObject state = rebuilt.value(QStringLiteral("state")).toObject();

  // 6. Money and points back where they belong.
  QStringList restored;
  bool banned = false;
  for (auto it = results.begin(); it != results.end(); ++it) {
    const QString pid = it.key();
    QJsonObject p;
    // The rebuilt profile comes first, because starting from the stored one would lose its
    // corrected ratings. A player found in neither place is skipped.
    if (patches.contains(pid)) {
      p = patches.value(pid).toObject();
    } else if (const QJsonObject* stored = _store->find(pid)) {
      p = *stored;
    } else {
      continue;
    }
    const QJsonObject row = it.value().toObject();
    const qint64 coins_delta = json::i64(row, QStringLiteral("coins_delta"));
    const qint64 points_delta = json::i64(row, QStringLiteral("points_delta"));
    const qint64 before = json::i64(p, QStringLiteral("coins"));
    QJsonObject stats = p.value(QStringLiteral("stats")).toObject();
    const qint64 points = json::i64(stats, QStringLiteral("points"));
    if (pid == cheater) {
      // Only points gained are taken back, and never below zero: 30 points with a gain of 50 end
      // at 0.
      if (points_delta > 0) stats.insert(QStringLiteral("points"), std::max<qint64>(0, points - points_delta));
      if (json::integer(row, QStringLiteral("rank")) == 1)
        stats.insert(QStringLiteral("wins"), std::max<qint64>(0, json::i64(stats, QStringLiteral("wins")) - 1));
      const qint64 risk = json::i64(p, QStringLiteral("risk_score")) + severity;
      p.insert(QStringLiteral("risk_score"), risk);
      // With the default severity of 50, a score of 50 or more leads to a ban; a severity of 100
      // does so whatever the score was. The result is read back from the profile, so an earlier
      // ban is reported as true too.
      if (risk >= BAN_THRESHOLD || severity >= BAN_THRESHOLD) p.insert(QStringLiteral("banned"), true);
      banned = json::boolean(p, QStringLiteral("banned"));
    } else {
      // A delta of -20 gives 20 points back and takes one loss away. A player who gained points
      // keeps them, but still gets the notice and a place in `restored`.
      if (points_delta < 0) {
        stats.insert(QStringLiteral("points"), points - points_delta);
        stats.insert(QStringLiteral("losses"), std::max<qint64>(0, json::i64(stats, QStringLiteral("losses")) - 1));
      }
      QJsonArray notices = p.value(QStringLiteral("notices")).toArray();
      notices.append(PROTECTION_TEXT);
      p.insert(QStringLiteral("notices"), notices);
      restored.append(pid);
    }
    // `stats` is a copy, so its changes reach the profile only through this insert.
    p.insert(QStringLiteral("stats"), stats);
    // The cheater gives back what it won, down to an empty balance; the others get back what
    // they lost. Every seat gets its row, of nothing when nothing moved.
    const QJsonObject context{{QStringLiteral("match_id"), match_id}};
    // A cheater who won 500 but holds 300 pays 300; one who lost coins pays 0. Another player with
    // a delta of -200 gets 200, and one who won gets 0.
    const Money moved =
        pid == cheater
            ? _store->debit(p, Currency::COINS, std::min(std::max<qint64>(0, before), std::max<qint64>(0, coins_delta)),
                            QStringLiteral("fraud_correction"), tid, context)
            : _store->credit(p, Currency::COINS, std::max<qint64>(0, -coins_delta), QStringLiteral("fraud_correction"),
                             tid, context);
    // `p` and `patches` are local and the commit has not run, so returning here leaves the
    // corrected profiles unsaved.
    if (moved != Money::DONE) return refuse(QStringLiteral("already_invalidated"));
    p.insert(QStringLiteral("reward_review_required"), true);
    // Replaces the rebuilt patch with one that holds ratings, stats and coins together.
    patches.insert(pid, p);
  }
  // 7. One journalled commit, or nothing at all.
  if (!_store->commit_competitive(patches, state,
                                  QJsonObject{{QStringLiteral("id"), tid},
                                              {QStringLiteral("kind"), QStringLiteral("fraud")},
                                              {QStringLiteral("match_id"), match_id},
                                              {QStringLiteral("cheater"), cheater}}))
    return refuse(QStringLiteral("storage_unavailable"));
  // 8.
  _ratings->invalidate_all();
  // Appended after the commit, since the check above refuses a match listed here: a row written
  // before a failed commit would block another try.
  _store->append_jsonl(QStringLiteral("fairplay/invalidated.jsonl"),
                       QJsonObject{{QStringLiteral("ts"), _store->clock()->unix_time()},
                                   {QStringLiteral("match_id"), match_id},
                                   {QStringLiteral("cheater"), cheater},
                                   {QStringLiteral("severity"), severity},
                                   {QStringLiteral("restored"), QJsonArray::fromStringList(restored)}});
  return QJsonObject{{QStringLiteral("ok"), true},
                     {QStringLiteral("restored"), QJsonArray::fromStringList(restored)},
                     {QStringLiteral("cheater_banned"), banned}};
}

}  // namespace zbk::server

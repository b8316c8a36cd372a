/*
 * Builds, commits and announces the end of a match, and answers leave, report and rematch
 * requests. _finish works out payouts and statistics, opens a settlement in the store, queues the
 * players' messages and has the hooks commit it. The messages and club posts stay on the match
 * until the store reports the commit durable, and then _announce_settlement completes and sends
 * them. A busy store or a failed attempt sets settle_waiting, and housekeeping calls _finish again
 * on a later beat. The flags finished, settle_waiting and settle_unconfirmed carry this progress:
 * finished goes back to false when an attempt is undone, and a rematch is refused while
 * settle_unconfirmed is set.
 */
#include <QJsonDocument>
#include <algorithm>
#include <iterator>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "core/player_stats.h"
#include "core/text_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/catalog_core.h"
#include "server/hub/conn.h"
#include "server/hub/server_config.h"
#include "server/match/fair_play.h"
#include "server/match/match_host.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
const QString K_COINS = QStringLiteral("coins");
const QString K_STATS = QStringLiteral("stats");
// Compared with the net gain, not the prize, and the bound itself counts: a prize of 60000 on an
// entry of 10000 nets 50000 and is posted.
constexpr qint64 CLUB_WIN_POST = 50000;
// Code points kept of a report's reason.
constexpr qsizetype MAX_REPORT_REASON = 32;
}  // namespace

// ---------------------------------------------------------------- queue

void MatchHost::_settlement_send(ServerMatch& m, const QString& player_id, const QJsonObject& message) {
  // Queued by player id rather than by connection, so the receiver is looked up when the message
  // is sent. A failed attempt clears this queue, so nothing that depends on the commit may be sent
  // directly from _finish.
  m.pending_settlement.push_back(QueuedMessage{player_id, message});
}

void MatchHost::flush_settlement(ServerMatch& m) {
  // The queue is taken off the match before sending, so a message added during the loop would wait
  // in the match's own queue instead of disturbing the iteration. The clear gives the moved-from
  // vector a known empty state.
  std::vector<QueuedMessage> queue = std::move(m.pending_settlement);
  m.pending_settlement.clear();
  for (const QueuedMessage& q : queue) _hub->send_to(q.player_id, q.message);
}

// Does two jobs on each beat: it retries settlements that are waiting, then releases messages
// still held by finished matches after a save of the store.
void MatchHost::housekeeping() {
  std::vector<QString> ids;
  // Ids are copied and looked up again because _finish runs hooks and store calls, and no iterator
  // into _matches should be held across them.
  for (const auto& [id, m] : _matches) ids.push_back(id);
  // Messages of finished matches still held: they go out once a save holding their profiles is
  // on disk. One save at a time; those held meanwhile wait for the next beat.
  std::vector<std::pair<QString, size_t>> held;
  for (const QString& id : ids) {
    ServerMatch* m = match(id);
    if (!m) continue;
    if (!m->finished && m->settle_waiting) {
      // Cleared before the attempt because _finish sets it again through _settle_failed when it
      // does not get through. Clearing it afterwards would drop the next retry.
      m->settle_waiting = false;
      _finish(*m);
    }
    // A match whose commit is unconfirmed is passed over: its messages belong to the after_commit
    // callback and may still be discarded. The number held now is noted because the save below
    // covers no later message.
    if (m->finished && !m->settle_unconfirmed && !m->pending_settlement.empty())
      held.emplace_back(id, m->pending_settlement.size());
  }
  if (held.empty() || _held_flush_saving) return;
  _held_flush_saving = true;
  _hub->store().save_then([this, held](bool saved) {
    // Cleared on both outcomes, before the check: if a failed save left it set, no later beat
    // would start another one.
    _held_flush_saving = false;
    if (!saved) return;  // the next beat tries again
    for (const auto& [id, count] : held) {
      // Looked up again: the match may have gone, or been settled anew, meanwhile.
      ServerMatch* m = match(id);
      if (!m || !m->finished || m->settle_unconfirmed) continue;
      // Just the messages counted before the save may go. With 3 held at the start and 5 now, the
      // first 3 are sent and 2 wait for a later beat. The minimum covers a queue that has become
      // shorter meanwhile.
      const size_t n = std::min(count, m->pending_settlement.size());
      std::vector<QueuedMessage> ready(std::make_move_iterator(m->pending_settlement.begin()),
                                       std::make_move_iterator(m->pending_settlement.begin() + n));
      // The moved-from entries leave the queue before any is sent, so they cannot be sent again as
      // empty messages.
      m->pending_settlement.erase(m->pending_settlement.begin(), m->pending_settlement.begin() + n);
      for (const QueuedMessage& q : ready) _hub->send_to(q.player_id, q.message);
    }
  });
}

// A failed attempt waits for the housekeeping beat and logs only when its cause changes.
void MatchHost::_settle_failed(ServerMatch& m, const QString& state, const QString& line) {
  // The retry is requested even when the cause is unchanged; the early return below only spares
  // the log. A busy store passes an empty line and so logs nothing, but it still replaces the
  // remembered cause, so a failure after it is logged again.
  m.settle_waiting = true;
  if (m.settle_failure == state) return;
  m.settle_failure = state;
  if (!line.isEmpty()) _hub->_log(line);
}

// Ends a match whose settlement the store refused as cancelled or conflicting. No payout,
// statistics or result message follows: the case is queued for review, the seats are freed and the
// players are told that the match is closed. With finished set, a later _finish returns at once.
void MatchHost::_end_without_payout(ServerMatch& m) {
  m.finished = true;
  m.finished_ms = _now();
  m.settle_waiting = false;
  _hub->_log(QStringLiteral("economic_settlement_conflict ") + m.id);
  // Like a settlement, the end retires the registration: left behind, a restart would act on it.
  QJsonObject state = _hub->store().competitive_state();
  QJsonObject active = state.value(QStringLiteral("active_matches")).toObject();
  // The commit is made only when the registration is still listed. If it fails, that is logged and
  // the match still ends here, with no retry.
  if (active.contains(m.id)) {
    active.remove(m.id);
    state.insert(QStringLiteral("active_matches"), active);
    if (!_hub->store().commit_competitive(QJsonObject(), state,
                                          QJsonObject{{QStringLiteral("id"), QStringLiteral("conflict:") + m.id},
                                                      {QStringLiteral("kind"), QStringLiteral("conflict")},
                                                      {field::MATCH_ID, m.id}}))
      _hub->_log(QStringLiteral("competitive_result_failed conflict ") + m.id);
  }
  _hub->fair().queue_review(m.id, QStringLiteral("settlement_conflict"), QString(),
                            QJsonObject{{QStringLiteral("entry"), m.entry}});
  for (const QString& id : m.human_players()) {
    free_player(m, id);
    _hub->send_to(id, QJsonObject{{field::TYPE, msg::MATCH_CLOSED}, {field::MATCH_ID, m.id}});
  }
}

// ---------------------------------------------------------------- settlement

void MatchHost::_finish(ServerMatch& m) {
  // Also stops a repeated end while the commit is in flight, since finished is set before the
  // commit is confirmed. A failed attempt sets it back to false, which is what lets the retry
  // pass.
  if (m.finished) return;
  ServerStore& store = _hub->store();
  const GameState& s = m.mm->state();
  const bool team = s.is_team_match();
  const int seat_count = static_cast<int>(m.seats.size());

  // What the match pays and records, put together before anything changes.
  Settlement settlement;
  settlement.match_id = m.id;
  settlement.ranked = m.ranked;
  settlement.season_id = m.season_id;
  for (const QString& id : m.human_players()) {
    const QJsonObject* p = store.find(id);
    const QString ref =
        p ? json::str(p->value(QStringLiteral("launch")).toObject(), QStringLiteral("referrer_id")) : QString();
    // A referrer is added once, even when two seated players share the same one, and is skipped
    // when no profile exists for the id.
    if (!ref.isEmpty() && store.has_profile(ref) && !settlement.extra_players.contains(ref))
      settlement.extra_players.append(ref);
  }

  QList<int> arms;
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) arms.append(it.key());
  QMap<int, int64_t> pay;
  // A team match pays by the arms that hold rank 1, while other matches pay by the order of
  // placements.
  if (team) {
    QList<int> winners;
    for (int a : arms) {
      const PlayerData* p = s.player_by_arm(a);
      if (p && p->rank == 1) winners.append(a);
    }
    pay = store.economy().team_payouts(m.entry, arms, winners);
  } else {
    pay = store.economy().payouts(m.entry, arms, QList<int>(s.placements.begin(), s.placements.end()));
  }

  struct SeatResult {
    QString player_id;
    int rank = 0;
    qint64 net = 0;
    int points = 0;
  };
  std::vector<SeatResult> seated;
  QJsonObject rows;
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) {
    const int arm = it.key();
    const QString pid = it.value().player_id;
    // Profiles carry their public statistics from creation or from the load's fill: the
    // history is never read here.
    const QJsonObject* p = store.find(pid);
    // A seat without a profile gets no payout seat, row or message, but the second loop over the
    // seats still lists it in settlement.entries.
    if (!p) continue;
    const PlayerData* pd = s.player_by_arm(arm);
    const int rank = pd ? pd->rank : 0;
    const bool abandoned = pd && pd->abandoned;
    // An arm missing from the payout map is credited 0, so its net is the whole entry lost.
    const qint64 credited = static_cast<qint64>(pay.value(arm, 0));

    // The new statistics are worked out on a copy and handed over in the settlement. The stored
    // profile stays untouched here, so an attempt that never opens has nothing to undo.
    const QJsonObject stored = p->value(K_STATS).toObject();
    PlayerStats ps;
    ps.competitive.load_dict(stored);
    const int points = ps.record(m.ranked ? QStringLiteral("online") : QStringLiteral("private"), rank,
                                 team ? 2 : seat_count, abandoned, store.economy());
    QJsonObject block = ps.competitive.to_dict();
    // These four totals are carried over from the stored statistics first, so the increments below
    // build on the earlier matches.
    for (const char* k : {"team_wins", "wins_2p", "wins_4p", "kills"})
      block.insert(QLatin1String(k), static_cast<qint64>(json::i64(stored, QLatin1String(k))));
    if (rank == 1) {
      // Any seat count other than 2 goes to wins_4p. A team win raises both that counter and
      // team_wins.
      const QString key = seat_count == 2 ? QStringLiteral("wins_2p") : QStringLiteral("wins_4p");
      block.insert(key, static_cast<qint64>(json::i64(block, key)) + 1);
      if (team)
        block.insert(QStringLiteral("team_wins"),
                     static_cast<qint64>(json::i64(block, QStringLiteral("team_wins"))) + 1);
    }
    // Captures count whatever the rank, so a losing or abandoned seat keeps its own.
    block.insert(QStringLiteral("kills"),
                 static_cast<qint64>(json::i64(block, QStringLiteral("kills"))) + m.capture_counts.value(arm, 0));
    // An existing mark is kept as it is. Without a mark or a kills count, the profile is marked by
    // its matches before this one: 12 earlier matches give true, 0 gives false. A profile with
    // kills and no mark gets none.
    if (stored.contains(QStringLiteral("metrics_partial")))
      block.insert(QStringLiteral("metrics_partial"), stored.value(QStringLiteral("metrics_partial")));
    else if (!stored.contains(QStringLiteral("kills")))
      // A profile that came by neither road: its earlier matches are not in these counts.
      block.insert(QStringLiteral("metrics_partial"), json::i64(stored, QStringLiteral("matches")) > 0);

    // With an entry of 1000, a credit of 1800 gives a net of 800 and a credit of 0 gives -1000.
    // The settlement carries the gross credit, while rows and messages carry the net.
    const qint64 net = credited - m.entry;
    // A match that is not ranked still passes its payout but no statistics block, so the block
    // computed above is left out.
    settlement.seats.push_back(Settlement::Seat{pid, credited, m.ranked ? std::optional(block) : std::nullopt});
    seated.push_back(SeatResult{pid, rank, net, points});
    rows.insert(pid, QJsonObject{{QStringLiteral("arm"), arm},
                                 {QStringLiteral("rank"), rank},
                                 {QStringLiteral("abandoned"), abandoned},
                                 {QStringLiteral("coins_delta"), net},
                                 {QStringLiteral("points_delta"), points}});
  }

  // Gives unranked seats a rank for the entries. With 4 seats and 2 placements, an abandoned seat
  // without a rank gets 4 and another unranked one gets 3. The rows built above keep the raw rank,
  // which may be 0.
  const int placed = static_cast<int>(s.placements.size());
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) {
    const PlayerData* pd = s.player_by_arm(it.key());
    const int rank = pd ? pd->rank : 0;
    const bool abandoned = pd && pd->abandoned;
    QJsonObject e{{QStringLiteral("player_id"), it.value().player_id},
                  {QStringLiteral("rank"), rank > 0 ? rank : (abandoned ? seat_count : placed + 1)},
                  {QStringLiteral("abandoned"), abandoned}};
    // Team membership follows the parity of the arm: arms 0 and 2 are team 0, arms 1 and 3 are
    // team 1.
    if (team) e.insert(QStringLiteral("team"), it.key() % 2);
    settlement.entries.append(e);
  }

  // The log and its index row go to the disk ahead of the commit that pays the match: a kill
  // after the payout's journal must not leave a paid match without them. Held by the open
  // settlement, they go with its commit or not at all.
  {
    QJsonArray placements;
    for (int a : s.placements) placements.append(a);
    settlement.record = Settlement::Record{
        store.dir() + QStringLiteral("/matches/") + m.id + QStringLiteral(".jsonl"), m.mm->log_jsonl(),
        QJsonObject{{field::MATCH_ID, m.id},
                    {QStringLiteral("mode"), m.mode},
                    {QStringLiteral("entry"), m.entry},
                    {QStringLiteral("created"), m.created_unix},
                    {QStringLiteral("ended"), _hub->clock()->unix_time()},
                    {QStringLiteral("turns"), s.turn_number},
                    {QStringLiteral("placements"), placements},
                    {QStringLiteral("results"), rows},
                    {QStringLiteral("settings"), m.settings},
                    {QStringLiteral("state_hash"), s.state_hash()},
                    {QStringLiteral("config_version"), m.config_version},
                    {QStringLiteral("rules_version"), m.rules_version}},
        [this, id = m.id](bool written) {
          // The callback holds a copy of the id rather than the match, so it does not depend on
          // the match still existing when the write ends.
          if (!written) _hub->_log(QStringLiteral("ERRO: registo da partida %1 não gravado").arg(id));
        }};
  }

  // Settled before (a second call after a restart, or a repeated end), cancelled by a restart's
  // refund, paid or refunded on a seat's ledger, or the store busy: asked once, as the
  // settlement opens with the match's payouts.
  const QHash<QString, qint64> counters_before = _hooks->liveops_counters();
  // Both readings are taken before the settlement opens and the hooks run. Paired with the
  // readings after settle, they bound what this attempt added, and a failure gives back just that
  // span.
  const qint64 metrics_before = _hooks->launch_metrics_added();
  switch (store.open_settlement(settlement)) {
    case ServerStore::SettlementStart::OPEN:
      break;
    // Already settled, so the match is closed quietly: the seats are freed, and no messages, hooks
    // or statistics run a second time.
    case ServerStore::SettlementStart::SETTLED_BEFORE:
      m.finished = true;
      m.finished_ms = _now();
      for (const QString& id : m.human_players()) free_player(m, id);
      return;
    case ServerStore::SettlementStart::CANCELLED:
    case ServerStore::SettlementStart::CONFLICT:
      _end_without_payout(m);
      return;
    // Nothing has changed yet and finished is still false, so the next housekeeping beat can run
    // the whole method again.
    case ServerStore::SettlementStart::BUSY:
      _settle_failed(m, QStringLiteral("busy"), QString());
      return;
  }

  m.finished = true;
  m.finished_ms = _now();

  const double week_now = _hub->admin_now();
  for (const SeatResult& r : seated) {
    // Read again after the settlement opened with its payouts, so the balance and statistics in
    // the message come from the profile as it stands then. The seated list holds just the players
    // whose profile was found above.
    const QJsonObject* p = store.find(r.player_id);
    // Held with the messages: a failed attempt retried would post the line again, or announce a win
    // that never committed.
    if (m.entry > 0 && r.net >= CLUB_WIN_POST)
      m.pending_club_posts.push_back(HeldClubPost{
          r.player_id, QStringLiteral("ganhou %1 moedas numa partida").arg(EconomyRulesConfig::format_coins(r.net)),
          QStringLiteral("win")});
    // Losses are recorded too, with a negative net. Matches without an entry stay out of the
    // weekly record.
    if (m.entry > 0) {
      QStringList others = m.human_players();
      others.removeAll(r.player_id);
      _hooks->weekly_record(r.player_id, r.net, others, week_now);
    }
    // Queued ahead of the grants, inventory and profile, so the result reaches the player first.
    // The competitive result is left empty here and filled in by _announce_settlement once the
    // commit is durable.
    _settlement_send(m, r.player_id,
                     QJsonObject{{field::TYPE, msg::MATCH_RESULT},
                                 {field::MATCH_ID, m.id},
                                 {field::RANK, r.rank},
                                 {field::COINS_DELTA, r.net},
                                 {field::BALANCE, static_cast<qint64>(json::i64(*p, K_COINS))},
                                 {field::POINTS_DELTA, r.points},
                                 {field::STATS, p->value(K_STATS).toObject()},
                                 {field::COMPETITIVE, m.ranked},
                                 {field::MODE, m.mode},
                                 {field::COMPETITIVE_RESULT, QJsonObject()}});
  }

  _hooks->launch_completed(m);
  const QHash<QString, QJsonArray> grants = _hooks->on_match_finished(m);
  for (const QString& pid : m.human_players()) {
    for (const QJsonValue& g : grants.value(pid)) {
      const QJsonObject grant = g.toObject();
      m.pending_club_posts.push_back(
          HeldClubPost{pid,
                       QStringLiteral("conquistou o prémio %1")
                           .arg(CatalogCore::text(grant.value(QStringLiteral("name")), QStringLiteral("pt"))),
                       QStringLiteral("achievement")});
      QJsonObject reward = grant;
      reward.insert(field::TYPE, msg::REWARD_GRANTED);
      _settlement_send(m, pid, reward);
    }
    // Asked for after on_match_finished, so that the grants of this match come before the
    // inventory is read. An empty answer queues nothing.
    const QJsonObject inv = _hooks->inventory_message(pid);
    if (!inv.isEmpty()) _settlement_send(m, pid, inv);
    // Queued without the profile itself, which _announce_settlement inserts from the store just
    // before sending.
    _settlement_send(m, pid, QJsonObject{{field::TYPE, msg::PROFILE}});
  }

  QString error;
  // The hook has to close the open settlement by committing it; its return value alone is not
  // accepted, as the check below shows.
  bool settled = _hooks->settle(m, settlement, &error);
  // Every count and metric row of this attempt is made by now; by the time a lost commit is heard,
  // later grants and rows may have come after them, so only this attempt's own go back.
  const QHash<QString, qint64> counters_after = _hooks->liveops_counters();
  const qint64 metrics_after = _hooks->launch_metrics_added();
  if (settled && store.settlement_open()) {
    // A hook that reports success without the journalled commit would leave the payout undurable.
    settled = false;
    error = QStringLiteral("not_committed");
  }
  // Everything of this attempt is undone; the retry comes with the housekeeping beat.
  auto failed = [this, id = m.id, counters_before, counters_after, metrics_before, metrics_after](const QString& why) {
    // This may run after _finish has returned, which is why the lambda copies the counter readings
    // and the id. The counts go back even if the match is gone, since they do not live on the
    // match.
    _hooks->give_back_liveops_counts(counters_before, counters_after);
    _hooks->take_back_launch_metrics(metrics_before, metrics_after);
    ServerMatch* mp = match(id);
    if (!mp) return;
    // Returns the match to its state before the attempt so that _finish can run again. Both queues
    // are emptied because the retry queues its messages and posts anew, and leftovers would reach
    // the players twice.
    mp->finished = false;
    mp->finished_ms = 0;
    mp->settle_unconfirmed = false;
    mp->pending_settlement.clear();
    mp->pending_club_posts.clear();
    _settle_failed(*mp, QStringLiteral("failed:") + why, QStringLiteral("competitive_result_failed ") + why);
  };
  if (!settled) {
    // Needed on this path because the settlement may still be open. The callback below makes no
    // such call, as the store itself undoes a lost commit.
    store.rollback_settlement();
    failed(error);
    return;
  }
  m.settle_failure.clear();
  m.settle_waiting = false;
  // A retry can come here a second time, when a player may already sit in another match. The newer
  // seat stays, because free_player erases an entry only while it names this match.
  for (const QString& pid : m.human_players()) free_player(m, pid);
  // Nobody hears of the result before the commit is on disk; a lost commit was undone by the store.
  m.settle_unconfirmed = true;
  // The flag above is set before the callback is registered, so the callback finds it set however
  // soon it runs. Capturing the id covers a match removed while the commit was on its way: nothing
  // is announced then.
  store.after_commit([this, id = m.id, rows, failed](bool durable) {
    if (!durable) {
      failed(QStringLiteral("commit_failed"));
      return;
    }
    if (ServerMatch* mp = match(id)) _announce_settlement(*mp, rows);
  });
}

void MatchHost::_announce_settlement(ServerMatch& m, const QJsonObject& rows) {
  ServerStore& store = _hub->store();
  // From here on a rematch is allowed, and housekeeping may release messages queued later.
  m.settle_unconfirmed = false;
  const GameState& s = m.mm->state();
  const int seat_count = static_cast<int>(m.seats.size());
  // Completes the queued messages from the profiles as they are after the commit. Without a
  // profile, a result message gets an empty competitive result and a profile message goes out as
  // it was queued.
  for (QueuedMessage& q : m.pending_settlement) {
    const QString type = q.message.value(field::TYPE).toString();
    const QJsonObject* p = store.find(q.player_id);
    if (type == msg::MATCH_RESULT) {
      const QJsonValue last =
          p ? json::get_path(*p, {QStringLiteral("competitive"), QStringLiteral("last_result")}) : QJsonValue();
      q.message.insert(QStringLiteral("competitive_result"), last.isObject() ? last : QJsonValue(QJsonObject()));
    } else if (type == msg::PROFILE && p) {
      q.message.insert(field::PROFILE, _hub->_public_profile(*p));
    }
  }
  flush_settlement(m);
  // Posted after the players' own messages, and taken off the match first so that a post cannot be
  // made twice from the same list.
  const std::vector<HeldClubPost> posts = std::move(m.pending_club_posts);
  m.pending_club_posts.clear();
  for (const HeldClubPost& post : posts) _hooks->club_post(post.player_id, post.text, post.kind);

  // The log and the index row went to the disk ahead of the commit (_finish).
  QJsonArray placements;
  for (int a : s.placements) placements.append(a);
  // Read anew at the announcement, so it can be later than the end time in the log's index row,
  // above all after retries. The duration drops fractions: created at 1000 and announced at 1300.7
  // gives 300 seconds.
  const double ended = _hub->clock()->unix_time();
  _hooks->live_show_finished(m, rows);

  const int duration = static_cast<int>(ended - m.created_unix);
  _hub->_analytics(QStringLiteral("match_finished"),
                   QJsonObject{{field::MATCH_ID, m.id},
                               {QStringLiteral("mode"), m.mode},
                               {QStringLiteral("players"), seat_count},
                               {QStringLiteral("turns"), s.turn_number},
                               {QStringLiteral("duration_s"), duration},
                               {QStringLiteral("pieces"), s.config->pieces_per_player},
                               {QStringLiteral("world_loop"), s.config->world_loop_enabled}});
  for (const QString& pid : m.human_players())
    _hub->_analytics(QStringLiteral("match_completed"), QJsonObject{{QStringLiteral("player_id"), pid},
                                                                    {field::MATCH_ID, m.id},
                                                                    {QStringLiteral("mode"), m.mode},
                                                                    {QStringLiteral("duration_s"), duration}});
  _hub->_log(QStringLiteral("partida %1 terminou: %2").arg(m.id, QString::fromUtf8(json::compact(placements))));
}

// ---------------------------------------------------------------- leave, report, rematch

void MatchHost::_on_leave(Conn& c, const protocol::LeaveMatchRequest& req) {
  if (req.match.sent.isUndefined()) {
    _hub->_error(c, INVALID_REQUEST);  // names no match at all
    return;
  }
  ServerMatch* m = match(req.match.id);
  const int arm = m ? m->arm_of(c.player_id) : -1;
  // A match that is unknown, or has no seat for this player, gets no reply; an error goes back
  // only when the request names no match.
  if (!m || arm < 0) return;
  const PlayerData* p = m->mm->state().player_by_arm(arm);
  // Rank 0 means the seat has no place yet, so leaving counts as abandoning. A player who already
  // has a rank leaves without touching the game. The broadcast may end the match, so the
  // settlement can run before the seat is freed below.
  if (!m->finished && p && p->rank == 0) {
    _hub->_analytics(QStringLiteral("match_abandoned"),
                     QJsonObject{{field::MATCH_ID, m->id},
                                 {QStringLiteral("player_id"), c.player_id},
                                 {QStringLiteral("reason"), QStringLiteral("left")}});
    _broadcast_events(*m, m->mm->abandon(arm, QStringLiteral("left")));
  }
  // Harmless if _finish has already freed the seat, because the entry is erased only while it
  // names this match.
  free_player(*m, c.player_id);
  _hub->_send(c, QJsonObject{{field::TYPE, msg::MATCH_CLOSED}, {field::MATCH_ID, m->id}});
}

void MatchHost::_on_report(Conn& c, const protocol::ReportRequest& req) {
  ServerMatch* m = match(req.match.id);
  const int arm = m ? m->arm_of(c.player_id) : -1;
  if (!m || arm < 0) {
    _hub->_error(c, err::SPECTATOR_READ_ONLY);
    return;
  }
  // The reason is client text and each report lands in the match log: a reporter accuses
  // each seat once, with a short reason.
  const QString reason = text::left(req.reason, MAX_REPORT_REASON);
  const int target = req.target_arm;
  QStringList named;
  const QString target_id = m->player_of(target);
  // A target that is empty or the reporter's own seat widens the report to the other human
  // players: in a match of four humans, naming oneself accuses three.
  if (!target_id.isEmpty() && target_id != c.player_id) {
    named.append(target_id);
  } else {
    for (const QString& id : m->human_players())
      if (id != c.player_id) named.append(id);
  }
  QStringList accused;
  for (const QString& id : named) {
    // The separator keeps the two ids apart in the key: without it, the pairs ab, c and a, bc
    // would be the same report.
    const QString key = c.player_id + QLatin1Char('\n') + id;
    if (m->reports.contains(key)) continue;
    m->reports.insert(key);
    accused.append(id);
  }
  // A repeated report records nothing, yet it is still acknowledged below and may still leave the
  // match.
  if (!accused.isEmpty()) {
    m->mm->record_report(arm, reason, QJsonObject{{QStringLiteral("accused"), QJsonArray::fromStringList(accused)}});
    _hooks->record_report(c.player_id, m->id, reason, accused);
    _hub->_analytics(QStringLiteral("report"), QJsonObject{{field::MATCH_ID, m->id},
                                                           {QStringLiteral("player_id"), c.player_id},
                                                           {QStringLiteral("reason"), reason}});
  }
  _hub->_send(c, QJsonObject{{field::TYPE, msg::REPORT_ACK}, {field::MATCH_ID, m->id}});
  // Runs last, so the report is on the match and acknowledged before the leave can abandon the
  // seat.
  if (req.leave) _on_leave(c, protocol::LeaveMatchRequest{req.match});
}

void MatchHost::_on_rematch(Conn& c, const protocol::RematchRequest& req) {
  ServerMatch* m = match(req.match.id);
  const int arm = m ? m->arm_of(c.player_id) : -1;
  // A rematch follows a result that is on disk.
  if (!m || !m->finished || m->settle_unconfirmed || arm < 0 || m->mode == QLatin1String("tournament")) {
    _hub->_error(c, err::REMATCH_UNAVAILABLE, QString(), QJsonObject{{field::MATCH_ID, req.match.id}});
    return;
  }
  // Keyed by player, so voting twice counts once. The vote stays on the match even when a check
  // below refuses the start, and the next vote repeats those checks.
  m->rematch_votes.insert(c.player_id, true);
  QStringList needed;
  for (auto it = m->seats.cbegin(); it != m->seats.cend(); ++it) {
    const PlayerData* p = m->mm->state().player_by_arm(it.key());
    // Players who abandoned are neither counted nor told. Their absence also prevents the start:
    // with one of 4 seats abandoned, needed is 3 and never equals the seat count.
    if (!(p && p->abandoned)) needed.append(it.value().player_id);
  }
  int ready = 0;
  for (const QString& id : needed) ready += m->rematch_votes.contains(id) ? 1 : 0;
  for (const QString& id : needed)
    _hub->send_to(id, QJsonObject{{field::TYPE, msg::REMATCH_STATUS},
                                  {field::MATCH_ID, m->id},
                                  {field::READY, ready},
                                  {field::NEEDED, static_cast<int>(needed.size())}});
  if (ready < needed.size() || needed.size() != m->seats.size()) return;
  for (const QString& id : needed) {
    const QJsonObject* p = _hub->store().find(id);
    // A balance equal to the entry is enough. A missing profile is treated like too few coins, and
    // one such player stops the rematch for the whole table.
    if (!p || json::i64(*p, K_COINS) < m->entry) {
      for (const QString& other : needed)
        _error_to(other, err::INSUFFICIENT_COINS, QString(), QJsonObject{{field::MATCH_ID, m->id}});
      return;
    }
  }
  // Checked before the old match goes: a refused start would lose it with its votes and spectators.
  for (const QString& id : needed) {
    if (_player_match.contains(id) && _player_match.value(id) != m->id) {
      for (const QString& other : needed)
        _error_to(other, err::REMATCH_UNAVAILABLE, QString(), QJsonObject{{field::MATCH_ID, m->id}});
      return;
    }
  }
  // Copied before _remove, which takes the match out of the host and leaves m unusable. From here
  // on, only these copies may be read.
  const QStringList group = m->human_players();
  const QJsonObject settings = m->settings;
  const QString mode = m->mode;
  const qint64 entry = m->entry;
  const QString old_id = m->id;
  _remove(old_id);
  // The old id links the new match to the one it follows, and the last argument asks for the seat
  // order to be kept instead of drawn again.
  start_match(group, settings, mode, entry, old_id, true);
}

}  // namespace zbk::server

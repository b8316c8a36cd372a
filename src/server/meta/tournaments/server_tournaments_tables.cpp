// The draw and the table machine: countdown, match, result, rest, ready check.
#include <QDir>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/tournaments/server_tournaments.h"
#include "server/meta/tournaments/tournament_keys.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {

// A later-round table goes WAITING, RESTING, READY_CHECK, COUNTDOWN, PLAYING, FINISHED; a
// first-round table begins at COUNTDOWN. INTERRUPTED replaces PLAYING when the match is lost and
// leads back to a start. _on_ready compares with the same texts as literals, so a renamed value
// must change there too.
const QString WAITING = QStringLiteral("WAITING");
const QString RESTING = QStringLiteral("RESTING");
const QString READY_CHECK = QStringLiteral("READY_CHECK");
const QString COUNTDOWN = QStringLiteral("COUNTDOWN");
const QString PLAYING = QStringLiteral("PLAYING");
const QString INTERRUPTED = QStringLiteral("INTERRUPTED");
const QString TABLE_FINISHED = QStringLiteral("FINISHED");

// Published in the draw record so that a reader can repeat the shuffle. It is only text: a change
// to the algorithm in TournamentBracket::draw must be matched here by hand.
const QString DRAW_METHOD =
    QStringLiteral("Fisher-Yates sobre a lista ordenada; j = primeiros 12 hex de sha256(\"<semente>:<i>\") mod (i+1)");

}  // namespace

// Who should sit down at the table. An unset `present` means nobody has been sorted out yet, so
// all players count; a set but empty one means nobody came. The two must not be merged.
QStringList ServerTournaments::_expected(const TournamentRecord& t, const BracketTable& table) const {
  const auto s = t.tables.find(table.id);
  if (s == t.tables.end() || !s->second.present) return table.players;
  return *s->second.present;
}

// Built from the data stored at registration, in the order of the ids given. An id without a
// stored entry still gets an object, with "?" as its nickname, so the list keeps its length.
QJsonArray ServerTournaments::_entrants(const TournamentRecord& t, const QStringList& ids) const {
  QJsonArray out;
  for (const QString& id : ids) {
    const QJsonObject e = t.names.value(id).toObject();
    out.append(QJsonObject{
        {field::PLAYER_ID, id},
        {field::NICKNAME, e.contains(field::NICKNAME) ? json::str(e, field::NICKNAME) : QStringLiteral("?")},
        {field::AVATAR, json::integer(e, field::AVATAR)},
        {field::COUNTRY, json::str(e, field::COUNTRY)},
        {field::SKINS, json::obj(e, field::SKINS)}});
  }
  return out;
}

void ServerTournaments::_send_countdown(const TournamentRecord& t, const QString& table_id, const QStringList& to,
                                        bool restart) const {
  const auto s = t.tables.find(table_id);
  QJsonObject fields{{field::ID, t.id},
                     {tkey::TABLE, table_id},
                     {tkey::START_IN_MS, _in_ms(s == t.tables.end() ? 0.0 : s->second.start_at)}};
  // The key is sent only for a restart; an ordinary countdown message does not contain it at all.
  if (restart) fields.insert(tkey::RESTART, true);
  _hub->send_all(to, msg::make(msg::TOURNAMENT_COUNTDOWN, fields));
}

void ServerTournaments::_send_your_table(const TournamentRecord& t, const BracketTable& table,
                                         const QString& to) const {
  const auto s = t.tables.find(table.id);
  const QJsonObject m =
      msg::make(msg::TOURNAMENT_YOUR_TABLE,
                QJsonObject{{field::ID, t.id},
                            {tkey::TABLE, table.id},
                            {field::PLAYERS, _entrants(t, table.players)},
                            {tkey::CONFIRM_IN_MS, _in_ms(s == t.tables.end() ? 0.0 : s->second.confirm_deadline)}});
  // An empty `to` addresses the whole table, as _tick_tables does when the ready check opens;
  // otherwise one player gets the same message.
  if (to.isEmpty())
    _hub->send_all(table.players, m);
  else
    _hub->send_to(to, m);
}

// Only tells the player; it changes nothing in the record, so the caller must also keep him out
// through `present` or the result. The table id is empty for those who missed check-in, as no
// table existed yet.
void ServerTournaments::_eliminate(const TournamentRecord& t, const QString& player_id, const QString& table_id,
                                   const QString& reason) const {
  QJsonObject fields{{field::ID, t.id}, {field::REASON, reason}};
  if (!table_id.isEmpty()) fields.insert(tkey::TABLE, table_id);
  _hub->send_to(player_id, msg::make(msg::TOURNAMENT_ELIMINATED, fields));
}

// ---------------------------------------------------------------- the draw

void ServerTournaments::_draw(TournamentRecord& t) {
  // Step 1. The present players, in registration order.
  QStringList present;
  for (const QString& id : t.registered)
    if (t.checked_in.contains(id)) present.append(id);
  // Step 2. Too few: cancelled, nothing else.
  if (present.size() < 2) {
    _set_status(t, CANCELLED, QStringLiteral("not_enough_players"));
    _hub->send_all(t.registered, msg::make(msg::TOURNAMENT_CANCELLED,
                                           QJsonObject{{field::ID, t.id}, {field::REASON, "not_enough_players"}}));
    return;
  }
  // Step 3. The absent are out.
  for (const QString& id : t.registered) {
    if (present.contains(id)) continue;
    _audit(t, QStringLiteral("absent_checkin"), QJsonObject{{field::PLAYER_ID, id}});
    _eliminate(t, id, QString(), QStringLiteral("no_checkin"));
  }
  // Step 4. The seeded shuffle of the sorted ids.
  QStringList sorted = present;
  std::sort(sorted.begin(), sorted.end());
  // The order depends on the seed fixed at creation and on who is present. The sorted copy is used
  // only for the draw record.
  const QStringList order = TournamentBracket::draw(t.seed, present);
  // Step 5. Draw record, bracket and table states.
  t.draw = QJsonObject{{tkey::SEED_HASH, t.seed_hash},
                       {QStringLiteral("seed"), t.seed},
                       {field::PLAYERS, QJsonArray::fromStringList(sorted)},
                       {QStringLiteral("order"), QJsonArray::fromStringList(order)},
                       {QStringLiteral("method"), DRAW_METHOD}};
  // Built for the tournament's size, not for the number present, so tables may be short or empty.
  // Walkovers in _start_table and _tick_tables carry those through.
  t.bracket = TournamentBracket::build(t.size, order);
  t.tables.clear();
  // Computed once, so all first-round tables share the same start time.
  const double start_at = _now() + _real(QStringLiteral("tournament_countdown_seconds"), 10.0);
  for (const auto& round : t.bracket.rounds) {
    for (const BracketTable& table : round) {
      TournamentTableState s;
      // First-round players have just checked in, so their tables skip the ready check and go
      // straight to the countdown with everyone present. Later tables have no players yet and wait
      // for advance().
      if (table.round == 1) {
        s.status = COUNTDOWN;
        s.start_at = start_at;
        s.present = table.players;
      } else {
        s.status = WAITING;
      }
      t.tables.emplace(table.id, s);
    }
  }
  // Step 6. Audited, running.
  _audit(t, QStringLiteral("draw"), t.draw);
  // Set only after the bracket and all table states exist, because _on_ready and _tick_tables
  // start working on them as soon as the status is RUNNING.
  _set_status(t, RUNNING, QStringLiteral("draw"));
  // Step 7. The first round hears of its countdown.
  for (const BracketTable& table : t.bracket.rounds.front()) _send_countdown(t, table.id, table.players, false);
}

// ---------------------------------------------------------------- the table machine

void ServerTournaments::_tick_tables(TournamentRecord& t) {
  const double now = _now();
  QStringList due;
  QStringList ids;
  // The ids are copied first and each table is looked up again in the loop, since _record_result
  // changes the bracket on the way. A later table filled by an earlier one's result is already
  // RESTING when its turn comes in the same pass.
  for (const auto& round : t.bracket.rounds)
    for (const BracketTable& table : round) ids.append(table.id);
  for (const QString& tid : ids) {
    // Recording the final ends the tournament in the middle of the pass; the remaining tables must
    // then be left alone.
    if (t.status != RUNNING) break;
    const BracketTable* table = TournamentBracket::find(t.bracket, tid);
    TournamentTableState& s = t.tables[tid];
    if (s.status == RESTING) {
      // Nobody qualified for this table. It is recorded as an empty walkover, otherwise the tables
      // that depend on it would wait forever.
      if (table->players.isEmpty()) {
        _record_result(t, tid, TableResult{{}, {}, true});
        continue;
      }
      double rest = 0.0;
      // The table waits for the player who rests longest. With 60 seconds of rest, players who
      // qualified at 100 and at 130 may rest until 160 and 190, so the ready check opens at 190. A
      // player without an entry counts as 0.
      for (const QString& id : table->players) rest = std::max(rest, t.rest_until.value(id, 0.0));
      if (now < rest) continue;
      s.status = READY_CHECK;
      s.ready.clear();
      s.confirm_deadline = now + _real(QStringLiteral("tournament_confirm_seconds"), 20.0);
      _save(t);
      _send_your_table(t, *table, QString());
    } else if (s.status == READY_CHECK) {
      if (now >= s.confirm_deadline) _close_ready_check(t, tid);
    } else if (s.status == COUNTDOWN || s.status == INTERRUPTED) {
      // Due tables are only collected here and started after the loop, so that one save covers
      // them all.
      if (now >= s.start_at) due.append(tid);
    } else if (s.status == PLAYING) {
      // A table marked PLAYING whose match cannot be found has lost it; it is audited and given a
      // new start instead of staying in PLAYING.
      ServerMatch* m = _w.matches ? _w.matches->match(s.match_id) : nullptr;
      if (!m) {
        _audit(t, QStringLiteral("table_lost"), QJsonObject{{tkey::TABLE, tid}, {field::MATCH_ID, s.match_id}});
        _restart_table(t, tid);
        continue;
      }
      // Written on every pass while the match exists, and before the result, because
      // _record_result discards the journal.
      _write_journal(t, tid, *m);
      // The result counts once the settlement is on disk.
      if (m->finished && !m->settle_unconfirmed) _record_result(t, tid, _match_result(t, *table, *m));
    }
  }
  if (due.isEmpty()) return;
  for (const QString& tid : due)
    if (t.status == RUNNING) _start_table(t, tid, true);
  // The status is tested before each start because a walkover in the final can finish the
  // tournament. This save stands in for the one that _start_table leaves out when called from the
  // tick.
  _save(t);
}

// Reached from _on_ready when the last player confirms, or from the tick at the deadline. Both
// paths leave READY_CHECK here, so a table is closed once per check.
void ServerTournaments::_close_ready_check(TournamentRecord& t, const QString& table_id) {
  const BracketTable* table = TournamentBracket::find(t.bracket, table_id);
  TournamentTableState& s = t.tables[table_id];
  QStringList present;
  for (const QString& id : table->players) {
    if (s.ready.contains(id)) {
      present.append(id);
      continue;
    }
    _audit(t, QStringLiteral("walkover_absent"), QJsonObject{{field::PLAYER_ID, id}, {tkey::TABLE, table_id}});
    _eliminate(t, id, table_id, QStringLiteral("no_confirm"));
  }
  // Set even when nobody confirmed. The empty list lets the countdown run out, and _start_table
  // then records a walkover without players.
  s.present = present;
  s.status = COUNTDOWN;
  s.start_at = _now() + _real(QStringLiteral("tournament_next_countdown_seconds"), 5.0);
  _save(t);
  _send_countdown(t, table_id, present, false);
}

void ServerTournaments::_start_table(TournamentRecord& t, const QString& table_id, bool from_tick) {
  const BracketTable* table = TournamentBracket::find(t.bracket, table_id);
  TournamentTableState& s = t.tables[table_id];
  // Step 1. The expected players still seated here. An empty `present` means nobody came.
  QStringList group;
  for (const QString& id : _expected(t, *table))
    if (table->players.contains(id)) group.append(id);
  // Step 2. Busy elsewhere, banned or gone: out, as the match could never seat them.
  QStringList kept;
  for (const QString& id : group) {
    // The state is read at the moment of the start, so a player who confirmed and then joined
    // another match, or was banned during the countdown, is still caught.
    const QJsonObject* p = _hub->store().find(id);
    const bool seated = _w.matches && _w.matches->player_match().contains(id);
    if (!seated && p && !json::boolean(*p, QStringLiteral("banned"))) {
      kept.append(id);
      continue;
    }
    _audit(t, QStringLiteral("walkover_busy"), QJsonObject{{field::PLAYER_ID, id}, {tkey::TABLE, table_id}});
    _eliminate(t, id, table_id, QStringLiteral("busy"));
  }
  // Written only when somebody was dropped. _record_result reads it through _expected and so does
  // not tell the dropped players a second time that they are out.
  if (kept.size() != group.size()) s.present = kept;
  // Step 3. Too few for a match: a walkover.
  const int needed = TournamentBracket::is_final(t.bracket, *table) ? 2 : 3;
  // A normal table needs three players because two go through anyway: with two left both qualify
  // unplayed, with one he qualifies alone, with none the result is empty. The final is played from
  // two.
  if (kept.size() < needed) {
    _record_result(t, table_id, TableResult{kept.mid(0, 2), kept, true});
    return;
  }
  // Step 4. The match, seats in bracket order.
  const QJsonObject settings{{field::PLAYERS, static_cast<int>(kept.size())},
                             {field::PIECES, _whole(QStringLiteral("tournament_pieces"), 4)},
                             {field::WORLD_LOOP, true},
                             {field::TEAM, false},
                             {QStringLiteral("ranked"), false},
                             {tkey::TOURNAMENT, t.id},
                             {tkey::TABLE, table_id}};
  ServerMatch* m =
      _w.matches ? _w.matches->start_match(kept, settings, QStringLiteral("tournament"), 0, QString(), true) : nullptr;
  // Step 5. Nothing started: tried again shortly.
  if (!m) {
    // The status stays COUNTDOWN or INTERRUPTED, so the tick finds the table due again once the
    // new start time is reached.
    s.start_at = _now() + RETRY_START_SECONDS;
    _audit(t, QStringLiteral("table_start_failed"), QJsonObject{{tkey::TABLE, table_id}});
    return;
  }
  // Step 6. Bound and playing.
  _start_journal(t, table_id, m->id);
  _bind_match(t, table_id, *m);
  s.status = PLAYING;
  s.match_id = m->id;
  s.started_at = _now();
  // From the tick the save is left to _tick_tables, which makes one for all the tables it started.
  if (!from_tick) _save(t);
  _audit(t, QStringLiteral("table_started"),
         QJsonObject{
             {tkey::TABLE, table_id}, {field::MATCH_ID, m->id}, {field::PLAYERS, QJsonArray::fromStringList(kept)}});
}

void ServerTournaments::_bind_match(TournamentRecord& t, const QString& table_id, ServerMatch& m) {
  // Leads from a match back to its tournament and table. _record_result and _restart_table remove
  // the entry again.
  _by_match.insert(m.id, {t.id, table_id});
  m.spectators_allowed = true;
  // The default of 120.0 seconds becomes 120000 ms; a negative setting becomes 0.
  m.grace_ms = static_cast<qint64>(std::max(0.0, _real(QStringLiteral("reconnect_grace_seconds"), 120.0)) * 1000.0);
  // Disconnection times are kept on the monotonic clock, unlike the deadlines in the record, which
  // come from _now(). The two must not be mixed.
  const qint64 now_ms = _hub->clock()->monotonic_ms();
  // Absent players hold their seat as if they had just dropped: the ordinary grace applies.
  for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) {
    if (_hub->connection_of(it.value().player_id)) continue;
    // A seat given up before a restart is not held for anyone.
    const PlayerData* p = m.mm->state().player_by_arm(it.key());
    if (p && p->abandoned) continue;
    m.disconnected_since.insert(it.key(), now_ms);
    _w.matches->_broadcast_events(m, m.mm->set_connection(it.key(), RECONNECTING));
  }
  _hub->send_all(m.human_players(),
                 msg::make(msg::TOURNAMENT_TABLE_STARTED,
                           QJsonObject{{field::ID, t.id}, {tkey::TABLE, table_id}, {field::MATCH_ID, m.id}}));
}

void ServerTournaments::_restart_table(TournamentRecord& t, const QString& table_id) {
  const BracketTable* table = TournamentBracket::find(t.bracket, table_id);
  TournamentTableState& s = t.tables[table_id];
  // The mapping and the journal are both found by the old match id, so they go before it is
  // cleared below.
  _by_match.remove(s.match_id);
  _forget_journal(s.match_id);
  s.status = INTERRUPTED;
  s.match_id.clear();
  // There is no new ready check after an interruption, so the confirmation time is added to the
  // countdown: 20 + 10 = 30 seconds with the defaults.
  s.start_at = _now() + _real(QStringLiteral("tournament_confirm_seconds"), 20.0) +
               _real(QStringLiteral("tournament_countdown_seconds"), 10.0);
  // `present` is left as it was, so players who were already out before the lost match are neither
  // expected nor told of the restart.
  _send_countdown(t, table_id, table ? _expected(t, *table) : QStringList(), true);
  _save(t);
}

TableResult ServerTournaments::_match_result(const TournamentRecord& t, const BracketTable& table,
                                             const ServerMatch& m) const {
  const GameState& state = m.mm->state();
  TableResult r;
  // Players who abandoned are left out and those behind them move up: if the second of A, B, C
  // abandoned, the placements are A, C and both qualify.
  for (int arm : state.placements) {
    const PlayerData* p = state.player_by_arm(arm);
    if (p && !p->abandoned) r.placements.append(m.player_of(arm));
  }
  r.qualified = r.placements.mid(0, 2);
  // A two-seat final won by one: the other is second unless he walked away.
  if (TournamentBracket::is_final(t.bracket, table) && r.qualified.size() == 1 && m.seats.size() == 2) {
    // Without this a final decided by one finisher would name no runner-up. Only `qualified` is
    // extended; `placements` still holds the one who finished.
    for (auto it = m.seats.cbegin(); it != m.seats.cend(); ++it) {
      const PlayerData* p = state.player_by_arm(it.key());
      if (it.value().player_id != r.qualified.front() && p && !p->abandoned) r.qualified.append(it.value().player_id);
    }
  }
  return r;
}

// Used for played matches and walkovers alike. True means the result is new and was recorded;
// false means it was refused or changed nothing, and then no table state is touched.
bool ServerTournaments::_record_result(TournamentRecord& t, const QString& table_id, const TableResult& result) {
  // Step 1. Into the bracket; a refusal changes nothing.
  const auto outcome = TournamentBracket::record(t.bracket, table_id, result);
  if (!outcome.ok) {
    _audit(t, QStringLiteral("result_refused"),
           QJsonObject{
               {tkey::TABLE, table_id}, {QStringLiteral("error"), outcome.error}, {tkey::RESULT, result.to_dict()}});
    _hub->_log(QStringLiteral("tournament_result_refused %1 %2 %3").arg(t.id, table_id, outcome.error));
    return false;
  }
  // A result that is already in the bracket stops here, so players are not told twice and neither
  // the rest period nor the podium step runs again.
  if (!outcome.changed) return false;
  // Step 2. The table is done.
  const double now = _now();
  TournamentTableState& s = t.tables[table_id];
  _by_match.remove(s.match_id);
  _forget_journal(s.match_id);
  s.status = TABLE_FINISHED;
  s.finished_at = now;
  _audit(t, QStringLiteral("table_result"),
         QJsonObject{{tkey::TABLE, table_id},
                     {tkey::RESULT, result.to_dict()},
                     {tkey::RECEIPT, QStringLiteral("tournament:") + t.id + QLatin1Char(':') + table_id}});
  // Step 3. Rest for the qualified of a non-final table, out for the others.
  const BracketTable* table = TournamentBracket::find(t.bracket, table_id);
  const bool final_table = TournamentBracket::is_final(t.bracket, *table);
  const double rest = _real(QStringLiteral("tournament_rest_seconds"), 60.0);
  // Players dropped before the start were told why then.
  const QStringList expected = _expected(t, *table);
  for (const QString& id : table->players) {
    // Example: four players, one missed the ready check, three played and two qualified. The
    // absent one is skipped here, two are told they qualified, and only the third hears that he is
    // out.
    if (!result.qualified.contains(id) && !expected.contains(id)) continue;
    if (result.qualified.contains(id)) {
      // Those who qualify at the final have no next table, so they get no rest; they hear of the
      // outcome through the closing message.
      if (final_table) continue;
      // Read back by _tick_tables, which keeps the player's next table RESTING until this time has
      // passed.
      t.rest_until.insert(id, now + rest);
      _hub->send_to(id, msg::make(msg::TOURNAMENT_QUALIFIED, QJsonObject{{field::ID, t.id},
                                                                         {tkey::TABLE, table_id},
                                                                         {tkey::REST_IN_MS, _in_ms(now + rest)}}));
    } else {
      _eliminate(t, id, table_id, QStringLiteral("placed"));
    }
  }
  // Step 4. Later tables whose sources are all decided.
  for (const QString& filled : TournamentBracket::advance(t.bracket)) {
    TournamentTableState& next = t.tables[filled];
    // Every filled table goes through RESTING, even an empty one, because that is the state in
    // which the tick recognises and closes it.
    next.status = RESTING;
    _audit(
        t, QStringLiteral("table_filled"),
        QJsonObject{{tkey::TABLE, filled},
                    {field::PLAYERS, QJsonArray::fromStringList(TournamentBracket::find(t.bracket, filled)->players)}});
  }
  // Step 5. The final decides the podium.
  if (!final_table) {
    _save(t);
    return true;
  }
  const TournamentBracket::Podium podium = TournamentBracket::podium(t.bracket);
  // Stored before the status change and the payment, as _pay_rewards finds the players to be paid
  // in t.podium.
  t.podium = QJsonObject{{tkey::CHAMPION, podium.champion}, {tkey::RUNNER_UP, podium.runner_up}};
  _set_status(t, FINISHED, QStringLiteral("final"));
  // A failed commit may leave a place unpaid; it then stays open in rewards_done and the finished
  // tournament is announced all the same.
  if (_pay_rewards(t)) _save(t);
  QStringList named;
  // A final won by walkover may have no runner-up. The empty id is kept out of the names but still
  // sent in its own field below.
  for (const QString& id : {podium.champion, podium.runner_up})
    if (!id.isEmpty()) named.append(id);
  const QJsonArray names = _entrants(t, named);
  _hub->send_all(t.registered, msg::make(msg::TOURNAMENT_FINISHED, QJsonObject{{field::ID, t.id},
                                                                               {tkey::CHAMPION, podium.champion},
                                                                               {tkey::RUNNER_UP, podium.runner_up},
                                                                               {tkey::NAMES, names}}));
  return true;
}

}  // namespace zbk::server

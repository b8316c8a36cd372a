// Table journals and the recovery of playing tables after a restart.
#include <QDir>
#include <algorithm>

#include "core/clock.h"
#include "core/json_util.h"
#include "core/legal_move.h"
#include "protocol/keys.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/tournaments/server_tournaments.h"
#include "server/meta/tournaments/tournament_journal.h"
#include "server/meta/tournaments/tournament_keys.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;

// ---------------------------------------------------------------- writing

QString ServerTournaments::_journal_path(const QString& tournament_id, const QString& table_id) const {
  // The table id comes from a stored record: only the bracket's own form may name a file.
  if (!TournamentJournal::valid_table_id(table_id)) return QString();
  // Each tournament has a folder named by its id, with one file per table. Callers must test for
  // the empty path, which stands for a table id that was refused.
  return _dir() + QLatin1Char('/') + tournament_id + QLatin1Char('/') + table_id + QStringLiteral(".jsonl");
}

// The file belongs to the table, not the match, so a new match at the table replaces the journal
// of the one before. A failure is only logged and does not stop the match.
void ServerTournaments::_start_journal(const TournamentRecord& t, const QString& table_id, const QString& match_id) {
  // Clears the counters so that the next _write_journal starts from the match's first log entry,
  // to go with the emptied file.
  _forget_journal(match_id);
  const QString path = _journal_path(t.id, table_id);
  // Holds copies of both ids, since the writer may call it after this method has returned.
  const auto failed = [this, id = t.id, table_id] {
    _hub->_log(QStringLiteral("tournament_journal_failed %1 %2").arg(id, table_id));
  };
  if (path.isEmpty()) {
    failed();
    return;
  }
  // An empty journal in place of the table's last one; the writer makes the folder.
  _hub->store().write_bytes(path, QByteArray(), false, [failed](bool written) {
    if (!written) failed();
  });
}

// Dropping the busy mark also disarms a batch still queued: its callback finds no matching mark
// and leaves the position alone.
void ServerTournaments::_forget_journal(const QString& match_id) {
  _journal_pos.remove(match_id);
  _journal_busy.remove(match_id);
}

void ServerTournaments::_write_journal(const TournamentRecord& t, const QString& table_id, const ServerMatch& m) {
  // One batch at a time: the entries played meanwhile go out together once the writer is done.
  if (_journal_busy.contains(m.id)) return;
  // The position moves only after a confirmed write. With 10 entries journalled and 14 in the log,
  // entries 10 to 13 go out and the busy mark is 14; on success the position becomes 14, and
  // whatever was played meanwhile forms the next batch.
  const int from = _journal_pos.value(m.id, 0);
  const int size = m.mm->log_size();
  if (size <= from) return;
  // The hash is read together with the entries, so it describes the state right after the last of
  // them. _restore_table checks its replay against the last hash in the file.
  const QJsonArray lines = TournamentJournal::batch(m.mm->log_since(from), m.mm->state_hash(), m.id);
  // Entries that produce no lines count as done, or each later call would go through them again.
  if (lines.isEmpty()) {
    _journal_pos.insert(m.id, size);
    return;
  }
  const QString path = _journal_path(t.id, table_id);
  if (path.isEmpty()) return;
  // Marked before the call, so that the callback finds the mark however soon it runs.
  _journal_busy.insert(m.id, size);
  // Not written: the same entries are tried again on a later tick.
  _hub->store().append_bytes(path, TournamentJournal::text(lines), [this, match_id = m.id, size](bool written) {
    // Compares the size and not just the presence of a mark, so a late callback cannot pass for a
    // batch that ends elsewhere.
    if (_journal_busy.value(match_id, -1) != size) return;  // forgotten meanwhile
    _journal_busy.remove(match_id);
    if (written) _journal_pos.insert(match_id, size);
  });
}

// ---------------------------------------------------------------- replay

bool ServerTournaments::replay_into(MatchEngine& mm, const QList<QJsonObject>& log) {
  // The log is played through the engine's own requests, so its rules check each roll and move
  // again. Every way out goes through done, which leaves no forced dice behind.
  mm.allow_forced_dice(true);
  const auto done = [&mm](bool ok) {
    mm.clear_forced_dice();
    mm.allow_forced_dice(false);
    return ok;
  };
  // Types not named below, such as the creation entry and the checkpoints, are passed over.
  for (const QJsonObject& entry : log) {
    const QString type = json::str(entry, QStringLiteral("type"));
    const QJsonObject data = json::obj(entry, QStringLiteral("data"));
    const int arm = json::integer(data, QStringLiteral("arm"), -1);
    if (type == QLatin1String("ROLL_RESULT")) {
      std::vector<int> values;
      for (const QJsonValue& v : data.value(QStringLiteral("values")).toArray()) values.push_back(json::to_int(v));
      // The dice must be set before the roll is asked for: an entry with values 6 and 3 forces
      // those two, and the request then uses them in place of random ones.
      mm.force_dice(values);
      if (!mm.request_roll(arm).ok) return done(false);
    } else if (type == QLatin1String("MOVE_ACCEPTED")) {
      MoveSpec spec;
      if (!MoveSpec::from_json(json::obj(data, QStringLiteral("spec")), &spec)) return done(false);
      if (!mm.request_move(arm, spec).ok) return done(false);
    } else if (type == QLatin1String("INPUT_TIMEOUT")) {
      // Neither a timeout nor an abandon is checked for refusal here; if one leads elsewhere, it
      // shows when the caller compares state hashes.
      mm.timeout_turn();
    } else if (type == QLatin1String("INPUT_ABANDON")) {
      mm.abandon(arm, json::str(data, QStringLiteral("reason")));
    }
  }
  return done(true);
}

// ---------------------------------------------------------------- recovery

bool ServerTournaments::_result_from_receipt(TournamentRecord& t, const QString& table_id) {
  TournamentTableState& s = t.tables[table_id];
  if (!_w.matches || s.match_id.isEmpty()) return false;
  // No receipt means the match was not settled, and the caller goes on to the journal.
  const QJsonObject receipt = _w.matches->hooks().receipt(s.match_id);
  if (receipt.isEmpty()) return false;
  // Settled before the crash: its placements decide the table, and nothing is settled again.
  const QJsonObject results = json::obj(receipt, QStringLiteral("results"));
  std::vector<std::pair<int, QString>> ranked;
  for (auto it = results.begin(); it != results.end(); ++it) {
    const int rank = json::integer(it.value().toObject(), QStringLiteral("rank"));
    if (rank > 0) ranked.emplace_back(rank, it.key());
  }
  // Pairs sort by rank and then by player id, so equal ranks still give a fixed order. Ranks a: 2,
  // b: 1, c: 0 give the placements b, a; c was left out above.
  std::sort(ranked.begin(), ranked.end());
  TableResult r;
  for (const auto& [rank, pid] : ranked) r.placements.append(pid);
  // The first two go through; a shorter list gives just those it has.
  r.qualified = r.placements.mid(0, 2);
  _record_result(t, table_id, r);
  return true;
}

void ServerTournaments::_restore_table(TournamentRecord& t, const QString& table_id) {
  // Asked first, because a settled match rebuilt from its journal could be played on and settled a
  // second time.
  if (_result_from_receipt(t, table_id)) return;
  // Step 1. The journal, its first creation entry and its last checkpoint.
  const QString path = _journal_path(t.id, table_id);
  const QList<QJsonObject> log = path.isEmpty() ? QList<QJsonObject>() : TournamentJournal::read(path);
  QJsonObject created;
  QString checkpoint;
  for (const QJsonObject& e : log) {
    const QString type = json::str(e, QStringLiteral("type"));
    if (created.isEmpty() && type == QLatin1String("MATCH_CREATED")) created = json::obj(e, QStringLiteral("data"));
    if (type == TournamentJournal::STATE) checkpoint = json::str(json::obj(e, QStringLiteral("data")), "hash");
  }
  // Step 2. Nothing to rebuild from.
  if (created.isEmpty() || !_w.matches) {
    _restart_table(t, table_id);
    return;
  }
  // Step 3. Seats by arm.
  QList<QJsonObject> seat_list;
  for (const QJsonValue& v : created.value(QStringLiteral("players")).toArray()) seat_list.append(v.toObject());
  // The sort is stable, so seats with the same arm keep their order in the journal.
  std::stable_sort(seat_list.begin(), seat_list.end(), [](const QJsonObject& a, const QJsonObject& b) {
    return json::integer(a, QStringLiteral("arm")) < json::integer(b, QStringLiteral("arm"));
  });
  QJsonArray seats;
  QStringList group;
  // Both lists are filled in one pass, so the same position names the same player in the seats
  // given to setup and the ids given to start_match.
  for (const QJsonObject& p : seat_list) {
    seats.append(p);
    group.append(json::str(p, QStringLiteral("player_id")));
  }
  const QJsonObject config_dict = json::obj(created, QStringLiteral("config"));
  const RulesConfig config = RulesConfig::from_dict(config_dict);
  // The reason is audited before the table starts again, so the log shows why the old match was
  // given up.
  const auto fail = [&](const QString& reason) {
    _audit(t, QStringLiteral("recovery_failed"), QJsonObject{{tkey::TABLE, table_id}, {field::REASON, reason}});
    _restart_table(t, table_id);
  };
  // Step 4. The probe: the journal must lead where its last checkpoint says.
  std::unique_ptr<MatchEngine> probe = _w.matches->new_engine(1);
  if (!probe) {
    fail(QStringLiteral("replay_mismatch"));
    return;
  }
  probe->setup(config, seats, QStringLiteral("probe"), QStringLiteral("tournament"));
  // The replay runs first and the hash is read from its end state. A journal without a checkpoint
  // is judged by refused rolls and moves alone.
  if (!replay_into(*probe, log) || (!checkpoint.isEmpty() && probe->state_hash() != checkpoint)) {
    fail(QStringLiteral("replay_mismatch"));
    return;
  }
  // Step 5. A new server match in the same seats, played up to the same point.
  const QJsonObject settings{
      {field::PLAYERS, static_cast<int>(group.size())},
      {field::PIECES, json::integer(config_dict, QStringLiteral("pieces_per_player"),
                                    static_cast<int>(_whole(QStringLiteral("tournament_pieces"), 4)))},
      {field::WORLD_LOOP, json::boolean(config_dict, QStringLiteral("world_loop_enabled"), true)},
      {field::TEAM, false},
      {QStringLiteral("ranked"), false},
      {tkey::TOURNAMENT, t.id},
      {tkey::TABLE, table_id}};
  ServerMatch* m = _w.matches->start_match(group, settings, QStringLiteral("tournament"), 0, QString(), true);
  bool replayed = false;
  if (m) {
    // Sets the match up with the journal's rules and seats under its new id, so the replay starts
    // from the position the old match had.
    m->mm->setup(config, seats, m->id, QStringLiteral("tournament"));
    // The two engines were set up under different match ids, so this comparison works only while
    // the state hash leaves the id out.
    replayed = replay_into(*m->mm, log) && m->mm->state_hash() == probe->state_hash();
  }
  // Step 6. The server's match went elsewhere: it is dropped and the table starts again.
  if (!replayed) {
    // There is nothing to remove when start_match returned no match.
    if (m) _w.matches->remove_match(m->id);
    fail(QStringLiteral("server_replay"));
    return;
  }
  // Step 7. Bound and playing on.
  m->reset_deadline(_hub->clock()->monotonic_ms());
  // The replay marks abandoned players in the engine only; the match host has to let them go
  // separately.
  for (const PlayerData& p : m->mm->state().players)
    if (p.abandoned) _w.matches->free_player(*m, m->player_of(p.arm));
  TournamentTableState& s = t.tables[table_id];
  // The old match id is still needed to drop its binding and counters, so this comes before
  // s.match_id is overwritten.
  _by_match.remove(s.match_id);
  _forget_journal(s.match_id);
  _bind_match(t, table_id, *m);
  s.match_id = m->id;
  // The file is emptied and the new match's log is written from its start, replayed actions
  // included, so another restart can rebuild from this journal alone.
  _start_journal(t, table_id, m->id);
  _write_journal(t, table_id, *m);
  _audit(t, QStringLiteral("table_recovered"),
         QJsonObject{{tkey::TABLE, table_id},
                     {field::MATCH_ID, m->id},
                     {QStringLiteral("actions"), static_cast<int>(log.size())},
                     {QStringLiteral("hash"), m->mm->state_hash()}});
}

}  // namespace zbk::server

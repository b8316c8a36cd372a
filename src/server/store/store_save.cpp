// The store's writes: the writer's queue and confirmations, saves and queued files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/atomic_file.h"
#include "core/countries.h"
#include "core/json_util.h"
#include "core/player_skins.h"
#include "core/sha256.h"
#include "core/text_util.h"
#include "server/store/profile_keys.h"
#include "server/store/server_store.h"
#include "server/store/social_ticket.h"
#include "server/store/store_internal.h"

namespace zbk::server {

using namespace store_detail;

// ---------------------------------------------------------------- save

quint64 ServerStore::queue(StoreWriter::Item item) {
  if (item.op == 0) item.op = _next_op++;
  const quint64 op = item.op;
  _frame_items.push_back(std::move(item));
  return op;
}

void ServerStore::publish() {
  if (!_frame_records.empty()) {
    // Match logs and their index rows go ahead of everything the frame queued: they depend on
    // nothing written before them, and must be on disk before the journals of the commits that
    // pay those matches. One sync of their folder and one of the index serve them all, and the
    // journals behind them still go out together.
    _frame_records.back().sync = true;
    StoreWriter::Item rows;
    rows.kind = StoreWriter::Kind::APPEND;
    rows.op = _records_op;
    rows.path = _dir + QStringLiteral("/matches/index.jsonl");
    rows.bytes = std::exchange(_index_lines, {});
    rows.sync = true;
    rows.lead = true;
    _frame_records.push_back(std::move(rows));
    _frame_items.insert(_frame_items.begin(), std::make_move_iterator(_frame_records.begin()),
                        std::make_move_iterator(_frame_records.end()));
    _frame_records.clear();
    _records_op = 0;
  }
  if (_frame_items.empty() && !_released.empty()) {
    // Buffers to free ride with a batch: one of nothing but them, when the frame queued nothing.
    StoreWriter::Item none;
    none.kind = StoreWriter::Kind::WORK;
    queue(std::move(none));
  }
  if (_frame_items.empty()) return;
  StoreWriter::Batch b;
  b.id = _next_batch++;
  b.epoch = _epoch;
  b.items = std::move(_frame_items);
  _frame_items.clear();
  b.released = std::move(_released);
  _released.clear();
  _batches.emplace_back(b.id, b.items.back().op);
  _writer->submit(std::move(b));
}

void ServerStore::wait_idle() {
  publish();
  _writer->wait_idle();
  pickup();
}

void ServerStore::wait_quiet() {
  do wait_idle();
  while (writer_stats().queue_depth > 0);
}

void ServerStore::drain_writer() {
  publish();
  _writer->wait_idle();
}

bool ServerStore::settle_now(quint64 op) {
  wait_idle();
  return !_failed_ops.contains(op);
}

StoreWriter::Stats ServerStore::writer_stats() const {
  StoreWriter::Stats st = _writer->stats();
  st.queue_depth += static_cast<int>(_frame_items.size() + _frame_records.size());
  return st;
}

void ServerStore::adopt(const StoreWriter::Run& run) {
  // Bytes serialised from a profile that has changed since are not its bytes any more.
  if (run.layout != _layout || run.chunk >= _chunks.size()) return;
  const size_t first = run.chunk * SAVE_CHUNK;
  const size_t last = std::min(_slots.size(), first + SAVE_CHUNK);
  bool whole = last - first == run.versions.size();
  for (size_t k = 0; whole && k < run.versions.size(); ++k)
    if (_slots[first + k].version != run.versions[k]) whole = false;
  if (whole) {
    // The joined run stands for its profiles until one of them changes; their own bytes as
    // well would hold the profiles file twice (the writer serialises the rest of a run anew).
    _chunks[run.chunk] = run.joined;
    for (size_t i = first; i < last; ++i) _slots[i].bytes.clear();
    return;
  }
  for (size_t k = 0; k < run.versions.size() && first + k < last; ++k) {
    Slot& s = _slots[first + k];
    if (s.version == run.versions[k] && s.bytes.isEmpty()) s.bytes = run.bytes[k];
  }
}

void ServerStore::pickup(int64_t deadline_ms) {
  _failed_ops.clear();
  for (StoreWriter::Done& d : _writer->take_done()) {
    for (StoreWriter::Run& run : d.runs) {
      adopt(run);
      // What the frame did not keep goes back to the writer to free: a whole save hands back
      // every profile's bytes, and freeing them here held the frame for most of 0.1 s.
      for (std::vector<QByteArray>* bytes : {&run.bytes, &run.keys})
        _released.insert(_released.end(), std::make_move_iterator(bytes->begin()),
                         std::make_move_iterator(bytes->end()));
      _released.push_back(std::move(run.joined));
    }
    if (d.profiles_bytes >= 0) {
      _base_on_disk = true;
      _base_bytes = d.profiles_bytes;
    }
    if (d.changes_bytes >= 0) {
      _changes_on_disk = d.changes_bytes > 0;
      _changes_bytes = d.changes_bytes;
    }
    quint64 last = 0;
    while (!_batches.empty() && _batches.front().first <= d.batch) {
      last = _batches.front().second;
      _batches.pop_front();
    }
    for (const quint64 op : d.failed_ops) _failed_ops.insert(op);
    // Commits in order: the first lost one takes every later one with it.
    while (!_unconfirmed.empty() && _unconfirmed.front().op <= last) {
      if (_failed_ops.contains(_unconfirmed.front().op)) {
        fail_from(_unconfirmed.front().op);
        break;
      }
      Unconfirmed u = std::move(_unconfirmed.front());
      _unconfirmed.pop_front();
      for (auto& fn : u.callbacks) _ready.emplace_back(std::move(fn), true);
      // A batch may confirm hundreds of commits: the profiles they held as they were are freed
      // a slice at a time, below.
      for (Originals::Entry& e : u.originals.list) _spent.push_back(Spent{std::move(e.original), {}});
      _spent.push_back(Spent{std::nullopt, std::move(u.prev_state)});
    }
    while (!_archives.empty() && _archives.front().op <= last) {
      const ArchiveInFlight a = std::move(_archives.front());
      _archives.pop_front();
      _archiving.remove(a.player_id);
      if (_failed_ops.contains(a.op)) continue;  // the rows stay and the next pass tries again
      const QJsonObject* view = find(a.player_id);
      if (!view) continue;
      const QJsonObject rows = view->value(K_LEDGER).toObject();
      if (std::none_of(a.ids.cbegin(), a.ids.cend(), [&](const QString& id) { return rows.contains(id); })) continue;
      QJsonObject kept = rows;
      for (const QString& id : a.ids) kept.remove(id);
      edit(a.player_id)->insert(K_LEDGER, kept);
      mark_dirty();
    }
    if (_outcomes_archive.op != 0 && _outcomes_archive.op <= last) {
      const ArchiveInFlight a = std::move(_outcomes_archive);
      _outcomes_archive = ArchiveInFlight{};
      if (!_failed_ops.contains(a.op)) {
        for (const QString& id : a.ids)
          if (_outcomes.value(id) == QLatin1String("settled")) remove_outcome(id);
        _state_unsaved = true;
        _dirty = true;
      }
    }
    while (!_saves.empty() && _saves.front().op <= last) {
      const quint64 op = _saves.front().op;
      finish_save(op, !_failed_ops.contains(op));
    }
    while (!_written.empty() && _written.front().first <= last) {
      auto [op, fn] = std::move(_written.front());
      _written.pop_front();
      _ready.emplace_back(std::move(fn), !_failed_ops.contains(op));
    }
  }
  // Callbacks may queue, commit or edit profiles: never while a caller walks the profiles.
  if (_hold_callbacks > 0) return;
  bool first = true;
  while (!_ready.empty()) {
    if (!first && deadline_ms >= 0 && _clock->monotonic_ms() >= deadline_ms) break;
    first = false;
    // Taken off before it runs: a callback may commit, and a lost commit queues more.
    auto [fn, ok] = std::move(_ready.front());
    _ready.pop_front();
    fn(ok);
  }
  free_spent(deadline_ms < 0);
}

void ServerStore::free_spent(bool all) {
  if (all) {
    _spent.clear();
    return;
  }
  // A share of each frame whatever its callbacks took, so that freeing keeps up with commits.
  QElapsedTimer took;
  took.start();
  for (int n = 0; !_spent.empty(); ++n) {
    if (n >= SPENT_AT_LEAST && took.nsecsElapsed() >= SPENT_NS_PER_PICKUP) return;
    _spent.pop_front();
  }
}

void ServerStore::fail_from(quint64 op) {
  std::vector<Unconfirmed> lost;
  while (!_unconfirmed.empty() && _unconfirmed.back().op >= op) {
    lost.push_back(std::move(_unconfirmed.back()));
    _unconfirmed.pop_back();
  }
  // Newest first: each puts back what it replaced.
  for (Unconfirmed& u : lost) {
    for (const auto& e : u.originals.list) restore_profile(e.id, e.original);
    _state = u.prev_state;
    for (auto o = u.prev_outcomes.rbegin(); o != u.prev_outcomes.rend(); ++o) {
      if (o->second)
        set_outcome(o->first, *o->second);
      else
        remove_outcome(o->first);
    }
    _sequence = u.prev_sequence;
    if (u.prev_receipt)
      _pending_receipts.insert(u.journal.receipt_hash, *u.prev_receipt);
    else
      _pending_receipts.remove(u.journal.receipt_hash);
    _pending.erase(std::remove_if(_pending.begin(), _pending.end(),
                                  [&](const PendingJournal& j) { return j.path == u.journal.path; }),
                   _pending.end());
  }
  if (_companion) {
    _companion->state_committed(_state);
    _companion->profiles_reset();
  }
  _dirty = true;
  // Batches queued from now on were built after the undo: the writer takes them again.
  ++_epoch;
  for (auto u = lost.rbegin(); u != lost.rend(); ++u)
    for (auto& fn : u->callbacks) _ready.emplace_back(std::move(fn), false);
}

QString ServerStore::changes_path() const {
  return _dir + QStringLiteral("/profiles_changes.jsonl");
}

quint64 ServerStore::queue_save() {
  const quint64 op = _next_op++;
  // The profiles this save writes: those changed since the last save was queued, and those of
  // saves still in flight, which may yet fail: the journals this save removes were carried by them.
  std::vector<QString> ids;
  ids.reserve(_unsaved.size());
  QSet<QString> gone;
  for (const QString& id : std::exchange(_unsaved, {})) {
    const auto at = _index.constFind(id);
    if (at == _index.cend()) {
      if (!gone.contains(id)) {
        gone.insert(id);
        ids.push_back(id);
      }
      continue;
    }
    Slot& s = _slots[static_cast<size_t>(*at)];
    if (!s.unsaved) continue;  // listed again after a removal and a return
    s.unsaved = false;
    ids.push_back(id);
  }
  if (!_saves.empty()) {
    QSet<QString> listed(ids.cbegin(), ids.cend());
    for (const SaveInFlight& earlier : _saves)
      for (const QString& id : earlier.ids)
        if (!listed.contains(id)) {
          listed.insert(id);
          ids.push_back(id);
        }
  }
  // Their saved forms, the bytes kept where a profile has them: the writer serialises the rest.
  StoreWriter::Run changed;
  qsizetype known = 0;
  size_t unknown = 0;
  for (const QString& id : ids) {
    const auto at = _index.constFind(id);
    if (at == _index.cend()) {
      const QByteArray key = quoted_key(id);
      changed.keys.push_back(key);
      changed.bytes.push_back(key + "null");
      changed.data.emplace_back();
      changed.checkpoints.push_back(0);
      known += key.size() + 4;
      continue;
    }
    const Slot& s = _slots[static_cast<size_t>(*at)];
    changed.keys.push_back(s.key_json);
    changed.bytes.push_back(s.bytes);
    changed.data.push_back(s.bytes.isEmpty() ? s.data : QJsonObject());
    changed.checkpoints.push_back(s.checkpoint);
    if (s.bytes.isEmpty())
      ++unknown;
    else
      known += s.bytes.size();
  }
  const qint64 guess = known + static_cast<qint64>(unknown) * (_base_bytes / std::max<qint64>(1, profile_count()));
  // The whole file once the changes beside it would outgrow it: a start reads at most twice the
  // file, and the disk writes each change about twice.
  const bool whole =
      !_base_on_disk || _base_bytes < _options.whole_save_below_bytes || _changes_bytes + guess > _base_bytes;
  if (!ids.empty() && (!whole || _changes_on_disk)) {
    // Before a whole file replaces the one the changes extend, its own changes join them: a kill
    // after the new file is in place leaves the old changes beside it, and each profile's last
    // line must then be what the new file holds.
    StoreWriter::Item lines;
    lines.kind = StoreWriter::Kind::CHANGES;
    lines.op = op;
    lines.path = changes_path();
    lines.runs.push_back(std::move(changed));
    queue(std::move(lines));
    if (!whole) _frame_items.back().fault_after = "after_profiles_save";
  }
  if (!whole) {
    SaveInFlight save{op, {}, false, std::move(ids)};
    return queue_save_rest(std::move(save));
  }

  StoreWriter::Item profiles;
  profiles.kind = StoreWriter::Kind::PROFILES;
  profiles.op = op;
  profiles.path = _dir + QStringLiteral("/profiles.json");
  if (_changes_on_disk) profiles.retire = changes_path();
  // Only the runs of SAVE_CHUNK profiles with a change go to the writer as profiles, which it
  // serialises and joins and hands back; the rest go as the shared bytes kept from before.
  const size_t runs = (_slots.size() + SAVE_CHUNK - 1) / SAVE_CHUNK;
  _chunks.resize(runs);
  profiles.pieces.reserve(runs);
  for (size_t r = 0; r < runs; ++r) {
    const size_t first = r * SAVE_CHUNK;
    const size_t last = std::min(_slots.size(), first + SAVE_CHUNK);
    if (!_chunks[r].isEmpty()) {
      profiles.pieces.push_back(_chunks[r]);
      continue;
    }
    StoreWriter::Run run;
    run.piece = profiles.pieces.size();
    run.chunk = r;
    run.layout = _layout;
    for (size_t i = first; i < last; ++i) {
      const Slot& s = _slots[i];
      run.keys.push_back(s.key_json);
      run.bytes.push_back(s.bytes);
      run.data.push_back(s.bytes.isEmpty() ? s.data : QJsonObject());
      run.checkpoints.push_back(s.checkpoint);
      run.versions.push_back(s.version);
    }
    profiles.pieces.emplace_back();
    profiles.runs.push_back(std::move(run));
  }
  queue(std::move(profiles));
  _frame_items.back().fault_after = "after_profiles_save";
  return queue_save_rest(SaveInFlight{op, {}, false, std::move(ids)});
}

quint64 ServerStore::queue_save_rest(SaveInFlight save) {
  const quint64 op = save.op;
  save.state = !_pending.empty() || _state_unsaved;
  if (save.state && _pending.empty()) {
    StoreWriter::Item state;
    state.op = op;
    state.path = _dir + QStringLiteral("/competitive_state.json");
    state.json = full_state();
    state.from_json = true;
    queue(std::move(state));
  }
  _state_unsaved = false;
  if (!_pending.empty()) {
    StoreWriter::Item state;
    state.op = op;
    state.path = _dir + QStringLiteral("/competitive_state.json");
    state.json = full_state();
    state.from_json = true;
    queue(std::move(state));
    // One fsync of the receipt folder, after the last rename, covers them all.
    const int n = static_cast<int>(_pending_receipts.size());
    int i = 0;
    for (auto it = _pending_receipts.cbegin(); it != _pending_receipts.cend(); ++it, ++i) {
      StoreWriter::Item r;
      r.op = op;
      r.path = receipt_file(it.key());
      r.json = it.value();
      r.from_json = true;
      r.sync = i == n - 1;
      queue(std::move(r));
    }
    if (n > 0) _frame_items.back().fault_after = "after_receipts_save";
    StoreWriter::Item remove;
    remove.kind = StoreWriter::Kind::REMOVE;
    remove.op = op;
    for (const PendingJournal& j : _pending) remove.paths.append(j.path);
    queue(std::move(remove));
    save.journals = _pending;
  }
  if (_frame_items.empty() || _frame_items.back().op != op) {
    // Nothing to write: the save is still heard of in its turn, after what was queued before it.
    StoreWriter::Item none;
    none.kind = StoreWriter::Kind::WORK;
    none.op = op;
    queue(std::move(none));
  }
  _saves.push_back(std::move(save));
  // Changes made from here on go into the next save.
  _dirty = false;
  queue_outcomes_archive();
  return op;
}

ServerStore::ReceiptKey ServerStore::receipt_key(QStringView hex) {
  // Half the digest, as two numbers: the set of a long-running server's receipts stays a few
  // megabytes, and a lookup touches no string.
  bool ok_high = false;
  bool ok_low = false;
  const ReceiptKey k{hex.mid(0, 16).toULongLong(&ok_high, 16), hex.mid(16, 16).toULongLong(&ok_low, 16)};
  return ok_high && ok_low && hex.size() == 64 ? k : ReceiptKey{0, 0};
}

bool ServerStore::receipt_durable(const QString& id) const {
  const QString h = sha256_hex(id);
  if (_pending_receipts.contains(h)) return false;
  if (_receipts_listed) return _receipts_on_disk.contains(receipt_key(h));
  return QFileInfo::exists(receipt_file(h));
}

void ServerStore::queue_outcomes_archive() {
  if (_outcomes_archive.op != 0) return;
  if (_outcomes.size() <= OUTCOMES_KEPT) return;
  const QJsonObject& outcomes = economic_outcomes();
  QByteArray lines;
  QStringList ids;
  for (auto it = outcomes.begin(); it != outcomes.end(); ++it) {
    // Cancelled ones stay: a commit refuses them by the state, and they have no receipt.
    if (it.value().toString() != QLatin1String("settled") || !receipt_durable(it.key())) continue;
    lines += serialise(QJsonObject{{QStringLiteral("match_id"), it.key()},
                                   {QStringLiteral("outcome"), QStringLiteral("settled")},
                                   {QStringLiteral("sequence"), _sequence}}) +
             '\n';
    ids.append(it.key());
  }
  if (ids.isEmpty()) return;
  const quint64 op = append_lines(QStringLiteral("economic_outcomes.jsonl"), lines, true);
  _frame_items.back().unique_key = QStringLiteral("match_id");
  _frame_items.back().fault_after = "after_outcomes_archive";
  _outcomes_archive = ArchiveInFlight{op, QString(), ids};
}

void ServerStore::finish_save(quint64 op, bool ok) {
  auto it = std::find_if(_saves.begin(), _saves.end(), [op](const SaveInFlight& s) { return s.op == op; });
  if (it == _saves.end()) return;
  SaveInFlight save = std::move(*it);
  _saves.erase(it);
  if (!ok) {
    // The journals stay on disk and pending; the next save tries again, with these profiles.
    _dirty = true;
    _last_save_ok = false;
    if (save.state) _state_unsaved = true;
    for (const QString& id : save.ids) {
      const auto at = _index.constFind(id);
      if (at == _index.cend()) {
        _unsaved.push_back(id);
        continue;
      }
      Slot& s = _slots[static_cast<size_t>(*at)];
      if (s.unsaved) continue;
      s.unsaved = true;
      _unsaved.push_back(id);
    }
    return;
  }
  if (save.state) _state_on_disk = true;
  QSet<QString> saved;
  for (const PendingJournal& j : save.journals) saved.insert(j.path);
  _pending.erase(
      std::remove_if(_pending.begin(), _pending.end(), [&](const PendingJournal& p) { return saved.contains(p.path); }),
      _pending.end());
  for (const PendingJournal& j : save.journals) {
    if (_receipts_listed) _receipts_on_disk.insert(receipt_key(j.receipt_hash));
    const auto r = _pending_receipts.constFind(j.receipt_hash);
    if (r != _pending_receipts.cend() && json::i64(*r, QStringLiteral("sequence"), 0) == j.sequence)
      _pending_receipts.remove(j.receipt_hash);
  }
  _last_save_ok = true;
}

bool ServerStore::atomic_json(const QString& path, const QJsonObject& data) {
  return write_file_atomic(path, serialise(data), AtomicWriteOptions{true, FILE_MODE});
}

void ServerStore::settle_queued(quint64 op, Written done) {
  if (done) _written.emplace_back(op, std::move(done));
  if (!_options.deferred) settle_now(op);
}

void ServerStore::write_json(const QString& path, const QJsonObject& data, bool sync_folder, Written done) {
  StoreWriter::Item item;
  item.path = path;
  item.json = data;
  item.from_json = true;
  item.sync = sync_folder;
  settle_queued(queue(std::move(item)), std::move(done));
}

void ServerStore::write_bytes(const QString& path, const QByteArray& data, bool sync_folder, Written done) {
  StoreWriter::Item item;
  item.path = path;
  item.bytes = data;
  item.sync = sync_folder;
  settle_queued(queue(std::move(item)), std::move(done));
}

void ServerStore::write_made(const QString& path, std::function<QByteArray()> make, bool sync_folder, Written done) {
  StoreWriter::Item item;
  item.path = path;
  item.make = std::move(make);
  item.sync = sync_folder;
  settle_queued(queue(std::move(item)), std::move(done));
}

void ServerStore::append_bytes(const QString& path, const QByteArray& lines, Written done) {
  StoreWriter::Item item;
  item.kind = StoreWriter::Kind::APPEND;
  item.path = path;
  item.bytes = lines;
  item.sync = false;
  settle_queued(queue(std::move(item)), std::move(done));
}

void ServerStore::remove_paths(const QStringList& paths, Written done) {
  StoreWriter::Item item;
  item.kind = StoreWriter::Kind::REMOVE;
  item.paths = paths;
  settle_queued(queue(std::move(item)), std::move(done));
}

void ServerStore::write_match_record(const QString& log_path, const QByteArray& log, const QJsonObject& index_row,
                                     Written done) {
  MatchRecord record{log_path, log, index_row, std::move(done)};
  if (settlement_open()) {
    _held_record = std::move(record);
    return;
  }
  queue_match_record(std::move(record));
  if (!_options.deferred) wait_idle();
}

void ServerStore::queue_match_record(MatchRecord record) {
  // The frame's records share one operation, written first in its batch (publish).
  if (_records_op == 0) _records_op = _next_op++;
  _index_lines += serialise(record.index_row) + '\n';
  StoreWriter::Item file;
  file.op = _records_op;
  file.path = record.log_path;
  file.bytes = record.log;
  file.sync = false;
  file.lead = true;
  file.fault_inside = "match_log_before_rename";
  file.fault_after = "after_match_log";
  _frame_records.push_back(std::move(file));
  if (record.done) _written.emplace_back(_records_op, std::move(record.done));
}

int ServerStore::remove_stale_temporaries(qint64 before_ms) {
  // Only the shape the atomic writes give their temporary files, never a file of the data itself.
  static const QRegularExpression shape(QStringLiteral("^\\..+\\.tmp[0-9a-f]*$"));
  int removed = 0;
  QDirIterator it(_dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (!shape.match(info.fileName()).hasMatch()) continue;
    if (info.lastModified().toMSecsSinceEpoch() >= before_ms) continue;
    if (QFile::remove(info.filePath())) ++removed;
  }
  return removed;
}

void ServerStore::save_then(Written done) {
  if (!_options.deferred) {
    const bool ok = save_now();
    if (done) done(ok);
    return;
  }
  bool ok = _load_error.isEmpty() && !settlement_open() && !(_save_fault && _save_fault());
  if (ok) {
    _legacy_seen = QFileInfo::exists(legacy_journal_path());
    ok = !_legacy_seen || recover_competitive_transaction();
  }
  if (!ok) {
    // Heard at the next pickup, as a write that failed on the disk would be.
    if (done) _ready.emplace_back(std::move(done), false);
    return;
  }
  _legacy_seen = false;
  _save_timer = 0.0;
  settle_queued(queue_save(), std::move(done));
}

bool ServerStore::save_now() {
  if (!_load_error.isEmpty() || settlement_open()) return false;
  if (_save_fault && _save_fault()) {
    _last_save_ok = false;
    return false;
  }
  _legacy_seen = QFileInfo::exists(legacy_journal_path());
  if (_legacy_seen && !recover_competitive_transaction()) return false;
  _legacy_seen = false;
  _last_save_ok = false;
  return settle_now(queue_save());
}

void ServerStore::tick(double delta_seconds) {
  if (_social_keys) _social_keys->keep_up(ProfileKeys::KEEP_UP_PER_FRAME);
  _save_timer += delta_seconds;
  _compact_timer += delta_seconds;
  if (_compact_timer > 3600.0 && !settlement_open()) {
    _compact_timer = 0.0;
    if (_options.deferred) {
      _compacting = true;
      _compact_next = 0;
    } else {
      compact_profiles();
    }
  }
  if (_compacting && !settlement_open() && _load_error.isEmpty()) compact_step();
  if (_dirty && _save_timer > 2.0 && !save_in_flight()) {
    _save_timer = 0.0;
    if (!_options.deferred) {
      save_now();
    } else if (_load_error.isEmpty() && !settlement_open()) {
      _legacy_seen = QFileInfo::exists(legacy_journal_path());
      if (!_legacy_seen || recover_competitive_transaction()) {
        _legacy_seen = false;
        queue_save();
      }
    }
  }
}

}  // namespace zbk::server

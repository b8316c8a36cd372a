// Compaction of profiles and the JSON-lines logs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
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
#include "server/store/server_store.h"
#include "server/store/social_ticket.h"
#include "server/store/store_internal.h"

namespace zbk::server {

using namespace store_detail;

// ---------------------------------------------------------------- compaction and logs

bool ServerStore::trim_analytics(QJsonObject& p, double now) {
  bool changed = false;
  const std::pair<const char*, int> fields[] = {{"analytics_event_ids", 600}, {"analytics_batches", 150}};
  // Works on a copy of each map and puts it back only if something was removed, so an untouched
  // profile reports no change and its caller has nothing to mark stale.
  for (const auto& [name, limit] : fields) {
    const QString key = QLatin1String(name);
    if (!p.value(key).isObject()) continue;
    QJsonObject o = p.value(key).toObject();
    // A stored object keeps no order of its own: arrival order is the order of the times.
    std::vector<std::pair<double, QString>> order;
    order.reserve(static_cast<size_t>(o.size()));
    for (auto it = o.begin(); it != o.end(); ++it) order.emplace_back(json::to_double(it.value()), it.key());
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t front = 0;
    // The oldest entries go first, so the first one that is young enough, once the count is within
    // the limit, ends the loop. With 603 recent ids under a limit of 600, three are dropped; an
    // entry older than 172800 seconds goes even from a short list.
    while (front < order.size() && (o.size() > limit || now - order[front].first > ANALYTICS_KEEP_S)) {
      o.remove(order[front].second);
      ++front;
    }
    if (front > 0) {
      p.insert(key, o);
      changed = true;
    }
  }
  return changed;
}

// Only selects: the profile keeps its rows, and the caller removes the returned ids once the
// archive has them. `lines` receives one JSON line for each id, oldest first, and is left alone
// when nothing is old enough.
QStringList ServerStore::old_ledger_rows(const QJsonObject& p, double now, QByteArray* lines) const {
  const QJsonObject rows = p.value(K_LEDGER).toObject();
  std::vector<std::pair<double, QString>> old;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    const double ts = json::to_double(it.value().toObject().value(QStringLiteral("timestamp")));
    if (now - ts <= LEDGER_KEEP_S) continue;
    // A row whose id starts with none of these prefixes stays in the profile, whatever its age.
    for (const QString& prefix : LEDGER_PRUNABLE) {
      if (it.key().startsWith(prefix)) {
        old.emplace_back(ts, it.key());
        break;
      }
    }
  }
  QStringList ids;
  if (old.empty()) return ids;
  std::stable_sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [ts, id] : old) {
    (void)ts;
    QJsonObject row = rows.value(id).toObject();
    // Inside the profile the id is only the row's key and would be lost on a line of its own;
    // queue_archive also names this field as the unique key.
    if (!row.contains(QStringLiteral("transaction_id"))) row.insert(QStringLiteral("transaction_id"), id);
    *lines += serialise(row) + '\n';
    ids.append(id);
  }
  return ids;
}

// Returns the number of the queued write, which move_old_ledger_rows waits for and compact_step
// keeps beside the ids.
quint64 ServerStore::queue_archive(const QString& player_id, const QByteArray& lines) {
  const QString rel = QStringLiteral("ledger/") + safe_file_name(player_id) + QStringLiteral(".jsonl");
  const quint64 op = append_lines(rel, lines, true);
  // A replayed journal, or an undone commit, can bring back rows that are already archived.
  _frame_items.back().unique_key = QStringLiteral("transaction_id");
  _frame_items.back().fault_after = "after_ledger_archive";
  return op;
}

// The waiting way to archive. False means either that nothing was old enough or that the write
// failed; `p` is unchanged in both cases.
bool ServerStore::move_old_ledger_rows(const QString& player_id, QJsonObject& p, double now) {
  QByteArray lines;
  const QStringList ids = old_ledger_rows(p, now, &lines);
  if (ids.isEmpty()) return false;
  // Rows leave the profile only once the archive holds them on disk.
  if (!settle_now(queue_archive(player_id, lines))) return false;
  QJsonObject kept = p.value(K_LEDGER).toObject();
  for (const QString& id : ids) kept.remove(id);
  p.insert(K_LEDGER, kept);
  return true;
}

int ServerStore::compact_profiles() {
  if (!_load_error.isEmpty() || settlement_open()) return 0;
  const double now = _clock->unix_time();
  int changed = 0;
  // The loop waits for the writer while it holds a reference into `_slots`, so callbacks stay held
  // until the walk is done. It is a counter: each way out of the loop must reach the decrement.
  ++_hold_callbacks;
  for (Slot& s : _slots) {
    if (_archiving.contains(s.id)) continue;  // its rows are on their way already
    QJsonObject p = s.data;
    bool c = trim_analytics(p, now);
    // The call stands left of `||` so that it runs even when the analytics were trimmed; the other
    // way round, such a profile would keep its old rows.
    c = move_old_ledger_rows(s.id, p, now) || c;
    if (c) {
      s.data = p;
      stale(s);
      ++changed;
    }
  }
  --_hold_callbacks;
  if (changed > 0) mark_dirty();
  return changed;
}

// The same work spread over frames, going on from `_compact_next`. It does not wait for the disk:
// old rows are queued for the archive and stay in the profile here.
void ServerStore::compact_step() {
  const double now = _clock->unix_time();
  const size_t end = std::min(_slots.size(), _compact_next + COMPACT_PER_FRAME);
  for (; _compact_next < end; ++_compact_next) {
    Slot& s = _slots[_compact_next];
    QJsonObject p = s.data;
    // Analytics are not archived, so they are trimmed at once, even while the profile's ledger
    // rows are in flight.
    if (trim_analytics(p, now)) {
      s.data = p;
      stale(s);
      mark_dirty();
    }
    // The rows in flight are still in the profile and would be queued a second time.
    if (_archiving.contains(s.id)) continue;
    QByteArray lines;
    const QStringList ids = old_ledger_rows(s.data, now, &lines);
    if (ids.isEmpty()) continue;
    _archives.push_back(ArchiveInFlight{queue_archive(s.id, lines), s.id, ids});
    _archiving.insert(s.id);
  }
  if (_compact_next >= _slots.size()) _compacting = false;
}

void ServerStore::append_jsonl(const QString& rel_path, const QJsonObject& obj, qint64 rotate_bytes) {
  // Held lines are written by commit_competitive behind its journal, or dropped by
  // rollback_settlement.
  if (settlement_open()) {
    _held_lines.push_back(HeldLine{rel_path, obj, rotate_bytes});
    return;
  }
  write_jsonl_line(rel_path, obj, rotate_bytes);
  if (!_options.deferred) wait_idle();
}

void ServerStore::write_jsonl_line(const QString& rel_path, const QJsonObject& obj, qint64 rotate_bytes) {
  append_lines(rel_path, serialise(obj) + '\n', false);
  // Must directly follow append_lines: the setting belongs to the item just queued, the last of
  // the frame.
  _frame_items.back().rotate_bytes = rotate_bytes;
}

// `sync` is set for ledger archives, whose rows are then removed from the profile, and not for
// ordinary log lines.
quint64 ServerStore::append_lines(const QString& rel_path, const QByteArray& lines, bool sync) {
  StoreWriter::Item item;
  item.kind = StoreWriter::Kind::APPEND;
  item.path = _dir + QLatin1Char('/') + rel_path;
  item.bytes = lines;
  item.sync = sync;
  return queue(std::move(item));
}

QJsonArray ServerStore::read_jsonl(const QString& rel_path) const {
  QJsonArray out;
  if (!_frame_items.empty() || !_frame_records.empty() || _writer->stats().queue_depth > 0) {
    // Lines still on their way must be read back: let the writer get there first.
    auto* self = const_cast<ServerStore*>(this);
    // Publishing comes before the wait, as lines still gathered in the frame have not reached the
    // writer.
    self->publish();
    self->_writer->wait_idle();
  }
  QByteArray bytes;
  if (!read_file(_dir + QLatin1Char('/') + rel_path, &bytes)) return out;
  for (const QByteArray& line : bytes.split('\n')) {
    // Each line ends with a newline, so two lines split into three pieces, the last one empty.
    if (line.trimmed().isEmpty()) continue;
    QJsonObject o;
    // A line that does not parse, such as one cut short, is skipped and the rest are still
    // returned.
    if (json::parse_object(line, &o)) out.append(o);
  }
  return out;
}

}  // namespace zbk::server

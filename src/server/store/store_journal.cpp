// Journalled commits: recovery, the commit itself, settlements and receipts.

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
#include <QVarLengthArray>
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

namespace {

const QString K_ENTRIES = QStringLiteral("entries");

// The entries of `after` that are new or differ from `before`, and those it no longer has.
QJsonObject entries_changed(const QJsonObject& before, const QJsonObject& after) {
  QJsonObject set;
  QJsonArray removed;
  for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
    const auto cur = before.constFind(it.key());
    if (cur == before.constEnd() || !same_value(cur.value(), it.value())) set.insert(it.key(), it.value());
  }
  for (auto it = before.constBegin(); it != before.constEnd(); ++it)
    if (!after.contains(it.key())) removed.append(it.key());
  return QJsonObject{{QStringLiteral("set"), set}, {QStringLiteral("removed"), removed}};
}

}  // namespace

// ---------------------------------------------------------------- journals

QString ServerStore::journal_path(qint64 sequence) const {
  // Written in place, in one allocation: arg() pads one character at a time, and every commit
  // names a journal.
  static const QLatin1String FOLDER("/competitive_transactions/");
  static const QLatin1String SUFFIX(".json");
  constexpr int WIDTH = 20;
  char digits[WIDTH + 1];
  int n = 0;
  for (quint64 v = static_cast<quint64>(std::max<qint64>(sequence, 0)); n == 0 || v > 0; v /= 10)
    digits[n++] = static_cast<char>('0' + v % 10);
  QString path(_dir.size() + FOLDER.size() + std::max(n, WIDTH) + SUFFIX.size(), Qt::Uninitialized);
  QChar* out = path.data();
  out = std::copy(_dir.cbegin(), _dir.cend(), out);
  for (const char c : FOLDER) *out++ = QLatin1Char(c);
  for (int pad = n; pad < WIDTH; ++pad) *out++ = QLatin1Char('0');
  while (n > 0) *out++ = QLatin1Char(digits[--n]);
  for (const char c : SUFFIX) *out++ = QLatin1Char(c);
  return path;
}

QString ServerStore::receipt_file(const QString& hash) const {
  return _dir + QStringLiteral("/competitive_receipts/") + hash + QStringLiteral(".json");
}

bool ServerStore::legacy_present() const {
  return _options.deferred ? _legacy_seen : QFileInfo::exists(legacy_journal_path());
}

QString ServerStore::legacy_journal_path() const {
  return _dir + QStringLiteral("/competitive_transaction.json");
}

bool ServerStore::recover_competitive_transaction() {
  _pending.clear();
  _pending_receipts.clear();
  bool state_exists = false;
  QJsonObject state;
  if (!parse_file_object(_dir + QStringLiteral("/competitive_state.json"), &state, &state_exists)) {
    if (state_exists) return false;
  } else {
    _sequence = json::i64(state, QStringLiteral("sequence"), 0);
    adopt_outcomes(state);
    _state = state;
  }

  const QString folder = _dir + QStringLiteral("/competitive_transactions");
  QStringList files;
  const QString legacy = legacy_journal_path();
  const bool has_legacy = QFileInfo::exists(legacy);
  if (has_legacy) files.append(legacy);
  const QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  for (const QString& n : names) files.append(folder + QLatin1Char('/') + n);

  for (const QString& path : files) {
    fault("recovery_journal");
    QJsonObject j;
    if (!parse_file_object(path, &j)) return false;
    const qint64 version = json::i64(j, QStringLiteral("version"), 0);
    // Versions 1 and 2 carry the whole state after the commit, 3 only the keys it changed (its
    // outcomes among them, as one key), 4 the changed keys and the outcomes it recorded, 5 those
    // and, for a key of many entries, the entries changed.
    const bool entries = version == JOURNAL_VERSION_ENTRIES;
    const bool delta = version == 3 || version == JOURNAL_VERSION || entries;
    const bool whole = version == 1 || version == 2;
    if ((!delta && !whole) || !j.value(QStringLiteral("patches")).isObject() ||
        !j.value(QStringLiteral("receipt")).isObject())
      return false;
    if (whole && !j.value(QStringLiteral("state")).isObject()) return false;
    if (delta && (!j.value(QStringLiteral("set")).isObject() || !j.value(QStringLiteral("removed")).isArray()))
      return false;
    if (version >= JOURNAL_VERSION && !j.value(K_OUTCOMES).isObject()) return false;
    if (entries && !j.value(K_ENTRIES).isObject()) return false;
    const qint64 s = json::i64(j, QStringLiteral("sequence"), 0);
    const QJsonObject patches = j.value(QStringLiteral("patches")).toObject();
    for (auto it = patches.begin(); it != patches.end(); ++it) {
      const auto at = _index.constFind(it.key());
      const qint64 cp = at != _index.cend() ? checkpoint_of(_slots[static_cast<size_t>(*at)]) : 0;
      if (s == 0 || cp < s) {
        QJsonObject p = it.value().toObject();
        p.insert(K_CHECKPOINT, s);
        put_profile(it.key(), p);
      }
    }
    if (s >= _sequence) {
      if (whole) {
        QJsonObject st = j.value(QStringLiteral("state")).toObject();
        adopt_outcomes(st);
        _state = st;
      } else {
        // The journals since the state file was written follow each other: each one's keys
        // go onto the state the one before it left.
        QJsonObject set = j.value(QStringLiteral("set")).toObject();
        if (set.contains(K_OUTCOMES)) adopt_outcomes(set);
        for (auto it = set.begin(); it != set.end(); ++it) _state.insert(it.key(), it.value());
        for (const QJsonValue& k : j.value(QStringLiteral("removed")).toArray()) {
          if (k.toString() == K_OUTCOMES) {
            _outcomes.clear();
            _outcomes_json_ok = false;
          }
          _state.remove(k.toString());
        }
        const QJsonObject changed = j.value(K_ENTRIES).toObject();
        for (auto it = changed.begin(); it != changed.end(); ++it) {
          const QJsonObject change = it.value().toObject();
          QJsonObject now = _state.value(it.key()).toObject();
          const QJsonObject put = change.value(QStringLiteral("set")).toObject();
          for (auto e = put.begin(); e != put.end(); ++e) now.insert(e.key(), e.value());
          for (const QJsonValue& k : change.value(QStringLiteral("removed")).toArray()) now.remove(k.toString());
          _state.insert(it.key(), now);
        }
        const QJsonObject recorded = j.value(K_OUTCOMES).toObject();
        for (auto it = recorded.begin(); it != recorded.end(); ++it) set_outcome(it.key(), it.value().toString());
        _state.insert(QStringLiteral("sequence"), s);
      }
      _sequence = s;
    }
    const QJsonObject receipt = j.value(QStringLiteral("receipt")).toObject();
    const QString hash = sha256_hex(receipt.value(QStringLiteral("id")).toString());
    _pending.push_back(PendingJournal{path, hash, json::i64(receipt, QStringLiteral("sequence"), s)});
    _pending_receipts.insert(hash, receipt);
  }
  _state_on_disk = state_exists;
  if (_pending.empty()) return true;
  if (has_legacy) {
    const QString target = journal_path(_sequence + 1);
    if (::rename(QFile::encodeName(legacy).constData(), QFile::encodeName(target).constData()) != 0) return false;
    _pending.front().path = target;
  }
  fault("recovery_before_save");
  return save_now();
}

const QJsonObject& ServerStore::economic_outcomes() const {
  if (!_outcomes_json_ok) {
    // In key order, so that each insertion lands at the end.
    QStringList ids = _outcomes.keys();
    std::sort(ids.begin(), ids.end());
    QJsonObject o;
    for (const QString& id : ids) o.insert(id, _outcomes.value(id));
    _outcomes_json = o;
    _outcomes_json_ok = true;
  }
  return _outcomes_json;
}

QJsonObject ServerStore::full_state() const {
  QJsonObject s = _state;
  s.insert(K_OUTCOMES, economic_outcomes());
  return s;
}

void ServerStore::adopt_outcomes(QJsonObject& state) {
  const QJsonObject o = state.take(K_OUTCOMES).toObject();
  _outcomes.clear();
  _outcomes.reserve(o.size());
  for (auto it = o.begin(); it != o.end(); ++it) _outcomes.insert(it.key(), it.value().toString());
  _outcomes_json = o;
  _outcomes_json_ok = true;
}

void ServerStore::set_outcome(const QString& match_id, const QString& outcome) {
  _outcomes.insert(match_id, outcome);
  _outcomes_json_ok = false;
}

void ServerStore::remove_outcome(const QString& match_id) {
  if (_outcomes.remove(match_id)) _outcomes_json_ok = false;
}

bool ServerStore::commit_competitive(const QJsonObject& patches, QJsonObject& state, const QJsonObject& receipt) {
  if (!_load_error.isEmpty() || legacy_present()) return false;
  if (_commit_fault && _commit_fault()) return false;
  const QString id = receipt.value(QStringLiteral("id")).toString();
  const QString kind = receipt.value(QStringLiteral("kind")).toString();
  if (id.isEmpty()) return false;
  const bool is_match = kind == QStringLiteral("match");
  if (settlement_open() && (!is_match || id != _settlement_id)) return false;
  // The open settlement's own commit: its opening found no receipt and no cancellation, and
  // nothing else commits while it is open.
  const bool own_settlement = is_match && settlement_open();
  const QString hash = own_settlement ? _settlement_hash : sha256_hex(id);
  if (!own_settlement && (is_match || kind == QStringLiteral("start"))) {
    if (!receipt_by_hash(id, hash).isEmpty()) return false;
    if (!_load_error.isEmpty()) return false;
  }
  // The patches' ids and profiles, each taken out of the JSON once.
  struct Patch {
    QString id;
    QJsonObject data;
  };
  // A settlement's few on the stack.
  QVarLengthArray<Patch, 4> given;
  given.reserve(patches.size());
  for (auto it = patches.begin(); it != patches.end(); ++it) given.append(Patch{it.key(), it.value().toObject()});
  // A match committed outside a settlement of its own is asked here what the opening asks.
  if (is_match && !own_settlement) {
    if (_outcomes.value(id) == QLatin1String("cancelled")) return false;
    const QString refund = QStringLiteral("server_cancel:") + id;
    for (const Patch& p : given)
      if (p.data.value(K_LEDGER).toObject().contains(refund)) return false;
  }

  // The next state's sequence is read and written in one look among its keys.
  static const QString K_SEQUENCE = QStringLiteral("sequence");
  QJsonObject next = state;
  const auto at_sequence = next.find(K_SEQUENCE);
  const bool has_sequence = at_sequence != next.end();
  const qint64 sequence = std::max<qint64>(_sequence, has_sequence ? json::to_i64(QJsonValue(*at_sequence), 0) : 0) + 1;
  if (has_sequence)
    *at_sequence = sequence;
  else
    next.insert(K_SEQUENCE, sequence);
  // The outcomes this commit records: those a caller wrote into its state and differ from the
  // kept ones, and a match's own, each match once.
  std::vector<std::pair<QString, QString>> recorded;
  if (next.contains(K_OUTCOMES)) {
    const QJsonObject given = next.take(K_OUTCOMES).toObject();
    for (auto it = given.begin(); it != given.end(); ++it) {
      const QString v = it.value().toString();
      const auto cur = _outcomes.constFind(it.key());
      if (cur == _outcomes.cend() || *cur != v) recorded.emplace_back(it.key(), v);
    }
  }
  if (is_match) {
    const auto at = std::find_if(recorded.begin(), recorded.end(), [&](const auto& r) { return r.first == id; });
    if (at != recorded.end())
      at->second = QStringLiteral("settled");
    else
      recorded.emplace_back(id, QStringLiteral("settled"));
  }
  const QJsonObject base = _state_on_disk ? _state : QJsonObject();
  // Nothing older holds the outcomes kept so far either.
  const QJsonObject kept = _state_on_disk ? QJsonObject() : economic_outcomes();
  const QString path = journal_path(sequence);
  StoreWriter::Item item;
  item.kind = StoreWriter::Kind::JOURNAL;
  item.path = path;
  // Put together and serialised by the writer: the frame only hands over the shared parts.
  QJsonObject stamped = receipt;
  stamped.insert(QStringLiteral("sequence"), sequence);
  item.make = [patches, base, next, kept, recorded, stamped, sequence] {
    // The journal carries the keys this commit changed, not the whole state: a key the caller
    // left as it found it shares its data with the state before and compares in no time.
    QJsonObject set;
    QJsonArray removed;
    QJsonObject entries;
    for (auto it = next.constBegin(); it != next.constEnd(); ++it) {
      const auto cur = base.constFind(it.key());
      if (cur != base.constEnd() && same_value(cur.value(), it.value())) continue;
      if (cur != base.constEnd() && cur.value().isObject() && it.value().isObject()) {
        const QJsonObject before = cur.value().toObject();
        if (before.size() >= ENTRIES_APART_FROM) {
          entries.insert(it.key(), entries_changed(before, it.value().toObject()));
          continue;
        }
      }
      set.insert(it.key(), it.value());
    }
    for (auto it = base.constBegin(); it != base.constEnd(); ++it)
      if (!next.contains(it.key())) removed.append(it.key());
    QJsonObject outcomes = kept;
    for (const auto& [match, outcome] : recorded) outcomes.insert(match, outcome);
    QJsonObject journal{{QStringLiteral("version"), entries.isEmpty() ? JOURNAL_VERSION : JOURNAL_VERSION_ENTRIES},
                        {QStringLiteral("sequence"), sequence},
                        {QStringLiteral("patches"), patches},
                        {QStringLiteral("set"), set},
                        {QStringLiteral("removed"), removed},
                        {K_OUTCOMES, outcomes},
                        {QStringLiteral("receipt"), stamped}};
    if (!entries.isEmpty()) journal.insert(K_ENTRIES, entries);
    return StoreWriter::serialise_sharing(journal);
  };
  // The match's log and index row go first: once the journal is durable, so are they.
  if (is_match && settlement_open() && _held_record) queue_match_record(*std::exchange(_held_record, std::nullopt));
  const quint64 op = queue(std::move(item));
  // Where the settlement found its profiles, so each is not looked up again.
  const Originals* hints = &_settlement_originals;

  if (!_options.deferred) {
    // THE JOURNAL IS ON DISK BEFORE ANY CHANGE IN MEMORY.
    if (!settle_now(op)) return false;
  } else {
    // Applied now, confirmed later: keep what is needed to undo it if the disk refuses.
    Unconfirmed u;
    u.op = op;
    u.journal = PendingJournal{path, hash, sequence};
    u.prev_state = _state;
    u.prev_sequence = _sequence;
    for (const auto& [match, outcome] : recorded) {
      const auto cur = _outcomes.constFind(match);
      u.prev_outcomes.emplace_back(match, cur == _outcomes.cend() ? std::nullopt : std::optional<QString>(*cur));
    }
    const auto prev = _pending_receipts.constFind(hash);
    if (prev != _pending_receipts.cend()) u.prev_receipt = *prev;
    // The settlement's own are let go of below.
    if (settlement_open()) u.originals = std::exchange(_settlement_originals, {});
    // The patches' keys are distinct: only the settlement's own few are looked through.
    const auto own_end = static_cast<std::ptrdiff_t>(u.originals.list.size());
    for (const Patch& p : given) {
      const auto own_begin = u.originals.list.cbegin();
      if (std::any_of(own_begin, own_begin + own_end, [&](const Originals::Entry& e) { return e.id == p.id; }))
        continue;
      u.originals.insert(p.id, original_of(p.id));
    }
    _unconfirmed.push_back(std::move(u));
    // A list is searched in order: worth it for a settlement's few, not for a season's thousands.
    hints = _unconfirmed.back().originals.list.size() <= 64 ? &_unconfirmed.back().originals : nullptr;
  }

  _pending.push_back(PendingJournal{path, hash, sequence});
  _pending_receipts.insert(hash, stamped);
  for (Patch& p : given) {
    // The patch itself becomes the profile, shared with the journal, and the checkpoint sits
    // beside it: stamping it into the object would copy the whole profile.
    Slot& slot = slot_hinted(p.id, hints);
    slot.data = std::move(p.data);
    slot.checkpoint = sequence;
    stale(slot);
  }
  _state = next;
  for (const auto& [match, outcome] : recorded) set_outcome(match, outcome);
  _sequence = sequence;
  state = next;
  if (_companion) _companion->state_committed(next);

  if (settlement_open()) {
    _settlement_id.clear();
    _settlement_originals.clear();
    auto lines = std::move(_held_lines);
    _held_lines.clear();
    // Queued behind the journal: a lost commit takes its lines with it.
    for (const HeldLine& l : lines) write_jsonl_line(l.rel_path, l.obj, l.rotate_bytes);
    if (!_options.deferred) wait_idle();
  }
  _dirty = true;
  _last_save_ok = true;
  return true;
}

void ServerStore::after_commit(std::function<void(bool durable)> fn) {
  if (_options.deferred && !_unconfirmed.empty()) {
    _unconfirmed.back().callbacks.push_back(std::move(fn));
    return;
  }
  // Durable commits whose announcements wait for a later frame are told first.
  if (_options.deferred && !_ready.empty()) {
    _ready.emplace_back(std::move(fn), true);
    return;
  }
  fn(true);
}

void ProfileEdit::commit_with_journal() {
  if (!_p) return;
  _store->join_last_commit(_id, _original, _checkpoint);
  commit();
}

void ServerStore::join_last_commit(const QString& player_id, const QJsonObject& data, qint64 checkpoint) {
  // Without deferred writes the commit is on disk already.
  if (!_options.deferred || _unconfirmed.empty()) return;
  Original o;
  o.data = data;
  o.checkpoint = checkpoint;
  Originals& originals = _unconfirmed.back().originals;
  if (std::optional<Original>* at = originals.find(player_id))
    *at = std::move(o);
  else
    originals.insert(player_id, std::move(o));
}

ServerStore::SettlementStart ServerStore::open_settlement(const QString& id) {
  if (id.isEmpty() || !_load_error.isEmpty() || settlement_open()) return SettlementStart::BUSY;
  QString hash = sha256_hex(id);
  if (!receipt_by_hash(id, hash).isEmpty()) return SettlementStart::SETTLED_BEFORE;
  if (!_load_error.isEmpty()) return SettlementStart::BUSY;
  if (_outcomes.value(id) == QLatin1String("cancelled")) return SettlementStart::CANCELLED;
  _settlement_originals.clear();
  _held_record.reset();
  _settlement_id = id;
  _settlement_hash = std::move(hash);
  return SettlementStart::OPEN;
}

ServerStore::SettlementStart ServerStore::open_settlement(Settlement& s) {
  const SettlementStart start = open_settlement(s.match_id);
  if (start != SettlementStart::OPEN) return start;
  // A seat's ledger already shows this match paid or refunded: paying again would double the
  // coins, and neither row ever goes away, so retrying cannot help.
  const QString payout = QStringLiteral("payout:") + s.match_id;
  const QString refund = QStringLiteral("server_cancel:") + s.match_id;
  for (const Settlement::Seat& seat : s.seats) {
    const QJsonObject* p = find(seat.player_id);
    if (p && (has_transaction(*p, Currency::COINS, payout) || has_transaction(*p, Currency::COINS, refund))) {
      rollback_settlement();
      return SettlementStart::CONFLICT;
    }
  }
  const QJsonObject context{{QStringLiteral("match_id"), s.match_id}};
  for (const Settlement::Seat& seat : s.seats) {
    QJsonObject* p = edit(seat.player_id);
    if (!p) continue;
    if (credit(*p, Currency::COINS, seat.payout, QStringLiteral("match_payout"), payout, context) != Money::DONE) {
      rollback_settlement();
      return SettlementStart::CONFLICT;
    }
    p->insert(QStringLiteral("total_earnings"),
              static_cast<qint64>(json::i64(*p, QStringLiteral("total_earnings"))) + seat.payout);
    if (seat.stats) p->insert(QStringLiteral("stats"), *seat.stats);
  }
  if (s.record) {
    Settlement::Record& r = *s.record;
    _held_record = MatchRecord{std::move(r.log_path), std::move(r.log), std::move(r.index_row), std::move(r.done)};
    s.record.reset();
  }
  _dirty = true;
  return SettlementStart::OPEN;
}

bool ServerStore::commit_settlement(Settlement& s) {
  if (!settlement_open() || _settlement_id != s.match_id) return false;
  if (s.receipt.value(QStringLiteral("id")).toString() != s.match_id ||
      s.receipt.value(QStringLiteral("kind")).toString() != QLatin1String("match"))
    return false;
  return commit_competitive(s.patches, s.state, s.receipt);
}

void ServerStore::rollback_settlement() {
  if (!settlement_open()) return;
  const auto originals = std::move(_settlement_originals);
  _settlement_originals.clear();
  _settlement_id.clear();
  _held_lines.clear();
  _held_record.reset();
  for (const auto& e : originals.list) restore_profile(e.id, e.original);
  if (_companion) _companion->profiles_reset();
  _dirty = true;
}

QJsonObject ServerStore::competitive_receipt(const QString& id) {
  return receipt_by_hash(id, sha256_hex(id));
}

QJsonObject ServerStore::receipt_by_hash(const QString& id, const QString& h) {
  const auto it = _pending_receipts.constFind(h);
  if (it != _pending_receipts.cend()) return *it;
  if (_options.deferred) {
    if (!_receipts_listed) {
      _receipts_listed = true;
      for (const QString& name :
           QDir(_dir + QStringLiteral("/competitive_receipts")).entryList({QStringLiteral("*.json")}, QDir::Files))
        if (const ReceiptKey k = receipt_key(QStringView(name).chopped(5)); k != ReceiptKey{0, 0})
          _receipts_on_disk.insert(k);
    }
    if (!_receipts_on_disk.contains(receipt_key(h))) return {};
  }
  const QString path = receipt_file(h);
  if (!QFileInfo::exists(path)) return {};
  QJsonObject r;
  if (!parse_file_object(path, &r) || r.value(QStringLiteral("id")).toString() != id) {
    _load_error = QStringLiteral("competitive_receipt_corrupt");
    _last_save_ok = false;
    return {};
  }
  return r;
}

}  // namespace zbk::server

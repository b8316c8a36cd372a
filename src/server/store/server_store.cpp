#include "server/store/server_store.h"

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
#include "server/hub/social_ticket.h"

namespace zbk::server {

namespace {
const QString K_COINS = QStringLiteral("coins");
const QString K_TOKEN = QStringLiteral("token");
// Digests of secrets handed to further devices of the same account, newest last.
const QString K_DEVICE_TOKENS = QStringLiteral("device_tokens");
constexpr int DEVICE_TOKENS_MAX = 7;  // with the primary one, 8 valid secrets per account
// The providers of `social_accounts` in the order they were linked.
const QString K_SOCIAL_ORDER = QStringLiteral("social_order");
const QString K_STATS = QStringLiteral("stats");
const QString K_LEDGER = QStringLiteral("economy_transactions");
const QString K_PLAYER_ID = QStringLiteral("player_id");
const QString K_CHECKPOINT = QStringLiteral("_competitive_checkpoint_sequence");
const QString K_PUBLIC_ID = QStringLiteral("public_id");
const QString DIGEST_PREFIX = QStringLiteral("sha256:");
constexpr double LEDGER_KEEP_S = 2592000.0;  // 30 days
constexpr double ANALYTICS_KEEP_S = 172800.0;
constexpr int FILE_MODE = 0600;
// Journals written now carry the state keys their commit changed and the outcomes it recorded;
// 3 carried the outcomes as one state key, 1 and 2 the whole state.
constexpr int JOURNAL_VERSION = 4;
const QString K_OUTCOMES = QStringLiteral("economic_outcomes");
constexpr int FOLDER_MODE = 0700;

QByteArray quoted_key(const QString& id) {
  // The array form gives the JSON escaping of the text: ["..."] -> "..."
  QByteArray a = QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2) + ':';
}

QByteArray serialise(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool parse_file_object(const QString& path, QJsonObject* out, bool* exists = nullptr) {
  QByteArray bytes;
  const bool present = QFileInfo::exists(path);
  if (exists) *exists = present;
  if (!present || !read_file(path, &bytes)) return false;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
  *out = doc.object();
  return true;
}

QString safe_file_name(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (const QChar ch : s) {
    const ushort u = ch.unicode();
    const bool ok =
        (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '-' || u == '.';
    out += ok ? ch : QLatin1Char('_');
  }
  return out;
}

// The object made anew from its own text, as a restart reads it: whole, in one piece of the heap
// of the thread that makes it.
QJsonObject from_own_text(const QJsonObject& o) {
  return QJsonDocument::fromJson(QJsonDocument(o).toJson(QJsonDocument::Compact)).object();
}

QString sha256_hex(const QString& s) {
  // Every commit and receipt lookup hashes an id. Ids are nearly always short Latin-1 text, so
  // their UTF-8 is made in a buffer on the stack; anything else takes Qt's own UTF-8, which the
  // names on disk were always made from. The digits go straight into the text.
  constexpr qsizetype SHORT = 128;
  const Sha256Digest digest = [&s] {
    if (s.size() <= SHORT) {
      char utf8[2 * SHORT];
      char* at = utf8;
      bool latin1 = true;
      for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
          *at++ = static_cast<char>(u);
        } else if (u < 0x100) {
          *at++ = static_cast<char>(0xc0 | (u >> 6));
          *at++ = static_cast<char>(0x80 | (u & 0x3f));
        } else {
          latin1 = false;
          break;
        }
      }
      if (latin1) return sha256(utf8, static_cast<size_t>(at - utf8));
    }
    const QByteArray utf8 = s.toUtf8();
    return sha256(utf8.constData(), static_cast<size_t>(utf8.size()));
  }();
  static constexpr char DIGITS[] = "0123456789abcdef";
  QString hex(static_cast<qsizetype>(digest.size()) * 2, Qt::Uninitialized);
  QChar* out = hex.data();
  for (const uint8_t c : digest) {
    *out++ = QLatin1Char(DIGITS[c >> 4]);
    *out++ = QLatin1Char(DIGITS[c & 15]);
  }
  return hex;
}

// Objects and arrays that share their data are equal without a walk through them.
bool same_value(const QJsonValue& a, const QJsonValue& b) {
  if (a.isObject() && b.isObject()) return a.toObject() == b.toObject();
  if (a.isArray() && b.isArray()) return a.toArray() == b.toArray();
  return a == b;
}

bool constant_time_equal(const QByteArray& a, const QByteArray& b) {
  return SocialTicket::equal_constant_time(a, b);
}
}  // namespace

const QStringList ServerStore::LEDGER_PRUNABLE = {
    QStringLiteral("entry:"),   QStringLiteral("payout:"), QStringLiteral("gift:"),   QStringLiteral("server_cancel:"),
    QStringLiteral("ai_fund:"), QStringLiteral("ad:"),     QStringLiteral("refill:"), QStringLiteral("fraud:"),
};

ServerStore::ServerStore(const QString& dir, Clock* clock) : ServerStore(dir, clock, Options()) {}

ServerStore::ServerStore(const QString& dir, Clock* clock, Options options)
    : _dir(dir.isEmpty() ? default_dir() : QDir(dir).absolutePath()), _clock(clock), _options(std::move(options)) {
  ensure_folder(_dir, FOLDER_MODE);
  static const char* subs[] = {"matches",
                               "fairplay",
                               "analytics",
                               "admin_inbox",
                               "admin_done",
                               "competitive_transactions",
                               "competitive_receipts"};
  for (const char* s : subs) ensure_folder(_dir + QLatin1Char('/') + QLatin1String(s), FOLDER_MODE);
  // Nothing of this process writes yet, so all that is found is an earlier one's.
  if (_options.clean_temporaries) _stale_removed = remove_stale_temporaries(QDateTime::currentMSecsSinceEpoch());
  _writer = std::make_unique<StoreWriter>(_options.fault_hook);
  load();
}

ServerStore::~ServerStore() {
  // Whatever was queued still reaches the disk: the writer drains before it ends.
  publish();
  _writer.reset();
}

QString ServerStore::default_dir() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.zembrik");
  return base + QStringLiteral("/server_data");
}

// ---------------------------------------------------------------- profiles

const QJsonObject* ServerStore::find(const QString& player_id) const {
  const auto it = _index.constFind(player_id);
  return it == _index.cend() ? nullptr : &_slots[static_cast<size_t>(*it)].data;
}

QJsonObject* ServerStore::edit(const QString& player_id) {
  const auto it = _index.constFind(player_id);
  if (it == _index.cend()) return nullptr;
  Slot& s = _slots[static_cast<size_t>(*it)];
  if (settlement_open() && !_settlement_originals.contains(player_id))
    _settlement_originals.insert(player_id, original_at(s), *it);
  stale(s);
  return &s.data;
}

qint64 ServerStore::checkpoint_of(const Slot& s) {
  return std::max<qint64>(s.checkpoint, json::i64(s.data, K_CHECKPOINT, 0));
}

qint64 ServerStore::checkpoint(const QString& player_id) const {
  const auto it = _index.constFind(player_id);
  return it == _index.cend() ? 0 : checkpoint_of(_slots[static_cast<size_t>(*it)]);
}

std::optional<ServerStore::Original> ServerStore::original_of(const QString& player_id) const {
  const auto it = _index.constFind(player_id);
  if (it == _index.cend()) return std::nullopt;
  return original_at(_slots[static_cast<size_t>(*it)]);
}

ServerStore::Original ServerStore::original_at(const Slot& s) {
  Original o;
  o.data = s.data;
  o.checkpoint = s.checkpoint;
  return o;
}

void ServerStore::remember_original(const QString& player_id) {
  if (_settlement_originals.contains(player_id)) return;
  _settlement_originals.insert(player_id, original_of(player_id));
}

QJsonObject ServerStore::Original::profile() const {
  if (!ledger_apart) return data;
  QJsonObject rows = ledger;
  for (const QString& id : added) rows.remove(id);
  QJsonObject p = data;
  p.insert(K_LEDGER, rows);
  return p;
}

ServerStore::Original* ServerStore::settlement_original_of(const QJsonObject& p) {
  if (!settlement_open()) return nullptr;
  // The slot the original was taken from, checked to hold the same player still: a profile
  // added or removed meanwhile moves the slots, and then the id decides.
  for (auto& e : _settlement_originals.list) {
    if (e.slot < 0 || static_cast<size_t>(e.slot) >= _slots.size()) continue;
    const Slot& s = _slots[static_cast<size_t>(e.slot)];
    if (&s.data == &p && s.id == e.id) return e.original ? &*e.original : nullptr;
  }
  const auto at = _index.constFind(p.value(QStringLiteral("player_id")).toString());
  if (at == _index.cend() || &_slots[static_cast<size_t>(*at)].data != &p) return nullptr;
  std::optional<Original>* o = _settlement_originals.find(at.key());
  return o == nullptr || !o->has_value() ? nullptr : &**o;
}

void ServerStore::restore_profile(const QString& player_id, const std::optional<Original>& p) {
  if (p) {
    Slot& s = slot_for(player_id);
    s.data = p->profile();
    s.checkpoint = p->checkpoint;
    stale(s);
  } else if (has_profile(player_id)) {
    remove_profile(player_id);
  }
}

ServerStore::Slot& ServerStore::slot_hinted(const QString& player_id, const Originals* hints) {
  if (hints) {
    for (const auto& e : hints->list)
      if (e.slot >= 0 && static_cast<size_t>(e.slot) < _slots.size() && e.id == player_id &&
          _slots[static_cast<size_t>(e.slot)].id == player_id)
        return _slots[static_cast<size_t>(e.slot)];
  }
  return slot_for(player_id);
}

ServerStore::Slot& ServerStore::slot_for(const QString& player_id) {
  const auto it = _index.constFind(player_id);
  if (it != _index.cend()) return _slots[static_cast<size_t>(*it)];
  _index.insert(player_id, static_cast<int>(_slots.size()));
  _slots.push_back(Slot{player_id, QJsonObject(), quoted_key(player_id), QByteArray()});
  return _slots.back();
}

void ServerStore::put_profile(const QString& player_id, const QJsonObject& profile) {
  if (settlement_open()) remember_original(player_id);
  Slot& s = slot_for(player_id);
  s.data = profile;
  stale(s);
}

void ServerStore::remove_profile(const QString& player_id) {
  const auto it = _index.constFind(player_id);
  if (it == _index.cend()) return;
  if (settlement_open()) remember_original(player_id);
  const int at = *it;
  const QJsonObject& p = _slots[static_cast<size_t>(at)].data;
  const QString install = p.value(QStringLiteral("install_id")).toString();
  if (!install.isEmpty() && _installation_owners.value(install) == player_id) _installation_owners.remove(install);
  const QString number = p.value(K_PUBLIC_ID).toString();
  if (_public_ids.value(number) == player_id) _public_ids.remove(number);
  _slots.erase(_slots.begin() + at);
  _chunks.clear();  // every later profile moved: the next save joins them anew
  ++_layout;
  _index.remove(player_id);
  for (auto i = _index.begin(); i != _index.end(); ++i)
    if (*i > at) --*i;
  if (_competitive) _competitive->invalidate_player(player_id);
  mark_dirty();
}

QStringList ServerStore::player_ids() const {
  QStringList out;
  out.reserve(static_cast<qsizetype>(_slots.size()));
  for (const Slot& s : _slots) out.append(s.id);
  return out;
}

int ServerStore::repack_step(int budget) {
  if (settlement_open()) return 0;
  struct Handed {
    std::vector<QJsonObject> objects;  // replaced on the writer by their rebuilt copies
    std::vector<QString> ids;
    std::vector<quint64> versions;
  };
  auto r = std::make_shared<Handed>();
  for (; _repack_cursor < _slots.size() && static_cast<int>(r->objects.size()) < budget; ++_repack_cursor) {
    Slot& s = _slots[_repack_cursor];
    if (!s.bytes.isEmpty()) _repack_forms.push_back(std::exchange(s.bytes, {}));
    if (s.packed) continue;
    r->objects.push_back(s.data);
    r->ids.push_back(s.id);
    r->versions.push_back(s.version);
  }
  const int handed = static_cast<int>(r->objects.size());
  if (handed == 0) return 0;
  on_writer(
      [r] {
        for (QJsonObject& o : r->objects) o = from_own_text(o);
      },
      [this, r](bool ran) {
        // A settlement's originals share the pieces of the profiles it changed; a later pass takes them.
        if (!ran || settlement_open()) return;
        for (size_t k = 0; k < r->ids.size(); ++k) {
          const auto it = _index.constFind(r->ids[k]);
          if (it == _index.cend()) continue;
          Slot& s = _slots[static_cast<size_t>(*it)];
          // The same profile, so its saved bytes and version still stand.
          if (s.version != r->versions[k] || s.packed) continue;
          s.data = r->objects[k];
          s.packed = true;
        }
      });
  return handed;
}

void ServerStore::rebuild_apart(const QJsonObject& value, std::function<void(const QJsonObject&)> done) {
  auto box = std::make_shared<QJsonObject>(value);
  on_writer([box] { *box = from_own_text(*box); },
            [box, done = std::move(done)](bool ran) {
              if (ran) done(*box);
            });
}

void ServerStore::on_writer(std::function<void()> work, Written done) {
  StoreWriter::Item item;
  item.kind = StoreWriter::Kind::WORK;
  item.work = std::move(work);
  const quint64 op = queue(std::move(item));
  _repack_op = op;
  settle_queued(op, [this, op, done = std::move(done)](bool ran) {
    done(ran);
    if (_repack_op == op) _repack_op = 0;
  });
}

std::vector<QByteArray> ServerStore::take_saved_forms() {
  std::vector<QByteArray> out = std::move(_repack_forms);
  _repack_forms.clear();
  for (QByteArray& c : _chunks)
    if (!c.isEmpty()) out.push_back(std::exchange(c, {}));
  return out;
}

void ServerStore::for_each(const std::function<void(const QString&, const QJsonObject&)>& fn) const {
  for (const Slot& s : _slots) fn(s.id, s.data);
}

// ---------------------------------------------------------------- load

void ServerStore::load() {
  const QString path = _dir + QStringLiteral("/profiles.json");
  if (QFileInfo::exists(path)) {
    QByteArray bytes;
    QJsonParseError err{};
    QJsonDocument doc;
    if (read_file(path, &bytes)) {
      // Parsed on the writer's thread, so the profiles lie in its heap, apart from the small
      // records the start and every frame after it make: once a crowd has gone and the
      // profiles it changed are rebuilt there too, the main heap has no profile pages left
      // for those records to pin.
      StoreWriter::Item parse;
      parse.kind = StoreWriter::Kind::WORK;
      parse.work = [&] { doc = QJsonDocument::fromJson(bytes, &err); };
      queue(std::move(parse));
      wait_idle();
    }
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
      _load_error = QStringLiteral("profiles_invalid_json");
    } else {
      const QJsonObject all = doc.object();
      _slots.reserve(static_cast<size_t>(all.size()));
      for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonValue v = it.value();
        const QJsonObject p = v.toObject();
        if (!v.isObject() || !p.value(K_COINS).isDouble() || !p.value(K_TOKEN).isString() ||
            !p.value(K_STATS).isObject()) {
          _load_error = QStringLiteral("profiles_invalid_shape");
          break;
        }
        Slot& s = slot_for(it.key());
        s.data = p;
        s.packed = true;
      }
    }
    if (!_load_error.isEmpty()) {
      _slots.clear();
      _index.clear();
      _last_save_ok = false;
      return;
    }
  }

  // Journals first: compaction must see the recovered profiles, or rows it
  // archives would come back with a replayed journal.
  if (!recover_competitive_transaction()) {
    _load_error = QStringLiteral("competitive_recovery_failed");
    _last_save_ok = false;
    return;
  }
  _competitive = std::make_unique<CompetitiveSystem>(this);
  if (!_competitive->load_error().isEmpty()) {
    // A damaged state or a migration that could not finish: nothing runs on top of it.
    _load_error = _competitive->load_error();
    _competitive.reset();
    _last_save_ok = false;
    return;
  }
  // Writers copy the whole state, change their keys and commit the copy: give them its full shape.
  if (_state.isEmpty()) _state = _competitive->state();
  if (_options.deferred) competitive_receipt(QStringLiteral("-"));  // lists the receipts on disk once, at start

  build_public_index();
  compact_profiles();

  const qint64 now = static_cast<qint64>(_clock->unix_time());
  for (Slot& s : _slots) {
    // Login secrets are kept only as digests; older files held them in the clear.
    const QString token = s.data.value(K_TOKEN).toString();
    if (!token.startsWith(DIGEST_PREFIX)) {
      s.data.insert(K_TOKEN, token_digest(token));
      stale(s);
      _dirty = true;
    }
    if (!s.data.contains(QStringLiteral("last_seen"))) {
      s.data.insert(QStringLiteral("last_seen"), now);
      stale(s);
    }
    const QString install = s.data.value(QStringLiteral("install_id")).toString();
    if (!install.isEmpty()) _installation_owners.insert(install, s.id);
  }
  // Once, here: a settlement must never read the whole match history for a newcomer to it.
  fill_public_metrics();
}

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
    _frame_records.push_back(std::move(rows));
    _frame_items.insert(_frame_items.begin(), std::make_move_iterator(_frame_records.begin()),
                        std::make_move_iterator(_frame_records.end()));
    _frame_records.clear();
    _records_op = 0;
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
  for (const StoreWriter::Done& d : _writer->take_done()) {
    for (const StoreWriter::Run& run : d.runs) adopt(run);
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
    if (!first && deadline_ms >= 0 && _clock->monotonic_ms() >= deadline_ms) return;
    first = false;
    // Taken off before it runs: a callback may commit, and a lost commit queues more.
    auto [fn, ok] = std::move(_ready.front());
    _ready.pop_front();
    fn(ok);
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
  if (_competitive) {
    _competitive->set_state(_state);
    _competitive->invalidate_all();
  }
  _dirty = true;
  // Batches queued from now on were built after the undo: the writer takes them again.
  ++_epoch;
  for (auto u = lost.rbegin(); u != lost.rend(); ++u)
    for (auto& fn : u->callbacks) _ready.emplace_back(std::move(fn), false);
}

quint64 ServerStore::queue_save() {
  const quint64 op = _next_op++;
  StoreWriter::Item profiles;
  profiles.kind = StoreWriter::Kind::PROFILES;
  profiles.op = op;
  profiles.path = _dir + QStringLiteral("/profiles.json");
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

  SaveInFlight save{op, {}, !_pending.empty() || _state_unsaved};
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
    // The journals stay on disk and pending; the next save tries again.
    _dirty = true;
    _last_save_ok = false;
    if (save.state) _state_unsaved = true;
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
    // outcomes among them, as one key), 4 the changed keys and the outcomes it recorded.
    const bool delta = version == 3 || version == JOURNAL_VERSION;
    const bool whole = version == 1 || version == 2;
    if ((!delta && !whole) || !j.value(QStringLiteral("patches")).isObject() ||
        !j.value(QStringLiteral("receipt")).isObject())
      return false;
    if (whole && !j.value(QStringLiteral("state")).isObject()) return false;
    if (delta && (!j.value(QStringLiteral("set")).isObject() || !j.value(QStringLiteral("removed")).isArray()))
      return false;
    if (version == JOURNAL_VERSION && !j.value(K_OUTCOMES).isObject()) return false;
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
  const QString hash = sha256_hex(id);
  if (is_match || kind == QStringLiteral("start")) {
    if (!receipt_by_hash(id, hash).isEmpty()) return false;
    if (!_load_error.isEmpty()) return false;
  }
  if (is_match) {
    if (_outcomes.value(id) == QLatin1String("cancelled")) return false;
    const QString refund = QStringLiteral("server_cancel:") + id;
    for (auto it = patches.begin(); it != patches.end(); ++it) {
      if (it.value().toObject().value(K_LEDGER).toObject().contains(refund)) return false;
    }
  }

  const qint64 sequence = std::max<qint64>(_sequence, json::i64(state, QStringLiteral("sequence"), 0)) + 1;
  QJsonObject next = state;
  next.insert(QStringLiteral("sequence"), sequence);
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
    for (auto it = next.constBegin(); it != next.constEnd(); ++it) {
      const auto cur = base.constFind(it.key());
      if (cur == base.constEnd() || !same_value(cur.value(), it.value())) set.insert(it.key(), it.value());
    }
    for (auto it = base.constBegin(); it != base.constEnd(); ++it)
      if (!next.contains(it.key())) removed.append(it.key());
    QJsonObject outcomes = kept;
    for (const auto& [match, outcome] : recorded) outcomes.insert(match, outcome);
    return serialise(QJsonObject{{QStringLiteral("version"), JOURNAL_VERSION},
                                 {QStringLiteral("sequence"), sequence},
                                 {QStringLiteral("patches"), patches},
                                 {QStringLiteral("set"), set},
                                 {QStringLiteral("removed"), removed},
                                 {K_OUTCOMES, outcomes},
                                 {QStringLiteral("receipt"), stamped}});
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
    for (auto it = patches.begin(); it != patches.end(); ++it) {
      if (u.originals.contains(it.key())) continue;
      u.originals.insert(it.key(), original_of(it.key()));
    }
    _unconfirmed.push_back(std::move(u));
    hints = &_unconfirmed.back().originals;
  }

  _pending.push_back(PendingJournal{path, hash, sequence});
  _pending_receipts.insert(hash, stamped);
  for (auto it = patches.begin(); it != patches.end(); ++it) {
    // The patch itself becomes the profile, shared with the journal, and the checkpoint sits
    // beside it: stamping it into the object would copy the whole profile.
    Slot& slot = slot_hinted(it.key(), hints);
    slot.data = it.value().toObject();
    slot.checkpoint = sequence;
    stale(slot);
  }
  _state = next;
  for (const auto& [match, outcome] : recorded) set_outcome(match, outcome);
  _sequence = sequence;
  state = next;
  if (_competitive) _competitive->set_state(next);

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

bool ServerStore::begin_settlement(const QString& id) {
  if (id.isEmpty() || !_load_error.isEmpty() || settlement_open()) return false;
  _settlement_originals.clear();
  _held_record.reset();
  _settlement_id = id;
  return true;
}

void ServerStore::rollback_settlement() {
  if (!settlement_open()) return;
  const auto originals = std::move(_settlement_originals);
  _settlement_originals.clear();
  _settlement_id.clear();
  _held_lines.clear();
  _held_record.reset();
  for (const auto& e : originals.list) restore_profile(e.id, e.original);
  if (_competitive) _competitive->invalidate_all();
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

// ---------------------------------------------------------------- public numbers

void ServerStore::build_public_index() {
  _public_ids.clear();
  bool changed = false;
  for (auto it = _options.reserved_public_ids.cbegin(); it != _options.reserved_public_ids.cend(); ++it) {
    if (it.value().isEmpty() || !has_profile(it.value())) continue;
    if (find(it.value())->value(K_PUBLIC_ID).toString() != it.key()) {
      edit(it.value())->insert(K_PUBLIC_ID, it.key());
      changed = true;
    }
  }
  for (Slot& s : _slots) {
    const QString cur = s.data.value(K_PUBLIC_ID).toString();
    const auto reserved = _options.reserved_public_ids.constFind(cur);
    const bool ok = cur.size() == 8 && !_public_ids.contains(cur) &&
                    (reserved == _options.reserved_public_ids.cend() || reserved.value() == s.id);
    if (ok) {
      _public_ids.insert(cur, s.id);
    } else {
      assign_public_id(s.data);
      _public_ids.insert(s.data.value(K_PUBLIC_ID).toString(), s.id);
      stale(s);
      changed = true;
    }
  }
  if (changed) mark_dirty();
}

void ServerStore::assign_public_id(QJsonObject& p) {
  QString num;
  do {
    num = QString::number(QRandomGenerator::system()->bounded(10000000, 100000000));
  } while (_public_ids.contains(num) || _options.reserved_public_ids.contains(num));
  p.insert(K_PUBLIC_ID, num);
  _public_ids.insert(num, p.value(QStringLiteral("player_id")).toString());
}

QString ServerStore::resolve_player(const QString& id) const {
  QString t = id.trimmed();
  if (t.isEmpty()) return {};
  if (has_profile(t)) return t;
  bool digits = true;
  for (const QChar ch : t) digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  if (digits && t.size() < 8) t = t.rightJustified(8, QLatin1Char('0'));
  return _public_ids.value(t);
}

// ---------------------------------------------------------------- public statistics

int ServerStore::fill_public_metrics(const QStringList& only) {
  if (!_load_error.isEmpty()) return 0;
  struct Counts {
    qint64 counted = 0, wins_2p = 0, wins_4p = 0, team_wins = 0, earnings = 0, kills = 0;
  };
  QHash<QString, Counts> need;
  auto consider = [&](const QString& id) {
    const QJsonObject* p = find(id);
    if (!p) return;
    if (p->value(K_STATS).toObject().contains(QStringLiteral("kills")) && p->contains(QStringLiteral("total_earnings")))
      return;
    need.insert(id, Counts{});
  };
  if (only.isEmpty()) {
    for (const Slot& s : _slots) consider(s.id);
  } else {
    for (const QString& id : only) consider(id);
  }
  if (need.isEmpty()) return 0;

  // One pass over the index; each match log is read once for all its seats that need it.
  std::vector<std::pair<QString, std::vector<std::pair<QString, int>>>> logs;  // file -> (player, arm)
  for (const QJsonValue& v : read_jsonl(QStringLiteral("matches/index.jsonl"))) {
    const QJsonObject row = v.toObject();
    const QJsonObject results = row.value(QStringLiteral("results")).toObject();
    std::vector<std::pair<QString, int>> seats;
    for (auto it = results.begin(); it != results.end(); ++it) {
      const auto n = need.find(it.key());
      if (n == need.end()) continue;
      const QJsonObject result = it.value().toObject();
      Counts& c = *n;
      ++c.counted;
      const QJsonObject settings = row.value(QStringLiteral("settings")).toObject();
      if (json::integer(result, QStringLiteral("rank")) == 1) {
        if (json::integer(settings, QStringLiteral("players"), 2) == 2)
          ++c.wins_2p;
        else
          ++c.wins_4p;
        if (json::boolean(settings, QStringLiteral("team"))) ++c.team_wins;
      }
      c.earnings += std::max<qint64>(
          0, json::i64(result, QStringLiteral("coins_delta")) + json::i64(row, QStringLiteral("entry")));
      seats.emplace_back(it.key(), json::integer(result, QStringLiteral("arm"), -1));
    }
    if (seats.empty()) continue;
    QString log = row.value(QStringLiteral("match_id")).toString();
    for (QChar& ch : log)
      if (!ch.isLetterOrNumber() && ch != QLatin1Char('_') && ch != QLatin1Char('-')) ch = QLatin1Char('_');
    logs.emplace_back(QStringLiteral("matches/") + log + QStringLiteral(".jsonl"), std::move(seats));
  }
  QHash<QString, QHash<int, qint64>> captures;  // file -> arm -> captures, each file read once
  for (const auto& [file, seats] : logs) {
    auto cached = captures.find(file);
    if (cached == captures.end()) {
      QHash<int, qint64> by_arm;
      for (const QJsonValue& e : read_jsonl(file)) {
        const QJsonObject entry = e.toObject();
        if (entry.value(QStringLiteral("type")).toString() == QStringLiteral("CAPTURE"))
          ++by_arm[json::integer(entry.value(QStringLiteral("data")).toObject(), QStringLiteral("arm"), -2)];
      }
      cached = captures.insert(file, by_arm);
    }
    for (const auto& [pid, arm] : seats) need[pid].kills += cached->value(arm, 0);
  }

  for (auto it = need.cbegin(); it != need.cend(); ++it) {
    const Counts& c = it.value();
    QJsonObject* p = edit(it.key());
    QJsonObject stats = p->value(K_STATS).toObject();
    const std::pair<const char*, qint64> fills[] = {
        {"team_wins", c.team_wins}, {"wins_2p", c.wins_2p}, {"wins_4p", c.wins_4p}, {"kills", c.kills}};
    for (const auto& [k, n] : fills)
      if (!stats.contains(QLatin1String(k))) stats.insert(QLatin1String(k), n);
    stats.insert(QStringLiteral("metrics_partial"), c.counted < json::i64(stats, QStringLiteral("matches")));
    p->insert(K_STATS, stats);
    p->insert(QStringLiteral("total_earnings"), c.earnings);
  }
  mark_dirty();
  return static_cast<int>(need.size());
}

// ---------------------------------------------------------------- compaction and logs

bool ServerStore::trim_analytics(QJsonObject& p, double now) {
  bool changed = false;
  const std::pair<const char*, int> fields[] = {{"analytics_event_ids", 600}, {"analytics_batches", 150}};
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

QStringList ServerStore::old_ledger_rows(const QJsonObject& p, double now, QByteArray* lines) const {
  const QJsonObject rows = p.value(K_LEDGER).toObject();
  std::vector<std::pair<double, QString>> old;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    const double ts = json::to_double(it.value().toObject().value(QStringLiteral("timestamp")));
    if (now - ts <= LEDGER_KEEP_S) continue;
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
    if (!row.contains(QStringLiteral("transaction_id"))) row.insert(QStringLiteral("transaction_id"), id);
    *lines += serialise(row) + '\n';
    ids.append(id);
  }
  return ids;
}

quint64 ServerStore::queue_archive(const QString& player_id, const QByteArray& lines) {
  const QString rel = QStringLiteral("ledger/") + safe_file_name(player_id) + QStringLiteral(".jsonl");
  const quint64 op = append_lines(rel, lines, true);
  // A replayed journal, or an undone commit, can bring back rows that are already archived.
  _frame_items.back().unique_key = QStringLiteral("transaction_id");
  _frame_items.back().fault_after = "after_ledger_archive";
  return op;
}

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
  ++_hold_callbacks;
  for (Slot& s : _slots) {
    if (_archiving.contains(s.id)) continue;  // its rows are on their way already
    QJsonObject p = s.data;
    bool c = trim_analytics(p, now);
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

void ServerStore::compact_step() {
  const double now = _clock->unix_time();
  const size_t end = std::min(_slots.size(), _compact_next + COMPACT_PER_FRAME);
  for (; _compact_next < end; ++_compact_next) {
    Slot& s = _slots[_compact_next];
    QJsonObject p = s.data;
    if (trim_analytics(p, now)) {
      s.data = p;
      stale(s);
      mark_dirty();
    }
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
  if (settlement_open()) {
    _held_lines.push_back(HeldLine{rel_path, obj, rotate_bytes});
    return;
  }
  write_jsonl_line(rel_path, obj, rotate_bytes);
  if (!_options.deferred) wait_idle();
}

void ServerStore::write_jsonl_line(const QString& rel_path, const QJsonObject& obj, qint64 rotate_bytes) {
  append_lines(rel_path, serialise(obj) + '\n', false);
  _frame_items.back().rotate_bytes = rotate_bytes;
}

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
    self->publish();
    self->_writer->wait_idle();
  }
  QByteArray bytes;
  if (!read_file(_dir + QLatin1Char('/') + rel_path, &bytes)) return out;
  for (const QByteArray& line : bytes.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    QJsonObject o;
    if (json::parse_object(line, &o)) out.append(o);
  }
  return out;
}

// ---------------------------------------------------------------- accounts

QString ServerStore::random_token(int n_bytes) {
  QByteArray bytes(n_bytes, Qt::Uninitialized);
  for (int i = 0; i < n_bytes; ++i) bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(bytes.toHex());
}

QString ServerStore::token_digest(const QString& token) {
  return DIGEST_PREFIX + sha256_hex(token);
}

QJsonObject ServerStore::create_profile(const QString& install_id, const QString& nickname, int avatar,
                                        const QString& country, QString* token_out) {
  QString id;
  do {
    id = QStringLiteral("P") + random_token(16);
  } while (has_profile(id));
  const QString token = random_token(16);
  if (token_out) *token_out = token;
  // The public statistics start at zero too: a newcomer has no history to count.
  const QJsonObject stats{{QStringLiteral("matches"), 0},
                          {QStringLiteral("wins"), 0},
                          {QStringLiteral("seconds"), 0},
                          {QStringLiteral("losses"), 0},
                          {QStringLiteral("streak"), 0},
                          {QStringLiteral("best_streak"), 0},
                          {QStringLiteral("points"), 0},
                          {QStringLiteral("abandons"), 0},
                          {QStringLiteral("team_wins"), 0},
                          {QStringLiteral("wins_2p"), 0},
                          {QStringLiteral("wins_4p"), 0},
                          {QStringLiteral("kills"), 0},
                          {QStringLiteral("metrics_partial"), false}};
  QJsonObject p{
      {QStringLiteral("player_id"), id},
      {K_TOKEN, token_digest(token)},
      {QStringLiteral("install_id"), install_id},
      {QStringLiteral("nickname"), sanitize_nick(nickname)},
      {QStringLiteral("avatar"), std::clamp(avatar, 0, 11)},
      {QStringLiteral("country"), sanitize_country(country)},
      {QStringLiteral("avatar_choice"), false},
      {K_COINS, static_cast<qint64>(_economy.starting_balance)},
      {K_STATS, stats},
      {QStringLiteral("risk_score"), 0},
      {QStringLiteral("banned"), false},
      {QStringLiteral("notices"), QJsonArray()},
      {QStringLiteral("last_refill_day"), QString()},
      {QStringLiteral("created"), _clock->unix_time()},
      {QStringLiteral("disconnects_today"), 0},
      {QStringLiteral("disconnect_day"), QString()},
      {QStringLiteral("last_seen"), static_cast<qint64>(_clock->unix_time())},
      {K_LEDGER, QJsonObject()},
      {QStringLiteral("total_earnings"), 0},
  };
  assign_public_id(p);
  if (_competitive) {
    _competitive->init_profile(p);
    _competitive->invalidate_player(id);
  }
  record_coins(p, 0, QStringLiteral("starting_balance"), QStringLiteral("initial:") + id);
  put_profile(id, p);
  if (!install_id.isEmpty()) _installation_owners.insert(install_id, id);
  mark_dirty();
  return p;
}

bool ServerStore::is_guest(const QJsonObject& p) {
  return p.value(QStringLiteral("social_accounts")).toObject().isEmpty();
}

bool ServerStore::guest_inactive(const QJsonObject& p, qint64 now, int ttl_days) {
  if (!is_guest(p) || p.contains(QStringLiteral("expired"))) return false;
  if (json::boolean(p, QStringLiteral("test_account")) || json::boolean(p, QStringLiteral("ai_bot"))) return false;
  const qint64 last = json::i64(p, QStringLiteral("last_seen"), now);
  return now - last > static_cast<qint64>(ttl_days) * 86400;
}

void ServerStore::expire_guest(const QString& player_id, qint64 now) {
  QJsonObject* p = edit(player_id);
  if (!p) return;
  const QString install = p->value(QStringLiteral("install_id")).toString();
  if (_installation_owners.value(install) == player_id) _installation_owners.remove(install);
  p->insert(QStringLiteral("install_id"), QString());
  p->insert(K_TOKEN, token_digest(random_token(16)));
  p->remove(K_DEVICE_TOKENS);
  p->insert(QStringLiteral("expired"), now);
  p->insert(QStringLiteral("notices"), QJsonArray());
  p->insert(QStringLiteral("analytics_batches"), QJsonObject());
  p->insert(QStringLiteral("analytics_event_ids"), QJsonObject());
  mark_dirty();
}

QString ServerStore::authenticate(const QString& player_id, const QString& token) const {
  const QJsonObject* p = find(player_id);
  if (!p || p->contains(QStringLiteral("expired")) || token.isEmpty()) return {};
  const QByteArray given = token_digest(token).toUtf8();
  // Every stored digest is compared, so the time taken does not tell which one matched.
  bool match = constant_time_equal(p->value(K_TOKEN).toString().toUtf8(), given);
  for (const QJsonValue& v : p->value(K_DEVICE_TOKENS).toArray())
    match = constant_time_equal(v.toString().toUtf8(), given) || match;
  return match ? player_id : QString();
}

QString ServerStore::add_device_token(const QString& player_id) {
  QJsonObject* p = edit(player_id);
  if (!p) return {};
  const QString token = random_token(16);
  QJsonArray list = p->value(K_DEVICE_TOKENS).toArray();
  list.append(token_digest(token));
  while (list.size() > DEVICE_TOKENS_MAX) list.removeFirst();
  p->insert(K_DEVICE_TOKENS, list);
  mark_dirty();
  return token;
}

QString ServerStore::social_account(const QString& origin_id, const SocialTicketClaim& claim, QJsonObject* before) {
  QString target;
  for (const Slot& s : _slots) {
    if (s.data.value(QStringLiteral("social_accounts")).toObject().value(claim.provider).toString() == claim.identity) {
      target = s.id;
      break;
    }
  }
  if (target.isEmpty()) target = origin_id;
  const QJsonObject* view = find(target);
  if (!view || json::boolean(*view, QStringLiteral("banned"))) return {};
  QJsonObject social = view->value(QStringLiteral("social_accounts")).toObject();
  const QJsonValue existing = social.value(claim.provider);
  if (existing.isString() && existing.toString() != claim.identity) return {};
  const bool first_link = social.isEmpty();
  if (before) *before = *view;

  QJsonObject* p = edit(target);
  if (!existing.isString()) {
    // The account map sorts its providers: the order of linking is kept beside it.
    QJsonArray order = p->value(K_SOCIAL_ORDER).toArray();
    order.append(claim.provider);
    p->insert(K_SOCIAL_ORDER, order);
  }
  social.insert(claim.provider, claim.identity);
  p->insert(QStringLiteral("social_accounts"), social);
  mark_dirty();
  if (first_link) {
    if (text::length(claim.name.trimmed()) >= 2) p->insert(QStringLiteral("nickname"), sanitize_nick(claim.name));
    p->insert(QStringLiteral("avatar_choice"), false);
    if (_competitive) _competitive->invalidate_player(target);
  }
  if (PlayerSkins::is_photo(claim.photo)) {
    QJsonObject photos = p->value(QStringLiteral("account_photos")).toObject();
    photos.insert(claim.provider, claim.photo);
    p->insert(QStringLiteral("account_photos"), photos);
  }
  return target;
}

QString ServerStore::first_linked_provider(const QJsonObject& profile) {
  const QJsonObject social = profile.value(QStringLiteral("social_accounts")).toObject();
  for (const QJsonValue& v : profile.value(K_SOCIAL_ORDER).toArray())
    if (social.contains(v.toString())) return v.toString();
  return social.isEmpty() ? QString() : social.begin().key();
}

QString ServerStore::sanitize_nick(const QString& text) {
  QList<char32_t> kept;
  for (const char32_t cp : text::to_code_points(text.trimmed())) {
    if (cp < 32) continue;
    kept.append(cp);
    if (kept.size() == 16) break;
  }
  if (kept.size() < 2) return QStringLiteral("Jogador");
  return text::from_code_points(kept);
}

QString ServerStore::sanitize_country(const QString& text) {
  const QString c = text.trimmed().toUpper();
  return Countries::has(c) && c.size() == 2 ? c : QStringLiteral("XX");
}

QString ServerStore::local_day() const {
  const auto t = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(_clock->unix_time() * 1000.0)).toLocalTime();
  return t.date().toString(QStringLiteral("yyyy-MM-dd"));
}

void ServerStore::daily_refill(const QString& player_id) {
  const QJsonObject* view = find(player_id);
  if (!view) return;
  const QString today = local_day();
  if (view->value(QStringLiteral("last_refill_day")).toString() == today) return;
  const qint64 before = json::i64(*view, K_COINS);
  if (before >= _economy.refill_below) return;
  const QString tid = QStringLiteral("refill:") + today;
  QJsonObject* p = edit(player_id);
  p->insert(QStringLiteral("last_refill_day"), today);
  // The row and the balance change go together: a day already paid is not paid again.
  if (!p->value(K_LEDGER).toObject().contains(tid)) {
    p->insert(K_COINS, static_cast<qint64>(_economy.refill_to));
    record_coins(*p, before, QStringLiteral("daily_refill"), tid);
  }
  mark_dirty();
}

void ServerStore::load_deleted() {
  if (_deleted_loaded) return;
  _deleted_loaded = true;
  for (const QJsonValue& v : read_jsonl(QStringLiteral("deleted_accounts.jsonl")))
    _deleted.insert(v.toObject().value(QStringLiteral("player_id")).toString());
}

void ServerStore::mark_deleted(const QString& player_id) {
  if (player_id.isEmpty()) return;
  load_deleted();
  _deleted.insert(player_id);
  append_jsonl(QStringLiteral("deleted_accounts.jsonl"),
               QJsonObject{{QStringLiteral("player_id"), player_id},
                           {QStringLiteral("ts"), static_cast<qint64>(_clock->unix_time())}});
}

void ServerStore::remove_ledger_archive(const QString& player_id) {
  if (player_id.isEmpty()) return;
  // Behind any archive lines still queued for it, which would otherwise bring the file back.
  remove_paths({_dir + QStringLiteral("/ledger/") + safe_file_name(player_id) + QStringLiteral(".jsonl")});
}

bool ServerStore::was_deleted(const QString& player_id) {
  if (player_id.isEmpty()) return false;
  load_deleted();
  return _deleted.contains(player_id);
}

QJsonObject ServerStore::public_profile(const QJsonObject& p) const {
  const QJsonObject skins = p.value(QStringLiteral("skins")).toObject();
  QJsonArray providers;
  const QJsonObject social = p.value(QStringLiteral("social_accounts")).toObject();
  for (auto it = social.begin(); it != social.end(); ++it) providers.append(it.key());
  bool avatar_choice = false;
  if (p.value(QStringLiteral("avatar_choice")).isBool()) {
    avatar_choice = p.value(QStringLiteral("avatar_choice")).toBool();
  } else {
    avatar_choice = skins.contains(QStringLiteral("avatar")) || skins.contains(QStringLiteral("photo")) ||
                    json::integer(p, QStringLiteral("avatar")) > 0;
  }
  QJsonObject out{
      {QStringLiteral("player_id"), p.value(QStringLiteral("player_id")).toString()},
      {QStringLiteral("public_id"), p.value(K_PUBLIC_ID).toString()},
      {QStringLiteral("nickname"), p.value(QStringLiteral("nickname")).toString()},
      {QStringLiteral("avatar"), json::integer(p, QStringLiteral("avatar"))},
      {QStringLiteral("country"), p.value(QStringLiteral("country")).toString()},
      {QStringLiteral("country_confirmed"), json::boolean(p, QStringLiteral("country_confirmed"))},
      {K_COINS, static_cast<qint64>(json::i64(p, K_COINS))},
      {QStringLiteral("gems"), static_cast<qint64>(json::i64(p, QStringLiteral("gems"), 0))},
      {K_STATS, p.value(K_STATS).toObject()},
      {QStringLiteral("badges"), QJsonArray()},
      {QStringLiteral("login_providers"), providers},
      {QStringLiteral("account_photos"), p.value(QStringLiteral("account_photos")).toObject()},
      {QStringLiteral("skins"), skins},
      {QStringLiteral("avatar_choice"), avatar_choice},
      {QStringLiteral("tutorial"), p.contains(QStringLiteral("tutorial"))
                                       ? p.value(QStringLiteral("tutorial")).toString()
                                       : QStringLiteral("skipped")},
  };
  if (_competitive) out.insert(QStringLiteral("competitive"), _competitive->public_data(p));
  // A copy as stored: the podium rewards keep {gold, silver} counters, which an array cast would empty.
  if (p.contains(QStringLiteral("tournament_trophies")))
    out.insert(QStringLiteral("tournament_trophies"), p.value(QStringLiteral("tournament_trophies")));
  return out;
}

}  // namespace zbk::server

/*
 * Holds the players' profiles in memory as a row of slots, loads them from disk and keeps the
 * lookups beside them in step. `_index` maps a player id to a slot position, so whatever moves
 * slots must correct it, and the public number and installation maps point back to player ids.
 * Changes pass through `edit`, `put_profile` or `remove_profile`, which first keep the original
 * while a settlement is open so that it can be restored. Heavy parsing and rebuilding is queued to
 * the writer's thread, with results taken up afterwards. Loading runs in stages, and a failure in
 * its reading or recovery stages leaves `_load_error` set.
 */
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
#include "server/store/profile_keys.h"
#include "server/store/social_ticket.h"
#include "server/store/store_internal.h"

namespace zbk::server {

namespace store_detail {

QByteArray quoted_key(const QString& id) {
  // The array form gives the JSON escaping of the text: ["..."] -> "..."
  QByteArray a = QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2) + ':';
}

QByteArray serialise(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// `exists` is filled in even when the result is false, so a caller can tell an absent file from
// one that is unreadable or holds no JSON object. `out` is written only on success.
bool parse_file_object(const QString& path, QJsonObject* out, bool* exists) {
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

// Replaces one UTF-16 unit at a time, so the length stays the same: "a/b c" becomes "a_b_c".
// Different inputs can therefore give the same name.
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
      // A Latin-1 character takes at most two UTF-8 bytes, so twice SHORT holds the longest text
      // let in here. U+00E9, for one, becomes 0xc3 0xa9.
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
          // What the buffer holds so far is dropped, and the whole text is converted again below.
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

}  // namespace store_detail

using namespace store_detail;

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
  // Must exist before `load`, which queues its parsing on it.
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
  // The pointer leads into the slots themselves, so it holds only until a profile is added or
  // removed.
  const auto it = _index.constFind(player_id);
  return it == _index.cend() ? nullptr : &_slots[static_cast<size_t>(*it)].data;
}

QJsonObject* ServerStore::edit(const QString& player_id) {
  const auto it = _index.constFind(player_id);
  if (it == _index.cend()) return nullptr;
  Slot& s = _slots[static_cast<size_t>(*it)];
  // Taken before the pointer is handed out, as the old values are gone once the caller writes
  // through it. Only the first edit of a settlement stores one, so a rollback returns to the state
  // before all of them.
  if (settlement_open() && !_settlement_originals.contains(player_id))
    _settlement_originals.insert(player_id, original_at(s), *it);
  stale(s);
  return &s.data;
}

qint64 ServerStore::checkpoint_of(const Slot& s) {
  // The number can stand in the slot, in the profile or in both, and the higher one counts: 7 in
  // the slot and 5 in the profile gives 7. A profile without the key counts as 0.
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
  // A player with no profile is remembered too, as nullopt, which tells `restore_profile` to
  // remove whatever was created since.
  _settlement_originals.insert(player_id, original_of(player_id));
}

QJsonObject ServerStore::Original::profile() const {
  if (!ledger_apart) return data;
  // With the ledger held apart, `ledger` may contain rows that came later, listed in `added`. Rows
  // a, b and c with c in `added` give back a ledger of a and b.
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
  // The address is compared as well as the id, so a mere copy of a stored profile finds no
  // original.
  const auto at = _index.constFind(p.value(QStringLiteral("player_id")).toString());
  if (at == _index.cend() || &_slots[static_cast<size_t>(*at)].data != &p) return nullptr;
  std::optional<Original>* o = _settlement_originals.find(at.key());
  return o == nullptr || !o->has_value() ? nullptr : &**o;
}

void ServerStore::restore_profile(const QString& player_id, const std::optional<Original>& p) {
  if (p) {
    // A profile removed in the meantime gets a new slot here, at the end of the row and with a new
    // serial.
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
    // Compares ids along the short list instead of hashing. Both the hint's id and the slot's
    // present id must match, since a removal may have shifted another player into that position.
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
  // Written before the slot is added, while the size is still the position the new slot will take.
  // The reference returned below holds only until the slots next grow or move.
  _index.insert(player_id, static_cast<int>(_slots.size()));
  _slots.push_back(Slot{player_id, QJsonObject(), quoted_key(player_id), QByteArray()});
  _slots.back().serial = _next_serial++;
  return _slots.back();
}

void ServerStore::put_profile(const QString& player_id, const QJsonObject& profile) {
  // Has to come before `slot_for`: that would create an empty slot for a new player, and the
  // original would then say an empty profile had existed instead of none.
  if (settlement_open()) remember_original(player_id);
  Slot& s = slot_for(player_id);
  s.data = profile;
  stale(s);
  mark_dirty();
}

void ServerStore::remove_profile(const QString& player_id) {
  const auto it = _index.constFind(player_id);
  if (it == _index.cend()) return;
  if (settlement_open()) remember_original(player_id);
  const int at = *it;
  const QJsonObject& p = _slots[static_cast<size_t>(at)].data;
  const QString install = p.value(QStringLiteral("install_id")).toString();
  // Both maps are cleared only where they still name this player, since an installation or number
  // may by now belong to another. This has to happen before the erase, because `p` refers into the
  // slot.
  if (!install.isEmpty() && _installation_owners.value(install) == player_id) _installation_owners.remove(install);
  const QString number = p.value(K_PUBLIC_ID).toString();
  if (_public_ids.value(number) == player_id) _public_ids.remove(number);
  _slots.erase(_slots.begin() + at);
  _chunks.clear();  // every later profile moved: the next save joins them anew
  ++_layout;
  _index.remove(player_id);
  // Closes the gap left in the positions: with slot 2 removed, 3 becomes 2 and 4 becomes 3, while
  // 0 and 1 stay.
  for (auto i = _index.begin(); i != _index.end(); ++i)
    if (*i > at) --*i;
  _unsaved.push_back(player_id);  // the next save writes that it is gone
  if (_companion) _companion->profile_changed(player_id);
  _feed.changed(player_id);
  mark_dirty();
}

QStringList ServerStore::player_ids() const {
  QStringList out;
  out.reserve(static_cast<qsizetype>(_slots.size()));
  for (const Slot& s : _slots) out.append(s.id);
  return out;
}

int ServerStore::repack_step(int budget) {
  // Hands the next unpacked profiles to the writer and returns how many. The cursor outlives the
  // call, so successive calls work through the slots in pieces. Zero means that a settlement is
  // open or that no unpacked profile was left ahead of the cursor.
  if (settlement_open()) return 0;
  struct Handed {
    std::vector<QJsonObject> objects;  // replaced on the writer by their rebuilt copies
    std::vector<QString> ids;
    std::vector<quint64> versions;
  };
  auto r = std::make_shared<Handed>();
  for (; _repack_cursor < _slots.size() && static_cast<int>(r->objects.size()) < budget; ++_repack_cursor) {
    Slot& s = _slots[_repack_cursor];
    // Saved bytes are collected from packed slots as well, which do not count towards the budget.
    // With a budget of 2 and slots packed, unpacked, unpacked, unpacked, the call hands over two
    // profiles and stops with the cursor on the fourth.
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
        // Time has passed since the handover, so each profile is looked up again by id: it may
        // have moved or gone, and one whose version differs keeps its newer data.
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
  // Shared by both callbacks, so the value outlives this call and the rebuilt object reaches
  // `done` without another lookup. If the work did not run, `done` is not called at all.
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
  // `_repack_op` names the latest work queued here. An earlier one that finishes must not clear
  // it: with 4 and 5 queued, the end of 4 leaves 5 standing. `done` may itself queue more work,
  // which the comparison covers too.
  settle_queued(op, [this, op, done = std::move(done)](bool ran) {
    done(ran);
    if (_repack_op == op) _repack_op = 0;
  });
}

std::vector<QByteArray> ServerStore::take_saved_forms() {
  std::vector<QByteArray> out = std::move(_repack_forms);
  // A moved-from vector has no promised content, so it is emptied explicitly. The chunks below
  // keep their count but lose their bytes, which now belong to the caller.
  _repack_forms.clear();
  for (QByteArray& c : _chunks)
    if (!c.isEmpty()) out.push_back(std::exchange(c, {}));
  return out;
}

void ServerStore::for_each(const std::function<void(const QString&, const QJsonObject&)>& fn) const {
  // `fn` must not add or remove profiles, since that would move the slots under this loop.
  for (const Slot& s : _slots) fn(s.id, s.data);
}

// ---------------------------------------------------------------- load

void ServerStore::load() {
  // Takes the whole file first, then the saved changes over it, then the journals, and only then
  // builds the lookups and brings older profiles up to form. Each stage works on what the one
  // before left in the slots, and a failure up to the journals returns before any later stage
  // runs.
  const QString path = _dir + QStringLiteral("/profiles.json");
  const QString changes = changes_path();
  _base_on_disk = QFileInfo::exists(path);
  _changes_on_disk = QFileInfo::exists(changes);
  if (_base_on_disk || _changes_on_disk) {
    QByteArray bytes;
    QByteArray lines;
    QJsonParseError err{};
    QJsonDocument doc;
    // The changes after the whole file, in the order they were saved; a line a kill tore (the
    // last, without its line feed) was never a saved form and is left out.
    std::vector<std::pair<QString, QJsonValue>> later;
    bool lines_ok = true;
    // An absent file counts as read, while one that is there but cannot be read fails the load.
    const bool read_ok =
        (!_base_on_disk || read_file(path, &bytes)) && (!_changes_on_disk || read_file(changes, &lines));
    if (read_ok) {
      // Parsed on the writer's thread, so the profiles lie in its heap, apart from the small
      // records the start and every frame after it make: once a crowd has gone and the
      // profiles it changed are rebuilt there too, the main heap has no profile pages left
      // for those records to pin.
      StoreWriter::Item parse;
      parse.kind = StoreWriter::Kind::WORK;
      // The work refers to locals of this function, so `wait_idle` below must have returned before
      // any of them is read or goes out of scope.
      parse.work = [&] {
        // Without a whole file the changes are applied to an empty object, so a changes file alone
        // is enough to load from.
        doc = _base_on_disk ? QJsonDocument::fromJson(bytes, &err) : QJsonDocument(QJsonObject());
        // The position just past the last line feed. With no line feed at all, -1 + 1 gives 0 and
        // no line is read.
        const qsizetype whole = lines.lastIndexOf('\n') + 1;
        for (qsizetype at = 0; lines_ok && at < whole;) {
          const qsizetype end = lines.indexOf('\n', at);
          QJsonParseError line_err{};
          const QJsonDocument line = QJsonDocument::fromJson(lines.mid(at, end - at), &line_err);
          at = end + 1;
          // A complete line that does not parse fails the whole load, unlike the torn tail, which
          // is merely ignored.
          if (line_err.error != QJsonParseError::NoError || !line.isObject()) {
            lines_ok = false;
            break;
          }
          const QJsonObject o = line.object();
          for (auto it = o.begin(); it != o.end(); ++it) later.emplace_back(it.key(), it.value());
        }
      };
      queue(std::move(parse));
      wait_idle();
    }
    _base_bytes = bytes.size();
    _changes_bytes = lines.size();
    if (!read_ok || err.error != QJsonParseError::NoError || !doc.isObject() || !lines_ok) {
      _load_error = QStringLiteral("profiles_invalid_json");
    } else {
      // The least a profile must have: coins as a number, a token as text and stats as an object.
      // One profile short of this refuses the whole load instead of being skipped.
      auto shaped = [](const QJsonValue& v) {
        const QJsonObject p = v.toObject();
        return v.isObject() && p.value(K_COINS).isDouble() && p.value(K_TOKEN).isString() &&
               p.value(K_STATS).isObject();
      };
      const QJsonObject all = doc.object();
      _slots.reserve(static_cast<size_t>(all.size()));
      for (auto it = all.begin(); it != all.end(); ++it) {
        if (!shaped(it.value())) {
          _load_error = QStringLiteral("profiles_invalid_shape");
          break;
        }
        Slot& s = slot_for(it.key());
        s.data = it.value().toObject();
        s.packed = true;
      }
      // Each changed profile's last line is its saved form; null: the profile was taken out.
      QSet<QString> gone;
      for (const auto& [id, v] : later) {
        if (!_load_error.isEmpty()) break;
        // Checked before the shape, which a null would fail. The slot itself stays for now, so the
        // positions in `_index` hold until all removals are done in one go.
        if (v.isNull()) {
          gone.insert(id);
          continue;
        }
        if (!shaped(v)) {
          _load_error = QStringLiteral("profiles_invalid_shape");
          break;
        }
        // A profile saved again after its removal is back: a value, then null, then a newer value
        // ends with the newer value in the slot it already had.
        gone.remove(id);
        Slot& s = slot_for(id);
        s.data = v.toObject();
        s.packed = true;
      }
      if (!gone.isEmpty()) {
        _slots.erase(std::remove_if(_slots.begin(), _slots.end(), [&](const Slot& s) { return gone.contains(s.id); }),
                     _slots.end());
        // Every slot after a removed one has moved, so the positions are all written anew.
        _index.clear();
        for (size_t i = 0; i < _slots.size(); ++i) _index.insert(_slots[i].id, static_cast<int>(i));
      }
    }
    if (!_load_error.isEmpty()) {
      // Nothing half loaded is kept: profiles accepted before the error go as well.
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
  if (_options.deferred) competitive_receipt(QStringLiteral("-"));  // lists the receipts on disk once, at start

  build_public_index();
  compact_profiles();

  const qint64 now = static_cast<qint64>(_clock->unix_time());
  for (Slot& s : _slots) {
    // Login secrets are kept only as digests; older files held them in the clear.
    const QString token = s.data.value(K_TOKEN).toString();
    // The prefix marks a token already turned into a digest. Without this test, each start would
    // hash the digest again and the player's token would stop matching.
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
    // If two profiles name the same installation, the one in the later slot becomes its owner.
    if (!install.isEmpty()) _installation_owners.insert(install, s.id);
  }
  // Once, here: a settlement must never read the whole match history for a newcomer to it.
  fill_public_metrics();
}

void ServerStore::fail_load(const QString& error) {
  // The first error stays, as later ones may only follow from it.
  if (_load_error.isEmpty()) _load_error = error;
  _last_save_ok = false;
}

// ---------------------------------------------------------------- public numbers

void ServerStore::build_public_index() {
  _public_ids.clear();
  bool changed = false;
  // Reserved numbers go to their owners before the pass over all slots. By then an owner carries
  // its own number, and anyone else holding it fails the test below and is given another.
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
    // A number is kept if it has eight characters, is not yet taken and is not reserved for
    // someone else. Of two profiles with the same number, the one in the earlier slot keeps it.
    const bool ok = cur.size() == 8 && !_public_ids.contains(cur) &&
                    (reserved == _options.reserved_public_ids.cend() || reserved.value() == s.id);
    if (ok) {
      _public_ids.insert(cur, s.id);
    } else {
      assign_public_id(s.data);
      // `assign_public_id` files the number under the profile's own "player_id" field. Filing it
      // again under the slot's id makes the map right even where that field is absent or differs.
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
    // The upper bound is exclusive, so the draw runs from 10000000 to 99999999: always eight
    // digits, never a leading zero. It repeats until the number is neither in use nor reserved.
    num = QString::number(QRandomGenerator::system()->bounded(10000000, 100000000));
  } while (_public_ids.contains(num) || _options.reserved_public_ids.contains(num));
  p.insert(K_PUBLIC_ID, num);
  _public_ids.insert(num, p.value(QStringLiteral("player_id")).toString());
}

QString ServerStore::resolve_player(const QString& id) const {
  QString t = id.trimmed();
  if (t.isEmpty()) return {};
  // A player id is tried before a public number, so a profile whose id happens to be all digits is
  // found under that id.
  if (has_profile(t)) return t;
  bool digits = true;
  for (const QChar ch : t) digits = digits && ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
  // Leading zeros may be left out: "123" is looked up as "00000123". A number nobody holds gives
  // an empty string.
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
    // Entered with zeros even before any match is found, so a player without recorded matches
    // still gets the fields and is passed over next time.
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
      // Any player count other than 2 goes to the four-player wins, and a row that gives no count
      // is taken as 2. A team win is counted on top of either, not instead.
      if (json::integer(result, QStringLiteral("rank")) == 1) {
        if (json::integer(settings, QStringLiteral("players"), 2) == 2)
          ++c.wins_2p;
        else
          ++c.wins_4p;
        if (json::boolean(settings, QStringLiteral("team"))) ++c.team_wins;
      }
      // Adding the entry back turns the net change into what was paid out: an entry of 50 and a
      // delta of 150 give 200. A loser's -50 gives 0, and the floor keeps a lower delta from
      // reducing the total.
      c.earnings += std::max<qint64>(
          0, json::i64(result, QStringLiteral("coins_delta")) + json::i64(row, QStringLiteral("entry")));
      // A seat without an arm gets -1, while a capture without one is filed under -2 below, so the
      // two are never matched with each other.
      seats.emplace_back(it.key(), json::integer(result, QStringLiteral("arm"), -1));
    }
    if (seats.empty()) continue;
    QString log = row.value(QStringLiteral("match_id")).toString();
    // Makes the id usable as a file name: "a:b/c" becomes "a_b_c".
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
      // Stored even when the log held no captures, so a missing or empty log is not read again for
      // another row naming it.
      cached = captures.insert(file, by_arm);
    }
    // The arm ties a player to the captures, as the log's entries are counted by arm and not by
    // player id.
    for (const auto& [pid, arm] : seats) need[pid].kills += cached->value(arm, 0);
  }

  for (auto it = need.cbegin(); it != need.cend(); ++it) {
    const Counts& c = it.value();
    QJsonObject* p = edit(it.key());
    // A copy, so the finished object has to be inserted into the profile again below.
    QJsonObject stats = p->value(K_STATS).toObject();
    const std::pair<const char*, qint64> fills[] = {
        {"team_wins", c.team_wins}, {"wins_2p", c.wins_2p}, {"wins_4p", c.wins_4p}, {"kills", c.kills}};
    // Only absent counters are filled, so tallies the profile already keeps are not replaced by
    // what the match history yields.
    for (const auto& [k, n] : fills)
      if (!stats.contains(QLatin1String(k))) stats.insert(QLatin1String(k), n);
    // Tells whether the history covers all matches the profile claims: 7 rows found against 10
    // matches makes it true.
    stats.insert(QStringLiteral("metrics_partial"), c.counted < json::i64(stats, QStringLiteral("matches")));
    p->insert(K_STATS, stats);
    p->insert(QStringLiteral("total_earnings"), c.earnings);
  }
  mark_dirty();
  return static_cast<int>(need.size());
}

}  // namespace zbk::server

// The money of a profile: coin and gem balances with their ledgers, and the
// door every change of them goes through.
#include <QLocale>
#include <cmath>

#include "core/json_util.h"
#include "server/store/server_store.h"
#include "server/store/store_internal.h"

namespace zbk::server {

using store_detail::find_hinted;

namespace {
const QString K_COINS = QStringLiteral("coins");
// add_gems spells the gem keys out again as literals, so a change of either gem key has to be made
// there too.
const QString K_GEMS = QStringLiteral("gems");
const QString K_LEDGER = QStringLiteral("economy_transactions");
const QString K_GEM_LEDGER = QStringLiteral("gem_transactions");
const QString K_PLAYER_ID = QStringLiteral("player_id");
}  // namespace

// ---------------------------------------------------------------- the door

bool ServerStore::has_transaction(const QJsonObject& p, Currency c, const QString& transaction_id) {
  const auto at = p.constFind(c == Currency::COINS ? K_LEDGER : K_GEM_LEDGER);
  // A ledger that is missing or not an object reads as empty, so the id counts as new.
  return at != p.constEnd() && (*at).toObject().contains(transaction_id);
}

// An unknown player and a profile without a ledger both give nullopt; a caller that must tell them
// apart has to ask has_profile as well.
std::optional<Ledger> ServerStore::ledger(const QString& player_id, Currency c) const {
  const QJsonObject* p = find(player_id);
  if (!p) return std::nullopt;
  const auto at = p->constFind(c == Currency::COINS ? K_LEDGER : K_GEM_LEDGER);
  if (at == p->constEnd()) return std::nullopt;
  return Ledger::from_json(*at);
}

std::optional<LedgerRow> ServerStore::ledger_row(const QString& player_id, Currency c,
                                                 const QString& transaction_id) const {
  const QJsonObject* p = find(player_id);
  if (!p) return std::nullopt;
  const QJsonObject rows = p->value(c == Currency::COINS ? K_LEDGER : K_GEM_LEDGER).toObject();
  const auto at = rows.constFind(transaction_id);
  if (at == rows.constEnd()) return std::nullopt;
  // A row that is not an object still comes back, with only its id and raw value, so this agrees
  // with has_transaction on which ids exist.
  if ((*at).isObject()) return LedgerRow::from_json(transaction_id, (*at).toObject());
  LedgerRow r;
  r.id = transaction_id;
  r.raw = *at;
  return r;
}

bool ServerStore::has_transaction(const QString& player_id, Currency c, const QString& transaction_id) const {
  const QJsonObject* p = find(player_id);
  return p && has_transaction(*p, c, transaction_id);
}

Money ServerStore::credit(QJsonObject& p, Currency c, qint64 amount, const QString& reason,
                          const QString& transaction_id, const QJsonObject& context) {
  // The direction comes from the method and not from the sign, so a negative amount is refused
  // here and in debit. Zero passes and leaves a row with delta 0.
  if (amount < 0) return Money::INVALID;
  return move_money(p, c, amount, reason, transaction_id, context);
}

Money ServerStore::debit(QJsonObject& p, Currency c, qint64 amount, const QString& reason,
                         const QString& transaction_id, const QJsonObject& context) {
  if (amount < 0) return Money::INVALID;
  return move_money(p, c, -amount, reason, transaction_id, context);
}

// Every refusal comes before the first write, so anything but DONE leaves balance and ledger as
// they were. The id is checked before the balance: repeating a debit of 80 that took 100 down to
// 20 gives REPEATED, not BELOW_ZERO.
Money ServerStore::move_money(QJsonObject& p, Currency c, qint64 delta, const QString& reason,
                              const QString& transaction_id, const QJsonObject& context) {
  if (transaction_id.isEmpty()) return Money::INVALID;
  if (c == Currency::GEMS) {
    if (has_transaction(p, c, transaction_id)) return Money::REPEATED;
    if (delta < 0 && json::i64(p, K_GEMS, 0) + delta < 0) return Money::BELOW_ZERO;
    // The context is not passed on: gem rows don't record it. The id was checked above, so the
    // result of add_gems needs no look.
    add_gems(p, delta, reason, transaction_id);
    return Money::DONE;
  }
  // Coins come with every settlement: the ledger and the balance are each looked up once.
  auto ledger = find_hinted(p, K_LEDGER, _ledger_hint);
  QJsonObject rows = ledger != p.end() ? (*ledger).toObject() : QJsonObject();
  if (rows.contains(transaction_id)) return Money::REPEATED;
  const auto balance = find_hinted(p, K_COINS, _coins_hint);
  const qint64 before = balance == p.end() ? 0 : json::to_i64(*balance);
  // Only debits are held to zero. A credit to a balance already below it goes through: -40 plus 30
  // is stored as -10.
  if (delta < 0 && before + delta < 0) return Money::BELOW_ZERO;
  if (balance != p.end()) {
    *balance = before + delta;
  } else {
    // A new key moves the ones after it.
    p.insert(K_COINS, before + delta);
    // "coins" sorts before "economy_transactions", so the old iterator no longer points at the
    // ledger. Without a ledger this gives end() again, which put_coin_row takes as the sign to
    // create one.
    ledger = p.find(K_LEDGER);
  }
  put_coin_row(p, ledger, std::move(rows), before, before + delta, reason, transaction_id, context);
  return Money::DONE;
}

// Undoes one movement by its delta and not by its "before", so later movements stand: 100,
// credited 50 and debited 30, is 120, and taking back the credit leaves 70. There is no floor, so
// taking back a credit already spent can leave the balance negative. With its row gone, the id can
// be used again.
bool ServerStore::take_back(QJsonObject& p, Currency c, const QString& transaction_id) {
  const QString& ledger_key = c == Currency::COINS ? K_LEDGER : K_GEM_LEDGER;
  QJsonObject ledger = p.value(ledger_key).toObject();
  const auto row = ledger.constFind(transaction_id);
  if (row == ledger.constEnd()) return false;
  // Read before the removal, which invalidates the iterator.
  const qint64 delta = json::i64((*row).toObject(), QStringLiteral("delta"));
  ledger.remove(transaction_id);
  p.insert(ledger_key, ledger);
  const QString& key = c == Currency::COINS ? K_COINS : K_GEMS;
  p.insert(key, static_cast<qint64>(json::i64(p, key, 0) - delta));
  mark_dirty();
  return true;
}

// An unknown player gets an edit without a profile: its credit and debit answer INVALID, and
// commit and rollback do nothing.
ProfileEdit ServerStore::change(const QString& player_id) {
  ProfileEdit e;
  const auto it = _index.constFind(player_id);
  if (it == _index.cend()) return e;
  Slot& s = _slots[static_cast<size_t>(*it)];
  e._store = this;
  e._id = player_id;
  // A second copy beside the settlement's would make the first ledger row copy the whole ledger.
  // What edit() does, with the slot already at hand.
  if (settlement_open() && !_settlement_originals.contains(player_id)) {
    // The player's first edit in an open settlement leaves the original with the settlement and
    // keeps only the settlement's id to find it by.
    e._settlement = _settlement_id;
    _settlement_originals.insert(player_id, original_at(s), *it);
  } else {
    // Outside a settlement, or for a player it already holds, the edit keeps its own original, so
    // rolling back undoes only what came after this point.
    e._original = s.data;
    e._checkpoint = s.checkpoint;
  }
  // Done before the pointer is handed out: credit and debit mark the store dirty, but not the slot
  // stale.
  stale(s);
  // The edit works on the stored profile itself, so changes count at once; commit only gives up
  // the way back.
  e._p = &s.data;
  mark_dirty();
  return e;
}

// Goes back to the profile as it was before the settlement's first edit of it, which also undoes
// later edits made in the same settlement. Once another settlement or none is open, nothing is
// restored.
void ServerStore::put_back_settled(const QString& player_id, const QString& settlement) {
  if (_settlement_id != settlement || !has_profile(player_id)) return;
  const std::optional<Original>* original = _settlement_originals.find(player_id);
  // An entry can be there without an original in it; such a profile is left alone here.
  if (!original || !*original) return;
  restore_profile(player_id, *original);
  mark_dirty();
}

// Replaces the whole profile, so whatever else changed in it since the original was taken is lost
// too.
void ServerStore::put_back(const QString& player_id, const QJsonObject& data, qint64 checkpoint) {
  const auto it = _index.constFind(player_id);
  if (it == _index.cend()) return;
  Slot& s = _slots[static_cast<size_t>(*it)];
  s.data = data;
  s.checkpoint = checkpoint;
  stale(s);
  mark_dirty();
}

ProfileEdit& ProfileEdit::operator=(ProfileEdit&& o) noexcept {
  if (this == &o) return *this;
  // An edit still open here is undone before the new one takes its place. The check for
  // self-assignment above keeps it from undoing itself.
  rollback();
  _store = std::exchange(o._store, nullptr);
  _id = std::move(o._id);
  // With its pointer gone, the source can no longer roll back or commit the profile that this edit
  // now holds.
  _p = std::exchange(o._p, nullptr);
  _original = std::move(o._original);
  _checkpoint = o._checkpoint;
  _settlement = std::move(o._settlement);
  return *this;
}

Money ProfileEdit::credit(Currency c, qint64 amount, const QString& reason, const QString& transaction_id,
                          const QJsonObject& context) {
  if (!_p) return Money::INVALID;
  return _store->credit(*_p, c, amount, reason, transaction_id, context);
}

Money ProfileEdit::debit(Currency c, qint64 amount, const QString& reason, const QString& transaction_id,
                         const QJsonObject& context) {
  if (!_p) return Money::INVALID;
  return _store->debit(*_p, c, amount, reason, transaction_id, context);
}

// Writes nothing to disk: the store is marked dirty for a later save. Dropping the original also
// lets go of the rows it shares with the profile, which would otherwise be copied at the next
// change.
void ProfileEdit::commit() {
  if (!_p) return;
  _store->mark_dirty();
  _p = nullptr;
  _original = QJsonObject();
  _settlement.clear();
}

bool ProfileEdit::commit_now() {
  if (!_p) return false;
  // The save comes first, while the original is still held, so a failure can be undone. save_now
  // refuses while a settlement is open, so calling this inside one rolls the edit back.
  if (!_store->save_now()) {
    rollback();
    return false;
  }
  commit();
  return true;
}

void ProfileEdit::rollback() {
  // Nothing is left to undo after a commit or an earlier rollback, so calling this again is
  // harmless.
  if (!_p) return;
  if (_settlement.isEmpty())
    _store->put_back(_id, _original, _checkpoint);
  else
    _store->put_back_settled(_id, _settlement);
  _p = nullptr;
  _original = QJsonObject();
  _settlement.clear();
}

// ---------------------------------------------------------------- ledger rows

namespace {
// The fields of a coin row; the context ones follow in CONTEXT_KEYS order.
enum RowField { F_TRANSACTION, F_PLAYER, F_REASON, F_BEFORE, F_DELTA, F_AFTER, F_TIMESTAMP, F_CONTEXT };
// A key's place here is its bit in a row's shape and its offset from F_CONTEXT. CONTEXT_COUNT must
// match the list, and _row_text_of needs two places more than that.
const char* const CONTEXT_KEYS[] = {"match_id", "item_id", "event_id", "command_id", "actor"};
constexpr int CONTEXT_COUNT = 5;

}  // namespace

// Fills a copy of a cached row instead of building one. p is only read for the player's id, and
// must gain no key here, because put_coin_row holds an iterator into it.
QJsonObject ServerStore::coin_row(QJsonObject& p, qint64 before, qint64 after, const QString& reason,
                                  const QString& transaction_id, const QJsonObject& context) {
  QString texts[CONTEXT_COUNT];
  int shape = 0;
  for (int i = 0; i < CONTEXT_COUNT; ++i) {
    const QJsonValue v = context.value(QLatin1String(CONTEXT_KEYS[i]));
    if (v.isUndefined() || v.isNull()) continue;
    // A row with match_id and actor has bits 0 and 4 set, so its shape is 1 + 16 = 17.
    shape |= 1 << i;
    texts[i] = v.toString();
    if (v.isDouble()) {
      // A numeric id keeps its digits (toString() gives "" for a number).
      const double d = v.toDouble();
      // Below 2^53 every whole number is exact in a double, so 42.0 becomes "42" and 1.5 stays
      // "1.5".
      texts[i] = d == std::trunc(d) && std::abs(d) < 9007199254740992.0
                     ? QString::number(static_cast<qint64>(d))
                     : QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
  }
  // A copy of a row of the same shape with its values replaced in place: inserting key by key
  // or parsing the row from text costs several times as much, once per row of every settlement.
  auto known = _row_shapes.find(shape);
  if (known == _row_shapes.end()) {
    QJsonObject row{{QStringLiteral("transaction_id"), QString()},
                    {QStringLiteral("player_id"), QString()},
                    {QStringLiteral("currency"), QStringLiteral("VIRTUAL_COINS")},
                    {QStringLiteral("reason"), QString()},
                    {QStringLiteral("source"), QStringLiteral("authoritative_game_server")},
                    {QStringLiteral("before"), 0},
                    {QStringLiteral("delta"), 0},
                    {QStringLiteral("after"), 0},
                    {QStringLiteral("timestamp"), 0.0}};
    for (int i = 0; i < CONTEXT_COUNT; ++i)
      if (shape & (1 << i)) row.insert(QLatin1String(CONTEXT_KEYS[i]), QString());
    // In the order of RowField, since the index becomes the field number.
    static const char* const named[] = {"transaction_id", "player_id", "reason",   "before",
                                        "delta",          "after",     "timestamp"};
    RowShape rs{row, {}, row, QString(), -1};
    int at = 0;
    // Positions follow the sorted keys and so differ by shape: player_id is at 4 without context
    // and at 5 once match_id is there. They hold for every copy, as replacing a value moves no
    // key.
    for (auto it = row.constBegin(); it != row.constEnd(); ++it, ++at) {
      for (int f = 0; f < F_CONTEXT; ++f)
        if (it.key() == QLatin1String(named[f])) rs.fields.emplace_back(f, at);
      if (it.key() == QLatin1String("reason")) rs.reason_at = at;
      for (int i = 0; i < CONTEXT_COUNT; ++i)
        if ((shape & (1 << i)) && it.key() == QLatin1String(CONTEXT_KEYS[i])) rs.fields.emplace_back(F_CONTEXT + i, at);
    }
    known = _row_shapes.insert(shape, rs);
  }
  RowShape& rs = *known;
  // Rows made in a run under one transaction, reason and context differ only in player, numbers
  // and time, so the last row can serve as the template.
  bool same_texts = _last_row_shape == shape && _row_text_of[0] == transaction_id && _row_text_of[1] == reason;
  for (int i = 0; same_texts && i < CONTEXT_COUNT; ++i)
    same_texts = !(shape & (1 << i)) || _row_text_of[2 + i] == texts[i];
  // One reason is kept per shape, already filled in; a new one starts again from the blank row,
  // where "" already stands for an empty reason.
  if (!same_texts && rs.reason != reason) {
    rs.with_reason = rs.row;
    if (!reason.isEmpty()) *(rs.with_reason.begin() + rs.reason_at) = reason;
    rs.reason = reason;
  }
  QJsonObject row = same_texts ? _last_row : rs.with_reason;
  // The non-const begin() detaches the copy, so the writes below leave the cached row alone.
  const auto first = row.begin();
  const auto player = find_hinted(p, K_PLAYER_ID, _player_hint);
  for (const auto& [field, at] : rs.fields) {
    QJsonValueRef v = *(first + at);
    switch (field) {
      case F_TRANSACTION:
        if (!same_texts) v = transaction_id;
        break;
      case F_PLAYER:
        // Set on every row, even to "", because a reused last row still holds the previous
        // player's id.
        if (player != p.end() && (*player).isString())
          v = *player;
        else
          v = QString();
        break;
      case F_REASON:
        // Already in the row, from with_reason or from the last row.
        break;
      case F_BEFORE:
        v = before;
        break;
      case F_DELTA:
        // Derived, so a row always adds up: before 100 and after 70 give -30.
        v = after - before;
        break;
      case F_AFTER:
        v = after;
        break;
      case F_TIMESTAMP:
        v = _clock->unix_time();
        break;
      default:
        // The shape's row holds "" there.
        if (!same_texts && !texts[field - F_CONTEXT].isEmpty()) v = texts[field - F_CONTEXT];
        break;
    }
  }
  if (!same_texts) {
    _row_text_of[0] = transaction_id;
    _row_text_of[1] = reason;
    for (int i = 0; i < CONTEXT_COUNT; ++i) _row_text_of[2 + i] = texts[i];
  }
  _last_row_shape = shape;
  _last_row = row;
  return row;
}

// For a balance the caller has already changed: "after" is read from the profile and "before" must
// be passed in. A known id adds no row, and the balance stays as the caller left it.
void ServerStore::record_coins(QJsonObject& p, qint64 before, const QString& reason, const QString& transaction_id,
                               const QJsonObject& context) {
  // One lookup of the ledger for the check and the insertion: the row's making adds no key.
  const auto at = p.find(K_LEDGER);
  QJsonObject rows = at != p.end() ? (*at).toObject() : QJsonObject();
  if (rows.contains(transaction_id)) return;
  put_coin_row(p, at, std::move(rows), before, json::i64(p, K_COINS), reason, transaction_id, context);
}

// The caller must have checked that the id is new, since an insert would replace the old row. rows
// must be the ledger that at points to.
void ServerStore::put_coin_row(QJsonObject& p, QJsonObject::iterator at, QJsonObject&& rows, qint64 before,
                               qint64 after, const QString& reason, const QString& transaction_id,
                               const QJsonObject& context) {
  const QJsonObject row = coin_row(p, before, after, reason, transaction_id, context);
  if (at == p.end()) {
    p.insert(K_LEDGER, QJsonObject{{transaction_id, row}});
    mark_dirty();
    return;
  }
  // Let go of by the profile while the row goes in, not copied: the rows are copied for the new
  // one only while a snapshot of the profile (a queued save, an unconfirmed commit) holds them.
  QJsonObject ledger = std::move(rows);
  // An open settlement's original would hold them too: it gives up its ledger for the rows
  // added since, and keeps them with the ledger as it is now.
  Original* original = settlement_original_of(p);
  // The settlement's first row for this player: the ledger moves out of the original only if it
  // still equals the current one. Otherwise the original keeps its own copy and the row goes in
  // the ordinary way.
  if (original && !original->ledger_apart) {
    const auto had = find_hinted(original->data, K_LEDGER, _ledger_hint);
    if (had != original->data.end() && (*had).isObject() && (*had).toObject() == ledger) {
      original->data.erase(had);
      original->ledger_apart = true;
    } else {
      original = nullptr;
    }
  } else if (original && original->ledger != ledger) {
    // The ledger was put together anew meanwhile: the original keeps what it has.
    original = nullptr;
  }
  // The original and the profile both let go, so the insert below need not copy the rows on their
  // account.
  if (original) original->ledger = QJsonObject();
  *at = QJsonValue();
  ledger.insert(transaction_id, row);
  *at = ledger;
  if (original) {
    // The earlier ledger is this one without the ids in added: after c and d join a and b, leaving
    // out c and d gives a and b again.
    original->ledger = ledger;
    original->added.append(transaction_id);
  }
  mark_dirty();
}

bool ServerStore::add_gems(QJsonObject& p, qint64 delta, const QString& reason, const QString& transaction_id) {
  QJsonObject rows = p.value(QStringLiteral("gem_transactions")).toObject();
  if (rows.contains(transaction_id)) return false;
  const qint64 before = json::i64(p, QStringLiteral("gems"), 0);
  // Debits through move_money are refused before they reach this floor, but a credit to a negative
  // balance can meet it: -40 plus 30 is stored as 0, and the row's delta stays 30.
  const qint64 after = std::max<qint64>(0, before + delta);
  p.insert(QStringLiteral("gems"), after);
  rows.insert(transaction_id, QJsonObject{{QStringLiteral("before"), before},
                                          {QStringLiteral("delta"), delta},
                                          {QStringLiteral("after"), after},
                                          {QStringLiteral("reason"), reason},
                                          {QStringLiteral("timestamp"), _clock->unix_time()}});
  p.insert(QStringLiteral("gem_transactions"), rows);
  mark_dirty();
  return true;
}

}  // namespace zbk::server

#pragma once
// The game server's only persistence layer: every profile in memory, written
// whole to profiles.json, plus journalled commits for changes that must happen
// exactly once, an open settlement that can be rolled back, and JSON-lines logs
// that are held back while a settlement is open.
//
// Each profile keeps its own serialised bytes; a mutable access drops them, so
// a periodic save only re-serialises the profiles that were touched.
//
// Every write goes through the store's own writer thread (StoreWriter), in the
// order the calls were made. By default each call returns once its write is
// on disk (tools, tests of the contract). With `Options::deferred` (the game
// server) the frame thread only queues: a commit is applied in memory at
// once, its journal reaches the disk later, and whatever may be told only
// after the commit is durable waits in `after_commit` for the writer's
// confirmation, which `pickup()` hands over at the next frame step. A commit
// the writer could not make durable is undone before its callbacks hear so.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/economy_rules_config.h"
#include "server/store/profile.h"
#include "server/store/profile_feed.h"
#include "server/store/settlement.h"
#include "server/store/store_companion.h"
#include "server/store/store_writer.h"

namespace zbk::server {

struct SocialTicketClaim;
class ServerStore;
class ProfileKeys;

// The two balances of a profile, each with its own ledger.
enum class Currency { COINS, GEMS };

// What a credit or debit did. Anything but DONE changed nothing.
enum class Money {
  DONE,
  REPEATED,    // the ledger already holds this transaction id
  BELOW_ZERO,  // the debit is more than the balance
  INVALID,     // a negative amount, an empty transaction id or no profile
};

// One change of one live profile, from ServerStore::change(), the only way to
// change a live profile in place. The profile is marked changed at once; the
// handle keeps the profile as it was, and puts it back when it ends without
// commit() (or when commit_now() cannot save). Money moves through
// credit()/debit() only, which write the balance and its ledger row together.
// The first change of a profile within an open settlement keeps no copy of its
// own: the settlement holds the original, which a rollback puts back while the
// settlement is open (once it closed, the change went with it).
class ProfileEdit {
 public:
  ProfileEdit() = default;
  ProfileEdit(ProfileEdit&& o) noexcept { *this = std::move(o); }
  ProfileEdit& operator=(ProfileEdit&& o) noexcept;
  ProfileEdit(const ProfileEdit&) = delete;
  ProfileEdit& operator=(const ProfileEdit&) = delete;
  ~ProfileEdit() { rollback(); }

  explicit operator bool() const { return _p != nullptr; }
  const QString& player_id() const { return _id; }
  // The live profile; balances and ledgers change only through credit and debit.
  QJsonObject& profile() { return *_p; }
  QJsonObject& operator*() { return *_p; }
  QJsonObject* operator->() { return _p; }
  Money credit(Currency c, qint64 amount, const QString& reason, const QString& transaction_id,
               const QJsonObject& context = {});
  Money debit(Currency c, qint64 amount, const QString& reason, const QString& transaction_id,
              const QJsonObject& context = {});
  // Keeps the change; the periodic save writes it.
  void commit();
  // Keeps the change once a save has put it on disk; otherwise the profile is as it was and false.
  bool commit_now();
  // Keeps the change as part of the journalled commit just made, whose patches hold it: should
  // that commit be lost, the store puts the profile back as this edit found it.
  void commit_with_journal();
  // Puts the profile back as it was (nothing once committed).
  void rollback();

 private:
  friend class ServerStore;
  ServerStore* _store = nullptr;
  QString _id;
  QJsonObject* _p = nullptr;
  QJsonObject _original;
  qint64 _checkpoint = 0;
  QString _settlement;  // the open settlement that holds the original instead, if any
};

class ServerStore {
 public:
  struct Options {
    // Reserved public numbers: number -> player id ("" binds the number to no
    // account, so it is simply never handed out).
    QHash<QString, QString> reserved_public_ids{
        {QStringLiteral("00000001"), QString()},
        {QStringLiteral("00000002"), QString()},
        {QStringLiteral("00000003"), QString()},
    };
    // Called at named points of the write paths; crash tests stop the process there.
    std::function<void(const char* point)> fault_hook;
    // The frame never waits on the disk: writes are queued and confirmed later (see above).
    bool deferred = false;
    // Before anything is read, the hidden temporary files (".<name>.tmp…") that atomic writes of
    // an earlier process left in the data folder and its folders go: a kill amid a write leaves
    // one that nothing ever renames into place. Only those last changed before the opening.
    bool clean_temporaries = false;
    // A save writes only the profiles changed since the one before, as lines appended to
    // "profiles_changes.jsonl", until those lines would outgrow profiles.json itself; then the
    // save writes profiles.json whole and the lines go. A profiles file smaller than this is
    // always written whole, with no file of changes beside it: that costs less than keeping one.
    qint64 whole_save_below_bytes = qint64{1} << 20;
  };

  static constexpr int SUBFOLDER_COUNT = 7;
  static const QStringList LEDGER_PRUNABLE;

  ServerStore(const QString& dir, Clock* clock);
  ServerStore(const QString& dir, Clock* clock, Options options);
  ~ServerStore();
  ServerStore(const ServerStore&) = delete;
  ServerStore& operator=(const ServerStore&) = delete;

  static QString default_dir();

  const QString& dir() const { return _dir; }
  // "" when healthy; else one of "profiles_invalid_json", "profiles_invalid_shape",
  // "competitive_recovery_failed", "competitive_receipt_corrupt", "competitive_state_corrupt",
  // "competitive_backup_failed", "competitive_migration_failed", "competitive_migration_marker_failed".
  // Once set, nothing is saved or committed any more and the server refuses to start.
  const QString& load_error() const { return _load_error; }
  bool last_save_ok() const { return _last_save_ok; }
  bool dirty() const { return _dirty; }
  Clock* clock() const { return _clock; }
  EconomyRulesConfig& economy() { return _economy; }
  // The layer kept beside the store for ratings and seasons (StoreCompanion), built above it once
  // the load has recovered the journals; none until one attaches.
  void attach(StoreCompanion* companion) { _companion = companion; }
  void detach(StoreCompanion* companion) {
    if (_companion == companion) _companion = nullptr;
  }
  // What the layers built on the load could not load refuses the start as the store's own does.
  void fail_load(const QString& error);
  // Writers copy the whole state, change their keys and commit the copy: a store that read none
  // takes the shape of an empty one.
  void shape_state(const QJsonObject& empty) {
    if (_state.isEmpty()) _state = empty;
  }

  // ---- profiles ----
  int profile_count() const { return static_cast<int>(_slots.size()); }
  // The id of the profile at `index` in insertion order, "" past the end: a walk in slices, which
  // a profile taken out meanwhile may make skip one.
  QString id_at(int index) const {
    return index >= 0 && index < profile_count() ? _slots[static_cast<size_t>(index)].id : QString();
  }
  bool has_profile(const QString& player_id) const { return _index.contains(player_id); }
  // Read access; nullptr when absent.
  const QJsonObject* find(const QString& player_id) const;
  // Inserts or replaces a whole profile.
  void put_profile(const QString& player_id, const QJsonObject& profile);
  // One change of the profile behind the door (see ProfileEdit); empty when there is none.
  ProfileEdit change(const QString& player_id);
  // Takes a profile out with its installation and public number (undoes a creation).
  void remove_profile(const QString& player_id);
  // The sequence of the last journalled commit that patched the profile (0: none); journals
  // up to it are not replayed onto the profile.
  qint64 checkpoint(const QString& player_id) const;
  // Player ids in insertion order.
  QStringList player_ids() const;
  // Grows with each profile added: ordering by it is ordering by insertion (0: no such profile).
  quint64 insertion_serial(const QString& player_id) const {
    const auto it = _index.constFind(player_id);
    return it == _index.cend() ? 0 : _slots[static_cast<size_t>(*it)].serial;
  }
  // Visits every profile for reading.
  void for_each(const std::function<void(const QString&, const QJsonObject&)>& fn) const;
  // Tells its readers which profiles changed (see ProfileFeed).
  ProfileFeed& feed() { return _feed; }

  // ---- persistence ----
  // Writes everything now and waits for the writer: the result is on disk (or not) on return.
  bool save_now();
  // While `fault` returns true, save_now fails without writing (tests stand in a failing disk).
  void set_save_fault(std::function<bool()> fault) { _save_fault = std::move(fault); }
  // Tests: a journalled commit refused as a full disk would refuse it.
  void set_commit_fault(std::function<bool()> fault) { _commit_fault = std::move(fault); }
  // Queues the periodic save (one at a time) and the hourly compaction step.
  void tick(double delta_seconds);
  // Atomic write of one JSON object (owner-only file), on the caller's thread.
  static bool atomic_json(const QString& path, const QJsonObject& data);
  // Hears at a later pickup whether a queued write reached the disk.
  using Written = std::function<void(bool written)>;
  // The same through the writer, after everything queued before it.
  void write_json(const QString& path, const QJsonObject& data, bool sync_folder = true, Written done = {});
  void write_bytes(const QString& path, const QByteArray& data, bool sync_folder = true, Written done = {});
  // The same with bytes `make` puts together on the writer's thread, from parts it holds (shared
  // and never changed), so a large file costs the frame none of its joining.
  void write_made(const QString& path, std::function<QByteArray()> make, bool sync_folder = true, Written done = {});
  // Whole lines appended to `path` (not fsynced), never held back by a settlement.
  void append_bytes(const QString& path, const QByteArray& lines, Written done = {});
  // Removes entries (files, or empty folders) after everything queued before.
  void remove_paths(const QStringList& paths, Written done = {});
  // A settled match's log (`log_path`, written whole) and its row of the match index. Given while
  // the match's settlement is open, they are queued ahead of the commit that closes it, durable
  // before its journal: a kill after the payout never leaves the match without them, and a
  // rollback drops them with the settlement. Otherwise they are queued at once.
  void write_match_record(const QString& log_path, const QByteArray& log, const QJsonObject& index_row,
                          Written done = {});
  // How many leftover temporary files the opening removed (Options::clean_temporaries).
  int stale_temporaries_removed() const { return _stale_removed; }
  // A named point of the server's own (crash tests stop the process there).
  void fault_point(const char* point) const { fault(point); }
  // Queues a save now, even while another is in flight; `done` hears whether it reached the disk.
  void save_then(Written done);
  bool commit_competitive(const QJsonObject& patches, QJsonObject& state, const QJsonObject& receipt);
  // Runs `fn` once the last accepted commit is durable (true) or was lost and undone (false).
  // Without deferred writes the commit is already durable and `fn(true)` runs at once; with them
  // it also runs at once when nothing is left to confirm or to announce before it.
  void after_commit(std::function<void(bool durable)> fn);
  bool commit_unconfirmed() const { return !_unconfirmed.empty(); }

  // ---- the storage writer ----
  // Hands what this frame queued to the writer (the frame loop calls it once per frame).
  void publish();
  // Takes the writer's confirmations: finishes saves and runs commit callbacks, in order. With a
  // deadline (the store clock's monotonic ms) the callbacks stop once it has passed, after at least
  // one; the rest run first at the next pickup.
  void pickup(int64_t deadline_ms = -1);
  // Publishes, blocks until the writer has carried out everything, then picks up.
  void wait_idle();
  // Waits as wait_idle() does until nothing is left, including what the confirmations queued:
  // start-up and stop end with everything on disk and no module still waiting for an answer.
  void wait_quiet();
  // Publishes and blocks until the writer is done, leaving its confirmations for the next pickup.
  void drain_writer();
  bool save_in_flight() const { return !_saves.empty(); }
  StoreWriter::Stats writer_stats() const;
  // Whether a match's settlement opened, or why not.
  enum class SettlementStart { OPEN, SETTLED_BEFORE, CANCELLED, CONFLICT, BUSY };
  // Opens the settlement of match `id`, the one place that asks whether it was settled before
  // (a receipt with its id) or cancelled: the settlement's own commit, and the competitive
  // settlement inside it, rely on the answer. BUSY: another is open, or the store cannot write.
  SettlementStart open_settlement(const QString& id);
  // Opens the settlement `s` describes and makes the match's own changes on the live profiles:
  // each seat's payout with its ledger row, its statistics and its earnings; the match record is
  // held for the commit. CONFLICT (nothing changed, the settlement is closed): a seat's ledger
  // already holds the match's payout or its refund, which no retry can mend. Changes made by
  // others while it is open are undone with it by rollback_settlement().
  SettlementStart open_settlement(Settlement& s);
  bool begin_settlement(const QString& id) { return open_settlement(id) == SettlementStart::OPEN; }
  // The one commit of the open settlement of `s.match_id`, once the competitive layer has added
  // its patches, state and receipt: journalled as a "match" commit, which closes the settlement.
  // False (nothing committed, the settlement still open for its rollback) when it cannot be made.
  bool commit_settlement(Settlement& s);
  void rollback_settlement();
  bool settlement_open() const { return !_settlement_id.isEmpty(); }
  const QString& settlement_id() const { return _settlement_id; }
  QJsonObject competitive_receipt(const QString& id);
  // Receipts committed and not yet written to the receipts folder.
  QList<QJsonObject> pending_receipts() const { return _pending_receipts.values(); }
  bool recover_competitive_transaction();
  // The competitive state without its "economic_outcomes", which the store keeps apart (below).
  // A caller's state given to commit_competitive may still carry "economic_outcomes": its
  // entries are recorded, none is removed.
  const QJsonObject& competitive_state() const { return _state; }
  // The outcome kept for a match ("settled", "cancelled"), "" when none; older settled ones
  // are in the archive, and their receipts refuse them.
  QString economic_outcome(const QString& match_id) const { return _outcomes.value(match_id); }
  // The kept outcomes as competitive_state.json holds them.
  const QJsonObject& economic_outcomes() const;
  qint64 competitive_sequence() const { return _sequence; }
  int pending_journal_count() const { return static_cast<int>(_pending.size()); }

  // ---- public numbers ----
  void assign_public_id(QJsonObject& p);
  QString resolve_player(const QString& id) const;

  // ---- public statistics ----
  // Fills the public statistics an older profile lacks (`team_wins`, `wins_2p`, `wins_4p`,
  // `kills`, `metrics_partial`, `total_earnings`) from the match index and the match logs,
  // reading each file once however many profiles need it; `only` empty: every profile.
  // New profiles are created with them at zero, so after the load's pass this finds nothing.
  // Returns the number of profiles filled.
  int fill_public_metrics(const QStringList& only = {});

  // ---- compaction and logs ----
  int compact_profiles();
  // Rebuilds profiles changed since they were read, as a restart would read them: edited in place
  // among a crowd's short-lived records, their pieces keep the pages of the heap the crowd used
  // from going back to the system. The writer rebuilds them, so the copies lie together in its
  // thread's heap, which holds little else; a copy is taken only by a profile unchanged since.
  // start_repack() begins a pass over every profile; each step hands at most `budget` of them to
  // the writer and returns how many (none while a settlement is open). Done once all came back.
  void start_repack() { _repack_cursor = 0; }
  // Rebuilds `value` from its text on the writer's thread, after what is queued; `done` gets the
  // copy at a later pickup, and nothing when the writer did not get to it. A pass is not done
  // before every rebuild handed over meanwhile has come back.
  void rebuild_apart(const QJsonObject& value, std::function<void(const QJsonObject&)> done);
  int repack_step(int budget);
  bool repack_done() const { return _repack_cursor >= _slots.size() && _repack_op == 0; }
  // The saved forms kept so that a save serialises only the runs that changed, handed over to be
  // freed off the frame (their pages would cost it the unmapping). Taken once a repack pass is
  // done: a quiet store then holds what a started one holds, and its next save builds them anew.
  std::vector<QByteArray> take_saved_forms();
  static bool trim_analytics(QJsonObject& p, double now);
  // `rotate_bytes` > 0: the file is rotated once it has grown that large (StoreWriter::Item).
  void append_jsonl(const QString& rel_path, const QJsonObject& obj, qint64 rotate_bytes = 0);
  QJsonArray read_jsonl(const QString& rel_path) const;

  // ---- accounts ----
  static QString random_token(int n_bytes = 16);
  static QString token_digest(const QString& token);
  // Creates a guest; `token_out` receives the login secret, which is stored only as a digest.
  QJsonObject create_profile(const QString& install_id, const QString& nickname, int avatar, const QString& country,
                             QString* token_out = nullptr);
  static bool is_guest(const QJsonObject& p);
  static bool guest_inactive(const QJsonObject& p, qint64 now, int ttl_days = 3);
  void expire_guest(const QString& player_id, qint64 now);
  // The profile id when the token matches one of the profile's secrets, else "".
  QString authenticate(const QString& player_id, const QString& token) const;
  // Hands out one more login secret for another device of the profile; earlier ones stay valid
  // (the oldest device secrets lapse beyond a small limit).
  QString add_device_token(const QString& player_id);
  // Links a verified social claim; returns the id of the profile the login continues with, or "".
  // `before` receives the continued profile as it was before the link.
  QString social_account(const QString& origin_id, const SocialTicketClaim& claim, QJsonObject* before = nullptr);
  // The keys social_account looks accounts up by: "provider\nidentity" for each linked account.
  static QStringList social_keys(const QJsonObject& profile);
  static QString sanitize_nick(const QString& text);
  // The provider linked first. Links made before their order was kept count in name order.
  static QString first_linked_provider(const QJsonObject& profile);
  static QString sanitize_country(const QString& text);
  void daily_refill(const QString& player_id);
  QString local_day() const;
  // ---- money ----
  // The one way a balance moves, on a live profile (through change()) or on a working copy that
  // a journalled commit then carries: the balance and its ledger row change together. A
  // transaction id the ledger already holds is refused (each change is made once, whoever asks),
  // and so is a debit the balance cannot cover; a refusal changes nothing. A credit of 0 still
  // writes its row (a match that paid a seat nothing). `context`: the coin row's match_id,
  // item_id, event_id, command_id and actor.
  Money credit(QJsonObject& p, Currency c, qint64 amount, const QString& reason, const QString& transaction_id,
               const QJsonObject& context = {});
  Money debit(QJsonObject& p, Currency c, qint64 amount, const QString& reason, const QString& transaction_id,
              const QJsonObject& context = {});
  // Whether the ledger of that currency holds the transaction id.
  static bool has_transaction(const QJsonObject& p, Currency c, const QString& transaction_id);
  // A live profile's ledgers, read through the store rather than through the profile object:
  // the ledger of currency `c` as typed rows in key order (nullopt: no such profile or ledger),
  // one row of it (nullopt: none under that id), and whether it holds a transaction id.
  std::optional<Ledger> ledger(const QString& player_id, Currency c) const;
  std::optional<LedgerRow> ledger_row(const QString& player_id, Currency c, const QString& transaction_id) const;
  bool has_transaction(const QString& player_id, Currency c, const QString& transaction_id) const;
  // Takes a change whose commit was lost back out of a profile that may have moved on since: the
  // row leaves and the balance moves back by its delta. False (nothing changed) without the row.
  bool take_back(QJsonObject& p, Currency c, const QString& transaction_id);
  // The ledger writers under credit and debit, kept for the store's own use and its tests.
  void record_coins(QJsonObject& p, qint64 before, const QString& reason, const QString& transaction_id,
                    const QJsonObject& context = {});
  bool add_gems(QJsonObject& p, qint64 delta, const QString& reason, const QString& transaction_id);
  void mark_deleted(const QString& player_id);
  // Deletes the player's archived ledger rows (the file in "ledger/"), after what is queued.
  void remove_ledger_archive(const QString& player_id);
  bool was_deleted(const QString& player_id);
  QJsonObject public_profile(const QJsonObject& p) const;
  QString installation_owner(const QString& install_id) const { return _installation_owners.value(install_id); }

 private:
  friend class ProfileEdit;
  // The store's own raw write access (the profile's cached bytes are dropped; mark_dirty() after):
  // outside the store every change goes through ProfileEdit, which a test greps for.
  QJsonObject* edit(const QString& player_id);
  void mark_dirty() { _dirty = true; }
  // ProfileEdit's rollback: the profile back as it was, checkpoint included.
  void put_back(const QString& player_id, const QJsonObject& data, qint64 checkpoint);
  // The same from the original the open settlement `settlement` keeps (nothing once it closed).
  void put_back_settled(const QString& player_id, const QString& settlement);
  // ProfileEdit::commit_with_journal: the last commit, if lost, puts the profile back as `data`.
  void join_last_commit(const QString& player_id, const QJsonObject& data, qint64 checkpoint);
  Money move_money(QJsonObject& p, Currency c, qint64 delta, const QString& reason, const QString& transaction_id,
                   const QJsonObject& context);
  // The coin row of a change already made to the balance; its id is known not to be on the
  // ledger, which `at` finds in `p` (or p.end() when it has none) and `rows` holds.
  void put_coin_row(QJsonObject& p, QJsonObject::iterator at, QJsonObject&& rows, qint64 before, qint64 after,
                    const QString& reason, const QString& transaction_id, const QJsonObject& context);
  struct Slot {
    QString id;
    QJsonObject data;
    QByteArray key_json;  // the quoted id with its colon
    QByteArray bytes;     // the quoted id, its colon and the serialised data; empty when stale
    quint64 version = 0;  // moves on each change, so bytes serialised meanwhile are not taken for it
    // The sequence of the last commit that patched it, kept here rather than in `data` so a
    // commit does not copy the profile to stamp it; the saved form carries the newer of this
    // and the one `data` holds (profiles read from disk and replayed ones hold theirs).
    qint64 checkpoint = 0;
    bool packed = false;   // built whole from text (read at start, or rebuilt since), not edited in place
    bool unsaved = false;  // changed since the last save was queued: listed in _unsaved
    quint64 serial = 0;    // see insertion_serial()
  };
  // A profile as it was before a change, to put back; nullopt where it was absent.
  struct Original {
    QJsonObject data;
    qint64 checkpoint = 0;
    // Once an open settlement has added ledger rows in place, `data` lacks its ledger, which
    // is `ledger` without the rows `added`: holding the old ledger itself would make the first
    // row copy every row of it.
    bool ledger_apart = false;
    QJsonObject ledger;
    QStringList added;
    QJsonObject profile() const;
  };
  // The few profiles of a settlement: searched in order, rather than a hash table made anew
  // for each settlement.
  struct Originals {
    struct Entry {
      QString id;
      std::optional<Original> original;
      int slot = -1;  // where the profile was when it was taken, a hint only
    };
    std::vector<Entry> list;
    std::optional<Original>* find(const QString& id) {
      for (auto& e : list)
        if (e.id == id) return &e.original;
      return nullptr;
    }
    bool contains(const QString& id) const {
      return std::any_of(list.cbegin(), list.cend(), [&](const Entry& e) { return e.id == id; });
    }
    // `id` is not in the list yet.
    void insert(const QString& id, std::optional<Original> o, int slot = -1) {
      if (list.empty()) list.reserve(4);
      list.push_back(Entry{id, std::move(o), slot});
    }
    void clear() { list.clear(); }
  };
  // The checkpoint a profile is saved with.
  static qint64 checkpoint_of(const Slot& s);
  // A changed profile drops its bytes and its run's joined bytes: a run with joined bytes
  // holds the bytes of every profile in it, so a save looks at runs, not profiles.
  void stale(Slot& s) {
    _feed.changed(s.id);
    if (!s.unsaved) {
      s.unsaved = true;
      _unsaved.push_back(s.id);
    }
    s.bytes.clear();
    s.packed = false;
    ++s.version;
    const size_t run = static_cast<size_t>(&s - _slots.data()) / SAVE_CHUNK;
    // A run's bytes are large enough for the allocator to give them back to the system, which
    // costs the frame a page unmapping: the writer lets go of them instead.
    if (run < _chunks.size() && !_chunks[run].isEmpty()) _released.push_back(std::exchange(_chunks[run], {}));
  }
  void adopt(const StoreWriter::Run& run);
  struct PendingJournal {
    QString path;
    QString receipt_hash;
    qint64 sequence = 0;
  };
  // A commit applied in memory whose journal the writer has not yet confirmed.
  struct Unconfirmed {
    quint64 op = 0;
    PendingJournal journal;
    QJsonObject prev_state;
    qint64 prev_sequence = 0;
    // The outcomes the commit recorded, with what each match had before; nullopt: none.
    std::vector<std::pair<QString, std::optional<QString>>> prev_outcomes;
    std::optional<QJsonObject> prev_receipt;
    // Profiles as they were before the commit (and its settlement) changed them.
    Originals originals;
    std::vector<std::function<void(bool)>> callbacks;
  };
  struct SaveInFlight {
    quint64 op = 0;
    std::vector<PendingJournal> journals;  // made redundant by this save
    bool state = false;                    // it writes competitive_state.json
    std::vector<QString> ids;              // the profiles it writes (as changes, or among all)
  };

  void load();
  int remove_stale_temporaries(qint64 before_ms);
  // The state with its outcomes, as its file holds it.
  QJsonObject full_state() const;
  // Takes "economic_outcomes" out of a state read from disk into the store's own record.
  void adopt_outcomes(QJsonObject& state);
  void set_outcome(const QString& match_id, const QString& outcome);
  void remove_outcome(const QString& match_id);
  quint64 queue_save();
  // The state, receipts and journal removal of a save whose profile items are queued.
  quint64 queue_save_rest(SaveInFlight save);
  // Moves settled outcomes, whose receipts guard them on disk, to "economic_outcomes.jsonl".
  void queue_outcomes_archive();
  bool receipt_durable(const QString& id) const;
  // competitive_receipt() with the id's hash already at hand.
  QJsonObject receipt_by_hash(const QString& id, const QString& hash);
  void finish_save(quint64 op, bool ok);
  void fail_from(quint64 op);
  void remember_original(const QString& player_id);
  // The open settlement's original of the profile whose live data `p` is, or nullptr.
  Slot& slot_hinted(const QString& player_id, const Originals* hints);
  Original* settlement_original_of(const QJsonObject& p);
  // A ledger row of coins for profile `p` (its "player_id" is copied from it).
  QJsonObject coin_row(QJsonObject& p, qint64 before, qint64 after, const QString& reason,
                       const QString& transaction_id, const QJsonObject& context);
  // A row of each shape made so far (which context keys it has), with where each field sits, and
  // the same with the reason it last took: rows of a kind share their reason, and a text written
  // costs several times what the rest of the row does. The texts go into copies only: a text
  // replaced in a JSON object leaves its old bytes behind.
  struct RowShape {
    QJsonObject row;
    std::vector<std::pair<int, int>> fields;  // (field, position in the row)
    QJsonObject with_reason;
    QString reason;
    int reason_at = -1;
  };
  QHash<int, RowShape> _row_shapes;
  // The texts of the last row (transaction, reason, context) and the row itself: a row with the
  // same texts (the next seat of a settlement) starts as its copy and takes only the player and
  // the amounts.
  static constexpr int ROW_TEXTS = 7;
  QString _row_text_of[ROW_TEXTS];
  int _last_row_shape = -1;
  QJsonObject _last_row;
  // Where the money path last found a profile's balance, ledger and player id among its keys:
  // profiles nearly all hold the same keys, so one look there usually spares a search.
  struct KeyHint {
    qsizetype at = -1;
  };
  KeyHint _coins_hint, _ledger_hint, _player_hint;
  quint64 queue(StoreWriter::Item item);
  // Keeps `done` for operation `op`; without deferred writes waits for it.
  void settle_queued(quint64 op, Written done);
  // Without deferred writes: publishes, waits and tells whether operation `op` reached the disk.
  bool settle_now(quint64 op);
  void restore_profile(const QString& player_id, const std::optional<Original>& p);
  std::optional<Original> original_of(const QString& player_id) const;
  static Original original_at(const Slot& s);
  void build_public_index();
  bool move_old_ledger_rows(const QString& player_id, QJsonObject& p, double now);
  // The prunable ledger rows older than 30 days, oldest first; `lines` receives them as archive lines.
  QStringList old_ledger_rows(const QJsonObject& p, double now, QByteArray* lines) const;
  // Queues the archive lines of a profile's old rows (the writer leaves out rows already archived).
  quint64 queue_archive(const QString& player_id, const QByteArray& lines);
  // One frame's slice of the hourly compaction (deferred writes).
  void compact_step();
  void write_jsonl_line(const QString& rel_path, const QJsonObject& obj, qint64 rotate_bytes = 0);
  // Appends whole lines through the writer; the operation's id.
  quint64 append_lines(const QString& rel_path, const QByteArray& lines, bool sync);
  QString journal_path(qint64 sequence) const;
  QString receipt_file(const QString& hash) const;
  QString legacy_journal_path() const;
  bool legacy_present() const;
  void fault(const char* point) const {
    if (_options.fault_hook) _options.fault_hook(point);
  }
  Slot& slot_for(const QString& player_id);
  void load_deleted();

  QString _dir;
  Clock* _clock;
  ProfileFeed _feed;
  // Accounts by their linked social identities ("provider\nidentity"), for the sign-in's search.
  std::unique_ptr<ProfileKeys> _social_keys;
  Options _options;
  std::vector<Slot> _slots;
  quint64 _next_serial = 1;
  size_t _repack_cursor = SIZE_MAX;       // the next slot a repack pass looks at; done when past the end
  std::vector<QByteArray> _repack_forms;  // saved forms of single profiles the pass let go of
  quint64 _repack_op = 0;                 // the last rebuild handed to the writer, until it is back
  // Runs `work` on the writer's thread; `done` hears whether it ran.
  void on_writer(std::function<void()> work, Written done);
  // The saved form of each run of SAVE_CHUNK profiles, joined by commas; empty when it must be joined again.
  static constexpr size_t SAVE_CHUNK = 32;
  QString changes_path() const;
  // Profiles changed (or removed) since the last save was queued, in the order of their first
  // change; a profile is listed once while its slot says unsaved.
  std::vector<QString> _unsaved;
  // What the profile files on disk hold, as the writer last reported (the whole file's size,
  // the changes file's size): whether the next save appends changes or writes the whole file.
  bool _base_on_disk = false;
  qint64 _base_bytes = 0;
  bool _changes_on_disk = false;
  qint64 _changes_bytes = 0;
  std::vector<QByteArray> _chunks;
  quint64 _layout = 0;  // moves when profiles shift between runs
  QHash<QString, int> _index;
  QHash<QString, QString> _public_ids;
  QHash<QString, QString> _installation_owners;
  EconomyRulesConfig _economy;
  QString _load_error;
  bool _last_save_ok = true;
  bool _dirty = false;
  double _save_timer = 0.0;
  double _compact_timer = 0.0;
  // The hourly compaction with deferred writes walks COMPACT_PER_FRAME profiles a frame; old
  // ledger rows leave a profile when the writer confirms their archive lines.
  static constexpr size_t COMPACT_PER_FRAME = 128;
  bool _compacting = false;
  size_t _compact_next = 0;
  struct ArchiveInFlight {
    quint64 op = 0;
    QString player_id;
    QStringList ids;
  };
  std::deque<ArchiveInFlight> _archives;
  QSet<QString> _archiving;
  // Settled outcomes beyond this many leave the state for their archive file once their
  // receipts are on disk: the receipt, not the state, guards a match against paying twice.
  static constexpr int OUTCOMES_KEPT = 64;
  // Match id -> outcome, apart from the state object: callers copy and change that object, so a
  // map inside it would be copied whole by every commit that adds one outcome.
  QHash<QString, QString> _outcomes;
  mutable QJsonObject _outcomes_json;  // their JSON form, built when asked for after a change
  mutable bool _outcomes_json_ok = true;
  ArchiveInFlight _outcomes_archive;  // op 0: none in flight
  bool _state_unsaved = false;        // the state changed outside a commit
  // competitive_state.json is known on disk: until then a journal carries the whole state, as
  // nothing older would hold the keys its commit left alone.
  bool _state_on_disk = false;
  StoreCompanion* _companion = nullptr;
  std::vector<PendingJournal> _pending;
  // Ordered rather than hashed: a closing's thousands of commits between saves would rehash a
  // table in the middle of one of them.
  QMap<QString, QJsonObject> _pending_receipts;
  QJsonObject _state;
  qint64 _sequence = 0;
  QString _settlement_id;
  QString _settlement_hash;  // the digest of its id, made once at the opening
  // Profiles as they were when the settlement opened, kept on their first change.
  Originals _settlement_originals;
  struct MatchRecord {
    QString log_path;
    QByteArray log;
    QJsonObject index_row;
    Written done;
  };
  std::optional<MatchRecord> _held_record;
  // Records queued this frame: their log files, the index rows they add, their shared operation.
  std::vector<StoreWriter::Item> _frame_records;
  QByteArray _index_lines;
  quint64 _records_op = 0;
  void queue_match_record(MatchRecord record);
  struct HeldLine {
    QString rel_path;
    QJsonObject obj;
    qint64 rotate_bytes = 0;
  };
  std::vector<HeldLine> _held_lines;

  // The writer and what is queued for it or awaits its confirmation.
  std::unique_ptr<StoreWriter> _writer;
  std::vector<StoreWriter::Item> _frame_items;
  std::vector<QByteArray> _released;  // handed to the writer with the next batch, to be freed there
  quint64 _next_op = 1;
  quint64 _next_batch = 1;
  quint64 _epoch = 1;
  std::deque<std::pair<quint64, quint64>> _batches;  // batch id -> last operation in it
  quint64 _failed_through = 0;                       // operations up to here were already failed
  std::deque<Unconfirmed> _unconfirmed;
  std::deque<SaveInFlight> _saves;
  QSet<quint64> _failed_ops;  // of the last pickup
  std::deque<std::pair<std::function<void(bool)>, bool>> _ready;
  // What confirmed commits held to undo them (each profile as it was, the state before), freed
  // after the callbacks, a bounded share per pickup with a deadline and all of it without.
  struct Spent {
    std::optional<Original> original;
    QJsonObject state;
  };
  std::deque<Spent> _spent;
  static constexpr int SPENT_AT_LEAST = 16;
  static constexpr qint64 SPENT_NS_PER_PICKUP = 500'000;
  void free_spent(bool all);
  std::deque<std::pair<quint64, Written>> _written;  // operation -> who waits to hear of it
  int _hold_callbacks = 0;
  // With deferred writes the frame asks the disk nothing per commit: the receipts on disk are
  // listed once and then known from the saves, and the legacy journal is looked for at each save.
  // A receipt file's digest as its first 128 bits; a name that is not a digest counts as none.
  using ReceiptKey = std::pair<quint64, quint64>;
  static ReceiptKey receipt_key(QStringView hex);
  QSet<ReceiptKey> _receipts_on_disk;
  bool _receipts_listed = false;
  bool _legacy_seen = false;
  int _stale_removed = 0;
  bool _deleted_loaded = false;
  QSet<QString> _deleted;
  std::function<bool()> _save_fault;
  std::function<bool()> _commit_fault;
};

}  // namespace zbk::server

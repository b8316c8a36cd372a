#pragma once
// The store's one storage writer: a thread of its own that does every write,
// fsync, rename and removal in the data folder, so the frame never waits on
// the disk. The frame thread hands it batches of immutable items (bytes that
// share their data with the store's caches, JSON objects it serialises here)
// and later picks up which operations made it to the disk.
//
// Promises:
// - Items are carried out in the order they were submitted, batch after batch,
//   but for two kinds that depend on nothing before them: leading items (match
//   logs and index rows) of batches taken together go first, and lines appended
//   between journals wait until those journals are durable.
// - The journals of one batch are made durable together: each is written and
//   fsynced, then all are renamed and their folder is fsynced once. Batches
//   that wait for the writer are carried out as one, and confirmed together.
// - Once a journal fails, every later item fails without touching the disk
//   until the store has seen the failure (a later batch carries a newer
//   epoch): what follows a lost commit was built on it and must not outlive it.
// - Destruction drains every submitted batch before the thread ends.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zbk::server {

class WriterHelpers;

class StoreWriter {
 public:
  enum class Kind {
    FILE,      // atomic replace of `path` by `bytes` (or `json`), its folder made when missing
    JOURNAL,   // a commit's journal: atomic and durable, grouped with its neighbours
    PROFILES,  // profiles.json streamed from `pieces` between braces, durable
    APPEND,    // whole lines appended to `path` (fsynced with `sync`)
    // Changed profiles' saved forms appended to `path` from `runs`, one line each ({"id":{...}},
    // or {"id":null} for a removed one), durable; a failed write is cut back off the file.
    CHANGES,
    REMOVE,  // entries in `paths` removed when present (a folder only when empty)
    WORK,    // no disk: `work` is carried out on this thread (what it builds lies in this thread's heap)
  };
  // PROFILES: a run of profiles the frame holds no bytes for. Serialising is the costly part
  // of a save, so it happens here; the run comes back joined in `Done` for the frame to keep.
  struct Run {
    size_t piece = 0;               // its place in `pieces`, left empty there
    std::vector<QByteArray> keys;   // each profile's quoted id with its colon
    std::vector<QByteArray> bytes;  // what the frame had, or empty where `data` is serialised here
    std::vector<QJsonObject> data;
    // A commit's checkpoint the frame keeps beside a profile rather than in it (0: none); it
    // goes into the saved form where it is newer than the one the profile holds.
    std::vector<qint64> checkpoints;
    QByteArray joined;  // filled here
    // The frame's own bookkeeping, handed back untouched.
    size_t chunk = 0;
    quint64 layout = 0;
    std::vector<quint64> versions;
  };
  struct Item {
    Kind kind = Kind::FILE;
    quint64 op = 0;    // the store's operation this item belongs to
    bool sync = true;  // FILE: fsync the folder after the rename; APPEND: fsync the file
    QString path;
    QByteArray bytes;
    QJsonObject json;  // serialised by the writer when `bytes` is empty
    bool from_json = false;
    // Builds the bytes here when set: the frame hands over the shared parts of a journal or a
    // receipt and the writer puts the object together, off the frame.
    std::function<QByteArray()> make;
    std::vector<QByteArray> pieces;
    std::vector<Run> runs;
    // PROFILES: a file removed once the whole file is in place (the changes it took in).
    QString retire;
    std::function<void()> work;
    QStringList paths;
    // APPEND: lines whose value of this key is already in the file are left out (archives that
    // a replayed or undone change could hand over twice).
    QString unique_key;
    // APPEND: a file this large or larger first becomes `path` + ".1" (replacing the one
    // before), so the log keeps at most about twice this much; 0: never.
    qint64 rotate_bytes = 0;
    // A match's log (FILE) or index row (APPEND): it depends on nothing written before it, and
    // must be on disk before the journals after it. A writer that takes several batches at once
    // carries out the leading items of all of them first (the logs, then the rows), so that
    // their journals go out as one group; the logs form one group of files, the rows one append.
    bool lead = false;
    const char* fault_after = nullptr;  // a named point passed once the item is done
    // FILE: a named point passed between the temporary file's fsync and its rename.
    const char* fault_inside = nullptr;
  };
  struct Batch {
    quint64 id = 0;
    quint64 epoch = 0;
    std::vector<Item> items;
    std::vector<QByteArray> released;  // buffers the frame let go of, freed on this thread
    std::chrono::steady_clock::time_point queued;
  };
  // A finished batch: the operations among its items that did not reach the disk.
  struct Done {
    quint64 batch = 0;
    quint64 epoch = 0;
    std::vector<quint64> failed_ops;
    std::vector<Run> runs;  // the profile runs serialised for this batch
    // Sizes of the profile files this batch wrote (-1: not written): the whole file, and the
    // file of changes once its lines were appended (0 once it was removed after a whole write).
    qint64 profiles_bytes = -1;
    qint64 changes_bytes = -1;
  };
  static constexpr int KINDS = static_cast<int>(Kind::WORK) + 1;
  // What the writer spent on one kind of item since it started (a group counts as its items).
  struct KindFigures {
    quint64 items = 0;
    quint64 bytes = 0;
    double ms = 0.0;
  };
  struct Stats {
    int queue_depth = 0;         // items submitted and not yet carried out
    double oldest_age_ms = 0.0;  // age of the oldest of them
    double last_write_ms = 0.0;  // how long the last batch took
    quint64 bytes_written = 0;   // every byte written to files since the writer started
    // Since the writer started: batches carried out (those taken together count once), the
    // groups the journals went out in and the largest of them, and each kind's share.
    quint64 batches = 0;
    quint64 journal_groups = 0;
    quint64 largest_group = 0;
    KindFigures kinds[KINDS];
  };

  // `o` as compact JSON, byte for byte as QJsonDocument writes it. The members of a large object
  // (an entry of a state key that holds every running match) that are the very values, sharing
  // their data, this thread wrote before are copied from then: a journal carrying such a key with
  // one entry changed costs about that entry. Called on the writer thread (by `Item::make`).
  static QByteArray serialise_sharing(const QJsonObject& o);

  // `fault` is called at named points on the writer thread (crash tests stop the process there).
  explicit StoreWriter(std::function<void(const char*)> fault);
  // The key under which a profile's saved form carries its commit checkpoint.
  static const QString CHECKPOINT_KEY;
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  void submit(Batch batch);
  // Blocks until every submitted batch is finished.
  void wait_idle();
  // Finished batches since the last call, in order.
  std::vector<Done> take_done();
  Stats stats() const;

 private:
  void run();
  void process(Batch& batch, Done* done);
  bool write_item(Item& item, Done* done);
  bool write_journals(std::vector<Item*>& group);
  static void lead_first(std::vector<Item>& items);
  static bool follows_journals(const Item& item);
  bool write_profiles(Item& item, Done* done);
  bool append_changes(Item& item, Done* done);
  // Fills the runs' missing saved forms (serialised here) and joins each.
  static void serialise_runs(Item& item);
  bool write_atomic(const QString& path, const QByteArray& bytes, bool sync_folder, const char* fault_inside);
  bool append(const Item& item);
  static QByteArray without_known(int fd, const QByteArray& lines, const QString& key);
  // Adds what `step` wrote and took to `kind`'s figures.
  template <typename Step>
  bool counted(Kind kind, quint64 items, Step&& step);
  void fault(const char* point) const {
    if (_fault) _fault(point);
  }

  std::function<void(const char*)> _fault;
  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _idle;
  std::deque<Batch> _queue;
  std::vector<Done> _done;
  int _queued_items = 0;
  bool _busy = false;
  bool _stop = false;
  std::chrono::steady_clock::time_point _busy_since;
  double _last_write_ms = 0.0;
  Stats _figures;  // the counting part of Stats, under _mutex
  // Writer-thread counts, copied into _figures after each batch.
  Stats _counting;
  std::atomic<quint64> _bytes_written{0};
  // Writer-thread state: the epoch whose items fail since a critical failure.
  bool _poisoned = false;
  quint64 _poison_epoch = 0;
  WriterHelpers* _helpers = nullptr;  // the group writes' threads, owned by run()
  std::thread _thread;
};

}  // namespace zbk::server

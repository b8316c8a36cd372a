#include "server/store/store_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "core/atomic_file.h"
#include "core/json_util.h"

namespace zbk::server {

namespace {
constexpr int FILE_MODE = 0600;
constexpr int FOLDER_MODE = 0700;

bool write_all(int fd, const char* p, qsizetype n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, static_cast<size_t>(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= w;
  }
  return true;
}

void sync_folder(const QString& dir) {
  const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

QByteArray bytes_of(const StoreWriter::Item& item) {
  if (item.make) return item.make();
  if (item.from_json) return QJsonDocument(item.json).toJson(QJsonDocument::Compact);
  return item.bytes;
}
// Fault points of a group write (nullptr: none).
struct GroupPoints {
  const char* before_next = nullptr;    // before each file after the first
  const char* after_write = nullptr;    // after each file's write, before the fsyncs
  const char* after_rename = nullptr;   // once per file after the folder's fsync
  const char* before_rename = nullptr;  // before each file's rename, once every file is durable
};

// A small group's files are written and fsynced from many threads at once: the file system
// folds concurrent fsyncs into one commit of its own journal, where one after another each would
// wait for a commit (and for a busy disk) alone.
constexpr size_t SYNC_THREADS = 64;
// A large group (a crowd's sign-ins, the receipts of a save) is written whole and then made
// durable by one sync of its file system: thousands of fsyncs at once spent more time contending
// in the kernel than writing (1,900 journals took 650 ms, against about 150 ms this way).
constexpr size_t FS_SYNC_FROM = 16;
// Making files in one folder contends on the folder's lock, so a few threads write a large group.
constexpr size_t WRITE_THREADS = 4;
// The bytes of a group are made ahead of its writes in parts of about this size, so a large group
// never holds all of its files in memory at once.
constexpr qsizetype PART_BYTES = 8 << 20;

}  // namespace

// The threads a group write runs on beside the writer, made once, when a group first needs them,
// and kept. They only open, write, sync and close files, over names and bytes the writer made: a
// thread that allocates or frees takes one of the process's few heaps, which may be the frame
// thread's own, and the frame then waited for its lock (a frame of 6.7 ms held 0.4 ms of its own
// work), as it did for the page mappings of threads started and ended for every group.
class WriterHelpers {
 public:
  WriterHelpers() = default;
  WriterHelpers(const WriterHelpers&) = delete;
  WriterHelpers& operator=(const WriterHelpers&) = delete;
  ~WriterHelpers() {
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _stop = true;
    }
    _wake.notify_all();
    for (std::thread& t : _threads) t.join();
  }
  // Runs `work` on the calling thread and on `extra` helpers at once; returns when all are done.
  // `work` takes its share of a common list until none is left, so a helper that starts late
  // finds nothing to do and gives up at once.
  void run(size_t extra, const std::function<void()>& work) {
    // Made by the writer thread, they give way to the frame as it does (they inherit its nice value).
    while (_threads.size() < extra) _threads.emplace_back([this] { loop(); });
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _work = &work;
      _wanted = extra;
    }
    for (size_t i = 0; i < extra; ++i) _wake.notify_one();
    work();
    std::unique_lock<std::mutex> lock(_mutex);
    _wanted = 0;
    _finished.wait(lock, [this] { return _busy == 0; });
    _work = nullptr;
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return _stop || _wanted > 0; });
      if (_stop) return;
      --_wanted;
      ++_busy;
      const std::function<void()>* work = _work;
      lock.unlock();
      (*work)();
      lock.lock();
      if (--_busy == 0) _finished.notify_all();
    }
  }

  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _finished;
  std::vector<std::thread> _threads;
  const std::function<void()>* _work = nullptr;
  size_t _wanted = 0;  // helpers still to take up _work
  size_t _busy = 0;    // helpers running it
  bool _stop = false;
};

namespace {

bool write_group(std::vector<StoreWriter::Item*>& group, bool folder_sync, const GroupPoints& points,
                 const std::function<void(const char*)>& fault, std::atomic<quint64>* written, WriterHelpers& helpers) {
  // Each file is written under a hidden temporary name, as write_file_atomic does (a torn one is
  // never taken for the real file); once every file is on disk all are renamed in their order
  // and the folder is fsynced once.
  std::mutex fault_mutex;
  auto at = [&](const char* point) {
    if (!point) return;
    std::lock_guard<std::mutex> lock(fault_mutex);
    fault(point);
  };
  const size_t n = group.size();
  std::vector<QByteArray> tmp(n), target(n);
  const QString folder = QFileInfo(group.back()->path).absolutePath();
  bool one_folder = true;
  for (size_t k = 0; k < n; ++k) {
    const QFileInfo info(group[k]->path);
    if (info.absolutePath() != folder) one_folder = false;
    tmp[k] = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp"));
    target[k] = QFile::encodeName(group[k]->path);
  }
  // Opened before the first write: its sync reports every writeback error of the file system
  // since, this group's files included.
  const int fs_fd = n >= FS_SYNC_FROM && one_folder
                        ? ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : -1;
  const bool per_file = fs_fd < 0;
  std::vector<char> created(n, 0);
  std::vector<QByteArray> bytes(n);
  std::atomic<bool> ok{true};
  std::atomic<size_t> next{0};
  size_t end = 0;  // the part being written ends here
  const std::function<void()> work = [&] {
    for (size_t k; ok && (k = next.fetch_add(1)) < end;) {
      if (k > 0) at(points.before_next);
      const int fd = ::open(tmp[k].constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FILE_MODE);
      if (fd < 0) {
        ok = false;
        return;
      }
      created[k] = 1;
      ::fchmod(fd, FILE_MODE);
      *written += static_cast<quint64>(bytes[k].size());
      bool done = write_all(fd, bytes[k].constData(), bytes[k].size());
      if (done) at(points.after_write);
      if (per_file) done = done && ::fsync(fd) == 0;
      if (::close(fd) != 0) done = false;
      if (!done) ok = false;
    }
  };
  const size_t most = per_file ? SYNC_THREADS : WRITE_THREADS;
  for (size_t from = 0; ok && from < n; from = end) {
    qsizetype part = 0;
    for (end = from; end < n && (end == from || part < PART_BYTES); ++end) {
      bytes[end] = bytes_of(*group[end]);
      part += bytes[end].size();
    }
    next = from;
    helpers.run(std::min(most, end - from) - 1, work);
    for (size_t k = from; k < end; ++k) bytes[k] = QByteArray();  // let go of here, not by a helper
  }
  if (!per_file) {
    if (ok && ::syncfs(fs_fd) != 0) ok = false;
    ::close(fs_fd);
  }
  for (size_t k = 0; ok && k < n; ++k) {
    at(points.before_rename);
    if (::rename(tmp[k].constData(), target[k].constData()) != 0) ok = false;
  }
  if (!ok) {
    for (size_t k = 0; k < n; ++k)
      if (created[k]) ::unlink(tmp[k].constData());
    return false;
  }
  if (folder_sync) sync_folder(folder);
  for (size_t k = 0; k < n; ++k) at(points.after_rename);
  return true;
}

}  // namespace

const QString StoreWriter::CHECKPOINT_KEY = QStringLiteral("_competitive_checkpoint_sequence");

StoreWriter::StoreWriter(std::function<void(const char*)> fault) : _fault(std::move(fault)) {
  _thread = std::thread([this] { run(); });
}

StoreWriter::~StoreWriter() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  _thread.join();
}

void StoreWriter::submit(Batch batch) {
  if (batch.items.empty()) return;
  batch.queued = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _queued_items += static_cast<int>(batch.items.size());
    _queue.push_back(std::move(batch));
  }
  _wake.notify_one();
}

void StoreWriter::wait_idle() {
  std::unique_lock<std::mutex> lock(_mutex);
  _idle.wait(lock, [this] { return _queue.empty() && !_busy; });
}

std::vector<StoreWriter::Done> StoreWriter::take_done() {
  std::lock_guard<std::mutex> lock(_mutex);
  std::vector<Done> out;
  out.swap(_done);
  return out;
}

StoreWriter::Stats StoreWriter::stats() const {
  std::lock_guard<std::mutex> lock(_mutex);
  Stats s;
  s.queue_depth = _queued_items;
  s.last_write_ms = _last_write_ms;
  s.bytes_written = _bytes_written.load(std::memory_order_relaxed);
  s.batches = _figures.batches;
  s.journal_groups = _figures.journal_groups;
  s.largest_group = _figures.largest_group;
  std::copy(std::begin(_figures.kinds), std::end(_figures.kinds), std::begin(s.kinds));
  const auto now = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point oldest = now;
  if (_busy)
    oldest = _busy_since;
  else if (!_queue.empty())
    oldest = _queue.front().queued;
  s.oldest_age_ms = std::chrono::duration<double, std::milli>(now - oldest).count();
  return s;
}

void StoreWriter::run() {
#if defined(__linux__)
  // The writer gives way to the frame thread, and so do the helpers it starts (they inherit its
  // nice value). When dozens of helpers put a crowd's journals together at once, the frame
  // otherwise waited its turn for a core: one frame of 50 ms held 9 ms of its own work and 36 ms
  // in the run queue. The writer mostly waits on the disk, so it loses little.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);  // this thread only, on Linux
#endif
  // Lives on this thread's stack: its threads end before this one does.
  WriterHelpers helpers;
  _helpers = &helpers;
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
    if (_queue.empty()) break;  // stopping, and everything submitted is done
    Batch batch = std::move(_queue.front());
    _queue.pop_front();
    // A writer behind the frame takes every batch waiting, so their journals share one stop of
    // the disk; a batch after a failure (a newer epoch) stays apart.
    bool merged = false;
    while (!_queue.empty() && _queue.front().epoch == batch.epoch) {
      Batch& next = _queue.front();
      batch.items.insert(batch.items.end(), std::make_move_iterator(next.items.begin()),
                         std::make_move_iterator(next.items.end()));
      batch.id = next.id;
      _queue.pop_front();
      merged = true;
    }
    _busy = true;
    _busy_since = batch.queued;
    lock.unlock();
    if (merged) lead_first(batch.items);

    const auto started = std::chrono::steady_clock::now();
    Done done{batch.id, batch.epoch, {}, {}};
    process(batch, &done);
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const int n = static_cast<int>(batch.items.size());
    batch.items.clear();  // the shared bytes go back to the frame thread's sole ownership
    batch.released.clear();

    ++_counting.batches;
    lock.lock();
    _figures = _counting;
    _queued_items -= n;
    _last_write_ms = took;
    _done.push_back(std::move(done));
    _busy = false;
    if (_queue.empty()) _idle.notify_all();
  }
  _helpers = nullptr;
  _idle.notify_all();
}

void StoreWriter::lead_first(std::vector<Item>& items) {
  // Stable: the logs in their order, then the rows in theirs, then everything else in its own.
  std::vector<Item> files, rows, rest;
  for (Item& item : items) {
    if (!item.lead)
      rest.push_back(std::move(item));
    else if (item.kind == Kind::FILE)
      files.push_back(std::move(item));
    else
      rows.push_back(std::move(item));
  }
  if (files.empty() && rows.empty()) {
    items = std::move(rest);
    return;
  }
  items = std::move(files);
  items.reserve(items.size() + rows.size() + rest.size());
  for (std::vector<Item>* part : {&rows, &rest})
    items.insert(items.end(), std::make_move_iterator(part->begin()), std::make_move_iterator(part->end()));
}

bool StoreWriter::follows_journals(const Item& item) {
  // A line no journal depends on and whose only promise is to come after its commit: it may
  // wait until the journals after it are durable too.
  return item.kind == Kind::APPEND && !item.lead && !item.sync && !item.fault_after && item.unique_key.isEmpty();
}

void StoreWriter::process(Batch& batch, Done* done) {
  // An operation's items need not follow each other once leading items went first.
  QSet<quint64> failed_set;
  auto failed = [&](quint64 op) { return failed_set.contains(op); };
  auto fail = [&](const Item& item) {
    if (failed_set.contains(item.op)) return;
    failed_set.insert(item.op);
    done->failed_ops.push_back(item.op);
  };
  if (_poisoned && batch.epoch > _poison_epoch) _poisoned = false;
  auto& items = batch.items;
  for (size_t i = 0; i < items.size();) {
    if (i > 0) fault("writer_between_items");
    if (_poisoned) {
      fail(items[i]);
      ++i;
      continue;
    }
    if (items[i].kind == Kind::JOURNAL) {
      // Group commit: the journals of the run go out together, and the lines queued between
      // them follow once all of them are durable.
      std::vector<Item*> group;
      size_t end = i;
      for (size_t j = i; j < items.size() && (items[j].kind == Kind::JOURNAL || follows_journals(items[j])); ++j) {
        if (items[j].kind != Kind::JOURNAL) continue;
        group.push_back(&items[j]);
        end = j + 1;
      }
      ++_counting.journal_groups;
      _counting.largest_group = std::max<quint64>(_counting.largest_group, group.size());
      if (!counted(Kind::JOURNAL, group.size(), [&] { return write_journals(group); })) {
        for (Item* g : group) fail(*g);
        _poisoned = true;
        _poison_epoch = batch.epoch;
      }
      if (end - i > group.size()) fault("writer_lines_after_journals");
      for (size_t j = i; j < end; ++j) {
        Item& line = items[j];
        if (line.kind == Kind::JOURNAL) continue;
        if (_poisoned || !counted(Kind::APPEND, 1, [&] { return write_item(line, done); })) fail(line);
      }
      i = end;
      continue;
    }
    // The rest of an operation that already failed is not carried out: a save whose state
    // file could not be written must not go on to remove the journals that file replaces.
    const bool op_failed = failed(items[i].op);
    if (!op_failed && items[i].lead && items[i].kind == Kind::FILE) {
      // The match logs of the frames taken together go out as one group, each folder's apart.
      std::vector<Item*> group;
      QSet<QString> paths;
      const QString folder = QFileInfo(items[i].path).absolutePath();
      bool sync = false;
      size_t j = i;
      for (; j < items.size(); ++j) {
        Item& item = items[j];
        if (!item.lead || item.kind != Kind::FILE || failed(item.op) || paths.contains(item.path) ||
            QFileInfo(item.path).absolutePath() != folder)
          break;
        paths.insert(item.path);
        group.push_back(&item);
        sync = sync || item.sync;
      }
      if (!QFileInfo(folder).isDir()) ensure_folder(folder, FOLDER_MODE);
      const GroupPoints points{"writer_between_items", nullptr, group.front()->fault_inside,
                               group.front()->fault_after};
      if (!counted(Kind::FILE, group.size(), [&] {
            return write_group(
                group, sync, points, [this](const char* point) { fault(point); }, &_bytes_written, *_helpers);
          }))
        for (Item* g : group) fail(*g);
      i = j;
      continue;
    }
    if (!op_failed && items[i].lead && items[i].kind == Kind::APPEND) {
      // The index rows of those frames: one append and one sync.
      Item rows;
      rows.kind = Kind::APPEND;
      rows.path = items[i].path;
      rows.sync = false;
      std::vector<Item*> taken;
      size_t j = i;
      for (; j < items.size(); ++j) {
        Item& item = items[j];
        if (!item.lead || item.kind != Kind::APPEND || item.path != rows.path || item.rotate_bytes != 0 ||
            !item.unique_key.isEmpty() || item.fault_after)
          break;
        if (failed(item.op)) continue;  // its logs did not make it
        rows.bytes += item.bytes;
        rows.sync = rows.sync || item.sync;
        taken.push_back(&item);
      }
      if (j > i) {
        if (!taken.empty() && !counted(Kind::APPEND, taken.size(), [&] { return write_item(rows, done); }))
          for (Item* t : taken) fail(*t);
        i = j;
        continue;
      }
    }
    if (!op_failed && items[i].kind == Kind::FILE && !items[i].sync && !items[i].fault_after) {
      // Files of one operation that leave the folder's sync to their last one (the receipts of a
      // save, thousands after a crowd signed in) go out together, as journals do.
      std::vector<Item*> group;
      size_t j = i;
      while (j < items.size() && items[j].kind == Kind::FILE && items[j].op == items[i].op) {
        Item& item = items[j++];
        group.push_back(&item);
        if (item.sync || item.fault_after) break;
      }
      if (group.size() > 1) {
        if (!counted(Kind::FILE, group.size(), [&] {
              return write_group(
                  group, group.back()->sync, GroupPoints{"writer_between_items", nullptr, nullptr},
                  [this](const char* point) { fault(point); }, &_bytes_written, *_helpers);
            }))
          fail(items[i]);
        else if (group.back()->fault_after)
          fault(group.back()->fault_after);
        i = j;
        continue;
      }
    }
    if (op_failed || !counted(items[i].kind, 1, [&] { return write_item(items[i], done); }))
      fail(items[i]);
    else if (items[i].fault_after)
      fault(items[i].fault_after);
    ++i;
  }
  for (Item& item : items)
    for (Run& run : item.runs)
      if (!run.joined.isEmpty()) done->runs.push_back(std::move(run));
}

template <typename Step>
bool StoreWriter::counted(Kind kind, quint64 items, Step&& step) {
  const quint64 before = _bytes_written.load(std::memory_order_relaxed);
  const auto started = std::chrono::steady_clock::now();
  const bool ok = step();
  KindFigures& f = _counting.kinds[static_cast<int>(kind)];
  f.items += items;
  f.bytes += _bytes_written.load(std::memory_order_relaxed) - before;
  f.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return ok;
}

bool StoreWriter::write_item(Item& item, Done* done) {
  switch (item.kind) {
    case Kind::FILE: {
      const QByteArray bytes = bytes_of(item);
      _bytes_written += static_cast<quint64>(bytes.size());
      return write_atomic(item.path, bytes, item.sync, item.fault_inside);
    }
    case Kind::PROFILES:
      return write_profiles(item, done);
    case Kind::CHANGES:
      return append_changes(item, done);
    case Kind::APPEND:
      _bytes_written += static_cast<quint64>(item.bytes.size());
      return append(item);
    case Kind::REMOVE:
      for (const QString& p : item.paths) {
        const QByteArray native = QFile::encodeName(p);
        if (::unlink(native.constData()) == 0 || errno == ENOENT) continue;
        // An entry that is a folder goes only when empty; a link is never followed.
        if (errno == EISDIR && (::rmdir(native.constData()) == 0 || errno == ENOENT)) continue;
        return false;
      }
      return true;
    case Kind::JOURNAL: {
      std::vector<Item*> one{&item};  // counted by write_group
      return write_journals(one);
    }
    case Kind::WORK:
      if (item.work) item.work();
      return true;
  }
  return false;
}

bool StoreWriter::write_journals(std::vector<Item*>& group) {
  // One stop of the disk for the group.
  return write_group(
      group, true, GroupPoints{nullptr, "writer_journal_before_fsync", "after_journal_write"},
      [this](const char* point) { fault(point); }, &_bytes_written, *_helpers);
}

void StoreWriter::serialise_runs(Item& item) {
  for (Run& run : item.runs) {
    for (size_t k = 0; k < run.keys.size(); ++k) {
      if (!run.bytes[k].isEmpty()) continue;
      const qint64 cp = k < run.checkpoints.size() ? run.checkpoints[k] : 0;
      if (cp > json::i64(run.data[k], CHECKPOINT_KEY, 0)) {
        // A copy of our own: the frame's object is only read here.
        QJsonObject with = run.data[k];
        with.insert(CHECKPOINT_KEY, cp);
        run.bytes[k] = run.keys[k] + QJsonDocument(with).toJson(QJsonDocument::Compact);
      } else {
        run.bytes[k] = run.keys[k] + QJsonDocument(run.data[k]).toJson(QJsonDocument::Compact);
      }
    }
    run.data.clear();
    run.checkpoints.clear();
  }
}

bool StoreWriter::append_changes(Item& item, Done* done) {
  serialise_runs(item);
  QByteArray lines;
  qsizetype size = 0;
  for (const Run& run : item.runs)
    for (const QByteArray& b : run.bytes) size += b.size() + 3;
  lines.reserve(size);
  for (const Run& run : item.runs) {
    for (const QByteArray& b : run.bytes) {
      lines.append('{');
      lines.append(b);
      lines.append("}\n");
    }
  }
  // The lines are the whole item: nothing is handed back for the frame to keep.
  item.runs.clear();
  const QString folder = QFileInfo(item.path).absolutePath();
  const QByteArray native = QFile::encodeName(item.path);
  struct stat st {};
  const bool created = ::stat(native.constData(), &st) != 0;
  const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, FILE_MODE);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &st) == 0;
  off_t start = ok ? st.st_size : 0;
  if (ok && start > 0) {
    // A line a kill tore is no saved form: the lines after it must not join it, so the file is
    // cut back to its last whole line first.
    char last = '\n';
    if (::pread(fd, &last, 1, start - 1) != 1) ok = false;
    if (ok && last != '\n') {
      off_t at = start;
      char buf[4096];
      off_t keep = 0;
      while (at > 0 && keep == 0) {
        const off_t from = std::max<off_t>(0, at - static_cast<off_t>(sizeof buf));
        const ssize_t n = ::pread(fd, buf, static_cast<size_t>(at - from), from);
        if (n != at - from) {
          ok = false;
          break;
        }
        for (ssize_t i = n - 1; i >= 0; --i)
          if (buf[i] == '\n') {
            keep = from + i + 1;
            break;
          }
        at = from;
      }
      if (ok && ::ftruncate(fd, keep) != 0) ok = false;
      start = keep;
    }
  }
  if (ok) {
    ok = write_all(fd, lines.constData(), lines.size()) && ::fsync(fd) == 0;
    _bytes_written += static_cast<quint64>(lines.size());
    if (!ok && ::ftruncate(fd, start) == 0) ::fsync(fd);  // a failed save leaves no part of itself
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) return false;
  if (created) sync_folder(folder);
  done->changes_bytes = start + lines.size();
  fault("writer_changes_appended");
  return true;
}

bool StoreWriter::write_profiles(Item& item, Done* done) {
  serialise_runs(item);
  for (Run& run : item.runs) {
    qsizetype size = 0;
    for (const QByteArray& b : run.bytes) size += b.size() + 1;
    run.joined.reserve(size);
    for (size_t k = 0; k < run.bytes.size(); ++k) {
      if (k > 0) run.joined.append(',');
      run.joined.append(run.bytes[k]);
    }
    item.pieces[run.piece] = run.joined;
  }
  // Streamed from the shared per-profile bytes: no second copy of the whole map.
  const QByteArray target = QFile::encodeName(item.path);
  const QByteArray tmp = target + ".tmp";
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, FILE_MODE);
  if (fd < 0) return false;
  ::fchmod(fd, FILE_MODE);
  QByteArray chunk;
  chunk.reserve(1 << 20);
  bool ok = true;
  qint64 total = 0;
  auto flush = [&] {
    if (ok) ok = write_all(fd, chunk.constData(), chunk.size());
    total += chunk.size();
    chunk.resize(0);
  };
  chunk.append('{');
  bool first = true;
  for (const QByteArray& piece : item.pieces) {
    if (!first) chunk.append(',');
    first = false;
    chunk.append(piece);
    if (chunk.size() >= (1 << 20)) flush();
  }
  chunk.append('}');
  flush();
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.constData(), target.constData()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.constData());
    return false;
  }
  _bytes_written += static_cast<quint64>(total);
  done->profiles_bytes = total;
  fault("writer_profiles_renamed");
  if (!item.retire.isEmpty()) {
    // The changes this whole file took in go only once it is in place; a kill between leaves
    // them beside it, where each profile's last line equals what the file holds.
    if (::unlink(QFile::encodeName(item.retire).constData()) != 0 && errno != ENOENT) return false;
    done->changes_bytes = 0;
  }
  sync_folder(QFileInfo(item.path).absolutePath());
  return true;
}

bool StoreWriter::write_atomic(const QString& path, const QByteArray& bytes, bool sync, const char* fault_inside) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QFileInfo(folder).isDir()) ensure_folder(folder, FOLDER_MODE);
  if (!fault_inside) return write_file_atomic(path, bytes, AtomicWriteOptions{sync, FILE_MODE});
  // The same steps as write_file_atomic, with the point between the temporary file and its
  // rename: what a kill there leaves behind is what the start-up's cleaning must find.
  const QFileInfo info(path);
  const QByteArray tmp = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".tmp") +
                                           QString::number(QRandomGenerator::system()->generate(), 16));
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FILE_MODE);
  if (fd < 0) return false;
  ::fchmod(fd, FILE_MODE);
  bool ok = write_all(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) fault(fault_inside);
  if (ok && ::rename(tmp.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.constData());
    return false;
  }
  if (sync) sync_folder(folder);
  return true;
}

bool StoreWriter::append(const Item& item) {
  const QString folder = QFileInfo(item.path).absolutePath();
  if (!QFileInfo(folder).isDir()) ensure_folder(folder, FOLDER_MODE);
  if (item.rotate_bytes > 0) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(item.path);
    if (::stat(native.constData(), &st) == 0 && st.st_size >= item.rotate_bytes &&
        ::rename(native.constData(), (native + ".1").constData()) != 0)
      return false;
  }
  const int fd = ::open(QFile::encodeName(item.path).constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, FILE_MODE);
  if (fd < 0) return false;
  QByteArray lines = item.unique_key.isEmpty() ? item.bytes : without_known(fd, item.bytes, item.unique_key);
  if (lines.isEmpty()) return ::close(fd) == 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    // A line torn by a crash must not swallow the next one.
    char last = '\n';
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') lines.prepend('\n');
  }
  bool ok = write_all(fd, lines.constData(), lines.size());
  if (ok && item.sync && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  return ok;
}

QByteArray StoreWriter::without_known(int fd, const QByteArray& lines, const QString& key) {
  QByteArray existing;
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    existing.append(buf, n);
    at += n;
  }
  QSet<QString> known;
  for (const QByteArray& line : existing.split('\n')) {
    QJsonObject o;
    if (!line.trimmed().isEmpty() && json::parse_object(line, &o)) known.insert(o.value(key).toString());
  }
  QByteArray kept;
  for (const QByteArray& line : lines.split('\n')) {
    if (line.isEmpty()) continue;
    QJsonObject o;
    const QString id = json::parse_object(line, &o) ? o.value(key).toString() : QString();
    if (!id.isEmpty() && known.contains(id)) continue;
    known.insert(id);
    kept += line + '\n';
  }
  return kept;
}

}  // namespace zbk::server

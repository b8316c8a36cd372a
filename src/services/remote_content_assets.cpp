// The disk side of the content service: download queue, verification,
// index, retry pacing and eviction.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPromise>
#include <QThreadPool>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "services/client_reports.h"
#include "services/game_config.h"
#include "services/key_order.h"
#include "services/remote_content.h"
#include "services/web_backend.h"

namespace zbk {

namespace {

// Brings published assets onto disk and keeps their folder within a size limit. A request enters a
// priority queue; _pump starts transfers while slots are free, each into a .part file, and a pool
// task then checks length and digest. The frame step, tick, collects finished checks, renames the
// file, records it in the index and announces it. Failures are kept by id with a time and a count,
// which pace the next attempt. The queue, transfers, checks and failures all go by the same id, so
// one asset is not fetched twice at once.
const QString K_ID = QStringLiteral("id");
const QString K_EXT = QStringLiteral("ext");
const QString K_BYTES = QStringLiteral("bytes");
const QString K_LAST_USED = QStringLiteral("last_used");

QString ref_id(const QJsonObject& ref) {
  return json::to_string(ref.value(K_ID));
}

// The declared size, or -1 when the publisher gives none.
qint64 declared_bytes(const QJsonObject& ref) {
  return ref.contains(K_BYTES) ? json::to_i64(ref.value(K_BYTES), -1) : -1;
}

}  // namespace

RemoteContent::~RemoteContent() {
  if (instance() == this) set_instance(nullptr);
  // Transfers report into this object: none may run after it.
  for (const QPointer<WebTransfer>& t : std::as_const(_active))
    if (t) t->cancel();
  _active.clear();
  // A task writes into its own promise only, but its file must not be moved
  // or deleted under it: every one finishes first.
  for (Verification& v : _verifying) v.ok.waitForFinished();
  // The decode job and a packaged load write into objects this one shares.
  _decode_task.waitForFinished();
  _packaged_task.waitForFinished();
}

// ---------------------------------------------------------------- queue

void RemoteContent::download_asset(const QJsonObject& ref, const QString& category, int priority_in) {
  // 1. The id, and background staging always last.
  const QString id = ref_id(ref);
  const int priority = category == QLatin1String("BACKGROUND_SYNC") ? PRIORITY_BACKGROUND : priority_in;
  // 2. A failure is forgotten once its retry delay has passed.
  if (_failures.contains(id) && static_cast<double>(_now_ms() - _failures.value(id).at_ms) >= retry_delay(id) * 1000.0)
    _failures.remove(id);
  // 3. Nothing to queue; a cached asset is announced on the next frame.
  if (id.isEmpty()) return;
  if (is_cached(id)) {
    // The signal waits for tick, so a caller does not get asset_ready from inside its own request.
    // The contains test gives one signal for repeated requests within a frame.
    if (!_ready_next_frame.contains(id)) _ready_next_frame.append(id);
    return;
  }
  // A transfer, a check or an unexpired failure makes this a silent no-op; the caller has to ask
  // again later.
  if (_active.contains(id) || _verifying.contains(id) || _failures.contains(id)) return;
  // 4. A queued id only moves forward.
  for (qsizetype i = 0; i < _queue.size(); ++i) {
    if (ref_id(_queue[i].ref) != id) continue;
    // An equal or higher entry keeps its place and its original ref and category; a lower one is
    // taken out and queued again with the new values.
    if (_queue[i].priority >= priority) return;
    _queue.removeAt(i);
    break;
  }
  // 5. After every entry of equal or higher priority.
  qsizetype at = _queue.size();
  // The first lower entry marks the spot, which keeps equal priorities in arrival order: with
  // priorities 5, 3, 3, 1 a new 3 goes in at index 3, before the 1.
  for (qsizetype i = 0; i < _queue.size(); ++i)
    if (_queue[i].priority < priority) {
      at = i;
      break;
    }
  _queue.insert(at, QueueEntry{ref, category, priority});
  // 6.
  _pump();
}

void RemoteContent::download_item(const QJsonObject& item, int priority) {
  const QString category = json::str(item, QStringLiteral("category"));
  for (const QJsonObject& ref : asset_refs(item)) download_asset(ref, category, priority);
}

void RemoteContent::download_thumbnail(const QJsonObject& item) {
  if (const auto ref = preview_ref(item))
    download_asset(*ref, json::str(item, QStringLiteral("category")), PRIORITY_PREVIEW);
}

// The item's own thumbnail wins, otherwise the first of the listed slots that holds an object. An
// item with neither gives nullopt, and download_thumbnail then queues nothing.
std::optional<QJsonObject> RemoteContent::preview_ref(const QJsonObject& item) {
  const QJsonValue thumb = item.value(QStringLiteral("thumbnail"));
  if (thumb.isObject()) return thumb.toObject();
  const QJsonObject assets = item.value(QStringLiteral("assets")).toObject();
  for (const char* slot : {"main", "face_6", "board_floor", "board_art", "face"}) {
    const QJsonValue v = assets.value(QLatin1String(slot));
    if (v.isObject()) return v.toObject();
  }
  return std::nullopt;
}

// The thumbnail comes first, so at equal priority download_item queues it ahead of the item's
// other files. An id may appear twice in the list; download_asset copes with the repeat.
QList<QJsonObject> RemoteContent::asset_refs(const QJsonObject& item) {
  QList<QJsonObject> out;
  const QJsonValue thumb = item.value(QStringLiteral("thumbnail"));
  if (thumb.isObject()) out.append(thumb.toObject());
  const QJsonObject assets = item.value(QStringLiteral("assets")).toObject();
  for (const QString& slot : key_order::keys(assets)) {
    const QJsonObject v = assets.value(slot).toObject();
    if (v.isEmpty()) continue;
    if (v.contains(K_ID)) {
      out.append(v);
      continue;
    }
    // One level of named references, as a sound pack's sounds.
    for (const QString& name : key_order::keys(v)) {
      const QJsonObject inner = v.value(name).toObject();
      if (inner.contains(K_ID)) out.append(inner);
    }
  }
  return out;
}

// Files being checked still take up a slot, so finished transfers cannot pile up unchecked. A
// start that is refused at once fills no slot, and the loop moves on to the next entry.
void RemoteContent::_pump() {
  while (_active.size() + _verifying.size() < MAX_PARALLEL && !_queue.isEmpty()) _start_download(_queue.takeFirst());
}

void RemoteContent::_start_download(const QueueEntry& e) {
  const QString id = ref_id(e.ref);
  const QString ext = json::to_string(e.ref.value(K_EXT));
  // Refusals, in order: the name, the format, the address.
  if (!AssetRef::valid_id(id)) {
    _fail(id, QStringLiteral("identificador de ficheiro invalido"));
    return;
  }
  if (!AssetRef::valid_ext(ext)) {
    _fail(id, QStringLiteral("formato não suportado: ") + ext);
    return;
  }
  const GameConfig* config = _config();
  const QString url_value = json::to_string(e.ref.value(QStringLiteral("url")));
  const QString url = config ? config->public_file_url(url_value) : QString();
  if (url.isEmpty()) {
    _fail(id, QStringLiteral("URL publica invalida"));
    return;
  }
  // The declared size drives both the timeout and the body limit: 100000 bytes allow 200000, and
  // 10000 bytes still allow 65536.
  const qint64 bytes = declared_bytes(e.ref);
  // One second per 20000 bytes, held between 30 and 300: 3000000 bytes give 150 seconds, while an
  // undeclared size counts as 0 and gets 30.
  const int timeout_s = static_cast<int>(std::clamp<qint64>(std::max<qint64>(bytes, 0) / 20000, 30, 300));
  // Without a declared size the doubled-size limit would refuse every file
  // over 64 KiB, so such files get a fixed ceiling instead.
  const qint64 limit = bytes >= 0 ? std::max<qint64>(bytes * 2, 65536) : UNDECLARED_BODY_LIMIT;
  const QString part = _path(id, ext) + QStringLiteral(".part");
  // The entry is captured by copy because the queue no longer holds it. The callback leaves
  // _active before finishing, so the _pump at its end sees the slot as it then stands.
  WebTransfer* t = _web->download(url, part, timeout_s * 1000, limit, [this, e](const WebReply& r) {
    _active.remove(ref_id(e.ref));
    _finish_download(e, r.error, r.status);
    _pump();
  });
  if (!t) {
    QFile::remove(part);
    _fail(id, QStringLiteral("pedido falhou"));
    return;
  }
  _active.insert(id, t);
}

void RemoteContent::_finish_download(const QueueEntry& e, int error, int status) {
  const QString id = ref_id(e.ref);
  const auto ref = AssetRef::from_dict(e.ref);
  if (!ref) return;  // started only for a valid name
  const QString part = _path(ref->id, ref->ext) + QStringLiteral(".part");
  if (error != 0 || status != 200) {
    QFile::remove(part);
    _fail(id, QStringLiteral("download falhou (%1/%2)").arg(error).arg(status));
    return;
  }
  // The digest runs on the pool; the frame step takes its answer.
  auto promise = std::make_shared<QPromise<bool>>();
  // The promise is shared because QPromise can only be moved, while the task goes into a copyable
  // std::function. The future kept here is what _collect_verifications polls.
  Verification v{e.ref, e.category, promise->future()};
  promise->start();
  const qint64 bytes = declared_bytes(e.ref);
  _executor->start([promise, part, id, bytes] {
    promise->addResult(verify_hash(part, id, bytes));
    promise->finish();
  });
  _verifying.insert(id, v);
}

void RemoteContent::_collect_verifications() {
  const QStringList ids = _verifying.keys();
  for (const QString& id : ids) {
    if (!_verifying.value(id).ok.isFinished()) continue;
    // Removed before the outcome is handled, so the id no longer counts as busy when a signal
    // handler asks for it again.
    const Verification v = _verifying.take(id);
    const auto ref = AssetRef::from_dict(v.ref);
    if (!ref) continue;
    const QString final_path = _path(ref->id, ref->ext);
    const QString part = final_path + QStringLiteral(".part");
    // The count is tested first because result() needs a stored answer; a task that ended without
    // one is treated as a mismatch.
    const bool ok = v.ok.resultCount() > 0 && v.ok.result();
    if (!ok) {
      QFile::remove(part);
      _fail(id, QStringLiteral("hash incorreto"));
    } else if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(final_path).constData()) != 0) {
      // rename(2) replaces a stale final file; QFile::rename would refuse to.
      QFile::remove(part);
      _fail(id, QStringLiteral("nao foi possivel guardar o ficheiro"));
    } else {
      // The real length: a reference without `bytes` must still count toward the limit.
      const qint64 size = QFileInfo(final_path).size();
      // The entry is in place and saved before the signals go out, so their handlers find
      // is_cached true.
      index.insert(id, QJsonObject{{K_EXT, ref->ext},
                                   {K_BYTES, size},
                                   {K_LAST_USED, _now_unix()},
                                   {QStringLiteral("category"), v.category}});
      verified_assets.insert(id);
      downloaded_bytes += size;
      _write_index();
      emit asset_ready(id);
      announce_ready(id);
    }
    _pump();
  }
}

void RemoteContent::tick(double dt) {
  (void)dt;
  _web->tick();
  // The list is emptied before the signals, so an id added by a handler waits for the next frame
  // instead of changing the list being walked.
  const QStringList ready = std::exchange(_ready_next_frame, {});
  for (const QString& id : ready) {
    emit asset_ready(id);
    announce_ready(id);
  }
  _collect_verifications();
  _pump_loads();
}

// ---------------------------------------------------------------- failures

void RemoteContent::_fail(const QString& id, const QString& reason) {
  // A new failure replaces the old time, while the count keeps rising. download_asset drops just
  // the time once the delay is over, so a repeated failure waits longer.
  _failures.insert(id, Failure{reason, _now_ms()});
  _failure_counts[id] += 1;
  qWarning("RemoteContent: asset %s: %s", qPrintable(id.left(12)), qPrintable(reason));
  if (_options.reports)
    _options.reports->report(QStringLiteral("asset_error"),
                             QJsonObject{{QStringLiteral("asset"), id}, {QStringLiteral("reason"), reason}});
  emit asset_failed(id, reason);
}

// Doubles from 5 seconds and stops at 60: failures one to five wait 5, 10, 20, 40 and 60 seconds.
double RemoteContent::retry_delay(const QString& id) const {
  const int n = std::max(1, _failure_counts.value(id, 1));
  return std::min(60.0, 5.0 * std::pow(2.0, std::max(0, n - 1)));
}

// Lifts the delay but queues nothing; the next download_asset for the id is accepted. The counts
// stay, so a further failure continues with the longer delays.
void RemoteContent::retry_failed() {
  _failures.clear();
}

// ---------------------------------------------------------------- files

QString RemoteContent::_path(const QString& id, const QString& ext) const {
  const auto ref = AssetRef::make(id, ext);
  if (!ref) return QString();
  return QDir(_folder).filePath(QLatin1String(ASSET_FOLDER) + QLatin1Char('/') + ref->file_name());
}

// A packaged file is accepted on its existence alone. A downloaded one needs both an index entry
// and its file, so a stray file in the folder does not count.
bool RemoteContent::is_cached(const QString& id) const {
  const auto b = _bundled.constFind(id);
  if (b != _bundled.cend()) {
    const QString path = json::str(*b, QStringLiteral("path"));
    if (!path.isEmpty() && QFile::exists(path)) return true;
  }
  if (!index.contains(id)) return false;
  const QString path = _path(id, json::str(index.value(id).toObject(), K_EXT));
  return !path.isEmpty() && QFile::exists(path);
}

// An asset is named by its SHA-256 in lowercase hex, so the id is the expected digest. A declared
// size is compared first, which spares reading a file of the wrong length.
bool RemoteContent::verify_hash(const QString& path, const QString& id, qint64 expected_bytes) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  if (expected_bytes >= 0 && f.size() != expected_bytes) return false;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return false;
  return QString::fromLatin1(hash.result().toHex()) == id;
}

// Starts from an empty index, and an unreadable or malformed file leaves it so; downloaded files
// then count as missing.
void RemoteContent::_load_index() {
  index = {};
  QByteArray bytes;
  QJsonObject file;
  if (!read_file(QDir(_folder).filePath(QLatin1String(INDEX_FILE)), &bytes) || !json::parse_object(bytes, &file))
    return;
  for (auto it = file.begin(); it != file.end(); ++it) {
    // An entry names a file: only a valid name whose file exists stays.
    const QString path = _path(it.key(), json::str(it->toObject(), K_EXT));
    if (!it->isObject() || path.isEmpty() || !QFile::exists(path)) continue;
    index.insert(it.key(), it.value());
  }
}

void RemoteContent::_write_index() {
  AtomicWriteOptions opts;
  opts.sync_folder = false;
  write_file_atomic(QDir(_folder).filePath(QLatin1String(INDEX_FILE)), json::compact(index), opts);
}

// Changes the index in memory; the time reaches disk with the next _write_index. An id without an
// entry is ignored.
void RemoteContent::mark_used(const QString& id) {
  if (!index.contains(id)) return;
  QJsonObject e = index.value(id).toObject();
  e.insert(K_LAST_USED, _now_unix());
  index.insert(id, e);
}

qint64 RemoteContent::cache_size_bytes() const {
  qint64 total = 0;
  for (const QJsonValue& v : index) total += json::i64(v.toObject(), K_BYTES);
  return total;
}

QSet<QString> RemoteContent::_protected_ids() const {
  QSet<QString> out = sync_protected;
  if (const GameConfig* config = _config()) {
    const QJsonObject& values = config->values();
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (!it.key().startsWith(QLatin1String("design.images."))) continue;
      // A design value may be a whole reference or just the id as text.
      const QString v = it->isObject() ? ref_id(it->toObject()) : json::to_string(*it);
      if (!v.isEmpty()) out.insert(v);
    }
  }
  for (const QString& id : equipped_ids())
    for (const QJsonObject& ref : asset_refs(get_item(id))) out.insert(ref_id(ref));
  return out;
}

int RemoteContent::cleanup_cache(double max_mb) {
  // 1. The limit.
  double mb = max_mb;
  // Written as a negation so that NaN falls back to the configured limit too, like zero and
  // negative values. The default of 250 becomes 262144000 bytes.
  if (!(mb > 0)) {
    const GameConfig* config = _config();
    mb = config ? config->f(QStringLiteral("content.max_cache_mb"), 250.0) : 250.0;
  }
  const qint64 limit = static_cast<qint64>(mb * 1024.0 * 1024.0);
  // 2-3. What stays, and whether anything must go.
  qint64 total = cache_size_bytes();
  if (total <= limit) return 0;
  const QSet<QString> keep = _protected_ids();
  // 4. Oldest first, until under the limit.
  QStringList ids = index.keys();
  std::stable_sort(ids.begin(), ids.end(), [this](const QString& a, const QString& b) {
    return json::real(index.value(a).toObject(), K_LAST_USED) < json::real(index.value(b).toObject(), K_LAST_USED);
  });
  int count = 0;
  for (const QString& id : ids) {
    if (total <= limit) break;
    // Protected files may hold the total above the limit even after the loop has run through.
    if (keep.contains(id)) continue;
    // Read before _evict, which removes the entry holding the size.
    total -= json::i64(index.value(id).toObject(), K_BYTES);
    _evict(id);
    count += 1;
  }
  // 5.
  _write_index();
  return count;
}

// Clears memory, file and index entry but does not save the index; callers write it once after
// their evictions. Textures and sounds go even when the id has no index entry.
void RemoteContent::_evict(const QString& id) {
  verified_assets.remove(id);
  _forget_asset(id);
  if (!index.contains(id)) return;
  const QString path = _path(id, json::str(index.value(id).toObject(), K_EXT));
  if (!path.isEmpty()) QFile::remove(path);
  index.remove(id);
}

// ---------------------------------------------------------------- packaged assets and the design layer

void RemoteContent::register_bundled_asset(const QString& id, const QString& path) {
  // The first registration of an id wins; a later path for it is ignored.
  if (!_bundled.contains(id)) _bundled.insert(id, QJsonObject{{QStringLiteral("path"), path}});
}

}  // namespace zbk

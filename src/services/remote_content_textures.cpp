// The memory side of the content service: cached files and packaged assets
// turned into textures and sounds at the level of detail each draw needs,
// one load at a time, each registered with the memory budget.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "runtime/canvas_item.h"
#include "services/client_metrics.h"
#include "services/remote_content.h"
#include "services/resource_budget.h"

namespace zbk {

namespace {

// Turns asset references into textures and sounds held in memory. A request first looks among the
// held resources under its key, then either loads at once or joins _load_queue. Each frame
// _pump_loads takes up a finished decode and starts at most one new load; _complete_load asks the
// budget, holds the result and signals it. Images can be held per level of detail, under a key
// made of the id and an edge length, while source_id keeps the plain id. Refused or failed keys
// rest in _backoff, and _waiting keeps a key from being queued twice. A background request that
// returns nothing has to be repeated by its caller.
const QString K_ID = QStringLiteral("id");
const QString K_EXT = QStringLiteral("ext");
const QString K_BYTES = QStringLiteral("bytes");
const QString K_SOURCE_ID = QStringLiteral("source_id");
const QString K_DIMENSION = QStringLiteral("dimension");
const QString K_PREVIEW = QStringLiteral("preview");
const QString K_PATH = QStringLiteral("path");
const QString K_VARIANTS = QStringLiteral("variants");
const QString MARK = QStringLiteral("adaptive_ref");

// Runs work on the given pool, or on the global one when none is given. The pool is borrowed and
// has to outlive the executor.
class PoolExecutor final : public LoadExecutor {
 public:
  explicit PoolExecutor(QThreadPool* pool) : _pool(pool ? pool : QThreadPool::globalInstance()) {}
  void start(std::function<void()> work) override { _pool->start(std::move(work)); }
  bool is_inline() const override { return false; }

 private:
  QThreadPool* _pool;
};

// Work is finished when start returns; _start_load relies on this to collect the result in the
// same call.
class InlineExecutor final : public LoadExecutor {
 public:
  void start(std::function<void()> work) override { work(); }
  bool is_inline() const override { return true; }
};

// A level-of-detail request carries the level key as its id and the real asset in source_id; a
// plain one has just its id. Index, file and size lookups need this answer.
QString source_of(const QJsonObject& ref) {
  const QString source = json::to_string(ref.value(K_SOURCE_ID));
  return source.isEmpty() ? json::to_string(ref.value(K_ID)) : source;
}

QString ext_of(const QJsonObject& ref) {
  return json::str(ref, K_EXT, QStringLiteral("png"));
}

int longest(QSize s) {
  return s.isValid() ? std::max(s.width(), s.height()) : 0;
}

// Four bytes per pixel, widened before multiplying so that large images do not overflow int: 4096
// by 4096 gives 67108864.
int64_t texture_bytes(const QImage& image) {
  return static_cast<int64_t>(image.width()) * image.height() * 4;
}

// A packaged file: an image, or a sound by its own signature.
AssetDecodeResult load_packaged(const QString& path) {
  AssetDecodeResult r;
  // The suffix decides between sound and image. A failure sets no error text: the result simply
  // holds neither, which _complete_load handles as its last case.
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("wav") || suffix == QLatin1String("ogg")) {
    QByteArray bytes;
    if (read_file(path, &bytes)) r.audio = AudioSound::decode(bytes);
    if (r.audio) r.bytes = bytes.size();
    return r;
  }
  QImageReader reader(path);
  reader.setAllocationLimit(AssetDecodeJob::ALLOCATION_LIMIT_MB);
  r.image = reader.read();
  r.bytes = r.image.sizeInBytes();
  return r;
}

}  // namespace

std::unique_ptr<LoadExecutor> LoadExecutor::make(const BuildInfo& build, QThreadPool* pool) {
  if (build.web) return std::make_unique<InlineExecutor>();
  return std::make_unique<PoolExecutor>(pool);
}

// Must stay ascending: resolution_bucket takes the first edge that fits, and get_sized walks the
// list both ways to find the nearest held level.
const QList<int> RemoteContent::LOD_SIZES = {128, 256, 512, 1024, 2048, 4096};

// The edge asked for when a caller gives a category but no size. A category missing here is loaded
// under its plain id by get_or_fetch.
const QHash<QString, int>& RemoteContent::category_pixels() {
  static const QHash<QString, int> table = {
      {QStringLiteral("PIECE_SKIN"), 256},    {QStringLiteral("DICE_SKIN"), 256},
      {QStringLiteral("AVATAR"), 256},        {QStringLiteral("PROFILE_PHOTO"), 256},
      {QStringLiteral("PROFILE_FRAME"), 256}, {QStringLiteral("UI_IMAGE"), 256},
      {QStringLiteral("GAME_LOGO"), 256},     {QStringLiteral("BANNER"), 512},
      {QStringLiteral("BOARD_SKIN"), 1024},   {QStringLiteral("MENU_BACKGROUND"), 1024},
  };
  return table;
}

// Edge 256 gives the id, the separator and lod256. _forget_asset and _use_mark recognise levels by
// that separator.
QString RemoteContent::lod_key(const QString& id, int edge) {
  return id + QLatin1Char(LOD_SEPARATOR) + QStringLiteral("lod") + QString::number(edge);
}

// Rounds up to a step so that near sizes share one texture: with a maximum of 4096, 300 gives 512,
// 0 gives 128 and 9000 gives 4096.
int RemoteContent::resolution_bucket(int pixels, int maximum) {
  const int p = std::min(maximum, std::max(1, pixels));
  for (int edge : LOD_SIZES)
    if (edge >= p) return edge;
  return maximum;
}

// ---------------------------------------------------------------- helpers

ResourceBudget* RemoteContent::_budget() const {
  return _options.budget ? _options.budget : ResourceBudget::instance();
}

bool RemoteContent::_admit(int64_t bytes) const {
  ResourceBudget* b = _budget();
  return !b || b->admit(bytes);
}

bool RemoteContent::_pressure() const {
  const ResourceBudget* b = _budget();
  return b && b->pressure();
}

void RemoteContent::_metric(const QString& kind, const QJsonObject& values) const {
  ClientMetrics* m = _options.metrics ? _options.metrics : ClientMetrics::instance();
  if (m) m->record(kind, values);
}

QString RemoteContent::_prepared_folder() const {
  return QDir(_folder).filePath(QStringLiteral("remote/prepared"));
}

// Prefers the size stated for a packaged asset, if it has two positive numbers, then the one
// learned by an earlier decode. An unknown id gives an invalid size, which longest turns into 0.
QSize RemoteContent::_known_size(const QString& id) const {
  const auto b = _bundled.constFind(id);
  if (b != _bundled.cend()) {
    const QJsonArray s = b->value(QStringLiteral("source_size")).toArray();
    if (s.size() == 2 && json::to_int(s.at(0)) > 0 && json::to_int(s.at(1)) > 0)
      return QSize(json::to_int(s.at(0)), json::to_int(s.at(1)));
  }
  return _source_sizes.value(id);
}

// Vorbis is counted at its file size from the index, or at 1 MiB when none is recorded there;
// other formats at the length of their data.
int64_t RemoteContent::_sound_bytes(const QString& id, const SoundRef& sound) const {
  if (sound && sound->format() != AudioSound::Format::VORBIS) return sound->data().size();
  const QJsonObject entry = index.value(id).toObject();
  return entry.contains(K_BYTES) ? json::i64(entry, K_BYTES) : 1048576;
}

// The mark puts the plain id back and drops the level fields, so for_draw can ask for another
// level starting from whichever one it was given.
rt::Texture RemoteContent::_marked(const QImage& image, const QJsonObject& ref) const {
  QJsonObject mark = ref;
  mark.insert(K_ID, source_of(ref));
  mark.remove(K_SOURCE_ID);
  mark.remove(K_DIMENSION);
  mark.remove(K_PREVIEW);
  return rt::Texture(image, {{MARK, QVariant(mark)}});
}

void RemoteContent::_hold_texture(const QString& key, const rt::Texture& texture, int64_t bytes) {
  _textures.insert(key, Held{texture, bytes, _now_ms()});
  if (ResourceBudget* b = _budget()) {
    // The budget may call back after the service is gone; the QPointer is null by then and the
    // callback does nothing.
    QPointer<RemoteContent> self(this);
    const std::shared_ptr<const void> handle = texture.handle();
    b->track(QStringLiteral("remote:") + key, std::const_pointer_cast<void>(handle), bytes, [self, key, handle] {
      // Only the texture registered here: a newer one under the key stays.
      if (self && self->_textures.value(key).texture.handle() == handle) self->_textures.remove(key);
    });
  }
}

void RemoteContent::_hold_sound(const QString& key, const SoundRef& sound, int64_t bytes) {
  _sounds.insert(key, sound);
  if (ResourceBudget* b = _budget()) {
    QPointer<RemoteContent> self(this);
    b->track(QStringLiteral("audio:") + key, std::const_pointer_cast<AudioSound>(sound), bytes, [self, key, sound] {
      if (self && self->_sounds.value(key) == sound) self->_sounds.remove(key);
    });
  }
}

void RemoteContent::_forget_asset(const QString& id) {
  const QString prefix = id + QLatin1Char(LOD_SEPARATOR);
  // keys() returns a copy, so entries can be removed while walking it. The separator in the prefix
  // keeps apart ids that merely begin alike.
  for (const QString& key : _textures.keys())
    if (key == id || key.startsWith(prefix)) _textures.remove(key);
  _sounds.remove(id);
}

void RemoteContent::_use_mark(const QString& key) {
  // Level-of-detail keys are not in the index; a plain id is written at most
  // once a second, since every draw of a held texture passes here.
  if (key.contains(QLatin1Char(LOD_SEPARATOR))) return;
  const int64_t now = _now_ms();
  auto it = _marked_at.find(key);
  if (it != _marked_at.end() && now - *it < 1000) return;
  _marked_at.insert(key, now);
  mark_used(key);
}

// The new time matters to trim_textures, which drops the least recently used first, and the budget
// is told of the use as well. A missing key gives an empty texture.
rt::Texture RemoteContent::_touch_texture(const QString& key) {
  auto it = _textures.find(key);
  if (it == _textures.end()) return {};
  it->used_ms = _now_ms();
  if (ResourceBudget* b = _budget()) b->touch(QStringLiteral("remote:") + key);
  return it->texture;
}

// ---------------------------------------------------------------- requests

ContentResource RemoteContent::get_or_fetch(const QJsonObject& ref, const QString& category) {
  const QString id = json::to_string(ref.value(K_ID));
  if (id.isEmpty()) return {};
  // With background loading, a listed image category goes through a level of detail; sounds and
  // other categories are loaded under the plain id.
  if (_background && category_pixels().contains(category) && AssetRef::IMAGE_EXT.contains(ext_of(ref)))
    return ContentResource{get_sized(ref, category_pixels().value(category), category), nullptr};
  ContentResource r = load_asset(ref);
  if (!r && !is_cached(id)) download_asset(ref, category);
  return r;
}

ContentResource RemoteContent::load_asset(const QJsonObject& ref) {
  const QString key = json::to_string(ref.value(K_ID));
  if (key.isEmpty()) return {};
  if (_textures.contains(key)) {
    rt::Texture t = _touch_texture(key);
    _use_mark(key);
    return ContentResource{t, nullptr};
  }
  const auto s = _sounds.constFind(key);
  if (s != _sounds.cend()) {
    if (ResourceBudget* b = _budget()) b->touch(QStringLiteral("audio:") + key);
    _use_mark(key);
    return ContentResource{{}, *s};
  }
  if (!_background) return _load_sync(ref);
  // The file is looked up by its source, since key may name a level. A key in back-off is refused
  // until its time has passed.
  if (!is_cached(source_of(ref)) || _now_ms() < _backoff.value(key, 0)) return {};
  // A full queue drops the request without marking it as waiting, so a later call can still enter
  // it.
  if (!_waiting.contains(key) && _load_queue.size() < LOAD_QUEUE_LIMIT) {
    _load_queue.append(ref);
    _waiting.insert(key);
  }
  return {};
}

rt::Texture RemoteContent::get_sized(const QJsonObject& ref, int pixels, const QString& category, int maximum,
                                     bool preserve_resolution) {
  const QString id = json::to_string(ref.value(K_ID));
  if (id.isEmpty()) return {};
  // Without background loading no level is chosen: the asset is loaded at once under its plain id.
  if (AssetRef::AUDIO_EXT.contains(ext_of(ref)) || !_background) return get_or_fetch(ref, category).texture;
  int requested = std::min(pixels, maximum);
  // Asking for more than the source has would gain nothing. For 900 pixels and a source of 600,
  // with a maximum of 4096, the request becomes 600 and the edge 1024, or 512 under memory
  // pressure.
  if (const int known = longest(_known_size(id)); known > 0) requested = std::min(requested, known);
  int edge = resolution_bucket(requested, maximum);
  const bool pressure = _pressure();
  if (pressure && !preserve_resolution) edge = std::max(128, edge / 2);
  _use_mark(id);
  // A held level answers before the file is looked at: this runs for every
  // draw, and eviction of the file forgets its textures anyway.
  const QString level = lod_key(id, edge);
  if (_textures.contains(level)) return _touch_texture(level);
  if (!is_cached(id)) {
    download_asset(ref, category);
    return {};
  }
  // The copy is a request for this level: its own key for holding and queueing, the plain id for
  // finding the file.
  QJsonObject copy = ref;
  copy.insert(K_ID, level);
  copy.insert(K_SOURCE_ID, id);
  copy.insert(K_DIMENSION, edge);
  if (rt::Texture t = load_asset(copy).texture) return t;
  // Meanwhile the nearest smaller level, else (with memory to spare) a larger one.
  for (qsizetype i = LOD_SIZES.size() - 1; i >= 0; --i)
    if (LOD_SIZES[i] < edge && _textures.contains(lod_key(id, LOD_SIZES[i])))
      return _touch_texture(lod_key(id, LOD_SIZES[i]));
  // The ascending walk finds the smallest of the larger levels held. Under pressure it is left
  // out, and the caller gets an empty texture until the load is done.
  if (!pressure)
    for (int e : LOD_SIZES)
      if (e > edge && _textures.contains(lod_key(id, e))) return _touch_texture(lod_key(id, e));
  return {};
}

rt::Texture RemoteContent::load_preview(const QJsonObject& ref) {
  const QString id = json::to_string(ref.value(K_ID));
  _use_mark(id);
  if (!is_cached(id)) {
    download_asset(ref, QStringLiteral("PREVIEW"), PRIORITY_PREVIEW);
    return {};
  }
  if (!_background) return load_asset(ref).texture;
  const int known = longest(_known_size(id));
  // A known longest side of 100 gives level 128; an unknown size gets 256, the largest a preview
  // uses.
  const int edge = known > 0 ? resolution_bucket(std::min(256, known)) : 256;
  QJsonObject copy = ref;
  copy.insert(K_ID, lod_key(id, edge));
  copy.insert(K_SOURCE_ID, id);
  copy.insert(K_PREVIEW, true);
  copy.insert(K_DIMENSION, edge);
  const rt::Texture t = load_asset(copy).texture;
  // A preview overtakes the loads already queued. If it was held, or the queue was full, its key
  // is not found and nothing moves.
  for (qsizetype i = 0; i < _load_queue.size(); ++i)
    if (json::to_string(_load_queue[i].value(K_ID)) == lod_key(id, edge)) {
      _load_queue.move(i, 0);
      break;
    }
  return t;
}

// Matches by source, so a queued level of the asset is found as well; just the first match moves.
bool RemoteContent::move_to_front(const QString& source_id) {
  for (qsizetype i = 0; i < _load_queue.size(); ++i)
    if (source_of(_load_queue[i]) == source_id) {
      _load_queue.move(i, 0);
      return true;
    }
  return false;
}

// Measures the transformed axes, so rotation is handled and translation ignored: at scale 2 and
// turned by 90 degrees, 100 by 50 gives 200 by 100.
QSizeF RemoteContent::draw_pixels(const rt::CanvasItem& item, QSizeF dimensions) {
  const QTransform t = item.global_transform();
  return QSizeF(std::hypot(t.m11() * dimensions.width(), t.m12() * dimensions.width()),
                std::hypot(t.m21() * dimensions.height(), t.m22() * dimensions.height()));
}

rt::Texture RemoteContent::for_draw(const rt::Texture& texture, const rt::CanvasItem& item, QSizeF dimensions,
                                    QSize cells) {
  if (!texture.has_mark(MARK)) return texture;
  const QSizeF drawn = draw_pixels(item, dimensions);
  // The dimensions cover one cell, but the texture holds the whole sheet: 4 by 2 cells drawn at
  // 100 by 100 need 400 by 200.
  const QSizeF px(drawn.width() * cells.width(), drawn.height() * cells.height());
  const int maximum = item.has_meta(QStringLiteral("content_thumbnail")) ? 256
                      : cells != QSize(1, 1)                             ? 4096
                                                                         : TEX_MAX_DIM;
  // The flag doubles the request and also exempts it from the halving under pressure in get_sized.
  const bool full = item.get_meta(QStringLiteral("full_resolution_preview")).toBool();
  const double requested = std::max(px.width(), px.height()) * (full ? 2.0 : 1.0);
  const QJsonObject ref = texture.mark(MARK).toJsonObject();
  // The cap at 1.0e6 keeps the conversion to int in range when an item is scaled up enormously.
  const rt::Texture t =
      get_sized(ref, static_cast<int>(std::lround(std::min(requested, 1.0e6))), QStringLiteral("DRAW"), maximum, full);
  // While the wanted level is loading, the texture already in hand is drawn.
  return t ? t : texture;
}

// ---------------------------------------------------------------- the frame's load

void RemoteContent::_pump_loads() {
  // 3. The running decode.
  if (_decode_task.isValid() || _job) {
    if (!_decode_task.isFinished()) return;
    AssetDecodeResult r = _job->take_result();
    // The slot is cleared before _complete_load, so handlers of its signals find no finished job
    // still in place.
    _job.reset();
    _decode_task = {};
    _complete_load(std::move(r), false);
  }
  // 4. The threaded packaged load.
  if (_packaged_result) {
    if (!_packaged_task.isFinished()) return;
    AssetDecodeResult r = std::move(*_packaged_result);
    _packaged_result.reset();
    _packaged_task = {};
    _complete_load(std::move(r), true);
  }
  // 5. Something to start, and in the web build not too soon after the last one.
  if (_load_queue.isEmpty()) return;
  if (_executor->is_inline()) {
    const int64_t now = _now_ms();
    // A negative _last_start_ms means nothing has been started yet, so the first load does not
    // wait.
    if (_last_start_ms >= 0 && now - _last_start_ms < WEB_DECODE_GAP_MS) return;
    _last_start_ms = now;
  }
  _start_load();
}

void RemoteContent::_start_load() {
  // 6. The front of the queue.
  _loading = _load_queue.takeFirst();
  _load_start_us = (_options.clock ? _options.clock : SystemClock::instance())->monotonic_us();
  const QString key = json::to_string(_loading.value(K_ID));
  // Gives up the current load and frees its key, so the same request can be queued again.
  const auto drop = [this, &key] {
    _waiting.remove(key);
    _loading = {};
  };
  if (is_held(key)) return drop();
  const QString source = source_of(_loading);
  const int dimension = json::integer(_loading, K_DIMENSION);
  // 7. The budget, before anything is decoded.
  const QSize known = _known_size(source);
  // A prediction needs both an asked edge and a known size; otherwise the budget is first asked
  // after decoding, in _complete_load.
  if (dimension > 0 && longest(known) > 0) {
    // The ratio stops at 1, so no enlargement is predicted: 2048 by 1024 at edge 512 gives 512 by
    // 256, or 524288 bytes.
    const double ratio = std::min(1.0, static_cast<double>(dimension) / longest(known));
    const int64_t predicted = static_cast<int64_t>(std::ceil(known.width() * ratio)) *
                              static_cast<int64_t>(std::ceil(known.height() * ratio)) * 4;
    if (!_admit(predicted)) {
      _backoff.insert(key, _now_ms() + BUDGET_BACKOFF_MS);
      // Copied before drop clears _loading.
      QJsonObject fallback = _loading;
      drop();
      // Asks for half the edge, with the reference turned back into a plain one so that get_sized
      // builds a fresh level key. With no pressure reported, a refused 1024 leads to 512, 256 and
      // 128 in later loads and ends there.
      if (dimension > 128) {
        fallback.insert(K_ID, source);
        fallback.remove(K_SOURCE_ID);
        fallback.remove(K_DIMENSION);
        fallback.remove(K_PREVIEW);
        get_sized(fallback, dimension / 2, QStringLiteral("LOD_FALLBACK"), 4096);
      }
      return;
    }
  }
  // 8. A packaged source.
  const auto b = _bundled.constFind(source);
  if (b != _bundled.cend()) {
    // The last match wins: the original, then the preview file, then a variant made for exactly
    // this edge. Absent entries keep the previous choice.
    QString path = json::str(*b, K_PATH);
    if (json::boolean(_loading, K_PREVIEW)) path = json::str(*b, QStringLiteral("preview_path"), path);
    if (dimension > 0) path = json::str(json::obj(*b, K_VARIANTS), QString::number(dimension), path);
    if (_executor->is_inline()) {
      _complete_load(load_packaged(path), true);
      return;
    }
    // The task writes the shared result, and _pump_loads reads it once the task is finished; that
    // order takes the place of a lock.
    _packaged_result = std::make_shared<AssetDecodeResult>();
    auto promise = std::make_shared<QPromise<void>>();
    _packaged_task = promise->future();
    promise->start();
    _executor->start([promise, out = _packaged_result, path] {
      *out = load_packaged(path);
      promise->finish();
    });
    return;
  }
  // 9. A cached file, on the pool.
  if (index.contains(source)) {
    const QString ext = json::str(index.value(source).toObject(), K_EXT);
    const QString path = _path(source, ext);
    // The asked edge wins, then the preview edge; a plain load gets the general limit, which is a
    // separate one for inline decoding.
    const int edge = dimension > 0                        ? dimension
                     : json::boolean(_loading, K_PREVIEW) ? AssetDecodeJob::PREPARED_EDGE
                     : _executor->is_inline()             ? WEB_TEX_MAX_DIM
                                                          : TEX_MAX_DIM;
    _job = std::make_shared<AssetDecodeJob>();
    auto promise = std::make_shared<QPromise<void>>();
    _decode_task = promise->future();
    promise->start();
    _executor->start([promise, job = _job, path, ext, source, edge] {
      job->run(path, ext, source, edge);
      promise->finish();
    });
    // Inline work is already done here, so it is completed without waiting for the next
    // _pump_loads.
    if (_executor->is_inline()) {
      AssetDecodeResult r = _job->take_result();
      _job.reset();
      _decode_task = {};
      _complete_load(std::move(r), false);
    }
    return;
  }
  // 10.
  drop();
}

void RemoteContent::_complete_load(AssetDecodeResult r, bool packaged) {
  // 1.
  const int64_t now_us = (_options.clock ? _options.clock : SystemClock::instance())->monotonic_us();
  _metric(QStringLiteral("asset_load"),
          QJsonObject{{QStringLiteral("duration_ms"), static_cast<double>(now_us - _load_start_us) / 1000.0},
                      {QStringLiteral("prepared_reused"), r.prepared_reused},
                      {QStringLiteral("queued"), static_cast<int>(_load_queue.size())}});
  // 2.
  const QJsonObject loading = std::exchange(_loading, {});
  QString key = json::to_string(loading.value(K_ID));
  const QString source = source_of(loading);
  const int dimension = json::integer(loading, K_DIMENSION);
  // Uses the key as it was queued; further down it may change to another level, which would leave
  // the old one waiting for good.
  _waiting.remove(key);
  const int64_t now = _now_ms();
  // 3.
  if (!r.error.isEmpty()) {
    // The file no longer matches its name, so it is removed and can be downloaded anew. After
    // other errors it stays on disk and the key just rests.
    if (r.error == QLatin1String("hash")) {
      _forget_asset(source);
      _evict(source);
      _write_index();
    }
    _backoff.insert(key, now + FAILURE_BACKOFF_MS);
    emit asset_failed(key, QStringLiteral("decode_") + r.error);
    return;
  }
  // 4. Held under the edge it really has.
  if (r.source_size.isValid()) {
    _source_sizes.insert(source, r.source_size);
    // A source smaller than asked is held under its true level: asked for 1024 with a longest side
    // of 300, it goes under 512, which is where get_sized looks once the size is known.
    if (dimension > 0) key = lod_key(source, resolution_bucket(std::min(dimension, longest(r.source_size)), 4096));
  }
  // 5. A packaged image larger than asked for.
  QImage image = r.image;
  int64_t bytes = 0;
  // Without a matching variant the original may have been loaded, so it is scaled down here; for
  // cached files the edge was already passed to the decode job.
  if (packaged && !image.isNull() && dimension > 0 && longest(image.size()) > dimension) {
    image = AssetDecodeJob::fit(image, dimension);
    bytes = image.sizeInBytes();
  }
  // 6.
  if (!image.isNull())
    bytes = bytes > 0 ? bytes : texture_bytes(image);
  else if (r.audio)
    bytes = _sound_bytes(source, r.audio);
  else
    bytes = r.bytes;
  // 7.
  if (!_admit(bytes)) {
    // The decoded data is discarded, and the whole load is repeated when asked for after the
    // pause.
    _backoff.insert(key, now + BUDGET_BACKOFF_MS);
    return;
  }
  // 8-9.
  if (!image.isNull()) {
    _hold_texture(key, _marked(image, loading), bytes);
  } else if (r.audio) {
    _hold_sound(key, r.audio, bytes);
  } else {
    _backoff.insert(key, now + FAILURE_BACKOFF_MS);
    return;
  }
  _use_mark(key);
  // asset_ready carries the key that is held, possibly a level, while announce_ready gets the
  // plain id.
  emit asset_ready(key);
  announce_ready(source);
}

// ---------------------------------------------------------------- at once

ContentResource RemoteContent::_load_sync(const QJsonObject& ref) {
  const QString id = json::to_string(ref.value(K_ID));
  // 1. A packaged asset.
  const auto b = _bundled.constFind(id);
  if (b != _bundled.cend()) {
    // A packaged file is taken without a digest check. If it yields nothing, the cached file below
    // is tried.
    const AssetDecodeResult r = load_packaged(json::str(*b, K_PATH));
    if (!r.image.isNull()) {
      const rt::Texture t = _marked(r.image, ref);
      _hold_texture(id, t, texture_bytes(r.image));
      trim_textures(TEX_BUDGET_MB, id);
      return ContentResource{t, nullptr};
    }
    if (r.audio) {
      _hold_sound(id, r.audio, _sound_bytes(id, r.audio));
      return ContentResource{{}, r.audio};
    }
  }
  // 3. Not cached.
  if (!index.contains(id) || !is_cached(id)) return {};
  // 4. The file must still match its name.
  const QString ext = json::str(index.value(id).toObject(), K_EXT);
  QByteArray bytes;
  // The digest is computed again over the whole file, because it may have changed since the
  // download. A mismatch removes it from memory, disk and index and enters a failure, whose delay
  // comes before a new download.
  if (!read_file(_path(id, ext), &bytes) || bytes.isEmpty() ||
      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) != id) {
    _forget_asset(id);
    _evict(id);
    _write_index();
    _fail(id, QStringLiteral("ficheiro em cache corrompido"));
    return {};
  }
  // 5. Decoded by extension.
  if (AssetRef::IMAGE_EXT.contains(ext)) {
    QBuffer buffer;
    buffer.setData(bytes);
    // Qt is given its own format name jpeg for the jpg extension. With content detection off, a
    // file has to be what its extension says.
    QImageReader reader(&buffer, ext == QLatin1String("jpg") ? QByteArray("jpeg") : ext.toLatin1());
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(AssetDecodeJob::ALLOCATION_LIMIT_MB);
    // The announced size is read before decoding, so an image over MAX_PIXELS is refused without
    // being decoded. One that announces no size is still bound by the allocation limit.
    const QSize announced = reader.size();
    const bool bounded = !announced.isValid() ||
                         static_cast<int64_t>(announced.width()) * announced.height() <= AssetDecodeJob::MAX_PIXELS;
    const QImage image = bounded ? AssetDecodeJob::fit(reader.read(), TEX_MAX_DIM) : QImage();
    if (!image.isNull()) {
      const rt::Texture t = _marked(image, ref);
      _hold_texture(id, t, image.sizeInBytes());
      trim_textures(TEX_BUDGET_MB, id);
      _use_mark(id);
      return ContentResource{t, nullptr};
    }
  } else if (const SoundRef sound =
                 ext == QLatin1String("wav") ? AudioSound::from_wav(bytes) : AudioSound::from_ogg(bytes)) {
    _hold_sound(id, sound, _sound_bytes(id, sound));
    _use_mark(id);
    return ContentResource{{}, sound};
  }
  // 6.
  _forget_asset(id);
  // Reached when the digest matched but decoding gave nothing; the file is removed all the same.
  _evict(id);
  _write_index();
  _fail(id, QStringLiteral("não foi possível descodificar"));
  return {};
}

// Loads the 256 level within the call, bypassing the queue, and so uses just small sources: a 256
// or 128 variant, an original known to be at most 256, or the prepared copy.
rt::Texture RemoteContent::prime_thumbnail(const QJsonObject& ref) {
  const QString id = json::to_string(ref.value(K_ID));
  if (id.isEmpty()) return {};
  const QString key = lod_key(id, 256);
  if (_textures.contains(key)) return _touch_texture(key);
  QImage image;
  const auto b = _bundled.constFind(id);
  if (b != _bundled.cend()) {
    const QJsonObject variants = json::obj(*b, K_VARIANTS);
    QString path = json::str(variants, QStringLiteral("256"), json::str(variants, QStringLiteral("128")));
    const int known = longest(_known_size(id));
    if (path.isEmpty() && known > 0 && known <= 256) path = json::str(*b, K_PATH);
    if (!path.isEmpty() && QFile::exists(path)) image = load_packaged(path).image;
  } else {
    const QString copy = AssetDecodeJob::prepared_path(_prepared_folder(), id);
    const QFileInfo info(copy);
    if (info.exists() && info.size() <= AssetDecodeJob::PREPARED_MAX_BYTES) {
      QImageReader reader(copy, "webp");
      const QSize announced = reader.size();
      // An announced size spares decoding a copy that is too large; the check after it covers
      // copies that announce none.
      if (!announced.isValid() || longest(announced) <= 256) image = reader.read();
      if (longest(image.size()) > 256) image = QImage();
    }
  }
  if (image.isNull()) {
    // Not here yet: its download starts now, ahead of the other art, so the
    // first screen's next frames find it.
    if (b == _bundled.cend() && !is_cached(id)) download_asset(ref, QStringLiteral("PREVIEW"), PRIORITY_PREVIEW);
    return {};
  }
  if (!_admit(texture_bytes(image))) return {};
  const rt::Texture t = _marked(image, ref);
  _hold_texture(key, t, texture_bytes(image));
  return t;
}

// Loads a packaged image within the call, under the level get_sized would pick without memory
// pressure, so later draws find it held. The web build and assets that are not packaged get an
// empty texture.
rt::Texture RemoteContent::prime_bundled(const QJsonObject& ref, int pixels, int maximum) {
  const QString id = json::to_string(ref.value(K_ID));
  const auto b = _bundled.constFind(id);
  if (_options.build.web || b == _bundled.cend()) return {};
  int requested = std::min(pixels, maximum);
  if (const int known = longest(_known_size(id)); known > 0) requested = std::min(requested, known);
  const int edge = resolution_bucket(requested, maximum);
  const QString key = lod_key(id, edge);
  if (_textures.contains(key)) return _touch_texture(key);
  const QString path = json::str(json::obj(*b, K_VARIANTS), QString::number(edge), json::str(*b, K_PATH));
  const QImage image = load_packaged(path).image;
  if (image.isNull()) return {};
  QJsonObject copy = ref;
  copy.insert(K_ID, id);
  const rt::Texture t = _marked(image, copy);
  // When the budget refuses, the texture is still returned but not held, so it is up to the caller
  // to keep it.
  if (!_admit(texture_bytes(image))) return t;
  _hold_texture(key, t, texture_bytes(image));
  return t;
}

// ---------------------------------------------------------------- memory

double RemoteContent::texture_memory_mb() const {
  int64_t total = 0;
  for (const Held& h : _textures) total += h.bytes;
  return static_cast<double>(total) / 1048576.0;
}

// Trims to three quarters of the budget, so the next texture does not set it off again: a budget
// of 100 stops at 75. The kept key and recently used textures stay, even if the total remains
// above.
void RemoteContent::trim_textures(double budget_mb, const QString& keep) {
  if (texture_memory_mb() <= budget_mb) return;
  QStringList keys = _textures.keys();
  std::sort(keys.begin(), keys.end(),
            [this](const QString& a, const QString& b) { return _textures[a].used_ms < _textures[b].used_ms; });
  const int64_t now = _now_ms();
  const double target = 0.75 * budget_mb;
  for (const QString& key : keys) {
    if (texture_memory_mb() <= target) break;
    if (key == keep || now - _textures.value(key).used_ms < RECENT_USE_MS) continue;
    _textures.remove(key);
  }
}

void RemoteContent::memory_warning() {
  std::printf("ZBK_LOW_MEMORY textures=%.0fMB\n", texture_memory_mb());
  std::fflush(stdout);
  // A budget of 0 drops the textures not used within RECENT_USE_MS; sounds are left alone.
  trim_textures(0);
}

QImage RemoteContent::get_or_fetch(const QJsonObject& reference, const QString& category, QSizeF size) {
  // The longer side decides the level; an empty or invalid size leaves the choice to the category.
  if (size.isValid() && !size.isEmpty())
    return get_sized(reference, static_cast<int>(std::ceil(std::max(size.width(), size.height()))), category);
  return get_or_fetch(reference, category).texture;
}

// ---------------------------------------------------------------- prepared copies

void RemoteContent::clean_prepared() {
  // 1.
  QDir dir(_prepared_folder());
  if (!dir.exists()) return;
  // 2. The copies, with the last use of their asset.
  struct Copy {
    QString name;
    qint64 size = 0;
    double last_used = 0.0;
  };
  QList<Copy> copies;
  qint64 total = 0;
  const QString suffix = QLatin1String(AssetDecodeJob::PREPARED_SUFFIX);
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files)) {
    const QString name = f.fileName();
    // A copy's name begins with a 64-character id followed by an underscore; files that do not fit
    // are neither counted nor deleted.
    if (!name.endsWith(suffix) || name.section(QLatin1Char('_'), 0, 0).size() != 64) continue;
    const QString id = name.section(QLatin1Char('_'), 0, 0);
    copies.append(Copy{name, f.size(), json::real(index.value(id).toObject(), QStringLiteral("last_used"))});
    total += f.size();
  }
  // 3. Oldest first until both bounds hold.
  std::stable_sort(copies.begin(), copies.end(),
                   [](const Copy& a, const Copy& b) { return a.last_used < b.last_used; });
  qsizetype remaining = copies.size();
  for (const Copy& c : copies) {
    if (total <= AssetDecodeJob::PREPARED_FOLDER_BYTES && remaining <= AssetDecodeJob::PREPARED_FOLDER_COPIES) break;
    // A copy that cannot be deleted stays in the totals, so the loop goes on to others to make up
    // for it, and its .json companion is left too.
    if (!dir.remove(c.name)) continue;
    total -= c.size;
    remaining -= 1;
    dir.remove(c.name + QStringLiteral(".json"));
  }
}

}  // namespace zbk

#pragma once
// The process-wide content service: the content catalogue published by the
// web back end (cosmetics, emoji, gifts, banners, menu art, sound packs) with
// its live-ops events and quick-chat catalogue, the player's inventory, event
// progress and reward inbox as the game server last sent them, and the disk
// side of the published art: a priority queue of downloads, a SHA-256 check of
// every file before it is used, the index of cached files, retry pacing and
// least-recently-used eviction.
//
// Reads answer at once and never fail: an item it cannot serve is {}, a
// missing label "". Catalogue changes are staged while a match runs. Hashing
// runs on a worker pool; everything else on the main loop, with tick(dt)
// once per frame. Only the client creates it; the game server keeps its own
// catalogue (server/hub/catalog_core.h).
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "runtime/texture.h"
#include "services/asset_decode_job.h"
#include "services/asset_ref.h"
#include "services/build_info.h"
#include "services/connection_sinks.h"
#include "services/design_assets.h"

class QThreadPool;

namespace zbk::rt {
class CanvasItem;
}

namespace zbk {

class Clock;
class ClientMetrics;
class ClientReports;
class ResourceBudget;
class GameConfig;
class I18n;
class Settings;
class WebBackend;
class WebTransfer;

// Where hashing and decoding run: the worker pool, or at once on the main
// loop in the web build, which has no threads to give them.
class LoadExecutor {
 public:
  virtual ~LoadExecutor() = default;
  virtual void start(std::function<void()> work) = 0;
  virtual bool is_inline() const = 0;
  // The pool's executor (the global pool when null), or the inline one for the web build.
  static std::unique_ptr<LoadExecutor> make(const BuildInfo& build, QThreadPool* pool);
};

// What a load gives: a texture, a sound, or neither.
struct ContentResource {
  rt::Texture texture;
  SoundRef sound;
  explicit operator bool() const { return !texture.is_null() || sound != nullptr; }
};

// The language a label is read in and the translator its fallbacks go through.
struct Translation {
  QString lang = QStringLiteral("pt");
  std::function<QString(const QString&)> t;  // identity when null
};

struct RemoteContentOptions {
  QString folder;  // writable data folder; empty: the app's standard one
  QString bundled_path = QStringLiteral(":/config/bundled_content.json");
  BuildInfo build = BuildInfo::current();
  QString app_version;  // empty: this build's version
  const Clock* clock = nullptr;
  Settings* settings = nullptr;      // skins, inventory; the process-wide one when null
  GameConfig* config = nullptr;      // limits, match state, addresses; the process-wide one when null
  I18n* i18n = nullptr;              // language and t(); the process-wide one when null
  ClientReports* reports = nullptr;  // "asset_error"
  WebBackend* web = nullptr;         // its own when null
  QThreadPool* pool = nullptr;       // the global pool when null
  ResourceBudget* budget = nullptr;  // the process-wide one when null (then nothing is refused)
  ClientMetrics* metrics = nullptr;  // "asset_load"; the process-wide one when null
  // Decoding on the worker pool, one file at a time; off, every load runs at
  // once on the caller's thread.
  bool background_loading = true;
  // Replaces the localisation service (tests).
  std::function<Translation()> translation;
  // The device's offset from UTC in seconds; the system's when null.
  std::function<int()> utc_offset;
};

class RemoteContent : public QObject, public InventorySink, public DesignAssets {
  Q_OBJECT

 public:
  using Options = RemoteContentOptions;

  static constexpr const char* CATALOG_FILE = "remote/catalog.json";
  static constexpr const char* ASSET_FOLDER = "remote/assets";
  static constexpr const char* INDEX_FILE = "remote/assets/index.json";
  static constexpr const char* TRUSTED_POLICY = "ADMIN_ONLY_V1";
  static constexpr int MAX_PARALLEL = 4;
  static constexpr int PRIORITY_BACKGROUND = 0;
  static constexpr int PRIORITY_DEFAULT = 50;
  static constexpr int PRIORITY_PREVIEW = 80;
  static constexpr int PRIORITY_EQUIPPED = 100;
  // Without a declared size a file may have at most this many bytes.
  static constexpr qint64 UNDECLARED_BODY_LIMIT = 16 * 1024 * 1024;
  static const QStringList SKIN_KEYS;

  explicit RemoteContent(Options options = {}, QObject* parent = nullptr);
  ~RemoteContent() override;

  // The start-up steps: asset folder and index, packaged catalogue, cached
  // catalogue, inventory from the settings, and the configuration's signals.
  void start();
  // The frame step: announces cached assets asked for last frame and takes
  // finished verifications.
  void tick(double dt);

  // ---- catalogue reads ----
  QJsonObject get_item(const QString& id) const override;
  // Virtual so that tests can stand in for the catalogue.
  virtual QJsonArray items_of(const QString& category) const;
  virtual bool is_owned(const QString& id) const;
  // Text of a localised label in `lang` ("": the current language).
  static QString text(const QJsonValue& label, const QString& lang = QString());
  static QString text(const QJsonValue& label, const QString& lang, const Translation& tr);
  static QJsonValue localize_images(const QJsonValue& value, const QString& lang);
  static bool is_compatible(const QJsonObject& item, const QString& app_version);
  // The first "collection:" group of its tags, else by how it is obtained.
  static QString collection_group(const QJsonObject& item);
  QJsonArray active_events() const;
  QJsonArray active_of(const QString& kind) const;
  QJsonArray inbox_of(const QString& kind = QString(), const QString& group = QString()) const;
  QJsonArray inbox_ended(const QString& kind = QString()) const;
  int device_utc_offset() const;
  QStringList equipped_ids() const override;

  // ---- catalogue changes ----
  void set_inventory(const QJsonObject& items, const QJsonObject& progress, const QJsonArray& inbox) override;
  void precache_equipped();
  void fetch_catalog(const QJsonObject& bootstrap);
  bool compare_versions(const QJsonObject& incoming) const;
  bool apply_pending();
  void apply_additions(const QJsonObject& c);
  void apply_revocations(const QJsonObject& c);
  bool apply_live_piece_scale(const QJsonObject& incoming);
  void preview_set_catalog(const QJsonValue& catalog, const QJsonValue& liveops,
                           const QJsonObject& quick_messages = {});

  // ---- asset store ----
  void download_asset(const QJsonObject& ref, const QString& category = QString(), int priority = PRIORITY_DEFAULT);
  void download_item(const QJsonObject& item, int priority = PRIORITY_DEFAULT);
  void download_thumbnail(const QJsonObject& item);
  static std::optional<QJsonObject> preview_ref(const QJsonObject& item);
  static QList<QJsonObject> asset_refs(const QJsonObject& item);
  bool is_cached(const QString& id) const;
  static bool verify_hash(const QString& path, const QString& id, qint64 expected_bytes = -1);
  void retry_failed();
  int cleanup_cache(double max_mb = -1);
  qint64 cache_size_bytes() const;
  double retry_delay(const QString& id) const;
  void register_bundled_asset(const QString& id, const QString& path) override;
  // The file of an asset; "" for an id or extension outside AssetRef.
  QString _path(const QString& id, const QString& ext) const;
  void _evict(const QString& id);
  // A use of a cached asset by the loading side: its last_used is now.
  void mark_used(const QString& id);

  // ---- textures and sounds ----
  static const QList<int> LOD_SIZES;  // 128 .. 4096: edges of decoded images (longest side)
  static constexpr int TEX_MAX_DIM = 2048;
  static constexpr int WEB_TEX_MAX_DIM = 1024;
  static constexpr int WEB_DECODE_GAP_MS = 120;
  static constexpr double TEX_BUDGET_MB = 96.0;
  static constexpr int LOAD_QUEUE_LIMIT = 48;
  static constexpr int64_t BUDGET_BACKOFF_MS = 3000;
  static constexpr int64_t FAILURE_BACKOFF_MS = 5000;
  static constexpr int64_t RECENT_USE_MS = 2000;
  // Level-of-detail keys: "<id>|lod<edge>"; "|" never occurs in a hex id.
  static constexpr char LOD_SEPARATOR = '|';
  static QString lod_key(const QString& id, int edge);
  static const QHash<QString, int>& category_pixels();

  // The common entry: an image of a table category at its size, else the
  // held resource or a queued load, else a download. Never waits.
  ContentResource get_or_fetch(const QJsonObject& ref, const QString& category = QString());
  // An image at the level of detail for `pixels`; meanwhile a held nearby level.
  virtual rt::Texture get_sized(const QJsonObject& ref, int pixels, const QString& category = QString(),
                                int maximum = TEX_MAX_DIM, bool preserve_resolution = false);
  // A preview of at most 256 px, queued ahead of other loads.
  rt::Texture load_preview(const QJsonObject& ref);
  // The held resource for ref.id, or a queued load.
  ContentResource load_asset(const QJsonObject& ref);
  // The level of detail of `texture` that suits how large `item` draws it.
  rt::Texture for_draw(const rt::Texture& texture, const rt::CanvasItem& item, QSizeF dimensions,
                       QSize cells = QSize(1, 1));
  // The on-screen pixel size of a local size of `item`.
  static QSizeF draw_pixels(const rt::CanvasItem& item, QSizeF dimensions);
  static int resolution_bucket(int pixels, int maximum = TEX_MAX_DIM);
  // At start: the 256 px thumbnail from the packaged copy or the prepared file, at once.
  rt::Texture prime_thumbnail(const QJsonObject& ref) override;
  // A packaged image at a level of detail, at once.
  rt::Texture prime_bundled(const QJsonObject& ref, int pixels, int maximum = TEX_MAX_DIM);
  double texture_memory_mb() const;
  // Least recently used held textures go until at most 0.75 x budget_mb
  // remain; `keep` and textures used in the last 2 s stay.
  void trim_textures(double budget_mb, const QString& keep = QString());
  // Bounds remote/prepared to 32 MiB and 512 copies, least recently used first.
  void clean_prepared();
  // The system warns of low memory: every texture that may go goes.
  void memory_warning();
  bool background_loading() const { return _background; }

  // The design layer's image requests, through the texture path: at the
  // level of detail of `size`, else at the category's size.
  QImage get_or_fetch(const QJsonObject& reference, const QString& category, QSizeF size) override;

  // What the start-up screen watches (idle when both are empty): the queued
  // loads ({id: key, source_id, dimension, preview}) and the one running.
  QList<QJsonObject> _load_queue;
  QJsonObject _loading;
  // Moves the queued load of `source_id` (of any level) to the front; false when none is queued.
  bool move_to_front(const QString& source_id);
  rt::Texture held_texture(const QString& key) const { return _textures.value(key).texture; }
  bool is_held(const QString& key) const { return _textures.contains(key) || _sounds.contains(key); }
  QSize learned_size(const QString& id) const { return _source_sizes.value(id); }
  int64_t backoff_until(const QString& key) const { return _backoff.value(key); }

  // ---- state other parts read ----
  int catalog_version = 0;
  // Bumped whenever `items` or `pending_catalog` is replaced: a QJsonObject is
  // a value, so readers that index a catalogue tell a new one by these.
  int catalog_revision = 0;
  int pending_catalog_revision = 0;
  QString app_version() const { return _app_version; }
  QHash<QString, QJsonObject> items;
  QJsonObject native_controls;
  QString catalog_policy;
  QString catalog_source;
  QJsonObject quick_messages;
  bool catalog_trusted = false;
  QJsonArray events;
  QJsonObject pending_catalog;
  QJsonObject owned;
  QJsonObject progress;
  QJsonArray inbox;
  bool inventory_synced = false;
  QJsonObject index;
  QSet<QString> verified_assets;
  qint64 downloaded_bytes = 0;
  QSet<QString> sync_protected;

  // The queue, highest priority first, and what runs.
  struct QueueEntry {
    QJsonObject ref;
    QString category;
    int priority = PRIORITY_DEFAULT;
  };
  const QList<QueueEntry>& queue() const { return _queue; }
  int active_downloads() const { return static_cast<int>(_active.size()); }
  int pending_verifications() const { return static_cast<int>(_verifying.size()); }
  QString failure_reason(const QString& id) const { return _failures.value(id).reason; }
  int failure_count(const QString& id) const { return _failure_counts.value(id); }
  const QHash<QString, QJsonObject>& bundled_assets() const { return _bundled; }
  QString folder() const { return _folder; }

  static RemoteContent* instance();
  static void set_instance(RemoteContent* content);

 signals:
  void catalog_applied(int version);
  void inventory_changed();
  void asset_ready(const QString& hash);
  void asset_failed(const QString& hash, const QString& reason);

 private:
  struct Failure {
    QString reason;
    int64_t at_ms = 0;
  };
  struct Verification {
    QJsonObject ref;
    QString category;
    QFuture<bool> ok;
  };

  // catalogue
  void _load_bundled();
  void _load_cached();
  void _full_apply(const QJsonObject& c);
  void _localize_events();
  void _write_catalog(const QJsonObject& c);
  QJsonObject _compatible_items(const QJsonArray& list, QStringList* order = nullptr) const;
  Translation _translation() const;
  bool _in_match() const;
  bool _preview() const;
  double _server_now() const;
  // assets
  void _load_index();
  void _write_index();
  void _pump();
  void _start_download(const QueueEntry& e);
  void _finish_download(const QueueEntry& e, int error, int status);
  void _collect_verifications();
  void _fail(const QString& id, const QString& reason);
  // textures
  struct Held {
    rt::Texture texture;
    int64_t bytes = 0;
    int64_t used_ms = 0;
  };
  void _pump_loads();
  void _start_load();
  void _complete_load(AssetDecodeResult result, bool packaged);
  ContentResource _load_sync(const QJsonObject& ref);
  void _hold_texture(const QString& key, const rt::Texture& texture, int64_t bytes);
  void _hold_sound(const QString& key, const SoundRef& sound, int64_t bytes);
  void _forget_asset(const QString& id);  // every level of the asset
  ResourceBudget* _budget() const;
  rt::Texture _touch_texture(const QString& key);
  void _use_mark(const QString& key);
  rt::Texture _marked(const QImage& image, const QJsonObject& ref) const;
  QSize _known_size(const QString& id) const;
  bool _admit(int64_t bytes) const;
  bool _pressure() const;
  void _metric(const QString& kind, const QJsonObject& values) const;
  int64_t _sound_bytes(const QString& id, const SoundRef& sound) const;
  QString _prepared_folder() const;
  QSet<QString> _protected_ids() const;
  int64_t _now_ms() const;
  double _now_unix() const;
  Settings* _settings() const;
  GameConfig* _config() const;

  Options _options;
  QString _folder;
  QString _app_version;
  QStringList _item_order;  // ids of `items` in published order
  QJsonArray _received_events;
  WebBackend* _web = nullptr;
  QList<QueueEntry> _queue;
  QHash<QString, QPointer<WebTransfer>> _active;
  QHash<QString, Verification> _verifying;
  QHash<QString, Failure> _failures;
  QHash<QString, int> _failure_counts;
  QStringList _ready_next_frame;
  QHash<QString, QJsonObject> _bundled;
  bool _started = false;
  std::unique_ptr<LoadExecutor> _executor;
  bool _background = true;
  QHash<QString, Held> _textures;
  QHash<QString, SoundRef> _sounds;
  QHash<QString, QSize> _source_sizes;
  QSet<QString> _waiting;
  QHash<QString, int64_t> _marked_at;  // id: monotonic ms of its last use mark from the texture side
  QHash<QString, int64_t> _backoff;    // key: monotonic ms before which it is not queued again
  int64_t _load_start_us = 0;
  int64_t _last_start_ms = -1;
  bool _loading_packaged = false;
  std::shared_ptr<AssetDecodeJob> _job;
  QFuture<void> _decode_task;
  std::shared_ptr<AssetDecodeResult> _packaged_result;
  QFuture<void> _packaged_task;
};

}  // namespace zbk

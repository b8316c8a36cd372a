#pragma once
// The registry of effect exports made by the outside effects editor. It scans
// a `vfx_studio` folder (sorted, dot folders and "manifest.json" skipped, a
// root manifest adding paths that pass the path guard), validates each export
// of the two formats with one warning per refused file, loads its images and
// sounds once per path, keeps it under a unique name, and hands out pooled
// effect handles that play a named effect at a position.
//
// Every path inside an export is resolved lexically against the export's own
// folder and must stay strictly inside it; images over 8192 pixels on a side
// are refused before they are decoded. Nothing here runs in the server process.
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "services/audio_sound.h"
#include "services/ordered_json.h"

namespace zbk {

namespace rt {
class Node;
class SceneTree;
}  // namespace rt
class AudioMixer;
class Settings;
class VfxHandle;

// One registered export.
struct VfxAsset {
  using Json = ordered_json::Json;
  QString name;  // the export's own "name", trimmed
  QString id;    // the registered name
  QString path;  // the export file
  QString base;  // its folder: every relative path inside resolves against it
  Json data = Json::object();
  QString kind;  // "particles" or "baked"
  QString source_type = QStringLiteral("particle_effect");
  bool nearest = false;  // the atlas file asks for pixel-art sampling
  // Baked only: the sheet, and per frame the image drawn from and its rectangle.
  QImage sheet;
  std::vector<QImage> textures;
  std::vector<QRectF> rects;
  // Baked only: the sound of each "audio" marker, in marker order (null: silent).
  std::vector<SoundRef> sounds;
  bool is_particles() const { return kind == QLatin1String("particles"); }
};

// What a spawn is told: the element to attach to, the plain options
// ("rotation", "z"/"layer", "scale", "flip_h", "flip_v", "speed", "nearest",
// "seed", "autoplay", "animation", "loop", "auto_destroy") and the callbacks.
struct VfxSpawnOptions {
  QPointer<rt::Node> parent;
  QJsonObject values;
  std::function<void(const QString&)> on_event;
  std::function<void()> on_finished;
};

struct VfxOptions {
  Settings* settings = nullptr;  // the "sfx" switch; the process-wide store when null
  AudioMixer* mixer = nullptr;   // marker sounds; the process-wide sound pool's when null
  // Where handles go without a live parent: the current main view, else the tree's root.
  std::function<rt::Node*()> main_view;
  rt::SceneTree* tree = nullptr;
  // The warning log (standard error when unset) and verbose lines (none when unset).
  std::function<void(const QString&)> log;
  std::function<void(const QString&)> verbose;
  bool development = true;  // empty handles draw their magenta marker
};

class Vfx : public QObject {
  Q_OBJECT

 public:
  static constexpr int MAX_WARNINGS = 200;
  static constexpr int POOL_SIZE = 32;
  static constexpr int MAX_IMAGE_SIDE = 8192;
  static constexpr int MAX_FRAMES = 8192;

  explicit Vfx(VfxOptions options = {}, QObject* parent = nullptr);
  ~Vfx() override;

  // The folder read by default: `vfx_studio` beside the executable when it
  // exists, else the packaged exports.
  static QString default_folder();

  // Destroys every active handle, clears assets, warnings and caches, and
  // registers every candidate of `folder` in sorted order.
  void load_all(const QString& folder = QString());
  bool register_file(const QString& path);
  // The path guard: "" for an empty, absolute or ":"-holding path, or one
  // whose cleaned join does not lie strictly inside `base`.
  static QString relative_file(const QString& base, const QString& relative);
  QImage texture(const QString& path);
  SoundRef sound(const QString& path);
  void warn(const QString& path, const QString& message);

  // Name, kind, source kind and path per asset, in registration order.
  QJsonArray list() const;
  bool has(const QString& name) const { return _assets.contains(name); }
  std::shared_ptr<const VfxAsset> asset(const QString& name) const { return _assets.value(name); }
  QStringList names() const { return _order; }
  const QStringList& warnings() const { return _warnings; }
  QString folder() const { return _folder; }

  VfxHandle* spawn(const QString& name, QPointF position, const VfxSpawnOptions& options = {});
  void recycle(VfxHandle* handle);
  int pool_size() const { return static_cast<int>(_pool.size()); }
  int active_count() const;
  // Handles made and not yet freed (pooled, active or loose).
  static int live_handles();

  Settings* settings() const;
  AudioMixer* mixer() const;
  bool development() const { return _options.development; }
  void set_tree(rt::SceneTree* tree) { _options.tree = tree; }

  // The candidate export files of `folder`, sorted.
  QStringList candidates(const QString& folder);

  static Vfx* instance();
  static void set_instance(Vfx* vfx);

  // Called by a handle freed with its parent while not released.
  void _forget(VfxHandle* handle);

 signals:
  void vfx_event(const QString& asset, const QString& event_name, VfxHandle* handle);
  void asset_warning(const QString& path, const QString& message);

 private:
  using Json = ordered_json::Json;
  QString _validate_baked(VfxAsset& a);
  QString _validate_particles(VfxAsset& a);
  QString _unique_name(const VfxAsset& a, bool* refused) const;
  void _verbose(const QString& line) const;

  VfxOptions _options;
  QString _folder;
  QHash<QString, std::shared_ptr<const VfxAsset>> _assets;
  QStringList _order;
  QStringList _warnings;
  QHash<QString, QImage> _textures;
  QHash<QString, SoundRef> _sounds;
  std::vector<std::unique_ptr<VfxHandle>> _pool;
  std::vector<QPointer<VfxHandle>> _active;
  std::vector<std::unique_ptr<VfxHandle>> _loose;  // active handles with nowhere to attach
};

}  // namespace zbk

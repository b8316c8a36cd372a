#pragma once
// The design images the operator publishes and the restyling of widgets by
// their design roles. The registry (asset id to asset reference) starts from
// the packaged config/bundled_design.json, takes the cache file of earlier
// published entries over it, and grows with every published set; images come
// through `DesignAssets` and are asked for, never waited for.
//
// Widgets are restyled in one batch at the end of the frame: those that joined
// the tree in it, or every widget after a configuration change. Each styled
// widget then takes its element overrides (`VisualEditor::apply_node`), so a
// screen built in one frame is styled once.
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

#include "runtime/anchor.h"

namespace zbk {

namespace rt {
class Control;
class Node;
class SceneTree;
}  // namespace rt
class DesignAssets;
class GameConfig;
class VisualEditor;

struct InterfaceDesignOptions {
  // The writable data folder; empty: the configuration's.
  QString folder;
  // The packaged design file; empty: the configuration's.
  QString bundled_path;
  // How the cache file is written; tests replace it to make a write fail.
  std::function<bool(const QString& path, const QByteArray& data)> write_file;
};

class InterfaceDesign : public QObject, public rt::Anchor {
  Q_OBJECT

 public:
  static constexpr const char* CACHE = "remote/design_assets.json";
  static constexpr const char* IMAGE_CATEGORY = "UI_IMAGE";

  // Without a configuration or assets the registry stays empty and every
  // image is unavailable.
  explicit InterfaceDesign(GameConfig* config = nullptr, DesignAssets* assets = nullptr,
                           InterfaceDesignOptions options = {}, QObject* parent = nullptr);
  ~InterfaceDesign() override;
  bool anchor_active(bool) const override { return true; }

  // Registry.
  // Design image id to its asset reference.
  const QHash<QString, QJsonObject>& assets() const { return _assets; }
  // Asset id to the path of a packaged image (only from the packaged file).
  const QHash<QString, QString>& textures() const { return _textures; }
  QString cache_path() const;
  // The image of an asset reference at the level of detail for `size`; null
  // while it is not available.
  QImage design_texture(const QJsonObject& reference, QSizeF size = QSizeF()) const;
  // The same for a registry id; null for an id the registry lacks.
  QImage design_image(const QString& id, QSizeF size = QSizeF()) const;
  // Merges published entries (id to asset reference); anything but an object
  // is ignored, as is an entry whose "id" is not its key.
  void ingest_assets(const QJsonValue& published);

  // Restyling.
  // Joins, restyles and asset redraws act on this tree.
  void attach_tree(rt::SceneTree* tree);
  // A full restyle at the end of the frame.
  void schedule();
  void apply_tree(rt::Node* element);
  void apply_control(rt::Control* widget);
  // The kit's role styles (the look of one widget by its design role); the
  // design layer itself knows no kit.
  void set_styler(std::function<void(rt::Control&)> styler) { _styler = std::move(styler); }
  // The override layer styled widgets end with; null: the process-wide one.
  void set_editor(VisualEditor* editor) { _editor = editor; }

  // An asset became ready: every visible drawn element draws again.
  void asset_ready(const QString& id);
  // Restyles run so far (each styles one batch).
  int restyle_count() const { return _restyles; }

  static InterfaceDesign* instance() { return _instance; }
  static void set_instance(InterfaceDesign* design) { _instance = design; }

 private:
  void _load();
  void _prime_thumbnails();
  void _joined(rt::Node* node);
  void _request();
  void _restyle();
  bool _preview() const;

  GameConfig* _config;
  DesignAssets* _design_assets;
  InterfaceDesignOptions _options;
  VisualEditor* _editor = nullptr;
  rt::SceneTree* _tree = nullptr;
  QMetaObject::Connection _added;
  std::function<void(rt::Control&)> _styler;
  QHash<QString, QJsonObject> _assets;
  QHash<QString, QString> _textures;
  struct Joined {
    rt::Node* node;
    rt::LifeRef life;
  };
  std::vector<Joined> _joined_widgets;
  QSet<const rt::Node*> _joined_set;
  bool _full = false;
  bool _queued = false;
  int _restyles = 0;
  static inline InterfaceDesign* _instance = nullptr;
};

}  // namespace zbk

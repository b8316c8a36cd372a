/*
 * Keeps a registry of design image references and restyles widgets in batches. The registry is
 * filled in the constructor and grows through ingest_assets, which saves it and asks for a full
 * restyle. Joining widgets and full requests both end in _request, which defers a single _restyle
 * on the tree's scheduler; that styles either the joined widgets or the whole tree through
 * apply_control. Image requests go to DesignAssets, whose ready handler leads back to asset_ready
 * for a redraw without restyling.
 */
#include "services/interface_design.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "runtime/canvas_item.h"
#include "runtime/control.h"
#include "runtime/line_edit.h"
#include "runtime/scene_tree.h"
#include "services/design_assets.h"
#include "services/game_config.h"
#include "services/visual_editor.h"

namespace zbk {

namespace {

// A node whose meta value under this key is true is left unstyled together with everything below
// it, both in the full walk and in the batch of joined widgets.
const QString DECORATION_META = QStringLiteral("visual_decoration");

// An empty path, a failed read, malformed JSON and a top level that is not an object all give an
// empty object, so callers simply loop over nothing.
QJsonObject read_json_object(const QString& path) {
  QByteArray data;
  if (path.isEmpty() || !read_file(path, &data)) return QJsonObject();
  const QJsonDocument doc = QJsonDocument::fromJson(data);
  return doc.isObject() ? doc.object() : QJsonObject();
}

bool write_cache(const QString& path, const QByteArray& data) {
  // The cache sits in a subfolder that may not exist yet, so it is made first, open to its owner
  // alone (0700); if that fails, no write is tried.
  if (!ensure_folder(QFileInfo(path).absolutePath(), 0700)) return false;
  return write_file_atomic(path, data);
}

}  // namespace

InterfaceDesign::InterfaceDesign(GameConfig* config, DesignAssets* assets, InterfaceDesignOptions options,
                                 QObject* parent)
    : QObject(parent), _config(config), _design_assets(assets), _options(std::move(options)) {
  // Filled in before anything can reach ingest_assets, which calls the function without testing
  // it.
  if (!_options.write_file) _options.write_file = write_cache;
  _load();
  // Without a configuration the constructor stops here: the registry is loaded, but no signal is
  // connected and no ready handler is set.
  if (!_config) return;
  // Every configuration change restyles the whole tree; a bootstrap brings
  // its published design assets.
  connect(_config, &GameConfig::config_applied, this, [this] { schedule(); });
  connect(_config, &GameConfig::bootstrap_received, this,
          [this](const QJsonObject& data) { ingest_assets(data.value(QLatin1String("design_assets"))); });
  if (_design_assets) _design_assets->set_ready_handler([this](const QString& id) { asset_ready(id); });
}

InterfaceDesign::~InterfaceDesign() {
  if (_instance == this) _instance = nullptr;
  // The handler captures this object, so it is cleared here. The pointer is a plain one, which
  // means DesignAssets has to outlive this service.
  if (_design_assets) _design_assets->set_ready_handler(nullptr);
  release_anchor();
}

bool InterfaceDesign::_preview() const {
  return _config && _config->is_preview();
}

QString InterfaceDesign::cache_path() const {
  // The option's folder wins over the configuration's. "/data" gives
  // "/data/remote/design_assets.json"; with neither folder the result is empty, which readers and
  // writers take as no cache.
  const QString folder = !_options.folder.isEmpty() ? _options.folder : _config ? _config->folder() : QString();
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QString::fromLatin1(CACHE));
}

// Start.

void InterfaceDesign::_load() {
  // 1. The packaged registry and the packaged image paths.
  const QString bundled = !_options.bundled_path.isEmpty() ? _options.bundled_path
                          : _config                        ? _config->design_path()
                                                           : QString();
  const QJsonObject packaged = read_json_object(bundled);
  const QJsonObject refs = packaged.value(QLatin1String("assets")).toObject();
  for (auto it = refs.begin(); it != refs.end(); ++it) {
    if (it.value().isObject()) _assets.insert(it.key(), it.value().toObject());
  }
  const QJsonObject paths = packaged.value(QLatin1String("textures")).toObject();
  for (auto it = paths.begin(); it != paths.end(); ++it) {
    if (it.value().isString()) _textures.insert(it.key(), it.value().toString());
  }
  // A preview stops at the packaged entries: it reads no cache and primes nothing, just as
  // ingest_assets writes no cache for it.
  if (_preview()) return;
  // 2. Entries published earlier win. The cache only ever holds references:
  // where a packaged image is read from is the packaged file's to say.
  const QJsonObject cached = read_json_object(cache_path());
  for (auto it = cached.begin(); it != cached.end(); ++it) {
    // Inserting under an existing key replaces the packaged reference.
    if (it.value().isObject()) _assets.insert(it.key(), it.value().toObject());
  }
  // 3. The first screens' images.
  _prime_thumbnails();
}

void InterfaceDesign::_prime_thumbnails() {
  if (!_design_assets || !_config) return;
  const auto prime = [this](const QString& id) {
    const auto it = _assets.constFind(id);
    if (!id.isEmpty() && it != _assets.constEnd()) _design_assets->prime_thumbnail(it.value());
  };
  for (const char* slot : {"logo", "branding_bg", "loading_logo", "loading_bg"}) {
    // The setting holds an asset id, for example under "design.images.logo"; an empty or unknown
    // id is skipped by the lambda.
    prime(_config->s(QStringLiteral("design.images.") + QLatin1String(slot)));
  }
  // The editor's setting is JSON kept as text. Malformed text or a missing entry turns into an
  // empty id, which primes nothing.
  const QJsonDocument store = QJsonDocument::fromJson(_config->s(QString::fromLatin1(VisualEditor::KEY)).toUtf8());
  for (const char* entry : {"branding/background", "loading/background"}) {
    prime(store.object().value(QLatin1String(entry)).toObject().value(QLatin1String("image")).toString());
  }
  for (const QString& id : _design_assets->equipped_ids()) {
    const QJsonObject item = _design_assets->get_item(id);
    if (item.value(QLatin1String("category")).toString() != QLatin1String("BOARD_SKIN")) continue;
    const QJsonObject refs_of_item = item.value(QLatin1String("assets")).toObject();
    for (const char* name : {"board_floor", "board_art", "texture", "background"}) {
      const QJsonValue ref = refs_of_item.value(QLatin1String(name));
      // An item carries whole references instead of ids, so these bypass the registry.
      if (ref.isObject()) _design_assets->prime_thumbnail(ref.toObject());
    }
  }
}

// Registry.

QImage InterfaceDesign::design_texture(const QJsonObject& reference, QSizeF size) const {
  if (!_design_assets) return QImage();
  const QString id = reference.value(QLatin1String("id")).toString();
  const auto path = _textures.constFind(id);
  // The packaged path is registered before the request, so it is known by the time the image is
  // asked for.
  if (path != _textures.constEnd()) _design_assets->register_bundled_asset(id, path.value());
  return _design_assets->get_or_fetch(reference, QString::fromLatin1(IMAGE_CATEGORY), size);
}

QImage InterfaceDesign::design_image(const QString& id, QSizeF size) const {
  const auto it = _assets.constFind(id);
  return it == _assets.constEnd() ? QImage() : design_texture(it.value(), size);
}

void InterfaceDesign::ingest_assets(const QJsonValue& published) {
  if (!published.isObject()) return;
  const QJsonObject map = published.toObject();
  bool changed = false;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it.value().isObject()) continue;
    const QJsonObject ref = it.value().toObject();
    if (ref.value(QLatin1String("id")).toString() != it.key()) continue;
    const auto had = _assets.constFind(it.key());
    // A published set that repeats known references leaves `changed` false, so it causes neither a
    // write nor a restyle.
    if (had != _assets.constEnd() && had.value() == ref) continue;
    _assets.insert(it.key(), ref);
    changed = true;
  }
  if (!changed) return;
  if (!_preview()) {
    QJsonObject whole;
    // The file receives the whole registry, packaged entries included, and not just the new ones.
    // Merging adds or replaces entries and removes none.
    for (auto it = _assets.constBegin(); it != _assets.constEnd(); ++it) whole.insert(it.key(), it.value());
    // A failed write leaves the earlier file as it was; the registry in memory
    // stays in force either way.
    const QString path = cache_path();
    if (!path.isEmpty()) _options.write_file(path, QJsonDocument(whole).toJson(QJsonDocument::Compact));
  }
  schedule();
}

// Restyling.

void InterfaceDesign::attach_tree(rt::SceneTree* tree) {
  if (_added) disconnect(_added);
  _tree = tree;
  _joined_widgets.clear();
  _joined_set.clear();
  // A request still pending for the previous tree must not block the first one for the new tree.
  _queued = false;
  if (!tree) return;
  _added = connect(tree, &rt::SceneTree::node_added, this, [this](rt::Node* node) { _joined(node); });
  connect(tree, &QObject::destroyed, this, [this, tree] {
    // The connection to an earlier tree's destroyed signal is kept, so the test stops that tree
    // from clearing a newer one.
    if (_tree == tree) _tree = nullptr;
  });
}

void InterfaceDesign::_joined(rt::Node* node) {
  if (!qobject_cast<rt::Control*>(node) || _joined_set.contains(node)) return;
  _joined_set.insert(node);
  // The life reference is stored beside the raw pointer because the widget may be gone before the
  // deferred batch runs.
  _joined_widgets.push_back({node, node->life()});
  _request();
}

void InterfaceDesign::schedule() {
  // The flag survives when no tree is attached: the request is dropped, but the first widget to
  // join a later tree then triggers a full restyle.
  _full = true;
  _request();
}

void InterfaceDesign::_request() {
  if (_queued || !_tree) return;
  _queued = true;
  _tree->scheduler().call_deferred([this] { _restyle(); }, this);
}

void InterfaceDesign::_restyle() {
  // Cleared before any styling, so a widget that joins while styling runs can queue the next
  // batch.
  _queued = false;
  ++_restyles;
  std::vector<Joined> joined;
  // Swapping empties the member list first, so widgets added during styling go into a fresh list
  // and do not disturb the loop below.
  joined.swap(_joined_widgets);
  _joined_set.clear();
  if (_full) {
    _full = false;
    // The walk from the root reaches the joined widgets as well, so their own list is dropped.
    if (_tree) apply_tree(_tree->root());
    return;
  }
  for (const Joined& j : joined) {
    // Life is tested before the node is touched. A widget that joined and left again within the
    // frame is skipped.
    if (!j.life->alive() || !j.node->is_inside_tree()) continue;
    // A widget inside decoration is skipped with its subtree.
    bool decoration = false;
    for (const rt::Node* n = j.node; n && !decoration; n = n->parent())
      decoration = n->get_meta(DECORATION_META).toBool();
    // The cast holds because _joined lets in nothing but controls.
    if (!decoration) apply_control(static_cast<rt::Control*>(j.node));
  }
}

void InterfaceDesign::apply_tree(rt::Node* element) {
  if (!element || element->get_meta(DECORATION_META).toBool()) return;
  // The element is styled before its children are listed, so a child added by its own styling is
  // walked too.
  if (auto* widget = qobject_cast<rt::Control*>(element)) apply_control(widget);
  // Styling may add children (a background child): walk a copy.
  const auto children = element->children();
  for (rt::Node* child : children) apply_tree(child);
}

void InterfaceDesign::apply_control(rt::Control* widget) {
  // 1. A kit toggle keeps its own look; its element overrides come with the
  // override layer's own pass.
  if (widget->get_meta(QStringLiteral("stable_toggle")).toBool()) return;
  // 2. One-line text fields share the filters' look.
  if (qobject_cast<rt::LineEdit*>(widget)) widget->set_meta(QStringLiteral("design_role"), QStringLiteral("filters"));
  // 3-4. The role's look.
  if (_styler) _styler(*widget);
  // 5. Then the element overrides.
  if (VisualEditor* editor = _editor ? _editor : VisualEditor::instance()) editor->apply_node(widget);
  // Asked for even when neither a styler nor an editor is set.
  widget->queue_redraw();
}

void InterfaceDesign::asset_ready(const QString& id) {
  (void)id;
  if (!_tree) return;
  std::vector<rt::Node*> stack{_tree->root()};
  while (!stack.empty()) {
    rt::Node* n = stack.back();
    stack.pop_back();
    auto* item = qobject_cast<rt::CanvasItem*>(n);
    // Skipping here prunes the whole branch, since its children are never pushed. A node that is
    // not a drawn item is walked through, as it may have drawn items below it.
    if (item && !item->is_visible()) continue;  // nothing under it shows
    if (item) item->queue_redraw();
    for (rt::Node* c : n->children()) stack.push_back(c);
  }
}

}  // namespace zbk

/*
 * Turns the stored design overrides into one table from text key to properties, and answers which
 * of them apply to an element or to one of its drawn parts. reload builds the table at
 * construction and again whenever the configuration is applied. values then looks up two keys, one
 * for the element alone and one for its group, and caches the merged result. Both keys are built
 * from identity tokens stamped on the elements when first asked for. A helper node placed in the
 * scene tree drives the per-frame work, and caches keyed by node address also compare the node's
 * life, so a new node at an old address gets no stale answer.
 */
#include "services/visual_editor.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>

#include "runtime/button.h"
#include "runtime/canvas_item.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "services/design_keys.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/interface_design.h"

namespace zbk {

namespace {

VisualEditor* g_instance = nullptr;

// The per-frame pass: after every other per-frame update, and while paused.
class OverridePass final : public rt::Node {
 public:
  explicit OverridePass(VisualEditor* editor) : _editor(editor) {
    set_name(QStringLiteral("VisualEditorPass"));
    set_process_priority(VisualEditor::PASS_PRIORITY);
    set_process_mode(ProcessMode::ALWAYS);
    set_process(true);
    // It follows what the frame changed; a frame is never needed for it alone.
    set_process_wakes(false);
    set_process_input(true);
    // Marks the pass as a decoration, so identity leaves it out when it numbers siblings and its
    // presence under the root shifts no key.
    set_meta(QStringLiteral("visual_decoration"), true);
  }
  void process(double dt) override {
    if (!_editor) return;
    // Tracked elements are updated first, so an inventory sent by the inspector in the same frame
    // is built after that update.
    _editor->update_tracked();
    _editor->inspector_tick(dt);
  }
  void input(rt::InputEvent& event) override {
    if (_editor) _editor->inspector_input(event);
  }

 private:
  // The tree owns this node, so it can outlive the editor; the pointer then turns null and both
  // callbacks do nothing.
  QPointer<VisualEditor> _editor;
};

const QString IDENTITY_META = QStringLiteral("visual_identity");
const QString ROLE_META = QStringLiteral("design_role");
const QString ELEMENT_META = QStringLiteral("design_element");

const ScreenElement* as_screen(const rt::Node* n) {
  return dynamic_cast<const ScreenElement*>(n);
}

bool is_button(const rt::Node* n) {
  return qobject_cast<const rt::Button*>(n) != nullptr;
}

// The chain of key tokens: from the nearest enclosing screen element (the
// element itself if it is one) down to the element; without one, from the top.
std::vector<rt::Node*> key_chain(rt::Node* element) {
  std::vector<rt::Node*> up;
  // The tree's root is left out of the chain. For an element outside a tree this is null, and the
  // climb ends at its topmost ancestor.
  const rt::Node* root = element->tree() ? element->tree()->root() : nullptr;
  for (rt::Node* n = element; n && n != root; n = n->parent()) {
    up.push_back(n);
    // The screen itself is added before the climb stops, so whatever lies above a screen never
    // enters a key.
    if (as_screen(n)) break;
  }
  return std::vector<rt::Node*>(up.rbegin(), up.rend());
}

// "PlayerCard:2" becomes "PlayerCard" and a negative id is cut too, while "Control:board_group"
// stays whole because its ending is a name.
QString without_integer_discriminator(const QString& token) {
  static const QRegularExpression re(QStringLiteral(":-?[0-9]+$"));
  QString out = token;
  out.remove(re);
  return out;
}

// Equal within 0.00001, relative to the stored value once it exceeds 1.
bool same_number(const QJsonValue& stored, double want) {
  if (!stored.isDouble()) return false;
  const double v = stored.toDouble();
  // A stored 0.5 may differ by 0.00001, a stored -100 by 0.001.
  return std::fabs(v - want) <= 0.00001 * std::max(1.0, std::fabs(v));
}

// Removes `props` from the entry when it holds all of them with these values.
void drop_legacy(QHash<QString, QJsonObject>& store, const QString& key,
                 const std::vector<std::pair<const char*, double>>& props) {
  const auto it = store.find(key);
  if (it == store.end()) return;
  // Every value is checked before the first is removed, so an entry with one missing or differing
  // property stays untouched. Properties outside the list survive a match, and the entry goes only
  // once it is empty.
  for (const auto& [name, value] : props) {
    if (!same_number(it->value(QLatin1String(name)), value)) return;
  }
  for (const auto& prop : props) it->remove(QLatin1String(prop.first));
  if (it->isEmpty()) store.erase(it);
}

// Properties found only in the base stay; those in both take the top's value whole, without
// merging nested objects.
void lay_over(QJsonObject& base, const QJsonObject& top) {
  for (auto it = top.begin(); it != top.end(); ++it) base.insert(it.key(), it.value());
}

}  // namespace

// All three services are held as bare pointers. Without a configuration the store loads empty, and
// uniform and preview give their defaults.
VisualEditor::VisualEditor(GameConfig* config, I18n* i18n, const InterfaceDesign* design, QObject* parent)
    : QObject(parent), _config(config), _i18n(i18n), _design(design) {
  if (_config) connect(_config, &GameConfig::config_applied, this, [this] { reload(); });
  reload();
}

VisualEditor::~VisualEditor() {
  // Another editor may have been installed since, and its registration must stay.
  if (g_instance == this) g_instance = nullptr;
  release_anchor();
}

VisualEditor* VisualEditor::instance() {
  return g_instance;
}

void VisualEditor::set_instance(VisualEditor* editor) {
  g_instance = editor;
}

void VisualEditor::attach_tree(rt::SceneTree* tree) {
  if (_sweep_timer) _sweep_timer->stop();
  _sweep_timer.reset();
  // The pass belongs to the tree it was added to, which may already have destroyed it; the life
  // handle tells whether there is still a node to free.
  if (_pass_life && _pass_life->alive()) static_cast<rt::Node*>(_pass_life->anchor)->queue_free();
  _pass_life.reset();
  _tree = tree;
  if (!tree) return;
  auto pass = std::make_unique<OverridePass>(this);
  // The handle is taken before ownership moves into the tree, as the local pointer is empty
  // afterwards.
  _pass_life = pass->life();
  tree->root()->add_child(std::move(pass));
  connect(tree, &QObject::destroyed, this, [this, tree] {
    // A different tree may have been attached by the time this one is destroyed, and that pointer
    // must not be cleared.
    if (_tree == tree) _tree = nullptr;
  });
  // The admin page's list goes stale when the tree or the screen changes.
  const auto stale = [this] {
    if (preview()) mark_inventory_dirty();
  };
  connect(tree, &rt::SceneTree::node_added, this, stale);
  connect(tree, &rt::SceneTree::node_removed, this, stale);
  connect(tree, &rt::SceneTree::viewport_resized, this, stale);
  rt::TimerOptions every;
  every.repeat = true;
  _sweep_timer = tree->scheduler().create_timer(REGION_SWEEP_SECONDS, this, every);
  _sweep_timer->on_timeout([this] { sweep(); });
}

bool VisualEditor::uniform() const {
  return _config ? _config->b(QStringLiteral("design.system.uniform"), true) : true;
}

bool VisualEditor::preview() const {
  return _config && _config->is_preview();
}

// Loading the store.

void VisualEditor::reload() {
  // 1. Caches go; the text is parsed, and anything but an object is no store.
  _cache.clear();
  _quiet_flags.clear();
  // No store has this size, so flags from the old store are rejected even when the new one has
  // equally many entries.
  _quiet_count = -1;
  _gradients.clear();
  QHash<QString, QJsonObject> store;
  const QString text = _config ? _config->s(QString::fromLatin1(KEY), QStringLiteral("{}")) : QStringLiteral("{}");
  // Text that fails to parse gives a null document, which ends up as an empty store just like a
  // non-object.
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  const QJsonObject map = doc.isObject() ? doc.object() : QJsonObject();

  // 2. The second layer is set aside.
  QHash<QString, QJsonObject> second;
  const QString v2 = QString::fromLatin1(V2_PREFIX);
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it.value().isObject()) continue;
    if (it.key().startsWith(v2)) {
      // "v2:menu/X" is filed as "menu/X". Since these entries are set aside here, the aliasing,
      // legacy clean-up and uniform filter below do not touch them.
      second.insert(it.key().mid(v2.size()), it.value().toObject());
    } else {
      store.insert(it.key(), it.value().toObject());
    }
  }

  // 3. Screen aliases: an entry written on the home menu for a screen also
  // applies under that screen's own stage.
  const QStringList first_keys = store.keys();
  // Works on a copy of the keys because the loop inserts into the store.
  // "menu/ShopScreen:0/Label:1" is also filed as "ShopScreen:0/Label:1" under the stage that
  // snake_case makes from "Shop"; the "@group" form keeps its "@group/" segment after the new
  // stage. An entry already written for that stage wins over the alias.
  for (const QString& key : first_keys) {
    const QStringList segs = key.split(QLatin1Char('/'));
    if (segs.size() < 2 || segs.at(0) != QLatin1String("menu")) continue;
    int at = 1;
    if (segs.at(1) == QLatin1String("@group")) at = 2;
    if (at >= segs.size()) continue;
    const QString name = segs.at(at).section(QLatin1Char(':'), 0, 0);
    if (!name.endsWith(QLatin1String("Screen")) || name == QLatin1String("AcquisitionScreen")) continue;
    const QString alias = design_keys::snake_case(name.chopped(6)) + QLatin1Char('/') + key.mid(5);
    if (!store.contains(alias)) store.insert(alias, store.value(key));
  }

  // 4. Collection aliases: the five categories share one stage.
  for (const char* word : {"dice", "piece", "board", "avatar", "frame"}) {
    const QString prefix = QLatin1String(word) + QLatin1Char('/');
    // The keys are read again for each word, so aliases made in step 3 take part too. When two
    // categories lead to the same collections key, the word listed first wins, and an entry
    // already under "collections/" beats them all.
    const QStringList keys = store.keys();
    for (const QString& key : keys) {
      if (!key.startsWith(prefix)) continue;
      const QString alias = QStringLiteral("collections/") + key.mid(prefix.size());
      if (!store.contains(alias)) store.insert(alias, store.value(key));
    }
  }

  // 5. Old defaults of the four-player match screen, published before the
  // layout moved, would now push its parts off their places.
  const QString match = QStringLiteral("training4/GameScreen:0/");
  const QString board_group = match + QStringLiteral("Control:board_group");
  {
    const auto it = store.find(board_group);
    // Handles the entry that has no "y"; the drop_legacy call below needs all three properties
    // present and would leave it alone.
    if (it != store.end() && !it->contains(QLatin1String("y")) &&
        same_number(it->value(QLatin1String("x")), -33.70001220703102) &&
        same_number(it->value(QLatin1String("scale")), 1.1)) {
      it->remove(QStringLiteral("x"));
      it->remove(QStringLiteral("scale"));
      if (it->isEmpty()) store.erase(it);
    }
  }
  drop_legacy(store, board_group, {{"x", -33.70001220703102}, {"y", 40}, {"scale", 1.1}});
  drop_legacy(store, match + QStringLiteral("PlayerCard:0"), {{"x", 38}, {"y", 124}});
  drop_legacy(store, match + QStringLiteral("PlayerCard:1"), {{"x", -16}, {"y", -87}});
  drop_legacy(store, match + QStringLiteral("PlayerCard:2"), {{"x", -3}, {"y", 37}});
  drop_legacy(store, match + QStringLiteral("PlayerCard:3"), {{"x", 35}, {"y", 36}});
  drop_legacy(store, match + QStringLiteral("DiceTray:0"), {{"x", -18}, {"y", 59}});
  drop_legacy(store, match + QStringLiteral("CheckBox:0"), {{"x", -15}, {"y", -99}});

  // 6. The uniform look keeps only the screen backgrounds of the first layer.
  if (uniform()) {
    // Must run before the second layer is laid on, otherwise that layer's element entries would be
    // erased as well.
    for (auto it = store.begin(); it != store.end();) {
      it = it.key().endsWith(QLatin1String("/background")) ? std::next(it) : store.erase(it);
    }
  }

  // 7. The second layer lies over the first, property by property.
  for (auto it = second.begin(); it != second.end(); ++it) lay_over(store[it.key()], it.value());

  _styles = std::move(store);

  // 8. Regions belong to the old store; widgets are restyled at the end of the frame.
  _forget_regions();
  _inventory_dirty = true;
  // The constructor's load happens before any tree is attached, so it queues no re-apply.
  if (_tree) _tree->scheduler().call_deferred([this] { apply_all(); }, this);
}

void VisualEditor::_forget_regions() {
  _regions.clear();
}

// Keys.

QString VisualEditor::kind(const rt::Node* element) {
  return design_keys::kind_of(element);
}

QString VisualEditor::identity(rt::Node* element) const {
  // The first answer is final: siblings added or removed later do not change an element's key, so
  // its overrides stay with it.
  if (element->has_meta(IDENTITY_META)) return element->get_meta(IDENTITY_META).toString();
  const QString k = kind(element);
  QString disc;
  if (as_screen(element)) {
    disc = QStringLiteral("0");
  } else if (const auto* piece = dynamic_cast<const PieceElement*>(element)) {
    disc = QString::number(piece->piece_id());
  } else if (const auto* seat = dynamic_cast<const SeatElement*>(element)) {
    disc = QString::number(seat->seat_arm());
  } else if (element->has_meta(ELEMENT_META)) {
    // An explicit name makes the key independent of the element's position among its siblings.
    disc = element->get_meta(ELEMENT_META).toString();
  } else {
    // Counts earlier siblings of the same kind only: the third Label in a parent gets "Label:2"
    // even with a Button in between.
    int earlier = 0;
    if (rt::Node* p = element->parent()) {
      for (rt::Node* sibling : p->children()) {
        if (sibling == element) break;
        // A decoration child the override layer added is no sibling of the builder's.
        if (!sibling->is_queued_for_deletion() && kind(sibling) == k &&
            !sibling->get_meta(QStringLiteral("visual_decoration")).toBool()) {
          ++earlier;
        }
      }
    }
    disc = QString::number(earlier);
  }
  const QString token = k + QLatin1Char(':') + disc;
  element->set_meta(IDENTITY_META, token);
  return token;
}

QString VisualEditor::stage(const rt::Node* element) const {
  if (const ScreenElement* s = as_screen(element); s && s->screen_family() == ScreenElement::Family::STARTUP_SCREEN) {
    return s->shows_loading() ? QStringLiteral("loading") : QStringLiteral("branding");
  }
  return design_keys::stage_for(element);
}

// Gives, for instance, "training4/GameScreen:0/PlayerCard:1", the form of the keys in the store.
// Asking for one key stamps an identity on each element along the chain.
QString VisualEditor::node_key(rt::Node* element) const {
  QStringList tokens;
  for (rt::Node* n : key_chain(element)) tokens << identity(n);
  return design_keys::shared_stage(stage(element)) + QLatin1Char('/') + tokens.join(QLatin1Char('/'));
}

// Drops the numbers that tell similar elements apart, so "GameScreen:0/PlayerCard:0" and
// "GameScreen:0/PlayerCard:3" share "@group/GameScreen/PlayerCard" within their stage.
QString VisualEditor::group_key(rt::Node* element, const QString& part) const {
  QStringList tokens;
  for (rt::Node* n : key_chain(element)) {
    if (n->has_meta(ROLE_META)) {
      // A role replaces the whole token, so elements of different kinds with the same role can
      // share a group.
      tokens << QStringLiteral("role:") + n->get_meta(ROLE_META).toString();
    } else if (n == element && qobject_cast<const rt::Label*>(n)) {
      tokens << identity(n);  // a text label keeps its index
    } else {
      tokens << without_integer_discriminator(identity(n));
    }
  }
  QString key = design_keys::shared_stage(stage(element)) + QStringLiteral("/@group/") + tokens.join(QLatin1Char('/'));
  if (part.isEmpty()) return key;
  // Whatever follows the prefix is discarded, so all such parts of a group share one entry.
  if (part.startsWith(QLatin1String("outside_base:"))) return key + QStringLiteral(":outside_base");
  // These parts share their element's own group.
  if (part.startsWith(QLatin1String("icon:")) && kind(element) == QLatin1String("IconButton")) return key;
  if ((part == QLatin1String("box#0") || part == QLatin1String("box#1")) && is_button(element)) return key;
  return key + QLatin1Char(':') + part;
}

// _resolve gives the parts of such an element the paint and visibility of the whole.
bool VisualEditor::compound(const rt::Node* element) const {
  const QString k = kind(element);
  return k == QLatin1String("IconButton") || k == QLatin1String("ValueField") ||
         element->get_meta(ROLE_META).toString() == QLatin1String("banner");
}

// Resolution.

bool VisualEditor::_quiet(rt::Node* element) {
  if (_quiet_count != _styles.size()) {
    _quiet_flags.clear();
    _quiet_count = _styles.size();
  }
  const auto it = _quiet_flags.constFind(element);
  if (it != _quiet_flags.constEnd() && it->life == element->life()) return it->quiet;
  const QString own = node_key(element);
  const QString group = group_key(element);
  const QString own_part = own + QLatin1Char(':');
  const QString group_part = group + QLatin1Char(':');
  bool quiet = true;
  for (auto k = _styles.keyBegin(); k != _styles.keyEnd() && quiet; ++k) {
    // The colon keeps "PlayerCard:1" from matching "PlayerCard:10", and entries of child elements,
    // which continue with a slash, do not count.
    if (*k == own || *k == group || k->startsWith(own_part) || k->startsWith(group_part)) quiet = false;
  }
  if (_quiet_flags.size() >= MAX_QUIET_FLAGS) _quiet_flags.clear();
  _quiet_flags.insert(element, QuietFlag{element->life(), quiet});
  return quiet;
}

QJsonObject VisualEditor::values(rt::Node* element, const QString& part) {
  // 1. Nothing to resolve.
  if (_styles.isEmpty()) return QJsonObject();
  // Only reads a flag that _quiet left earlier. Without a current one, the lookup goes on through
  // the cache.
  if (!preview()) {
    const auto q = _quiet_flags.constFind(element);
    if (_quiet_count == _styles.size() && q != _quiet_flags.constEnd() && q->life == element->life() && q->quiet) {
      return QJsonObject();
    }
  }
  // 2. Cached.
  auto entry = _cache.find(element);
  if (entry != _cache.end() && entry->life != element->life()) {
    _cache.erase(entry);
    entry = _cache.end();
  }
  if (entry != _cache.end()) {
    const auto hit = entry->parts.constFind(part);
    if (hit != entry->parts.constEnd()) return hit.value();
  }
  // Resolving a part of a compound element calls values again for the whole element, which can
  // change the cache, so the entry found above must be looked up afresh.
  const QJsonObject out = _resolve(element, part);
  // 8. Cached within bounds.
  entry = _cache.find(element);
  if (entry == _cache.end()) {
    // A full cache is emptied in one go; dropped results are simply resolved again.
    if (_cache.size() >= MAX_CACHED_ELEMENTS) _cache.clear();
    entry = _cache.insert(element, CacheEntry{element->life(), {}});
  }
  if (entry->parts.size() >= MAX_CACHED_PARTS) entry->parts.clear();
  entry->parts.insert(part, out);
  return out;
}

QJsonObject VisualEditor::_resolve(rt::Node* element, const QString& part) {
  static const QStringList GEOMETRY = {"x", "y", "scale", "width", "height"};
  static const QStringList OWN_WINS = {"x", "y", "scale", "width", "height", "hidden"};
  const QString own_key = part.isEmpty() ? node_key(element) : node_key(element) + QLatin1Char(':') + part;
  // 3. The own and the group entry.
  const QJsonObject own = _styles.value(own_key);
  QJsonObject group = _styles.value(group_key(element, part));
  const bool button = is_button(element);
  if (button && (part == QLatin1String("box#0") || part == QLatin1String("box#1"))) {
    // For these two parts group_key returns the button's own group, whose geometry describes the
    // whole button and must not be applied to its box as well.
    for (const QString& p : GEOMETRY) group.remove(p);
  }
  // 4. Group over own; for the element itself own over that again.
  QJsonObject out = own;
  lay_over(out, group);
  // Own {x: 5} with group {x: 9, radius: 4} gives x 5 and radius 4. For a part this line is
  // skipped, so the group wins on paint.
  if (part.isEmpty()) lay_over(out, own);
  // 5. Geometry and visibility are always the own entry's.
  for (const QString& p : OWN_WINS) {
    // Puts back a part's own geometry after the group was laid over it. A value that only the
    // group holds stays.
    if (own.contains(p)) out.insert(p, own.value(p));
  }
  if (part.isEmpty()) return out;
  // 6. A button's paint follows its group.
  if (button) {
    static const QStringList BOX_PAINT = {"background", "border_color", "border_width", "radius"};
    static const QStringList TEXT_PAINT = {"text_color", "font_size"};
    const QStringList* paint = part.startsWith(QLatin1String("box#"))    ? &BOX_PAINT
                               : part.startsWith(QLatin1String("text:")) ? &TEXT_PAINT
                                                                         : nullptr;
    if (paint) {
      const QJsonObject element_group = _styles.value(group_key(element));
      for (const QString& p : *paint) {
        // The button's group beats even the part's own entry: a box with radius 4 draws with 12
        // when the group says 12.
        if (element_group.contains(p)) out.insert(p, element_group.value(p));
      }
    }
  }
  // 7. A compound element's parts move and hide with it and take its paint.
  if (compound(element)) {
    for (const QString& p : OWN_WINS) out.remove(p);
    // This inner call has no part and returns before reaching this step, so the recursion is one
    // level deep.
    const QJsonObject whole = values(element);
    for (auto it = whole.begin(); it != whole.end(); ++it) {
      // The whole's geometry is not copied, so a part's result carries no offset or size of its
      // own.
      if (!OWN_WINS.contains(it.key())) out.insert(it.key(), it.value());
    }
    if (whole.contains(QLatin1String("hidden"))) out.insert(QStringLiteral("hidden"), whole.value("hidden"));
  }
  return out;
}

// A missing, non-string or unreadable value gives the fallback.
QColor VisualEditor::colour(const QJsonObject& data, const QString& key, const QColor& fallback) {
  const QJsonValue v = data.value(key);
  if (!v.isString()) return fallback;
  bool ok = false;
  const QColor c = rt::parse_color(v.toString(), fallback, &ok);
  return ok ? c : fallback;
}

// Missing, non-numeric and non-finite values give the fallback, which is not clamped. A stored 250
// with limits 0 and 160 gives 160; low must not exceed high.
double VisualEditor::number(const QJsonObject& data, const QString& key, double fallback, double low, double high) {
  const QJsonValue v = data.value(key);
  if (!v.isDouble() || !std::isfinite(v.toDouble())) return fallback;
  return std::clamp(v.toDouble(), low, high);
}

}  // namespace zbk

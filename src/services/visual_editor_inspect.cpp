// The live preview's inspector: the inventory of the screen being edited,
// picks and selections from the admin page, the pause, and the cadence that
// keeps the page's list fresh. Outside the live preview every entry returns
// at once.
#include <QJsonArray>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/text_util.h"
#include "runtime/button.h"
#include "runtime/canvas_item.h"
#include "runtime/color.h"
#include "runtime/container.h"
#include "runtime/control.h"
#include "runtime/image_rect.h"
#include "runtime/input_event.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/node_2d.h"
#include "runtime/panel.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/style_box_flat.h"
#include "services/app_shell.h"
#include "services/audio_manager.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/match_times.h"
#include "services/visual_editor.h"

namespace zbk {

namespace {

using Json = ordered_json::Json;

const QString DECORATION = QStringLiteral("visual_decoration");
const QString ROLE = QStringLiteral("design_role");
const QString HIDDEN = QStringLiteral("hidden");

// Metadata decides this, not the class. inventory() drops a marked node together with everything
// below it.
bool is_decoration(const rt::Node* n) {
  return n->get_meta(DECORATION).toBool();
}
bool is_button(const rt::Node* n) {
  return qobject_cast<const rt::Button*>(n) != nullptr;
}
bool is_label(const rt::Node* n) {
  return qobject_cast<const rt::Label*>(n) != nullptr;
}
bool is_text_field(const rt::Node* n) {
  return qobject_cast<const rt::LineEdit*>(n) != nullptr;
}
bool has_text(const rt::Node* n) {
  return is_label(n) || is_button(n) || is_text_field(n);
}
bool is_board_group(const rt::Node* n) {
  return n->get_meta(ROLE).toString() == QLatin1String("board_group");
}
// Tests for the ScreenElement interface with dynamic_cast, so the result is null for a node that
// does not implement it, and callers must check.
const ScreenElement* as_screen(const rt::Node* n) {
  return dynamic_cast<const ScreenElement*>(n);
}
bool is_startup(const rt::Node* n) {
  const ScreenElement* s = as_screen(n);
  return s && s->screen_family() == ScreenElement::Family::STARTUP_SCREEN;
}

// Gives an empty string for a node that is neither label, button nor text field, so callers need
// no has_text() check first.
QString text_of(const rt::Node* n) {
  if (const auto* l = qobject_cast<const rt::Label*>(n)) return l->text();
  if (const auto* b = qobject_cast<const rt::Button*>(n)) return b->text();
  if (const auto* e = qobject_cast<const rt::LineEdit*>(n)) return e->text();
  return QString();
}

// Measures the length of the transformed unit x vector, so rotation does not disturb it: a quarter
// turn at scale 2 has m11 = 0 and m12 = 2 and still gives 2. A mirrored axis gives a positive
// value too.
double horizontal_scale(const QTransform& t) {
  return std::hypot(t.m11(), t.m12());
}

Json rect_json(const QRectF& r) {
  Json j = Json::object();
  j["x"] = r.x();
  j["y"] = r.y();
  j["w"] = r.width();
  j["h"] = r.height();
  return j;
}

// Exactly one pixel passes here, whereas the walk in inventory() wants elements larger than one
// pixel on both sides.
bool at_least_a_pixel(const QRectF& r) {
  return r.width() >= 1 && r.height() >= 1;
}

}  // namespace

// The two rectangles use different units: logical_rect is in viewport units and may reach beyond
// the screen, while rect holds fractions of the viewport size, the same units pick() receives.
Json InspectorElement::to_json() const {
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["parent_id"] = parent_id.toStdString();
  j["transform_id"] = transform_id.toStdString();
  j["part"] = part.toStdString();
  Json p = Json::object();
  p["x"] = pivot.x();
  p["y"] = pivot.y();
  j["pivot"] = p;
  j["safe_rect"] = rect_json(safe_rect);
  j["parent_scale"] = parent_scale;
  j["logical_rect"] = rect_json(logical_rect);
  j["structural"] = structural;
  j["group_id"] = group_id.toStdString();
  j["label"] = label.toStdString();
  j["kind"] = kind.toStdString();
  j["rect"] = rect_json(rect);
  j["hidden"] = hidden;
  j["visibility_id"] = visibility_id.toStdString();
  j["on_screen"] = on_screen;
  j["paint_order"] = paint_order;
  j["z"] = z;
  Json props = Json::array();
  for (const QString& prop : properties) props.push_back(prop.toStdString());
  j["properties"] = props;
  j["values"] = ordered_json::from_qt(values);
  j["baseline"] = ordered_json::from_qt(baseline);
  j["rendered_font_size"] = rendered_font_size;
  j["group_count"] = group_count;
  return j;
}

// Roots.

rt::Node* VisualEditor::editing_root() const {
  rt::Node* root = active_root();
  if (!root) return nullptr;
  rt::Node* best = nullptr;
  int best_z = INT_MIN;
  // Breadth first; a hidden drawable hides its subtree.
  std::vector<rt::Node*> level{root};
  // Walks by index because the loop appends to the vector it is reading; an iterator could be
  // invalidated when the vector grows.
  for (size_t at = 0; at < level.size(); ++at) {
    rt::Node* n = level[at];
    const auto* item = qobject_cast<const rt::CanvasItem*>(n);
    if (item && !item->is_visible()) continue;
    const bool layer =
        n->get_meta(QStringLiteral("design_modal")).toBool() || n->is_in_group(QStringLiteral("game_popup"));
    // A layer already queued for deletion cannot become the scope, though its children are still
    // visited.
    if (layer && qobject_cast<const rt::Control*>(n) && !n->is_queued_for_deletion()) {
      const int z = paint_z(n);
      // With equal depth the later node wins, so of two sibling popups at z 10 the second becomes
      // the scope. Starting from INT_MIN lets a layer with negative depth qualify as well.
      if (z >= best_z) {
        best = n;
        best_z = z;
      }
    }
    for (rt::Node* c : n->children()) level.push_back(c);
  }
  return best ? best : root;
}

// Elements.

QRectF VisualEditor::rect_of(rt::Node* element) const {
  if (const auto* w = qobject_cast<const rt::Control*>(element)) return w->global_rect();
  const auto* piece = dynamic_cast<const PieceElement*>(element);
  const auto* n2 = qobject_cast<const rt::Node2D*>(element);
  if (piece && n2) {
    // The local square is centred on the piece and four radii wide: radius 10 spans -20 to 20.
    // mapRect() returns the upright bounding box, so a rotated piece reports a larger rectangle.
    const double r = piece->radius();
    return n2->global_transform().mapRect(QRectF(-2 * r, -2 * r, 4 * r, 4 * r));
  }
  // Anything else has no size, so inventory() lists it only while an override hides it.
  return QRectF();
}

// A node that is not drawable counts as depth 0.
int VisualEditor::paint_z(const rt::Node* element) {
  const auto* item = qobject_cast<const rt::CanvasItem*>(element);
  return item ? item->effective_z() : 0;
}

QStringList VisualEditor::properties_for(rt::Node* element) const {
  QStringList out = {"x", "y", "scale", "opacity", "layer", "hidden"};
  // A board group is a control too, but it gets none of the size and box properties.
  if (qobject_cast<const rt::Control*>(element) && !is_board_group(element)) {
    out << "width"
        << "height"
        << "background"
        << "border_color"
        << "border_width"
        << "radius"
        << "padding";
  }
  if (kind(element) == QLatin1String("IconButton")) out << "icon_style";
  // Skips names already present, since the groups overlap: a label with the banner role would
  // otherwise receive text_color twice.
  const auto add = [&out](const QStringList& more) {
    for (const QString& p : more) {
      if (!out.contains(p)) out << p;
    }
  };
  if (qobject_cast<const rt::ImageRect*>(element) || element->get_meta(ROLE).toString() == QLatin1String("banner")) {
    add({"image", "text_color"});
  }
  if (has_text(element)) add({"text", "text_color", "font_size"});
  return out;
}

QJsonObject VisualEditor::baseline(rt::Node* element) const {
  const QRectF r = rect_of(element);
  // The tracked original is preferred to the live state wherever it holds a value, because the
  // live node may already carry an override. An untracked element falls back to what it shows now.
  const Tracked* t = _find_tracked(element);
  const ElementOriginal* o = t ? t->original.get() : nullptr;
  const auto* item = qobject_cast<const rt::CanvasItem*>(element);
  QJsonObject b{{"width", r.width()},
                {"height", r.height()},
                {"scale", 1},
                {"opacity", 1},
                {"x", 0},
                {"y", 0},
                {"layer", o      ? o->z
                          : item ? item->z_index()
                                 : 0}};
  auto* w = qobject_cast<rt::Control*>(element);
  // Elements that are not controls, such as pieces, end here with geometry, opacity and layer
  // alone.
  if (!w) return b;
  if (has_text(w)) {
    // text_before is used only once the text has been replaced; until then the text on the node is
    // the baseline.
    b.insert("text", t && t->text_set ? t->text_before : text_of(w));
    b.insert("font_size", o ? o->font_size : w->theme_font_size());
    b.insert("text_color", rt::color_text(o ? o->font_color : w->theme_color(QStringLiteral("font_color"))));
  }
  const bool panel = qobject_cast<const rt::Panel*>(w) || qobject_cast<const rt::PanelContainer*>(w);
  if (is_button(w) || panel) {
    const QString name = panel ? QStringLiteral("panel") : QStringLiteral("normal");
    // The box kept with the original comes first, then the theme's. With neither, the box
    // properties are missing from the result, so readers must not count on them.
    rt::StyleBoxRef box = o ? o->boxes_in_force.value(name) : nullptr;
    if (!box) box = w->theme_stylebox(name);
    if (box) {
      b.insert("padding", box->content_margin(rt::SIDE_LEFT));
      // Colours, radius and border exist only on a flat box; another kind of box contributes just
      // its padding.
      if (const auto* flat = dynamic_cast<const rt::StyleBoxFlat*>(box.get())) {
        // One corner and one side stand for all four, so a box with uneven corners or borders is
        // described by its top left corner and left side.
        b.insert("radius", flat->corner_radius[rt::CORNER_TOP_LEFT]);
        b.insert("background", rt::color_text(flat->bg_color));
        b.insert("border_width", flat->border_width[rt::SIDE_LEFT]);
        b.insert("border_color", rt::color_text(flat->border_color));
      }
    }
  }
  // Inserting an existing key replaces its value, so on an icon the icon colour wins over a font
  // colour set above.
  if (const auto* icon = dynamic_cast<const IconElement*>(w))
    b.insert("text_color", rt::color_text(icon->icon_color()));
  return b;
}

QString VisualEditor::kind_label(const rt::Node* element) {
  static const QHash<QString, QString> LABELS = {
      {"Label", "Texto"},
      {"IconButton", "Botao"},
      {"Button", "Botao"},
      {"CheckButton", "Opcao"},
      {"LineEdit", "Campo"},
      {"MainMenu", "Menu principal"},
      {"ProfileScreen", "Perfil"},
      {"BoardView", "Tabuleiro"},
      {"PieceView", "Peca"},
      {"PlayerCard", "Jogador"},
      {"DiceTray", "Area de dados"},
      {"DieView", "Dado"},
      {"VBoxContainer", "Grupo vertical"},
      {"HBoxContainer", "Grupo horizontal"},
      {"GridContainer", "Grelha"},
      {"MarginContainer", "Margens"},
      {"PanelContainer", "Painel"},
      {"Panel", "Painel"},
      {"GradientBg", "Fundo"},
      {"StartupScreen", "Abertura"},
      {"Control", "Area"},
      {"TouchScroll", "Lista com rolagem"},
  };
  // Tested before the table, since the role sits on a node whose own kind would give a different
  // label.
  if (is_board_group(element)) return QStringLiteral("Tabuleiro completo");
  return LABELS.value(kind(element), QStringLiteral("Elemento"));
}

QString VisualEditor::label_for(rt::Node* element) const {
  const QString k = kind(element);
  // Compound elements are named as a whole and return from this block. What is neither IconButton
  // nor ValueField is treated as a banner, with or without a title.
  if (compound(element)) {
    if (k == QLatin1String("IconButton")) return QStringLiteral("Botao · ") + text_of(element).trimmed();
    if (k == QLatin1String("ValueField")) return QStringLiteral("Moedas · valor e ícone");
    const auto* banner = dynamic_cast<const BannerElement*>(element);
    const QString title = banner ? banner->current_title() : QString();
    return title.isEmpty() ? QStringLiteral("Banner") : QStringLiteral("Banner · ") + title;
  }
  const QString base = kind_label(element);
  // Comes before the text test, so an element that has both a caption and text is named by its
  // caption.
  if (const auto* captioned = dynamic_cast<const CaptionElement*>(element)) {
    return base + QStringLiteral(" ? ") + captioned->caption_text();
  }
  if (has_text(element)) return base + QStringLiteral(" · ") + text::left(text_of(element), 60);
  return base;
}

// Either source is enough. inventory() relies on this to tell an element hidden by an edit, which
// stays listed, from one the program itself hid, which is left out.
bool VisualEditor::_hidden_by_override(rt::Node* element, const QJsonObject& values) const {
  const Tracked* t = _find_tracked(element);
  return (t && t->hidden) || values.value(HIDDEN).toBool();
}

bool VisualEditor::texture_visible(const QImage& image) {
  // The cheap answers come first and are not cached: a null image shows nothing, and one without
  // an alpha channel shows something.
  if (image.isNull()) return false;
  if (!image.hasAlphaChannel()) return true;
  // The cache key changes when an image's pixels change, so an edited image is scanned again
  // instead of getting the old answer.
  const auto seen = _texture_seen.constFind(image.cacheKey());
  if (seen != _texture_seen.constEnd()) return seen.value();
  // The conversion makes the QRgb cast below valid, with one 32-bit value per pixel whatever the
  // source format was.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  bool visible = false;
  for (int y = 0; y < argb.height() && !visible; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(row[x]) > 0) {
        visible = true;
        break;
      }
    }
  }
  // Keeps the cache bounded by emptying it entirely at 512 entries; images still in use are simply
  // scanned once more.
  if (_texture_seen.size() >= 512) _texture_seen.clear();
  _texture_seen.insert(image.cacheKey(), visible);
  return visible;
}

// The inventory.

std::vector<InspectorElement> VisualEditor::inventory() {
  std::vector<InspectorElement> out;
  // Cleared before the scope test, so when there is no scope no element of an earlier screen can
  // still be found by key.
  _listed.clear();
  // 1. No scope, no records.
  rt::Node* root = editing_root();
  if (!root) return out;
  rt::SceneTree* tree = _tree ? _tree : root->tree();
  const QSizeF screen = tree ? tree->viewport_size() : QSizeF(1, 1);
  const QRectF screen_rect(QPointF(0, 0), screen);

  // 2. The walk: paint order for every drawable met, listings for elements.
  struct Listing {
    rt::Node* node;
    const DrawnRegion* region;  // null for the element itself
  };
  std::vector<Listing> listings;
  QHash<const rt::Node*, int> order_of;
  int order = 0;
  // A stack gives a depth-first walk with each parent before its children. Children are pushed
  // last to first, so the first child is popped first: root, A, A's child, B get 0, 1, 2, 3.
  std::vector<rt::Node*> todo{root};
  while (!todo.empty()) {
    rt::Node* n = todo.back();
    todo.pop_back();
    if (is_decoration(n)) continue;
    if (auto* item = qobject_cast<rt::CanvasItem*>(n)) {
      const bool hid = _hidden_by_override(n, values(n));
      // An invisible drawable takes its subtree with it, unless an override hid it; then the walk
      // goes on so the page can still list it.
      if (!item->is_visible() && !hid) continue;
      // The number is given before the size and kind tests, because drawn parts need the order of
      // their node even when that node gets no listing of its own.
      order_of.insert(n, order++);
      // The board view is not listed, but its children are still walked.
      const bool listable =
          (qobject_cast<rt::Control*>(n) || qobject_cast<rt::Node2D*>(n)) && kind(n) != QLatin1String("BoardView");
      const QRectF r = rect_of(n);
      if (listable && ((r.width() > 1 && r.height() > 1) || hid)) {
        // Tracked before the records are built, because baseline() and _hidden_by_override() look
        // the node up through _find_tracked().
        _track(n);
        listings.push_back({n, nullptr});
      }
    }
    const auto& kids = n->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(*it);
  }

  // 3. Drawn parts, after the elements, in their elements' paint order.
  std::vector<const DrawnRegion*> parts;
  for (const auto& [id, r] : _regions) {
    // The life token is tested before r.node is touched; a region can outlast the node that drew
    // it.
    if (!r.node_life || !r.node_life->alive() || !r.selectable) continue;
    if (!r.texture.isNull() && !texture_visible(r.texture)) continue;
    rt::Node* e = r.node;
    const QString k = kind(e);
    if (k == QLatin1String("GradientBg") || k == QLatin1String("Backdrop") || k == QLatin1String("BoardView")) continue;
    if (is_startup(e)) {
      if (r.part.startsWith(QLatin1String("rect#")) || r.part.startsWith(QLatin1String("circle#"))) continue;
      // On the startup screen a first image taller than nine tenths of the viewport is skipped: at
      // height 800, 730 is dropped and 700 is kept.
      if (r.part == QLatin1String("image#0") && r.rect.height() > 0.9 * screen.height()) continue;
    }
    const auto* item = qobject_cast<const rt::CanvasItem*>(e);
    // order_of holds only nodes met in the walk, so while a popup is the scope, parts drawn by the
    // screen behind it are left out.
    if (!item || !item->is_visible_in_tree() || !order_of.contains(e)) continue;
    parts.push_back(&r);
  }
  // The id breaks ties, so parts of one node keep a steady order between calls. Ids compare as
  // text, which puts rect#10 before rect#2.
  std::sort(parts.begin(), parts.end(), [&order_of](const DrawnRegion* a, const DrawnRegion* b) {
    const int oa = order_of.value(a->node), ob = order_of.value(b->node);
    return oa != ob ? oa < ob : a->id < b->id;
  });
  // These pointers lead into _regions, so its entries must not be removed until the records are
  // built.
  for (const DrawnRegion* r : parts) listings.push_back({r->node, r});

  // 4-7. Records, in that order.
  QSet<QString> built;
  for (const Listing& l : listings) {
    rt::Node* e = l.node;
    // A compound element is edited whole: its parts fold into it.
    const DrawnRegion* region = compound(e) ? nullptr : l.region;
    InspectorElement rec;
    const QString key = node_key(e);
    rec.id = region ? region->id : key;
    // A folded part carries its element's key and is dropped here: a compound element with three
    // parts yields one record. The id is entered only when a record is kept, so a skipped listing
    // does not claim it.
    if (built.contains(rec.id)) continue;
    // The static cast holds because both ways into listings first checked that the node is a
    // CanvasItem.
    auto* item = static_cast<rt::CanvasItem*>(e);
    // The tree's own root is no element of any screen.
    const rt::CanvasItem* parent = item->parent_item();
    if (tree && parent == tree->root()) parent = nullptr;
    rec.parent_id = parent ? node_key(const_cast<rt::CanvasItem*>(parent)) : QString();
    rec.transform_id = rec.id;
    rec.part = region ? region->part : QString();
    if (const auto* w = qobject_cast<const rt::Control*>(e)) {
      const QTransform t = w->global_transform();
      const QPointF p = w->pivot_offset();
      // Applies only scale and rotation, leaving out the translation, so the result is an offset
      // from the control's origin. A pivot of (10, 5) at scale 2 becomes (20, 10).
      rec.pivot = QPointF(t.m11() * p.x() + t.m21() * p.y(), t.m12() * p.x() + t.m22() * p.y());
    }
    rec.safe_rect = safe_rect(e);
    rec.parent_scale = parent ? horizontal_scale(parent->global_transform()) : 1.0;
    rec.logical_rect = region ? region->rect : rect_of(e);
    rec.structural = !region && (qobject_cast<const rt::Container*>(e) || (as_screen(e) && !is_startup(e)) ||
                                 kind(e) == QLatin1String("GradientBg") || kind(e) == QLatin1String("Backdrop"));
    rec.group_id = group_key(e, rec.part);
    rec.label = region ? region->label : label_for(e);
    rec.kind = region ? region->kind : kind(e);
    rec.values = values(e, rec.part);
    rec.hidden = region ? rec.values.value(HIDDEN).toBool() : _hidden_by_override(e, rec.values);
    // The first two boxes of a button stand for the button itself: they take its property list,
    // and their visibility is addressed to its key and not to the part.
    const bool button_box =
        region && is_button(e) && (region->part == QLatin1String("box#0") || region->part == QLatin1String("box#1"));
    rec.visibility_id = region && !button_box ? region->id : key;
    rec.paint_order = order_of.value(e);
    rec.z = paint_z(e);
    if (region) {
      rec.properties = button_box ? properties_for(e) : region->properties;
      rec.baseline = region->baseline;
      // A region without a baseline of its own gets its drawn size and neutral values.
      if (rec.baseline.isEmpty()) {
        rec.baseline = QJsonObject{{"width", region->rect.width()},
                                   {"height", region->rect.height()},
                                   {"scale", 1},
                                   {"opacity", 1},
                                   {"x", 0},
                                   {"y", 0},
                                   {"layer", item->z_index()}};
      }
    } else {
      rec.properties = properties_for(e);
      rec.baseline = baseline(e);
      if (is_label(e) || is_button(e)) rec.rendered_font_size = static_cast<rt::Control*>(e)->theme_font_size();
    }

    // 5. What shows nothing is left out.
    if (item->modulate().alphaF() <= 0.01 && !rec.hidden) continue;
    // The opacity set for this very id is tested apart from the node's, since a part can be faded
    // while its node is not. A value that is not a number is ignored.
    const QJsonValue own_opacity = _styles.value(rec.id).value(QLatin1String("opacity"));
    if (own_opacity.isDouble() && own_opacity.toDouble() <= 0.01) continue;
    if (!region) {
      if (const auto* label = qobject_cast<const rt::Label*>(e); label && label->text().trimmed().isEmpty()) continue;
      if (const auto* img = qobject_cast<const rt::ImageRect*>(e); img && !texture_visible(img->image())) continue;
    }

    // 6. The visible rectangle, cut by the screen and by every clipping ancestor.
    const QRectF visible = rec.logical_rect.intersected(screen_rect);
    QRectF clipped = visible;
    // Starts at the parent, so an element's own clipping does not cut its own rectangle.
    for (rt::Node* p = e->parent(); p; p = p->parent()) {
      const auto* c = qobject_cast<const rt::Control*>(p);
      if (c && c->clip_children()) clipped = clipped.intersected(c->global_transform().mapRect(c->clip_rect()));
    }
    const bool shown = at_least_a_pixel(clipped);
    // If the ancestors cut away everything, the rectangle cut by the screen alone is reported. A
    // row scrolled out of its list thus keeps a position, but on_screen is false and pick() passes
    // it over.
    const QRectF on = shown ? clipped : visible;
    // Turns pixels into fractions, so x = 180 on a viewport 360 wide becomes 0.5. The size test
    // prevents a division by zero.
    rec.rect = screen.width() > 0 && screen.height() > 0
                   ? QRectF(on.x() / screen.width(), on.y() / screen.height(), on.width() / screen.width(),
                            on.height() / screen.height())
                   : QRectF();
    rec.on_screen = shown && !rec.hidden;

    built.insert(rec.id);
    // Only whole elements are entered; _inspected() finds drawn parts through region(). The life
    // token is kept beside the pointer to show later whether the node still exists.
    if (!region) _listed.insert(key, Listed{e, e->life()});
    out.push_back(std::move(rec));
  }

  // 8. Group sizes.
  QHash<QString, int> groups;
  // Needs a pass of its own, because a group's size is known only after the last record: three
  // records sharing a group id each get 3.
  for (const InspectorElement& r : out) groups[r.group_id] += 1;
  for (InspectorElement& r : out) r.group_count = groups.value(r.group_id);
  return out;
}

// Messages.

QByteArray VisualEditor::inspector_message() {
  const std::vector<InspectorElement> elements = inventory();
  rt::Node* active = active_root();
  rt::Node* scope = editing_root();
  Json msg = Json::object();
  msg["type"] = "zbk-inspector";
  msg["screen"] = active ? stage(active).toStdString() : std::string();
  msg["selected"] = _selected.toStdString();
  msg["paused"] = _paused;
  // While a popup is open the scope is the popup's key, but the screen name above still comes from
  // the active root.
  msg["scope"] = scope ? node_key(scope).toStdString() : std::string();
  Json list = Json::array();
  for (const InspectorElement& e : elements) list.push_back(e.to_json());
  msg["elements"] = std::move(list);
  return ordered_json::dump(msg);
}

void VisualEditor::send_inventory() {
  if (!preview()) return;
  const QByteArray text = inspector_message();
  // Every send restarts the refresh interval, whichever command caused it, so the timer does not
  // repeat a list that has just gone out.
  _inventory_dirty = false;
  _inventory_age = 0;
  if (_config) _config->_post_to_admin(text);
}

// Commands.

void VisualEditor::pick(const QJsonObject& data) {
  // The point comes in fractions of the viewport, and a missing coordinate counts as 0.
  if (!preview()) return;
  // 1-2. The records on screen under the point.
  const QPointF at(data.value(QLatin1String("x")).toDouble(0), data.value(QLatin1String("y")).toDouble(0));
  const bool cycle = data.value(QLatin1String("cycle")).toBool(false);
  std::vector<InspectorElement> hits;
  // The temporary vector lives until the loop ends, so moving records out of it is allowed.
  for (InspectorElement& r : inventory()) {
    if (r.on_screen && r.rect.contains(at)) hits.push_back(std::move(r));
  }
  // 3. The topmost first: depth, then paint order, then the smaller one.
  std::stable_sort(hits.begin(), hits.end(), [](const InspectorElement& a, const InspectorElement& b) {
    if (a.z != b.z) return a.z > b.z;
    if (a.paint_order != b.paint_order) return a.paint_order > b.paint_order;
    return a.rect.width() * a.rect.height() < b.rect.width() * b.rect.height();
  });
  // 4. A repeated pick at the same place goes one deeper.
  const auto selected = std::find_if(hits.begin(), hits.end(), [this](const auto& r) { return r.id == _selected; });
  const bool again = _has_pick && std::hypot(at.x() - _last_pick.x(), at.y() - _last_pick.y()) <= PICK_CYCLE_DISTANCE;
  // With hits A, B, C and B selected the next pick gives C, and after C it wraps to A. If the
  // selection is no longer under the point, picking starts again at the top.
  if (cycle && again && selected != hits.end()) {
    const auto next = std::next(selected);
    _selected = next == hits.end() ? hits.front().id : next->id;
  } else {
    // A pick that hits nothing clears the selection.
    _selected = hits.empty() ? QString() : hits.front().id;
  }
  // 5.
  _last_pick = at;
  _has_pick = true;
  send_inventory();
}

rt::Node* VisualEditor::_inspected(const QString& id) const {
  // Whole elements are looked up first, then drawn parts, for which the node that draws them is
  // returned. Null means the id is unknown or its node is gone.
  const auto it = _listed.constFind(id);
  if (it != _listed.constEnd() && it->life && it->life->alive()) return it->node;
  const DrawnRegion* r = region(id);
  return r && r->node_life && r->node_life->alive() ? r->node : nullptr;
}

void VisualEditor::select_element(const QString& id) {
  if (!preview()) return;
  // Stored without checking that the id exists; an unknown id stays selected and merely causes no
  // scrolling.
  _selected = id;
  inventory();  // the elements of the screen as it is now, by key
  if (auto* w = qobject_cast<rt::Control*>(_inspected(id))) {
    for (rt::Node* p = w->parent(); p; p = p->parent()) {
      // Only the nearest scroll container moves; outer ones are left where they are.
      if (auto* scroll = qobject_cast<rt::ScrollContainer*>(p)) {
        scroll->ensure_control_visible(w);
        break;
      }
    }
  }
  send_inventory();
}

void VisualEditor::set_preview_paused(bool on) {
  // A repeated request must stop here: a second pause would save the editor's own mute as the
  // earlier state and move the start of the pause.
  if (!preview() || on == _paused) return;
  AudioManager* audio = _audio ? _audio : AudioManager::instance();
  // The match source counts on the tree's clock, so the pause is measured on it.
  const int64_t now = _tree ? _tree->clock().now_ms() : 0;
  if (on) {
    _paused_at_ms = now;
    // Read before muting, so that resuming restores the earlier setting and a player who had muted
    // the sound stays muted.
    _muted_before = audio && audio->master_muted();
    if (audio) audio->set_master_muted(true);
    if (_tree) _tree->set_paused(true);
  } else {
    // Clamped at zero, so a clock that ran backwards cannot pull the match times earlier.
    const int64_t paused_for = std::max<int64_t>(0, now - _paused_at_ms);
    const auto* screen = as_screen(active_root());
    if (screen && screen->screen_family() == ScreenElement::Family::GAME_SCREEN && _app) {
      if (auto* times = dynamic_cast<MatchTimes*>(_app->top_match_source())) {
        MatchTimes::Times t = times->match_times();
        // Pausing at 1000 and resuming at 6000 moves a deadline of 9000 to 14000, leaving the same
        // time to play. Values of zero or less are left alone, so an unset time does not turn into
        // a real one.
        if (t.deadline_ms > 0) t.deadline_ms += paused_for;
        if (t.bot_turn_ms > 0) t.bot_turn_ms += paused_for;
        t.started_ms += paused_for;
        times->set_match_times(t);
      }
    }
    if (audio) audio->set_master_muted(_muted_before);
    // The tree runs again only after the times have moved, so no frame sees a deadline that
    // expired during the pause.
    if (_tree) _tree->set_paused(false);
  }
  // Set before sending, because the message reports the pause state.
  _paused = on;
  send_inventory();
}

// Keeping the page's list fresh.

void VisualEditor::inspector_tick(double dt) {
  if (!preview()) return;
  _inventory_age += dt;
  _tick_wait += dt;
  // A hair of slack: frame steps of 1/60 s add up to a little under 0.5.
  constexpr double SLACK = 1e-6;
  // Limits how often a send is considered, so a burst of input between two ticks leads to one
  // message and not one per event.
  if (_tick_wait < INVENTORY_TICK - SLACK) return;
  _tick_wait = 0;
  // Changes known from input go out at the next tick; other changes wait until the list has
  // reached its refresh age.
  if (_inventory_dirty || _inventory_age >= INVENTORY_REFRESH - SLACK) send_inventory();
}

void VisualEditor::inspector_input(const rt::InputEvent& event) {
  if (!preview()) return;
  if (event.kind == rt::InputKind::MOUSE_BUTTON || event.kind == rt::InputKind::TOUCH ||
      event.kind == rt::InputKind::DRAG) {
    // Only sets a mark, since walking the tree for every drag event would be costly;
    // inspector_tick() does the sending.
    _inventory_dirty = true;
  }
}

}  // namespace zbk

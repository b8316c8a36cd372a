// Applying element overrides to widgets and piece views: once per application
// for the look, and every frame, after the layout, for the offset, fixed sizes
// and visibility.
#include <QFontMetricsF>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/button.h"
#include "runtime/canvas.h"
#include "runtime/control.h"
#include "runtime/image_rect.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/node_2d.h"
#include "runtime/panel.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "runtime/style_box_flat.h"
#include "services/app_shell.h"
#include "services/design_keys.h"
#include "services/design_subjects.h"
#include "services/flat_box.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "services/visual_editor.h"

namespace zbk {

namespace {

// Marks the nodes that belong to the editor itself. _background_child() sets it, and apply_tree()
// and apply_node() test it, so the editor does not style its own additions.
const QString DECORATION = QStringLiteral("visual_decoration");
const QString FONT_SIZE = QStringLiteral("font_size");
// One "text_color" override is written under all of these names, and _record() saves a slot for
// each of them. A name added here is therefore both overridden and restored.
const QStringList FONT_COLORS = {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color",
                                 "font_placeholder_color"};
const QStringList STATE_BOXES = {"normal", "hover", "pressed", "focus", "disabled"};
const QString PANEL_BOX = QStringLiteral("panel");

bool is_decoration(const rt::Node* n) {
  return n->get_meta(DECORATION).toBool();
}

bool is_button(const rt::Node* n) {
  return qobject_cast<const rt::Button*>(n) != nullptr;
}
bool is_text_field(const rt::Node* n) {
  return qobject_cast<const rt::LineEdit*>(n) != nullptr;
}
bool is_label(const rt::Node* n) {
  return qobject_cast<const rt::Label*>(n) != nullptr;
}
bool is_panel(const rt::Node* n) {
  return qobject_cast<const rt::Panel*>(n) != nullptr || qobject_cast<const rt::PanelContainer*>(n) != nullptr;
}
bool is_piece(const rt::Node* n) {
  return dynamic_cast<const PieceElement*>(n) != nullptr;
}
bool has_text(const rt::Node* n) {
  return is_label(n) || is_button(n) || is_text_field(n);
}

// Other node types give an empty string, which looks the same as an empty label. Callers that need
// to tell them apart ask has_text() first.
QString text_of(const rt::Node* n) {
  if (const auto* l = qobject_cast<const rt::Label*>(n)) return l->text();
  if (const auto* b = qobject_cast<const rt::Button*>(n)) return b->text();
  if (const auto* e = qobject_cast<const rt::LineEdit*>(n)) return e->text();
  return QString();
}

void set_text_of(rt::Node* n, const QString& text) {
  if (auto* l = qobject_cast<rt::Label*>(n)) l->set_text(text);
  if (auto* b = qobject_cast<rt::Button*>(n)) b->set_text(text);
  if (auto* e = qobject_cast<rt::LineEdit*>(n)) e->set_text(text);
}

// The presence of a key is enough here, whatever its value. Keys such as "text_color" or "scale"
// do not count, so they leave the style boxes alone.
bool has_box_property(const QJsonObject& data) {
  for (const char* k : {"background", "border_color", "border_width", "radius", "padding"}) {
    if (data.contains(QLatin1String(k))) return true;
  }
  return false;
}

// True for a JSON number only: a key that holds a string or null counts as absent here, although
// contains() would report it.
bool present(const QJsonObject& v, const char* key) {
  return v.value(QLatin1String(key)).isDouble();
}

// The horizontal scale the element is drawn at on screen.
double screen_scale_x(const rt::CanvasItem& item) {
  const QTransform t = item.global_transform();
  // The length of the transformed x axis, so rotation does not change it: scale 2 turned by 90
  // degrees has m11 = 0 and m12 = 2 and still gives 2. The floor of 0.05 matters because callers
  // divide by the result.
  return std::max(0.05, std::hypot(t.m11(), t.m12()));
}

// Without an override of its own, the widget gets the entry removed instead of the old value
// written back. The theme then shows through again, and later theme changes still reach the
// widget.
template <typename T>
void restore_color(rt::Control& w, const QString& name, const ElementOriginal::Slot<T>& slot) {
  if (slot.set) {
    w.add_theme_color_override(name, slot.value);
  } else {
    w.remove_theme_override(name);
  }
}

void restore_font_size(rt::Control& w, const ElementOriginal& o) {
  if (o.font_size_slot.set) {
    w.add_theme_font_size_override(FONT_SIZE, o.font_size_slot.value);
  } else {
    w.remove_theme_override(FONT_SIZE);
  }
}

void restore_box(rt::Control& w, const QString& name, const ElementOriginal::Slot<rt::StyleBoxRef>& slot) {
  // The slot's value is null when the widget had no box of its own, so the flag has to be tested
  // before the value is used.
  if (slot.set) {
    w.add_theme_stylebox_override(name, slot.value);
  } else {
    w.remove_theme_override(name);
  }
}

}  // namespace

// Tracking.

VisualEditor::Tracked* VisualEditor::_find_tracked(const rt::Node* element) const {
  // The address alone does not identify an element, because memory can be reused after one is
  // destroyed. The life token has to match too, otherwise the entry belongs to an earlier element.
  const auto it = _tracked_index.find(element);
  if (it == _tracked_index.end() || it->second->life != element->life()) return nullptr;
  return it->second;
}

VisualEditor::Tracked& VisualEditor::_track(rt::Node* element) {
  if (Tracked* t = _find_tracked(element)) return *t;
  // An address reused by a new element starts afresh.
  if (const auto old = _tracked_index.find(element); old != _tracked_index.end()) {
    // The stale entry stays in _tracked without node or life, and update_tracked() drops it when
    // met. Taking it out here would shift entries while a caller may be going through the list.
    old->second->node = nullptr;
    old->second->life.reset();
    _tracked_index.erase(old);
  }
  auto t = std::make_unique<Tracked>();
  t->node = element;
  t->life = element->life();
  // Each entry has its own heap allocation, so this pointer and the references handed out stay
  // valid when _tracked grows or is reordered.
  Tracked* raw = t.get();
  _tracked.push_back(std::move(t));
  _tracked_index.emplace(element, raw);
  return *raw;
}

const ElementOriginal* VisualEditor::original(const rt::Node* element) const {
  const Tracked* t = _find_tracked(element);
  return t ? t->original.get() : nullptr;
}

// The startup screen wins over the stack, and the top of the stack is the screen in use. Without
// an app the whole tree is taken. The result is null when there is nothing to show, which
// apply_tree() accepts.
rt::Node* VisualEditor::active_root() const {
  if (!_app) return _tree ? _tree->root() : nullptr;
  if (rt::Node* startup = _app->startup()) return startup;
  const std::vector<rt::Node*> stack = _app->stack();
  return stack.empty() ? nullptr : stack.back();
}

// Walking.

void VisualEditor::apply_all() {
  apply_tree(active_root());
}

void VisualEditor::apply_tree(rt::Node* element) {
  // Cached values are dropped even when there is no element to walk, so a later lookup does not
  // meet results from before this call.
  _cache.clear();
  if (!element) return;
  std::vector<rt::Node*> todo{element};
  while (!todo.empty()) {
    rt::Node* n = todo.back();
    todo.pop_back();
    // Skipping here also skips the subtree, since the children are pushed further down.
    if (is_decoration(n)) continue;
    if (qobject_cast<rt::Control*>(n) || is_piece(n)) apply_node(n);
    // Read after apply_node(), which may just have added a background child. That child is in this
    // list and is skipped by its flag. Nodes that are neither widgets nor pieces are not styled,
    // but their children are still visited.
    const auto& kids = n->children();
    // Pushed in reverse so that the stack hands them back in child order: for children A and B, B
    // goes in first and A comes out first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(*it);
  }
}

// Recording the element's own look.

void VisualEditor::_record(Tracked& t) {
  // Recorded once, before the first override is written. A second recording would take overridden
  // values for the element's own, and clearing an override could no longer bring the built look
  // back.
  if (t.original) return;
  auto o = std::make_unique<ElementOriginal>();
  auto* item = static_cast<rt::CanvasItem*>(t.node);
  o->modulate = item->modulate();
  o->z = item->z_index();
  if (auto* n2 = qobject_cast<rt::Node2D*>(item)) o->scale = n2->scale();
  if (auto* w = qobject_cast<rt::Control*>(item)) {
    o->scale = w->scale();
    o->min_size = w->custom_minimum_size();
    o->flags_h = w->size_flags_horizontal();
    o->flags_v = w->size_flags_vertical();
    if (auto* b = qobject_cast<rt::Button*>(w)) o->clip_text = b->clip_text();
    if (auto* l = qobject_cast<rt::Label*>(w)) {
      o->clip_text = l->clip_text();
      o->wrap = l->autowrap();
    }
    if (auto* img = qobject_cast<rt::ImageRect*>(w)) {
      o->image = img->image();
      o->self_modulate = img->self_modulate();
    }
    if (has_text(w)) {
      o->text = text_of(w);
      o->font_size = w->theme_font_size();
      // The slot keeps two facts: whether the widget had its own override, and the size in force.
      // Restoring needs the first, to choose between writing a size back and removing the
      // override.
      o->font_size_slot = {w->has_theme_font_size_override(FONT_SIZE), w->theme_font_size()};
      o->font_color = w->theme_color(QStringLiteral("font_color"));
      for (const QString& name : FONT_COLORS) {
        o->font_colors.insert(name, {w->has_theme_color_override(name), w->theme_color(name)});
      }
    }
    // Labels have text, so their state boxes are recorded as well, though _apply_boxes() leaves
    // labels alone. Widgets with neither text nor a panel box record none.
    const QStringList boxes = has_text(w) ? STATE_BOXES : is_panel(w) ? QStringList{PANEL_BOX} : QStringList{};
    for (const QString& name : boxes) {
      const rt::StyleBoxRef in_force = w->theme_stylebox(name);
      const bool own = w->has_theme_stylebox_override(name);
      // Two records with different uses: "boxes" says what to put back, and "boxes_in_force" is
      // the base for restyling, wherever it came from. The base is cloned so that later changes to
      // a shared box do not alter the record.
      o->boxes.insert(name, {own, own ? in_force : nullptr});
      if (in_force) o->boxes_in_force.insert(name, in_force->clone());
    }
  }
  t.original = std::move(o);
}

// Applying one element.

void VisualEditor::apply_node(rt::Node* element) {
  // 1. Decoration is the layer's own.
  if (!element || is_decoration(element)) return;
  auto* item = qobject_cast<rt::CanvasItem*>(element);
  if (!item) return;
  // 2. Values afresh.
  _cache.remove(element);
  // Looked up again after the cache entry was removed, then kept in the tracked entry, because
  // update_tracked() works from t.values and does not look them up itself.
  const QJsonObject values = this->values(element);
  Tracked& t = _track(element);
  t.values = values;
  t.has_stamp = false;
  // Runs before the early return below, so that an element whose "hidden" was just cleared is
  // shown again even if no other value is left.
  apply_visibility(element, values);
  // 3. Nothing now and nothing before: the element is as built.
  if (values.isEmpty() && !t.ever_modified) return;
  t.modified = !values.isEmpty();
  t.ever_modified = true;
  _record(t);
  const ElementOriginal& o = *t.original;

  // 4. Tint: the whole subtree fades.
  QColor tint = o.modulate;
  // The opacity multiplies the element's own alpha instead of replacing it: a recorded alpha of
  // 0.8 with opacity 0.5 gives 0.4. Starting from the recorded tint keeps repeated applications
  // from fading it further.
  tint.setAlphaF(std::clamp(o.modulate.alphaF() * number(values, "opacity", 1, 0, 1), 0.0, 1.0));
  item->set_modulate(tint);

  auto* widget = qobject_cast<rt::Control*>(element);
  // 5. Image elements: own tint, and the design image while it is available.
  if (auto* img = qobject_cast<rt::ImageRect*>(element)) {
    img->set_self_modulate(colour(values, "text_color", o.self_modulate));
    const QString id = values.value(QLatin1String("image")).toString();
    if (!id.isEmpty()) {
      // Without a design service the element shows an empty image. The texture flag remembers that
      // the picture was replaced, so the recorded one is put back once and an image set by other
      // code is otherwise left alone.
      img->set_image(_design ? _design->design_image(id, img->size()) : QImage());
      t.texture = true;
    } else if (t.texture) {
      img->set_image(o.image);
      t.texture = false;
    }
  }
  // 6. Depth.
  item->set_z_index(values.contains(QLatin1String("layer"))
                        ? static_cast<int>(std::round(number(values, "layer", o.z, -100, 100)))
                        : o.z);
  if (widget) {
    // 7. A widget without a box of its own gets a background child.
    if (!is_button(widget) && !is_text_field(widget) && !is_panel(widget)) _background_child(*widget, values);
    // 8. Size.
    _apply_size(*widget, t);
  }
  // 9. Scale.
  const QSizeF factor(number(values, "scale", 1, 0.05, 8), number(values, "scale", 1, 0.05, 8));
  // Multiplies the recorded scale, not the current one, so applying twice does not scale twice: a
  // recorded 1.5 with "scale" 2 gives 3 every time.
  const QSizeF scale(o.scale.width() * factor.width(), o.scale.height() * factor.height());
  if (widget) {
    widget->set_scale(scale);
  } else if (auto* n2 = qobject_cast<rt::Node2D*>(element)) {
    n2->set_scale(scale);
  }
  if (widget) {
    // 10. Text, font size and text colour.
    if (has_text(widget)) _apply_text(*widget, t);
    // 11-12. Boxes.
    _apply_boxes(*widget, t);
  }
  // 13.
  item->queue_redraw();
}

// Called by apply_node() and again by update_tracked() every frame. Once the override goes, the
// element returns to the visibility it had before, which may itself have been hidden.
void VisualEditor::apply_visibility(rt::Node* element, const QJsonObject& values) {
  auto* item = qobject_cast<rt::CanvasItem*>(element);
  if (!item) return;
  Tracked* t = _find_tracked(element);
  const bool hide = values.value(QLatin1String("hidden")).toBool();
  if (hide) {
    // Hiding has to be remembered even for an element met for the first time, because the earlier
    // visibility is stored in the tracked entry.
    if (!t) t = &_track(element);
    // The earlier visibility is saved on the first hide only. Saving it on later frames would
    // store the hidden state itself, and the element would stay hidden after the override was
    // removed.
    if (!t->hidden) {
      t->before_hidden = item->is_visible();
      t->hidden = true;
    }
    if (item->is_visible()) item->set_visible(false);
  } else if (t && t->hidden) {
    t->hidden = false;
    item->set_visible(t->before_hidden);
  }
}

void VisualEditor::_background_child(rt::Control& widget, const QJsonObject& values) {
  rt::Panel* child = nullptr;
  for (rt::Node* n : widget.children()) {
    // Both the name and the flag must match, so a child of the widget's own that happens to carry
    // this name is not taken over.
    if (n->name() == QLatin1String(BACKGROUND_CHILD) && is_decoration(n)) child = qobject_cast<rt::Panel*>(n);
  }
  // A colour, radius or padding without a background or border width creates no child, since the
  // base box below is transparent and has nothing to show.
  const bool wanted = values.contains(QLatin1String("background")) || values.contains(QLatin1String("border_width"));
  if (!wanted) {
    // Hidden rather than removed, so that switching the override back on reuses the same child.
    if (child) child->hide();
    return;
  }
  if (!child) {
    auto made = std::make_unique<rt::Panel>();
    made->set_name(QString::fromLatin1(BACKGROUND_CHILD));
    made->set_meta(DECORATION, true);
    // The child covers the whole widget, so it must let the mouse through. It is drawn behind its
    // parent and kept out of the layout, so it neither covers the content nor takes a place among
    // the other children.
    made->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
    made->set_show_behind_parent(true);
    made->set_outside_layout(true);
    made->set_anchors_and_offsets_preset(rt::Control::Preset::FULL_RECT);
    made->set_anchors_preset(rt::Control::Preset::FULL_RECT);
    for (int side = 0; side < 4; ++side) made->set_offset(static_cast<rt::Side>(side), 0);
    child = widget.add_child(std::move(made));
  }
  child->show();
  // Styled from a transparent box on every call, so keys removed from the values leave no trace. A
  // border width alone gives a frame with nothing inside it.
  const rt::StyleBoxFlat clear = flat_box(Qt::transparent, 0);
  child->add_theme_stylebox_override(PANEL_BOX, styled(clear, values));
}

void VisualEditor::_apply_size(rt::Control& widget, Tracked& t) {
  const QJsonObject& v = t.values;
  const ElementOriginal& o = *t.original;
  const bool w_given = present(v, "width");
  const bool h_given = present(v, "height");
  auto* button = qobject_cast<rt::Button*>(&widget);
  auto* label = qobject_cast<rt::Label*>(&widget);
  if (w_given || h_given) {
    // Clipping, and wrapping for labels, lets the widget become smaller than its text. Otherwise
    // the text could force a larger minimum size than the one given.
    if (button) button->set_clip_text(true);
    if (label) {
      label->set_clip_text(true);
      label->set_autowrap(true);
    }
    widget.set_custom_minimum_size(
        QSizeF(number(v, "width", o.min_size.width(), 0, 4000), number(v, "height", o.min_size.height(), 0, 4000)));
    // Shrinking keeps a container from stretching the widget past its given size. This is decided
    // per axis: with only "width" given, the vertical flag stays as recorded.
    widget.set_size_flags_horizontal(w_given ? rt::Control::SIZE_SHRINK_CENTER : o.flags_h);
    widget.set_size_flags_vertical(h_given ? rt::Control::SIZE_SHRINK_CENTER : o.flags_v);
    fit_content(&widget, v, o);
    t.has_stamp = true;
    t.sized = true;
    return;
  }
  // Reached when no size is given. Without an earlier fixed size there is nothing to undo, and
  // sizes set by other code since then are left alone.
  if (!t.sized) return;
  widget.set_custom_minimum_size(o.min_size);
  widget.set_size_flags_horizontal(o.flags_h);
  widget.set_size_flags_vertical(o.flags_v);
  if (button) button->set_clip_text(o.clip_text);
  if (label) {
    label->set_clip_text(o.clip_text);
    label->set_autowrap(o.wrap);
  }
  // Fitting may have written a smaller font as an override, so the recorded font goes back along
  // with the size.
  if (t.fitted) restore_font_size(widget, o);
  t.fitted = false;
  t.sized = false;
}

void VisualEditor::_apply_text(rt::Control& widget, Tracked& t) {
  const QJsonObject& v = t.values;
  const ElementOriginal& o = *t.original;
  const QJsonValue text = v.value(QLatin1String("text"));
  if (text.isString()) {
    // Only the first override saves the text. On later calls the widget already shows the
    // overridden text, and saving that would lose the original.
    if (!t.text_set) t.text_before = text_of(&widget);
    t.text_set = true;
    if (text_of(&widget) != text.toString()) set_text_of(&widget, text.toString());
  } else if (t.text_set) {
    set_text_of(&widget, t.text_before);
    t.text_set = false;
  }
  if (present(v, "font_size")) {
    widget.add_theme_font_size_override(FONT_SIZE,
                                        static_cast<int>(std::round(number(v, "font_size", o.font_size, 6, 200))));
    t.font_set = true;
  } else if (t.font_set) {
    // After a fit, the font override in place belongs to fit_content(), which ran earlier in this
    // pass through _apply_size(). Removing it here would undo that fit.
    if (!t.fitted) restore_font_size(widget, o);
    t.font_set = false;
  }
  if (v.contains(QLatin1String("text_color"))) {
    const QColor ink = colour(v, "text_color", o.font_color);
    for (const QString& name : FONT_COLORS) widget.add_theme_color_override(name, ink);
    t.ink_set = true;
  } else if (t.ink_set) {
    for (const QString& name : FONT_COLORS) restore_color(widget, name, o.font_colors.value(name));
    t.ink_set = false;
  }
}

void VisualEditor::_apply_boxes(rt::Control& widget, Tracked& t) {
  const ElementOriginal& o = *t.original;
  const bool button = is_button(&widget);
  if (!button && !is_text_field(&widget) && !is_panel(&widget)) return;
  const QJsonObject data = button ? button_style(&widget, t.values) : t.values;
  // Decided once for the widget, from the values as given. Without a box property every state box
  // goes back to its recorded slot, which also clears the styling of an earlier pass.
  const bool restyle = has_box_property(t.values);
  for (auto it = o.boxes.constBegin(); it != o.boxes.constEnd(); ++it) {
    const rt::StyleBoxRef recorded = o.boxes_in_force.value(it.key());
    if (restyle && recorded) {
      // Built from the recorded box and not from the current one, so a border or padding taken out
      // of the values disappears on the next pass.
      widget.add_theme_stylebox_override(it.key(), styled(*recorded, data));
    } else {
      restore_box(widget, it.key(), it.value());
    }
  }
}

// The part of _apply_boxes() that fit_content() needs after a size change: button_padding()
// depends on the width and height, so the boxes have to be built again with the new padding.
void VisualEditor::_restyle_buttons(rt::Control& widget, const Tracked& t) {
  const ElementOriginal& o = *t.original;
  const QJsonObject data = button_style(&widget, t.values);
  for (const QString& name : STATE_BOXES) {
    const rt::StyleBoxRef recorded = o.boxes_in_force.value(name);
    if (recorded) widget.add_theme_stylebox_override(name, styled(*recorded, data));
  }
}

// Sizes and fitting.

double VisualEditor::stage_safe_padding(const QString& stage, double fallback) const {
  const QString base = design_keys::shared_stage(stage);
  // Three sources in rising priority: the caller's fallback, the config entry, then the stage's
  // "/background" style. A value that is not finite falls back, and the result is kept between 0
  // and 160.
  double padding =
      _config ? _config->f(QStringLiteral("design.") + base + QStringLiteral(".padding"), fallback) : fallback;
  const QJsonValue entry = _styles.value(base + QStringLiteral("/background")).value(QLatin1String("padding"));
  if (entry.isDouble() && std::isfinite(entry.toDouble())) padding = entry.toDouble();
  return std::clamp(std::isfinite(padding) ? padding : fallback, 0.0, 160.0);
}

QRectF VisualEditor::safe_rect(rt::Node* element) {
  const QRectF screen = _tree                        ? _tree->viewport_rect()
                        : element && element->tree() ? element->tree()->viewport_rect()
                                                     : QRectF();
  double fallback = 28;
  // A screen may state its own padding as the fallback. A negative value means that it states
  // none, and 28 stays.
  if (const auto* s = dynamic_cast<const ScreenElement*>(active_root());
      s && s->screen_family() == ScreenElement::Family::SCREEN && s->screen_design_padding() >= 0) {
    fallback = s->screen_design_padding();
  }
  const double pad = stage_safe_padding(element ? stage(element) : QString(), fallback);
  // For a 1280 by 720 viewport and padding 28 this is 1224 by 664. Padding that uses up the whole
  // viewport gives an empty rectangle at its centre, so callers get a width of 0 and not a
  // negative one.
  const QRectF inner = screen.adjusted(pad, pad, -pad, -pad);
  return inner.isValid() ? inner : QRectF(screen.center(), QSizeF(0, 0));
}

double VisualEditor::fitted_width(rt::Control* widget, const QJsonObject& values, double fallback) {
  // The safe width is in screen units and is divided by the drawn scale to get the widget's own:
  // 1224 at scale 2 allows 612.
  const double allowed = safe_rect(widget).width() / screen_scale_x(*widget);
  const QJsonValue w = values.value(QLatin1String("width"));
  // A width of exactly 0 asks for the whole safe width. It has to be caught before the min()
  // below, which would otherwise return 0.
  if (w.isDouble() && w.toDouble() == 0) return allowed;
  return std::min(number(values, "width", fallback, 0, 4000), allowed);
}

double VisualEditor::button_padding(rt::Control* button, const QJsonObject& values) {
  if (!present(values, "padding")) return 8;
  const double w = fitted_width(button, values, button->size().width());
  const double h = number(values, "height", button->size().height(), 0, 4000);
  // The upper limit is a quarter of the shorter side, so the padding on both sides takes at most
  // half of it: a button of 120 by 40 allows up to 10.
  return number(values, "padding", 8, 0, std::max(0.0, std::min(w, h) / 4));
}

QJsonObject VisualEditor::button_style(rt::Control* button, const QJsonObject& values) {
  QJsonObject out = values;
  // Replaces the requested padding with the limited one. The test is on the key, so a padding that
  // is not a number turns into the default of button_padding().
  if (values.contains(QLatin1String("padding"))) out.insert(QStringLiteral("padding"), button_padding(button, values));
  return out;
}

void VisualEditor::fit_content(rt::Control* widget, const QJsonObject& values, const ElementOriginal& original) {
  Tracked& t = _track(widget);
  // 1. The same inputs as last time: the same fit.
  const QRectF safe = safe_rect(widget);
  // Holds the state found on entry, from which the fit is worked out. Anything new that the fit
  // depends on must be added here, or a change in it would go unnoticed.
  const QString stamp =
      QStringLiteral("%1x%2|%3x%4|%5|%6|%7|%8")
          .arg(widget->size().width())
          .arg(widget->size().height())
          .arg(safe.width())
          .arg(safe.height())
          .arg(screen_scale_x(*widget))
          .arg(text_of(widget), QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)))
          .arg(widget->theme_font_size());
  if (t.has_stamp && t.fit_stamp == stamp) return;
  const bool w_given = present(values, "width");
  const double fitted = fitted_width(widget, values, original.min_size.width());
  // 2. Text shrinks one step at a time until it fits inside the padding.
  auto* button = qobject_cast<rt::Button*>(widget);
  if (button || is_label(widget)) {
    int size = static_cast<int>(std::round(number(values, "font_size", original.font_size, 6, 200)));
    const double pad = button ? button_padding(widget, values) : number(values, "padding", 8, 0, 300);
    const double height = number(values, "height", widget->size().height(), 0, 4000);
    // For a button 200 wide with padding 8 this leaves 184 for the text.
    double room_w = fitted_width(widget, values, widget->size().width()) - 2 * pad;
    // Only a given height limits the text: a widget's own height follows its
    // font, so measuring against it would shrink the font again every frame.
    const double room_h = present(values, "height") ? height - 2 * pad : std::numeric_limits<double>::infinity();
    if (const auto* icon = dynamic_cast<const IconElement*>(widget); icon && icon->has_icon()) {
      // Room for the icon and a gap beside it: at height 40 it takes 20 + 8 = 28, and from height
      // 92 on it stays at 46 + 8 = 54.
      room_w -= std::min(std::max(1.0, height / 2), 46.0) + 8;
    }
    // Measured as displayed, after shown_text(), since that may differ in length from the stored
    // text.
    const QString shown = widget->shown_text(text_of(widget)).trimmed();
    const QFont font = widget->theme_font();
    const auto too_big = [&](int s) {
      const QFontMetricsF fm(rt::Canvas::sized(font, s));
      return fm.horizontalAdvance(shown) > room_w || fm.height() > room_h;
    };
    while (size > 6 && too_big(size)) --size;
    if (size != widget->theme_font_size()) {
      widget->add_theme_font_size_override(FONT_SIZE, size);
      t.fitted = true;
    }
  }
  // 3. The fixed size.
  QSizeF now = widget->size();
  if (w_given) now.setWidth(fitted);
  // A height of 0 leaves the current height alone, unlike a width of 0, which fills the safe
  // width.
  if (number(values, "height", 0, 0, 4000) > 0) now.setHeight(number(values, "height", 0, 0, 4000));
  if (now != widget->size()) widget->set_size(now);
  const QSizeF min(fitted_width(widget, values, original.min_size.width()),
                   number(values, "height", original.min_size.height(), 0, 4000));
  // Written only when it differs, because this runs every frame and a needless change could ask
  // for another layout.
  if (widget->custom_minimum_size() != min) widget->set_custom_minimum_size(min);
  // 4. A button's padding follows its fitted size.
  if (button && values.contains(QLatin1String("padding"))) _restyle_buttons(*widget, t);
  t.fit_stamp = stamp;
  t.has_stamp = true;
}

// Every frame.

void VisualEditor::update_tracked() {
  bool laid_out = false;
  for (size_t i = 0; i < _tracked.size();) {
    Tracked& t = *_tracked[i];
    // Gone: dropped when met.
    if (!t.life || !t.life->alive()) {
      // An entry without a life was replaced in _track(), and its address may now lead to the new
      // element's entry. Only an entry that still has its token may remove the index key.
      if (t.life) _tracked_index.erase(t.node);
      // The last entry moves into the gap and i stays where it is, so the moved entry is examined
      // next. The order of _tracked therefore carries no meaning.
      _tracked[i] = std::move(_tracked.back());
      _tracked.pop_back();
      continue;
    }
    ++i;
    // 1. The common case: nothing to do.
    if (t.values.isEmpty() && !t.moved) continue;
    auto* item = static_cast<rt::CanvasItem*>(t.node);
    // 2. A screen showing the element again does not undo "hidden".
    apply_visibility(t.node, t.values);
    if (!item->is_visible()) continue;
    // The layout is updated at most once per call, and only if some visible element needs it.
    if (!laid_out && _tree) {
      // Positions below are the layout's of this frame, not the last one's.
      _tree->update_layout();
      laid_out = true;
    }
    auto* widget = qobject_cast<rt::Control*>(t.node);
    const QJsonObject& v = t.values;
    const bool w_given = present(v, "width");
    const bool h_given = present(v, "height");
    // 3. Fixed sizes, again after every layout.
    if (widget && t.original && (w_given || h_given)) {
      const QSizeF min(fitted_width(widget, v, t.original->min_size.width()),
                       number(v, "height", t.original->min_size.height(), 0, 4000));
      if (widget->custom_minimum_size() != min) widget->set_custom_minimum_size(min);
    }
    // A button with just a padding or a font size is fitted too, since both change how much room
    // its text has. Labels are fitted here only when a size is given.
    if (widget && t.original &&
        (w_given || h_given ||
         (is_button(widget) && (v.contains(QLatin1String("padding")) || present(v, "font_size"))))) {
      fit_content(widget, v, *t.original);
    }
    // 4. Scale.
    if (t.original && present(v, "scale")) {
      const double s = number(v, "scale", 1, 0.05, 8);
      const QSizeF scale(t.original->scale.width() * s, t.original->scale.height() * s);
      if (widget) {
        if (widget->scale() != scale) widget->set_scale(scale);
      } else if (auto* n2 = qobject_cast<rt::Node2D*>(t.node); n2 && n2->scale() != scale) {
        n2->set_scale(scale);
      }
    }
    // 5-8. Position.
    if (!present(v, "x") && !present(v, "y") && !w_given && !t.moved) continue;
    _place(t);
  }
}

void VisualEditor::_place(Tracked& t) {
  const QJsonObject& v = t.values;
  QPointF offset(number(v, "x", 0, -4000, 4000), number(v, "y", 0, -4000, 4000));
  if (auto* widget = qobject_cast<rt::Control*>(t.node)) {
    const QJsonValue w = v.value(QLatin1String("width"));
    if (w.isDouble()) {
      const QRectF safe = safe_rect(widget);
      const double allowed = safe.width() / screen_scale_x(*widget);
      // A width that fills the safe rectangle, within half a unit, is centred on the screen, and
      // "x" is then replaced. "y" keeps working as an offset.
      if (w.toDouble() == 0 || w.toDouble() >= allowed - 0.5) {
        // Centred in the safe rectangle: the laid-out centre, in the parent's
        // coordinates, moved onto the safe rectangle's.
        const auto* parent = qobject_cast<const rt::CanvasItem*>(widget->parent());
        const QTransform to_parent = parent ? parent->global_transform().inverted() : QTransform();
        const QPointF centre =
            widget->local_transform().map(QPointF(widget->size().width() / 2, widget->size().height() / 2)) -
            widget->visual_offset();
        offset.setX(to_parent.map(safe.center()).x() - centre.x());
      }
    }
    if (widget->visual_offset() != offset) widget->set_visual_offset(offset);
  } else if (auto* n2 = qobject_cast<rt::Node2D*>(t.node)) {
    if (n2->visual_offset() != offset) n2->set_visual_offset(offset);
  }
  t.offset = offset;
  // Set once the element has been moved and not cleared here, so that later frames still reach
  // this method and can write a zero offset.
  if (!offset.isNull()) t.moved = true;
}

}  // namespace zbk

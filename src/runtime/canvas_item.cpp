/*
 * Holds the state of drawn elements and separates changes that need a new recording from those
 * that need only a new frame. Tint, depth, clipping and effects go through _changed(), which
 * requests a frame and leaves the recording alone; queue_redraw() registers the item with the
 * tree, and update_drawing() later records draw() afresh. Inherited tint, depth and transform are
 * worked out by walking up the drawn parents at each call, not cached.
 */
#include "runtime/canvas_item.h"

#include <algorithm>

#include "runtime/color.h"
#include "runtime/control.h"
#include "runtime/scene_tree.h"

namespace zbk::rt {

CanvasItem* CanvasItem::parent_item() const {
  for (Node* p = parent(); p; p = p->parent()) {
    if (auto* c = qobject_cast<CanvasItem*>(p)) return c;
  }
  return nullptr;
}

void CanvasItem::set_visible(bool v) {
  if (_visible == v) return;
  _visible = v;
  // Hidden controls take no room in their container.
  if (auto* self = qobject_cast<Control*>(this)) self->update_minimum_size();
  // Stops at the nearest Control above; ancestors further up get no call from here.
  for (Node* p = parent(); p; p = p->parent()) {
    if (auto* c = qobject_cast<Control*>(p)) {
      c->update_minimum_size();
      break;
    }
  }
  if (tree()) {
    tree()->queue_layout();
    queue_redraw();
  }
  emit visibility_changed();
}

bool CanvasItem::is_visible_in_tree() const {
  for (const CanvasItem* c = this; c; c = c->parent_item()) {
    if (!c->_visible) return false;
  }
  return is_inside_tree();
}

void CanvasItem::_changed() {
  if (SceneTree* t = tree()) t->request_frame();
}

void CanvasItem::set_modulate(const QColor& c) {
  if (_modulate == c) return;
  _modulate = c;
  _changed();
}

void CanvasItem::set_self_modulate(const QColor& c) {
  _self_modulate = c;
  _changed();
}

void CanvasItem::set_layer_effect(const LayerEffect& e) {
  _layer = e;
  _changed();
}

void CanvasItem::set_backdrop(const Backdrop& b) {
  _backdrop = b;
  _changed();
}

void CanvasItem::set_clip_corner_radius(double r) {
  _clip_radius = std::max(0.0, r);
  _changed();
}

void CanvasItem::set_picture_cache(bool on) {
  _picture_on = on;
  if (!on) _picture = Picture();
  _changed();
}

QColor CanvasItem::global_modulate() const {
  QColor m = _modulate;
  for (const CanvasItem* p = parent_item(); p; p = p->parent_item()) m = multiplied(p->_modulate, m);
  return m;
}

void CanvasItem::set_z_index(int z) {
  _z = std::clamp(z, Z_MIN, Z_MAX);
  _changed();
}

void CanvasItem::set_z_as_relative(bool rel) {
  _z_relative = rel;
  _changed();
}

int CanvasItem::effective_z() const {
  if (!_z_relative) return _z;
  const CanvasItem* p = parent_item();
  // Each relative level is clamped before its children add to it: under a parent at 4000, an index
  // of 200 gives 4096.
  return std::clamp((p ? p->effective_z() : 0) + _z, Z_MIN, Z_MAX);
}

void CanvasItem::set_clip_children(bool clip) {
  _clip = clip;
  _changed();
}

void CanvasItem::set_show_behind_parent(bool b) {
  _behind = b;
  _changed();
}

QTransform CanvasItem::global_transform() const {
  QTransform t = local_transform();
  // QTransform applies the left factor first, so a point passes through the item's own transform
  // before its parents'.
  for (const CanvasItem* p = parent_item(); p; p = p->parent_item()) t = t * p->local_transform();
  return t;
}

// Outside a tree only the flag is set; enter_tree() registers the item later.
void CanvasItem::queue_redraw() {
  if (_redraw_pending) return;
  _redraw_pending = true;
  if (tree()) tree()->_queue_redraw(this);
}

void CanvasItem::update_drawing() {
  // Cleared before draw(), so a queue_redraw() made while drawing is registered for another pass
  // instead of being swallowed.
  _redraw_pending = false;
  _canvas.clear();
  _canvas.reset_transform();
  draw(_canvas);
  _canvas.reset_transform();
  ++_draw_count;
  emit drawn();
}

void CanvasItem::enter_tree() {
  // A newly joined element draws before its first paint.
  if (_redraw_pending) tree()->_queue_redraw(this);
}

void CanvasItem::transform_changed() {
  _changed();
  emit item_rect_changed();
}

}  // namespace zbk::rt

/*
 * Places, measures and themes a control in the node tree. Each side of its rectangle is an anchor,
 * a fraction of the parent's size, plus an offset in pixels; _apply_anchors() turns these into a
 * rectangle, and _set_layout_rect() stores it and notifies. Minimum sizes are cached per control
 * and go stale either up the parent chain, through update_minimum_size(), or everywhere at once,
 * through a shared generation counter. Theme values come from the control's own overrides, then
 * the nearest theme above that has the item, then the default theme. Layout is deferred to the
 * tree, so queue_layout() does nothing while the control is outside one.
 */
#include "runtime/control.h"

#include <algorithm>

#include "runtime/scene_tree.h"
#include "runtime/style_box_empty.h"

namespace zbk::rt {

namespace {
// A function-local static is built on first use, so the translator can be set even during static
// initialisation elsewhere.
std::function<QString(const QString&)>& translator() {
  static std::function<QString(const QString&)> fn;
  return fn;
}
// Each cached minimum records the generation it was measured in. Raising this from 1 to 2 makes
// every cache stamped 1 fail the comparison in combined_minimum_size(), without visiting a single
// control.
uint64_t g_min_generation = 1;
}  // namespace

// Only marks the caches stale; no layout or redraw is queued from here.
void Control::invalidate_all_minimum_sizes() {
  ++g_min_generation;
}

Control::Control() = default;

void Control::set_translator(std::function<QString(const QString&)> fn) {
  translator() = std::move(fn);
  // Translated text can be wider or narrower, so minimums measured with the old translator no
  // longer hold.
  invalidate_all_minimum_sizes();
}

QString Control::shown_text(const QString& text) const {
  // The translator has to be tested first, since calling an empty std::function throws.
  if (_auto_translate && translator()) return translator()(text);
  return text;
}

QVariant Control::input_method_query(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return accepts_text_input();
    case Qt::ImHints:
      return static_cast<int>(input_hints());
    case Qt::ImCursorRectangle:
      return caret_rect();
    default:
      return QVariant();
  }
}

// Skips nodes that are not controls, so a control under a plain Node still finds the nearest
// control above it. _parent_rect() is stricter and accepts only the direct parent.
Control* Control::parent_control() const {
  for (Node* p = parent(); p; p = p->parent()) {
    if (auto* c = qobject_cast<Control*>(p)) return c;
  }
  return nullptr;
}

// A parent control gives a rectangle at the origin, because children are placed in its own
// coordinates. Under any other parent the viewport is used. Outside a tree the result is empty, so
// anchors add nothing and offsets equal plain positions.
QRectF Control::_parent_rect() const {
  if (auto* p = qobject_cast<Control*>(parent())) return QRectF(QPointF(0, 0), p->size());
  if (tree()) return tree()->viewport_rect();
  return QRectF();
}

// The inverse of _apply_anchors() for a parent rectangle at the origin: finds the offsets that
// give the current rectangle again. With a parent 200 wide, a right anchor of 1, x at 20 and a
// width of 50, the right offset is 20 + 50 - 200 = -130.
void Control::_sync_offsets_from_rect() {
  const QRectF pr = _parent_rect();
  _offset[SIDE_LEFT] = _pos.x() - pr.width() * _anchor[SIDE_LEFT];
  _offset[SIDE_TOP] = _pos.y() - pr.height() * _anchor[SIDE_TOP];
  _offset[SIDE_RIGHT] = _pos.x() + _size.width() - pr.width() * _anchor[SIDE_RIGHT];
  _offset[SIDE_BOTTOM] = _pos.y() + _size.height() - pr.height() * _anchor[SIDE_BOTTOM];
}

void Control::set_position(const QPointF& p) {
  // The rectangle goes first, as the offsets are computed from the stored position and size.
  // Without the sync, the next anchor pass would put the control back where it was.
  _set_layout_rect(QRectF(p, _size));
  _sync_offsets_from_rect();
}

void Control::set_size(const QSizeF& s) {
  // Raised to the minimum on each axis separately: asking for 10x50 with a minimum of 40x20 gives
  // 40x50.
  _set_layout_rect(QRectF(_pos, s.expandedTo(combined_minimum_size())));
  _sync_offsets_from_rect();
}

QRectF Control::global_rect() const {
  // mapRect() returns the upright bounding box, so a rotated control reports a larger area than it
  // covers.
  return global_transform().mapRect(item_rect());
}

// Changes the anchors alone. The offsets keep their old pixel values and now count from the new
// anchor points, so the control may shift or stretch at the next layout.
void Control::set_anchors_preset(Preset p) {
  double l = 0, t = 0, r = 0, b = 0;
  switch (p) {
    case Preset::TOP_LEFT:
      break;
    case Preset::TOP_RIGHT:
      l = r = 1;
      break;
    case Preset::BOTTOM_LEFT:
      t = b = 1;
      break;
    case Preset::BOTTOM_RIGHT:
      l = r = t = b = 1;
      break;
    case Preset::CENTER:
      l = r = t = b = 0.5;
      break;
    case Preset::TOP_WIDE:
      r = 1;
      break;
    case Preset::BOTTOM_WIDE:
      t = b = r = 1;
      break;
    case Preset::FULL_RECT:
      r = b = 1;
      break;
  }
  _anchor[SIDE_LEFT] = l;
  _anchor[SIDE_TOP] = t;
  _anchor[SIDE_RIGHT] = r;
  _anchor[SIDE_BOTTOM] = b;
  queue_layout();
}

void Control::set_anchors_and_offsets_preset(Preset p) {
  set_anchors_preset(p);
  // Uses the current size, but no less than the minimum, so the offsets describe a box that
  // _apply_anchors() need not enlarge.
  const QSizeF s = _size.expandedTo(combined_minimum_size());
  double w = s.width(), h = s.height();
  // These starting values are the TOP_LEFT case; each preset below changes only the sides that
  // differ. TOP_WIDE, for one, leaves the bottom at h and so keeps the height.
  double ol = 0, ot = 0, orr = w, ob = h;
  switch (p) {
    case Preset::TOP_LEFT:
      break;
    case Preset::TOP_RIGHT:
      ol = -w;
      orr = 0;
      break;
    case Preset::BOTTOM_LEFT:
      ot = -h;
      ob = 0;
      break;
    case Preset::BOTTOM_RIGHT:
      ol = -w;
      orr = 0;
      ot = -h;
      ob = 0;
      break;
    case Preset::CENTER:
      // A 100x40 control gets offsets -50, 50, -20 and 20 around the parent's midpoint.
      ol = -w / 2;
      orr = w / 2;
      ot = -h / 2;
      ob = h / 2;
      break;
    case Preset::TOP_WIDE:
      ol = 0;
      orr = 0;
      break;
    case Preset::BOTTOM_WIDE:
      ol = 0;
      orr = 0;
      ot = -h;
      ob = 0;
      break;
    case Preset::FULL_RECT:
      ol = ot = orr = ob = 0;
      break;
  }
  _offset[SIDE_LEFT] = ol;
  _offset[SIDE_TOP] = ot;
  _offset[SIDE_RIGHT] = orr;
  _offset[SIDE_BOTTOM] = ob;
  // Placed at once against the present parent rectangle, without waiting for the queued layout.
  _apply_anchors(_parent_rect());
}

// With a parent 300 wide at x 0, anchors 0 and 1 and offsets 10 and -10, the left edge is 10, the
// right edge 290 and the width 280.
void Control::_apply_anchors(const QRectF& pr) {
  const double l = pr.left() + pr.width() * _anchor[SIDE_LEFT] + _offset[SIDE_LEFT];
  const double t = pr.top() + pr.height() * _anchor[SIDE_TOP] + _offset[SIDE_TOP];
  const double r = pr.left() + pr.width() * _anchor[SIDE_RIGHT] + _offset[SIDE_RIGHT];
  const double b = pr.top() + pr.height() * _anchor[SIDE_BOTTOM] + _offset[SIDE_BOTTOM];
  const QSizeF min = combined_minimum_size();
  // When the anchors leave too little room, left and top hold and the box grows right and down.
  // This also covers a right edge that falls left of the left one.
  _set_layout_rect(QRectF(l, t, std::max(r - l, min.width()), std::max(b - t, min.height())));
}

void Control::_set_layout_rect(const QRectF& r) {
  const bool moved = r.topLeft() != _pos;
  const bool resized_now = r.size() != _size;
  // Lets a layout pass put a control where it already is without queuing another pass or emitting
  // resized().
  if (!moved && !resized_now) return;
  _pos = r.topLeft();
  _size = QSizeF(std::max(0.0, r.width()), std::max(0.0, r.height()));
  if (resized_now) {
    queue_redraw();
    queue_layout();  // children follow
    // Emitted after the new position and size are stored, so handlers read the new geometry,
    // though transform_changed() has not run yet.
    emit resized();
  }
  // Needed for a move as well as a resize. A pure move queues no layout, because children are
  // placed relative to this control.
  transform_changed();
}

// Pivot, rotation, scale and visual offset feed only local_transform(). Position, size and minimum
// stay the same, so no layout is queued for them.
void Control::set_pivot_offset(const QPointF& p) {
  _pivot = p;
  transform_changed();
}

void Control::set_rotation(double radians) {
  _rotation = radians;
  transform_changed();
}

void Control::set_scale(const QSizeF& s) {
  _scale = s;
  transform_changed();
}

void Control::set_outside_layout(bool on) {
  if (on == _outside_layout) return;
  _outside_layout = on;
  if (Control* p = parent_control()) p->update_minimum_size();
  queue_layout();
}

void Control::set_visual_offset(const QPointF& o) {
  _visual_offset = o;
  transform_changed();
}

QTransform Control::local_transform() const {
  // Most controls are neither turned nor scaled: a translation, without the trigonometry.
  if (_rotation == 0.0 && _scale == QSizeF(1, 1))
    return QTransform::fromTranslate(_pos.x() + _visual_offset.x(), _pos.y() + _visual_offset.y());
  // The last call acts on a point first: the pivot goes to the origin, then scale, rotation and
  // the move into place with the pivot added back. The pivot point therefore stays put at any
  // angle or scale.
  QTransform t;
  t.translate(_pos.x() + _visual_offset.x() + _pivot.x(), _pos.y() + _visual_offset.y() + _pivot.y());
  t.rotateRadians(_rotation);
  t.scale(_scale.width(), _scale.height());
  t.translate(-_pivot.x(), -_pivot.y());
  return t;
}

void Control::set_custom_minimum_size(const QSizeF& s) {
  _custom_min = s;
  update_minimum_size();
}

// The cache holds only while both the local flag and the shared generation agree; otherwise the
// size is measured again here, on demand.
QSizeF Control::combined_minimum_size() const {
  if (_min_valid && _min_generation == g_min_generation) return _min_cache;
  // The custom size is a floor on each axis: a measured 30x10 with a custom 20x40 gives 30x40.
  _min_cache = minimum_size().expandedTo(_custom_min);
  _min_valid = true;
  _min_generation = g_min_generation;
  return _min_cache;
}

void Control::update_minimum_size() {
  // A parent's minimum comes from its children's, so the change climbs; it stops
  // at a parent already waiting to be worked out (its own parents are too).
  _min_valid = false;
  for (Control* p = parent_control(); p && p->_min_valid; p = p->parent_control()) p->_min_valid = false;
  queue_layout();
  emit minimum_size_changed();
}

void Control::queue_layout() {
  if (tree()) tree()->queue_layout();
}

void Control::enter_tree() {
  CanvasItem::enter_tree();
  // Layout requests made before the control had a tree were dropped, so one is made now.
  queue_layout();
}

void Control::exit_tree() {
  // Has to come before the base call, while the control can still reach its tree.
  if (tree()) tree()->_control_leaving(this);
  CanvasItem::exit_tree();
}

void Control::child_added(Node* child) {
  // A subtree moved in from elsewhere may have been measured under other themes.
  if (child->child_count() > 0) invalidate_all_minimum_sizes();
  update_minimum_size();
}

void Control::child_removed(Node*) {
  update_minimum_size();
}

// Positions a child in a cell, one axis at a time, by its size flags. SIZE_FILL is tested first
// and wins over the shrink flags; with none of them set the child sits at the start with its
// minimum length.
void Control::fit_child_in_rect(Control* child, const QRectF& cell) {
  const QSizeF min = child->combined_minimum_size();
  auto place = [](int flags, double start, double span, double need, double* pos, double* len) {
    if (flags & SIZE_FILL) {
      *pos = start;
      *len = span;
    } else {
      *len = need;
      // Rounded down to keep whole pixels: a span of 101 and a need of 40 give a shift of 30, not
      // 30.5.
      if (flags & SIZE_SHRINK_CENTER)
        *pos = start + std::floor((span - *len) / 2.0);
      else if (flags & SIZE_SHRINK_END)
        *pos = start + span - *len;
      else
        *pos = start;
    }
  };
  double x, w, y, h;
  place(child->_flags_h, cell.left(), cell.width(), min.width(), &x, &w);
  place(child->_flags_v, cell.top(), cell.height(), min.height(), &y, &h);
  // A filled child takes the span even when it is too small, so the minimum is enforced here: a
  // cell 30 wide and a minimum of 50 give 50, running past the cell. The child's anchor offsets
  // are left untouched.
  child->_set_layout_rect(QRectF(x, y, std::max(w, min.width()), std::max(h, min.height())));
}

void Control::set_theme(ThemeRef t) {
  _theme = std::move(t);
  // Everything below may take its fonts and margins from this theme.
  invalidate_all_minimum_sizes();
  update_minimum_size();
  // Held in a std::function so that the lambda can call itself by name. Nodes that are not canvas
  // items are not redrawn, but their children are still visited.
  std::function<void(Node*)> redraw = [&](Node* n) {
    if (auto* ci = qobject_cast<CanvasItem*>(n)) ci->queue_redraw();
    for (Node* c : n->children()) redraw(c);
  };
  redraw(this);
}

void Control::add_theme_stylebox_override(const QString& name, StyleBoxRef box) {
  _box_over[name] = std::move(box);
  update_minimum_size();
  queue_redraw();
}
// A colour cannot change the size, so unlike the other overrides this one queues only a redraw.
void Control::add_theme_color_override(const QString& name, const QColor& c) {
  _color_over[name] = c;
  queue_redraw();
}
void Control::add_theme_constant_override(const QString& name, int v) {
  _const_over[name] = v;
  update_minimum_size();
  queue_redraw();
}
void Control::add_theme_font_size_override(const QString& name, int v) {
  _size_over[name] = v;
  update_minimum_size();
  queue_redraw();
}
void Control::add_theme_font_override(const QString& name, const QFont& f) {
  _font_over[name] = f;
  update_minimum_size();
  queue_redraw();
}
// Clears the name from all five maps, so a colour and a constant that share a name go together.
void Control::remove_theme_override(const QString& name) {
  _box_over.remove(name);
  _color_over.remove(name);
  _const_over.remove(name);
  _size_over.remove(name);
  _font_over.remove(name);
  update_minimum_size();
  queue_redraw();
}

namespace {
// Walks this control and its parents for the first theme that has the item.
template <class Fn>
auto lookup(const Control* self, Fn&& fn) -> decltype(fn(default_theme(), QString())) {
  // All kinds are tried in one theme before moving up, so a general kind in a near theme beats the
  // exact kind in a farther one.
  const QStringList kinds = self->lookup_kinds();
  for (const Control* c = self; c; c = c->parent_control()) {
    if (const ThemeRef& t = c->theme()) {
      for (const QString& k : kinds) {
        // Tests whether an entry was found, not its value: constants and sizes come back in a
        // wrapper that callers dereference, so a stored 0 still counts.
        if (auto v = fn(*t, k)) return v;
      }
    }
  }
  for (const QString& k : kinds) {
    if (auto v = fn(default_theme(), k)) return v;
  }
  return {};
}
}  // namespace

StyleBoxRef Control::theme_stylebox(const QString& name) const {
  if (auto it = _box_over.find(name); it != _box_over.end()) return *it;
  StyleBoxRef box = lookup(this, [&](const Theme& t, const QString& k) { return t.stylebox(k, name); });
  if (!box) {
    // One shared empty box stands in when no theme has the item, so a failed lookup does not
    // return null.
    static const StyleBoxRef empty = std::make_shared<StyleBoxEmpty>();
    return empty;
  }
  return box;
}

QColor Control::theme_color(const QString& name, const QColor& fallback) const {
  if (auto it = _color_over.find(name); it != _color_over.end()) return *it;
  auto v = lookup(this, [&](const Theme& t, const QString& k) { return t.color(k, name); });
  return v ? *v : fallback;
}

int Control::theme_constant(const QString& name, int fallback) const {
  if (auto it = _const_over.find(name); it != _const_over.end()) return *it;
  auto v = lookup(this, [&](const Theme& t, const QString& k) { return t.constant(k, name); });
  return v ? *v : fallback;
}

int Control::theme_font_size(const QString& name) const {
  if (auto it = _size_over.find(name); it != _size_over.end()) return *it;
  if (auto v = lookup(this, [&](const Theme& t, const QString& k) { return t.font_size(k, name); })) return *v;
  // Reached only when no theme, the default one included, has the named size. A named entry in the
  // default theme therefore beats a default_font_size set on a nearby control.
  for (const Control* c = this; c; c = c->parent_control()) {
    if (c->theme() && c->theme()->default_font_size) return *c->theme()->default_font_size;
  }
  return default_theme().default_font_size.value_or(16);
}

QFont Control::theme_font(const QString& name) const {
  if (auto it = _font_over.find(name); it != _font_over.end()) return *it;
  if (auto v = lookup(this, [&](const Theme& t, const QString& k) { return t.font(k, name); })) return *v;
  for (const Control* c = this; c; c = c->parent_control()) {
    if (c->theme() && c->theme()->default_font) return *c->theme()->default_font;
  }
  // Same order as theme_font_size(), ending in a default-constructed QFont, which is Qt's
  // application font.
  return default_theme().default_font.value_or(QFont());
}

std::optional<QImage> Control::theme_icon(const QString& name) const {
  // Icons have no override map and no fallback, so the caller must handle an empty result.
  return lookup(this, [&](const Theme& t, const QString& k) { return t.icon(k, name); });
}

bool Control::has_focus() const {
  return tree() && tree()->focus_owner() == this;
}

void Control::grab_focus() {
  // Does nothing, without any report, when the control is outside a tree or its focus mode is
  // NONE.
  if (tree() && _focus_mode != FocusMode::NONE) tree()->set_focus_owner(this);
}

void Control::release_focus() {
  // The test keeps this from taking focus away from another control, and it also ensures that
  // tree() is not null here.
  if (has_focus()) tree()->set_focus_owner(nullptr);
}

void Control::_set_hovered(bool h) {
  // Repeated calls with the same state stop here, so the enter and exit signals alternate.
  if (_hovered == h) return;
  _hovered = h;
  queue_redraw();
  if (h)
    emit mouse_entered();
  else
    emit mouse_exited();
}

// Keeps no state to compare with, unlike _set_hovered(), so every call emits a signal and the
// caller should make one per change.
void Control::_focus_changed(bool has) {
  queue_redraw();
  if (has)
    emit focus_entered();
  else
    emit focus_exited();
}

}  // namespace zbk::rt

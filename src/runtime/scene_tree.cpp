/*
 * Runs the frames of a node tree and paints it. step() hands a frame to the scheduler, which calls
 * back here through the hooks set in the constructor to collect processing nodes, take input, free
 * nodes and redraw. render() flattens the visible tree into entries with transform, tint, z and
 * clip resolved, sorts them by z and paints them, some through layer buffers, backdrops or kept
 * pictures. wants_frame() and paint_changed() tell a host whether a frame or a paint is needed at
 * all. The queues between phases hold life handles, so a node that died meanwhile is skipped.
 */
#include "runtime/scene_tree.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <bit>
#include <cmath>

#include "runtime/color.h"
#include "runtime/image_filters.h"
#include "runtime/render_target.h"

namespace zbk::rt {

namespace {

// Most elements are untinted: skip the arithmetic when one side is white.
QColor times(const QColor& a, const QColor& b) {
  static const QColor white(Qt::white);
  if (a == white) return b;
  if (b == white) return a;
  return multiplied(a, b);
}

// Qt's raster engine splits every fill of more than about a hundred spans into
// tasks for the global thread pool and waits for them, unless it already runs
// on one of that pool's threads. At phone sizes the handing over costs more
// than it saves (a quarter of the frame in futex and scheduler), so a frame is
// painted whole on one pool thread while the frame thread waits: every fill
// then runs where it is asked for. Only painting goes there; nothing it does
// emits a signal or makes an object.
template <class F>
void on_paint_thread(F&& work) {
  QThreadPool* pool = QThreadPool::globalInstance();
  // Without an application, or when already on a pool thread, the work runs in place.
  if (!QCoreApplication::instance() || !pool || pool->contains(QThread::currentThread())) {
    work();
    return;
  }
  QSemaphore done;
  // A reserved thread: the pool's other work (texture decoding) never holds a frame up.
  pool->reserveThread();
  // Uses up the reservation made above, so the two calls stay paired. The task captures by
  // reference; acquire() below holds this stack frame until the task has released the semaphore.
  pool->startOnReservedThread([&] {
    work();
    done.release();
  });
  done.acquire();
}

// The top element of the tree. Its rectangle follows the viewport and is empty while it belongs to
// no tree.
class RootNode final : public CanvasItem {
 public:
  QString kind() const override { return QStringLiteral("Window"); }
  QRectF item_rect() const override { return tree() ? tree()->viewport_rect() : QRectF(); }
};
}  // namespace

// The hooks are set before the root enters, so that whatever entering starts already finds the
// scheduler wired to this tree.
SceneTree::SceneTree() : _root(std::make_unique<RootNode>()) {
  _root->set_name(QStringLiteral("root"));
  _root->set_process_mode(Node::ProcessMode::PAUSABLE);
  _scheduler.collect_process = [this](std::vector<ProcessEntry>& out) { _collect_process(_root.get(), out); };
  _scheduler.free_phase = [this]() { _free_phase(); };
  _scheduler.redraw_phase = [this]() { _redraw_phase(); };
  _scheduler.input_phase = [this]() { _input_phase(); };
  _scheduler.work_added = [this]() { request_frame(); };
  _scheduler.add_processor(
      0, [this](double dt) { _tooltip_tick(dt); }, nullptr);
  _root->_propagate_enter(this);
  _root->_propagate_ready();
}

// The hooks are cut first: they capture this tree, and work added while elements go would call
// back into it halfway through its destruction.
SceneTree::~SceneTree() {
  _scheduler.collect_process = nullptr;
  _scheduler.free_phase = nullptr;
  _scheduler.redraw_phase = nullptr;
  _scheduler.input_phase = nullptr;
  _scheduler.work_added = nullptr;
  // Elements go first: their coroutines and tweens refer to the scheduler.
  Node* root = _root.release();
  root->_propagate_exit();
  root->_release_subtree();
  delete root;
}

void SceneTree::step(double real_dt) {
  // Cleared before the step, so the next request after it emits again. Requests made inside the
  // step are ignored by request_frame(); queued work that is left over shows in wants_frame()
  // instead.
  _frame_requested = false;
  _scheduler.step(real_dt);
}

// Emits once however many requests come in between two steps.
void SceneTree::request_frame() {
  if (_frame_requested || _scheduler.in_step()) return;
  _frame_requested = true;
  emit frame_requested();
}

namespace {
// A drawn element that is hidden shows nothing however it processes: it runs in
// the frames that happen but is no reason for one. Plain nodes count wherever they are.
bool any_processing(const SceneTree& tree, const Node* n, bool hidden) {
  const auto* item = qobject_cast<const CanvasItem*>(n);
  // Handed down the recursion, so a visible element inside a hidden one counts as hidden too,
  // while a plain node below it still counts as a reason for a frame.
  hidden = hidden || (item && (!item->is_visible() || tree.is_covered(item)));
  if (n->is_processing() && n->process_wakes() && !(item && hidden) && n->can_process()) return true;
  for (const Node* c : n->children())
    if (any_processing(tree, c, hidden)) return true;
  return false;
}

// Stores the bits, because signatures are compared word by word: 0.0 and -0.0 count as different,
// and an unchanged NaN counts as the same.
void push_real(std::vector<quint64>& out, double v) {
  out.push_back(std::bit_cast<quint64>(v));
}
void push_rect(std::vector<quint64>& out, const QRectF& r) {
  push_real(out, r.x());
  push_real(out, r.y());
  push_real(out, r.width());
  push_real(out, r.height());
}
void push_colour(std::vector<quint64>& out, const QColor& c) {
  out.push_back(c.isValid() ? c.rgba64() : ~quint64(0));
}
}  // namespace

// Tells whether an entry alone hides all that is painted before it: drawn directly, unclipped, at
// full alpha, with an opaque rectangle that holds the whole target.
bool SceneTree::_is_cover(const PaintEntry& e, const QTransform& device, const QRectF& target) const {
  if (e.layer || e.clip.on || e.modulate.alpha() != 255 || e.item->backdrop().enabled()) return false;
  const QRectF opaque = e.item->opaque_rect();
  // With a redraw pending, the opaque rectangle may describe a drawing about to be replaced.
  if (opaque.isEmpty() || e.item->redraw_pending()) return false;
  const QTransform to_device = e.xf * device;
  // For a turned rectangle mapRect() gives the bounding box, which is larger than the shape, so
  // just moves and scales are accepted.
  if (to_device.type() > QTransform::TxScale || target.isEmpty()) return false;
  return to_device.mapRect(opaque).contains(target);
}

// Fills _covered once per scheduler frame; further calls in that frame return at the first line,
// and later changes are seen from the next frame on.
void SceneTree::_find_covered() const {
  if (_covered_frame == _scheduler.frame()) return;
  _covered_frame = _scheduler.frame();
  _covered.clear();
  if (!_savings) return;
  std::vector<PaintEntry> all;
  // With layers off nothing is culled early and effect layers are walked like other elements, so
  // visible elements are listed even when they draw nothing.
  _collect_paint(_root.get(), QTransform(), Qt::white, 0, Clip(), all, true, false);
  // The sort must be stable: entries of equal z keep tree order, where the later one is painted on
  // top.
  std::stable_sort(all.begin(), all.end(), [](const PaintEntry& a, const PaintEntry& b) { return a.z < b.z; });
  const QTransform device = QTransform::fromScale(_content_scale, _content_scale);
  const QRectF target(0, 0, std::max(1, qRound(_viewport.width() * _content_scale)),
                      std::max(1, qRound(_viewport.height() * _content_scale)));
  size_t cover = all.size();
  // Searched from the top down, so the highest cover wins. With five entries and a cover at index
  // 3, entries 0 to 2 can be covered; a cover at index 0 has nothing beneath it.
  for (size_t i = all.size(); i-- > 0;) {
    if (_is_cover(all[i], device, target)) {
      cover = i;
      break;
    }
  }
  if (cover == all.size() || cover == 0) return;
  // Whatever holds something painted over the cover still shows through it.
  std::unordered_set<const Node*> holders;
  // Climbs from each entry towards the root and stops at a node already noted, since its ancestors
  // were noted with it.
  for (size_t i = cover; i < all.size(); ++i)
    for (const Node* n = all[i].item; n && holders.insert(n).second;) n = n->parent();
  for (size_t i = 0; i < cover; ++i)
    if (!holders.count(all[i].item)) _covered.insert(all[i].item);
}

bool SceneTree::is_covered(const CanvasItem* item) const {
  _find_covered();
  return _covered.count(item) > 0;
}

bool SceneTree::wants_frame() const {
  // _unsettled asks for one more paint: a kept picture was last shown at the nearest whole pixel
  // while moving, and has yet to be made for its resting place.
  if (!_input_queue.empty() || !_redraw_queue.empty() || !_free_queue.empty() || _layout_dirty || _unsettled)
    return true;
  if (_scheduler.has_work() || _tooltip_pending()) return true;
  return any_processing(*this, _root.get(), false);
}

// Appends what decides how the subtree looks, parents before children. A new property that changes
// the painting has to be added here too, or paint_changed() will not notice it.
void SceneTree::_paint_signature(const Node* n, std::vector<quint64>& out) const {
  const auto* item = qobject_cast<const CanvasItem*>(n);
  if (item) {
    out.push_back(reinterpret_cast<quintptr>(item));
    // The whole subtree can be skipped: had a descendant been painted over the cover, this element
    // would be among its holders and not covered.
    if (!item->is_visible() || _covered.count(item)) {
      out.push_back(0);
      return;
    }
    // The constant 16 keeps this word apart from the 0 of a hidden element. Draw count 3 with
    // relative z and clipping gives 768 + 1 + 2 + 16 = 787. The recording itself is represented by
    // its draw count alone.
    out.push_back(static_cast<quint64>(item->draw_count()) << 8 | (item->z_as_relative() ? 1 : 0) |
                  (item->clip_children() ? 2 : 0) | (item->show_behind_parent() ? 4 : 0) |
                  (item->picture_cache() ? 8 : 0) | 16);
    const QTransform t = item->local_transform();
    for (double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
      push_real(out, v);
    push_colour(out, item->modulate());
    push_colour(out, item->self_modulate());
    out.push_back(static_cast<quint64>(static_cast<qint64>(item->z_index())));
    if (item->clip_children()) {
      push_rect(out, item->clip_rect());
      push_real(out, item->clip_corner_radius());
    }
    const LayerEffect& fx = item->layer_effect();
    if (fx.enabled()) {
      push_real(out, fx.greyscale);
      out.push_back(fx.muted_grey ? 1 : 0);
      push_real(out, fx.blur);
      push_colour(out, fx.tint);
    }
    const Backdrop& b = item->backdrop();
    if (b.enabled()) {
      push_real(out, b.blur);
      push_real(out, b.downscale);
      push_real(out, b.corner_radius);
      push_colour(out, b.tint);
      push_rect(out, b.rect.isEmpty() ? item->item_rect() : b.rect);
    }
  }
  // The number of children marks where each list ends, so the same nodes nested differently give
  // another signature.
  out.push_back(n->children().size());
  for (const Node* c : n->children()) _paint_signature(c, out);
}

// Compares with the signature of the previous call and then replaces it, so asking twice in a row
// gives false the second time unless something changed or a picture is still unsettled.
bool SceneTree::paint_changed() {
  std::vector<quint64> now;
  now.reserve(_signature.size() + 16);
  push_real(now, _viewport.width());
  push_real(now, _viewport.height());
  push_real(now, _content_scale);
  // Must run before the signature is taken, which reads _covered directly.
  _find_covered();
  _paint_signature(_root.get(), now);
  const bool changed = !_signature_taken || _unsettled || now != _signature;
  _signature = std::move(now);
  _signature_taken = true;
  return changed;
}

void SceneTree::set_viewport_size(const QSizeF& s) {
  if (s == _viewport) return;
  _viewport = s;
  queue_layout();
  emit viewport_resized();
}

void SceneTree::_node_entered(Node* n) {
  request_frame();
  // The root enters inside the constructor, before anyone could be connected, and is not
  // announced.
  if (n != _root.get()) emit node_added(n);
}

void SceneTree::_node_exiting(Node* n) {
  request_frame();
  if (n != _root.get()) emit node_removed(n);
}

void SceneTree::_queue_free(Node* n) {
  // A life handle rather than a pointer: the node may be destroyed before the phase gets to it,
  // and the same node may be queued twice.
  _free_queue.push_back(n->life());
  request_frame();
}

void SceneTree::_queue_redraw(CanvasItem* item) {
  _redraw_queue.push_back(item->life());
  request_frame();
}

void SceneTree::_free_phase() {
  // Freeing can queue more frees (exit handlers); take them in the same phase.
  for (size_t i = 0; i < _free_queue.size(); ++i) {
    // Copied, not referenced: free() can push to the queue and move its storage.
    LifeRef life = _free_queue[i];
    if (life->alive()) static_cast<Node*>(life->anchor)->free();
  }
  _free_queue.clear();
}

void SceneTree::_collect_process(Node* n, std::vector<ProcessEntry>& out) const {
  if (n->_processing && n->can_process()) {
    ProcessEntry e;
    e.priority = n->_priority;
    e.owner = n->life();
    // The function holds a bare pointer; the owner handle beside it is what lets the scheduler
    // tell whether the node still lives.
    e.fn = [n](double dt) { n->process(dt); };
    out.push_back(std::move(e));
  }
  // Children are visited even below a node that does not process, as each answers can_process()
  // for itself.
  for (Node* c : n->_children) _collect_process(c, out);
}

std::vector<Node*> SceneTree::nodes_in_group(const QString& group) const {
  std::vector<Node*> out;
  std::function<void(Node*)> walk = [&](Node* n) {
    if (n->is_in_group(group)) out.push_back(n);
    for (Node* c : n->children()) walk(c);
  };
  walk(_root.get());
  return out;
}

void SceneTree::update_drawings() {
  // Layout comes first, because drawings are made from the sizes it settles.
  update_layout();
  for (size_t i = 0; i < _redraw_queue.size(); ++i) {
    LifeRef life = _redraw_queue[i];
    if (!life->alive()) continue;
    auto* item = static_cast<CanvasItem*>(static_cast<Node*>(life->anchor));
    // The queue does not sort out duplicates, so an entry passes just while its element still has
    // a redraw pending.
    if (item->redraw_pending() && item->is_inside_tree()) item->update_drawing();
  }
  _redraw_queue.clear();
}

void SceneTree::_redraw_phase() {
  update_drawings();
  std::erase_if(_targets, [](const LifeRef& l) { return !l->alive(); });
  // A copy: a frame_done handler may add a RenderTarget, which registers itself and would change
  // the list under this loop.
  auto targets = _targets;
  for (auto& l : targets) {
    if (!l->alive()) continue;
    auto* t = static_cast<RenderTarget*>(static_cast<Node*>(l->anchor));
    if (t->is_inside_tree()) t->_render_if_due();
  }
  emit frame_finished();
}

// Appends the subtree's entries in tree paint order: children shown behind, the element itself,
// then the other children. top marks the starting node, which may be a RenderTarget. layers turns
// on both early culling and the folding of an effect subtree into one entry; layer_root names the
// element whose layer is being painted right now.
void SceneTree::_collect_paint(Node* n, const QTransform& parent_xf, const QColor& parent_mod, int parent_z,
                               const Clip& clip, std::vector<PaintEntry>& out, bool top, bool layers,
                               const CanvasItem* layer_root) const {
  if (!top && qobject_cast<RenderTarget*>(n)) return;  // paints into its own image
  auto* item = qobject_cast<CanvasItem*>(n);
  if (!item) {
    // Plain nodes pass their parent's drawing state through to their children.
    for (Node* c : n->children())
      _collect_paint(c, parent_xf, parent_mod, parent_z, clip, out, false, layers, layer_root);
    return;
  }
  if (!item->is_visible()) return;
  // Qt applies the left factor first: the element's own transform, then its parent's.
  const QTransform xf = item->local_transform() * parent_xf;
  const QColor mod = times(parent_mod, item->modulate());
  // Relative z adds up: parent 5 and own 3 give 8, while an absolute 3 stays 3. The clamp runs at
  // each level, so children add to the clamped value.
  int z = top ? item->effective_z() : (item->z_as_relative() ? parent_z + item->z_index() : item->z_index());
  z = std::clamp(z, CanvasItem::Z_MIN, CanvasItem::Z_MAX);
  // One entry stands for the whole subtree and keeps the parent's state, from which _paint_layer()
  // walks it again. Without the layer_root test that second walk would produce the same layer
  // entry without end.
  if (layers && item != layer_root && item->layer_effect().enabled()) {
    PaintEntry e{item, xf, times(mod, item->self_modulate()), z, clip};
    e.layer = true;
    e.parent_xf = parent_xf;
    e.parent_mod = parent_mod;
    e.parent_z = parent_z;
    out.push_back(std::move(e));
    return;
  }
  Clip child_clip = clip;
  if (item->clip_children()) {
    const QRectF local = item->clip_rect();
    const double radius = item->clip_corner_radius();
    // A clip stays a rectangle while it is neither rounded nor turned and the outer one is a
    // rectangle too: 0 to 100 cut by 50 to 150 leaves 50 to 100. Once it has become a path, the
    // clips nested in it are paths as well.
    if (radius <= 0 && xf.type() <= QTransform::TxScale && clip.is_rect) {
      const QRectF own = xf.mapRect(local);
      child_clip.rect = clip.on ? clip.rect.intersected(own) : own;
    } else {
      QPainterPath shape;
      if (radius > 0)
        shape.addRoundedRect(local, radius, radius);
      else
        shape.addRect(local);
      const QPainterPath own = xf.map(shape);
      QPainterPath outer;
      if (clip.on && clip.is_rect) outer.addRect(clip.rect);
      if (clip.on && !clip.is_rect) outer = clip.path;
      child_clip.path = clip.on ? outer.intersected(own) : own;
      child_clip.is_rect = false;
    }
    child_clip.on = true;
  }
  const auto& children = n->children();
  bool any_behind = false;
  for (Node* c : children) {
    auto* ci = qobject_cast<CanvasItem*>(c);
    any_behind = any_behind || (ci && ci->show_behind_parent());
  }
  // Runs twice when some child goes behind, otherwise once. Plain nodes belong to the front pass.
  auto walk_children = [&](bool behind) {
    for (Node* c : children) {
      if (any_behind) {
        auto* ci = qobject_cast<CanvasItem*>(c);
        const bool is_behind = ci && ci->show_behind_parent();
        if (ci && is_behind != behind) continue;
        if (!ci && behind) continue;
      }
      _collect_paint(c, xf, mod, z, child_clip, out, false, layers, layer_root);
    }
  };
  if (any_behind) walk_children(true);
  // Decides about the element alone. Its children are walked either way, since they may reach
  // outside its bounds. An element with a backdrop is not tested here: it shows something even
  // with an empty recording.
  bool keep = true;
  if (layers && !item->backdrop().enabled()) {
    // Left out early: nothing drawn, or drawn where the view or a rectangular clip is not.
    const Canvas& recorded = item->recorded();
    keep = !recorded.empty();
    if (keep) {
      const QRectF reach = xf.mapRect(recorded.bounds()).adjusted(-2, -2, 2, 2);
      const bool missed = (!_collect_cull.isEmpty() && !reach.intersects(_collect_cull)) ||
                          (clip.on && clip.is_rect && !reach.intersects(clip.rect));
      if (missed) {
        keep = false;
        ++_stats.items_culled;
      }
    }
  }
  // The element gets the clip it was given, not child_clip, which binds what is inside it. In the
  // same way self_modulate tints the element but not its children, who received mod.
  if (keep) out.push_back(PaintEntry{item, xf, times(mod, item->self_modulate()), z, clip});
  walk_children(false);
}

void SceneTree::render(QPainter& painter, Node* subtree, const QTransform& device) {
  update_drawings();
  // A paint of the whole tree starts the flag afresh, and _paint_picture() sets it again if a
  // picture is still moving. Painting a part must not clear what the whole still waits for.
  if (!subtree) _unsettled = false;
  Node* start = subtree ? subtree : _root.get();
  QTransform base;
  QColor mod = Qt::white;
  int z = 0;
  if (qobject_cast<RenderTarget*>(start)) {
    // Its own picture: children from its origin, untinted by what holds it.
  } else if (auto* item = qobject_cast<CanvasItem*>(start)) {
    // Taking over the parent's state paints a part where it stands in the tree, with the tint it
    // has there.
    if (CanvasItem* p = item->parent_item()) {
      base = p->global_transform();
      mod = p->global_modulate();
      z = p->effective_z();
    }
  }
  _stats = RenderStats();
  QRectF target;
  // Measured in units of the painter, not pixels: an image 800 pixels wide with ratio 2 gives 400.
  if (QPaintDevice* dev = painter.device())
    target = QRectF(0, 0, dev->width() / dev->devicePixelRatioF(), dev->height() / dev->devicePixelRatioF());
  bool invertible = false;
  const QTransform to_content = device.inverted(&invertible);
  // The view in content coordinates, or empty when it cannot be worked out, which turns early
  // culling off. It stays set during painting because _paint_layer() collects entries again.
  _collect_cull = invertible && device.isAffine() && !target.isEmpty() ? to_content.mapRect(target) : QRectF();
  std::vector<PaintEntry> entries;
  _collect_paint(start, base, mod, z, Clip(), entries, true, true);
  if (_savings && !subtree) {
    // Under an opaque element that fills the view nothing shows: leave it out.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PaintEntry& a, const PaintEntry& b) { return a.z < b.z; });
    // Stops above index 0, which has nothing beneath it. With ten entries and a cover at index 6,
    // the first six are counted as culled and removed.
    for (size_t i = entries.size(); i-- > 1;) {
      if (_is_cover(entries[i], device, target)) {
        _stats.items_culled += static_cast<int>(i);
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  if (_paint_thread)
    on_paint_thread([&] { _paint_entries(painter, entries, device, target); });
  else
    _paint_entries(painter, entries, device, target);
  _collect_cull = QRectF();
}

// Also paints the inside of a layer, where z orders the entries of that layer among themselves and
// nested layers recurse.
void SceneTree::_paint_entries(QPainter& painter, std::vector<PaintEntry>& entries, const QTransform& device,
                               const QRectF& target) {
  std::stable_sort(entries.begin(), entries.end(), [](const PaintEntry& a, const PaintEntry& b) { return a.z < b.z; });
  for (const PaintEntry& e : entries) {
    if (e.layer)
      _paint_layer(painter, e, device, target);
    else
      _paint_entry(painter, e, device, target);
  }
}

namespace {

// The area of the device a clip leaves, and the clip set on the painter.
QRectF clip_box(const QPainterPath& path, const QRectF& rect, bool is_rect, const QTransform& device) {
  return is_rect ? device.mapRect(rect) : device.map(path).boundingRect();
}

// Pictures larger than this are not worth keeping: they are drawn directly.
constexpr qint64 PICTURE_LIMIT = 16ll << 20;

// Gives the image being painted on, or null for another kind of device. An image with a pixel
// ratio is refused as well: callers use device coordinates as pixel positions, and the two agree
// only at ratio 1.
QImage* readable_target(QPainter& painter) {
  QPaintDevice* dev = painter.device();
  if (!dev || dev->devType() != QInternal::Image) return nullptr;
  auto* img = static_cast<QImage*>(dev);
  if (img->devicePixelRatio() != 1.0) return nullptr;
  return img;
}

}  // namespace

void SceneTree::_paint_entry(QPainter& painter, const PaintEntry& e, const QTransform& device, const QRectF& target) {
  const Canvas& recorded = e.item->recorded();
  const bool backdrop = e.item->backdrop().enabled();
  if (recorded.empty() && !backdrop) return;
  if (e.modulate.alpha() == 0) return;
  // Culling: the recording's bounds on the device against the target and the clip.
  QRectF cull = target;
  if (e.clip.on) {
    const QRectF box = clip_box(e.clip.path, e.clip.rect, e.clip.is_rect, device);
    // An empty target means its size is unknown; then the clip's box alone limits the drawing.
    cull = cull.isEmpty() ? box : cull.intersected(box);
  }
  const QTransform to_device = e.xf * device;
  QRectF local = recorded.bounds();
  if (backdrop) {
    const QRectF glass = e.item->backdrop().rect.isEmpty() ? e.item->item_rect() : e.item->backdrop().rect;
    local = local.isNull() ? glass : local.united(glass);
  }
  const QRectF reach = to_device.mapRect(local).adjusted(-2, -2, 2, 2);
  // With neither a target nor a clip there is nothing to test against, and the entry is drawn.
  const bool culling = !target.isEmpty() || e.clip.on;
  bool visible = !culling || reach.intersects(cull);
  if (visible && e.clip.on && !e.clip.is_rect) {
    // A turned or rounded clip: its bounding box is not enough, ask the shape itself.
    QPainterPath quad;
    // Mapped by e.xf and not to_device, because the clip path is in content coordinates.
    quad.addPolygon(e.xf.map(QPolygonF(local.adjusted(-2, -2, 2, 2))));
    visible = e.clip.path.intersects(quad);
  }
  if (!visible) {
    ++_stats.items_culled;
    return;
  }
  ++_stats.items_drawn;
  painter.save();
  PaintContext ctx;
  // A clip that holds the whole drawing changes nothing and costs at every span.
  bool clip_needed = e.clip.on;
  if (clip_needed && e.clip.is_rect && device.type() <= QTransform::TxScale) {
    const QRectF r = device.mapRect(e.clip.rect);
    // QRect takes inclusive corners: a clip from 10.4 to 50.6 covers pixels 10 to 50. The clip is
    // dropped when the drawing with its margin lies inside those pixels.
    const QRect pixels(QPoint(qRound(r.left()), qRound(r.top())),
                       QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
    clip_needed = !pixels.contains(reach.toAlignedRect());
  } else if (clip_needed && !e.clip.is_rect) {
    clip_needed = !e.clip.path.contains(e.xf.mapRect(local.adjusted(-2, -2, 2, 2)));
  }
  if (clip_needed) {
    // Clips are kept in content coordinates, so the painter needs the device transform alone,
    // without the element's own.
    painter.setTransform(device);
    if (e.clip.is_rect) {
      painter.setClipRect(e.clip.rect);
      if (device.type() <= QTransform::TxScale) ctx.rect_clip = device.mapRect(e.clip.rect);
    } else {
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setClipPath(e.clip.path);
    }
  }
  ctx.painter = &painter;
  ctx.base = to_device;
  ctx.modulate = e.modulate;
  ctx.plain = e.modulate == QColor(Qt::white);
  ctx.cull = culling ? cull : QRectF();
  ctx.stats = &_stats;
  // The backdrop is made from what is already on the target, so it has to come before the
  // element's drawing.
  if (backdrop) _paint_backdrop(painter, e, to_device, target);
  if (e.item->picture_cache() && !recorded.empty())
    _paint_picture(painter, e, ctx);
  else
    recorded.replay(ctx);
  painter.restore();
}

// Draws the element from a kept image and makes that image again when the recording, scale, turn
// or tint changes or a move comes to rest. Where pixels cannot be matched, as on another kind of
// device or under a perspective transform, the recording is replayed directly.
void SceneTree::_paint_picture(QPainter& painter, const PaintEntry& e, PaintContext& ctx) {
  CanvasItem::Picture& pic = e.item->_picture_slot();
  const QTransform& d = ctx.base;
  QImage* device = readable_target(painter);
  if (!_savings || !d.isAffine() || !device) {
    e.item->recorded().replay(ctx);
    return;
  }
  // Splits the position into a whole pixel and a phase from 0 up to 1: 12.25 gives 12 and 0.25,
  // and -0.25 gives -1 and 0.75. The phase matters because it changes the antialiased edges.
  double ix = std::floor(d.dx()), iy = std::floor(d.dy());
  const QPointF phase(d.dx() - ix, d.dy() - iy);
  const QTransform linear(d.m11(), d.m12(), d.m21(), d.m22(), 0, 0);
  const QPoint whole(static_cast<int>(ix), static_cast<int>(iy));
  const int drawn = e.item->draw_count();
  // Asked for anew at every paint (a hopping piece, a zoom): keeping it would
  // only add a copy, so it is painted directly until it rests.
  const bool asked_anew = pic.seen != drawn || pic.seen_linear != linear || pic.seen_modulate != ctx.modulate ||
                          (pic.clipped && pic.seen_at != QPointF(d.dx(), d.dy()));
  // One changed paint still makes a picture. A second in a row brings busy to 2, drops the image
  // and replays; the first unchanged paint sets busy to 0 and builds it again.
  pic.busy = asked_anew ? pic.busy + 1 : 0;
  pic.seen = drawn;
  pic.seen_linear = linear;
  pic.seen_modulate = ctx.modulate;
  pic.seen_at = QPointF(d.dx(), d.dy());
  if (pic.busy >= 2) {
    pic.image = QImage();
    e.item->recorded().replay(ctx);
    return;
  }
  // A picture cut to the target cannot follow a move: it shows what was outside.
  const bool fits = !pic.clipped || (pic.whole == whole && pic.phase == phase);
  const bool same =
      !pic.image.isNull() && pic.drawn == drawn && pic.linear == linear && pic.modulate == ctx.modulate && fits;
  const bool moving = phase != pic.last_phase;
  pic.last_phase = phase;
  // Say the picture was made at phase 0 and the element is now at 0.3: it is shown shifted and
  // another paint is asked for. If the phase is 0.3 again then, moving is false and the picture is
  // made anew for 0.3.
  if (moving) _unsettled = true;
  if (!same || (phase != pic.phase && !moving)) {
    // Painted again: first time, drawn again, scaled, turned or tinted, or come to rest.
    const QTransform at = linear * QTransform::fromTranslate(phase.x(), phase.y());
    const QRect full = at.mapRect(e.item->recorded().bounds()).toAlignedRect().adjusted(-2, -2, 2, 2);
    // Only what the target shows, its edges where the target's are: the raster
    // engine treats a device's edge pixels apart, and the picture must match.
    const QRect area = full.intersected(device->rect().translated(-whole));
    // At four bytes a pixel, 2048 by 2048 is exactly the limit and is still kept. The cast keeps
    // the product from overflowing an int.
    if (static_cast<qint64>(area.width()) * area.height() * 4 > PICTURE_LIMIT || area.isEmpty()) {
      pic.image = QImage();
      e.item->recorded().replay(ctx);
      return;
    }
    pic.clipped = area != full;
    pic.whole = whole;
    if (pic.image.size() != area.size()) {
      pic.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
      ++_stats.images_made;
    }
    pic.image.fill(Qt::transparent);
    {
      // The block ends the painter before the pixels are read below.
      QPainter q(&pic.image);
      PaintContext inner;
      inner.painter = &q;
      // Moves the area's corner to the image's origin; the offset stored after painting moves it
      // back when the image is drawn.
      inner.base = at * QTransform::fromTranslate(-area.x(), -area.y());
      inner.modulate = ctx.modulate;
      inner.plain = ctx.plain;
      inner.stats = ctx.stats;
      e.item->recorded().replay(inner);
    }
    pic.image.setOffset(area.topLeft());
    // Worked out once for each picture made, stopping at the first pixel that is not fully opaque.
    pic.opaque = true;
    for (int y = 0; y < pic.image.height() && pic.opaque; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(pic.image.constScanLine(y));
      for (int x = 0; x < pic.image.width(); ++x)
        if (qAlpha(row[x]) != 255) {
          pic.opaque = false;
          break;
        }
    }
    pic.linear = linear;
    pic.modulate = ctx.modulate;
    pic.drawn = drawn;
    pic.phase = phase;
  }
  // Moving: the picture at the nearest whole pixel of where it would be painted.
  const QPointF shift = phase - pic.phase;
  painter.setOpacity(1.0);
  // Over opaque pixels blending gives the picture itself: a copy is the same and cheaper.
  painter.setCompositionMode(pic.opaque ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
  painter.resetTransform();
  painter.drawImage(QPoint(static_cast<int>(ix) + pic.image.offset().x() + qRound(shift.x()),
                           static_cast<int>(iy) + pic.image.offset().y() + qRound(shift.y())),
                    pic.image);
  if (ctx.stats) ctx.stats->commands_drawn += e.item->recorded().op_count();
}

// Fills the glass shape with a blurred copy of what lies beneath it, then with the tint. On a
// device whose pixels cannot be read, the tint is all that is drawn.
void SceneTree::_paint_backdrop(QPainter& painter, const PaintEntry& e, const QTransform& to_device,
                                const QRectF& target) {
  const Backdrop& b = e.item->backdrop();
  const QRectF glass = b.rect.isEmpty() ? e.item->item_rect() : b.rect;
  if (glass.isEmpty()) return;
  QPainterPath shape;
  shape.addRoundedRect(glass, b.corner_radius, b.corner_radius);
  const QPainterPath on_device = to_device.map(shape);
  // The shape is already mapped to the device, so the painter's own transform has to be the
  // identity.
  painter.setTransform(QTransform());
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setOpacity(e.modulate.alphaF());
  QImage* below = readable_target(painter);
  QRect area = on_device.boundingRect().toAlignedRect();
  if (!target.isEmpty()) area &= target.toAlignedRect();
  if (below) area &= below->rect();
  if (below && !area.isEmpty()) {
    // Read at a fraction of the pixels: the blur hides the loss and costs less.
    const double down = std::max(1.0, b.downscale);
    // An area of 300 by 200 with a downscale of 4 is blurred at 75 by 50. The lower bound of one
    // pixel keeps thin areas from vanishing.
    const QSize small_size(std::max(1, qRound(area.width() / down)), std::max(1, qRound(area.height() / down)));
    QImage small = below->copy(area).scaled(small_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small = small.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The determinant is the change in area, so its root is the mean scale: 4 gives 2. A blur of 8
    // at scale 2 and downscale 4 is then applied as 4.
    const double scale = std::sqrt(std::abs(to_device.determinant()));
    apply_blur(small, b.blur * scale / down);
    _stats.images_made += 2;
    QBrush brush(small);
    // Stretches the small image back over the area, using its real size so that rounding leaves no
    // gap at the edge.
    brush.setTransform(QTransform::fromScale(static_cast<double>(area.width()) / small.width(),
                                             static_cast<double>(area.height()) / small.height()) *
                       QTransform::fromTranslate(area.x(), area.y()));
    painter.fillPath(on_device, brush);
  }
  if (b.tint.alpha() > 0) painter.fillPath(on_device, b.tint);
}

// A hash of everything a layer's picture is painted from; 0 when the layer
// holds another layer, whose inside it cannot see.
size_t SceneTree::_layer_key(const std::vector<PaintEntry>& inner, const QTransform& device, const QRect& area,
                             const LayerEffect& fx) {
  size_t h = qHashMulti(0x5eed, area.x(), area.y(), area.width(), area.height(), fx.greyscale, fx.blur, fx.tint.rgba());
  auto add_transform = [&h](const QTransform& t) {
    h = qHashMulti(h, t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33());
  };
  add_transform(device);
  for (const PaintEntry& sub : inner) {
    if (sub.layer) return 0;
    h = qHashMulti(h, quintptr(sub.item), sub.item->draw_count(), sub.modulate.rgba(), sub.z, sub.clip.on,
                   sub.clip.is_rect, sub.clip.rect.x(), sub.clip.rect.y(), sub.clip.rect.width(),
                   sub.clip.rect.height());
    add_transform(sub.xf);
  }
  // 0 is reserved for a layer that cannot be kept, so a hash that happens to be 0 is moved to 1.
  return h == 0 ? 1 : h;
}

// Paints an element and its subtree into the element's own buffer, runs the effects over it as one
// picture and lays the result on the target.
void SceneTree::_paint_layer(QPainter& painter, const PaintEntry& e, const QTransform& device, const QRectF& target) {
  std::vector<PaintEntry> inner;
  // Collected without the outer clip, which is set on the painter when the finished picture is
  // drawn. Passing the element as layer_root makes it an ordinary entry here.
  _collect_paint(e.item, e.parent_xf, e.parent_mod, e.parent_z, Clip(), inner, false, true, e.item);
  const LayerEffect& fx = e.item->layer_effect();
  const double scale = std::sqrt(std::abs(device.determinant()));
  // In device pixels: a blur of 10 at scale 2 reaches 30.
  const double spread = fx.blur * scale * 1.5;
  // The picture covers what the subtree draws, and the blur's spread, on the target.
  QRectF reach;
  for (const PaintEntry& sub : inner) {
    if (sub.item->recorded().empty()) continue;
    const QRectF r = (sub.xf * device).mapRect(sub.item->recorded().bounds());
    reach = reach.isNull() ? r : reach.united(r);
  }
  reach.adjust(-spread - 2, -spread - 2, spread + 2, spread + 2);
  // The target is widened by the spread, because content just outside the view still bleeds into
  // it when blurred.
  QRectF visible = target.isEmpty() ? reach : reach.intersected(target.adjusted(-spread, -spread, spread, spread));
  if (e.clip.on) visible &= clip_box(e.clip.path, e.clip.rect, e.clip.is_rect, device);
  const QRect area = visible.toAlignedRect();
  if (area.isEmpty()) {
    ++_stats.items_culled;
    return;
  }
  QImage& img = e.item->_layer_buffer();
  // The muted grey keeps its picture while nothing inside draws again, moves
  // or is tinted anew (a grid of locked cards would filter every frame).
  const size_t key = fx.muted_grey ? _layer_key(inner, device, area, fx) : 0;
  const bool kept = key != 0 && key == e.item->_layer_key() && img.size() == area.size();
  // Stored even when it is 0, so that a picture made without a key is not taken for an earlier
  // one.
  e.item->_layer_key() = key;
  if (!kept) {
    if (img.size() != area.size()) {
      img = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
      ++_stats.images_made;
    }
    img.fill(Qt::transparent);
    {
      // The painter has to end with this block, before the filters work on the pixels. The shift
      // puts the area's corner at the buffer's origin: device pixel 40, 30 becomes 0, 0 if the
      // area starts there.
      QPainter q(&img);
      _paint_entries(q, inner, device * QTransform::fromTranslate(-area.x(), -area.y()),
                     QRectF(QPointF(0, 0), area.size()));
    }
    if (fx.muted_grey) apply_muted_grey(img);
    apply_greyscale(img, fx.greyscale);
    apply_blur(img, fx.blur * scale);
    apply_tint(img, fx.tint);
  }
  painter.save();
  if (e.clip.on) {
    painter.setTransform(device);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (e.clip.is_rect)
      painter.setClipRect(e.clip.rect);
    else
      painter.setClipPath(e.clip.path);
  }
  // The clip keeps its place when the transform is reset; the picture itself is already in device
  // pixels.
  painter.resetTransform();
  painter.drawImage(area.topLeft(), img);
  painter.restore();
}

// Paints the whole tree, or one subtree, into a new image of the viewport's size. A viewport of
// 360 by 640 at content scale 1 and ratio 2 gives 720 by 1280 pixels.
QImage SceneTree::render_image(Node* subtree, const QColor& clear, double pixel_ratio) {
  // Written as a negation so that NaN also falls back to 1.
  if (!(pixel_ratio > 0)) pixel_ratio = 1.0;
  const double scale = _content_scale * pixel_ratio;
  const QSize px(std::max(1, qRound(_viewport.width() * scale)), std::max(1, qRound(_viewport.height() * scale)));
  QImage img(px, QImage::Format_ARGB32_Premultiplied);
  img.fill(clear);
  {
    QPainter p(&img);
    render(p, subtree, QTransform::fromScale(scale, scale));
  }
  // Left until the painting is done: with a ratio set, readable_target() would refuse the image,
  // and backdrops and kept pictures would not be used.
  img.setDevicePixelRatio(pixel_ratio);
  return img;
}

}  // namespace zbk::rt

#include "runtime/scene_tree.h"

#include <algorithm>

#include "runtime/color.h"
#include "runtime/render_target.h"

namespace zbk::rt {

namespace {
class RootNode final : public CanvasItem {
 public:
  QString kind() const override { return QStringLiteral("Window"); }
  QRectF item_rect() const override { return tree() ? tree()->viewport_rect() : QRectF(); }
};
}  // namespace

SceneTree::SceneTree() : _root(std::make_unique<RootNode>()) {
  _root->set_name(QStringLiteral("root"));
  _root->set_process_mode(Node::ProcessMode::PAUSABLE);
  _scheduler.collect_process = [this](std::vector<ProcessEntry>& out) { _collect_process(_root.get(), out); };
  _scheduler.free_phase = [this]() { _free_phase(); };
  _scheduler.redraw_phase = [this]() { _redraw_phase(); };
  _scheduler.input_phase = [this]() { _input_phase(); };
  _scheduler.add_processor(
      0, [this](double dt) { _tooltip_tick(dt); }, nullptr);
  _root->_propagate_enter(this);
  _root->_propagate_ready();
}

SceneTree::~SceneTree() {
  _scheduler.collect_process = nullptr;
  _scheduler.free_phase = nullptr;
  _scheduler.redraw_phase = nullptr;
  _scheduler.input_phase = nullptr;
  // Elements go first: their coroutines and tweens refer to the scheduler.
  Node* root = _root.release();
  root->_propagate_exit();
  root->_release_subtree();
  delete root;
}

void SceneTree::step(double real_dt) {
  _scheduler.step(real_dt);
}

void SceneTree::set_viewport_size(const QSizeF& s) {
  if (s == _viewport) return;
  _viewport = s;
  queue_layout();
  emit viewport_resized();
}

void SceneTree::_node_entered(Node* n) {
  if (n != _root.get()) emit node_added(n);
}

void SceneTree::_node_exiting(Node* n) {
  if (n != _root.get()) emit node_removed(n);
}

void SceneTree::_queue_free(Node* n) {
  _free_queue.push_back(n->life());
}

void SceneTree::_queue_redraw(CanvasItem* item) {
  _redraw_queue.push_back(item->life());
}

void SceneTree::_free_phase() {
  // Freeing can queue more frees (exit handlers); take them in the same phase.
  for (size_t i = 0; i < _free_queue.size(); ++i) {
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
    e.fn = [n](double dt) { n->process(dt); };
    out.push_back(std::move(e));
  }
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
  update_layout();
  for (size_t i = 0; i < _redraw_queue.size(); ++i) {
    LifeRef life = _redraw_queue[i];
    if (!life->alive()) continue;
    auto* item = static_cast<CanvasItem*>(static_cast<Node*>(life->anchor));
    if (item->redraw_pending() && item->is_inside_tree()) item->update_drawing();
  }
  _redraw_queue.clear();
}

void SceneTree::_redraw_phase() {
  update_drawings();
  std::erase_if(_targets, [](const LifeRef& l) { return !l->alive(); });
  auto targets = _targets;
  for (auto& l : targets) {
    if (!l->alive()) continue;
    auto* t = static_cast<RenderTarget*>(static_cast<Node*>(l->anchor));
    if (t->is_inside_tree()) t->_render_if_due();
  }
  emit frame_finished();
}

void SceneTree::_collect_paint(Node* n, const QTransform& parent_xf, const QColor& parent_mod, int parent_z,
                               const Clip& clip, std::vector<PaintEntry>& out, bool top) const {
  if (!top && qobject_cast<RenderTarget*>(n)) return;  // paints into its own image
  auto* item = qobject_cast<CanvasItem*>(n);
  if (!item) {
    // Plain nodes pass their parent's drawing state through to their children.
    for (Node* c : n->children()) _collect_paint(c, parent_xf, parent_mod, parent_z, clip, out, false);
    return;
  }
  if (!item->is_visible()) return;
  const QTransform xf = item->local_transform() * parent_xf;
  const QColor mod = multiplied(parent_mod, item->modulate());
  int z = top ? item->effective_z() : (item->z_as_relative() ? parent_z + item->z_index() : item->z_index());
  z = std::clamp(z, CanvasItem::Z_MIN, CanvasItem::Z_MAX);
  Clip child_clip = clip;
  if (item->clip_children()) {
    const QRectF local = item->clip_rect();
    if (xf.type() <= QTransform::TxScale && clip.is_rect) {
      const QRectF own = xf.mapRect(local);
      child_clip.rect = clip.on ? clip.rect.intersected(own) : own;
    } else {
      QPainterPath own;
      own.addPolygon(xf.map(QPolygonF(local)));
      own.closeSubpath();
      QPainterPath outer;
      if (clip.on && clip.is_rect) outer.addRect(clip.rect);
      if (clip.on && !clip.is_rect) outer = clip.path;
      child_clip.path = clip.on ? outer.intersected(own) : own;
      child_clip.is_rect = false;
    }
    child_clip.on = true;
  }
  auto walk_children = [&](bool behind) {
    for (Node* c : n->children()) {
      auto* ci = qobject_cast<CanvasItem*>(c);
      const bool is_behind = ci && ci->show_behind_parent();
      if (ci && is_behind != behind) continue;
      if (!ci && behind) continue;
      _collect_paint(c, xf, mod, z, child_clip, out, false);
    }
  };
  walk_children(true);
  out.push_back(PaintEntry{item, xf, multiplied(mod, item->self_modulate()), z, clip});
  walk_children(false);
}

void SceneTree::render(QPainter& painter, Node* subtree, const QTransform& device) {
  update_drawings();
  Node* start = subtree ? subtree : _root.get();
  QTransform base;
  QColor mod = Qt::white;
  int z = 0;
  if (qobject_cast<RenderTarget*>(start)) {
    // Its own picture: children from its origin, untinted by what holds it.
  } else if (auto* item = qobject_cast<CanvasItem*>(start)) {
    if (CanvasItem* p = item->parent_item()) {
      base = p->global_transform();
      mod = p->global_modulate();
      z = p->effective_z();
    }
  }
  std::vector<PaintEntry> entries;
  _collect_paint(start, base, mod, z, Clip(), entries, true);
  std::stable_sort(entries.begin(), entries.end(), [](const PaintEntry& a, const PaintEntry& b) { return a.z < b.z; });
  _stats = RenderStats();
  QRectF target;
  if (QPaintDevice* dev = painter.device())
    target = QRectF(0, 0, dev->width() / dev->devicePixelRatioF(), dev->height() / dev->devicePixelRatioF());
  for (const PaintEntry& e : entries) _paint_entry(painter, e, device, target);
}

void SceneTree::_paint_entry(QPainter& painter, const PaintEntry& e, const QTransform& device, const QRectF& target) {
  const Canvas& recorded = e.item->recorded();
  if (recorded.empty()) return;
  if (e.modulate.alpha() == 0) return;
  // Culling: the recording's bounds on the device against the target and the clip.
  QRectF cull = target;
  if (e.clip.on) {
    const QRectF clip_box = e.clip.is_rect ? device.mapRect(e.clip.rect) : device.map(e.clip.path).boundingRect();
    cull = cull.isEmpty() ? clip_box : cull.intersected(clip_box);
  }
  const QTransform to_device = e.xf * device;
  const QRectF reach = to_device.mapRect(recorded.bounds()).adjusted(-2, -2, 2, 2);
  const bool culling = !target.isEmpty() || e.clip.on;
  bool visible = !culling || reach.intersects(cull);
  if (visible && e.clip.on && !e.clip.is_rect) {
    // A turned clip: its bounding box is not enough, ask the shape itself.
    QPainterPath quad;
    quad.addPolygon(e.xf.map(QPolygonF(recorded.bounds().adjusted(-2, -2, 2, 2))));
    visible = e.clip.path.intersects(quad);
  }
  if (!visible) {
    ++_stats.items_culled;
    return;
  }
  ++_stats.items_drawn;
  painter.save();
  PaintContext ctx;
  if (e.clip.on) {
    painter.setTransform(device);
    if (e.clip.is_rect) {
      painter.setClipRect(e.clip.rect);
      if (device.type() <= QTransform::TxScale) ctx.rect_clip = device.mapRect(e.clip.rect);
    } else {
      painter.setClipPath(e.clip.path);
    }
  }
  ctx.painter = &painter;
  ctx.base = to_device;
  ctx.modulate = e.modulate;
  ctx.plain = e.modulate == QColor(Qt::white);
  ctx.cull = culling ? cull : QRectF();
  ctx.stats = &_stats;
  recorded.replay(ctx);
  painter.restore();
}

QImage SceneTree::render_image(Node* subtree, const QColor& clear, double pixel_ratio) {
  if (!(pixel_ratio > 0)) pixel_ratio = 1.0;
  const double scale = _content_scale * pixel_ratio;
  const QSize px(std::max(1, qRound(_viewport.width() * scale)), std::max(1, qRound(_viewport.height() * scale)));
  QImage img(px, QImage::Format_ARGB32_Premultiplied);
  img.fill(clear);
  {
    QPainter p(&img);
    render(p, subtree, QTransform::fromScale(scale, scale));
  }
  img.setDevicePixelRatio(pixel_ratio);
  return img;
}

}  // namespace zbk::rt

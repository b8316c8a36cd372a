#pragma once
// The root of the element tree: it owns the frame scheduler, the viewport and
// content scale, painting in depth order, input dispatch and readback of the last
// frame.
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QSizeF>
#include <memory>
#include <vector>

#include "runtime/canvas_item.h"
#include "runtime/input_event.h"
#include "runtime/node.h"
#include "runtime/scheduler.h"

namespace zbk::ui {

class SceneTree : public QObject {
  Q_OBJECT

 public:
  SceneTree();
  ~SceneTree() override;

  rt::Scheduler& scheduler() { return _scheduler; }
  rt::FrameClock& clock() { return _scheduler.clock(); }
  Node* root() const { return _root.get(); }

  // One frame: input, timers and tweens, processing, deferred calls, frees, layout
  // and redraw.
  void step(double real_dt);

  bool paused() const { return _scheduler.paused(); }
  void set_paused(bool p) { _scheduler.set_paused(p); }

  // Viewport size in content units, and window pixels per content unit.
  QSizeF viewport_size() const { return _viewport; }
  void set_viewport_size(const QSizeF& s);
  double content_scale() const { return _content_scale; }
  void set_content_scale(double s) { _content_scale = s > 0 ? s : 1.0; }
  QRectF viewport_rect() const { return QRectF(QPointF(0, 0), _viewport); }

  // Nodes of a group, in tree order.
  std::vector<Node*> nodes_in_group(const QString& group) const;

  // Runs pending draws and layout now (the frame does this before painting).
  void update_drawings();
  // Paints `subtree` (the whole tree by default) with `device` as content-to-device map.
  void render(QPainter& painter, Node* subtree = nullptr, const QTransform& device = QTransform());
  // Paints into a new image of the viewport's size in pixels (content scale applied).
  QImage render_image(Node* subtree = nullptr, const QColor& clear = Qt::transparent);
  // The picture of the last frame that a host painted (empty before the first).
  const QImage& last_frame() const { return _last_frame; }
  void set_last_frame(const QImage& img) { _last_frame = img; }

  // Marks controls' layout as stale; the frame (or update_layout) redoes it.
  void queue_layout() { _layout_dirty = true; }
  void update_layout();

  // Internal.
  void _node_entered(Node* n);
  void _node_exiting(Node* n);
  void _queue_free(Node* n);
  void _queue_redraw(CanvasItem* item);
  void _register_target(Node* target) { _targets.push_back(target->life()); }

 signals:
  void node_added(zbk::ui::Node* node);
  void node_removed(zbk::ui::Node* node);
  void viewport_resized();
  void frame_finished();

 private:
  struct PaintEntry {
    CanvasItem* item;
    QTransform xf;
    QColor modulate;
    int z;
    QPainterPath clip;
    bool clipped;
  };
  void _collect_paint(Node* n, const QTransform& xf, const QColor& mod, int z, const QPainterPath& clip, bool clipped,
                      std::vector<PaintEntry>& out, bool top) const;
  void _collect_process(Node* n, std::vector<rt::ProcessEntry>& out) const;
  void _free_phase();
  void _redraw_phase();

  rt::Scheduler _scheduler;
  std::unique_ptr<Node> _root;
  QSizeF _viewport = QSizeF(720, 1280);
  double _content_scale = 1.0;
  std::vector<rt::LifeRef> _free_queue;
  std::vector<rt::LifeRef> _redraw_queue;
  std::vector<rt::LifeRef> _targets;
  QImage _last_frame;
  bool _layout_dirty = true;
};

}  // namespace zbk::ui

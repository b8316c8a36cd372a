#pragma once
// The root of the element tree: it owns the frame scheduler, the viewport and
// content scale, painting in depth order, input dispatch and readback of the last
// frame.
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QSizeF>
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include "runtime/canvas_item.h"
#include "runtime/forward.h"
#include "runtime/input_event.h"
#include "runtime/node.h"
#include "runtime/render_stats.h"
#include "runtime/scheduler.h"

namespace zbk::rt {

class SceneTree : public QObject {
  Q_OBJECT

 public:
  SceneTree();
  ~SceneTree() override;

  Scheduler& scheduler() { return _scheduler; }
  FrameClock& clock() { return _scheduler.clock(); }
  Node* root() const { return _root.get(); }

  // One frame: input, timers and tweens, processing, deferred calls, frees, layout
  // and redraw.
  void step(double real_dt);

  // For a loop that sleeps while nothing moves. The next frame has work when input
  // waits, layout or a drawing is stale, an element processes, a tween runs, a
  // deferred call or a resumed wait is due, or a moving picture must come to rest;
  // timers say when they fall due (real seconds, negative: none).
  bool wants_frame() const;
  double next_timer_in() const { return _scheduler.next_timer_in(); }
  // Something changed outside a frame: frame_requested tells a sleeping loop,
  // once until the next step.
  void request_frame();
  // Whether a paint now could differ from the last one this was asked about:
  // every drawn element's recording, place, tint, depth, clip and effects are
  // compared with what they were then.
  bool paint_changed();
  // Off: every element is painted as it always was (no cover leaves anything
  // out), to show that the savings change no pixel.
  void set_paint_savings(bool on) { _savings = on; }
  bool paint_savings() const { return _savings; }
  // Off: the paint runs on the calling thread and Qt's raster engine fans large
  // fills out to its thread pool (for measuring what painting on one thread saves).
  void set_paint_thread(bool on) { _paint_thread = on; }
  bool paint_thread() const { return _paint_thread; }
  // Whether an opaque element that fills the view hides this one and all it holds.
  bool is_covered(const CanvasItem* item) const;

  // Paused by the game, or while the app is in the background.
  bool paused() const { return _scheduler.paused(); }
  void set_paused(bool p) {
    _game_paused = p;
    _scheduler.set_paused(_game_paused || _suspended);
  }
  // The app went to the background: the tree pauses until it returns, and a
  // pause the game set stays as it was.
  bool suspended() const { return _suspended; }
  void set_suspended(bool s) {
    _suspended = s;
    _scheduler.set_paused(_game_paused || _suspended);
  }

  // Viewport size in content units, and window pixels per content unit.
  QSizeF viewport_size() const { return _viewport; }
  void set_viewport_size(const QSizeF& s);
  double content_scale() const { return _content_scale; }
  void set_content_scale(double s) {
    _content_scale = s > 0 ? s : 1.0;
    request_frame();
  }
  QRectF viewport_rect() const { return QRectF(QPointF(0, 0), _viewport); }

  // Nodes of a group, in tree order.
  std::vector<Node*> nodes_in_group(const QString& group) const;

  // Runs pending draws and layout now (the frame does this before painting).
  void update_drawings();
  // Paints `subtree` (the whole tree by default) with `device` as content-to-device map.
  void render(QPainter& painter, Node* subtree = nullptr, const QTransform& device = QTransform());
  // Paints into a new image of the viewport's size in pixels (content scale applied,
  // times `pixel_ratio` for high-density screens; the image carries that ratio).
  QImage render_image(Node* subtree = nullptr, const QColor& clear = Qt::transparent, double pixel_ratio = 1.0);
  // What the last render drew and left out.
  const RenderStats& render_stats() const { return _stats; }
  // The picture of the last frame that a host painted (empty before the first).
  const QImage& last_frame() const { return _last_frame; }
  void set_last_frame(const QImage& img) { _last_frame = img; }

  // Input: pushed events are dispatched in the next frame's input phase;
  // dispatch_input runs one at once. Positions are content units.
  // The window's own events (POINTER_LEFT, FOCUS_LOST) go the same way, in order.
  void push_input(const InputEvent& event) {
    _input_queue.push_back(event);
    request_frame();
  }
  void dispatch_input(InputEvent event);
  // Touch is turned into mouse here and nowhere else.
  bool emulate_mouse_from_touch() const { return _touch_to_mouse; }
  void set_emulate_mouse_from_touch(bool on) { _touch_to_mouse = on; }

  Control* focus_owner() const;
  void set_focus_owner(Control* c);
  Control* hovered_control() const;
  // The control holding the pointer since a press (motion and release go there).
  Control* pointer_owner() const;
  // The topmost control under a point that takes pointer input, or null.
  Control* control_at(QPointF content_pos) const;
  // Controls that can take focus by keyboard, in tree order.
  std::vector<Control*> focusable_controls() const;
  void focus_next(bool backwards);
  // Seconds a pointer rests on a control before its tooltip shows.
  static constexpr double TOOLTIP_DELAY = 0.5;
  Control* tooltip() const;

  // Marks controls' layout as stale; the frame (or update_layout) redoes it.
  void queue_layout() {
    _layout_dirty = true;
    request_frame();
  }
  void update_layout();

  // Internal.
  void _node_entered(Node* n);
  void _node_exiting(Node* n);
  void _queue_free(Node* n);
  void _queue_redraw(CanvasItem* item);
  void _register_target(Node* target) {
    if (std::find(_targets.begin(), _targets.end(), target->life()) == _targets.end())
      _targets.push_back(target->life());
  }
  void _control_leaving(Control* c);

 signals:
  void node_added(zbk::rt::Node* node);
  void node_removed(zbk::rt::Node* node);
  void viewport_resized();
  void frame_finished();
  void frame_requested();

 private:
  // The area a subtree is clipped to, in content units: a rectangle while every
  // clipping parent is unrotated (fast to apply), else a path.
  struct Clip {
    bool on = false;
    bool is_rect = true;
    QRectF rect;
    QPainterPath path;
    bool contains(QPointF p) const { return !on || (is_rect ? rect.contains(p) : path.contains(p)); }
  };
  struct PaintEntry {
    CanvasItem* item;
    QTransform xf;
    QColor modulate;
    int z;
    Clip clip;
    // A layer: the item and its subtree painted into a picture first; the state
    // its parent handed down, to collect that subtree again.
    bool layer = false;
    QTransform parent_xf = QTransform();
    QColor parent_mod = Qt::white;
    int parent_z = 0;
  };
  static size_t _layer_key(const std::vector<PaintEntry>& inner, const QTransform& device, const QRect& area,
                           const LayerEffect& fx);
  // With `layers` (painting), an element with a layer effect (other than
  // `layer_root`) stands for its whole subtree, and elements that draw nothing or
  // whose drawing misses the view or a rectangular clip are left out; picking
  // passes false and gets every element.
  void _collect_paint(Node* n, const QTransform& xf, const QColor& mod, int z, const Clip& clip,
                      std::vector<PaintEntry>& out, bool top, bool layers = false,
                      const CanvasItem* layer_root = nullptr) const;
  void _paint_entries(QPainter& painter, std::vector<PaintEntry>& entries, const QTransform& device,
                      const QRectF& target);
  void _paint_layer(QPainter& painter, const PaintEntry& e, const QTransform& device, const QRectF& target);
  void _paint_backdrop(QPainter& painter, const PaintEntry& e, const QTransform& to_device, const QRectF& target);
  void _paint_picture(QPainter& painter, const PaintEntry& e, PaintContext& ctx);
  void _paint_entry(QPainter& painter, const PaintEntry& e, const QTransform& device, const QRectF& target);
  void _collect_process(Node* n, std::vector<ProcessEntry>& out) const;
  void _free_phase();
  void _redraw_phase();
  void _input_phase();
  void _layout_node(Node* n, const QRectF& parent_rect);
  void _deliver(Control* target, InputEvent& ev, bool bubble);
  void _update_hover(Control* c);
  void _track_held(const InputEvent& ev);
  void _release_held();
  void _tooltip_tick(double dt);
  bool _tooltip_pending() const;
  void _paint_signature(const Node* n, std::vector<quint64>& out) const;
  bool _is_cover(const PaintEntry& e, const QTransform& device, const QRectF& target) const;
  void _find_covered() const;
  void _hide_tooltip();

  Scheduler _scheduler;
  std::unique_ptr<Node> _root;
  QSizeF _viewport = QSizeF(720, 1280);
  double _content_scale = 1.0;
  std::vector<LifeRef> _free_queue;
  std::vector<LifeRef> _redraw_queue;
  std::vector<LifeRef> _targets;
  QImage _last_frame;
  mutable RenderStats _stats;
  QRectF _collect_cull;  // content area worth painting while collecting; empty: all
  bool _layout_dirty = true;
  bool _frame_requested = false;
  // A kept picture was painted at a whole pixel while moving: the next paint puts
  // it at its exact place.
  bool _unsettled = false;
  std::vector<quint64> _signature;
  bool _savings = true;
  bool _paint_thread = true;
  mutable std::unordered_set<const CanvasItem*> _covered;
  mutable uint64_t _covered_frame = ~uint64_t(0);
  bool _signature_taken = false;
  std::vector<InputEvent> _input_queue;
  bool _touch_to_mouse = true;
  LifeRef _focus;
  LifeRef _hover;
  LifeRef _pointer;
  LifeRef _tooltip_for;
  LifeRef _tooltip;
  double _hover_time = 0;
  QPointF _last_pointer;
  bool _game_paused = false;
  bool _suspended = false;
  // What is down now, so that a lost focus can let go of it.
  std::map<int, InputEvent> _held_keys;  // by key
  std::map<int, QPointF> _touches;       // finger -> last position
  Qt::MouseButtons _mouse_held = Qt::NoButton;
};

}  // namespace zbk::rt

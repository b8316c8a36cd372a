#pragma once
// Drawn elements: visibility, tint inherited by the subtree (modulate) or only
// this element's own drawing (self_modulate), depth relative to the parent or
// absolute, clipping of children (square or rounded), drawing behind the parent,
// layer effects and frosted glass, and a kept picture for static art.
#include <QColor>
#include <QRectF>
#include <QTransform>
#include <algorithm>

#include "runtime/backdrop.h"
#include "runtime/canvas.h"
#include "runtime/layer_effect.h"
#include "runtime/node.h"

namespace zbk::rt {

class CanvasItem : public Node {
  Q_OBJECT

 public:
  static constexpr int Z_MIN = -4096;
  static constexpr int Z_MAX = 4096;

  QString kind() const override { return QStringLiteral("CanvasItem"); }

  bool is_visible() const { return _visible; }
  void set_visible(bool v);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible, and every drawn parent too.
  bool is_visible_in_tree() const;

  QColor modulate() const { return _modulate; }
  void set_modulate(const QColor& c);
  QColor self_modulate() const { return _self_modulate; }
  void set_self_modulate(const QColor& c);
  // The product of the parents' modulate and this one (without self_modulate).
  QColor global_modulate() const;

  int z_index() const { return _z; }
  void set_z_index(int z);
  bool z_as_relative() const { return _z_relative; }
  void set_z_as_relative(bool rel);
  // The depth this element paints at.
  int effective_z() const;

  bool clip_children() const { return _clip; }
  void set_clip_children(bool clip);
  // Clipping of children to the clip rectangle with rounded corners.
  double clip_corner_radius() const { return _clip_radius; }
  void set_clip_corner_radius(double r);
  bool show_behind_parent() const { return _behind; }
  void set_show_behind_parent(bool b);

  // The subtree painted as one filtered picture (grey-scale, blur, tint).
  const LayerEffect& layer_effect() const { return _layer; }
  void set_layer_effect(const LayerEffect& e);
  // Frosted glass: what lies below, blurred, under this element's own drawing.
  const Backdrop& backdrop() const { return _backdrop; }
  void set_backdrop(const Backdrop& b);

  // Keeps this element's own drawing (not its children's) as a picture, painted
  // again only when it draws again or its scale, turn or tint change. While it
  // moves the picture follows at whole pixels; at rest it is painted at its exact
  // place again. A drawing that changes frame after frame (a hopping piece) is
  // painted directly until it rests. For static art: a board, cards, pieces.
  bool picture_cache() const { return _picture_on; }
  void set_picture_cache(bool on);

  // Local transform relative to the nearest drawn parent.
  virtual QTransform local_transform() const { return QTransform(); }
  // Element to content (viewport) coordinates.
  QTransform global_transform() const;
  // The element's own rectangle in its coordinates (controls: their size).
  virtual QRectF item_rect() const { return QRectF(); }
  // Where this element's own drawing leaves only opaque pixels (empty: nowhere
  // known). Whatever a view-filling one covers is not painted.
  virtual QRectF opaque_rect() const { return QRectF(); }
  // The area children are clipped to when clip_children is on.
  virtual QRectF clip_rect() const { return item_rect(); }

  // Asks for draw() before the next paint. draw() runs only when asked.
  void queue_redraw();
  bool redraw_pending() const { return _redraw_pending; }
  const Canvas& recorded() const { return _canvas; }
  // Runs draw() now into the recording (the tree calls this in its redraw phase).
  void update_drawing();
  int draw_count() const { return _draw_count; }

  CanvasItem* parent_item() const;

  // Internal: the painter's pictures of this element.
  struct Picture {
    QImage image;  // offset(): its top-left in device pixels, less the whole-pixel translation
    QTransform linear;
    QColor modulate;
    int drawn = -1;
    QPointF phase;         // the sub-pixel translation it was painted at
    QPointF last_phase;    // where it was asked for last time
    bool opaque = false;   // every pixel opaque: copied rather than blended
    bool clipped = false;  // holds only what the target showed, at `whole`
    QPoint whole;          // the whole-pixel translation it was painted at
    // What the last paint asked for, and how many paints in a row asked for
    // another drawing, scale, tint or (clipped) place.
    int seen = -1;
    QTransform seen_linear;
    QColor seen_modulate;
    QPointF seen_at;
    int busy = 0;
  };
  Picture& _picture_slot() { return _picture; }
  QImage& _layer_buffer() { return _layer_image; }
  // What the kept layer picture was painted from (0: nothing kept).
  size_t& _layer_key() { return _layer_image_key; }

 signals:
  void visibility_changed();
  void item_rect_changed();
  void drawn();

 protected:
  virtual void draw(Canvas& canvas) { Q_UNUSED(canvas); }
  void enter_tree() override;
  void transform_changed();

 private:
  // A change that shows: a sleeping frame loop wakes for it.
  void _changed();
  bool _visible = true;
  QColor _modulate = Qt::white;
  QColor _self_modulate = Qt::white;
  int _z = 0;
  bool _z_relative = true;
  bool _clip = false;
  bool _behind = false;
  double _clip_radius = 0.0;
  LayerEffect _layer;
  Backdrop _backdrop;
  bool _picture_on = false;
  Picture _picture;
  QImage _layer_image;
  size_t _layer_image_key = 0;
  bool _redraw_pending = true;
  int _draw_count = 0;
  Canvas _canvas;
};

}  // namespace zbk::rt

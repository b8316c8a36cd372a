#pragma once
// Controls: rectangles laid out by anchors or by their container, with pivot,
// scale and rotation, minimum sizes, size flags, mouse filter, focus and theme
// lookups. The visual offset moves what is drawn and hit without touching layout
// (the design layer writes it every frame).
#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QVariant>
#include <functional>
#include <optional>

#include "runtime/canvas_item.h"
#include "runtime/theme.h"

namespace zbk::rt {

class Control : public CanvasItem {
  Q_OBJECT

 public:
  enum SizeFlag {
    SIZE_SHRINK_BEGIN = 0,
    SIZE_FILL = 1,
    SIZE_EXPAND = 2,
    SIZE_EXPAND_FILL = 3,
    SIZE_SHRINK_CENTER = 4,
    SIZE_SHRINK_END = 8,
  };
  enum class MouseFilter { STOP, PASS, IGNORE };
  enum class FocusMode { NONE, CLICK, ALL };
  enum class Preset { TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT, CENTER, TOP_WIDE, BOTTOM_WIDE, FULL_RECT };

  Control();
  QString kind() const override { return QStringLiteral("Control"); }
  // Kinds searched in themes, most specific first.
  virtual QStringList theme_kinds() const { return {kind()}; }
  // A kind of its own, searched before the others ("TooltipPanel").
  void set_theme_kind(const QString& k) {
    _theme_kind = k;
    update_minimum_size();
    queue_redraw();
  }
  QStringList lookup_kinds() const {
    return _theme_kind.isEmpty() ? theme_kinds() : QStringList{_theme_kind} + theme_kinds();
  }

  QPointF position() const { return _pos; }
  void set_position(const QPointF& p);
  QSizeF size() const { return _size; }
  void set_size(const QSizeF& s);
  QRectF rect() const { return QRectF(_pos, _size); }
  // The rectangle on screen (bounding box when rotated).
  QRectF global_rect() const;
  QRectF item_rect() const override { return QRectF(QPointF(0, 0), _size); }

  // Anchors (0..1 of the parent's rectangle) and offsets from them, per side.
  void set_anchor(Side side, double anchor) {
    _anchor[side] = anchor;
    queue_layout();
  }
  void set_offset(Side side, double offset) {
    _offset[side] = offset;
    queue_layout();
  }
  double anchor(Side side) const { return _anchor[side]; }
  double offset(Side side) const { return _offset[side]; }
  void set_anchors_preset(Preset p);
  // Anchors and offsets of a preset: the control takes that place at its size.
  void set_anchors_and_offsets_preset(Preset p);

  QPointF pivot_offset() const { return _pivot; }
  void set_pivot_offset(const QPointF& p);
  double rotation() const { return _rotation; }
  void set_rotation(double radians);
  QSizeF scale() const { return _scale; }
  void set_scale(const QSizeF& s);
  QPointF visual_offset() const { return _visual_offset; }
  void set_visual_offset(const QPointF& o);
  // Placed by its own anchors even inside a container, which neither places
  // nor measures it (a background that fills its parent).
  bool outside_layout() const { return _outside_layout; }
  void set_outside_layout(bool on);
  QTransform local_transform() const override;

  QSizeF custom_minimum_size() const { return _custom_min; }
  void set_custom_minimum_size(const QSizeF& s);
  // What the content needs (text, children, style margins).
  virtual QSizeF minimum_size() const { return QSizeF(0, 0); }
  // The larger of the custom and the content minimum (kept until something
  // that changes it says so).
  QSizeF combined_minimum_size() const;
  // The content changed: this control's minimum and its parents' are worked
  // out again, and the layout runs.
  void update_minimum_size();
  // Every control's minimum is worked out again (a font arrived, translation changed).
  static void invalidate_all_minimum_sizes();

  int size_flags_horizontal() const { return _flags_h; }
  int size_flags_vertical() const { return _flags_v; }
  void set_size_flags_horizontal(int f) {
    _flags_h = f;
    queue_layout();
  }
  void set_size_flags_vertical(int f) {
    _flags_v = f;
    queue_layout();
  }
  double stretch_ratio() const { return _stretch; }
  void set_stretch_ratio(double r) {
    _stretch = r;
    queue_layout();
  }

  MouseFilter mouse_filter() const { return _mouse_filter; }
  void set_mouse_filter(MouseFilter f) { _mouse_filter = f; }
  FocusMode focus_mode() const { return _focus_mode; }
  void set_focus_mode(FocusMode f) { _focus_mode = f; }
  bool clip_contents() const { return clip_children(); }
  void set_clip_contents(bool c) { set_clip_children(c); }
  QString tooltip_text() const { return _tooltip; }
  void set_tooltip_text(const QString& t) { _tooltip = t; }
  // Whether the element's own texts go through the translation service when shown.
  bool auto_translate() const { return _auto_translate; }
  void set_auto_translate(bool on) {
    _auto_translate = on;
    update_minimum_size();
    queue_redraw();
  }
  // The text as shown: translated when the hook is set and auto_translate is on.
  QString shown_text(const QString& text) const;
  // Installed once by the translation service.
  static void set_translator(std::function<QString(const QString&)> fn);

  // Hit test in local coordinates; override to let touches through parts of the rectangle.
  virtual bool has_point(const QPointF& local) const { return item_rect().contains(local); }

  // Theme.
  ThemeRef theme() const { return _theme; }
  void set_theme(ThemeRef t);
  void add_theme_stylebox_override(const QString& name, StyleBoxRef box);
  void add_theme_color_override(const QString& name, const QColor& c);
  void add_theme_constant_override(const QString& name, int v);
  void add_theme_font_size_override(const QString& name, int v);
  void add_theme_font_override(const QString& name, const QFont& f);
  void remove_theme_override(const QString& name);
  bool has_theme_stylebox_override(const QString& name) const { return _box_over.contains(name); }
  bool has_theme_color_override(const QString& name) const { return _color_over.contains(name); }
  bool has_theme_font_size_override(const QString& name) const { return _size_over.contains(name); }
  StyleBoxRef theme_stylebox(const QString& name) const;
  QColor theme_color(const QString& name, const QColor& fallback = Qt::white) const;
  int theme_constant(const QString& name, int fallback = 0) const;
  int theme_font_size(const QString& name = QStringLiteral("font_size")) const;
  QFont theme_font(const QString& name = QStringLiteral("font")) const;
  std::optional<QImage> theme_icon(const QString& name) const;

  // Focus.
  bool has_focus() const;
  void grab_focus();
  void release_focus();
  bool is_hovered() const { return _hovered; }

  // Input, in local coordinates. Accept the event to stop it.
  virtual void gui_input(InputEvent& event) { Q_UNUSED(event); }
  // Seen by every ancestor control before the target; return true to take the
  // pointer from the target (it gets pointer_cancel()).
  virtual bool gui_intercept(InputEvent& event, Control* target) {
    (void)event;
    (void)target;
    return false;
  }
  // The press this control was handling was taken by an ancestor.
  virtual void pointer_cancel() {}
  // Input method state for the window host (text fields answer).
  virtual bool accepts_text_input() const { return false; }
  virtual Qt::InputMethodHints input_hints() const { return Qt::ImhNone; }
  virtual QRectF caret_rect() const { return QRectF(); }
  // One input method query; rectangles in local coordinates. By default: whether
  // text input is on, the hints and the caret.
  virtual QVariant input_method_query(Qt::InputMethodQuery query) const;

  Control* parent_control() const;

  // Internal, for the tree's layout pass and hover tracking.
  void _set_layout_rect(const QRectF& r);
  void _apply_anchors(const QRectF& parent_rect);
  virtual void layout_children() {}
  // Containers place their children; others leave them to their anchors.
  virtual bool sorts_children() const { return false; }
  void _set_hovered(bool h);
  void _focus_changed(bool has);

 signals:
  void resized();
  void minimum_size_changed();
  void focus_entered();
  void focus_exited();
  void mouse_entered();
  void mouse_exited();

 protected:
  void queue_layout();
  void enter_tree() override;
  void child_added(Node* child) override;
  void child_removed(Node* child) override;
  void order_changed() override { update_minimum_size(); }  // grids measure by position
  void exit_tree() override;
  // Placement of a container's child inside the cell it is given.
  static void fit_child_in_rect(Control* child, const QRectF& cell);

 private:
  QRectF _parent_rect() const;
  void _sync_offsets_from_rect();

  QPointF _pos;
  QSizeF _size;
  double _anchor[4] = {0, 0, 0, 0};
  double _offset[4] = {0, 0, 0, 0};
  QPointF _pivot;
  double _rotation = 0;
  QSizeF _scale = QSizeF(1, 1);
  QPointF _visual_offset;
  QSizeF _custom_min;
  mutable QSizeF _min_cache;
  mutable bool _min_valid = false;
  mutable uint64_t _min_generation = 0;
  int _flags_h = SIZE_FILL;
  int _flags_v = SIZE_FILL;
  double _stretch = 1.0;
  MouseFilter _mouse_filter = MouseFilter::STOP;
  FocusMode _focus_mode = FocusMode::NONE;
  QString _tooltip;
  bool _auto_translate = true;
  bool _hovered = false;
  bool _outside_layout = false;
  ThemeRef _theme;
  QString _theme_kind;
  QHash<QString, StyleBoxRef> _box_over;
  QHash<QString, QColor> _color_over;
  QHash<QString, int> _const_over;
  QHash<QString, int> _size_over;
  QHash<QString, QFont> _font_over;
};

}  // namespace zbk::rt

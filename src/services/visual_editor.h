#pragma once
// The design-override layer. It loads the published per-element overrides
// (`design.elements.overrides`) into one store, gives every element and every
// part a custom-drawn element draws a stable text key, answers which override
// properties apply to an element or a part, and draws shapes through wrappers
// that apply those overrides. In the live preview the wrappers also register
// each part with its screen rectangle so the inspector can list it.
//
// Outside the live preview, with an empty store or for an element no key
// names (a quiet element), every call returns at once: a view without
// overrides draws at nearly the cost of drawing directly.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/anchor.h"
#include "runtime/canvas.h"
#include "runtime/scene_timer.h"
#include "runtime/style_box.h"
#include "services/inspector_element.h"

namespace zbk {

namespace rt {
class CanvasItem;
class Node;
class SceneTree;
struct InputEvent;
}  // namespace rt
class AppShell;
class AudioManager;
class GameConfig;
class I18n;
class InterfaceDesign;

// An element's own look before any element override, recorded once at the
// first application that found overrides: removing the overrides gives it back.
// A theme value the builder had not set itself is recorded as unset, so it
// returns to following the theme.
struct ElementOriginal {
  template <typename T>
  struct Slot {
    bool set = false;  // the builder set it on the element itself
    T value{};
  };
  QColor modulate = Qt::white;
  QSizeF scale = QSizeF(1, 1);
  int z = 0;
  // Widgets.
  QSizeF min_size;
  int flags_h = 0;
  int flags_v = 0;
  bool clip_text = false;
  bool wrap = false;
  // Image elements.
  QImage image;
  QColor self_modulate = Qt::white;
  // Text labels, buttons and text fields.
  QString text;
  int font_size = 0;  // in force
  QColor font_color;  // in force
  Slot<int> font_size_slot;
  QHash<QString, Slot<QColor>> font_colors;        // the five font colours
  QHash<QString, Slot<rt::StyleBoxRef>> boxes;     // by state; also "panel"
  QHash<QString, rt::StyleBoxRef> boxes_in_force;  // copies of the boxes drawn
};

// A registered drawn part, as the inspector sees it (live preview only).
struct DrawnRegion {
  QString id;  // the part key
  QString label;
  QString kind = QStringLiteral("drawing");
  QRectF rect;  // screen coordinates
  rt::Node* node = nullptr;
  rt::LifeRef node_life;  // the element is gone when this is no longer alive
  QStringList properties;
  QString part;
  // Set by the drawer after registering.
  QJsonObject baseline;
  bool selectable = true;
  QImage texture;
};

// The outline of a rounded image: 36 points with their texture coordinates.
struct RoundedOutline {
  std::vector<QPointF> points;
  std::vector<QPointF> uvs;
  double radius = 0;
};

class VisualEditor : public QObject, public rt::Anchor {
  Q_OBJECT

 public:
  static constexpr const char* KEY = "design.elements.overrides";
  static constexpr const char* V2_PREFIX = "v2:";
  static constexpr int MAX_CACHED_ELEMENTS = 2048;
  static constexpr int MAX_CACHED_PARTS = 256;
  static constexpr int MAX_QUIET_FLAGS = 4096;
  static constexpr double REGION_SWEEP_SECONDS = 2.0;

  explicit VisualEditor(GameConfig* config, I18n* i18n = nullptr, const InterfaceDesign* design = nullptr,
                        QObject* parent = nullptr);
  ~VisualEditor() override;

  // The sweep of vanished elements' regions and the end-of-frame re-apply run
  // on this tree's scheduler; both keep running while the tree is paused.
  void attach_tree(rt::SceneTree* tree);
  bool anchor_active(bool) const override { return true; }

  // Store.
  // Loads the store from the configuration in force (also on every
  // `config_applied`) and forgets every registered region.
  void reload();
  bool uniform() const;
  bool preview() const;
  const QHash<QString, QJsonObject>& styles() const { return _styles; }

  // Keys.
  static QString kind(const rt::Node* element);
  // Computed once and kept on the element as "visual_identity".
  QString identity(rt::Node* element) const;
  QString stage(const rt::Node* element) const;
  QString node_key(rt::Node* element) const;
  QString group_key(rt::Node* element, const QString& part = QString()) const;
  bool compound(const rt::Node* element) const;

  // Resolution. The result is shared with the cache (cheap to copy).
  QJsonObject values(rt::Node* element, const QString& part = QString());
  static QColor colour(const QJsonObject& data, const QString& key, const QColor& fallback);
  static double number(const QJsonObject& data, const QString& key, double fallback, double low, double high);

  // Drawing. Every wrapper takes the element being drawn and the canvas its
  // draw() was handed; coordinates are the element's own.
  void begin_drawing(rt::CanvasItem& element);
  QString part_id(rt::CanvasItem& element, const QString& base, bool outline = false);
  // Registers a part of one's own (live preview only; null elsewhere). The
  // region stays valid until the element's next draw pass or a reload.
  DrawnRegion* register_part(rt::CanvasItem& element, const QString& part, const QString& label, const QRectF& rect,
                             const QStringList& properties);
  void set_draw_transform(rt::CanvasItem& element, rt::Canvas& canvas, QPointF position, double rotation = 0.0,
                          QSizeF scale = QSizeF(1, 1));

  void draw_text(rt::CanvasItem& element, rt::Canvas& canvas, const QFont& font, QPointF position, const QString& text,
                 rt::HAlign align = rt::HAlign::LEFT, double width = -1, int font_size = 16,
                 const QColor& ink = Qt::white, const QString& stable_part = QString(), bool fit_width = false);
  void draw_outline(rt::CanvasItem& element, rt::Canvas& canvas, const QFont& font, QPointF position,
                    const QString& text, rt::HAlign align = rt::HAlign::LEFT, double width = -1, int font_size = 16,
                    double outline_size = 1, const QColor& ink = Qt::white);
  void draw_image(rt::CanvasItem& element, rt::Canvas& canvas, const QImage& image, const QRectF& rect,
                  bool tile = false, const QColor& tint = Qt::white, bool transpose = false,
                  const QString& part_override = QString());
  void draw_image_region(rt::CanvasItem& element, rt::Canvas& canvas, const QImage& image, const QRectF& rect,
                         const QRectF& source, const QColor& tint = Qt::white, bool transpose = false,
                         bool clip_to_source = true);
  void draw_box(rt::CanvasItem& element, rt::Canvas& canvas, const rt::StyleBox& box, const QRectF& rect);
  void draw_circle(rt::CanvasItem& element, rt::Canvas& canvas, QPointF centre, double radius, const QColor& ink,
                   bool filled = true, double width = -1, bool antialiased = false);
  void draw_rect(rt::CanvasItem& element, rt::Canvas& canvas, const QRectF& rect, const QColor& ink, bool filled = true,
                 double width = -1, bool antialiased = false);
  void draw_polygon(rt::CanvasItem& element, rt::Canvas& canvas, const std::vector<QPointF>& points, const QColor& ink,
                    const std::vector<QPointF>& uvs = {}, const QImage& image = QImage());
  void draw_rounded_image(rt::CanvasItem& element, rt::Canvas& canvas, const QImage& image, const QRectF& rect,
                          double radius);
  void draw_progress(rt::CanvasItem& element, rt::Canvas& canvas, const QRectF& rect, double fraction,
                     const QColor& fill);

  // A box style with the box overrides of `data` applied.
  static rt::StyleBoxRef styled(const rt::StyleBox& box, const QJsonObject& data);
  // 32-bit djb2 over the code points, in decimal.
  static QString text_hash(const QString& text);
  // The rounded image's polygon: `image_size` covers `rect`, corners of `radius`
  // (limited to half the smaller side).
  static RoundedOutline rounded_outline(const QRectF& rect, QSizeF image_size, double radius);

  // Applying overrides to widgets and piece views. Values set once per
  // application (colours, fonts, texts, boxes, images, minimum sizes, scale,
  // depth) and the ones the per-frame pass writes again after every layout
  // (offset, fixed sizes, visibility). Offsets go into the elements' visual
  // offset, which layout never writes: the laid-out place stays the layout's.
  void set_app(AppShell* app) { _app = app; }
  // The start-up screen while it exists, else the top of the stack; without a
  // shell, the tree's root.
  rt::Node* active_root() const;
  void apply_all();
  void apply_tree(rt::Node* element);
  void apply_node(rt::Node* element);
  void apply_visibility(rt::Node* element, const QJsonObject& values);
  double fitted_width(rt::Control* widget, const QJsonObject& values, double fallback);
  double button_padding(rt::Control* button, const QJsonObject& values);
  QJsonObject button_style(rt::Control* button, const QJsonObject& values);
  void fit_content(rt::Control* widget, const QJsonObject& values, const ElementOriginal& original);
  // The visible screen less the safe padding of the element's stage.
  QRectF safe_rect(rt::Node* element);
  // A stage's safe padding: its screen background entry's "padding", else
  // "design.<shared stage>.padding", else `fallback`; 0 to 160.
  double stage_safe_padding(const QString& stage, double fallback) const;
  // The per-frame pass over the tracked elements (priority 1000, also paused).
  void update_tracked();
  int tracked_count() const { return static_cast<int>(_tracked.size()); }
  // What was recorded of an element; null before its first override.
  const ElementOriginal* original(const rt::Node* element) const;
  static constexpr int PASS_PRIORITY = 1000;
  static constexpr const char* BACKGROUND_CHILD = "VisualBackground";

  // A screen's background from the screen background entry of the stage:
  // true when it drew (or hid) it, false when the caller draws its own.
  bool draw_background(rt::CanvasItem& widget, rt::Canvas& canvas, const QString& stage);

  // The inspector (live preview only). Commands and replies travel through
  // the preview bridge: the inventory is posted as "zbk-inspector".
  static constexpr double INVENTORY_REFRESH = 4.0;
  static constexpr double INVENTORY_TICK = 0.5;
  static constexpr double PICK_CYCLE_DISTANCE = 0.025;
  // Within the active root: the visible dialog or match popup of the highest
  // depth (the later one on a tie), else the active root itself.
  rt::Node* editing_root() const;
  // A widget's rectangle on screen; a piece's square of four radii; else empty.
  QRectF rect_of(rt::Node* element) const;
  // The depth an element paints at (the runtime's rule).
  static int paint_z(const rt::Node* element);
  QStringList properties_for(rt::Node* element) const;
  // The element's values without overrides; colours as "#rrggbbaa".
  QJsonObject baseline(rt::Node* element) const;
  // The label the admin page shows for an element.
  QString label_for(rt::Node* element) const;
  static QString kind_label(const rt::Node* element);
  std::vector<InspectorElement> inventory();
  // The "zbk-inspector" message as posted; `send_inventory` posts it.
  QByteArray inspector_message();
  void send_inventory();
  // "x", "y" (fractions of the screen) and "cycle".
  void pick(const QJsonObject& data);
  void select_element(const QString& id);
  void set_preview_paused(bool on);
  // Whether an image has any pixel that is not fully transparent (kept per image).
  bool texture_visible(const QImage& image);
  QString selected() const { return _selected; }
  bool preview_paused() const { return _paused; }
  bool inventory_dirty() const { return _inventory_dirty; }
  void mark_inventory_dirty() { _inventory_dirty = true; }
  // The per-frame part of the inspector: sends the inventory every
  // INVENTORY_TICK seconds while it is dirty or INVENTORY_REFRESH seconds old.
  void inspector_tick(double dt);
  // Pointer input in the live preview makes the inventory stale.
  void inspector_input(const rt::InputEvent& event);
  // The sound the pause mutes; the process-wide one when none is set.
  void set_audio(AudioManager* audio) { _audio = audio; }

  // Regions by part key (live preview only).
  const std::unordered_map<QString, DrawnRegion>& regions() const { return _regions; }
  const DrawnRegion* region(const QString& part_key) const;
  // Drops the regions and draw state of elements that no longer exist.
  void sweep();

  static VisualEditor* instance();
  static void set_instance(VisualEditor* editor);

 private:
  struct DrawState {
    rt::LifeRef life;
    QHash<QString, int> counters;
    QTransform transform;
  };
  struct CacheEntry {
    rt::LifeRef life;
    QHash<QString, QJsonObject> parts;  // "" for the element itself
  };
  struct QuietFlag {
    rt::LifeRef life;
    bool quiet = false;
  };
  // One tracked element and what the override layer keeps of it.
  struct Tracked {
    rt::Node* node = nullptr;
    rt::LifeRef life;
    QJsonObject values;  // resolved at the last application
    bool modified = false;
    bool ever_modified = false;
    bool moved = false;  // an offset was ever written
    std::unique_ptr<ElementOriginal> original;
    bool hidden = false;  // hidden by an override
    bool before_hidden = true;
    bool texture = false;
    bool sized = false;
    bool fitted = false;
    bool text_set = false;
    QString text_before;
    bool font_set = false;
    bool ink_set = false;
    bool has_stamp = false;
    QString fit_stamp;
    QPointF offset;  // the offset last written
  };

  // True when the wrappers need do nothing but draw with the caller's values.
  bool _idle(const rt::CanvasItem& element) const;
  bool _quiet(rt::Node* element);
  QJsonObject _resolve(rt::Node* element, const QString& part);
  DrawState* _state(rt::CanvasItem& element);
  QRectF _to_screen(rt::CanvasItem& element, const QRectF& rect);
  DrawnRegion* _register(rt::CanvasItem& element, const QString& part, const QString& label, const QRectF& rect,
                         const QStringList& properties);
  QString _translated(const QString& text) const;
  Tracked& _track(rt::Node* element);
  Tracked* _find_tracked(const rt::Node* element) const;
  void _record(Tracked& t);
  void _apply_size(rt::Control& widget, Tracked& t);
  void _apply_text(rt::Control& widget, Tracked& t);
  void _apply_boxes(rt::Control& widget, Tracked& t);
  void _background_child(rt::Control& widget, const QJsonObject& values);
  void _restyle_buttons(rt::Control& widget, const Tracked& t);
  void _place(Tracked& t);
  QImage _design_image(const QString& id) const;
  void _forget_regions();
  bool _hidden_by_override(rt::Node* element, const QJsonObject& values) const;
  rt::Node* _inspected(const QString& id) const;

  GameConfig* _config;
  I18n* _i18n;
  const InterfaceDesign* _design;
  rt::SceneTree* _tree = nullptr;
  rt::TimerRef _sweep_timer;
  QHash<QString, QJsonObject> _styles;
  QHash<const rt::Node*, CacheEntry> _cache;
  QHash<const rt::Node*, QuietFlag> _quiet_flags;
  qsizetype _quiet_count = -1;  // store size the quiet flags were computed at
  QHash<const rt::Node*, DrawState> _draw;
  std::unordered_map<QString, DrawnRegion> _regions;
  AppShell* _app = nullptr;
  rt::LifeRef _pass_life;
  std::vector<std::unique_ptr<Tracked>> _tracked;
  std::unordered_map<const rt::Node*, Tracked*> _tracked_index;
  // Gradient images of the screen backgrounds, by stage, until the next load.
  QHash<QString, QImage> _gradients;

  // The inspector.
  struct Listed {
    rt::Node* node = nullptr;
    rt::LifeRef life;
  };
  QHash<QString, Listed> _listed;  // elements of the last inventory, by element key
  QString _selected;
  bool _paused = false;
  int64_t _paused_at_ms = 0;
  bool _muted_before = false;
  bool _inventory_dirty = true;
  double _inventory_age = 0;
  double _tick_wait = 0;
  bool _has_pick = false;
  QPointF _last_pick;
  AudioManager* _audio = nullptr;
  QHash<qint64, bool> _texture_seen;  // image cache key -> visible
};

}  // namespace zbk

#pragma once
// Every small pictogram of the client and every player portrait, as static
// drawing operations into the element whose draw() is under way.
//
// An icon comes, in order of preference, from a design image configured for
// it, from the packaged SVG icon library in the resolved style, or from the
// built-in vector drawing; the three sign-in brand marks are SVG held here.
// Each icon is one editable part ("icon:" + name) of the design-override
// layer. Library and brand rasters live in one process-wide cache of at most
// 257 entries; library rasters are also accounted to the memory budget.
//
// Portraits: a built-in avatar (12 of them), a profile photo or a catalogue
// avatar picture inside the player's frame, one editable part "avatar".
//
// Coordinates are the element's own pixels, y down; angles are radians from +x
// towards +y. Main thread only: the caches are unlocked.
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <vector>

namespace zbk::rt {
class Canvas;
class CanvasItem;
}  // namespace zbk::rt

namespace zbk::ui {

class Icons {
 public:
  Icons() = delete;

  // More entries than this, and the raster cache is emptied before the next one.
  static constexpr int MAX_RASTERS = 256;
  // Radius of a frame's transparent hole as a fraction of its half-size.
  static constexpr double FRAME_HOLE = 180.0 / 256.0;
  // How much larger an avatar picture is drawn inside a frame hole.
  static constexpr double AVATAR_FILL = 128.0 / 112.0;
  static constexpr int AVATAR_COUNT = 12;
  static constexpr const char* LIBRARY_PATH = ":/config/icon_library.json";
  static constexpr const char* AVATAR_DEFAULTS_FOLDER = ":/assets/art/avatar_defaults";

  // Icons.
  // The icon or design role `name` centred on `c`, side `s`, in `color`.
  static void draw(rt::CanvasItem& element, rt::Canvas& canvas, const QString& name, QPointF c, double s,
                   const QColor& color);
  // A star of 2 x `points` vertices, the first straight up, radii alternating.
  static std::vector<QPointF> _star(QPointF c, double outer, double inner, int points);
  // Drops one raster (the memory budget's release action).
  static void release_icon(const QString& key);

  // The design role's icon name, or `name` itself when it is no role.
  static QString icon_for_role(const QString& name);
  // Names with a built-in drawing, "diamond" (the gem) included.
  static const std::vector<QString>& builtin_names();
  // The built-in drawing alone, without overrides, art or library.
  static void draw_builtin(rt::Canvas& canvas, const QString& name, QPointF c, double s, const QColor& color);

  // Portraits.
  // Built-in avatar `index` (modulo 12) as a disc; `individual` false leaves
  // the part's overrides to the caller.
  static void draw_avatar(rt::CanvasItem& element, rt::Canvas& canvas, int index, QPointF c, double r,
                          const QColor& ring = Qt::transparent, bool individual = true);
  // A photo cropped to a disc: its inscribed circle fills it.
  static void draw_photo(rt::CanvasItem& element, rt::Canvas& canvas, const QImage& texture, QPointF c, double r,
                         const QColor& ring = Qt::transparent);
  // A player's portrait inside their frame. `ring` is never drawn; with
  // `with_frame` false the avatar keeps its framed size and the frame is left
  // to a draw_player_frame() call of the caller.
  static void draw_player_avatar(rt::CanvasItem& element, rt::Canvas& canvas, int index, QPointF c, double r,
                                 const QColor& ring, const QJsonObject& skins, bool with_frame = true);
  // draw_player_avatar() with the local player's skins.
  static void draw_my_avatar(rt::CanvasItem& element, rt::Canvas& canvas, int index, QPointF c, double r,
                             const QColor& ring = Qt::transparent);
  static void draw_player_frame(rt::CanvasItem& element, rt::Canvas& canvas, QPointF c, double r,
                                const QJsonObject& skins);
  // The frame's half-size for avatar radius `r`.
  static double frame_box(double r, bool card);
  // The frame of a player who has none; null when there is none either.
  static QImage default_frame();
  // Drops one default picture (the memory budget's release action).
  static void release_avatar(const QString& path);

  // Seams for tests and tools.
  static void set_library_path(const QString& path);
  static void set_avatar_defaults_folder(const QString& folder);
  // Empties the library (read again on next need) and both caches.
  static void reset_caches();
  static int raster_count();
  static bool has_raster(const QString& key);
  // The library's cache key of an icon: name, "|", style, "|", 8 hex digits.
  static QString icon_key(const QString& name, const QString& style, const QColor& color);
};

}  // namespace zbk::ui

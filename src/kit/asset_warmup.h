#pragma once
// Warm-up of the textures the next screens need, and the small stable stills
// of gift and emoji items that keep a view from flickering between its art
// and nothing while the content cache loads, reduces or drops textures.
//
// All static, over the process-wide RemoteArt and its content cache. The
// warm-up calls ask the cache and answer whether the art is there now; they
// never load anything themselves. A reference without an id, or an item
// without a given asset, counts as ready everywhere.
#include <QHash>
#include <QJsonObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "runtime/texture.h"

namespace zbk::rt {
class Canvas;
class CanvasItem;
}  // namespace zbk::rt

namespace zbk::ui {

class AssetWarmup {
 public:
  AssetWarmup() = delete;

  static constexpr int GIFT_EDGE = 128;
  static constexpr int SHEET_MAX_EDGE = 1024;
  static constexpr int STILL_EDGE = 256;
  static constexpr int STILL_MAX_EDGE = 512;
  static constexpr int THUMB_EDGE = 128;
  static constexpr int EQUIPPED_EDGE = 256;
  static constexpr int BOARD_EDGE = 1024;
  static constexpr int FRAME_MAX_EDGE = 1024;
  static constexpr int SOCIAL_LIMIT = 256;

  // Warm-up.
  // Asks for the asset at `edge` (at most `maximum`); `priority` moves its
  // queued decode to the front. True when ready or when `ref` has no id.
  static bool prepare(const QJsonObject& ref, int edge, bool priority = false, int maximum = 2048);
  // The branding art of a role ("branding", "loading"): its logo, its
  // background image and its design style's background.
  static bool branding(const QString& role, QSizeF dimensions);
  // The equipped board skin's images, kept in board_textures.
  static bool board();
  static rt::Texture board_texture(const QJsonObject& ref);
  // The equipped piece, dice, avatar and frame art at 256 px.
  static bool equipped();
  // The main pictures of the first `limit` gifts and emoji, kept in social_thumbnails.
  static bool social(int limit = SOCIAL_LIMIT);
  // A gift about to be shown: its still and its sheet, ahead of other loads.
  static void gift(const QJsonObject& item, double frame_pixels = GIFT_EDGE);
  static int gift_sheet_edge(const QJsonObject& item, double frame_pixels = GIFT_EDGE);
  // Whether a gift or emoji can be shown now (built-in ones that may show count).
  static bool social_ready(const QString& id, const QString& category);

  // Stills.
  // The catalogue item `element` shows for `id`, pinned until its version changes.
  static QJsonObject displayed_item(rt::CanvasItem& element, const QString& id, const QString& category);
  // Refreshes the element's gift still from the cache; returns it (null when none).
  static rt::Texture gift_still_texture(rt::CanvasItem& element, const QJsonObject& item);
  static bool stable_gift_thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item,
                                    const QRectF& rect, bool already_scaled = false);
  static bool stable_social_thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item,
                                      const QRectF& rect, bool already_scaled = false);
  // Keeps what was just drawn as the element's still: `source` with area is
  // a frame of the sheet `texture`, else `texture` is the still itself.
  static void remember_social_frame(rt::CanvasItem& element, const QJsonObject& item, const rt::Texture& texture,
                                    const QRectF& source);
  // Draws the item's 128 px thumbnail into `rect`; false when none is there.
  static bool thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, const QRectF& rect);

  // The process-wide tables: entries are added or replaced, never removed.
  static const QHash<QString, rt::Texture>& social_thumbnails();
  static const QHash<QString, rt::Texture>& board_textures();
  // Tests start from empty tables.
  static void clear_tables();

  static QRectF adjusted_rect(const QJsonObject& item, const QRectF& rect);
  static QJsonObject asset(const QJsonObject& item, const QString& key);
};

}  // namespace zbk::ui

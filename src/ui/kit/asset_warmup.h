#pragma once
// The catalogue art a view shows, held per drawing element so that a new item
// version swaps the art and a still picture covers the moments the art is not
// ready. Its least form asks the remote-art service each time; with no
// catalogue behind that there is no item and nothing is drawn.
#include <QJsonObject>
#include <QRectF>
#include <QString>

namespace zbk::rt {
class Canvas;
class CanvasItem;
}  // namespace zbk::rt

namespace zbk::ui {

class AssetWarmup {
 public:
  AssetWarmup() = delete;

  // The catalogue item to show for `id` and `category` ("EMOJI", "GIFT") on
  // `element`; an empty record when there is none.
  static QJsonObject displayed_item(const rt::CanvasItem& element, const QString& id, const QString& category);
  // Draws the element's still picture of `item` into `rect`; false when it has none.
  static bool stable_social_thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item,
                                      const QRectF& rect);
  // Gifts: refreshes the element's still picture of `item` from its art when
  // that is ready; draws that still into `rect` (false when it has none).
  static void gift_still_texture(rt::CanvasItem& element, const QJsonObject& item);
  static bool stable_gift_thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item,
                                    const QRectF& rect);

  // Warm-up of a gift about to be shown: its main picture at GIFT_EDGE px and
  // its animation sheet at GIFT_EDGE x the larger of its columns and rows
  // (at most SHEET_MAX_EDGE), both ahead of other downloads. Nothing for an
  // empty item.
  static constexpr int GIFT_EDGE = 128;
  static constexpr int SHEET_MAX_EDGE = 1024;
  static void gift(const QJsonObject& item);
  static int gift_sheet_edge(const QJsonObject& item);
  // Asks for the asset at `edge` px; true when it is ready or when `ref` is
  // absent or has no id.
  static bool prepare(const QJsonObject& ref, int edge);
  // Draws the item's 128 px still thumbnail into `rect` as the item adjusts
  // it; false for an empty item or when none is ready.
  static bool thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, const QRectF& rect);

  // `rect` scaled by the item's "image_scale" (0.5..3) about its centre and
  // moved by "image_offset_x" / "image_offset_y" (-1..1 of its size).
  static QRectF adjusted_rect(const QJsonObject& item, const QRectF& rect);
  // The item's asset reference under `key` ("main", "animation"); empty when absent.
  static QJsonObject asset(const QJsonObject& item, const QString& key);
};

}  // namespace zbk::ui

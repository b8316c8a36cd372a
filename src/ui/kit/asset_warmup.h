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
};

}  // namespace zbk::ui

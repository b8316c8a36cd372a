#include "ui/kit/asset_warmup.h"

#include "runtime/canvas.h"
#include "services/remote_art.h"

namespace zbk::ui {

QJsonObject AssetWarmup::displayed_item(const rt::CanvasItem& element, const QString& id, const QString& category) {
  (void)element;
  RemoteArt* art = RemoteArt::instance();
  return art ? art->item(id, category) : QJsonObject();
}

bool AssetWarmup::stable_social_thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item,
                                          const QRectF& rect) {
  (void)element;
  RemoteArt* art = RemoteArt::instance();
  if (!art || item.isEmpty()) return false;
  const QImage still = art->still_image(item);
  if (still.isNull()) return false;
  canvas.draw_texture_rect(still, rect);
  return true;
}

void AssetWarmup::gift_still_texture(rt::CanvasItem& element, const QJsonObject& item) {
  // The still comes straight from the service each time in this form.
  (void)element;
  (void)item;
}

bool AssetWarmup::stable_gift_thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item,
                                        const QRectF& rect) {
  return stable_social_thumbnail(element, canvas, item, rect);
}

}  // namespace zbk::ui

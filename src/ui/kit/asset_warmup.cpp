/*
 * Fetches item pictures ahead of use and draws them on a canvas, with RemoteArt doing the loading
 * and holding the images. The drawing methods ask it for an image on each call, place it with
 * adjusted_rect() and return false when nothing was drawn. The warm-up methods pass it asset
 * references with the pixel edge wanted. No state is kept here, and a null RemoteArt instance is
 * handled throughout.
 */
#include "ui/kit/asset_warmup.h"

#include <algorithm>

#include "runtime/canvas.h"
#include "services/remote_art.h"

namespace zbk::ui {

// Without the service this gives an empty object, which the drawing methods answer with false.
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
  canvas.draw_texture_rect(still, adjusted_rect(item, rect));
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

namespace {

// Accepts a number or numeric text, so 1.5 and "1.5" read the same; a missing key, other types and
// unparsable text give the fallback.
double param(const QJsonObject& item, const char* key, double fallback) {
  const QJsonValue v = item.value(QStringLiteral("params")).toObject().value(QLatin1String(key));
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    if (ok) return d;
  }
  return fallback;
}

}  // namespace

QJsonObject AssetWarmup::asset(const QJsonObject& item, const QString& key) {
  return item.value(QStringLiteral("assets")).toObject().value(key).toObject();
}

// Scales about the centre, then shifts by fractions of the unscaled rect. For a 100 by 100 rect at
// (0, 0), scale 2 and x offset 0.1, the centre moves to (60, 50) and the result is 200 by 200 from
// (-40, -50).
QRectF AssetWarmup::adjusted_rect(const QJsonObject& item, const QRectF& rect) {
  const double k = std::clamp(param(item, "image_scale", 1.0), 0.5, 3.0);
  const double dx = std::clamp(param(item, "image_offset_x", 0.0), -1.0, 1.0);
  const double dy = std::clamp(param(item, "image_offset_y", 0.0), -1.0, 1.0);
  const QSizeF size = rect.size() * k;
  const QPointF centre = rect.center() + QPointF(dx * rect.width(), dy * rect.height());
  return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

int AssetWarmup::gift_sheet_edge(const QJsonObject& item) {
  const int columns = std::clamp(static_cast<int>(param(item, "animation_columns", 4)), 1, 16);
  const int rows = std::clamp(static_cast<int>(param(item, "animation_rows", 4)), 1, 16);
  // The longer side of the grid decides: 6 columns by 3 rows asks for six times GIFT_EDGE, so a
  // cell keeps about the still's size until SHEET_MAX_EDGE caps the sheet.
  return std::min(SHEET_MAX_EDGE, GIFT_EDGE * std::max(columns, rows));
}

void AssetWarmup::gift(const QJsonObject& item) {
  RemoteArt* art = RemoteArt::instance();
  if (!art || item.isEmpty()) return;
  art->prepare(asset(item, QStringLiteral("main")), GIFT_EDGE, true);
  art->prepare(asset(item, QStringLiteral("animation")), gift_sheet_edge(item), true);
}

bool AssetWarmup::prepare(const QJsonObject& ref, int edge) {
  // A reference without an id has nothing to load and counts as ready, even with no service; a
  // real one is not ready without it.
  if (ref.value(QStringLiteral("id")).toString().isEmpty()) return true;
  RemoteArt* art = RemoteArt::instance();
  return art && art->prepare(ref, edge);
}

bool AssetWarmup::thumbnail(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, const QRectF& rect) {
  (void)element;
  RemoteArt* art = RemoteArt::instance();
  if (!art || item.isEmpty()) return false;
  const QImage thumb = art->thumbnail_image(item);
  if (thumb.isNull()) return false;
  canvas.draw_texture_rect(thumb, adjusted_rect(item, rect));
  return true;
}

}  // namespace zbk::ui

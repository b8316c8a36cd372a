#include "services/design_assets.h"

namespace zbk {

QImage PackagedDesignAssets::get_or_fetch(const QJsonObject& reference, const QString& category, QSizeF size) {
  (void)category;
  (void)size;
  const QString id = reference.value(QLatin1String("id")).toString();
  const auto cached = _images.constFind(id);
  if (cached != _images.constEnd()) return cached.value();
  const auto path = _paths.constFind(id);
  if (path == _paths.constEnd()) return QImage();  // a remote asset: never here
  QImage image(path.value());
  // A packaged file that does not decode is remembered as such, not read again.
  _images.insert(id, image);
  return image;
}

}  // namespace zbk

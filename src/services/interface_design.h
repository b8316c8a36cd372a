#pragma once
// The design images the operator publishes, by asset id. Until the registry is
// filled from the bootstrap it holds none, so a part whose "image" override
// names one draws as for an image that has not arrived yet.
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QSizeF>
#include <QString>

namespace zbk {

class InterfaceDesign {
 public:
  // Design image id to its asset reference.
  const QHash<QString, QJsonObject>& assets() const { return _assets; }
  // The image of a registry entry; null while it is not available.
  QImage design_texture(const QJsonObject& reference, QSizeF size = QSizeF()) const {
    (void)reference;
    (void)size;
    return QImage();
  }
  // The image for an id, through the registry, at the level of detail for
  // `size`; null when there is none yet.
  QImage design_image(const QString& id, QSizeF size = QSizeF()) const {
    const auto it = _assets.constFind(id);
    return it == _assets.constEnd() ? QImage() : design_texture(it.value(), size);
  }

  static InterfaceDesign* instance() { return _instance; }
  static void set_instance(InterfaceDesign* design) { _instance = design; }

 private:
  QHash<QString, QJsonObject> _assets;
  static inline InterfaceDesign* _instance = nullptr;
};

}  // namespace zbk

#pragma once
// What the design images need of the asset store and the catalogue: packaged
// images registered under their asset ids, images asked for (never waited
// for) at a level of detail, start-up thumbnails and the equipped items. The
// content service implements it; until then `PackagedDesignAssets` serves the
// packaged images and answers every remote asset as not yet available.
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

#include "runtime/texture.h"

namespace zbk {

class DesignAssets {
 public:
  virtual ~DesignAssets() = default;

  // The image of asset `id` comes from this packaged path.
  virtual void register_bundled_asset(const QString& id, const QString& path) = 0;
  // The image of an asset reference, at the level of detail for `size` (empty:
  // the full image); a missing asset starts its download. Null until ready.
  virtual QImage get_or_fetch(const QJsonObject& reference, const QString& category, QSizeF size = QSizeF()) = 0;
  // Prepares the 256-pixel thumbnail of an asset so a first screen draws at once.
  // The thumbnail when it is ready at once; null otherwise.
  virtual rt::Texture prime_thumbnail(const QJsonObject& reference) = 0;
  // The equipped catalogue item ids, and one item by id ({} when unknown).
  virtual QStringList equipped_ids() const { return {}; }
  virtual QJsonObject get_item(const QString& id) const {
    (void)id;
    return {};
  }

  // Called with the asset id each time an asset becomes ready.
  void set_ready_handler(std::function<void(const QString&)> handler) { _ready = std::move(handler); }

 protected:
  void announce_ready(const QString& id) {
    if (_ready) _ready(id);
  }

 private:
  std::function<void(const QString&)> _ready;
};

// The packaged images only, decoded once and kept.
class PackagedDesignAssets final : public DesignAssets {
 public:
  void register_bundled_asset(const QString& id, const QString& path) override { _paths.insert(id, path); }
  QImage get_or_fetch(const QJsonObject& reference, const QString& category, QSizeF size = QSizeF()) override;
  rt::Texture prime_thumbnail(const QJsonObject& reference) override {
    (void)reference;
    return {};
  }

 private:
  QHash<QString, QString> _paths;
  QHash<QString, QImage> _images;
};

}  // namespace zbk

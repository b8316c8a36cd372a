#pragma once
// A cosmetics manager whose catalogue the test fills: photos by reference,
// catalogue avatars and frames by "remote:" id with their asset widths, the
// built-in frames in order, the basic ids and the local player's skins.
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>

#include "services/cosmetics_manager.h"

namespace zbk::testing {

class FakeCosmetics : public CosmeticsManager {
 public:
  struct Asset {
    QImage texture;
    int width = 0;  // the catalogue asset's declared width; 0 when it declares none
  };

  FakeCosmetics() { set_instance(this); }

  QJsonObject my_skins() const override { return skins; }
  QString basic_id(const QString& slot) const override {
    return basic.contains(slot) ? basic.value(slot) : CosmeticsManager::basic_id(slot);
  }
  QImage photo_texture(const QString& spec) override { return photos.value(spec); }
  QImage avatar_texture_of(const QString& id) override { return avatars.value(id).texture; }
  bool avatar_full_canvas(const QString& id) const override { return avatars.value(id).width >= 512; }
  QImage frame_texture_of(const QString& id) override {
    if (native_ids.contains(id)) return native_frame(id);
    return frames.value(id).texture;
  }
  double frame_canvas_scale(const QString& id) const override {
    const auto it = frames.constFind(id);
    if (it == frames.constEnd()) return 1.0;
    const int w = it->width > 0 ? it->width : 512;
    return std::max(1.0, w / 512.0);
  }
  QImage native_frame(const QString& id) override { return native_textures.value(id); }
  QStringList NATIVE_FRAMES() const override { return native_ids; }

  QJsonObject skins;
  QHash<QString, QString> basic;
  QHash<QString, QImage> photos;
  QHash<QString, Asset> avatars;
  QHash<QString, Asset> frames;
  QStringList native_ids;
  QHash<QString, QImage> native_textures;  // only the available ones
};

// A square picture of one colour, to tell apart which picture was drawn.
inline QImage solid_picture(const QColor& color, int side = 64) {
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  img.fill(color);
  return img;
}

}  // namespace zbk::testing

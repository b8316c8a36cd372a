#pragma once
// A content cache whose catalogue and textures the test sets, counting every
// texture it is asked for (id, edge, purpose, maximum, resolution kept).
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QTemporaryDir>

#include "services/remote_content.h"

namespace zbk::testing {

struct ContentFolder {
  QTemporaryDir content_folder;
};

class FakeRemoteContent : private ContentFolder, public RemoteContent {
 public:
  FakeRemoteContent() : RemoteContent(options_for(ContentFolder::content_folder)) {}

  struct Ask {
    QString id;
    int edge = 0;
    QString purpose;
    int maximum = 0;
    bool keep = false;
  };

  // Applied catalogue: items in catalogue order.
  void add(const QJsonObject& item, bool owned_item = true) {
    applied.append(item);
    if (owned_item) owned_ids.insert(item.value("id").toString());
    ++catalog_revision;
  }
  // A texture of that edge (square unless `height` is given) answered for the asset id.
  void answer(const QString& asset_id, int width, int height = -1, QColor fill = Qt::red) {
    QImage img(width, height < 0 ? width : height, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    textures.insert(asset_id, rt::Texture(img));
  }

  QJsonObject get_item(const QString& id) const override {
    for (const QJsonObject& item : applied)
      if (item.value("id").toString() == id) return item;
    return {};
  }
  QJsonArray items_of(const QString& category) const override {
    QJsonArray out;
    for (const QJsonObject& item : applied)
      if (item.value("category").toString() == category) out.append(item);
    return out;
  }
  bool is_owned(const QString& id) const override { return owned_ids.contains(id); }
  rt::Texture get_sized(const QJsonObject& ref, int pixels, const QString& category, int maximum,
                        bool preserve_resolution) override {
    asks.append({ref.value("id").toString(), pixels, category, maximum, preserve_resolution});
    return textures.value(ref.value("id").toString());
  }

  QList<QJsonObject> applied;
  QSet<QString> owned_ids;
  QHash<QString, rt::Texture> textures;
  QList<Ask> asks;

 private:
  static RemoteContentOptions options_for(const QTemporaryDir& dir) {
    RemoteContentOptions o;
    o.folder = dir.path();
    return o;
  }
};

}  // namespace zbk::testing

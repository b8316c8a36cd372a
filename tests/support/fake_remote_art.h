#pragma once
// A remote-art service whose catalogue the test fills: items by category and
// id, the art each item draws once ready, and the still picture it keeps.
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSet>

#include "runtime/canvas.h"
#include "kit/remote_art.h"

namespace zbk::testing {

class FakeRemoteArt : public RemoteArt {
 public:
  FakeRemoteArt() { set_instance(this); }
  ~FakeRemoteArt() override {
    if (instance() == this) set_instance(nullptr);
  }

  // An item {id, version} of `category`; its art and still stay unready until given.
  QJsonObject add_item(const QString& category, const QString& id) {
    const QJsonObject item{{"id", id}, {"category", category}, {"version", 1}};
    items.insert(key(category, id), item);
    return item;
  }

  QJsonObject item(const QString& id, const QString& category) const override { return items.value(key(category, id)); }
  bool draw(rt::CanvasItem&, rt::Canvas& canvas, const QJsonObject& item, const QRectF& rect, bool animated) override {
    ++draw_calls;
    last_animated = animated;
    const QImage img = art.value(item.value("id").toString());
    if (img.isNull()) return false;
    canvas.draw_texture_rect(img, rect);
    return true;
  }
  QImage still_image(const QJsonObject& item) override { return stills.value(item.value("id").toString()); }
  QImage thumbnail_image(const QJsonObject& item) override { return thumbs.value(item.value("id").toString()); }
  bool prepare(const QJsonObject& ref, int edge, bool priority, int maximum) override {
    (void)maximum;
    prepared.append({ref.value("id").toString(), edge, priority});
    return ready_assets.contains(ref.value("id").toString());
  }

  bool remote_sync_on() const override { return true; }
  static QString key(const QString& category, const QString& id) { return category + QLatin1Char('/') + id; }

  QHash<QString, QJsonObject> items;
  QHash<QString, QImage> art;     // by item id: ready art
  QHash<QString, QImage> stills;  // by item id: the remembered still
  QHash<QString, QImage> thumbs;  // by item id: the 128 px still thumbnail
  struct Prepared {
    QString asset_id;
    int edge = 0;
    bool priority = false;
  };
  QList<Prepared> prepared;    // every asset asked for, in order
  QSet<QString> ready_assets;  // asset ids prepare() answers ready
  int draw_calls = 0;
  bool last_animated = false;
};

}  // namespace zbk::testing

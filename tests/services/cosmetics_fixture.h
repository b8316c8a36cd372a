// A catalogue for the cosmetics service that the test fills, whose images
// arrive only when the test delivers them (each arrival announced as the
// content service announces one), and a settings store in a temporary folder.
#pragma once

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <memory>

#include "runtime/scheduler.h"
#include "services/cosmetics_manager.h"
#include "services/settings.h"

namespace zbk::testing {

struct FakeSkinContent : CosmeticsContent {
  bool trusted = true;
  bool synced = true;
  QString policy;
  QJsonObject controls;
  QHash<QString, QJsonObject> items;  // by id
  QStringList order;                  // catalogue order
  QSet<QString> owned;
  QHash<QString, QImage> loaded;   // asset id -> decoded image
  QHash<QString, QImage> bundled;  // asset id -> the packaged copy
  QStringList requested;           // asset ids asked for, in order
  QSet<QString> sounds;

  void add(const QJsonObject& item) {
    const QString id = item.value("id").toString();
    if (!items.contains(id)) order << id;
    items.insert(id, item);
  }

  bool catalog_trusted() const override { return trusted; }
  QString catalog_policy() const override { return policy; }
  QJsonObject native_controls() const override { return controls; }
  QJsonArray items_of(const QString& category) const override {
    QJsonArray out;
    for (const QString& id : order)
      if (items.value(id).value("category").toString() == category) out.append(items.value(id));
    return out;
  }
  QJsonObject get_item(const QString& id) const override { return items.value(id); }
  bool is_owned(const QString& id) const override { return owned.contains(id); }
  bool inventory_synced() const override { return synced; }
  QImage texture(const QJsonObject& ref, const QString&) override {
    const QString id = ref.value("id").toString();
    requested << id;
    return loaded.value(id);
  }
  bool sound(const QJsonObject& ref, const QString&) override { return sounds.contains(ref.value("id").toString()); }
  QImage prime_bundled(const QJsonObject& ref, int) override {
    const QString id = ref.value("id").toString();
    if (bundled.contains(id)) loaded.insert(id, bundled.value(id));
    return loaded.value(id);
  }
  QString item_name(const QJsonObject& item) const override { return item.value("name").toString(); }
};

inline QImage pixel_image(const QColor& c = Qt::red) {
  QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
  img.fill(c);
  return img;
}

// A catalogue item of the category with image assets named asset -> asset id.
inline QJsonObject catalogue_item(const QString& id, const QString& category, const QJsonObject& assets = {},
                                  const QJsonObject& extra = {}) {
  QJsonObject refs;
  for (auto it = assets.begin(); it != assets.end(); ++it)
    refs.insert(it.key(), QJsonObject{{"id", it.value().toString()}, {"ext", "png"}});
  QJsonObject item{{"id", id}, {"category", category}, {"name", id}, {"assets", refs}};
  for (auto it = extra.begin(); it != extra.end(); ++it) item.insert(it.key(), it.value());
  return item;
}

struct CosmeticsBench {
  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  FakeSkinContent content;
  rt::Scheduler scheduler;
  std::unique_ptr<CosmeticsManager> manager;

  CosmeticsBench() {
    SettingsOptions o;
    o.folder = dir.path();
    settings = std::make_unique<Settings>(o);
  }
  CosmeticsManager& make(CosmeticsManagerOptions o = {}) {
    o.settings = settings.get();
    o.content = &content;
    o.scheduler = &scheduler;
    manager = std::make_unique<CosmeticsManager>(o);
    return *manager;
  }
  // The image arrives and the content service says so.
  void deliver(const QString& asset_id, const QImage& img = pixel_image()) {
    content.loaded.insert(asset_id, img);
    manager->_invalidate_soon();
  }
  void step(double seconds, double dt = 0.05) {
    for (double t = 0; t < seconds - 1e-9; t += dt) scheduler.step(dt);
  }
};

}  // namespace zbk::testing

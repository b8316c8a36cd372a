/*
 * Turns pictures into a packaged catalogue on disk. asset() writes a PNG and notes it in
 * _packaged; publish() writes that set beside the caller's catalogue and starts a content service
 * on the file. Make every picture before calling publish(), which writes _packaged as it stands at
 * that moment.
 */
#include "scene_catalog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "scenes.h"

namespace zbk::gallery {

// The id is the SHA-256 of the PNG bytes, so two pictures with the same encoding share one file
// and one packaged entry.
QJsonObject SceneCatalog::asset(const QImage& img) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  img.save(&b, "png");
  const QString id = QString::fromLatin1(QCryptographicHash::hash(b.data(), QCryptographicHash::Sha256).toHex());
  const QString path = QDir(_folder).filePath(id + ".png");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(b.data());
  _packaged.insert(id, QJsonObject{{"path", path}, {"source_size", QJsonArray{img.width(), img.height()}}});
  return QJsonObject{{"id", id}, {"ext", "png"}, {"bytes", static_cast<double>(b.data().size())}};
}

QJsonObject SceneCatalog::solid(const QColor& c, QSize size) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(c);
  return asset(img);
}

std::unique_ptr<RemoteContent> SceneCatalog::publish(QJsonObject catalog) const {
  catalog.insert("version", 1);
  catalog.insert("policy", "ADMIN_ONLY_V1");
  catalog.insert("source", "gallery");
  const QString path = QDir(_folder).filePath("catalog.json");
  QFile f(path);
  if (f.open(QIODevice::WriteOnly))
    f.write(QJsonDocument(QJsonObject{{"catalog", catalog}, {"assets", _packaged}}).toJson());
  // Closing flushes the JSON to disk before the service is started on it.
  f.close();
  RemoteContentOptions ro;
  ro.folder = QDir(_folder).filePath("data");
  ro.bundled_path = path;
  ro.settings = &scene_store();
  ro.config = context().config;
  ro.i18n = context().i18n;
  ro.background_loading = false;
  auto content = std::make_unique<RemoteContent>(ro);
  content->start();
  return content;
}

}  // namespace zbk::gallery

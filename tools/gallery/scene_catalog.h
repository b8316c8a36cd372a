#pragma once
// Pictures written to a scene's temporary folder as the packaged set of a
// catalogue the back end published, and the content service over it: scenes
// show served art without a back end.
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <memory>

#include "services/remote_content.h"

namespace zbk::gallery {

class SceneCatalog {
 public:
  explicit SceneCatalog(const QString& folder) : _folder(folder) {}
  // One picture as a published asset: its file, its packaged entry and the reference items hold.
  QJsonObject asset(const QImage& img);
  QJsonObject solid(const QColor& c, QSize size);
  // Writes the catalogue (version, policy and source filled in) with the packaged set, and a started
  // content service over it that loads every picture when first asked for: a scene renders frames
  // without an event loop.
  std::unique_ptr<RemoteContent> publish(QJsonObject catalog) const;

 private:
  QString _folder;
  QJsonObject _packaged;
};

}  // namespace zbk::gallery

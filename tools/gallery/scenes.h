#pragma once
// Named scenes of the gallery: each fills a tree and may step it to a chosen moment.
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

#include "runtime/scene_tree.h"

namespace zbk::gallery {

struct SceneEntry {
  QString name;
  QString description;
  QSizeF viewport;
  std::function<void(rt::SceneTree&)> build;
};

const std::vector<SceneEntry>& scenes();
const SceneEntry* find_scene(const QString& name);

}  // namespace zbk::gallery

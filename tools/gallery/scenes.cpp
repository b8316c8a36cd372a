#include "scenes.h"

namespace zbk::gallery {

void register_canvas_scenes(std::vector<SceneSpec>& out);
void register_control_scenes(std::vector<SceneSpec>& out);

const std::vector<SceneSpec>& scenes() {
  static const std::vector<SceneSpec> all = [] {
    std::vector<SceneSpec> v;
    register_canvas_scenes(v);
    register_control_scenes(v);
    return v;
  }();
  return all;
}

const SceneSpec* find_scene(const QString& name) {
  for (const SceneSpec& s : scenes()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace zbk::gallery

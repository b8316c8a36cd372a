#pragma once
// What the kit's tests share: the look switches set per test on a real
// configuration in a temporary folder, a counter of the tap feedback, and a
// tree to put widgets in.
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/game_feel.h"

namespace zbk::testing {

// The process-wide configuration for the length of a test.
class Look {
 public:
  explicit Look(const QString& material = QStringLiteral("luxury"), bool uniform = true) {
    GameConfigOptions o;
    o.folder = _dir.path();
    o.design_path = _dir.filePath("none.json");
    config = std::make_unique<GameConfig>(o);
    set(material, uniform);
    GameConfig::set_instance(config.get());
  }
  ~Look() { GameConfig::set_instance(nullptr); }
  void set(const QString& material, bool uniform = true) {
    config->apply_override_set({{"design.system.material", material}, {"design.system.uniform", uniform}}, "t", "t",
                               "test");
  }
  std::unique_ptr<GameConfig> config;

 private:
  QTemporaryDir _dir;
};

// Counts the interface taps fired while it lives.
class Taps : public GameFeel {
 public:
  Taps() { GameFeel::set_instance(this); }
  ~Taps() override { GameFeel::set_instance(nullptr); }
  void event(const QString& name, const QJsonObject& = {}) override {
    if (name == QLatin1String("UI_TAP")) ++count;
  }
  int count = 0;
};

}  // namespace zbk::testing

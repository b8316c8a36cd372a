#pragma once
// A scene tree with the services a match view reads (cosmetics, the feel
// events it raises, a configuration made on first use) on a stepped clock.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "runtime/scene_tree.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"

namespace zbk::test {

class CountingFeel : public GameFeel {
 public:
  void event(const QString& name, const QJsonObject& context) override {
    events << name;
    contexts << context;
  }
  QStringList events;
  QList<QJsonObject> contexts;
};

class ViewStage : public ::testing::Test {
 protected:
  static constexpr double FRAME = 1.0 / 60.0;

  void SetUp() override {
    CosmeticsManager::set_instance(&cosmetics);
    GameFeel::set_instance(&feel);
  }
  void TearDown() override {
    GameFeel::set_instance(nullptr);
    CosmeticsManager::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
  }
  void configure(const QJsonObject& values) {
    if (!config) {
      GameConfigOptions o;
      o.folder = dir.path();
      o.design_path = dir.filePath("none.json");
      config = std::make_unique<GameConfig>(o);
      GameConfig::set_instance(config.get());
    }
    config->apply_override_set(values, "t", "t", "test");
  }
  void frame() { tree.step(FRAME); }
  void run(double s) {
    for (int i = 0, n = static_cast<int>(std::lround(s / FRAME)); i < n; ++i) frame();
  }
  int count(const QString& name) const { return static_cast<int>(feel.events.count(name)); }

  CosmeticsManager cosmetics;
  CountingFeel feel;
  QTemporaryDir dir;
  std::unique_ptr<GameConfig> config;
  rt::SceneTree tree;
};

}  // namespace zbk::test

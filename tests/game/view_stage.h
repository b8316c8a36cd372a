#pragma once
// A scene tree with the services a match view reads (cosmetics, the feel
// events it raises, a configuration made on first use) on a stepped clock.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "game/view/skin_sources.h"
#include "runtime/scene_tree.h"
#include "services/audio_sound.h"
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

// A dice skin the test sets, whatever id is asked (the ids asked are kept),
// and a skin source whose only sound is the skin sound named `own`.
class DiceSkinStub : public CosmeticsManager {
 public:
  const skins::DiceSkin& dice_record(const QString& id, bool) override {
    asked << id;
    return skin;
  }
  skins::DiceSkin skin = skins::classic_dice();
  QStringList asked;
};

class OwnDiceSound : public SkinSources {
 public:
  explicit OwnDiceSound(QString own = QStringLiteral("own")) : own(std::move(own)) {}
  QImage image(const skins::Tex&, const QString&, double) override { return {}; }
  SoundRef dice_sound(const skins::DiceSkin& skin) override { return skin.sound == own ? sound : nullptr; }
  QString own;
  SoundRef sound = AudioSound::from_samples(std::vector<float>(4410, 0.1f), 1, 44100);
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

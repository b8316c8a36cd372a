#include "services/audio_manager.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "services/game_feel.h"

using namespace zbk;

namespace {
class RecordingFeel : public GameFeel {
 public:
  void event(const QString& name, const QJsonObject&) override { fired << name; }
  QStringList fired;
};
}  // namespace

TEST(AudioManager, ClickFiresTheTapFeedback) {
  AudioManager::click();  // no feedback service yet: nothing happens
  {
    RecordingFeel feel;
    GameFeel::set_instance(&feel);
    AudioManager::click();
    AudioManager::click();
    EXPECT_EQ(feel.fired, (QStringList{"UI_TAP", "UI_TAP"}));
  }
  EXPECT_EQ(GameFeel::instance(), nullptr);  // a freed service uninstalls itself
  AudioManager::click();
}

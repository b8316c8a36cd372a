#include "services/audio_manager.h"

#include "services/game_feel.h"

namespace zbk {

void AudioManager::click() {
  if (GameFeel* feel = GameFeel::instance()) feel->event(QStringLiteral("UI_TAP"));
}

}  // namespace zbk

#pragma once
// What a match source needs of the client's services: each is a pointer its
// owner fills, and a null pointer skips that step (no analytics, no
// checkpoint, default settings). Tests hand in fakes.
#include "services/action_metrics.h"
#include "services/checkpoint_keeper.h"
#include "services/equipped_skins.h"
#include "services/event_tracker.h"

namespace zbk {

namespace rt {
class AppLifecycle;
}
class GameConfig;
class Settings;

struct MatchSourceServices {
  EventTracker* analytics = nullptr;       // rule events, match start and end, gifts, abandon
  ActionMetrics* metrics = nullptr;        // stages of the player's roll or move
  CheckpointKeeper* checkpoint = nullptr;  // offline matches survive the app being ended
  EquippedSkins* cosmetics = nullptr;      // the device player's skins on its seats
  Settings* settings = nullptr;            // name, avatar, coins, animation speed, training results
  const GameConfig* config = nullptr;      // computer players' pacing
  rt::AppLifecycle* lifecycle = nullptr;   // going to the background saves the checkpoint
};

}  // namespace zbk

#pragma once
// The client services the live-ops pieces read: the catalogue with its events,
// progress and inbox, the settings that hold the seen map, the configuration
// with the server-corrected clock, the rewarded videos, the connection that
// names the player and the analytics that record what the player opened.
// Each empty one is the process-wide service; a test fills its own, so no
// piece reads a global it was not given.
#include <QString>

namespace zbk {

class EventTracker;
class GameConfig;
class PlayerConnection;
class RemoteContent;
class RewardedAds;
class Settings;

struct LiveOpsServices {
  RemoteContent* content = nullptr;
  Settings* settings = nullptr;
  const GameConfig* config = nullptr;
  RewardedAds* ads = nullptr;              // no videos while there is none
  PlayerConnection* connection = nullptr;  // the signed-in player; "" while there is none
  EventTracker* analytics = nullptr;       // where event views are recorded

  // These services, each empty one taken from the process-wide service.
  LiveOpsServices resolved() const;
  // The signed-in player's id, "" before sign-in.
  QString player_id() const;
  // Server-corrected unix seconds; the device's clock without a configuration.
  double server_now() const;
};

}  // namespace zbk

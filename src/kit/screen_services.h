#pragma once
// What a lobby screen needs of the client's services. The shell fills it when
// it opens the screen, so a screen reads no process-wide service; a null
// pointer is taken from the process-wide service only for a screen built
// bare (tests, the gallery), and the connection stays null then: offline.
namespace zbk {
class AudioManager;
class CosmeticsManager;
class EventTracker;
class PlayerConnection;
class RemoteContent;
class Settings;
}  // namespace zbk

namespace zbk::ui {

struct ScreenServices {
  PlayerConnection* connection = nullptr;  // the game server; offline while null
  CosmeticsManager* cosmetics = nullptr;   // equipped skins, photo choice
  RemoteContent* content = nullptr;        // catalogue, profile photos
  AudioManager* audio = nullptr;           // interface sounds
  Settings* settings = nullptr;            // the player's stored choices
  EventTracker* analytics = nullptr;       // screen events

  // These services, each empty one taken from the process-wide service.
  ScreenServices or_process_wide() const;
};

}  // namespace zbk::ui

#pragma once
// The client's sound pool. Widgets reach it only for the interface tap
// feedback; its sound and vibration are the sound theme's, not the caller's.
namespace zbk {

class AudioManager {
 public:
  // Fires "UI_TAP" through the feedback service; nothing when there is none.
  static void click();
};

}  // namespace zbk

/*
 * Completes a copy of a screen's services from the process-wide instances, keeping every pointer
 * that was already given.
 */
#include "kit/screen_services.h"

#include "services/analytics_manager.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "services/settings.h"

namespace zbk::ui {

// The stored struct keeps its nulls, so each call looks the instances up afresh.
ScreenServices ScreenServices::or_process_wide() const {
  ScreenServices s = *this;
  if (!s.cosmetics) s.cosmetics = CosmeticsManager::instance();
  if (!s.content) s.content = RemoteContent::instance();
  if (!s.audio) s.audio = AudioManager::instance();
  if (!s.settings) s.settings = Settings::instance();
  if (!s.analytics) s.analytics = AnalyticsManager::instance();
  return s;
}

}  // namespace zbk::ui

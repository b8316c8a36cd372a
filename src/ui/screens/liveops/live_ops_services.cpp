/*
 * Fills the gaps of a service bundle from the process-wide instances and answers from the result
 * who is playing and what time the server has.
 */
#include "ui/screens/liveops/live_ops_services.h"

#include "core/clock.h"
#include "net/network_manager.h"
#include "services/analytics_manager.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/rewarded_ads.h"
#include "services/settings.h"

namespace zbk {

// Works on a copy: the caller's bundle is untouched and pointers already set are kept. A member
// can still be null afterwards, so users test before use.
LiveOpsServices LiveOpsServices::resolved() const {
  LiveOpsServices s = *this;
  if (!s.content) s.content = RemoteContent::instance();
  if (!s.settings) s.settings = Settings::instance();
  if (!s.config) s.config = GameConfig::instance();
  if (!s.ads) s.ads = RewardedAds::instance();
  if (!s.connection) s.connection = NetworkManager::instance();
  if (!s.analytics) s.analytics = AnalyticsManager::instance();
  return s;
}

QString LiveOpsServices::player_id() const {
  const LiveOpsServices s = resolved();
  return s.connection ? s.connection->account_id() : QString();
}

double LiveOpsServices::server_now() const {
  const LiveOpsServices s = resolved();
  return s.config ? s.config->server_now() : SystemClock::instance()->unix_time();
}

}  // namespace zbk

#pragma once
// What the connection needs of services that other parts of the client build.
// Every pointer may be null while that service does not exist yet; the
// connection then skips the step. The interfaces themselves live with the
// services that implement them: net may include services, not the reverse.
#include "services/app_shell.h"
#include "services/connection_sinks.h"
#include "services/event_tracker.h"
#include "services/metric_recorder.h"

namespace zbk {

struct ConnectionServices {
  AccountSkins* cosmetics = nullptr;
  ShownBalance* reward_reveal = nullptr;
  InventorySink* content = nullptr;
  LanguageByCountry* translation = nullptr;
  EventTracker* analytics = nullptr;  // "reconnect", "disconnect"
  MetricRecorder* metrics = nullptr;  // "rtt", "socket_closed", time-outs, "websocket_send"
};

}  // namespace zbk

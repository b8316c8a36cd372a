// Settings and a connection for tests that sign in over a scripted or local
// socket: one way to make them, so every fixture starts from the same store.
#pragma once

#include <QString>
#include <memory>

#include "net/network_manager.h"
#include "services/build_info.h"
#include "services/settings.h"

namespace zbk::test {

// A settings store over `folder`, not yet loaded.
inline std::unique_ptr<Settings> test_settings(const QString& folder, const BuildInfo& build,
                                               const Clock* clock = nullptr) {
  SettingsOptions so;
  so.folder = folder;
  so.build = build;
  so.clock = clock;
  return std::make_unique<Settings>(so);
}

// Settings loaded from `folder`, as the given build finds them there.
inline std::unique_ptr<Settings> loaded_settings(const QString& folder, const Clock* clock,
                                                 const BuildInfo& build = BuildInfo::development()) {
  auto settings = test_settings(folder, build, clock);
  settings->load_settings();
  return settings;
}

// A connection over `settings` that logs nothing; real sockets when `sockets` is null.
inline NetworkManagerOptions quiet_connection(Settings* settings, const Clock* clock,
                                              SocketFactory* sockets = nullptr) {
  NetworkManagerOptions o;
  o.settings = settings;
  o.clock = clock;
  o.sockets = sockets;
  o.log = [](const QString&) {};
  return o;
}

}  // namespace zbk::test

#pragma once
// The competitive layer built on a store as the server's start builds it, once the store has
// loaded (its journals recovered), for tests that use the two without a server. Keep it beside
// the store and let it go first.
#include <memory>

#include "server/meta/competitive/competitive_system.h"
#include "server/store/server_store.h"

namespace zbk::test {

// None when the store's own load failed, as the server builds none then.
inline std::unique_ptr<server::CompetitiveSystem> competitive_beside(server::ServerStore& store) {
  if (!store.load_error().isEmpty()) return nullptr;
  return std::make_unique<server::CompetitiveSystem>(&store);
}

}  // namespace zbk::test

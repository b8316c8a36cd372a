#include "services/remote_art.h"

namespace zbk {

namespace {
RemoteArt* g_art = nullptr;
}

RemoteArt* RemoteArt::instance() {
  return g_art;
}

void RemoteArt::set_instance(RemoteArt* art) {
  g_art = art;
}

}  // namespace zbk

/*
 * Hands out the registered safe area, or a desktop one built on first use.
 */
#include "services/safe_area.h"

namespace zbk {

namespace {
const SafeArea* g_area = nullptr;
}

const SafeArea& SafeArea::instance() {
  static const SafeArea desktop{BuildInfo::release()};
  return g_area ? *g_area : desktop;
}

void SafeArea::set_instance(const SafeArea* area) {
  g_area = area;
}

}  // namespace zbk

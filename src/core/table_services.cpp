/*
 * Keeps one program-wide pointer to the installed services, read and replaced atomically; while it
 * is null, readers share one default instance.
 */
#include "core/table_services.h"

#include <atomic>

namespace zbk {

namespace {
std::atomic<const TableServices*> g_installed{nullptr};
}

const TableServices& TableServices::current() {
  static const TableServices fallback;
  const TableServices* s = g_installed.load(std::memory_order_acquire);
  return s ? *s : fallback;
}

void TableServices::install(const TableServices* services) {
  g_installed.store(services, std::memory_order_release);
}

}  // namespace zbk

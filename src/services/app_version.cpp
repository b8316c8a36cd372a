#include "services/app_version.h"

// The build passes the version to this one source, so a new version
// recompiles one file; without it the build stops here rather than ship a
// version the servers refuse.
#ifndef ZBK_APP_VERSION
#error "ZBK_APP_VERSION is set by the build (the project version)"
#endif

namespace zbk {

QString app_version() {
  return QStringLiteral(ZBK_APP_VERSION);
}

}  // namespace zbk

#pragma once
// The app's version: the project version set once in the build, sent in the
// server's hello, the update check and every analytics record.
#include <QString>

namespace zbk {

QString app_version();

}  // namespace zbk

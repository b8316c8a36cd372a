#pragma once
// zbk_gallery --app: the whole client headless, driven by steps.
#include <QStringList>

namespace zbk::gallery {

// The exit code: 0, 2 for bad options, 3 when a step failed.
int run_app_mode(const QStringList& args);

}  // namespace zbk::gallery

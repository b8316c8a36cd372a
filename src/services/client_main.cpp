// The client's entry until the app shell exists: the process-wide services
// are created in their start-up order, so a run already keeps its settings
// and configuration, and the missing screens are said plainly.
#include "main/client_main.h"

#include <QGuiApplication>
#include <cstdio>

#include "services/game_config.h"
#include "services/settings.h"

namespace zbk {

int client_main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zembrik"));
  BuildInfo::set_current(BuildInfo::detect());
  Settings settings;
  Settings::set_instance(&settings);
  settings.load_settings();
  GameConfig config;
  GameConfig::set_instance(&config);
  settings.set_config(&config);
  std::fprintf(stderr, "zembrik: the client screens are not built yet; start the server with --server\n");
  Settings::set_instance(nullptr);
  GameConfig::set_instance(nullptr);
  return 1;
}

}  // namespace zbk

// The client's entry: the composition builds the services, the window and the
// App, and the event loop runs until the player quits.
#include "main/client_main.h"

#include <QGuiApplication>

#include "services/build_info.h"
#include "ui/shell/client_composition.h"

namespace zbk {

int client_main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zembrik"));
  BuildInfo::set_current(BuildInfo::detect());
  ClientCompositionOptions options;
  options.build = BuildInfo::current();
  options.user_args = ClientComposition::user_args_of(QCoreApplication::arguments());
  options.sync_content = true;
  ClientComposition client(options);
  client.start();
  return QGuiApplication::exec();
}

}  // namespace zbk

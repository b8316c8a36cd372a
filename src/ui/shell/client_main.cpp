// The client's entry: the composition builds the services, the window and the
// App, and the event loop runs until the player quits.
#include "ui/shell/client_main.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include "net/voice_transport.h"
#include "services/build_info.h"
#include "services/log_tee.h"
#include "ui/shell/client_composition.h"

namespace zbk {

int client_main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zembrik"));
  BuildInfo::set_current(BuildInfo::detect());
  // Everything the client prints also goes to this run's log file.
  const std::unique_ptr<LogTee> tee = LogTee::start(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  ClientCompositionOptions options;
  if (tee) options.log_file = tee->path();
  options.build = BuildInfo::current();
  options.user_args = ClientComposition::user_args_of(QCoreApplication::arguments());
  options.sync_content = true;
  // Table voice reaches the relay over TLS from the real client only.
  WebSocketVoiceFactory voice_relay;
  VoiceTransportFactory::set_instance(&voice_relay);
  ClientComposition client(options);
  client.start();
  const int code = QGuiApplication::exec();
  VoiceTransportFactory::set_instance(nullptr);
  return code;
}

}  // namespace zbk

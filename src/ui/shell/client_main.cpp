// The client's entry: the command line is read first (help and refusals need
// no window), then the composition builds the services, the window and the
// App, and the event loop runs until the player quits.
#include "ui/shell/client_main.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "net/voice_transport.h"
#include "services/build_info.h"
#include "services/game_config.h"
#include "services/log_tee.h"
#include "services/page_bridge.h"
#include "ui/shell/client_command_line.h"
#include "ui/shell/client_composition.h"

namespace zbk {

namespace {
int finish(const ClientCommandLine& line) {
  std::FILE* stream = line.outcome == ClientCommandLine::HELP ? stdout : stderr;
  const QByteArray text = line.text.toLocal8Bit();
  std::fputs(text.constData(), stream);
  if (!text.endsWith('\n')) std::fputc('\n', stream);
  return line.exit_code();
}
}  // namespace

int client_main(int argc, char** argv) {
  QStringList raw;
  for (int i = 1; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
  ClientCommandLine line = ClientCommandLine::parse(raw);
  // Before the platform is known a build counts as headless, so only a build
  // that can never be a development one refuses here, without needing a display.
  line.check_build(BuildInfo::detect());
  if (line.outcome != ClientCommandLine::RUN) return finish(line);
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zembrik"));
  BuildInfo::set_current(BuildInfo::detect());
  // Whether the build honours a development run is known once the platform is.
  line.check_build(BuildInfo::current());
  if (line.outcome != ClientCommandLine::RUN) return finish(line);
  const QString folder = line.folder();
  QDir().mkpath(folder);
  // Everything the client prints also goes to this run's log file.
  const std::unique_ptr<LogTee> tee = LogTee::start(folder);
  ClientCompositionOptions options;
  if (tee) options.log_file = tee->path();
  options.build = BuildInfo::current();
  line.apply_to(options);
  options.sync_content = true;
  // Only a web build has a page; the admin back end's preview page qualifies by its address.
  options.preview = GameConfig::page_is_preview(PageBridge::instance());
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

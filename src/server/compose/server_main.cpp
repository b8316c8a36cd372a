#include "server/compose/server_main.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "server/compose/game_server.h"
#include "server/hub/server_command_line.h"

namespace zbk::server {

namespace {
int g_signal_fds[2] = {-1, -1};

void on_signal(int) {
  const char b = 1;
  // Only a byte into the pipe: the frame loop's thread does the stopping.
  [[maybe_unused]] const ssize_t w = ::write(g_signal_fds[1], &b, 1);
}

int parse_port(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok && v > 0 ? v : -1;
}

int network_threads() {
  return std::clamp(QThread::idealThreadCount() / 3, 2, 4);
}

void raise_open_file_limit() {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  // 2000 sockets plus files: ask for the hard limit.
  if (lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
}
}  // namespace

LaunchOptions resolve_launch(const QStringList& args, const QString& env_port, const QString& env_data) {
  LaunchOptions o;
  o.port = parse_port(env_port);
  o.data_dir = env_data;
  for (const QString& a : args) {
    if (a.startsWith(QStringLiteral("--port="))) {
      const int p = parse_port(a.mid(7));
      if (p > 0) o.port = p;
    } else if (a.startsWith(QStringLiteral("--data="))) {
      o.data_dir = a.mid(7);
    }
  }
  return o;
}

int server_main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  // Help and refusals before anything is opened or written.
  if (const ServerCommandLine line = ServerCommandLine::check(args); line.outcome != ServerCommandLine::RUN) {
    const QByteArray text = line.text.toLocal8Bit();
    std::FILE* stream = line.outcome == ServerCommandLine::HELP ? stdout : stderr;
    std::fputs(text.constData(), stream);
    if (!text.endsWith('\n')) std::fputc('\n', stream);
    return line.exit_code();
  }
#if defined(__GLIBC__) && !defined(ZBK_JEMALLOC)
  // Where the system's heap serves the server (the sanitizer builds; the others link jemalloc).
  // Large buffers (a match's log, a profiles file being written) get mappings of their own, so they go
  // back to the system when freed instead of waiting in a heap that long-lived small records keep
  // fragmented. A fixed threshold also stops glibc raising it after the first large free.
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  // A heap for the frame thread, one for the storage writer and one for each network thread, so
  // that none takes turns with the frame thread's; one for each thread that allocates would be kept
  // after it ends. The writer's helper threads allocate nothing (store_writer.cpp), so none of them
  // holds a heap's lock while the frame waits for it.
  ::mallopt(M_ARENA_MAX, 2 + network_threads());
  // No fast bins: small blocks freed into them pile up, and the next larger request that finds no
  // block at hand merges the whole pile at once, a millisecond or more in the middle of a frame.
  // Freed blocks are merged as they are freed instead; the per-thread caches stay in front.
  ::mallopt(M_MXFAST, 0);
#endif
  raise_open_file_limit();
  ::signal(SIGPIPE, SIG_IGN);
  // Qt's own dispatcher: the glib one pays a walk of every socket's notifier each time a
  // write notifier toggles, which with 2,000 sockets is a sixth of the frame thread.
  // Read when the application (and each later thread) makes its dispatcher.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  const LaunchOptions opts =
      resolve_launch(args, qEnvironmentVariable("ZBK_GAME_PORT"), qEnvironmentVariable("ZBK_GAME_DATA"));

  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_fds) == 0) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
  }
  QSocketNotifier notifier(g_signal_fds[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char b = 0;
    [[maybe_unused]] const ssize_t r = ::read(g_signal_fds[0], &b, 1);
    app.quit();
  });

  GameServer server;
  server.set_arguments(args);
  // Reading, WebSocket framing and writing run on threads of their own, so that the frame thread
  // spends its time on the game: with 10,000 sockets the system's poll of them and their
  // writes were half of it.
  server.set_listener_factory([](TransportLimits limits) {
    limits.network_threads = network_threads();
    return make_websocket_listener(limits);
  });
  if (server.start(opts.port, opts.data_dir) != StartResult::OK) return 1;

  QTimer frames;
  frames.setTimerType(Qt::PreciseTimer);
  frames.setInterval(17);  // at most 60 frames a second
  QObject::connect(&frames, &QTimer::timeout, &server, [&] { server.frame(); });
  frames.start();
  app.exec();
  frames.stop();
  server.stop();
  // Let the close frames leave before the process goes.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  return 0;
}

}  // namespace zbk::server

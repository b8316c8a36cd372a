#pragma once
// The real server process on a loopback port, linked to a back-end stand-in
// through --admin-url and --admin-key-file, with its output kept line by line.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>

#include "server_harness.h"

namespace zbk::test {

// Lets the sockets, the stand-in and the process's output move until `done` holds.
inline bool pump_until(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

class LinkedServer {
 public:
  ~LinkedServer() { stop(); }
  bool start(const QString& data, const QString& admin_url, const QString& key_file) {
    lines.clear();
    _port = ServerHarness::free_port();
    _proc = std::make_unique<QProcess>();
    _proc->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(_proc.get(), &QProcess::readyReadStandardOutput, [this] {
      while (_proc->canReadLine()) lines.append(QString::fromUtf8(_proc->readLine()).trimmed());
    });
    _proc->start(qEnvironmentVariable("ZBK_SERVER_BIN"),
                 {"--server", QStringLiteral("--port=%1").arg(_port), "--data=" + data, "--admin-url=" + admin_url,
                  "--admin-key-file=" + key_file});
    return _proc->waitForStarted(10000) && wait_line("a escutar em ws://");
  }
  bool wait_line(const QString& text, int ms = 20000) {
    return pump_until(
        [&] {
          for (const QString& l : lines)
            if (l.contains(text)) return true;
          return false;
        },
        ms);
  }
  void stop() {
    if (!_proc) return;
    _proc->terminate();
    if (!_proc->waitForFinished(20000)) _proc->kill();
    _proc.reset();
  }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1/").arg(_port); }
  std::string output() const { return lines.join('\n').toStdString(); }

  QStringList lines;

 private:
  std::unique_ptr<QProcess> _proc;
  int _port = 0;
};

}  // namespace zbk::test

// A private X display for real-window tests: Xvfb on a display it picks
// itself (-displayfd reports it once ready), stopped with the test.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace zbk::test {

class XServer {
 public:
  // `screen` as Xvfb takes it, e.g. "800x600x24".
  bool start(const QString& screen) {
    const QString bin = QStandardPaths::findExecutable("Xvfb");
    if (bin.isEmpty()) return false;
    _proc.setProgram(bin);
    _proc.setArguments({"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
    _proc.start();
    if (!_proc.waitForStarted(10000)) return false;
    QByteArray out;
    while (!out.contains('\n')) {
      if (!_proc.waitForReadyRead(30000)) return false;
      out += _proc.readAllStandardOutput();
    }
    _display = ":" + QString::fromLatin1(out.trimmed());
    return true;
  }
  QString display() const { return _display; }
  ~XServer() { stop(_proc); }
  XServer() = default;
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Terminates a child process, killing it when it does not go in 5 s.
  static void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) p.kill();
    p.waitForFinished(5000);
  }

 private:
  QProcess _proc;
  QString _display;
};

}  // namespace zbk::test

#pragma once
// The real game server as a child process on a loopback port with its own
// data folder, for client tests that talk to it over real sockets.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

namespace zbk::test {

// Lets the event loop run for `ms` of real time (the sockets' traffic).
inline void spin_events(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class ServerProcess {
 public:
  ~ServerProcess() { kill(); }

  // Port 0: any free port, read back from the server's start line.
  bool start(const QString& data_dir, int port = 0) {
    if (port == 0) {
      QFile cfg(data_dir + "/server_config.json");
      if (!cfg.exists() && (!cfg.open(QIODevice::WriteOnly) || cfg.write("{\"port\": 0}") < 0)) return false;
    }
    _proc = std::make_unique<QProcess>();
    _proc->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{"--data=" + data_dir};
    if (port > 0) args << "--port=" + QString::number(port);
    _proc->start(qEnvironmentVariable("ZBK_SERVER_BIN"), args);
    if (!_proc->waitForStarted(10000)) return false;
    static const QRegularExpression listening(QStringLiteral("ws://[^: ]+:(\\d+)"));
    QElapsedTimer t;
    t.start();
    QByteArray pending;
    while (t.elapsed() < 30000) {
      if (!_proc->waitForReadyRead(200) && _proc->state() != QProcess::Running) return false;
      pending += _proc->readAllStandardOutput();
      _out = pending;
      const QRegularExpressionMatch m = listening.match(QString::fromUtf8(pending));
      if (m.hasMatch()) {
        _port = m.captured(1).toInt();
        return _port > 0;
      }
    }
    return false;
  }

  void kill() {
    if (!_proc) return;
    _proc->kill();
    _proc->waitForFinished(10000);
    _proc.reset();
  }

  int port() const { return _port; }
  // Everything the server wrote to its standard output so far (its log lines).
  QString output() {
    if (_proc) _out += _proc->readAllStandardOutput();
    return QString::fromUtf8(_out);
  }
  QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(_port); }

 private:
  std::unique_ptr<QProcess> _proc;
  QByteArray _out;
  int _port = 0;
};

}  // namespace zbk::test

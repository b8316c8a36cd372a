// The real zembrik-server process: start order, configuration file, JSON log
// lines, health file, refusal of damaged data, and a clean stop on SIGTERM.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/compose/server_main.h"
#include "server/hub/server_config.h"
#include "server/server_harness.h"

using namespace zbk;

namespace {

// The path is read from ZBK_SERVER_BIN on each call. An unset variable gives an empty string,
// which the first test asserts against before it starts anything.
QString server_bin() {
  return qEnvironmentVariable("ZBK_SERVER_BIN");
}

// One child process with the log lines read from it so far. Lines are appended and never dropped,
// so a wait can also be met by a line that an earlier wait already read.
struct ServerRun {
  QProcess proc;
  QStringList lines;

  void start(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    // The environment has to be in place before start(), since a running process keeps the one it
    // was given.
    proc.setProcessEnvironment(env);
    proc.start(server_bin(), args);
    proc.waitForStarted(10000);
  }
  // Waits (real time: the process runs its own clock) for a log line containing `text`.
  bool wait_line(const QString& text, int ms = 20000) {
    // An ended process can add no more lines, so the loop gives up on NotRunning instead of using
    // up the limit. That also covers a binary that failed to start.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      read_lines();
      for (const QString& l : lines)
        if (l.contains(text)) return true;
      if (proc.state() == QProcess::NotRunning) return false;
      // This wait also moves the child's output into QProcess's buffer, as no event loop runs
      // inside this loop. Its 100 ms cap lets the time limit be looked at again when the server is
      // silent.
      proc.waitForReadyRead(100);
    }
    return false;
  }
  void read_lines() {
    while (proc.canReadLine()) lines.append(QString::fromUtf8(proc.readLine()).trimmed());
  }
  // Gives the exit code, or -1 when a signal ended the process. A server that died of SIGTERM
  // itself would give -1, so the 0 expected after terminate() means it caught the signal and left
  // by its own path.
  int finish(int ms = 20000) {
    proc.waitForFinished(ms);
    read_lines();
    // canReadLine() is false for a last line without its newline, so what remains is taken whole
    // and split here.
    const QByteArray rest = proc.readAllStandardOutput();
    for (const QByteArray& l : rest.split('\n'))
      if (!l.trimmed().isEmpty()) lines.append(QString::fromUtf8(l).trimmed());
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
  }
};

// The text stops before the folder, so a match depends on the port and not on how the data path is
// printed.
QString listening_line(int port) {
  return QStringLiteral("ws://0.0.0.0:%1  (dados: ").arg(port);
}

}  // namespace

TEST(ServerProcess, StartsServesAndStopsCleanlyOnSigterm) {
  ASSERT_FALSE(server_bin().isEmpty());
  QTemporaryDir dir;
  const QString data = dir.path() + "/data";
  const int port = test::ServerHarness::free_port();
  ServerRun run;
  run.start({"--server", QStringLiteral("--port=%1").arg(port), "--data=" + data});
  ASSERT_TRUE(run.wait_line(listening_line(port))) << run.lines.join("\n").toStdString();

  for (const QString& line : run.lines) {
    // The raw text is compared because a parsed QJsonObject sorts its keys: that "timestamp" comes
    // first can be seen only here.
    ASSERT_TRUE(line.startsWith(R"({"timestamp":")")) << line.toStdString();
    QJsonObject o;
    ASSERT_TRUE(json::parse_object(line.toUtf8(), &o));
    // keys() comes back sorted, hence the alphabetical list. An exact match also fails on an extra
    // field.
    EXPECT_EQ(o.keys(), (QStringList{"event", "level", "message", "service", "timestamp"}));
    EXPECT_EQ(o.value("level").toString(), "info");
    EXPECT_EQ(o.value("service").toString(), "game");
    EXPECT_EQ(o.value("event").toString(), "server_log");
    EXPECT_EQ(o.value("timestamp").toString().size(), 19);
  }

  QByteArray bytes;
  QJsonObject cfg;
  ASSERT_TRUE(read_file(data + "/server_config.json", &bytes));
  ASSERT_TRUE(json::parse_object(bytes, &cfg));
  // The count catches a key added to or lost from defaults() itself, which the next comparison
  // cannot notice because both of its sides would change together.
  EXPECT_EQ(cfg.size(), 26);
  EXPECT_EQ(cfg, server::ServerConfig::defaults());
  EXPECT_EQ(QFileInfo(data).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  QJsonObject health;
  ASSERT_TRUE(read_file(data + "/runtime_health.json", &bytes));
  ASSERT_TRUE(json::parse_object(bytes, &health));
  EXPECT_TRUE(health.value("ready").toBool());

  QWebSocket ws;
  ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
  // QWebSocket connects through this process's event loop, so the wait has to pump events; merely
  // sleeping would leave it connecting.
  QElapsedTimer t;
  t.start();
  while (ws.state() != QAbstractSocket::ConnectedState && t.elapsed() < 10000) test::pump_events();
  EXPECT_EQ(ws.state(), QAbstractSocket::ConnectedState);
  EXPECT_TRUE(run.wait_line("connection_opened"));

  run.proc.terminate();  // SIGTERM
  EXPECT_EQ(run.finish(), 0);
  // The client sent no request, so the file must be there after a stop even when nobody signed in.
  EXPECT_TRUE(QFileInfo::exists(data + "/profiles.json"));
}

TEST(ServerProcess, DamagedProfilesRefuseStartAndStayByteIdentical) {
  // A root that is an array, a balance held as text instead of a number, and an object cut off
  // after its comma: one wrong shape, one wrong field type, one syntax error.
  const QByteArray cases[] = {
      "[]",
      R"({"P1":{"coins":"10","token":"t","stats":{}}})",
      R"({"P1":{"coins":10,"token":"t","stats":{}},)",
  };
  for (const QByteArray& content : cases) {
    QTemporaryDir dir;
    ASSERT_TRUE(write_file_atomic(dir.path() + "/profiles.json", content));
    ServerRun run;
    run.start({"--server", QStringLiteral("--port=%1").arg(test::ServerHarness::free_port()), "--data=" + dir.path()});
    // No terminate() comes first: the server has to give up by itself, with code 1.
    EXPECT_EQ(run.finish(), 1) << content.toStdString();
    EXPECT_TRUE(run.lines.join("\n").contains("storage_corrupt_start_refused")) << content.toStdString();
    QByteArray after;
    read_file(dir.path() + "/profiles.json", &after);
    EXPECT_EQ(after, content);
  }
}

TEST(ServerProcess, PortPrecedenceAndAConfigFileThatIsNotAnObject) {
  QTemporaryDir dir;
  const QByteArray not_object = "[]";
  ASSERT_TRUE(write_file_atomic(dir.path() + "/server_config.json", not_object));
  const int env_port = test::ServerHarness::free_port();
  const int arg_port = test::ServerHarness::free_port();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZBK_GAME_PORT", QString::number(env_port));
  // A folder that must never appear. Its absence at the end shows that --data won before anything
  // was created in the environment's folder.
  env.insert("ZBK_GAME_DATA", dir.path() + "/unused");
  ServerRun run;
  run.start({"--server", "--", QStringLiteral("--port=%1").arg(arg_port), "--data=" + dir.path()}, env);
  ASSERT_TRUE(run.wait_line(listening_line(arg_port))) << run.lines.join("\n").toStdString();
  run.proc.terminate();
  EXPECT_EQ(run.finish(), 0);
  QByteArray after;
  read_file(dir.path() + "/server_config.json", &after);
  EXPECT_EQ(after, not_object);
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/unused"));
}

TEST(ServerProcess, LaunchOptionsResolveArgumentsOverEnvironment) {
  struct Case {
    QStringList args;
    QString env_port, env_data;
    int port;
    QString data;
  };
  // A port of -1 means that no source gave one above 0. A bad argument falls through to the
  // environment ("--port=-5" with "9002" gives 9002), a repeated argument's last value wins (9001
  // then 9003 gives 9003), and "--" does not end the reading, so "/b" replaces "/a".
  const Case cases[] = {
      {{"--port=9001"}, "9002", "", 9001, ""},
      {{}, "9002", "/env", 9002, "/env"},
      {{}, "abc", "", -1, ""},
      {{}, "0", "", -1, ""},
      {{"--port=-5"}, "9002", "", 9002, ""},
      {{"--port=9001", "--port=9003", "--data=/a", "--", "--data=/b"}, "", "/env", 9003, "/b"},
      {{"--port=x"}, "", "", -1, ""},
  };
  for (const Case& c : cases) {
    const server::LaunchOptions o = server::resolve_launch(c.args, c.env_port, c.env_data);
    EXPECT_EQ(o.port, c.port) << c.args.join(" ").toStdString();
    EXPECT_EQ(o.data_dir, c.data) << c.args.join(" ").toStdString();
  }
}

// With 2,000 sockets the glib dispatcher walks every notifier at each write-notifier toggle:
// the server runs Qt's own. That one waits in ppoll, the glib one in poll, which the idle
// main thread shows in /proc.
TEST(ServerProcess, WaitsInQtsOwnEventDispatcher) {
#if !defined(__linux__) || !defined(__x86_64__)
  GTEST_SKIP() << "reads x86-64 Linux syscall numbers";
#else
  constexpr int SYS_POLL = 7, SYS_PPOLL = 271;
  QTemporaryDir dir;
  const int port = test::ServerHarness::free_port();
  ServerRun run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With QT_NO_GLIB inherited from the shell, Qt would pick its own dispatcher anyway, and the
  // test would pass whatever the server does.
  env.remove("QT_NO_GLIB");
  run.start({"--server", QStringLiteral("--port=%1").arg(port), "--data=" + dir.path()}, env);
  ASSERT_TRUE(run.wait_line(listening_line(port))) << run.lines.join("\n").toStdString();
  const QString path = QStringLiteral("/proc/%1/syscall").arg(run.proc.processId());
  int waiting_in = -1;
  QElapsedTimer t;
  t.start();
  while (waiting_in < 0 && t.elapsed() < 10000) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
      // The first field is the number of the system call the main thread is blocked in. "running"
      // converts to 0, which matches neither constant, so the loop samples again 5 ms later.
      const int nr = f.readAll().split(' ').value(0).toInt();  // "running" between frames
      if (nr == SYS_POLL || nr == SYS_PPOLL) waiting_in = nr;
    }
    QThread::msleep(5);
  }
  EXPECT_EQ(waiting_in, SYS_PPOLL);
  run.proc.terminate();
  EXPECT_EQ(run.finish(), 0);
#endif
}

TEST(ServerProcess, DedicatedBinaryLinksNoGuiLibrary) {
  QProcess ldd;
  ldd.start("ldd", {server_bin()});
  ASSERT_TRUE(ldd.waitForFinished(20000));
  const QByteArray out = ldd.readAllStandardOutput();
  // Proves that ldd really listed the libraries; on empty output the check for the missing Gui
  // library would pass by itself.
  EXPECT_TRUE(out.contains("libQt6Core")) << out.toStdString();
  EXPECT_FALSE(out.contains("libQt6Gui")) << out.toStdString();
}

TEST(ServerProcess, ConfigFileOverlaysDefaultsKeepsUnknownKeysAndIsNeverRewritten) {
  struct Case {
    const char* name;
    QByteArray content;  // empty: no file
    int port;
    bool keeps_unknown;
  };
  const Case cases[] = {
      {"missing", "", 8910, false},
      {"not an object", "[]", 8910, false},
      {"overlay", R"({"port":9100,"operator_note":"keep me"})", 9100, true},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/server_config.json";
    if (!c.content.isEmpty()) {
      ASSERT_TRUE(write_file_atomic(path, c.content));
    }
    server::ServerConfig cfg;
    cfg.load_file(path);
    // The fallback passed is 0, so the expected value can come only from the loaded configuration.
    EXPECT_EQ(cfg.integer("port", 0), c.port) << c.name;
    // None of the files names this key, so 2000 shows the defaults standing beneath the overlay
    // too.
    EXPECT_EQ(cfg.integer("max_connections", 0), 2000) << c.name;
    EXPECT_EQ(cfg.contains("operator_note"), c.keeps_unknown) << c.name;
    QByteArray after;
    // In the "missing" row nothing was written beforehand, so this read succeeds only if
    // load_file() created the file.
    ASSERT_TRUE(read_file(path, &after)) << c.name;
    if (c.content.isEmpty()) {
      QJsonObject written;
      ASSERT_TRUE(json::parse_object(after, &written));
      EXPECT_EQ(written, server::ServerConfig::defaults());
      EXPECT_TRUE(after.contains("\n  \"port\": 8910")) << "indented by two spaces";
      EXPECT_FALSE(after.contains("\n   ")) << "indented by two spaces";
    } else {
      EXPECT_EQ(after, c.content) << c.name;
    }
  }
}

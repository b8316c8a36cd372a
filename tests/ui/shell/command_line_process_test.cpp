// Both roles' command lines on the real programs of this build (a release
// build): --help names every argument, a refusal is one line on standard
// error with exit code 2 and leaves the settings as they were, and launch
// links and a port that does not count are never refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "services/settings.h"

namespace {

// Runs the built client and server programs as child processes and judges them by exit code,
// output and the files they leave. run() waits for a program to end and fills an Outcome, whose
// code stays -1 after a hang or a crash, so neither can pass for an expected 0 or 2. Programs
// meant to keep running go through the starts lambda, which waits for a marker in the output and
// then ends them. Each test has its own temporary home, handed over in the environment, and is
// skipped when either program's variable is empty.
struct Outcome {
  int code = -1;
  QString out, err;
};

// Creates the folder with access for its owner only, as Qt expects of a runtime directory. Calling
// it again for the same home is harmless, since mkpath() accepts a folder that exists.
QString runtime_dir(const QString& home) {
  const QString dir = home + "/runtime";
  QDir().mkpath(dir);
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir;
}

// The program's exit code and output; a private home, so no run touches the user's files.
Outcome run(const QString& program, const QStringList& args, const QString& home) {
  // Starts from the caller's environment, so search paths and the like still work, and replaces
  // only what decides where files go.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_RUNTIME_DIR", runtime_dir(home));  // else Qt warns of its absence on standard error
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Outcome r;
  if (!p.waitForFinished(60000)) {
    // After a minute the program is killed and waited for, so that no process outlives the call;
    // the Outcome keeps code -1 and empty texts.
    p.kill();
    p.waitForFinished(10000);
    return r;
  }
  // An exit code means something only after a normal exit, so a crash is reported as -1.
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

QString client_bin() {
  return qEnvironmentVariable("ZBK_CLIENT_BIN");
}
QString server_bin() {
  return qEnvironmentVariable("ZBK_SERVER_BIN");
}

TEST(CommandLineProcess, HelpOfBothRolesNamesEveryArgument) {
  if (client_bin().isEmpty() || server_bin().isEmpty()) GTEST_SKIP() << "no programs in this build";
  QTemporaryDir home;
  const QStringList client_args = {"--help",        "--server",    "--server-url=URL", "--data=DIR",    "--phone",
                                   "--vfx-preview", "MESA:<code>", "--join=<code>",    "criador=<code>"};
  const QStringList server_args = {"--help",
                                   "--server",
                                   "--port=N",
                                   "--data=DIR",
                                   "--admin-url=URL",
                                   "--admin-key=KEY",
                                   "--admin-key-file=FILE",
                                   "ZBK_GAME_PORT",
                                   "ZBK_GAME_DATA",
                                   "ZBK_ADMIN_URL",
                                   "ZBK_ADMIN_KEY",
                                   "ZBK_ADMIN_KEY_FILE"};
  struct Case {
    QString program;
    QStringList args;
    QStringList named;
  };
  // The client program given --server must print the server's help, so it is held to the same list
  // as the server program itself.
  const Case cases[] = {
      {client_bin(), {"--help"}, client_args},
      {client_bin(), {"-h"}, client_args},
      {client_bin(), {"--server", "--help"}, server_args},
      {server_bin(), {"--help"}, server_args},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.program, c.args, home.path());
    // All cases share the same checks, so each message carries the command line to tell which one
    // failed.
    const std::string where = (QFileInfo(c.program).fileName() + " " + c.args.join(' ')).toStdString();
    EXPECT_EQ(r.code, 0) << where << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << where << r.err.toStdString();
    for (const QString& a : c.named) EXPECT_TRUE(r.out.contains(a)) << where << " names " << a.toStdString();
  }
  // run() itself makes only the runtime folder under this home, so a data folder could come only
  // from one of the programs.
  EXPECT_FALSE(QDir(home.filePath("data")).exists()) << "help writes nothing";
}

TEST(CommandLineProcess, RefusalsAreOneLineWithExitCode2AndLeaveTheSettingsAlone) {
  if (client_bin().isEmpty() || server_bin().isEmpty()) GTEST_SKIP() << "no programs in this build";
  QTemporaryDir home;
  // A release client's settings, as a first run leaves them.
  const QString folder = home.filePath("data/zembrik");
  // run() points XDG_DATA_HOME at the data folder of this home, so the programs meet this file as
  // their own settings.
  ASSERT_TRUE(QDir().mkpath(folder));
  // Kept as bytes for the comparison at the end, where even the same values written in another
  // layout would count as a change.
  const QByteArray settings =
      QJsonDocument(QJsonObject{{"install_id", "0123456789abcdef0123456789abcdef"},
                                {"server_url", QString::fromLatin1(zbk::Settings::DEFAULT_SERVER_URL)}})
          .toJson();
  {
    // The block closes the file, so its content is on disk before the first program starts.
    QFile f(folder + "/settings.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(settings);
  }
  struct Case {
    QString program;
    QStringList args;
    QString said;
  };
  // Only named, never created here: if it exists afterwards, a refused server went on to open its
  // data.
  const QString server_data = home.filePath("server-data");
  const Case cases[] = {
      {client_bin(), {"--frobnicate"}, "\"--frobnicate\""},
      {client_bin(), {"MESA:AB12C", "--", "--phon"}, "\"--phon\""},
      {client_bin(), {"--server-url=http://127.0.0.1:8910/"}, "ws:// or wss://"},
      {client_bin(), {"--port=8910"}, "--port is an argument of the game server"},
      // This build is a release one: the address is refused, not kept.
      {client_bin(), {"--server-url=ws://127.0.0.1:9/"}, "--server-url needs a development build"},
      {client_bin(), {"--data=" + home.filePath("p1")}, "--data needs a development build"},
      {client_bin(), {"--server", "--prot=8910", "--data=" + server_data}, "\"--prot\""},
      {server_bin(), {"--data=" + server_data, "--", "--verbose"}, "\"--verbose\""},
      {server_bin(), {"--port", "8910", "--data=" + server_data}, "--port takes its value after \"=\""},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.program, c.args, home.path());
    const std::string where = (QFileInfo(c.program).fileName() + " " + c.args.join(' ')).toStdString();
    EXPECT_EQ(r.code, 2) << where << r.out.toStdString() << r.err.toStdString();
    // The only newline must also be the last character, which rules out empty output, a second
    // line and an unfinished one.
    EXPECT_TRUE(r.err.endsWith('\n') && r.err.count('\n') == 1) << where << ": one line, not " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.said)) << where << ": " << r.err.toStdString();
  }
  // Read once after all the cases, so a change made by any of them shows here.
  QFile f(folder + "/settings.json");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), settings) << "server_url stays the public server's";
  EXPECT_FALSE(QDir(home.filePath("p1")).exists());
  EXPECT_FALSE(QDir(server_data).exists()) << "a refused server opens nothing";
}

TEST(CommandLineProcess, LaunchLinksAndAPortThatDoesNotCountAreNotRefused) {
  if (client_bin().isEmpty() || server_bin().isEmpty()) GTEST_SKIP() << "no programs in this build";
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("XDG_DATA_HOME", home.filePath("data"));
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.insert("XDG_RUNTIME_DIR", runtime_dir(home.path()));
  // "" once the program printed `marker` (it started), else what it printed.
  const auto starts = [&env](const QString& program, const QStringList& args, const QByteArray& marker) {
    QProcess p;
    p.setProcessEnvironment(env);
    // Both streams are read as one, so the marker is found whichever of them the program writes
    // to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000)) return QStringLiteral("did not start");
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // Ends on the marker, on the program's exit or after a minute. The wait inside is at most 200
    // ms, so a silent program cannot hold up the other two checks.
    while (!out.contains(marker) && p.state() == QProcess::Running && t.elapsed() < 60000) {
      p.waitForReadyRead(200);
      out += p.readAll();
    }
    // Decided before the program is told to stop, so text printed while shutting down does not
    // count as a start.
    const bool started = out.contains(marker);
    // Asks the program to end and kills it only after 20 seconds; it has to be gone before the
    // next call uses the same home.
    p.terminate();
    if (!p.waitForFinished(20000)) {
      p.kill();
      p.waitForFinished(10000);
    }
    if (started) return QString();
    out += p.readAll();
    // An empty string means success here, so a program that failed without printing needs a text
    // of its own or it would pass.
    return out.isEmpty() ? QStringLiteral("no output, exit code %1").arg(p.exitCode()) : QString::fromLocal8Bit(out);
  };
  // The effects preview's start opens no connection: the client talks to no server.
  EXPECT_EQ(starts(client_bin(), {"--", "--vfx-preview", "MESA: ab12c", "--join=AB12CD", "criador=neo7"},
                   "ZBK_SESSION_START"),
            "");
  // -platform and its separate value belong to Qt, and they too must get through without a
  // refusal.
  EXPECT_EQ(
      starts(client_bin(), {"-platform", "offscreen", "--join=AB12C", "--", "--vfx-preview"}, "ZBK_SESSION_START"), "");
  // The file's port 0 takes a free one: --port=0 does not count.
  const QString data = home.filePath("server-data");
  ASSERT_TRUE(QDir().mkpath(data));
  QFile cfg(data + "/server_config.json");
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write("{\"port\": 0}");
  // Closing puts the port setting on disk before the server reads it.
  cfg.close();
  // The marker, Portuguese for "listening on", comes with the server's address, so finding it
  // shows that the arguments were accepted and the server got as far as listening.
  EXPECT_EQ(starts(server_bin(), {"--port=0", "--data=" + data}, "a escutar em ws://"), "");
}

}  // namespace
